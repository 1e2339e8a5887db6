// How a world made from the shipped data lives over simulated time: a
// world made as New World makes it (the shipped assets and world template,
// seed 12345 unless given), ticked headless as the game's frame ticks it
// (every world system over every region, at a fixed update length), with a
// table row every few simulated minutes: the agents (alive, born, died,
// how many of the dead had eaten, their mean age at death), the food
// within the agents' reach, the plants (alive, shown as trees, as seeds,
// born, died), the entity ids handed out, resident memory and the update
// time per frame: its mean, and the median, 99th percentile and maximum of
// the frames that start a plant update and of the others apart. Optionally Close World at the end (timed, with the size
// of the entity table and of the save folder) and Continue for more.
//
//   bench_life --minutes 60 --dt 0.1
//   bench_life --minutes 30 --dt 0.016667 --close --continue 5
//
// Not part of the test command: an hour of simulated time takes minutes
// to hours of wall time.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "bench/life/frame_times.h"
#include "bench/shipped_game_folder.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "world/agent.h"
#include "world/agents/ai_system.h"
#include "world/agents/game_asset.h"
#include "world/ai_component.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/plant.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Names the save folder under Saves; generating, opening and measuring the world all go by it.
const char* const kWorldName = "Life";
// How far an agent walks in the ten seconds a full store of energy lasts.
constexpr float kReach = 50.0f;

// The defaults are repeated in the text that Usage prints, so change both together. A
// continueMinutes of 0 means no second run, and an empty keep means no copy.
struct Options {
  double minutes = 60;
  double dt = 0.1;
  std::int32_t seed = 12345;
  double every = 5;
  bool close = false;
  double continueMinutes = 0;
  std::string keep;
};

// Does not return, which Parse relies on: after a bad argument there is no value to go on with.
[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "%s\nusage: bench_life [--minutes M] [--dt S] [--seed N] [--every M] [--close] [--continue M] "
               "[--keep DIR]\n"
               "  --minutes   simulated minutes to run (60)\n"
               "  --dt        update length in seconds (0.1; 0.016667 for 60 a second)\n"
               "  --seed      world seed (12345)\n"
               "  --every     simulated minutes per table row (5)\n"
               "  --close     Close World at the end: its time, entity.index and the save folder\n"
               "  --continue  after --close, Continue and run this many minutes more\n"
               "  --keep      copy the closed world's folder here\n",
               why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value it returns, so the loop's own step then goes to the next option.
    // With "--dt 0.1" the text 0.1 is consumed here and is not taken for an option.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("no value after " + arg).c_str());
      return argv[++i];
    };
    // stod and stoi throw invalid_argument or out_of_range, both of them logic_error, so one
    // handler covers text that is no number and numbers too large.
    try {
      if (arg == "--minutes") {
        options.minutes = std::stod(value());
      } else if (arg == "--dt") {
        options.dt = std::stod(value());
      } else if (arg == "--seed") {
        options.seed = std::stoi(value());
      } else if (arg == "--every") {
        options.every = std::stod(value());
      } else if (arg == "--close") {
        options.close = true;
      } else if (arg == "--continue") {
        // Continuing opens the saved world again, so it needs the close and its save first; main
        // looks at continueMinutes only inside the close branch.
        options.continueMinutes = std::stod(value());
        options.close = true;
      } else if (arg == "--keep") {
        options.keep = value();
      } else {
        Usage(("unknown argument " + arg).c_str());
      }
    } catch (const std::logic_error&) {
      Usage(("not a number after " + arg).c_str());
    }
  }
  // Stated as "not inside the range" so that NaN, which stod accepts, is turned away too: its
  // comparisons are all false.
  if (!(options.dt > 0 && options.dt <= 1)) Usage("--dt must lie in (0, 1]");
  if (!(options.minutes > 0) || !(options.every > 0)) Usage("--minutes and --every must be positive");
  return options;
}

// The second number in statm is the resident size in pages. With pages of 4,096 bytes, 25,600
// pages make 100 MB. If the file cannot be read the result is 0.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct FolderSize {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// Uses error codes throughout, so a missing folder gives zero files instead of an exception. An
// error in stepping ends the walk with what was counted so far.
FolderSize SizeOf(const fs::path& folder) {
  FolderSize size;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    ++size.files;
    size.bytes += it->file_size(error);
  }
  return size;
}

