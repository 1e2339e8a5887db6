#include "tests/world/persistence_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/lock_set.h"
#include "core/save_batch.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "tests/world/crash_losing_unsynced.h"
#include "tests/world/persistence_model_world.h"
#include "tests/world/store_test_support.h"
#include "world/deferred_tasks.h"
#include "world/world.h"
#include "world_fixture.h"

// Seeded sequences of entity changes, region saves, closes and kills in a
// save, run against a world and a plain model of what it holds. After every
// opening the world must hold what the model says: after a clean close
// exactly that; after a kill, for each entity a state it had since the last
// opening (the old or the new one, never a mix, never lost), with the
// entity table placing it where it is held. A failing sequence is shrunk
// and printed with its seed, ready to become a recorded case below.
namespace {

using namespace persistence_model;

struct Failure {
  size_t step = 0;  // index of the step after which it showed
  std::string what;
};

// Runs step lists against a fresh world in `root` each time.
class ModelRun {
 public:
  explicit ModelRun(std::filesystem::path root) : root(std::move(root)) {}

  std::optional<Failure> Run(const std::vector<Step>& steps) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    world_test::WriteText(root / "Template" / "world.json",
                          "{\"width\": " + std::to_string(kCellsPerSide * kRegionWidth) +
                              ", \"regionWidth\": " + std::to_string(kRegionWidth) + ", \"loadRange\": 0}");
    queued.clear();
    savedOnce = false;
    std::optional<Failure> failure;
    if (std::string problem = Open(); !problem.empty()) failure = Failure{0, "the new world:" + problem};
    StartFromHeld();
    for (size_t k = 0; k < steps.size() && !failure; ++k) {
      if (std::string problem = Do(steps[k]); !problem.empty()) failure = Failure{k, problem};
    }
    // Every sequence ends with a close and an opening.
    if (!failure) {
      if (std::string problem = Do({Op::kReopen}); !problem.empty()) failure = Failure{steps.size(), problem};
    }
    world.reset();
    std::filesystem::remove_all(root, ignored);
    return failure;
  }

 private:
  struct Queued {
    uint32_t id;
    MaskChoice choice;
    int32_t value;
  };

  std::filesystem::path WorldFolder() const { return root / "Saves" / "Model"; }
  RegionManager& Manager() { return *world->GetRegionManager(); }

  std::string Do(const Step& step) {
    switch (step.op) {
      case Op::kCreate:
        return Create(step.a % std::size(kCreated), step.b % kCells, Value(step.c));
      case Op::kSetMask:
        return SetMask(step.a, kMasks[step.b % std::size(kMasks)], Value(step.c));
      case Op::kChange:
        return Change(step.a, step.b, Value(step.c));
      case Op::kMove:
        return Move(step.a, step.b % kCells);
      case Op::kQueueMask:
        return QueueMask(step.a, kMasks[step.b % std::size(kMasks)], Value(step.c));
      case Op::kRunQueued:
        RunDeferredTasks(Manager().deferredTasks);
        return ApplyQueued();
      case Op::kLoadAround:
        return LoadAround(step.a % kCells);
      case Op::kReopen:
        return Reopen();
      case Op::kKillClosing:
        return Killed(KillStep(step.a), static_cast<Loss>(step.b % kLosses), [this] { CloseWorld(); });
      case Op::kKillLoading:
        return Killed(KillStep(step.b), static_cast<Loss>(step.c % kLosses), [this, cell = step.a % kCells] {
          LoadAround(cell);
          world->Discard();  // killed: nothing more is written
          CloseWorld();
        });
    }
    return "unknown step";
  }

  static int32_t Value(uint32_t c) { return static_cast<int32_t>(c % 1000) * 4096; }

  // The a-th live entity; 0 when there is none.
  uint32_t Pick(uint32_t a) const {
    if (live.empty()) return 0;
    return std::next(live.begin(), a % live.size())->first;
  }

