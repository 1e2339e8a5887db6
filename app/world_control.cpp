// The game's handlers that load, create and close worlds (declared in app/game.h).

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/game.h"
#include "app/game_config.h"
#include "assets/manager/asset_manager.h"
#include "core/anchored_folder.h"
#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/file_error.h"
#include "core/file_failure_note.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/stop_signals.h"
#include "world/seed_from_text.h"
#include "render/render_system.h"
#include "world/region_manager.h"
#include "world/unfinished_worlds.h"
#include "world/world.h"
#include "world/world_loading.h"
#include "world/world_name.h"

namespace {

constexpr const char* kGenerationThreadName = "World_Generation";
constexpr const char* kSavingThreadName = "World_Saving";

// What a stop signal while the game ends says (platform/stop_signals.h).
constexpr const char* kEndsAtOnce = "the game ends at once";
constexpr const char* kEndsNotSaved = "the game ends at once; the world was not saved, its last whole save is kept";
constexpr const char* kSaveNotFinished =
    "the game ends at once; the world's save was not finished, its last whole save is kept";
constexpr const char* kFirstSaveNotFinished =
    "the game ends at once; the new world's first save was not finished, the next start removes it";

bool ThisThreadAskedToStop() {
  const std::shared_ptr<WorkerThread> current = TaskManager::Instance().CurrentThread();
  return current && current->IsStopRequested();
}

// Why a world could not be made or saved, as the menu says it.
std::string FailureReason(int error) {
  switch (error) {
    case ENOSPC:
      return "no space is left on the disk";
    case EDQUOT:
      return "the disk quota is used up";
    case EROFS:
      return "the saves folder is on a read-only disk";
    case EACCES:
    case EPERM:
      return "the saves folder may not be written (permission denied)";
    default:
      return DescribeFileError(error);
  }
}

// The first file that failed under the note's folder, else the exception's
// own error, else its text.
std::string FailureReason(const FileFailureNote& failures, const std::string& thrown, int thrownError) {
  if (failures.FirstError() != 0) return FailureReason(failures.FirstError());
  if (thrownError != 0) return FailureReason(thrownError);
  return thrown;
}

}  // namespace

std::filesystem::path Game::GetSavesFolder() const { return root_ / "Saves"; }

bool Game::LoadWorld(const std::string& requested) {
  // The world being saved may be the one asked for.
  if (KeptAfterItsSave()) return false;
  std::string name = requested.empty() ? ReadConfigText(config_, "CurrentWorld") : requested;
  // A game.json the player broke has lost it: the game's own record has it.
  if (name.empty()) name = ReadLastWorldFile(GetLastWorldFile());
  if (name.empty()) {
    ShowWorldProblem("There is no world to continue: none was created or loaded yet");
    return false;
  }

  // Refused before anything touches the disk or the current world.
  if (const std::string problem = world::WorldNameProblem(name); !problem.empty()) {
    ShowError("Cannot load a world: " + problem);  // the name itself may not be printable
    return false;
  }
  if (generating_) {
    ShowError("Cannot load the world \"" + name + "\" while a new world is being generated");
    return false;
  }
  // An unfinished or damaged world would load as something else (open
  // ocean, a world without its ground): named on the menu, never loaded.
  const world::SavedWorldCheck check = world::CheckSavedWorld(GetSavesFolder() / name);
  if (check.state != world::SavedWorldState::kComplete) {
    const std::string line = world::DescribeSavedWorld(name, check);
    ShowError(line);
    ShowWorldProblem(line);
    return false;
  }

  try {
    RecordCurrentWorld(name);
    // The previous world goes (and is saved) only once the next one exists.
    ReplaceWorld(std::make_unique<World>(GetSavesFolder(), name, GetConfigPath() / "World"));
    world_->Load(device_, context_);
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, outputWidth_, outputHeight_);
    // The next frames make the view's device resources behind the loading
    // screen, then resume the world.
    preparingView_ = true;
    viewReady_ = false;
    // What a crash or lost files took is said; the rest of the world plays.
    const std::string& losses = world_->GetOpeningLosses();
    const std::string line = losses.empty() ? "" : "\"" + name + "\" opened, but " + losses;
    if (!line.empty()) ShowError(line);
    ShowWorldProblem(line);
    return true;
  } catch (const std::exception& error) {
    ShowError("The world \"" + name + "\" could not be loaded: " + error.what());
    ShowWorldProblem("The world \"" + name + "\" could not be loaded: " + error.what());
  } catch (...) {
    ShowError("Unknown exception");
    ShowWorldProblem("The world \"" + name + "\" could not be loaded");
  }
  // A world refused is left as it is on disk: nothing of it is saved.
  if (world_) world_->Discard();
  ReplaceWorld(nullptr);
  // The load queued the loading screen for the main thread: the main menu is
  // queued behind it so the player is not left on a loading screen.
  RaiseOnMainThread<std::string>(event_id::OpenMenu, "main");
  return false;
}

