/*
 * Move-only owner of a descriptor: a move hands the number over and leaves -1 behind, so just one
 * owner closes it.
 */
#pragma once

#include <unistd.h>

#include <utility>

// An open POSIX file descriptor, closed with its owner; -1 holds none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd(fd) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and keep its stale number.
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool IsOpen() const { return fd >= 0; }
  int Get() const { return fd; }

 private:
  int fd = -1;
};
