/*
 * Checks what replacing several files in one call leaves on disk, both on success and when a
 * single step fails. OperationLog installs a process-wide fault hook that records each operation
 * and can fail a chosen one, and the fixture's Replace() runs the same three-file replacement
 * under it. The failures are placed in turn at the write or sync of a temporary file, at a rename
 * and at the folder's sync, which shows that contents are all prepared before the first rename.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_replace.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Records every asked operation; fails the one of `failing` on a path whose
// file name starts with `prefix`.
class OperationLog {
 public:
  OperationLog(FileOperation failing, std::string prefix) {
    // The hook captures this, so the object must stay at its address: copying is deleted, and the
    // destructor removes the hook before the record goes away.
    SetFileFaultHook([this, failing, prefix](FileOperation operation, const fs::path& path) {
      asked.push_back({operation, path.filename().string()});
      FileFault fault;
      // An empty prefix turns failing off; without that test it would match every name.
      fault.fail = !prefix.empty() && operation == failing && path.filename().string().rfind(prefix, 0) == 0;
      return fault;
    });
  }
  OperationLog() : OperationLog(FileOperation::kWrite, "") {}
  ~OperationLog() { SetFileFaultHook(nullptr); }
  OperationLog(const OperationLog&) = delete;
  OperationLog& operator=(const OperationLog&) = delete;

  std::vector<std::string> Syncs() const {
    std::vector<std::string> names;
    for (const auto& [operation, name] : asked) {
      if (operation == FileOperation::kSync) names.push_back(name);
    }
    return names;
  }

 private:
  std::vector<std::pair<FileOperation, std::string>> asked;
};

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ReplaceManyTest : public ::testing::Test {
 protected:
  // Only two of the three files exist beforehand, so leaf.mat shows whether a new file appeared or
  // not.
  ReplaceManyTest() {
    std::ofstream(scratch.path / "tree.cmf") << "old model";
    std::ofstream(scratch.path / "bark.mat") << "old bark";
  }

  bool Replace(std::size_t* failed) {
    // The replacements only view their bytes: these outlive the call.
    const std::string model = "new model";
    const std::string bark = "new bark";
    const std::string leaf = "new leaf";
    // The pieces are cut from a view because substr on the string itself would return temporaries,
    // leaving the replacement with dangling views. "new " and "model" must be joined in the file.
    const std::string_view modelView = model;
    const std::vector<FileReplacement> files{
        {"tree.cmf", {modelView.substr(0, 4), modelView.substr(4)}}, {"bark.mat", {bark}}, {"leaf.mat", {leaf}}};
    int error = 0;
    return ReplaceFilesAtomically(AnchoredFolder(scratch.path), files, &error, failed);
  }

  test_support::ScratchFolder scratch;
};

TEST_F(ReplaceManyTest, EveryFileIsReplacedWithOneSyncEachAndOneForTheFolder) {
  OperationLog log;
  // 99 is no index into the three files, so a value left untouched would be noticed.
  std::size_t failed = 99;
  ASSERT_TRUE(Replace(&failed));
  EXPECT_EQ(FilesIn(scratch.path), (std::set<std::string>{"tree.cmf", "bark.mat", "leaf.mat"}));
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "tree.cmf"), "new model");
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "bark.mat"), "new bark");
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "leaf.mat"), "new leaf");
  const std::vector<std::string> syncs = log.Syncs();
  ASSERT_EQ(syncs.size(), 4u);
  // Only the start of the temporary name is compared, as the rest is not fixed. The folder comes
  // last, so its sync covers the finished renames.
  EXPECT_EQ(syncs[0].rfind("tree.cmf.tmp.", 0), 0u) << syncs[0];
  EXPECT_EQ(syncs[1].rfind("bark.mat.tmp.", 0), 0u) << syncs[1];
  EXPECT_EQ(syncs[2].rfind("leaf.mat.tmp.", 0), 0u) << syncs[2];
  EXPECT_EQ(syncs[3], scratch.path.filename().string());
}

TEST_F(ReplaceManyTest, AFailedWriteReplacesNoneAndLeavesNoTemporaryFile) {
  for (const FileOperation operation : {FileOperation::kWrite, FileOperation::kSync}) {
    // A new log per round, since its destructor takes the previous hook away. Index 1 is bark.mat:
    // tree.cmf was prepared before it and must still keep its old bytes.
    OperationLog log(operation, "bark.mat.tmp.");
    std::size_t failed = 99;
    EXPECT_FALSE(Replace(&failed));
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(FilesIn(scratch.path), (std::set<std::string>{"tree.cmf", "bark.mat"}));
    EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "tree.cmf"), "old model");
    EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "bark.mat"), "old bark");
  }
}

TEST_F(ReplaceManyTest, AFailedRenameKeepsTheFilesReplacedBeforeIt) {
  // Renames go in list order, so tree.cmf is already new, bark.mat stays old and leaf.mat is not
  // reached. The call as a whole is therefore not all or nothing.
  OperationLog log(FileOperation::kRename, "bark.mat");
  std::size_t failed = 99;
  EXPECT_FALSE(Replace(&failed));
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "tree.cmf"), "new model");
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "bark.mat"), "old bark");
  EXPECT_FALSE(fs::exists(scratch.path / "leaf.mat"));
}

TEST_F(ReplaceManyTest, AFailedFolderSyncNamesNoFile) {
  OperationLog log(FileOperation::kSync, scratch.path.filename().string());
  std::size_t failed = 99;
  EXPECT_FALSE(Replace(&failed));
  // 3 is the number of files, one past the last index: every rename was done, and only their
  // durability is in doubt.
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "leaf.mat"), "new leaf");
}

}  // namespace
