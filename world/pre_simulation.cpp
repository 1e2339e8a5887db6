#include "world/pre_simulation.h"

#include <array>
#include <atomic>
#include <exception>
#include <stdexcept>

#include "core/debug_log.h"
#include "core/task_manager.h"
#include "core/worker_thread.h"

namespace world {

namespace {

constexpr int kPasses = 4;

}  // namespace

int PreSimulationSteps() {
  static const int steps = static_cast<int>(60.0 / kPreSimulationStep);
  return steps;
}

std::string BlockThreadName(int j, int k) {
  return "GlobalTick_(" + std::to_string(j) + "," + std::to_string(k) + ")";
}

// One block thread: the even block indices it is named after, its block's
// regions in each pass, and the round and pass it was last given.
struct BlockTicker::Slot {
  int j = 0;
  int k = 0;
  std::array<RegionSet, kPasses> regions;
  std::array<bool, kPasses> inGrid{};
  bool started = false;
  // Written by the ticking thread before it publishes the round, read by
  // the block thread after it has seen it.
  int pass = 0;
  std::atomic<std::uint64_t> assignedRound{0};
};

// Hand-over without a mutex: a pass publishes a new round number and wakes
// every block thread with one call; the last block to finish wakes the
// ticking thread. A step makes four such rounds, thousands of times over.
struct BlockTicker::Shared {
  std::vector<std::unique_ptr<Slot>> slots;
  std::atomic<std::uint64_t> round{0};
  std::atomic<int> busy{0};
  std::atomic<bool> closing{false};
  const double* elapsed = nullptr;
  const WorldSystemList* systems = nullptr;

  void Work(std::size_t index) {
    Slot& slot = *slots[index];
    const std::string name = BlockThreadName(slot.j, slot.k);
    std::uint64_t seen = 0;
    for (;;) {
      round.wait(seen, std::memory_order_acquire);
      const std::uint64_t now = round.load(std::memory_order_acquire);
      if (closing.load(std::memory_order_acquire)) return;
      seen = now;
      if (slot.assignedRound.load(std::memory_order_acquire) != now) continue;  // not in this pass
      const RegionSet& blockRegions = slot.regions[slot.pass];
      for (const auto& system : *systems) {
        // The thread serves later passes too, so a failing system must not end it.
        try {
          system->Tick(*elapsed, blockRegions);
        } catch (const std::exception& error) {
          DebugLog("thread " + name + ": " + system->GetName() + " failed: " + error.what());
        } catch (...) {
          DebugLog("thread " + name + ": " + system->GetName() + " failed with an unknown exception");
        }
      }
      if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1) busy.notify_one();
    }
  }

  void Run(const std::vector<std::size_t>& chosen, int pass) {
    if (chosen.empty()) return;
    const std::uint64_t next = round.load(std::memory_order_relaxed) + 1;
    for (std::size_t index : chosen) {
      slots[index]->pass = pass;
      slots[index]->assignedRound.store(next, std::memory_order_release);
    }
    busy.store(static_cast<int>(chosen.size()), std::memory_order_release);
    round.store(next, std::memory_order_release);
    round.notify_all();
    for (int left = busy.load(std::memory_order_acquire); left != 0; left = busy.load(std::memory_order_acquire)) {
      busy.wait(left, std::memory_order_acquire);
    }
  }
};

BlockTicker::BlockTicker(const RegionGrid& grid, int blockSize) : shared(std::make_shared<Shared>()) {
  if (blockSize < 1) throw std::invalid_argument("block size " + std::to_string(blockSize) + " is below 1");
  const int regionsPerSide = static_cast<int>(grid.size());
  blocksPerSide = regionsPerSide / blockSize;
  for (int j = 0; j < blocksPerSide; j += 2) {
    for (int k = 0; k < blocksPerSide; k += 2) {
      auto slot = std::make_unique<Slot>();
      slot->j = j;
      slot->k = k;
      for (int pass = 0; pass < kPasses; ++pass) {
        const int bx = j + pass / 2;
        const int bz = k + pass % 2;
        slot->inGrid[pass] = bx < blocksPerSide && bz < blocksPerSide;
        if (!slot->inGrid[pass]) continue;
        for (int i = 0; i < blockSize; ++i) {
          for (int m = 0; m < blockSize; ++m) {
            slot->regions[pass].insert(grid[bx * blockSize + i][bz * blockSize + m]);
          }
        }
      }
      shared->slots.push_back(std::move(slot));
    }
  }
}

BlockTicker::~BlockTicker() {
  shared->closing.store(true, std::memory_order_release);
  shared->round.fetch_add(1, std::memory_order_acq_rel);
  shared->round.notify_all();
  for (const auto& thread : threads) thread->Join();
}

int BlockTicker::StartedThreads() const { return static_cast<int>(threads.size()); }

void BlockTicker::StartThread(std::size_t index) {
  Slot& slot = *shared->slots[index];
  const uint32_t id = TaskManager::Instance().CreateThread(BlockThreadName(slot.j, slot.k),
                                                           [shared = shared, index] { shared->Work(index); });
  slot.started = true;
  // Kept so the destructor can join it whatever the registry does meanwhile.
  if (std::shared_ptr<WorkerThread> thread = TaskManager::Instance().FindThread(id)) threads.push_back(thread);
}

bool BlockTicker::StopRequested(const std::shared_ptr<WorkerThread>& caller) const {
  return caller && caller->IsStopRequested();
}

bool BlockTicker::Tick(const double& elapsed, const WorldSystemList& systems) {
  const std::shared_ptr<WorkerThread> caller = TaskManager::Instance().CurrentThread();
  // Published to the block threads with each round; they are done with
  // them before Run returns.
  shared->elapsed = &elapsed;
  shared->systems = &systems;

  std::vector<std::size_t> chosen;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (StopRequested(caller)) return false;
    chosen.clear();
    bool cut = false;
    for (std::size_t index = 0; index < shared->slots.size(); ++index) {
      if (StopRequested(caller)) {
        cut = true;
        break;
      }
      if (!shared->slots[index]->inGrid[pass]) continue;
      if (!shared->slots[index]->started) StartThread(index);
      chosen.push_back(index);
    }
    shared->Run(chosen, pass);
    if (cut) return false;
  }
  return true;
}

void GlobalTick(const RegionGrid& grid, const double& elapsed, int blockSize, const WorldSystemList& systems) {
  BlockTicker ticker(grid, blockSize);
  ticker.Tick(elapsed, systems);
}

void PreSimulate(const RegionGrid& grid, const WorldSystemList& systems, const std::function<void(int)>& afterStep) {
  BlockTicker ticker(grid, kPreSimulationBlockSize);
  const double step = kPreSimulationStep;
  for (int i = 0; i < PreSimulationSteps(); ++i) {
    ticker.Tick(step, systems);
    if (afterStep) afterStep(i);
  }
}

}  // namespace world
