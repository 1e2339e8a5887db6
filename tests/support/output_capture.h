#pragma once
// What the process writes to one of its standard streams while the capture
// lives, kept in a file of the caller's (which the caller removes).

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

class OutputCapture {
 public:
  // stream: STDOUT_FILENO or STDERR_FILENO.
  OutputCapture(int stream, std::filesystem::path file) : stream_(stream), file_(std::move(file)) {
    std::fflush(nullptr);
    saved_ = dup(stream_);
    if (FILE* into = std::fopen(file_.c_str(), "w")) {
      dup2(fileno(into), stream_);
      std::fclose(into);
    }
  }
  ~OutputCapture() { Stop(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Puts the stream back; what was written is in Text().
  void Stop() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, stream_);
    close(saved_);
    saved_ = -1;
  }

  std::string Text() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  int stream_;
  std::filesystem::path file_;
  int saved_ = -1;
};

}  // namespace test_support