  std::string Create(uint32_t kind, uint32_t cell, int32_t value) {
    const uint32_t id = CreateOfKind(Manager(), kind, cell, value);
    if (id == 0) return "creating an entity of mask " + std::to_string(kCreated[kind]) + " failed";
    if (!live.empty() && id <= live.rbegin()->first) return "entity id " + std::to_string(id) + " handed out again";
    EntityState made{kCreated[kind], CellI(cell), CellJ(cell), {}};
    for (uint64_t bit = 1; bit <= kCreated[kind]; bit <<= 1)
      if (kCreated[kind] & bit) made.values[bit] = value + static_cast<int32_t>(bit);
    live[id] = made;
    Note(id);
    return "";
  }

  // What a mask change makes of the entity in the model; false when refused.
  bool ChangeInModel(uint32_t id, const MaskChoice& choice, int32_t value) {
    const auto found = live.find(id);
    if (found == live.end() || !choice.kept) return false;
    if (choice.mask == 0) {
      live.erase(found);
    } else {
      EntityState& entity = found->second;
      std::erase_if(entity.values, [&](const auto& entry) { return (choice.mask & entry.first) == 0; });
      for (uint64_t bit = 1; bit <= choice.mask; bit <<= 1)
        if ((choice.mask & bit) && !(entity.mask & bit)) entity.values[bit] = value + static_cast<int32_t>(bit);
      entity.mask = choice.mask;
    }
    Note(id);
    return true;
  }

  std::string SetMask(uint32_t a, const MaskChoice& choice, int32_t value) {
    const uint32_t id = Pick(a);
    if (id == 0) return "";
    const bool changed = ChangeMask(Manager(), id, choice.mask, value);
    if (changed != ChangeInModel(id, choice, value))
      return "SetComponentMask(" + std::to_string(id) + ", " + std::to_string(choice.mask) + ") returned " +
             (changed ? "true" : "false");
    return "";
  }

  std::string Change(uint32_t a, uint32_t which, int32_t value) {
    const uint32_t id = Pick(a);
    if (id == 0) return "";
    EntityState& entity = live[id];
    auto bit = std::next(entity.values.begin(), which % entity.values.size())->first;
    if (!ChangeValue(Manager(), id, bit, value))
      return "entity " + std::to_string(id) + " has no record of bit " + std::to_string(bit);
    entity.values[bit] = value;
    Note(id);
    return "";
  }

  std::string Move(uint32_t a, uint32_t cell) {
    const uint32_t id = Pick(a);
    if (id == 0) return "";
    EntityState& entity = live[id];
    const bool moves = entity.i != CellI(cell) || entity.j != CellJ(cell);
    const platform::math::float3 to{static_cast<float>(CellI(cell) * kRegionWidth + 1), 0,
                                    static_cast<float>(CellJ(cell) * kRegionWidth + 1)};
    if (Manager().ChangeRegion(id, to) != moves)
      return "ChangeRegion(" + std::to_string(id) + ") to cell " + std::to_string(cell) + " returned " +
             (moves ? "false" : "true");
    entity.i = CellI(cell);
    entity.j = CellJ(cell);
    Note(id);
    return "";
  }

  std::string QueueMask(uint32_t a, const MaskChoice& choice, int32_t value) {
    const uint32_t id = Pick(a);
    if (id == 0) return "";
    RegionManager* manager = &Manager();
    const uint32_t bits = static_cast<uint32_t>(manager->typeTable.AllBits());
    manager->deferredTasks.Add(
        Task("Model_SetMask", LockSet(0, bits, manager->GetEntityRegionIds(id)),
             [manager, id, mask = choice.mask, value] { ChangeMask(*manager, id, mask, value); }));
    queued.push_back({id, choice, value});
    return "";
  }

  // The model's side of a run of the deferred tasks.
  std::string ApplyQueued() {
    for (const Queued& change : queued) ChangeInModel(change.id, change.choice, change.value);
    queued.clear();
    return "";
  }

  // Only the cell's region loaded (a corner of it, so no neighbour is); the
  // region that left is saved on its saver thread, waited for here.
  std::string LoadAround(uint32_t cell) {
    RegionManager& manager = Manager();
    const RegionManager::RegionSet before = manager.GetLoadedRegions();
    manager.UpdateLoadedRegions(static_cast<float>(CellI(cell) * kRegionWidth),
                                static_cast<float>(CellJ(cell) * kRegionWidth), 0);
    const RegionManager::RegionSet after = manager.GetLoadedRegions();
    for (const auto& region : before) {
      if (after.contains(region)) continue;
      if (auto saver = TaskManager::Instance().FindThread(region->saverThreadId)) saver->Join();
    }
    return after.size() == 1 ? "" : std::to_string(after.size()) + " regions loaded around a corner";
  }

