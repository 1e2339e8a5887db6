#pragma once
// The built game binary run as a child process, killed if a test leaves it
// running. Waits on it take as long as the machine needs: ctest's time-out
// ends a test whose game never gets there.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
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

  // Whether it has not ended yet; once it has, its status is kept.
  bool Running();
  // Waits until it ends: the exit code, or none when it did not exit
  // normally (a signal ended it).
  std::optional<int> WaitForExit();
  // How it ended ("exited with 1", "ended by signal 9"), or "running".
  std::string HowItEnded();
  // Waits until it ends or `bound` has passed; whether it ended. The bound
  // only keeps a game that never ends from holding the suite: it is long.
  bool WaitForEnd(std::chrono::seconds bound);
  // Polls `ready` until it holds; false once the game has ended and it
  // still does not.
  bool WaitWhileRunning(const std::function<bool()>& ready);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};
