#pragma once

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/durable_file.h"

namespace store_test {

using ScratchFolder = test_support::ScratchFolder;

// A scratch folder in memory-backed storage where there is one: tests
// whose crashes are simulated by the fault hook save often, and real
// flushes add nothing there but time.
class QuickScratchFolder : public ScratchFolder {
 public:
  QuickScratchFolder() : ScratchFolder(Base()) {}

 private:
  static std::filesystem::path Base() {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    return std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
  }
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian pieces for building expected files.
inline std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

inline std::string U64(uint64_t value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

inline std::string F32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Makes `folder` afresh as `make` leaves it: the first time by `make`,
// whose result is kept in `kept`, then by copying that.
inline void MadeOnceThenCopied(const std::filesystem::path& folder, const std::filesystem::path& kept,
                               const std::function<void()>& make) {
  std::filesystem::remove_all(folder);
  if (std::filesystem::exists(kept)) {
    std::filesystem::copy(kept, folder, std::filesystem::copy_options::recursive);
    return;
  }
  make();
  std::filesystem::copy(folder, kept, std::filesystem::copy_options::recursive);
}

// What an interrupted or unfinished save leaves and an opening must clear:
// temporary files and journals, but for the spent journals that saves keep
// to write over.
inline bool IsSaveLeftover(const std::string& name) {
  return name.find(".tmp.") != std::string::npos ||
         (name.find("journal") != std::string::npos && !name.ends_with(".journal.spent"));
}

// Counts file changes and fails the n-th and every later one, as a process
// that died at that point would. `tornBytes` of a failed write still land.
class CrashAfter {
 public:
  CrashAfter(int failingStep, size_t tornBytes = 0) {
    SetFileFaultHook([this, failingStep, tornBytes](FileOperation, const std::filesystem::path&) {
      ++steps;
      if (steps < failingStep) return FileFault{};
      fired = true;
      return FileFault{true, steps == failingStep ? tornBytes : 0};
    });
  }
  ~CrashAfter() { SetFileFaultHook(nullptr); }
  CrashAfter(const CrashAfter&) = delete;
  CrashAfter& operator=(const CrashAfter&) = delete;

  int steps = 0;
  bool fired = false;
};

}  // namespace store_test