  // The teardown runs the queued tasks, then saves. A new world's first
  // save, as its creation makes it, goes straight into place in one batch
  // (a kill there leaves a world that is never opened, so none is tried).
  void CloseWorld(bool cleanly = false) {
    ApplyQueued();
    std::optional<SaveBatch> firstSave;
    if (cleanly && !savedOnce) firstSave.emplace(WorldFolder(), SaveBatch::Kind::kFirstSave);
    world.reset();
    savedOnce = true;
  }

  // Opens the world and reads everything it holds, then drops that opening
  // unsaved and opens it again for play: reading loads every mask, while
  // play loads them as it needs them, and a mask never loaded is not
  // written by the next save.
  std::string Open() {
    std::string problems = OpenWorld();
    if (!problems.empty()) return problems;
    held = ReadHeld(Manager(), problems);
    problems += TableDisagreements(Manager(), held);
    if (Manager().entityIds.Count() < (held.empty() ? 0 : held.rbegin()->first))
      problems += "\n  the table is shorter than the ids held";
    for (const auto& item : std::filesystem::recursive_directory_iterator(WorldFolder())) {
      const std::string name = item.path().filename().string();
      if (store_test::IsSaveLeftover(name)) problems += "\n  " + name + " left behind";
    }
    world->Discard();
    world.reset();
    return problems + OpenWorld();
  }

  std::string OpenWorld() {
    world = std::make_unique<World>(root / "Saves", "Model", root / "Template");
    try {
      world->ReadConfig();
    } catch (const std::exception& e) {
      return std::string("\n  the world does not open: ") + e.what();
    }
    if (Manager().GetLostEntities().empty()) return "";
    return "\n  the opening says lost: " + DescribeLostEntities(Manager().GetLostEntities());
  }

  // After the opening: from now on the states held are where the entities
  // start from.
  void StartFromHeld() {
    live = held;
    history.clear();
    for (const auto& [id, entity] : live) history[id] = {entity};
  }

  std::string Reopen() {
    CloseWorld(true);
    std::string problems = Open();
    problems += Differences(live, held);
    StartFromHeld();
    return problems.empty() ? "" : "after a close and an opening:" + problems;
  }

  // `save` runs while every file change from `fileStep` on fails; then the
  // world opens as a machine that lost `loss` would find it.
  std::string Killed(uint32_t fileStep, Loss loss, const std::function<void()>& save) {
    bool fired = false;
    if (loss == Loss::kNone) {
      store_test::CrashAfter crash(static_cast<int>(fileStep));
      save();
      fired = crash.fired;
    } else {
      store_test::CrashLosingUnsyncedChanges crash(WorldFolder(), static_cast<int>(fileStep));
      save();
      fired = crash.fired;
      crash.Lose(loss == Loss::kAllUnsynced ? store_test::CrashLosingUnsyncedChanges::Loss::kAllLost
                                            : store_test::CrashLosingUnsyncedChanges::Loss::kBytesLost);
    }
    std::string problems = Open();
    for (const auto& [id, entity] : held) {
      const auto known = history.find(id);
      if (known == history.end() ||
          std::find(known->second.begin(), known->second.end(), entity) == known->second.end())
        problems += "\n  entity " + std::to_string(id) + " holds a state it never had: " + Describe(entity);
    }
    for (const auto& [id, states] : history) {
      if (!held.contains(id) && std::find(states.begin(), states.end(), std::nullopt) == states.end())
        problems += "\n  entity " + std::to_string(id) + " lost, last " +
                    Describe(live.contains(id) ? live[id] : states.back());
    }
    StartFromHeld();
    const std::string kill = std::string(fired ? "killed" : "not killed") + " from file step " +
                             std::to_string(fileStep) +
                             (loss == Loss::kNone          ? ""
                              : loss == Loss::kAllUnsynced ? ", all unsynced lost"
                                                           : ", unsynced bytes lost");
    return problems.empty() ? "" : "after a save " + kill + ":" + problems;
  }

