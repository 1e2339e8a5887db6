/*
 * Tries once, without waiting, to lock a file it creates if needed; failure leaves the descriptor
 * at -1 and a one-line reason.
 */
#include "app/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_error.h"

FolderLock::FolderLock(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kFileName;
  // The lock belongs to the open file, so without O_CLOEXEC a program started from here could keep
  // it held.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (descriptor < 0) {
    problem_ = "cannot open the lock file " + file.string() + ": " + DescribeFileError(errno);
    return;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Kept first, because close may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    std::error_code absolute;
    const std::filesystem::path shown = std::filesystem::absolute(folder, absolute);
    problem_ = error == EWOULDBLOCK
                   ? "the game folder " + shown.string() + " is in use by another copy of the game"
                   : "cannot lock " + file.string() + ": " + DescribeFileError(error);
    return;
  }
  descriptor_ = descriptor;
}

FolderLock::~FolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}