void Game::OnNewWorldEvent(const std::string& name, const std::string& seedText, const JsonParser& settings) {
  std::map<std::string, JsonParser> copied;
  for (const auto& [key, value] : settings.members) copied.emplace(key, value);
  NewWorld(name, SeedFromString(seedText), std::move(copied));
}

void Game::NewWorld(const std::string& name, std::int32_t seed, std::map<std::string, JsonParser> settings) {
  if (const std::string problem = world::WorldNameProblem(name); !problem.empty()) {
    ShowError("Cannot create a world: " + problem);
    return;
  }
  if (generating_) {
    ShowError("Cannot create the world \"" + name + "\" while another world is being generated");
    return;
  }

  // The current world is saved before its folder could be removed below
  // (same name) and before the new world's listeners join the event bus
  // under its generation.
  if (KeptAfterItsSave()) return;
  ReplaceWorld(nullptr);
  AssetManager::Instance()->UnloadWorldAssets();

  // Generating into what is left of the old folder would mix the two worlds.
  int removeError = 0;
  std::filesystem::path notRemoved;
  if (!world::RemoveWorldFolder(AnchoredFolder(GetSavesFolder()), name, &removeError, &notRemoved)) {
    ShowError("Cannot create the world \"" + name + "\": its old folder " + (GetSavesFolder() / name).string() +
              " could not be removed: " + DescribeFileError(removeError) + ": " + notRemoved.string());
    return;
  }
  // Marked unfinished before Continue names it: a kill from here on leaves
  // a world that the next start removes.
  if (int markError = 0; !world::MarkWorldUnfinished(GetSavesFolder(), name, &markError)) {
    const std::string line = "The world \"" + name + "\" could not be made: " + FailureReason(markError);
    ShowError(line);
    ShowWorldProblem(line);
    return;
  }

  // Continue finds it even when the game never ends cleanly; until its
  // first save commits it is named there as unfinished. A generation that
  // ends without a world gives Continue back the one it named before.
  previousWorld_ = ReadConfigText(config_, "CurrentWorld");
  if (previousWorld_.empty()) previousWorld_ = ReadLastWorldFile(GetLastWorldFile());
  if (previousWorld_ == name) previousWorld_.clear();  // its folder is gone
  RecordCurrentWorld(name);
  generating_ = true;
  try {
    generationThreadId_ = TaskManager::Instance().CreateThread(
        kGenerationThreadName, [self = self_, saves = GetSavesFolder(), templ = GetConfigPath() / "World", name, seed,
                                settings = std::move(settings)] {
          GenerateWorld(self, saves, templ, name, seed, settings);
        });
  } catch (...) {
    generating_ = false;
    throw;
  }
  // Said in the frame of the click, while the loading screen waits for the thread.
  std::printf("[game] making the world \"%s\"\n", name.c_str());
  std::fflush(stdout);
}

