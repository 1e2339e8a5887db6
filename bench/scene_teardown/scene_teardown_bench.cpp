// A 10-ary node tree of 10k and 100k nodes, each node with an attribute
// and a material, one texture shared with a second scene; torn down in one
// pass and, for comparison, object by object through ZevObject::Destroy.
// The one-pass time per object should stay flat as the scene grows and
// beat the object-by-object teardown.

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Node, attribute and material per node.
constexpr int kObjectsPerNode = 3;

ZevScene* BuildScene(ZevManager& manager, int count)
{
    ZevScene* scene = ZevScene::Create(&manager, "scene");
    ZevScene* other = ZevScene::Create(&manager, "other");
    ZevFileTexture* texture = ZevFileTexture::Create(&manager, "shared");
    ZevSurfaceLambert* outside = ZevSurfaceLambert::Create(other, "outside");
    outside->Diffuse.ConnectSrcObject(texture);

    std::vector<ZevNode*> nodes;
    nodes.reserve(static_cast<size_t>(count));
    nodes.push_back(scene->GetRootNode());
    char name[32];
    for (int i = 1; i < count; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        ZevNode* node = ZevNode::Create(scene, name);
        nodes[static_cast<size_t>(i - 1) / 10]->AddChild(node);
        node->SetNodeAttribute(ZevNull::Create(scene, name));
        ZevSurfaceLambert* material = ZevSurfaceLambert::Create(scene, name);
        node->AddMaterial(material);
        if (i == 1)
            material->Diffuse.ConnectSrcObject(texture);
        nodes.push_back(node);
    }
    return scene;
}

void PerObject(benchmark::State& state, int count)
{
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(count) * kObjectsPerNode * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Teardown>
void Run(benchmark::State& state, Teardown teardown)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = BuildScene(*manager, count);
        state.ResumeTiming();
        teardown(scene);
        state.PauseTiming();
        manager->Destroy();
        state.ResumeTiming();
    }
    PerObject(state, count);
}

void DestroyWithContent(benchmark::State& state)
{
    Run(state, [](ZevScene* scene) { scene->DestroyWithContent(); });
}

void DestroyObjectByObject(benchmark::State& state)
{
    Run(state, [](ZevScene* scene) { scene->Destroy(true); });
}

} // namespace

BENCHMARK(DestroyWithContent)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DestroyObjectByObject)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
