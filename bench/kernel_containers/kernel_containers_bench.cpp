// The triangulation kernel's containers against the standard ones, in the
// same run, both sides warmed up, timed by thread CPU time over several
// repetitions (read the medians):
// - 1M random 64-bit keys inserted, found, half erased, cleared and
//   refilled in a ZevKeyedRBTree (pointer map) against std::map (target:
//   within 1.5x);
// - 10M 48-byte allocate/free pairs through a ZevChunkAllocator with the
//   mesh's 1 MiB chunks against malloc/free (target: faster), once in
//   batches of 1024 live elements and once one at a time.

#include "scene/processing/triangulation/zev_chunk_allocator.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kTreeKeyCount = 1'000'000;
constexpr int kPairCount = 10'000'000;
// The batch loops go on until at least kPairCount is reached: 9,766 batches, or 10,000,384 pairs.
// Both batch benchmarks round up alike and report 10,000,000 items.
constexpr int kBatchSize = 1024;
constexpr size_t kElementSize = 48;
// At 48 bytes an element a chunk has room for at most 21,845 of them, so the 1,024 live elements
// of a batch take up a small part of one.
constexpr size_t kChunkSize = 1'048'576;

// The fixed seed gives both trees the same keys in the same order, in this run and the next. They
// are made on the first call, outside the timed loops.
const std::vector<uint64_t>& RandomKeys()
{
    static const std::vector<uint64_t> keys = [] {
        std::mt19937_64 random(48);
        std::vector<uint64_t> values(kTreeKeyCount);
        for (uint64_t& value : values)
            value = random();
        return values;
    }();
    return keys;
}

// The pointer just carries the number and is not to be dereferenced. A 64-bit uintptr_t keeps the
// whole key; a narrower one would cut it and could make different keys equal.
void* AsPointer(uint64_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

void BM_StdMapRoundTrip(benchmark::State& state)
{
    const std::vector<uint64_t>& keys = RandomKeys();
    for (auto _ : state) {
        // Made inside the loop, so an iteration starts from an empty map and its time includes
        // destroying the refilled one.
        std::map<uint64_t, uint64_t> map;
        for (uint64_t key : keys)
            map.emplace(key, key);
        // Counting the hits and handing the sum to DoNotOptimize keeps the lookups from being
        // dropped as unused.
        uint64_t found = 0;
        for (uint64_t key : keys)
            found += map.find(key) != map.end();
        // Takes out every second key in the order of insertion, 500,000 erasures scattered at
        // random over the sorted order.
        for (size_t i = 0; i < keys.size(); i += 2)
            map.erase(keys[i]);
        map.clear();
        for (uint64_t key : keys)
            map.emplace(key, key);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(map.size());
    }
    // An item is one key taken through the whole round trip, not a single insert or lookup.
    state.SetItemsProcessed(state.iterations() * kTreeKeyCount);
}

// Goes through the same stages as BM_StdMapRoundTrip, step for step; a change to one has to be
// made in the other or the ratio means nothing.
void BM_KeyedTreeRoundTrip(benchmark::State& state)
{
    const std::vector<uint64_t>& keys = RandomKeys();
    for (auto _ : state) {
        ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
        for (uint64_t key : keys) {
            // The tree is given the address of a variable that holds the key, not the key itself,
            // hence the local. Passing it as key and value matches emplace(key, key).
            void* pointer = AsPointer(key);
            tree.InsertUnique(&pointer, &pointer);
        }
        uint64_t found = 0;
        for (uint64_t key : keys) {
            void* pointer = AsPointer(key);
            found += tree.Find(&pointer) != tree.End();
        }
        for (size_t i = 0; i < keys.size(); i += 2) {
            void* pointer = AsPointer(keys[i]);
            tree.EraseKey(&pointer);
        }
        tree.Clear();
        for (uint64_t key : keys) {
            void* pointer = AsPointer(key);
            tree.InsertUnique(&pointer, &pointer);
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kTreeKeyCount);
}

// Fills all 1,024 slots, then frees them in the order they were allocated, so the allocator has to
// keep track of many live elements and not just the latest.
void BM_MallocBatches(benchmark::State& state)
{
    std::vector<void*> live(kBatchSize);
    for (auto _ : state) {
        for (int done = 0; done < kPairCount; done += kBatchSize) {
            for (void*& element : live) {
                element = std::malloc(kElementSize);
                // Makes the pointer count as used; without it the compiler may remove a malloc and
                // free pair whose memory nobody touches.
                benchmark::DoNotOptimize(element);
            }
            for (void* element : live)
                std::free(element);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

void BM_ChunkAllocatorBatches(benchmark::State& state)
{
    std::vector<void*> live(kBatchSize);
    for (auto _ : state) {
        // The pool is created and destroyed within the timed iteration, so getting and returning
        // its chunks is part of the cost, spread over the ten million pairs.
        ZevChunkAllocator* pool = nullptr;
        ZevChunkAllocator::Create(&pool, kElementSize, kChunkSize);
        for (int done = 0; done < kPairCount; done += kBatchSize) {
            for (void*& element : live) {
                element = pool->Allocate();
                benchmark::DoNotOptimize(element);
            }
            for (void* element : live)
                pool->Free(element);
        }
        ZevChunkAllocator::Destroy(&pool);
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

// With a single element alive, a free is followed at once by a request of the same size, the
// easiest case for reusing memory.
void BM_MallocPairs(benchmark::State& state)
{
    for (auto _ : state) {
        for (int done = 0; done < kPairCount; ++done) {
            void* element = std::malloc(kElementSize);
            benchmark::DoNotOptimize(element);
            std::free(element);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

// The same one-at-a-time pattern through a pool that is created once per iteration.
void BM_ChunkAllocatorPairs(benchmark::State& state)
{
    for (auto _ : state) {
        ZevChunkAllocator* pool = nullptr;
        ZevChunkAllocator::Create(&pool, kElementSize, kChunkSize);
        for (int done = 0; done < kPairCount; ++done) {
            void* element = pool->Allocate();
            benchmark::DoNotOptimize(element);
            pool->Free(element);
        }
        ZevChunkAllocator::Destroy(&pool);
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}

} // namespace

// Thread CPU time (the default clock) over five repetitions: the machine is
// shared, and the medians are what to compare.
BENCHMARK(BM_StdMapRoundTrip)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->Repetitions(5);
// Warm-up and repetitions have to match the std::map line above for the medians to be comparable.
BENCHMARK(BM_KeyedTreeRoundTrip)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->Repetitions(5);
BENCHMARK(BM_MallocBatches)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(5);
BENCHMARK(BM_ChunkAllocatorBatches)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(5);
BENCHMARK(BM_MallocPairs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(5);
BENCHMARK(BM_ChunkAllocatorPairs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(5);
