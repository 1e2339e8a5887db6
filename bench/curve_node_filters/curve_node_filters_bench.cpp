// The older curve filters and the curve-node layer merge on rotation curves
// of 10.8k and 108k frames at 30 fps (X keyed every frame, Y every second
// frame, Z every third), to show they grow linearly: per frame, each
// operation at 108k within 2x of itself at 10.8k (the baseline, measured
// in the same run). Compare the per-item times of BM_<Operation>/108000
// with BM_<Operation>/10800; the medians of the repetitions are robust to
// a loaded machine, and the CPU column is the benchmark thread's own time.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_filter_constant_key_reducer.h"
#include "scene/animation/filters/kfcurve_filter_gimble_killer.h"
#include "scene/animation/filters/kfcurve_filter_key_synchronizer.h"
#include "scene/animation/filters/kfcurve_filter_unroll.h"
#include "scene/animation/kfcurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kFrameTicks = ZevTime::kTicksPerSecond / 30;

void EnsureCurvePools()
{
    static const bool ready = (KFCurve::InitPools(), true);
    (void)ready;
}

// Angles wrapped into (-180, 180], as captured rotations arrive.
float WrappedDegrees(double degrees) { return static_cast<float>(std::remainder(degrees, 360.0)); }

// A rotation node "R": X every frame turning 3 degrees a frame, Y every
// second frame swaying with flat stretches, Z every third frame turning
// 2 degrees a frame.
KFCurveNode* RotationSource(int frames)
{
    EnsureCurvePools();
    KFCurveNode* node = KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclRotation, "R");
    node->CreateCurves();
    for (int axis = 0; axis < 3; ++axis) {
        KFCurve* curve = node->GetChild(axis)->GetCurve();
        const int every = axis + 1;
        curve->ReserveKeyBlocks(frames / every + 1, false);
        for (int i = 0; i < frames; i += every) {
            double value = 0.0;
            if (axis == 0)
                value = WrappedDegrees(3.0 * i);
            else if (axis == 1)
                value = (i / 300) % 2 == 0 ? 0.0 : 20.0 * std::sin(i * 0.01);
            else
                value = WrappedDegrees(2.0 * i);
            curve->KeyAppendFast(ZevTime(i * kFrameTicks), static_cast<float>(value));
        }
    }
    return node;
}

KFCurve* Axis(KFCurveNode* node, int axis) { return node->GetChild(axis)->GetCurve(); }

// The source with its three curves synchronised, as the rotation filters
// after the synchroniser see it.
KFCurveNode* SynchronizedSource(int frames)
{
    KFCurveNode* node = RotationSource(frames);
    KFCurve* curves[3] = {Axis(node, 0), Axis(node, 1), Axis(node, 2)};
    KFCurveFilterKeySynchronizer synchronizer;
    synchronizer.Apply(curves, 3);
    return node;
}

// Runs one filter on a fresh copy of the source per iteration; only the
// filter is timed.
template <typename Run>
void TimeOnCopies(benchmark::State& state, KFCurveNode* source, Run run)
{
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        KFCurveNode* copy = source->CloneInstance(false);
        state.ResumeTiming();
        run(copy);
        state.PauseTiming();
        KFCurveNode::Destroy(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    KFCurveNode::Destroy(source);
}

void BM_Synchronizer(benchmark::State& state)
{
    TimeOnCopies(state, RotationSource(static_cast<int>(state.range(0))), [&](KFCurveNode* node) {
        KFCurveFilterKeySynchronizer synchronizer;
        if (!synchronizer.Apply(node, true) || Axis(node, 2)->KeyGetCount() != Axis(node, 0)->KeyGetCount())
            state.SkipWithError("not synchronised");
    });
}

void BM_GimbleKiller(benchmark::State& state)
{
    TimeOnCopies(state, SynchronizedSource(static_cast<int>(state.range(0))), [&](KFCurveNode* node) {
        KFCurveFilterGimbleKiller filter;
        if (!filter.Apply(node, true))
            state.SkipWithError("gimbal filter refused");
    });
}

void BM_Unroll(benchmark::State& state)
{
    TimeOnCopies(state, SynchronizedSource(static_cast<int>(state.range(0))), [&](KFCurveNode* node) {
        KFCurveFilterUnroll filter;
        if (!filter.Apply(node, true))
            state.SkipWithError("unroll refused");
    });
}

void BM_ConstantKeyReducer(benchmark::State& state)
{
    TimeOnCopies(state, SynchronizedSource(static_cast<int>(state.range(0))), [&](KFCurveNode* node) {
        KFCurveFilterConstantKeyReducer reducer;
        if (!reducer.Apply(node, true))
            state.SkipWithError("reducer refused");
    });
}

// The rotation source with two rotation layers: a constant tilt and a
// sway keyed every tenth frame; sampled at 1/30 s into a destination.
void BM_ThreeLayerMerge(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    KFCurveNode* node = RotationSource(frames);
    node->EnsureLayer(1);
    node->EnsureLayer(2);
    for (int axis = 0; axis < 3; ++axis) {
        Axis(node->FindLayer(1), axis)->KeyAppendFast(ZevTime(0), 5.0f);
        KFCurve* sway = Axis(node->FindLayer(2), axis);
        for (int i = 0; i < frames; i += 10)
            sway->KeyAppendFast(ZevTime(i * kFrameTicks), static_cast<float>(3.0 * std::sin(i * 0.05 + axis)));
    }
    KFCurveNode* destination = node->Clone(false, false, true);
    const ZevTime stop((frames - 1) * kFrameTicks);
    for (auto _ : state) {
        if (!node->MergeLayers(nullptr, 0, 0, ZevTime(0), stop, ZevTime(kFrameTicks), destination))
            state.SkipWithError("merge refused");
    }
    if (Axis(destination, 0)->KeyGetCount() != frames + 1)
        state.SkipWithError("unexpected sample count");
    state.SetItemsProcessed(state.iterations() * (frames + 1));
    KFCurveNode::Destroy(destination);
    KFCurveNode::Destroy(node);
}

void CurveNodeFilterSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10800)->Arg(108000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->Repetitions(5);
}

} // namespace

BENCHMARK(BM_Synchronizer)->Apply(CurveNodeFilterSizes);
BENCHMARK(BM_GimbleKiller)->Apply(CurveNodeFilterSizes);
BENCHMARK(BM_Unroll)->Apply(CurveNodeFilterSizes);
BENCHMARK(BM_ConstantKeyReducer)->Apply(CurveNodeFilterSizes);
BENCHMARK(BM_ThreeLayerMerge)->Apply(CurveNodeFilterSizes);
