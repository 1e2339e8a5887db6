// One node with 1,000 and 10,000 materials, as a mesh whose polygons use
// many materials: the materials connected one by one, each found by name
// before it is added (as a reader does), then read back by index once per
// polygon (ten polygons per material). Per material the 10,000 run should
// cost about what the 1,000 run does; a walk per name lookup made it ten
// times dearer.

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

void NodeMaterials(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "scene");
        ZevNode* node = ZevNode::Create(scene, "mesh");
        scene->GetRootNode()->AddChild(node);
        std::vector<ZevSurfaceMaterial*> materials;
        std::vector<std::vector<char>> names;
        char name[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof(name), "material%d", i);
            materials.push_back(ZevSurfaceLambert::Create(scene, name));
            names.emplace_back(name, name + sizeof(name));
        }
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            if (node->GetMaterialIndex(names[static_cast<size_t>(i)].data()) < 0)
                node->AddMaterial(materials[static_cast<size_t>(i)]);
        }
        for (int polygon = 0; polygon < 10 * count; ++polygon)
            benchmark::DoNotOptimize(node->GetMaterial((polygon * 7) % count));
        state.PauseTiming();
        if (node->GetMaterialCount() != count)
            state.SkipWithError("materials missing");
        manager->Destroy();
        state.ResumeTiming();
    }
    state.counters["ns_per_material"] =
        benchmark::Counter(static_cast<double>(count) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(NodeMaterials)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
