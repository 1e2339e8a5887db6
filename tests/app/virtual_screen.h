#pragma once
// An X server of its own for a test that needs a screen of a given size
// (Xvfb, started on a free display number and ended with the test; it
// removes its lock and socket files as it ends).

#include <sys/types.h>

#include <string>

class VirtualScreen {
 public:
  VirtualScreen(int width, int height);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool started() const { return !name_.empty(); }
  // Why it did not start (no Xvfb on this machine, for one).
  const std::string& problem() const { return problem_; }
  // The display's name, ":<number>".
  const std::string& name() const { return name_; }

  // Ends the server now with the signal, as a session's end or a crash
  // would, and waits for it. A server killed outright leaves its lock and
  // socket files, which are removed here.
  void End(int signal);

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string problem_;
};
