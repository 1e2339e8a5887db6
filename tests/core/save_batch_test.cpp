/*
 * Checks that a SaveBatch takes over the syncing of files inside its folder until it commits or is
 * destroyed. Two tests ask the save_batch queries which paths are covered. The other two make
 * syncs under the folder fail through a fault hook: a write that still succeeds has left its sync
 * to the batch, and one that fails has tried to sync by itself. Commit then does the sync for them
 * all, so that is where a disk failure shows.
 */
#include "core/save_batch.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Fails every sync under `folder`, as a disk that cannot flush would.
class FailingSyncsUnder {
 public:
  explicit FailingSyncsUnder(const fs::path& folder) {
    // The folder is captured as normalised text, and each path is normalised before the prefix
    // test, so `..` steps do not hide a match. Operations other than kSync go through with fail
    // left false.
    SetFileFaultHook([folder = folder.lexically_normal().string()](FileOperation operation, const fs::path& path) {
      FileFault fault;
      fault.fail = operation == FileOperation::kSync && path.lexically_normal().string().rfind(folder, 0) == 0;
      return fault;
    });
  }
  // Clears the hook instead of putting an earlier one back, so two of these must not overlap.
  ~FailingSyncsUnder() { SetFileFaultHook(nullptr); }
};

class SaveBatchTest : public ::testing::Test {
 protected:
  SaveBatchTest() { fs::create_directories(scratch.path / "Save" / "Region"); }

  fs::path SavePath() const { return scratch.path / "Save"; }

  test_support::ScratchFolder scratch;
};

TEST_F(SaveBatchTest, CoversTheFolderAndWhatIsInsideItOnlyWhileItLives) {
  const fs::path save = SavePath();
  SaveBatch batch(save);
  struct Case {
    fs::path path;
    bool covered;
  };
  // Paths are judged after `..` is resolved: Region/../world.json stays inside the folder, while
  // Save/../Other leaves it. The files themselves need not exist.
  const std::vector<Case> cases = {
      {save, true},
      {save / "Region" / "1.dat", true},
      {save / "Region" / ".." / "world.json", true},
      {scratch.path / "Saved" / "world.json", false},  // a name that only starts alike
      {save / ".." / "Other" / "world.json", false},
      {scratch.path, false},
  };
  for (const Case& each : cases) EXPECT_EQ(save_batch::LeavesSyncToBatch(each.path), each.covered) << each.path;
  EXPECT_TRUE(batch.Commit());
  // The batch object is still alive here, so it is Commit that ended the cover.
  EXPECT_FALSE(save_batch::LeavesSyncToBatch(save / "Region" / "1.dat"));
}

TEST_F(SaveBatchTest, OnlyAFirstSaveLetsItsFilesGoStraightIntoPlace) {
  const fs::path inside = SavePath() / "Region" / "1.dat";
  {
    SaveBatch ordered(SavePath());
    EXPECT_TRUE(save_batch::LeavesSyncToBatch(inside));
    EXPECT_FALSE(save_batch::IsFirstSave(inside));
    // This batch lies inside the first one's folder, so the file is covered by both. It counts as
    // a first save only until the inner batch commits, and world.json, outside Region, never does.
    SaveBatch first(SavePath() / "Region", SaveBatch::Kind::kFirstSave);
    EXPECT_TRUE(save_batch::IsFirstSave(inside));
    EXPECT_FALSE(save_batch::IsFirstSave(SavePath() / "world.json"));
    EXPECT_TRUE(first.Commit());
    EXPECT_FALSE(save_batch::IsFirstSave(inside));
  }
  // The outer batch was not committed; leaving its scope was enough to end the cover.
  EXPECT_FALSE(save_batch::LeavesSyncToBatch(inside));
}

TEST_F(SaveBatchTest, ASaveInsideNeedsOnlyTheCommitsSync) {
  const AnchoredFolder region = AnchoredFolder(SavePath()).Child("Region");
  FailingSyncsUnder noSyncs(SavePath());
  int error = 0;
  // Without a batch, each file is synced on its own.
  EXPECT_FALSE(ReplaceFileAtomically(region, "1.index", "old", &error));
  EXPECT_EQ(error, EIO);

  SaveBatch batch(SavePath());
  EXPECT_TRUE(ReplaceFileAtomically(region, "1.index", "new", &error));
  DurableFile data(region, "1.dat", DurableFile::Mode::kReadWriteCreate);
  EXPECT_TRUE(data.WriteAt(0, "data", 4) && data.Sync());
  EXPECT_TRUE(SyncFolder(region));
  EXPECT_TRUE(RemoveFileDurably(region, "1.index", &error));
  EXPECT_TRUE(ReplaceFileAtomically(region, "1.index", "newer", &error));
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(region, "1.index", bytes, &error), ReadFileResult::kRead);
  EXPECT_EQ(bytes, "newer");

  // The one sync fails: the save is not whole, and says so again when asked.
  EXPECT_FALSE(batch.Commit(&error));
  EXPECT_EQ(error, EIO);
  // Reset so that the EIO checked next can only come from the second Commit.
  error = 0;
  EXPECT_FALSE(batch.Commit(&error));
  EXPECT_EQ(error, EIO);
}

TEST_F(SaveBatchTest, CommitSyncsOnceAndLaterSyncsAreOwnAgain) {
  const AnchoredFolder region = AnchoredFolder(SavePath()).Child("Region");
  {
    SaveBatch batch(SavePath());
    EXPECT_TRUE(ReplaceFileAtomically(region, "1.index", "new"));
    int error = 0;
    EXPECT_TRUE(batch.Commit(&error)) << error;
  }
  // Set up only after the commit, whose own sync had to succeed.
  FailingSyncsUnder noSyncs(SavePath());
  EXPECT_FALSE(ReplaceFileAtomically(region, "1.index", "after"));
}

}  // namespace