void Game::GenerateWorld(std::shared_ptr<Game*> self, std::filesystem::path savesFolder,
                         std::filesystem::path templateFolder, std::string name, std::int32_t seed,
                         std::map<std::string, JsonParser> settings) {
  const std::filesystem::path folder = savesFolder / name;
  // What makes a New World fail is told on the menu: mostly a disk that is
  // full or may not be written.
  FileFailureNote failures(folder);
  std::string thrown;
  int thrownError = 0;
  std::shared_ptr<World> generated;
  bool whole = false;
  try {
    generated = std::make_shared<World>(std::move(savesFolder), name, std::move(templateFolder));
    generated->Create(seed, std::move(settings));
    whole = generated->IsGeneratedWhole();
  } catch (const std::system_error& error) {
    ShowError("Generating the world \"" + name + "\" failed: " + error.what());
    thrown = error.what();
    thrownError = error.code().category() == std::generic_category() ||
                          error.code().category() == std::system_category()
                      ? error.code().value()
                      : 0;
  } catch (const std::exception& error) {
    ShowError("Generating the world \"" + name + "\" failed: " + error.what());
    thrown = error.what();
  } catch (...) {
    ShowError("Generating the world \"" + name + "\" failed: Unknown exception");
    thrown = "Unknown exception";
  }
  if (whole) {
    // The teardown saves the new world to its folder. Saving writes every
    // region and takes long, so it stays here, while the main thread goes
    // on drawing the loading screen; the world is no one else's yet.
    platform::SetStopAgainEnding(kFirstSaveNotFinished, kNotSavedExitCode);
    MainThreadQueue::Instance().Post([self] {
      if (Game* game = *self) {
        game->generationSaving_ = true;
        game->StartSavingFrames();
      }
    });
  } else if (generated) {
    // Stopped (the window closed) or failed part way: such a world would
    // never open, so nothing of it is saved and its folder goes below.
    generated->Discard();
  }
  generated.reset();
  AssetManager::Instance()->UnloadWorldAssets();
  // Kept only when its first save completed; anything else is removed, so
  // no world is left that Continue would call unfinished.
  const bool kept = whole && world::CheckSavedWorld(folder).state == world::SavedWorldState::kComplete;
  if (!kept) {
    int error = 0;
    std::filesystem::path notRemoved;
    if (!world::RemoveWorldFolder(AnchoredFolder(folder.parent_path()), name, &error, &notRemoved)) {
      ShowError("The unfinished world \"" + name + "\" could not be removed: " + DescribeFileError(error) + ": " +
                notRemoved.string());
    }
  }
  const bool stopped = ThisThreadAskedToStop();
  const bool load = kept && !stopped;
  // A generation stopped on purpose failed at nothing.
  std::string failure;
  if (!kept && !stopped) {
    failure = FailureReason(failures, thrown, thrownError);
    if (failure.empty()) failure = "its first save did not complete";
  }
  // Loading replaces what the frame reads and makes device resources: that
  // runs on the main thread, between frames.
  MainThreadQueue::Instance().Post([self, name, load, kept, failure] {
    if (Game* game = *self) game->OnWorldGenerated(name, load, kept, failure);
  });
}

void Game::PrepareWorldView() {
  // A frame of the loading screen stays well under the half second a
  // player takes for a frozen window, even when one driver compile in it
  // runs long.
  constexpr double kSecondsPerFrame = 0.1;
  // The frame after the last piece resumes the world, and only that, so the
  // world's first update never shares a frame with making the view.
  if (viewReady_) {
    preparingView_ = false;
    viewReady_ = false;
    EventBus::Raise<>(event_id::Resume);
    return;
  }
  const std::shared_ptr<world::RenderSystem>& render = world_->GetRenderSystem();
  RegionManager* regions = world_->GetRegionManager();
  const double share = render && regions ? render->PrepareView(regions->GetLoadedRegions(), kSecondsPerFrame) : 1.0;
  char text[32];
  std::snprintf(text, sizeof text, "%f", std::min(share, 1.0));
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "LoadingProgress",
                                                         std::vector<std::string>{"Loading", text});
  viewReady_ = share >= 1.0;
}

void Game::OnWorldGenerated(const std::string& name, bool load, bool kept, const std::string& failure) {
  generating_ = false;
  // Only a world whose first save completed is reported saved.
  if (generationSaving_ && kept) ReportSavingFrames();
  generationSaving_ = false;
  // A generation stopped before it was whole saved nothing.
  NoteSaveResult(kept || (failure.empty() && !lastSaveFailed_));
  if (!kept) {
    std::printf("[game] the world \"%s\" was not finished; nothing of it is kept\n", name.c_str());
    std::fflush(stdout);
    RecordCurrentWorld(previousWorld_);
  }
  if (!failure.empty()) {
    const std::string line = "The world \"" + name + "\" could not be made: " + failure;
    ShowError(line);
    ShowWorldProblem(line);
  }
  const bool cancelled = generationCancelled_;
  generationCancelled_ = false;
  if (load && !cancelled) {
    LoadWorld(name);
  } else if (!quitting_) {
    // Nothing to play: back to the menu rather than a loading screen that never ends.
    EventBus::Raise<std::string>(event_id::OpenMenu, "main");
  }
}

void Game::StopWorldGeneration() {
  if (generating_) generationCancelled_ = true;
  if (generationThreadId_ != 0) {
    if (std::shared_ptr<WorkerThread> generation = TaskManager::Instance().FindThread(generationThreadId_)) {
      generation->RequestStop();
      generation->Join();
    }
  }
  // The stopped thread saved what it made; its hand-over waits in the queue.
  if (generating_) MainThreadQueue::Instance().RunPending();
}

