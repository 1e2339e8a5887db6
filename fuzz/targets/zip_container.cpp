// Zip archives unpacked into a scratch folder: any bytes give a clear
// result, every file lands inside the private folder the unpacking made,
// a failure leaves nothing behind, and the working folder never changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zip/zip_unpack.h"

namespace {

// The added slash keeps out siblings whose names merely begin alike: for folder "/s/out",
// "/s/out/a" matches and "/s/out2/a" does not. The folder itself does not match either, which is
// why the walk below compares it separately.
bool IsInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::string prefix = folder.string() + "/";
  return path.string().compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path scratch = fuzz::FreshScratchFolder();
  const std::filesystem::path archive = scratch / "in.zip";
  fuzz::WriteFile(archive, std::string_view(reinterpret_cast<const char*>(data), size));
  const std::filesystem::path workingBefore = std::filesystem::current_path();

  ZipUnpackLimits limits;
  limits.maxEntries = 64;
  // 4 << 20 is 4,194,304 bytes, so a small archive that expands enormously is held to 4 MiB.
  limits.maxTotalBytes = 4 << 20;
  ZipExtractionList extraction;
  ZevStatus status;
  const bool unpacked = ZipUnpackArchive(archive.c_str(), scratch.c_str(), extraction, status, limits);

  fuzz::Check(std::filesystem::current_path() == workingBefore, "the working folder changed");
  // Exactly one of the two must be true, which catches both a success that carries an error and a
  // failure without one.
  fuzz::Check(unpacked != status.IsError(), "the status disagrees with the result");
  fuzz::Check(!unpacked || extraction.mFolder.GetLength() > 0, "no folder after success");
  const std::filesystem::path folder(extraction.mFolder.Buffer());
  // Walks the whole scratch folder rather than the unpacked one, so a file dropped beside it is
  // found too. The archive is skipped because this target wrote it; after a failure, whatever else
  // turns up fails the check.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch)) {
    if (entry.path() == archive) continue;
    fuzz::Check(unpacked, "a failed unpacking left files behind");
    fuzz::Check(entry.path() == folder || IsInside(folder, entry.path()), "a file landed outside its folder");
    fuzz::Check(!entry.is_symlink(), "a link was unpacked");
  }
  for (int i = 0; i < extraction.mFiles.GetCount(); ++i)
    fuzz::Check(IsInside(folder, extraction.mFiles.GetStringAt(i)), "a listed file lies outside its folder");
  fuzz::Check(extraction.mFiles.GetCount() <= limits.maxEntries, "more files than the cap");
  return 0;
}
