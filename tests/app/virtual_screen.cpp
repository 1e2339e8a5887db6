#include "tests/app/virtual_screen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// The text the server writes to `fd` up to its first line feed, however
// long it takes to start; empty when it ended without one.
std::string FirstLine(int fd) {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

VirtualScreen::VirtualScreen(int width, int height) {
  int pipeEnds[2] = {-1, -1};
  if (pipe(pipeEnds) != 0) {
    problem_ = "no pipe for the display number";
    return;
  }
  // The server picks a free display and writes its number to our pipe.
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    problem_ = "Xvfb could not be started";
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (pid_ > 0) {
    const std::string number = FirstLine(pipeEnds[0]);
    if (number.empty()) {
      problem_ = "Xvfb named no display";
    } else {
      name_ = ":" + number;
    }
  }
  close(pipeEnds[0]);
}

VirtualScreen::~VirtualScreen() {
  // Asked to end, the server removes its files.
  End(SIGTERM);
}

void VirtualScreen::End(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  while (waitpid(pid_, nullptr, 0) != pid_ && errno == EINTR) {
  }
  pid_ = -1;
  if (signal == SIGKILL && !name_.empty()) {
    const std::string number = name_.substr(1);
    std::error_code ignored;
    std::filesystem::remove("/tmp/.X" + number + "-lock", ignored);
    std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
  }
}
