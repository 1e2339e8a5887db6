// Throughput and waiting of tasks under region locks, and the cost of one
// uncontended task.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/task_manager.h"

namespace {

constexpr int kRegions = 64;
constexpr int kThreads = 8;
constexpr int kTasksPerThread = 2000;

std::filesystem::path ProfilePath() { return std::filesystem::temp_directory_path() / "locks_bench_task_profile.json"; }

// Per-region data the tasks touch, so readers and writers do real work.
struct RegionData {
  std::array<std::atomic<uint64_t>, kRegions> values{};
};

LockSet RandomLocks(std::mt19937& random) {
  std::uniform_int_distribution<int> regionCount(1, 3);
  std::uniform_int_distribution<uint32_t> region(0, kRegions - 1);
  std::uniform_int_distribution<uint32_t> mask(1, 4095);
  std::unordered_set<uint32_t> ids;
  const int count = regionCount(random);
  while (static_cast<int>(ids.size()) < count) ids.insert(region(random));
  const bool writer = random() % 10 == 0;
  return writer ? LockSet(0, mask(random), std::move(ids)) : LockSet(mask(random), 0, std::move(ids));
}

// 8 threads, each running tasks on 1-3 random regions of 64; one task in ten
// writes. Reports tasks per second and the 99th percentile of the time a
// task waited for its locks.
void BM_ContendedTasks(benchmark::State& state) {
  TaskManager manager(ProfilePath());
  RegionData data;
  std::vector<double> waits;
  int64_t tasks = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> threadWaits(kThreads);
    std::vector<uint32_t> ids;
    for (int t = 0; t < kThreads; ++t) {
      ids.push_back(manager.CreateThread("Bench_" + std::to_string(t), [&, t] {
        std::mt19937 random(1234 + t + 97 * static_cast<unsigned>(tasks));
        auto& myWaits = threadWaits[t];
        myWaits.reserve(kTasksPerThread);
        for (int i = 0; i < kTasksPerThread; ++i) {
          LockSet locks = RandomLocks(random);
          const bool writes = locks.GetWriteMask() != 0;
          const auto regions = locks.GetRegionIds();
          const auto asked = std::chrono::steady_clock::now();
          manager.RunTask(Task("Bench", std::move(locks), [&] {
            const auto started = std::chrono::steady_clock::now();
            myWaits.push_back(std::chrono::duration<double, std::micro>(started - asked).count());
            for (uint32_t id : regions) {
              auto& value = data.values[id];
              if (writes) {
                value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
              } else {
                benchmark::DoNotOptimize(value.load(std::memory_order_relaxed));
              }
            }
          }));
        }
      }));
    }
    for (uint32_t id : ids) {
      if (auto thread = manager.FindThread(id)) thread->Join();
    }
    for (auto& list : threadWaits) waits.insert(waits.end(), list.begin(), list.end());
    tasks += int64_t(kThreads) * kTasksPerThread;
  }
  const size_t p99 = waits.empty() ? 0 : std::min(waits.size() - 1, waits.size() * 99 / 100);
  if (!waits.empty()) std::nth_element(waits.begin(), waits.begin() + p99, waits.end());
  state.counters["tasks_per_second"] = benchmark::Counter(double(tasks), benchmark::Counter::kIsRate);
  state.counters["p99_wait_us"] = waits.empty() ? 0.0 : waits[p99];
}
BENCHMARK(BM_ContendedTasks)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole path of one task that nobody competes with, profiling off.
void BM_UncontendedTask(benchmark::State& state) {
  TaskManager manager(ProfilePath());
  int runs = 0;
  const Task task("Uncontended", LockSet(1, 2, {5}), [&runs] { ++runs; });
  for (auto _ : state) manager.RunTask(task);
  benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_UncontendedTask);

// A nested task whose locks the enclosing task already holds.
void BM_NestedCoveredTask(benchmark::State& state) {
  TaskManager manager(ProfilePath());
  int runs = 0;
  const Task inner("Inner", LockSet(1, 0, {5}), [&runs] { ++runs; });
  manager.RunTask(Task("Outer", LockSet(3, 3, {5, 6}), [&] {
    for (auto _ : state) manager.RunTask(inner);
  }));
  benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_NestedCoveredTask);

}  // namespace