double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// What one window of the table counted.
struct Window {
  // The counts from here on are gathered frame by frame, printed by Row and thrown away by
  // StartWindow.
  int frames = 0;
  double updateSeconds = 0;
  // Frame times apart for the frames that start a plant update.
  bench_support::FrameTimes plantFrames;
  bench_support::FrameTimes otherFrames;
  int agentsBorn = 0;
  int agentsDied = 0;
  int diedHavingEaten = 0;
  double ageAtDeathSum = 0;
  // The part of ageAtDeathSum that belongs to agents that had eaten nothing; its mean divides by
  // agentsDied less diedHavingEaten.
  double ageOfUnfedSum = 0;
  double ballsEaten = 0;
  std::uint64_t plantsBorn = 0;
  std::uint64_t plantsDied = 0;
  // The id count when the window began, so that a row can tell how many were handed out during it.
  std::uint32_t idsAtStart = 0;
};

// What an agent looked like at the last scan. Once it has died it can no longer be asked, so its
// age and food at death are taken from here, at most one frame old.
struct AgentSeen {
  double age = 0;
  double eaten = 0;
  std::uint64_t frame = 0;
};

// Makes a world, ticks it and prints its table. The constructor leaves the world open for Header
// and Run; Close takes it away, and Open must bring it back before either is called again. The
// regions, the plant system and the sets of known plants and agents belong to the world now open,
// while the frame number, the rows and the plant totals carry on across a reopening.
class LifeReport {
 public:
  explicit LifeReport(const Options& options) : options_(options) {
    TaskManager::Instance();
    folder = bench_support::MakeShippedGameFolder("life_report");
    // The asset lookup below needs the shipped assets loaded. A missing ball stops the report
    // here, since the food columns could not be counted without its id.
    bench_support::LoadShippedAssets(folder);
    sphere_ = world::GameAssetId("sphere");
    if (sphere_ < 0) throw std::runtime_error("the shipped assets have no \"sphere\"");

    // The time printed covers unloading the old world assets and generating the new world.
    const auto started = Clock::now();
    AssetManager::Instance()->UnloadWorldAssets();
    bench_support::GenerateShippedWorld(folder, kWorldName, options_.seed);
    // Measured before Open, so the figures are those of the folder as generation left it.
    const FolderSize first = SizeOf(WorldFolder());
    std::printf("world made (seed %d) in %.1f s; first save: %llu files, %.1f MB, entity.index %.2f MB\n",
                options_.seed, Seconds(Clock::now() - started), static_cast<unsigned long long>(first.files),
                Megabytes(first.bytes), Megabytes(EntityIndexBytes()));
    Open();
  }

  fs::path WorldFolder() const { return folder / "Saves" / kWorldName; }

  // A file that is missing or cannot be read counts as 0 bytes.
  std::uint64_t EntityIndexBytes() const {
    std::error_code error;
    const auto size = fs::file_size(WorldFolder() / "Component" / "entity.index", error);
    return error ? 0 : size;
  }

  // Serves both the first opening and Continue. What was known of a former world's plants and
  // agents is dropped, as the ids have to be gathered afresh from the world just loaded.
  void Open() {
    world_ = bench_support::OpenShippedWorld(folder, kWorldName, 1280, 720);
    RegionManager& regions = *world_->GetRegionManager();
    // Every region, loaded or not: the systems are ticked over this set and the scans read it.
    all_ = regions.GetAllRegions();
    // Set before the listener is added, because the listener reads it on another thread.
    plantBit_ = regions.typeTable.Bit<world::Plant>();
    plantSystem_ = world_->GetSystem<world::PlantSystem>("PlantSystem");

    // Plants come and go on the plant update's thread: counted as the
    // region manager announces them (event 3), a plant being an entity
    // whose mask holds the Plant component.
    {
      std::lock_guard lock(plantMutex_);
      plants_.clear();
    }
    // Listening starts before the plants already there are gathered, so that one appearing in
    // between is not missed; the set holds an id once however often it is reported.
    EventBus::AddListener<std::shared_ptr<world::Region>, std::uint32_t, std::uint64_t>(
        event_id::EntityMaskChanged,
        [this](std::shared_ptr<world::Region>, std::uint32_t id, std::uint64_t mask) {
          std::lock_guard lock(plantMutex_);
          // A mask change need not be a birth or a death. A plant that gains some other component
          // is already in the set and is not counted again, and an entity that was not a plant has
          // nothing to erase.
          if ((mask & plantBit_) != 0) {
            if (plants_.insert(id).second) ++plantsBorn_;
          } else if (plants_.erase(id) != 0) {
            ++plantsDied_;
          }
        },
        EventBus::worldGeneration.load(), false);
    // Plants that were there at opening go into the set without counting as born. Without them in
    // it, their deaths would go uncounted.
    ForEach<world::Plant>(0, [&](const auto& entity) {
      std::lock_guard lock(plantMutex_);
      plants_.insert(entity.template Get<world::Position>().id);
    });
    agents_.clear();
    // The null window makes this scan a baseline: the agents are recorded, but not as births.
    ScanAgents(nullptr);
  }

