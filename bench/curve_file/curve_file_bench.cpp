// Storing and reading curves through an in-memory field tree, to show the
// file form grows linearly (targets: one 1M-key curve within 12x of one
// 100k-key curve; 1,000 curves of 1,000 keys within 12x of 100 curves),
// at key version 4009 (arrays) and 4005 (one "Key" field).
// Compare BM_StoreRetrieveOne/<version>/1000000 with .../100000, and
// BM_StoreRetrieveMany/<version>/1000 with .../100.

#include "scene/animation/kfcurve.h"
#include "scene/core/zev_memory_field_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int64_t kStep = ZevTime::kTicksPerSecond / 30;

void EnsurePools()
{
    static const bool ready = (KFCurve::InitPools(), true);
    (void)ready;
}

// Cubic user keys with a few kinds mixed in, so attributes form runs.
KFCurve* MakeCurve(int keys)
{
    KFCurve* curve = KFCurve::Create();
    curve->ResizeKeyBuffer(keys, true);
    for (int i = 0; i < keys; ++i)
        curve->KeyAppendFast(ZevTime(i * kStep), static_cast<float>((i * 7919) % 1000) * 0.01f);
    for (int i = 0; i < keys; i += 97)
        curve->KeySetInterpolation(i, KFCurveKeyFlag::Linear);
    return curve;
}

// One tree object serves every iteration, as a copy-through-file loop
// would keep it: a fresh 100 MB tree each time would time the kernel
// handing out new pages rather than the curve's own file form.
void StoreAndRead(KFCurve& curve, int version, KFCurve& into, ZevMemoryFieldFile& file)
{
    file.Reset();
    curve.Store(&file, false, true, version);
    file.Rewind();
    into.Retrieve(&file, false, true);
}

void BM_StoreRetrieveOne(benchmark::State& state)
{
    EnsurePools();
    const int version = static_cast<int>(state.range(0));
    const int keys = static_cast<int>(state.range(1));
    KFCurve* curve = MakeCurve(keys);
    KFCurve* read = KFCurve::Create();
    ZevMemoryFieldFile file;
    StoreAndRead(*curve, version, *read, file);
    for (auto _ : state) {
        StoreAndRead(*curve, version, *read, file);
        benchmark::DoNotOptimize(read->KeyGetCount());
    }
    if (read->KeyGetCount() != keys)
        state.SkipWithError("keys lost");
    state.SetItemsProcessed(state.iterations() * keys);
    curve->Destroy();
    read->Destroy();
}

void BM_StoreRetrieveMany(benchmark::State& state)
{
    EnsurePools();
    const int version = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    KFCurve* curve = MakeCurve(1000);
    KFCurve* read = KFCurve::Create();
    ZevMemoryFieldFile file;
    StoreAndRead(*curve, version, *read, file);
    for (auto _ : state) {
        // Each curve in a block of its own, as scene files keep objects.
        file.Reset();
        for (int c = 0; c < count; ++c) {
            file.FieldWriteBegin("AnimationCurve");
            file.FieldWriteBlockBegin();
            curve->Store(&file, false, true, version);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.Rewind();
        for (int c = 0; c < count && file.FieldReadBegin("AnimationCurve"); ++c) {
            file.FieldReadBlockBegin();
            read->Retrieve(&file, false, true);
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        benchmark::DoNotOptimize(read->KeyGetCount());
    }
    state.SetItemsProcessed(state.iterations() * count * 1000);
    curve->Destroy();
    read->Destroy();
}

} // namespace

BENCHMARK(BM_StoreRetrieveOne)->ArgsProduct({{4009, 4005}, {100000, 1000000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRetrieveMany)->ArgsProduct({{4009, 4005}, {100, 1000}})->Unit(benchmark::kMillisecond);
