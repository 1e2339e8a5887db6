#pragma once

// Runs a piece of a test as a user the file system's permissions stop:
// root writes into any folder, so as root the piece runs in a child process
// as nobody (uid and gid 65534) and hands back the text it gives through a
// pipe. Folders it reaches must be open to others (0755 along the path).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace test_support {

// The text the piece gave; nullopt when no child could run it.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& piece) {
  if (::geteuid() != 0) return piece();
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(ends[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string text = piece();
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t wrote = ::write(ends[1], text.data() + sent, text.size() - sent);
      if (wrote <= 0) ::_exit(3);
      sent += static_cast<size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string text;
  char block[4096];
  for (ssize_t got; (got = ::read(ends[0], block, sizeof(block))) > 0;) text.append(block, static_cast<size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace test_support
