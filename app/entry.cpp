#include "app/entry.h"

#include <errno.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/display_check.h"
#include "app/folder_lock.h"
#include "app/game.h"
#include "app/window_procedure.h"
#include "core/durable_file.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace {

std::uint64_t QuitAfterFramesFromEnvironment() {
  const char* text = std::getenv("GAME_QUIT_AFTER_FRAMES");
  if (text == nullptr) return 0;
  const std::string value(text);
  std::uint64_t frames = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
  if (error != std::errc() || end != value.data() + value.size()) return 0;
  return frames;
}

// The file GAME_FRAME_LOG names, made anew; none when it is not set.
std::unique_ptr<std::ofstream> FrameLogFromEnvironment() {
  const char* path = std::getenv("GAME_FRAME_LOG");
  if (path == nullptr || *path == '\0') return nullptr;
  auto log = std::make_unique<std::ofstream>(path, std::ios::trunc);
  if (!*log) {
    std::fprintf(stderr, "cannot write the frame log %s\n", path);
    return nullptr;
  }
  return log;
}

// GAME_FILE_FAULT="<what>@<path text>": every write and rename of a file
// whose path holds the text fails with the errno named (ENOSPC, EACCES,
// EROFS, EBUSY, EIO), or, for "hang", the first write never returns (an
// opening renames journals aside, and writes nothing).
void InstallFileFaultFromEnvironment() {
  const char* text = std::getenv("GAME_FILE_FAULT");
  if (text == nullptr) return;
  const std::string value(text);
  const size_t at = value.find('@');
  if (at == std::string::npos || at + 1 >= value.size()) {
    std::fprintf(stderr, "GAME_FILE_FAULT is not <what>@<path text>: %s\n", text);
    return;
  }
  const std::string what = value.substr(0, at);
  const std::string part = value.substr(at + 1);
  static const std::pair<const char*, int> kErrors[] = {
      {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EROFS", EROFS}, {"EBUSY", EBUSY}, {"EIO", EIO}};
  int error = 0;
  for (const auto& [name, number] : kErrors)
    if (what == name) error = number;
  if (error == 0 && what != "hang") {
    std::fprintf(stderr, "GAME_FILE_FAULT names no fault it knows: %s\n", what.c_str());
    return;
  }
  SetFileFaultHook([error, part](FileOperation operation, const std::filesystem::path& path) {
    const bool renames = operation == FileOperation::kRename || operation == FileOperation::kExchange;
    const bool refused = operation == FileOperation::kWrite || (error != 0 && renames);
    if (!refused || path.string().find(part) == std::string::npos) return FileFault{};
    if (error == 0)
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    return FileFault{true, 0, error};
  });
}

bool EnterWorkingFolder(int argc, char** argv) {
  if (argc < 2) return true;
  const fs::path folder = argv[1];
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    std::fprintf(stderr, "working folder not found: %s\n", fs::absolute(folder, error).string().c_str());
    return false;
  }
  fs::current_path(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot enter the working folder %s: %s\n", folder.string().c_str(),
                 error.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunMessageLoop(platform::Window& window, WindowProcedure& procedure, Game& game, std::uint64_t quitAfterFrames,
                   std::ostream* frameLog) {
  platform::Message message{platform::MessageKind::Paint};
  std::uint64_t frames = 0;
  // A close waits, frames still drawn, while the game saves its world.
  bool closeWaiting = false;
  const auto close = [&] {
    closeWaiting = game.DeferQuit();
    if (!closeWaiting) procedure.Handle(window, platform::Message{platform::MessageKind::Close});
  };
  for (;;) {
    if (window.PeekMessage(message)) {
      if (message.kind == platform::MessageKind::Quit) return static_cast<int>(message.wParam);
      if (message.kind == platform::MessageKind::Close) {
        close();
        continue;
      }
      procedure.Handle(window, message);
    } else {
      game.Tick();
      ++frames;
      if (frameLog != nullptr) *frameLog << frames << '\n' << std::flush;
      if (closeWaiting || frames == quitAfterFrames) close();
    }
  }
}

int RunGame(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [working-folder]\n", argv[0]);
    return 1;
  }
  if (!EnterWorkingFolder(argc, argv)) return 1;
  // From here a stop signal is a close of the window, taken once the loop
  // runs: the world open then is saved. One more while the game ends ends
  // it at once (a save may hang on a stalled disk).
  platform::CatchStopSignals();
  platform::SetStopAgainEnding("the game ends at once", 0);
  InstallFileFaultFromEnvironment();
  // Held until the process ends: a second copy on this folder stops here.
  const FolderLock lock(fs::current_path());
  if (!lock.IsHeld()) {
    std::fprintf(stderr, "%s\n", lock.Problem().c_str());
    std::printf("%s\n", lock.Problem().c_str());
    return 1;
  }

  // Asked before anything else starts, so a machine without a display gets
  // one clear line instead of a failure deep inside device creation.
  std::string reason;
  if (!CanOpenWindow(reason)) {
    std::fprintf(stderr, "cannot open the window: %s\n", reason.c_str());
    return 1;
  }

  try {
    Game& game = Game::Instance();
    int width = 0, height = 0;
    game.GetDefaultSize(width, height);
    std::unique_ptr<platform::Window> window =
        platform::CreateSdlWindow(platform::WindowDesc{kWindowTitle, kWindowClassName, width, height});
    WindowProcedure procedure(game);
    window->Show(platform::ShowCommand::Maximized);

    int clientWidth = 0, clientHeight = 0;
    window->GetClientSize(clientWidth, clientHeight);
    game.Initialize(*window, clientWidth, clientHeight);

    const std::unique_ptr<std::ofstream> frameLog = FrameLogFromEnvironment();
    const int exitCode = RunMessageLoop(*window, procedure, game, QuitAfterFramesFromEnvironment(), frameLog.get());
    game.Shutdown();
    if (exitCode != 0) return exitCode;
    return game.LastSaveFailed() ? Game::kNotSavedExitCode : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
