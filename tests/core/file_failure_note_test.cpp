#include "core/file_failure_note.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_replace.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Fails every change under `refused` with `error`, as a full disk would.
class RefusedChanges {
 public:
  RefusedChanges(const fs::path& refused, int error) {
    SetFileFaultHook([refused = refused.string(), error](FileOperation, const fs::path& path) {
      FileFault fault;
      fault.fail = path.string().rfind(refused, 0) == 0;
      fault.error = error;
      return fault;
    });
  }
  ~RefusedChanges() { SetFileFaultHook(nullptr); }
};

// The helpers of core report the first failure under the note's folder,
// from any thread, with the error the disk gave; what fails elsewhere, and
// a file that is simply not there, are not noted.
TEST(FileFailureNote, KeepsTheFirstRefusedChangeUnderItsFolder) {
  test_support::ScratchFolder scratch;
  const fs::path world = scratch.path / "Saves" / "Valley";
  const fs::path other = scratch.path / "Saves" / "Ridge";
  fs::create_directories(world);
  fs::create_directories(other);
  FileFailureNote note(world);
  EXPECT_EQ(note.FirstError(), 0);

  // Nothing there to remove or rename: an answer, not a failure.
  EXPECT_TRUE(RemoveFileDurably(AnchoredFolder(world), "missing"));
  EXPECT_FALSE(RenameFile(AnchoredFolder(world), "missing", "other"));
  {
    RefusedChanges full(other, ENOSPC);
    EXPECT_FALSE(ReplaceFileAtomically(AnchoredFolder(other), "table", "bytes"));
  }
  EXPECT_EQ(note.FirstError(), 0);

  {
    RefusedChanges full(world, ENOSPC);
    int error = 0;
    std::thread saver([&] { EXPECT_FALSE(ReplaceFileAtomically(AnchoredFolder(world), "table", "bytes", &error)); });
    saver.join();
    EXPECT_EQ(error, ENOSPC);
  }
  EXPECT_EQ(note.FirstError(), ENOSPC);
  EXPECT_EQ(note.FirstPath().parent_path(), world);
  {
    RefusedChanges quota(world, EDQUOT);
    DurableFile file(world / "store", DurableFile::Mode::kReadWriteCreate);
    EXPECT_FALSE(file.WriteAt(0, "x", 1));
    EXPECT_EQ(file.LastError(), EDQUOT);
  }
  EXPECT_EQ(note.FirstError(), ENOSPC) << "the first failure is kept";

  // A note made after the failures knows nothing of them.
  FileFailureNote later(world);
  EXPECT_EQ(later.FirstError(), 0);
}

}  // namespace
