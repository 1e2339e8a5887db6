// Unit then axis conversion of a scene of 1k and 10k animated top nodes
// (100 keys on each translation channel), and separately the pose phase
// on one bind pose of 5k and 50k global entries. Each pass converts the
// scene back and forth (cm/Y-up to m/Z-up, then back), so every pass does
// the same work. Target: per-node and per-entry time within 2x between
// sizes.

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_system_unit.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_scene_conversion_helpers.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kKeys = 100;
constexpr int64_t kKeyStep = ZevTime::kTicksPerSecond / 30;

class ConversionScene {
public:
    ConversionScene() : mManager(ZevManager::Create()), mScene(ZevScene::Create(mManager, "scene")) {}
    ~ConversionScene() { mManager->Destroy(); }

    // Each node gets three curves of kKeys keys, so 10,000 nodes carry 3 million keys. The layer
    // is made first because the curve nodes are requested for it.
    void AddAnimatedTopNodes(int count)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(mScene, "take");
        ZevAnimLayer* layer = ZevAnimLayer::Create(mScene, "base");
        stack->ConnectMember(layer);
        char name[32];
        for (int n = 0; n < count; ++n) {
            std::snprintf(name, sizeof(name), "n%d", n);
            ZevNode* node = ZevNode::Create(mScene, name);
            node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
            mScene->GetRootNode()->AddChild(node);
            // The result is used unchecked, so this call has to yield a curve node even though the
            // property has no animation yet.
            ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer, true);
            for (unsigned int channel = 0; channel < 3; ++channel) {
                ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), channel);
                curve->KeyModifyBegin();
                // Starts at 0 for each curve and is handed from one KeyAdd to the next, while the
                // keys are added in rising time order.
                int last = 0;
                for (int k = 0; k < kKeys; ++k) {
                    const int index = curve->KeyAdd(ZevTime(k * kKeyStep), &last);
                    // Values lie between 0 and 12; key 5 of node 2 on channel 1 gets (35 + 2 + 1)
                    // % 13 = 12. Neighbouring keys differ by 7 modulo 13, so no two in a row are
                    // equal.
                    curve->KeySetValue(index, static_cast<float>((k * 7 + n + channel) % 13));
                    curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
                }
                curve->KeyModifyEnd();
            }
        }
    }

    ZevPose* AddBindPose(int entries)
    {
        ZevPose* pose = ZevPose::Create(mScene, "bind");
        pose->SetIsBindPose(true);
        char name[32];
        // Built once outside the loop, as every entry is given the same matrix.
        const ZevMatrix matrix(ZevVector4(1.0, 2.0, 3.0), ZevVector4(10.0, 0.0, 0.0), ZevVector4(1.0, 1.0, 1.0));
        for (int n = 0; n < entries; ++n) {
            std::snprintf(name, sizeof(name), "p%d", n);
            ZevNode* node = ZevNode::Create(mScene, name);
            mScene->GetRootNode()->AddChild(node);
            pose->Add(node, matrix, false, true);
        }
        return pose;
    }

    ZevScene* GetScene() { return mScene; }

private:
    ZevManager* mManager;
    ZevScene* mScene;
};

// Turns the run's time into nanoseconds per item under the given counter name. For 1,000 items at
// 5 ms per pass the value is 1e-6, the rate 1e-6 / 0.005 = 0.0002, and its inverse 5,000.
void PerItem(benchmark::State& state, int count, const char* counter)
{
    state.counters[counter] = benchmark::Counter(static_cast<double>(count) * 1e-9,
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void UnitThenAxis(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ConversionScene scene;
    scene.AddAnimatedTopNodes(count);
    const ZevAxisSystem yUp(ZevAxisSystem::eYUpFrontZRightHanded);
    const ZevAxisSystem zUp(ZevAxisSystem::eZUpFrontMinusYRightHanded);
    const ZevUnitConversionOptions options;
    // Flipped at the end of every pass, so passes alternate between going to metres and Z-up and
    // coming back to centimetres and Y-up. Forward and back therefore weigh equally in the mean
    // over an even number of iterations.
    bool forward = true;
    auto pass = [&]() {
        (forward ? ZevSystemUnit::m : ZevSystemUnit::cm).ApplyToScene(scene.GetScene(), options);
        (forward ? zUp : yUp).ApplyToScene(scene.GetScene());
        forward = !forward;
    };
    // Two passes, not one, so that the timed loop starts with a forward pass, on a scene already
    // converted there and back.
    pass(); // warm-up
    pass();
    for (auto _ : state)
        pass();
    PerItem(state, count, "ns_per_node");
}

void PosePhase(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    ConversionScene scene;
    ZevPose* pose = scene.AddBindPose(entries);
    ZevAffineMatrix c;
    ZevAxisSystem(ZevAxisSystem::eZUpFrontMinusYRightHanded).ComputeConversionMatrix(ZevAxisSystem(ZevAxisSystem::eYUpFrontZRightHanded), c);
    const ZevMatrix conversion(c);
    zev_scene_conversion::PremultiplyPoses(scene.GetScene(), conversion, false); // warm-up
    // The same matrix is applied at every pass with no step back, so its effect builds up in the
    // entries. Their number, which sets the amount of work, does not change.
    for (auto _ : state)
        zev_scene_conversion::PremultiplyPoses(scene.GetScene(), conversion, false);
    // Reads one entry after the loop, so the converted poses count as used.
    benchmark::DoNotOptimize(pose->GetMatrix(0).Get(3, 0));
    PerItem(state, entries, "ns_per_entry");
}

} // namespace

BENCHMARK(UnitThenAxis)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PosePhase)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
