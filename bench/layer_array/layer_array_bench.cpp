// Layer element array speed against plain containers, in the same run:
// - 10M ints appended one by one with Add against std::vector::push_back
//   (target: within 5x);
// - writing 10M ints through GetLocked(LockReadWrite) against a plain loop
//   over a vector (target: within 1.5x).

#include "scene/geometry/zev_layer_element_array.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kCount = 10'000'000;

void BM_VectorPushBack(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int> values;
        for (int i = 0; i < kCount; ++i)
            values.push_back(i);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ArrayAdd(benchmark::State& state)
{
    for (auto _ : state) {
        ZevLayerElementArrayTemplate<int> values;
        for (int i = 0; i < kCount; ++i)
            values.Add(i);
        benchmark::DoNotOptimize(values.GetStorage()->GetData());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_VectorWrite(benchmark::State& state)
{
    std::vector<int> values(kCount);
    for (auto _ : state) {
        int* data = values.data();
        for (int i = 0; i < kCount; ++i)
            data[i] = i * 3;
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ArrayLockedWrite(benchmark::State& state)
{
    ZevLayerElementArrayTemplate<int> values;
    values.SetCount(kCount);
    for (auto _ : state) {
        void* locked = values.GetLocked(ZevLayerElementArray::LockReadWrite, eZevTypeInteger);
        int* data = static_cast<int*>(locked);
        for (int i = 0; i < kCount; ++i)
            data[i] = i * 3;
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
        values.Release(&locked, eZevTypeInteger);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

// Both sides of each pair are warmed up before measuring.
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_ArrayAdd)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_VectorWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_ArrayLockedWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
