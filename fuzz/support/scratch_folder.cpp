/*
 * Gives one folder per process, named by process id, whose path is shared static state: empty
 * until the first request, which also registers its removal at exit.
 */
#include "fuzz/support/scratch_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fuzz {
namespace {

std::filesystem::path& ScratchRoot() {
  static std::filesystem::path root;
  return root;
}

void RemoveScratchRoot() {
  // Taking an error code keeps a failed removal from throwing out of the exit handler.
  std::error_code ignored;
  if (!ScratchRoot().empty()) std::filesystem::remove_all(ScratchRoot(), ignored);
}

}  // namespace

std::filesystem::path FreshScratchFolder() {
  std::filesystem::path& root = ScratchRoot();
  if (root.empty()) {
    root = std::filesystem::temp_directory_path() / ("fuzz-scratch-" + std::to_string(::getpid()));
    // Registered after the static path was constructed, so the handler runs before that path is
    // destroyed.
    std::atexit(RemoveScratchRoot);
  }
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so the check below also catches a write that fails late.
  out.close();
  if (!out) throw std::runtime_error("fuzz: cannot write " + file.string());
}

}  // namespace fuzz