  // Each state an entity has had since the last opening, absent included.
  void Note(uint32_t id) {
    auto& states = history[id];
    if (states.empty()) states.push_back(std::nullopt);  // made since
    const auto found = live.find(id);
    states.push_back(found != live.end() ? std::optional<EntityState>(found->second) : std::nullopt);
  }

  std::filesystem::path root;
  std::unique_ptr<World> world;
  WorldState live;
  WorldState held;
  std::map<uint32_t, std::vector<std::optional<EntityState>>> history;
  std::vector<Queued> queued;
  bool savedOnce = false;
};

// Drops steps while the sequence still fails: first what follows the
// failure, then ever smaller runs of steps, single steps until none can go.
// Bounded by the number of replays, not by time.
std::vector<Step> Shrink(ModelRun& run, std::vector<Step> steps, Failure& failure) {
  constexpr int kMaxReplays = 600;
  int replays = 0;
  steps.resize(std::min(steps.size(), failure.step + 1));
  size_t chunk = std::max<size_t>(steps.size() / 2, 1);
  while (replays < kMaxReplays) {
    bool dropped = false;
    for (size_t at = 0; at < steps.size() && replays < kMaxReplays;) {
      std::vector<Step> fewer(steps.begin(), steps.begin() + at);
      fewer.insert(fewer.end(), steps.begin() + std::min(at + chunk, steps.size()), steps.end());
      ++replays;
      if (auto still = run.Run(fewer)) {
        failure = *still;
        fewer.resize(std::min(fewer.size(), still->step + 1));
        steps = std::move(fewer);
        dropped = true;
      } else {
        at += chunk;
      }
    }
    if (chunk > 1)
      chunk /= 2;
    else if (!dropped)
      break;
  }
  return steps;
}

// The number from the environment, or `otherwise`.
uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

class PersistenceModelTest : public world_test::WorldTest {
 protected:
  std::filesystem::path Root() const { return quick.path / "run"; }

  store_test::QuickScratchFolder quick;
};

// PERSISTENCE_MODEL_STEPS sets the steps per seed (the sanitizer run takes
// more), PERSISTENCE_MODEL_SEED one seed to replay.
TEST_F(PersistenceModelTest, RandomSequencesKeepWhatTheModelSays) {
  const size_t steps = FromEnvironment("PERSISTENCE_MODEL_STEPS", 1000);
  std::vector<uint64_t> seeds = {1, 2, 3};
  if (const uint64_t seed = FromEnvironment("PERSISTENCE_MODEL_SEED", 0)) seeds = {seed};
  ModelRun run(Root());
  for (const uint64_t seed : seeds) {
    const std::vector<Step> sequence = Generate(seed, steps);
    std::optional<Failure> failure = run.Run(sequence);
    if (!failure) continue;
    const size_t failedAt = failure->step;
    const std::vector<Step> shrunk = Shrink(run, sequence, *failure);
    ADD_FAILURE() << "seed " << seed << " fails after step " << failedAt << " of " << steps << "; shrunk to "
                  << shrunk.size() << " steps, failing after step " << failure->step << ": " << failure->what
                  << "\n  steps:\n"
                  << Describe(shrunk);
  }
}

// Sequences that failed once, as the random test printed them.
TEST_F(PersistenceModelTest, RecordedSequencesKeepWhatTheModelSays) {
  struct Recorded {
    const char* what;
    std::vector<Step> steps;
  };
  const Recorded recorded[] = {
      {"an item's mask loses Position in a deferred task; the world closes",
       {
           {Op::kCreate, 4122672763, 4038032942, 2444869688},
           {Op::kQueueMask, 3512247659, 3827809145, 2919104025},
       }},
      {"an entity removed before a close that a kill stops between the region commits and the table",
       {
           {Op::kCreate, 3680181275, 1708344651, 986622601},
           {Op::kReopen, 1103635567, 3951324441, 3952217555},
           {Op::kSetMask, 2591171602, 2728098960, 3647111676},
           {Op::kKillClosing, 3458089115, 1194390998, 1639058089},
       }},
  };
  ModelRun run(Root());
  for (const Recorded& sequence : recorded) {
    const std::optional<Failure> failure = run.Run(sequence.steps);
    EXPECT_FALSE(failure) << sequence.what << ": fails after step " << failure->step << ": " << failure->what;
  }
}

}  // namespace
