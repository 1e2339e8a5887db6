// The readers' scene check (cycle search alone) on a chain and on a wide
// tree (every node a child of the root) of 10k and 100k nodes. Target: the
// time per node at 100k within 2x of 10k for both shapes; compare the
// ns_per_node counters of .../100000 with .../10000. Baseline: a plain
// pre-order walk of the same nodes (Walk...), which the check's time per
// node is measured against at each size. A warm-up run of each shape
// comes first.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_scene_check_utility.h"

#include <benchmark/benchmark.h>

namespace {

enum class Shape { Chain, Wide };

ZevScene* BuildScene(ZevManager& manager, Shape shape, int count)
{
    ZevScene* scene = ZevScene::Create(&manager, "scene");
    ZevNode* parent = scene->GetRootNode();
    for (int i = 0; i < count; ++i) {
        ZevNode* node = ZevNode::Create(scene, "n");
        parent->AddChild(node);
        if (shape == Shape::Chain)
            parent = node;
    }
    return scene;
}

void CheckCycles(benchmark::State& state, Shape shape)
{
    const int count = static_cast<int>(state.range(0));
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = BuildScene(*manager, shape, count);
    for (auto _ : state) {
        ZevStatus status;
        ZevSceneCheckUtility check(scene, &status);
        benchmark::DoNotOptimize(check.Validate(ZevSceneCheckUtility::eCheckCycles));
    }
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(count) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    manager->Destroy();
}

void Walk(benchmark::State& state, Shape shape)
{
    const int count = static_cast<int>(state.range(0));
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = BuildScene(*manager, shape, count);
    for (auto _ : state) {
        int visited = 0;
        scene->GetRootNode()->VisitSubtree([&visited](ZevNode*) { ++visited; });
        benchmark::DoNotOptimize(visited);
    }
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(count) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    manager->Destroy();
}

void WalkChain(benchmark::State& state) { Walk(state, Shape::Chain); }
void WalkWide(benchmark::State& state) { Walk(state, Shape::Wide); }
void CheckChain(benchmark::State& state) { CheckCycles(state, Shape::Chain); }
void CheckWide(benchmark::State& state) { CheckCycles(state, Shape::Wide); }

} // namespace

BENCHMARK(CheckChain)->Name("WarmUpChain")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckWide)->Name("WarmUpWide")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkWide)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckWide)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