  // Close World as the game does it: the frame's part, then the save.
  double Close() {
    // The clock runs until the world is destroyed and its assets are unloaded, so the time covers
    // the whole of closing. After this world_ is null.
    const auto started = Clock::now();
    world_->BeginClose();
    world_.reset();
    AssetManager::Instance()->UnloadWorldAssets();
    return Seconds(Clock::now() - started);
  }

  // startMinute just shifts the printed minutes: continuing for 5 after a run of 30 ends with a
  // row at 35.
  void Run(double minutes, double startMinute) {
    // Rounded, not cut off, because dt is often a rounded number itself: five minutes at 0.016667
    // come to 17,999.64 frames, which has to mean 18,000.
    const auto frames = static_cast<std::int64_t>(std::llround(minutes * 60.0 / options_.dt));
    const auto perRow = static_cast<std::int64_t>(std::llround(options_.every * 60.0 / options_.dt));
    const auto perProgress = static_cast<std::int64_t>(std::llround(60.0 / options_.dt));
    const auto wallStart = Clock::now();
    StartWindow();
    for (std::int64_t frame = 1; frame <= frames; ++frame) {
      Frame();
      // Progress goes to stderr once per simulated minute, so that the table on stdout can be sent
      // to a file without it.
      if (frame % perProgress == 0) {
        std::fprintf(stderr, "  simulated minute %.0f of %.0f, %.0f s wall\n", startMinute + frame * options_.dt / 60,
                     startMinute + minutes, Seconds(Clock::now() - wallStart));
      }
      // The last frame gets a row even when its window is short: 7 minutes with a row every 5
      // gives rows at 5 and 7. When both conditions hold, the row is still printed once.
      if (frame % perRow == 0 || frame == frames) {
        Row(startMinute + frame * options_.dt / 60.0);
        StartWindow();
      }
    }
  }

  // Needs an open world, since the rectangle comes from its loaded regions. The column widths
  // repeat those in Row's format, so the two must be changed together.
  void Header() {
    const Rect area = SetDownArea();
    std::printf("agents are set down in x %.0f..%.0f, z %.0f..%.0f (the loaded regions)\n", area.x0, area.x1,
                area.z0, area.z1);
    std::printf(
        "\n%6s %5s %5s %5s %13s %6s %6s | %5s %6s %5s | %6s %6s %6s %7s %7s | %9s %7s %7s | %6s %6s | %20s | "
        "%20s\n",
        "minute", "alive", "born", "died", "dead ate", "age", "unfed", "area", "near", "eaten", "plants", "trees",
        "seeds", "born", "died", "ids", "RSS MB", "ms/frm", "best", "fit", "other med/p99/max", "plant med/p99/max");
  }

  fs::path folder;

 private:
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  // Visits the entities that have a Position, all of T and the components in extra. The read runs
  // as a task holding locks over all regions, because other threads may be at work on them.
  // Callers use what visit collected right after the call, and the task captures by reference, so
  // this counts on RunTask coming back when the task is done.
  template <typename... T, typename Visit>
  void ForEach(std::uint64_t extra, Visit visit) {
    RegionManager& regions = *world_->GetRegionManager();
    std::uint64_t mask = regions.typeTable.Bit<world::Position>() | extra;
    ((mask |= regions.typeTable.template Bit<T>()), ...);
    const LockSet locks(static_cast<std::uint32_t>(mask), 0, RegionManager::GetRegionIds(all_));
    TaskManager::Instance().RunTask(Task("Life_Read", locks, [&] {
      ComponentView<world::Position, T...> view(mask, all_);
      regions.CollectView(view, 0, false);
      for (const auto& entity : view) visit(entity);
    }));
  }

