#pragma once
// The built game binary run as a child process, killed if a test leaves it
// running.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Whether a display is named for the game's window (xvfb-run is enough).
bool HaveDisplay();

class GameProcess {
 public:
  // extraEnvironment entries ("NAME=value") come first; inherited variables
  // named in `drop` are left out. stderr/stdout go to the given files when set.
  GameProcess(const std::filesystem::path& workingFolder, std::vector<std::string> extraEnvironment,
              const std::vector<std::string>& drop = {}, const std::filesystem::path& stderrFile = {},
              const std::filesystem::path& stdoutFile = {});
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The exit code, or none when it did not exit normally in time.
  std::optional<int> WaitForExit(std::chrono::seconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};
