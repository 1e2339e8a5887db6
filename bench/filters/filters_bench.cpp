// Curve filters on long curves, to show they grow linearly (targets: the
// constant key reducer on a curve of ten-key plateaus, 1M keys within 15x
// of 100k; the matrix converter over 10 minutes at 30 fps within 12x of
// 1 minute). Compare BM_KeyReducerPlateaus/1000000 with .../100000, and
// BM_MatrixConverter/10 with .../1.

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/animation/zev_anim_curve_filter_matrix_converter.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Times two curve filters at two lengths each, so that growth can be read from the ratio. Both
// benchmarks build source curves once, then before each run restore the working curves from them
// with the clock paused, because Apply rewrites the curves it is given. After the loop the key
// count of the last run is checked against the expected one, so a filter that did the wrong work
// is reported as an error. The curves live in one shared scene and are destroyed at the end of
// each benchmark.
constexpr int64_t kFrame = ZevTime::kTicksPerSecond / 30;

ZevScene* SharedScene()
{
    static ZevManager* manager = ZevManager::Create();
    static ZevScene* scene = ZevScene::Create(manager, "bench");
    return scene;
}

// Callers write indices upward from 0 with rising times, which keeps the keys in time order.
void AppendKey(ZevAnimCurve* curve, int index, int64_t time, float value)
{
    curve->KeySet(index, ZevTime(time), value, KFCurveKeyFlag::Linear, 0, 0.0f, 0.0f, 0, kKFCurveOneThird,
                  kKFCurveOneThird, 0.0f, 0.0f);
}

void BM_KeyReducerPlateaus(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    ZevScene* scene = SharedScene();
    ZevAnimCurve* source = ZevAnimCurve::Create(scene, "source");
    source->ResizeKeyBuffer(keys);
    // The value flips between 0 and 1 every ten keys: keys 0-9 hold 0, keys 10-19 hold 1, keys
    // 20-29 hold 0 again.
    for (int i = 0; i < keys; ++i)
        AppendKey(source, i, i * kFrame, static_cast<float>((i / 10) % 2));
    ZevAnimCurve* curve = ZevAnimCurve::Create(scene, "curve");
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, a second run would get the already reduced curve and time far fewer keys.
        curve->CopyFrom(*source, true);
        state.ResumeTiming();
        ZevAnimCurveFilterConstantKeyReducer reducer;
        reducer.Apply(curve);
        // For 100000 keys there are 10000 plateaus and 9999 steps between them, so 4 * 9999 =
        // 39996 keys should be left.
        left = curve->KeyGetCount();
    }
    // Two keys each side of every step stay.
    if (left != keys / 10 * 4 - 4)
        state.SkipWithError("unexpected key count");
    // Counts the keys fed in, not those left, so the rates of both sizes are comparable.
    state.SetItemsProcessed(state.iterations() * keys);
    curve->Destroy();
    source->Destroy();
}

void BM_MatrixConverter(benchmark::State& state)
{
    // The argument is in minutes; 1 gives 60 seconds and 61 source keys per curve, one per second
    // with both ends.
    const int seconds = static_cast<int>(state.range(0)) * 60;
    ZevScene* scene = SharedScene();
    ZevAnimCurve* sources[9];
    ZevAnimCurve* curves[9];
    for (int c = 0; c < 9; ++c) {
        sources[c] = ZevAnimCurve::Create(scene, "source");
        curves[c] = ZevAnimCurve::Create(scene, "curve");
        for (int s = 0; s <= seconds; ++s) {
            // The last three curves stay between 1.00 and 1.16, and so never reach zero; the first
            // six range from 0 to 48. The factor c + 3 gives each curve its own pattern: curve 0
            // at second 6 has 18 % 17 = 1, so 3.0.
            const float base = c >= 6 ? 1.0f : 0.0f;
            AppendKey(sources[c], s, s * ZevTime::kTicksPerSecond,
                      base + static_cast<float>(((s * (c + 3)) % 17)) * (c >= 6 ? 0.01f : 3.0f));
        }
    }
    ZevAffineMatrix pivot;
    pivot.SetTranslation(ZevVector4(1.0, 2.0, 0.0, 1.0));
    int samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int c = 0; c < 9; ++c)
            curves[c]->CopyFrom(*sources[c], true);
        state.ResumeTiming();
        ZevAnimCurveFilterMatrixConverter converter;
        // One sample per frame, both ends included, makes 60 * 30 + 1 = 1801 keys for one minute.
        converter.SetPeriod(ZevTime(kFrame));
        converter.SetSourceMatrix(11, pivot);
        converter.SetDestinationRotationOrder(5);
        converter.Apply(curves, 9);
        // Curve 3 stands for all nine in the check after the loop.
        samples = curves[3]->KeyGetCount();
    }
    if (samples != seconds * 30 + 1)
        state.SkipWithError("unexpected sample count");
    state.SetItemsProcessed(state.iterations() * (seconds * 30 + 1));
    // The scene outlives this benchmark, so curves left in it would pile up over the runs.
    for (int c = 0; c < 9; ++c) {
        curves[c]->Destroy();
        sources[c]->Destroy();
    }
}

} // namespace

BENCHMARK(BM_KeyReducerPlateaus)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixConverter)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