  // One frame as the game runs it, without the drawing.
  void Frame() {
    // Work queued for the main thread runs before the clock starts and is not part of the update
    // time.
    MainThreadQueue::Instance().RunPending();
    // Compared with the same counter after the ticks: a different value means this frame started a
    // plant update, which decides the group its time goes into.
    const std::uint64_t plantUpdates = plantSystem_ ? plantSystem_->GetUpdatesStarted() : 0;
    const auto started = Clock::now();
    // A world that is not running is not ticked, but the frame still counts and adds its near-zero
    // time.
    if (world_->IsRunning()) {
      for (const auto& system : world_->GetTickedSystems()) system->TickOver(options_.dt, all_);
    }
    const double seconds = Seconds(Clock::now() - started);
    window_.updateSeconds += seconds;
    const bool startsPlantUpdate = plantSystem_ && plantSystem_->GetUpdatesStarted() != plantUpdates;
    (startsPlantUpdate ? window_.plantFrames : window_.otherFrames).Add(1000.0 * seconds);
    ++window_.frames;
    // Must go up before the scan. Otherwise agents that vanished in this frame would still carry
    // the current number and pass for living.
    ++frame_;
    ScanAgents(&window_);
  }

  // The AI agents (the player is an agent too, without a network): who is
  // new, who is gone, and what the gone ones had lived and eaten.
  void ScanAgents(Window* window) {
    // First pass: stamps the agents found with the current frame and brings their age and food up
    // to date.
    ForEach<world::Agent, world::AI>(0, [&](const auto& entity) {
      const std::uint32_t id = entity.template Get<world::Position>().id;
      const world::Agent& agent = entity.template Get<world::Agent>();
      const world::AI& ai = entity.template Get<world::AI>();
      // Finds the entry or makes an empty one in a single lookup; isNew tells a birth from an
      // agent already known.
      auto [seen, isNew] = agents_.try_emplace(id);
      if (isNew && window != nullptr) ++window->agentsBorn;
      // Adds just the increase since the last scan: foodEaten going from 3 to 4 adds 1. At first
      // sight there is no earlier value to compare with, so nothing is added.
      if (!isNew && window != nullptr) window->ballsEaten += ai.foodEaten - seen->second.eaten;
      seen->second.age = agent.age;
      seen->second.eaten = ai.foodEaten;
      seen->second.frame = frame_;
    });
    // Second pass: an entry without this frame's stamp was not found above, so its agent is gone.
    // It is counted with its last known age and food, then erased; erase returns the next entry,
    // which is why that path has no step of its own.
    for (auto it = agents_.begin(); it != agents_.end();) {
      if (it->second.frame == frame_) {
        ++it;
        continue;
      }
      if (window != nullptr) {
        ++window->agentsDied;
        window->ageAtDeathSum += it->second.age;
        if (it->second.eaten > 0) {
          ++window->diedHavingEaten;
        } else {
          window->ageOfUnfedSum += it->second.age;
        }
      }
      it = agents_.erase(it);
    }
  }

  // Called before the first frame and after each row. The plant totals are not set back but
  // remembered, and Row subtracts them, so the listener's counters just keep growing.
  void StartWindow() {
    window_ = Window{};
    window_.idsAtStart = world_->GetRegionManager()->entityIds.Count();
    std::lock_guard lock(plantMutex_);
    plantsBornAtStart_ = plantsBorn_;
    plantsDiedAtStart_ = plantsDied_;
  }

