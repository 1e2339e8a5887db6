#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "world/world_system.h"

class WorkerThread;

namespace world {

// Ticked in this order, the world's creation order.
using WorldSystemList = std::vector<std::shared_ptr<WorldSystem>>;
using RegionGrid = std::vector<std::vector<std::shared_ptr<Region>>>;

// A new world is pre-simulated for one minute of game time in steps of
// 1/60 s, in blocks of one region, by these systems only.
inline constexpr double kPreSimulationStep = 1.0 / 60.0;
inline constexpr int kPreSimulationBlockSize = 1;
inline const char* const kPreSimulatedSystems[] = {"PlantSystem", "DeferredTaskSystem"};
int PreSimulationSteps();

// "GlobalTick_(j,k)": the block thread of the even block indices j and k.
std::string BlockThreadName(int j, int k);

// Ticks systems over a square grid of regions block by block: the grid is
// cut into S x S blocks of B x B regions (S = regions per side / B), and a
// tick runs four passes (px, pz) = (0,0), (0,1), (1,0), (1,1), each over
// the blocks (j + px, k + pz) for even j and k, one thread per block. No two
// blocks of a pass touch, so their tasks never wait on each other's
// regions. Blocks that would lie beyond the grid (S odd) are skipped.
//
// The threads are started when first needed and then serve every later
// pass and tick until the ticker is destroyed: pre-simulation makes
// thousands of ticks, and a fresh thread per block and pass would cost more
// than the ticking. A thread keeps its name "GlobalTick_(j,k)" for all
// passes. The calling thread's stop request (TaskManager::CurrentThread)
// is honoured before each pass and each block.
class BlockTicker {
 public:
  // Throws std::invalid_argument for a block size below 1.
  BlockTicker(const RegionGrid& grid, int blockSize);
  // Stops and joins the block threads.
  ~BlockTicker();

  BlockTicker(const BlockTicker&) = delete;
  BlockTicker& operator=(const BlockTicker&) = delete;

  // One tick of the systems over every block, in four passes; each pass
  // waits for its blocks. False when a stop request cut the tick short.
  bool Tick(const double& elapsed, const WorldSystemList& systems);

  int BlocksPerSide() const { return blocksPerSide; }
  // Block threads started so far.
  int StartedThreads() const;

 private:
  struct Shared;
  struct Slot;

  void StartThread(std::size_t slot);
  bool StopRequested(const std::shared_ptr<WorkerThread>& caller) const;

  int blocksPerSide = 0;
  std::shared_ptr<Shared> shared;
  std::vector<std::shared_ptr<WorkerThread>> threads;
};

// One tick with block threads of its own, joined before it returns.
void GlobalTick(const RegionGrid& grid, const double& elapsed, int blockSize, const WorldSystemList& systems);

// PreSimulationSteps() ticks of kPreSimulationStep over blocks of
// kPreSimulationBlockSize; afterStep(i) follows step i, also the steps that
// a stop request left without ticks.
void PreSimulate(const RegionGrid& grid, const WorldSystemList& systems, const std::function<void(int)>& afterStep);

}  // namespace world
