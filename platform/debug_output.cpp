#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

std::mutex logFileMutex;
int logFile = -1;

// One write call for the whole message; only a partial write or a signal
// makes it continue with the rest.
void WriteAll(int fd, std::string_view message) {
  while (!message.empty()) {
    ssize_t written = ::write(fd, message.data(), message.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // diagnostics must never fail their caller
    }
    message.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void WriteDebugOutput(std::string_view message) {
  WriteAll(STDERR_FILENO, message);
  std::lock_guard lock(logFileMutex);
  if (logFile >= 0) WriteAll(logFile, message);
}

void WriteProgressOutput(std::string_view message) {
  WriteAll(STDOUT_FILENO, message);
  std::lock_guard lock(logFileMutex);
  if (logFile >= 0) WriteAll(logFile, message);
}

bool SetDebugLogFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::lock_guard lock(logFileMutex);
  if (logFile >= 0) ::close(logFile);
  logFile = fd;
  return true;
}

void CloseDebugLogFile() {
  std::lock_guard lock(logFileMutex);
  if (logFile >= 0) ::close(logFile);
  logFile = -1;
}

}  // namespace platform