  // The rectangle agents are set down in: that of the loaded regions.
  struct Rect {
    // The order matters: SetDownArea fills it by position, both lower edges before both upper
    // ones.
    float x0, z0, x1, z1;
  };
  Rect SetDownArea() {
    RegionManager& regions = *world_->GetRegionManager();
    const RegionManager::RegionSet loaded = regions.GetLoadedRegions();
    // With nothing loaded the whole map stands in for the rectangle.
    if (loaded.empty()) return {0, 0, static_cast<float>(regions.width), static_cast<float>(regions.width)};
    // Starts inside out, so the first region replaces all four edges. Two regions 64 wide at x 192
    // and 256 give 192 to 320; a gap between regions would lie inside the rectangle too.
    Rect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& region : loaded) {
      r.x0 = std::min(r.x0, static_cast<float>(region->rectangle.x));
      r.z0 = std::min(r.z0, static_cast<float>(region->rectangle.z));
      r.x1 = std::max(r.x1, static_cast<float>(region->rectangle.x + region->rectangle.width));
      r.z1 = std::max(r.z1, static_cast<float>(region->rectangle.z + region->rectangle.depth));
    }
    return r;
  }

  // Closes a window: it adds the frame times to those of the run, reads the world as it is now and
  // prints one line. It has to run before StartWindow, which wipes the counts.
  void Row(double minute) {
    allPlantFrames_.Append(window_.plantFrames);
    allOtherFrames_.Append(window_.otherFrames);
    RegionManager& regions = *world_->GetRegionManager();
    const auto& types = regions.typeTable;

    // Food: exactly Position, Collision and Model, drawn as the game's ball.
    const std::uint64_t foodMask = types.Bit<world::Position>() | types.Bit<world::Collision>() |
                                   types.Bit<world::Model>();
    std::vector<std::pair<float, float>> food;
    // The view also returns entities with further components, so the mask is compared for equality
    // to leave those out. The asset id is looked at together with its source, since the id alone
    // does not tell whose asset it is.
    ForEach<world::Model>(0, [&](const auto& entity) {
      const world::Model& model = entity.template Get<world::Model>();
      if (entity.Mask() != foodMask || model.modelAssetId != sphere_ || model.assetSource != 0) return;
      const auto& at = entity.template Get<world::Position>().position;
      food.emplace_back(at.x, at.z);
    });
    const Rect area = SetDownArea();
    std::size_t inArea = 0;
    // The lower edges belong to the rectangle and the upper ones do not, so a ball exactly at x1
    // is left out.
    for (const auto& [x, z] : food) inArea += x >= area.x0 && x < area.x1 && z >= area.z0 && z < area.z1 ? 1 : 0;
    std::vector<std::pair<float, float>> agentsAt;
    ForEach<world::Agent, world::AI>(0, [&](const auto& entity) {
      const auto& at = entity.template Get<world::Position>().position;
      agentsAt.emplace_back(at.x, at.z);
    });
    double near = 0;
    // Tests each agent against each ball, once a row and not once a frame. A ball within reach of
    // two agents counts for both: agents with 3 and 5 balls near them give 4 per agent.
    for (const auto& [ax, az] : agentsAt) {
      for (const auto& [x, z] : food) near += std::hypot(x - ax, z - az) <= kReach ? 1 : 0;
    }
    const double nearPerAgent = agentsAt.empty() ? 0.0 : near / static_cast<double>(agentsAt.size());

    std::size_t plants = 0, trees = 0, seeds = 0;
    // Asks for a Model as well, so a plant without one is missing from this count, though the born
    // and died columns would include it.
    ForEach<world::Plant, world::Model>(0, [&](const auto& entity) {
      ++plants;
      const world::Model& model = entity.template Get<world::Model>();
      // A grown plant shows its tree, a world asset; a seed the game's seed model.
      if (model.assetSource == AssetManager::kWorldSource) {
        ++trees;
      } else {
        ++seeds;
      }
    });
    // Copied out under the lock, because the listener may be changing the totals on the plant
    // update's thread.
    std::uint64_t plantsBorn = 0, plantsDied = 0;
    {
      std::lock_guard lock(plantMutex_);
      plantsBorn = plantsBorn_ - plantsBornAtStart_;
      plantsDied = plantsDied_ - plantsDiedAtStart_;
    }

    const auto ai = world_->GetSystem<world::AiSystem>("AiSystem");
    double best = 0, fit = 0;
    // Without the AI system, or while its lists are empty, both columns stay at 0.
    if (ai) {
      const world::AiState& state = ai->GetState();
      if (!state.best.empty()) best = state.best.front().second;
      if (!state.fitness.points.empty()) fit = state.fitness.points.back().dependent.value;
    }

    Window& w = window_;
    char ate[32];
    // Put together first so that the table can pad it as one column: 3 of 20 dead becomes "3/20"
    // followed by 15%.
    std::snprintf(ate, sizeof ate, "%d/%d %3.0f%%", w.diedHavingEaten, w.agentsDied,
                  w.agentsDied > 0 ? 100.0 * w.diedHavingEaten / w.agentsDied : 0.0);
    const std::uint32_t ids = regions.entityIds.Count();
    // The means are guarded against windows in which nobody died. If 20 died and 3 of them had
    // eaten, the unfed mean divides by 17.
    std::printf(
        "%6.1f %5zu %5d %5d %13s %6.2f %6.2f | %5zu %6.1f %5.0f | %6zu %6zu %6zu %7llu %7llu | %9u %7.1f %7.2f | "
        "%6.2f %6.2f | %20s | %20s\n",
        minute, agentsAt.size(), w.agentsBorn, w.agentsDied, ate,
        w.agentsDied > 0 ? w.ageAtDeathSum / w.agentsDied : 0.0,
        w.agentsDied > w.diedHavingEaten ? w.ageOfUnfedSum / (w.agentsDied - w.diedHavingEaten) : 0.0, inArea, nearPerAgent, w.ballsEaten, plants, trees,
        seeds, static_cast<unsigned long long>(plantsBorn), static_cast<unsigned long long>(plantsDied), ids,
        ResidentMegabytes(), w.frames > 0 ? 1000.0 * w.updateSeconds / w.frames : 0.0, best, fit,
        Spread(w.otherFrames).c_str(), Spread(w.plantFrames).c_str());
    std::fflush(stdout);
    // Keeps the sum of the ages and not their mean, so that MeanAgeAtDeath can join rows by their
    // number of deaths.
    rows_.push_back({minute, w.agentsDied, w.diedHavingEaten, w.ageAtDeathSum, ids - w.idsAtStart});
  }

 public:
  // Median, 99th percentile and maximum in milliseconds.
  static std::string Spread(bench_support::FrameTimes& times) {
    // The times come in by non-const reference because asking for a percentile sorts them in
    // place.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f/%.1f/%.1f", times.Median(), times.Percentile(99), times.Max());
    return text;
  }
  // The frame times of the whole run so far: those starting a plant update
  // and the others.
  bench_support::FrameTimes& PlantFrames() { return allPlantFrames_; }
  bench_support::FrameTimes& OtherFrames() { return allOtherFrames_; }

  // Filled by position at the end of Row, so a new field needs the same place in both.
  struct RowSummary {
    double minute;
    int died;
    int ate;
    double ageSum;
    std::uint32_t ids;
  };
  const std::vector<RowSummary>& Rows() const { return rows_; }

 private:
  Options options_;
  // Null between Close and the next Open.
  std::unique_ptr<World> world_;
  std::shared_ptr<world::PlantSystem> plantSystem_;
  bench_support::FrameTimes allPlantFrames_;
  bench_support::FrameTimes allOtherFrames_;
  RegionManager::RegionSet all_;
  std::int32_t sphere_ = -1;
  std::uint64_t plantBit_ = 0;
  // Goes on counting across Close and Open, and is compared just with the stamps in agents_.
  std::uint64_t frame_ = 0;
  Window window_;
  std::unordered_map<std::uint32_t, AgentSeen> agents_;
  // Guards the set of plants and the two running totals, which the listener changes from another
  // thread.
  std::mutex plantMutex_;
  std::unordered_set<std::uint32_t> plants_;
  // Totals since the report began. A row shows their growth since the marks below were taken.
  std::uint64_t plantsBorn_ = 0, plantsDied_ = 0;
  std::uint64_t plantsBornAtStart_ = 0, plantsDiedAtStart_ = 0;
  std::vector<RowSummary> rows_;
};