void Game::SaveWorldInBackground() {
  if (!world_) return;
  WaitForWorldSave();
  // The frames go on without the world while it is saved: it stays as saved.
  world_->Pause();
  // The thread's reset is the only one: no copy of the closure can release
  // the world on this thread.
  auto closing = std::make_shared<std::unique_ptr<World>>(std::move(world_));
  preparingView_ = false;
  saving_ = true;
  StartSavingFrames();
  platform::SetStopAgainEnding(kSaveNotFinished, kNotSavedExitCode);
  EventBus::Raise<std::string>(event_id::OpenMenu, "loading");
  AdvanceSavingBar(0);
  try {
    savingThreadId_ = TaskManager::Instance().CreateThread(kSavingThreadName, [self = self_, closing] {
      const SaveFailure failure = SaveWhole(**closing);
      MainThreadQueue::Instance().Post([self, closing, failure] {
        if (Game* game = *self) {
          game->OnWorldSaved(closing, failure);
        } else {
          CloseUnsaved(*closing);
        }
      });
    });
  } catch (...) {
    // No thread: closed here, saved by its teardown, as before.
    closing->reset();
    AssetManager::Instance()->UnloadWorldAssets();
    saving_ = false;
    throw;
  }
}

bool Game::KeptAfterItsSave() {
  const bool waited = saving_;
  WaitForWorldSave();
  // Given back open: replacing it would drop what was not saved.
  if (!waited || !world_) return false;
  ShowError("The world \"" + world_->GetName() + "\" stays open: its save failed");
  return true;
}

void Game::WaitForWorldSave() {
  if (!saving_) return;
  if (std::shared_ptr<WorkerThread> saver = TaskManager::Instance().FindThread(savingThreadId_)) saver->Join();
  // Its hand-over waits in the queue.
  if (saving_) MainThreadQueue::Instance().RunPending();
}

namespace {

// The file the player knows of a temporary one a save writes beside it.
std::string ShownFile(const std::filesystem::path& path) {
  const std::string text = path.string();
  const size_t temporary = text.rfind(".tmp.");
  return temporary == std::string::npos ? text : text.substr(0, temporary);
}

}  // namespace

Game::SaveFailure Game::SaveWhole(World& world) {
  FileFailureNote failures(world.GetFolder());
  std::string thrown;
  try {
    if (world.Save()) return {};
  } catch (const std::exception& error) {
    thrown = error.what();
  }
  const int error = failures.FirstError();
  if (error == 0) return {thrown.empty() ? "its files could not all be written" : thrown, "try again"};
  // The disk says it all for a full one.
  const bool full = error == ENOSPC || error == EDQUOT;
  return {FailureReason(error) + (full ? std::string() : " (" + ShownFile(failures.FirstPath()) + ")"),
          FileErrorRemedy(error, "the Saves folder")};
}

void Game::CloseUnsaved(std::unique_ptr<World>& world) {
  if (!world) return;
  world->BeginClose();
  world->Discard();
  world.reset();
  AssetManager::Instance()->UnloadWorldAssets();
}

void Game::NoteSaveResult(bool saved) {
  lastSaveFailed_ = !saved;
  if (saved)
    platform::SetStopAgainEnding(kEndsAtOnce, 0);
  else
    platform::SetStopAgainEnding(kEndsNotSaved, kNotSavedExitCode);
}

std::string Game::NotSavedLine(const std::string& name, const SaveFailure& failure, bool staysOpen) {
  std::string line = "The world \"" + name + "\" was not saved: " + failure.reason + "; its last whole save is kept";
  if (staysOpen) line += ", and the world stays open: " + failure.remedy + ", then close it again";
  return line;
}

