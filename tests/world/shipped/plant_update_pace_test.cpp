// The shipped world made from one seed lives the same life whatever the
// pace of its plant thread: run twice for a simulated minute at a tenth of
// a second a frame (twenty plant updates, each on the real "Plant_Update"
// thread), once with the thread held back at every update's start, both
// runs have handed out the same entity ids and hold the same entities
// (agents, food, plants and the rest, each at the same place) and the same
// plants, record for record, after every plant update.
//
// Each run is a child process forked from this one once the world is
// generated, so both load it at the same addresses: where the allocator
// puts the regions (which still orders some of the world's walks) is the
// same in both, and only the threads' pace tells the runs apart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/environment/plant_system.h"
#include "world/plant.h"

namespace shipped_world {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kPaceFrame = 0.1;
constexpr int kPaceUpdates = 20;
// How long another thread holds the plants at each update's start in the
// held-back run: several frames' worth of the main thread's work.
constexpr auto kPaceHeldBack = 300ms;

// The threads of the process before the test's own: the thread sanitizer's
// runtime keeps one beside the main thread.
#if defined(__SANITIZE_THREAD__)
constexpr int kRuntimeThreads = 2;
#else
constexpr int kRuntimeThreads = 1;
#endif

int LiveThreads() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The world after a plant update's frame, one line per fact: the ids
// handed out, every entity (id, mask, place) and every plant's record.
std::string Describe(ShippedWorld& world) {
  std::ostringstream out;
  out.precision(9);
  out << "ids " << world.Regions().entityIds.Count() << "\n";
  world.ForEach<>([&](const auto& entity) {
    const world::Position& at = entity.template Get<world::Position>();
    out << "entity " << at.id << " mask " << entity.Mask() << " at " << at.position.x << " " << at.position.y << " "
        << at.position.z << " scale " << at.scale.x << "\n";
  });
  world.ForEach<world::Plant>([&](const auto& entity) {
    const world::Plant& p = entity.template Get<world::Plant>();
    out << "plant " << p.id << " age " << p.age << " volume " << p.volume << " energy " << p.energy << " water "
        << p.water << " seeds " << p.seedCount << " " << p.seedEnergy << " kinds " << p.plantKind[0] << " "
        << p.leafKind[0] << " " << p.rootKind[0] << " " << p.seedKind << " " << p.seedOrigin << "\n";
  });
  return out.str();
}

// One run in this (forked) process: a fresh copy of the generated world
// for kPaceUpdates plant updates, each described into `report`; with
// `heldBack`, another thread holds the plants for kPaceHeldBack from just
// before each update's frame. The world's ForEach walks are made in the
// same region order in both runs.
void RunAndReport(bool heldBack, const fs::path& report) {
  test_support::ScratchFolder saves;
  ShippedWorld world(saves.path / "Saves");
  auto plants = world.System<world::PlantSystem>("PlantSystem");
  if (!plants || !plants->IsGenetic()) throw std::runtime_error("the shipped world has no living plants");
  const int period = plants->GetUpdatePeriod();
  const auto plantBit = static_cast<std::uint32_t>(world.Regions().typeTable.Bit<world::Plant>());
  const auto allIds = RegionManager::GetRegionIds(world.Regions().GetAllRegions());

  std::ofstream out(report);
  for (int frame = 1; frame <= kPaceUpdates * period; ++frame) {
    if (heldBack && frame % period == 0) {
      auto holding = std::make_shared<std::promise<void>>();
      std::future<void> held = holding->get_future();
      TaskManager::Instance().CreateThread("Test_HoldPlants", [holding, plantBit, allIds] {
        TaskManager::Instance().RunTask(Task("Test_HoldPlants", LockSet(0, plantBit, allIds), [&] {
          holding->set_value();
          std::this_thread::sleep_for(kPaceHeldBack);
        }));
      });
      held.wait();
    }
    world.Tick(kPaceFrame);
    if (frame % period == 0) out << "after plant update " << frame / period << "\n" << Describe(world);
  }
  out << "end\n";
  out.close();
  plants->StopUpdateThread();
}

// Forks, runs in the child and waits for it; the child's report, or why
// there is none.
std::string RunInChild(bool heldBack, const fs::path& report) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 0;
    try {
      RunAndReport(heldBack, report);
    } catch (const std::exception& e) {
      std::ofstream(report, std::ios::app) << "failed: " << e.what() << "\n";
      status = 1;
    }
    // The world's threads stay: the process ends at once.
    ::_exit(status);
  }
  if (child < 0) return "fork failed";
  int status = 0;
  ::waitpid(child, &status, 0);
  std::string text = test_support::ReadFileBytes(report);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "the run ended with status " + std::to_string(status);
  return text;
}

// The first line where the reports part, with the update it follows.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r, update = "before the first update";
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return "";
    if (l.rfind("after plant update", 0) == 0) update = l;
    if (!moreLeft || !moreRight || l != r) {
      return update + ", line " + std::to_string(line) + ":\n  steady:    " + (moreLeft ? l : "(end)") +
             "\n  held back: " + (moreRight ? r : "(end)");
    }
  }
}

class PlantUpdatePaceTest : public world_test::WorldTest {};

TEST_F(PlantUpdatePaceTest, AWorldGivesTheSameIdsPlantsAndAgentsWhateverThePlantThreadsPace) {
  ShippedGame::Instance();
  // A fork copies only the calling thread: the threads that made the world
  // have ended, and the task manager lets their records go here (a record
  // of a thread that is gone would be joined in the child).
  ASSERT_TRUE(world_test::WaitUntil([] { return LiveThreads() == kRuntimeThreads; }, 60s))
      << LiveThreads() << " threads run";
  TaskManager::Instance().RunTask(Task("Test_LetEndedThreadsGo", LockSet(1, 0, {0}), [] {}));
  const std::string steady = RunInChild(false, scratch.path / "steady.txt");
  const std::string held = RunInChild(true, scratch.path / "held.txt");
  ASSERT_NE(steady.find("after plant update " + std::to_string(kPaceUpdates)), std::string::npos) << steady.substr(0, 2000);
  ASSERT_NE(held.find("after plant update " + std::to_string(kPaceUpdates)), std::string::npos) << held.substr(0, 2000);
  // The updates made and removed plants.
  const auto plantsAfter = [&](int update) {
    const std::size_t from = steady.find("after plant update " + std::to_string(update) + "\n");
    const std::size_t to = steady.find("after plant update", from + 1);
    std::size_t count = 0;
    for (std::size_t at = steady.find("\nplant ", from); at < to; at = steady.find("\nplant ", at + 1)) ++count;
    return count;
  };
  EXPECT_GT(plantsAfter(kPaceUpdates), plantsAfter(1) + 100);
  EXPECT_EQ(FirstDifference(steady, held), "");
}

}  // namespace
}  // namespace shipped_world