// Mean age at death over the rows within `minutes` of the run's start or end.
double MeanAgeAtDeath(const std::vector<LifeReport::RowSummary>& rows, double from, double to) {
  double sum = 0;
  int died = 0;
  for (const auto& row : rows) {
    // A row carries the minute at which its window ended, so the range leaves out its start and
    // includes its end: the row at 15 belongs to 0-15 and not to 15-60. The small slack absorbs
    // rounding in the minutes.
    if (row.minute <= from + 1e-6 || row.minute > to + 1e-6) continue;
    sum += row.ageSum;
    died += row.died;
  }
  // Weighted by deaths: 10 deaths with a sum of 100 and 2 with a sum of 30 give 130 / 12 = 10.83,
  // not the 12.5 that averaging the two means would give.
  return died > 0 ? sum / died : 0.0;
}

}  // namespace

// Runs the first stretch, prints its summary, then closes and continues if asked to. Rows from the
// continued stretch appear in the table but come after the summary, which does not cover them.
int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // Kept for the run: the world's threads may outlive main.
  auto* report = new LifeReport(options);
  std::printf(
      "update %.6f s for %.0f simulated minutes; a row every %.0f minutes\n"
      "  dead ate: agents that died in the window having eaten / all that died; age: their mean age at death (s); unfed: that of those that never ate\n"
      "  area: food balls in the rectangle where agents are set down (the loaded regions); near: balls within "
      "%.0f units of a living agent, per agent; eaten: balls eaten in the window\n"
      "  plants: entities with a Plant; trees: shown as a tree model; seeds: shown as a seed model\n"
      "  ids: entity ids handed out so far; ms/frm: mean time of one frame's world systems\n"
      "  other, plant med/p99/max: median, 99th percentile and maximum of that time (ms), of the frames that do not\n"
      "    start a plant update and of those that do\n"
      "  best: the hall of fame's fitness; fit: the last evolution step's mean fitness\n",
      options.dt, options.minutes, options.every, kReach);
  report->Header();
  report->Run(options.minutes, 0);

  const auto& rows = report->Rows();
  int windowsBelowTenth = 0;
  // In whole numbers, so nothing is rounded: 1 fed of 11 dead counts (10 < 11), 1 of 10 does not.
  // A window without deaths is not counted as low but is still in the total printed beside it.
  for (const auto& row : rows) windowsBelowTenth += row.died > 0 && 10 * row.ate < row.died ? 1 : 0;
  const double total = options.minutes;
  // Fifteen minutes at either end, or half the run if it is shorter than thirty, so the two spans
  // do not overlap: 60 minutes give 0-15 and 45-60, 20 give 0-10 and 10-20.
  const double firstQuarter = std::min(15.0, total / 2), lastQuarter = std::max(total - 15.0, total / 2);
  std::printf("\nwindows where fewer than a tenth of the dead had eaten: %d of %zu\n", windowsBelowTenth, rows.size());
  std::printf("mean age at death: minutes 0-%.0f %.2f s, minutes %.0f-%.0f %.2f s\n", firstQuarter,
              MeanAgeAtDeath(rows, 0, firstQuarter), lastQuarter, total, MeanAgeAtDeath(rows, lastQuarter, total));
  std::printf("mean age at death over the run: %.2f s\n", MeanAgeAtDeath(rows, 0, total));
  auto& plantFrames = report->PlantFrames();
  auto& otherFrames = report->OtherFrames();
  // A ratio is printed as 0 when the other frames give nothing to divide by.
  std::printf("frame times over the run (ms, median/p99/max): %zu frames starting a plant update %s, %zu others %s; "
              "ratio median %.2f, p99 %.2f\n",
              plantFrames.Count(), LifeReport::Spread(plantFrames).c_str(), otherFrames.Count(),
              LifeReport::Spread(otherFrames).c_str(),
              otherFrames.Median() > 0 ? plantFrames.Median() / otherFrames.Median() : 0.0,
              otherFrames.Percentile(99) > 0 ? plantFrames.Percentile(99) / otherFrames.Percentile(99) : 0.0);

  if (options.close) {
    const double seconds = report->Close();
    // Measured after Close, when the save has been written.
    const FolderSize saved = SizeOf(report->WorldFolder());
    std::printf("Close World: %.2f s; entity.index %.2f MB; save folder %llu files, %.1f MB\n", seconds,
                Megabytes(report->EntityIndexBytes()), static_cast<unsigned long long>(saved.files),
                Megabytes(saved.bytes));
    std::fflush(stdout);
    if (!options.keep.empty()) {
      // A failed copy is said; the report goes on.
      std::error_code error;
      fs::create_directories(options.keep, error);
      if (!error) fs::copy(report->WorldFolder(), fs::path(options.keep) / kWorldName, fs::copy_options::recursive, error);
      if (error) std::fprintf(stderr, "the closed world was not kept in %s: %s\n", options.keep.c_str(), error.message().c_str());
    }
    if (options.continueMinutes > 0) {
      std::printf("\nContinue\n");
      // Loads the world that was just saved. Passing the first run's length below lets the minutes
      // carry on from where it stopped.
      report->Open();
      report->Header();
      report->Run(options.continueMinutes, options.minutes);
    }
  }
  // _Exit neither flushes stdio nor runs destructors, so the output has to be pushed out here and
  // the temporary folder removed by hand.
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(report->folder, ignored);
  // The world's threads may still hold it: the process ends without
  // tearing it down.
  std::_Exit(0);
}