void Game::SaveAtShutdown() {
  // No frame is drawn any more (the window may be gone with its display),
  // and nothing takes a stop signal: one now ends the game at once.
  platform::SetStopAgainEnding(kSaveNotFinished, kNotSavedExitCode);
  platform::NoteStopUnderWay();
  const std::string name = world_->GetName();
  std::printf("[game] saving the world before the game ends\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  world_->Pause();
  const SaveFailure failure = SaveWhole(*world_);
  CloseUnsaved(world_);
  NoteSaveResult(!failure.Failed());
  if (failure.Failed()) {
    const std::string line = NotSavedLine(name, failure, false);
    ShowError(line);
    std::printf("[game] %s\n", line.c_str());
    std::fflush(stdout);
    return;
  }
  std::printf("[game] world saved before the game ends, in %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fflush(stdout);
}

void Game::OnWorldSaved(const std::shared_ptr<std::unique_ptr<World>>& closing, const SaveFailure& failure) {
  if (std::shared_ptr<WorkerThread> saver = TaskManager::Instance().FindThread(savingThreadId_)) saver->Join();
  savingThreadId_ = 0;
  saving_ = false;
  const std::string name = *closing ? (*closing)->GetName() : std::string();
  const bool failedBefore = lastSaveFailed_;
  NoteSaveResult(!failure.Failed());
  if (!failure.Failed()) {
    ReportSavingFrames();
    CloseUnsaved(*closing);
    // The line of the save that failed before is no longer true.
    if (failedBefore) ShowWorldProblem("");
    if (!quitting_) EventBus::Raise<std::string>(event_id::OpenMenu, "main");
    return;
  }
  const std::string line = NotSavedLine(name, failure, !quitting_);
  ShowError(line);
  if (quitting_) {
    // The game ends: what was not saved goes with it.
    CloseUnsaved(*closing);
    std::printf("[game] %s\n", line.c_str());
    std::fflush(stdout);
    return;
  }
  // Nothing of it is lost: the player can make room and close it again.
  world_ = std::move(*closing);
  if (mouse_) mouse_->SetMode(platform::Mouse::Mode::Absolute);
  EventBus::Raise<std::string>(event_id::OpenMenu, "game_paused");
  ShowWorldProblem(line);
}

void Game::StartSavingFrames() {
  savingSeconds_ = 0;
  savingFrames_ = {};
  savingFrames_.start = savingFrames_.last = std::chrono::steady_clock::now();
  std::printf("[game] saving the world\n");
  std::fflush(stdout);
}

void Game::CountSavingFrame() {
  const auto now = std::chrono::steady_clock::now();
  savingFrames_.longestSeconds =
      std::max(savingFrames_.longestSeconds, std::chrono::duration<double>(now - savingFrames_.last).count());
  savingFrames_.last = now;
  ++savingFrames_.count;
}

void Game::ReportSavingFrames() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - savingFrames_.start).count();
  // What a player reporting a slow save can quote.
  std::printf("[game] world saved in %.1f s; %d frames drawn meanwhile, the longest %.0f ms\n", seconds,
              savingFrames_.count, savingFrames_.longestSeconds * 1000.0);
  std::fflush(stdout);
}

void Game::AdvanceSavingBar(double seconds) {
  // Saving reports no fraction of its own: the bar creeps on through the
  // last quarter, ever slower, and never goes back.
  constexpr double kSavingFrom = 0.75;
  constexpr double kSlowdownSeconds = 6.0;
  savingSeconds_ += seconds;
  const double fraction = kSavingFrom + (1.0 - kSavingFrom) * (1.0 - std::exp(-savingSeconds_ / kSlowdownSeconds));
  char text[32];
  std::snprintf(text, sizeof text, "%f", std::min(fraction, 0.999));
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "LoadingProgress",
                                                         std::vector<std::string>{"Saving", text});
}

bool Game::DeferQuit() {
  quitting_ = true;
  if (generating_ && !generationCancelled_) OnCloseWorld();
  if (world_) SaveWorldInBackground();
  return saving_ || generating_;
}

void Game::RecordCurrentWorld(const std::string& name) {
  config_.SetString("CurrentWorld", name);
  WriteConfig();
  WriteLastWorldFile(GetLastWorldFile(), name);
}

std::filesystem::path Game::GetLastWorldFile() const { return configFile_.parent_path() / kLastWorldFile; }

void Game::RemoveUnfinishedWorlds() {
  const world::UnfinishedWorldSweep sweep = world::RemoveUnfinishedWorlds(GetSavesFolder());
  startWorldLine_ = world::DescribeSweep(sweep);
  std::string named = ReadConfigText(config_, "CurrentWorld");
  if (named.empty()) named = ReadLastWorldFile(GetLastWorldFile());
  bool unfinished = std::find(sweep.removed.begin(), sweep.removed.end(), named) != sweep.removed.end();
  for (const world::UnremovedWorld& kept : sweep.unremoved) unfinished = unfinished || kept.name == named;
  // Continue opens the whole world saved last, or says there is none.
  if (unfinished) RecordCurrentWorld(world::LastSavedWorld(GetSavesFolder()));
}

void Game::ShowWorldProblem(const std::string& line) {
  // Also in the game's output, where a player reporting it can copy it from.
  if (!line.empty()) {
    std::printf("[game] %s\n", line.c_str());
    std::fflush(stdout);
  }
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "ShowWorldProblem",
                                                         std::vector<std::string>{AsScriptText(line)});
}
