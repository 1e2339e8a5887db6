#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "core/durable_file.h"
#include "tests/world/store_test_support.h"

namespace store_test {

// A crash that keeps only what was synced. From the n-th file change on
// every change fails; afterwards the folder is put back as a machine that
// lost its power would find it: either with every change since the last
// sync covering it lost (kAllLost), or with every name as it is now but
// each file's bytes as last synced, a file never synced being empty
// (kBytesLost: names reach the disk before the bytes they name). A sync of
// a folder (the batch's sync of the file system, or a folder flush) counts
// as making everything under it durable, a sync of a file its bytes.
class CrashLosingUnsyncedChanges {
 public:
  enum class Loss { kAllLost, kBytesLost };

  CrashLosingUnsyncedChanges(std::filesystem::path folder, int failingStep) : folder(std::move(folder)) {
    MakeDurable(this->folder);
    SetFileFaultHook([this, failingStep](FileOperation operation, const std::filesystem::path& path) {
      if (++steps >= failingStep) {
        fired = true;
        return FileFault{true, 0};
      }
      if (operation == FileOperation::kSync) MakeDurable(path.lexically_normal());
      return FileFault{};
    });
  }
  ~CrashLosingUnsyncedChanges() { SetFileFaultHook(nullptr); }
  CrashLosingUnsyncedChanges(const CrashLosingUnsyncedChanges&) = delete;
  CrashLosingUnsyncedChanges& operator=(const CrashLosingUnsyncedChanges&) = delete;

  void Lose(Loss loss) {
    SetFileFaultHook(nullptr);
    if (loss == Loss::kBytesLost) {
      for (const auto& [name, file] : Image()) {
        const auto found = durableBytes.find(file.inode);
        WriteBytes(folder / name, found != durableBytes.end() ? found->second : std::string());
      }
      return;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [name, file] : durableNames) {
      std::filesystem::create_directories((folder / name).parent_path());
      WriteBytes(folder / name, durableBytes[file.inode]);
    }
  }

  bool fired = false;

 private:
  struct File {
    ino_t inode = 0;
    std::string bytes;
  };
  using FolderImage = std::map<std::string, File>;  // file below the folder -> inode, bytes

  FolderImage Image() const {
    FolderImage image;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      struct stat status {};
      if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &status) != 0) continue;
      image[entry.path().lexically_relative(folder).string()] = {status.st_ino, ReadBytes(entry.path())};
    }
    return image;
  }

  void MakeDurable(const std::filesystem::path& path) {
    std::error_code error;
    std::string below = path.lexically_relative(folder).string();
    if (!std::filesystem::is_directory(path, error)) {
      struct stat status {};
      if (below.starts_with("..") || ::stat(path.c_str(), &status) != 0) return;
      durableBytes[status.st_ino] = ReadBytes(path);
      durableNames[below] = {status.st_ino, {}};
      return;
    }
    if (below.starts_with("..")) {
      if (folder.lexically_relative(path).string().starts_with("..")) return;  // a folder beside it
      below = ".";  // a folder around it
    }
    const std::string prefix = below == "." ? "" : below + "/";
    std::erase_if(durableNames, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    for (auto& [name, file] : Image()) {
      if (!name.starts_with(prefix)) continue;
      durableBytes[file.inode] = std::move(file.bytes);
      durableNames[name] = {file.inode, {}};
    }
  }

  std::filesystem::path folder;
  FolderImage durableNames;                     // names that survive, with their inodes
  std::map<ino_t, std::string> durableBytes;    // per inode, the bytes that survive
  int steps = 0;
};

}  // namespace store_test
