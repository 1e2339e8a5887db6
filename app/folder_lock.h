#pragma once

#include <filesystem>
#include <string>

// The game's claim on its working folder: an exclusive lock on "game.lock"
// there, held while the object lives (the process's life). A second copy of
// the game on the same folder cannot take it, so two copies never save over
// each other's worlds and settings. The lock goes with the process, even
// when it crashes.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool IsHeld() const { return descriptor_ >= 0; }
  // Why it is not held, one line; empty when held.
  const std::string& Problem() const { return problem_; }

  static constexpr const char* kFileName = "game.lock";

 private:
  int descriptor_ = -1;
  std::string problem_;
};
