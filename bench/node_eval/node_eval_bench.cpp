// Global transforms of every node of a scene through EvaluateGlobalTransform:
// a chain and a 10-ary tree of 10k and 100k nodes, and a 10k-node tree whose
// translations are keyed (100 keys per channel) on each of 3 layers.
// Uncached runs ask at a new time each pass, so every node is evaluated;
// cached runs ask again at the same time. Targets: per-node time at 100k
// within 2x of 10k; cached at least 5x faster than uncached on the
// animated tree.

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLayers = 3;
constexpr int kKeys = 100;
constexpr int64_t kKeyStep = ZevTime::kTicksPerSecond / 30;

enum Shape { eChain = 0, eTree = 1, eAnimatedTree = 2 };

class EvaluatedScene {
public:
    EvaluatedScene(Shape shape, int count) : mManager(ZevManager::Create()), mScene(ZevScene::Create(mManager, "scene"))
    {
        mNodes.reserve(static_cast<size_t>(count));
        mNodes.push_back(mScene->GetRootNode());
        char name[32];
        for (int i = 1; i < count; ++i) {
            std::snprintf(name, sizeof(name), "n%d", i);
            ZevNode* node = ZevNode::Create(mScene, name);
            node->LclTranslation.Set(ZevDouble3(1.0, 0.5, 0.25));
            node->LclRotation.Set(ZevDouble3(0.0, 0.0, 1.0));
            const size_t parent = shape == eChain ? static_cast<size_t>(i - 1) : static_cast<size_t>(i - 1) / 10;
            mNodes[parent]->AddChild(node);
            mNodes.push_back(node);
        }
        if (shape == eAnimatedTree)
            Animate();
    }
    ~EvaluatedScene() { mManager->Destroy(); }

    // Every node's global matrix at the time; the sum keeps the work.
    double EvaluateAll(const ZevTime& time)
    {
        double sum = 0.0;
        for (ZevNode* node : mNodes)
            sum += node->EvaluateGlobalTransform(time)[3][0];
        return sum;
    }
    int GetCount() const { return static_cast<int>(mNodes.size()); }

private:
    void Animate()
    {
        ZevAnimStack* stack = ZevAnimStack::Create(mScene, "take");
        for (int l = 0; l < kLayers; ++l) {
            char name[16];
            std::snprintf(name, sizeof(name), "layer%d", l);
            ZevAnimLayer* layer = ZevAnimLayer::Create(mScene, name);
            layer->Weight.Set(50.0 + l * 10.0);
            stack->ConnectMember(layer);
            for (size_t n = 1; n < mNodes.size(); ++n) {
                ZevAnimCurveNode* curveNode = mNodes[n]->LclTranslation.GetCurveNode(layer, true);
                for (unsigned int channel = 0; channel < 3; ++channel) {
                    ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), channel);
                    curve->KeyModifyBegin();
                    int last = 0;
                    for (int k = 0; k < kKeys; ++k) {
                        const int index = curve->KeyAdd(ZevTime(k * kKeyStep), &last);
                        curve->KeySetValue(index, static_cast<float>((k * 7 + n + channel) % 13));
                        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
                    }
                    curve->KeyModifyEnd();
                }
            }
        }
    }

    ZevManager* mManager;
    ZevScene* mScene;
    std::vector<ZevNode*> mNodes;
};

void PerNode(benchmark::State& state, int count)
{
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(count) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A new time each pass: nothing is cached.
void Uncached(benchmark::State& state, Shape shape)
{
    EvaluatedScene scene(shape, static_cast<int>(state.range(0)));
    int64_t tick = 1;
    scene.EvaluateAll(ZevTime(tick)); // warm-up: records exist
    for (auto _ : state) {
        tick = tick % (kKeys * kKeyStep) + 7;
        benchmark::DoNotOptimize(scene.EvaluateAll(ZevTime(tick)));
    }
    PerNode(state, scene.GetCount());
}

// The same time again: every record is current.
void Cached(benchmark::State& state, Shape shape)
{
    EvaluatedScene scene(shape, static_cast<int>(state.range(0)));
    const ZevTime time(kKeyStep * 10 + 3);
    scene.EvaluateAll(time);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.EvaluateAll(time));
    PerNode(state, scene.GetCount());
}

void ChainUncached(benchmark::State& state) { Uncached(state, eChain); }
void ChainCached(benchmark::State& state) { Cached(state, eChain); }
void TreeUncached(benchmark::State& state) { Uncached(state, eTree); }
void TreeCached(benchmark::State& state) { Cached(state, eTree); }
void AnimatedTreeUncached(benchmark::State& state) { Uncached(state, eAnimatedTree); }
void AnimatedTreeCached(benchmark::State& state) { Cached(state, eAnimatedTree); }

} // namespace

BENCHMARK(ChainUncached)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ChainCached)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeUncached)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeCached)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(AnimatedTreeUncached)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(AnimatedTreeCached)->Arg(10000)->Unit(benchmark::kMillisecond);
