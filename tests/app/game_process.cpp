/*
 * Starts the game binary as a child process with a chosen environment and follows it to its end.
 * The child's exit status can be collected from the system just once, so the first call that sees
 * the end stores it and the other calls answer from the stored value. A positive process id with
 * no stored status therefore means a child that still has to be waited for. The two polling waits
 * look every ten milliseconds.
 */
#include "tests/app/game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

bool HaveDisplay() { return std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0'; }

GameProcess::GameProcess(const std::filesystem::path& workingFolder, std::vector<std::string> extraEnvironment,
                         const std::vector<std::string>& drop, const std::filesystem::path& stderrFile,
                         const std::filesystem::path& stdoutFile) {
  std::vector<std::string> environment = std::move(extraEnvironment);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    bool dropped = false;
    // The "=" is part of the match at position 0, so dropping HOME leaves a variable such as
    // HOMEPAGE alone.
    for (const std::string& name : drop) dropped = dropped || variable.rfind(name + "=", 0) == 0;
    if (!dropped) environment.push_back(variable);
  }
  std::vector<char*> envp;
  // The pointers are taken once the list is complete, since adding a string could move the others
  // and leave earlier pointers dangling.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = GAME_BINARY;
  std::string folder = workingFolder.string();
  char* argv[] = {binary.data(), folder.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!stdoutFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // A failed start leaves the id at -1, which the other methods read as never started. The
  // destructor then signals nothing, where kill with -1 would reach every process it may signal.
  if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
  // Once the status is stored the child is reaped and its id may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    // Waiting after the kill reaps the child, so no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
}

bool GameProcess::Running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  // With WNOHANG the call returns 0 at once while the child runs, and its id when it has ended.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = status;
  return false;
}

std::optional<int> GameProcess::WaitForExit() {
  if (pid_ > 0 && !status_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) != pid_) {
      // A signal handled in this process interrupts the wait without the child having ended, so
      // EINTR tries again.
      if (errno != EINTR) return std::nullopt;
    }
    status_ = status;
  }
  if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

std::string GameProcess::HowItEnded() {
  // This call comes first because it also collects the status the lines below depend on.
  if (Running()) return "running";
  if (!status_) return "never started";
  if (WIFEXITED(*status_)) return "exited with " + std::to_string(WEXITSTATUS(*status_));
  if (WIFSIGNALED(*status_)) return "ended by signal " + std::to_string(WTERMSIG(*status_));
  return "ended";
}

bool GameProcess::WaitForEnd(std::chrono::seconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (Running()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool GameProcess::WaitWhileRunning(const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    // What it wrote just before it ended counts.
    if (!Running()) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
