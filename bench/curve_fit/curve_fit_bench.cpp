// The Bezier-fit key reducer and the resample filter on a noisy sampled
// sine, to show both grow linearly: the time per key at 108k keys must stay
// within 3x of the time per key at 10.8k (compare items_per_second of
// BM_BezierFit/108000 with BM_BezierFit/10800, and of BM_Resample).

#include "scene/animation/filters/zev_anim_curve_filter_bezier_fit_key_reducer.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_resample.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kFitFrame = ZevTime::kTicksPerSecond / 30;

ZevScene* CurveFitScene()
{
    static ZevManager* manager = ZevManager::Create();
    static ZevScene* scene = ZevScene::Create(manager, "bench");
    return scene;
}

// A sine sampled every frame, with a fixed pseudo-random noise on top.
ZevAnimCurve* NoisySine(int keys)
{
    ZevAnimCurve* curve = ZevAnimCurve::Create(CurveFitScene(), "source");
    curve->ResizeKeyBuffer(keys);
    uint32_t noise = 12345;
    for (int i = 0; i < keys; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float jitter = static_cast<float>(noise >> 8) / static_cast<float>(1u << 24) - 0.5f;
        const float value = static_cast<float>(10.0 * std::sin(i * 0.02)) + 0.4f * jitter;
        curve->KeySet(i, ZevTime(i * kFitFrame), value, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantAuto, 0.0f,
                      0.0f, 0, kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
    }
    return curve;
}

void BM_BezierFit(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    ZevAnimCurve* source = NoisySine(keys);
    ZevAnimCurve* curve = ZevAnimCurve::Create(CurveFitScene(), "curve");
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        curve->CopyFrom(*source, true);
        state.ResumeTiming();
        ZevAnimCurveFilterBezierFitKeyReducer reducer;
        reducer.SetPrecision(0.25);
        reducer.Apply(curve);
        left = curve->KeyGetCount();
    }
    if (left < 2 || left >= keys)
        state.SkipWithError("nothing reduced");
    state.counters["keys_left"] = left;
    state.SetItemsProcessed(state.iterations() * keys);
    curve->Destroy();
    source->Destroy();
}

void BM_Resample(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    ZevAnimCurve* source = NoisySine(keys);
    ZevAnimCurve* curve = ZevAnimCurve::Create(CurveFitScene(), "curve");
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        curve->CopyFrom(*source, true);
        state.ResumeTiming();
        ZevAnimCurveFilterResample resample;
        resample.SetPeriod(ZevTime(kFitFrame / 2));
        resample.Apply(curve);
        made = curve->KeyGetCount();
    }
    if (made != 2 * keys - 1)
        state.SkipWithError("unexpected key count");
    state.SetItemsProcessed(state.iterations() * keys);
    curve->Destroy();
    source->Destroy();
}

} // namespace

BENCHMARK(BM_BezierFit)->Arg(10800)->Arg(108000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample)->Arg(10800)->Arg(108000)->Unit(benchmark::kMillisecond);
