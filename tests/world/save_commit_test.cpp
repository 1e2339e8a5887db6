#include <gtest/gtest.h>
#include <errno.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_replace.h"
#include "tests/world/store_test_support.h"
#include "world/save_commit.h"
#include "world/save_journal.h"
#include "world/save_leftovers.h"

// A save of files in several folders at one commit point: however a crash
// stops it, and whether or not the file system can swap two files, the
// folder opens with every file old or every file new; a journal that
// names a file outside the folder, or is damaged after its commit point,
// stops the opening with its reason.
namespace {

namespace fs = std::filesystem;

class SaveCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Root() / "inner");
    store_test::WriteBytes(Root() / "table", "old table");
    store_test::WriteBytes(Root() / "inner" / "asset", "old asset");
  }

  fs::path Root() const { return quick.path / "save"; }

  // The two files replaced, and a journal of the folder's own renamed into
  // place after the commit point, as a region's is.
  bool SaveNew() {
    world::SaveCommit commit{AnchoredFolder(Root())};
    if (!ReplaceFileAtomically(Root() / "table", "new table, longer") ||
        !ReplaceFileAtomically(Root() / "inner" / "asset", "new asset"))
      return false;
    store_test::WriteBytes(Root() / "inner" / "own.journal.new", "own");
    commit.StageRename(AnchoredFolder(Root()).Child("inner"), "own.journal.new", "own.journal");
    return commit.Commit();
  }

  // What the folder holds once an opening took up what the save left: the
  // save's journal, then what interrupted saves leave in each folder (as a
  // world's opening sweeps its asset folders and a region its own).
  std::map<std::string, std::string> Opened() {
    world::RecoverSaveCommit(AnchoredFolder(Root()));
    RemoveSaveLeftoversBelow(AnchoredFolder(Root()));
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(Root()))
      if (item.is_regular_file()) files[item.path().lexically_relative(Root()).string()] = store_test::ReadBytes(item.path());
    return files;
  }

  const std::map<std::string, std::string> old{{"table", "old table"}, {"inner/asset", "old asset"}};
  const std::map<std::string, std::string> fresh{{"table", "new table, longer"},
                                                  {"inner/asset", "new asset"},
                                                  {"inner/own.journal", "own"},
                                                  {"save.journal.spent", ""}};
  store_test::QuickScratchFolder quick;
};

// Whether the save's journal is set aside as spent does not matter to
// what the folder holds.
std::map<std::string, std::string> WithoutSpentJournal(std::map<std::string, std::string> files) {
  files.erase("save.journal.spent");
  return files;
}

TEST_F(SaveCommitTest, EveryCrashLeavesEveryFileOldOrEveryFileNewWithOrWithoutSwaps) {
  for (const bool swaps : {true, false}) {
    SCOPED_TRACE(swaps ? "the file system swaps files" : "the file system cannot swap files");
    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
      SetUp();
      fs::remove(Root() / "inner" / "own.journal");
      fs::remove(Root() / "save.journal.spent");
      int steps = 0;
      bool fired = false;
      SetFileFaultHook([&](FileOperation operation, const fs::path&) {
        // A file system that cannot swap refuses each swap, changing nothing.
        if (!swaps && operation == FileOperation::kExchange) return FileFault{true, 0, EINVAL};
        if (++steps < step) return FileFault{};
        fired = true;
        return FileFault{true, 0, EIO};
      });
      SaveNew();
      SetFileFaultHook(nullptr);
      const auto opened = WithoutSpentJournal(Opened());
      std::string held;
      for (const auto& [name, bytes] : opened) held += " " + name + "=" + bytes;
      EXPECT_TRUE(opened == old || opened == WithoutSpentJournal(fresh)) << "crash at step " << step << ":" << held;
      sawOld = sawOld || opened == old;
      sawNew = sawNew || opened == WithoutSpentJournal(fresh);
      if (!fired) break;
      ASSERT_LT(step, 100) << "the save never completed";
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
  }
}

TEST_F(SaveCommitTest, AJournalDamagedAfterItsCommitPointStopsTheOpeningAndOneCutShortBeforeIsDropped) {
  const AnchoredFolder root(Root());
  const std::vector<world::SaveJournalEntry> outside = {
      {world::SaveJournalEntry::Kind::kRename, "..", "table", "gone", 0, 0}};
  const std::string good = world::EncodeSaveJournal({{world::SaveJournalEntry::Kind::kRename, "", "a", "b", 0, 0}});
  const struct {
    const char* label;
    std::string bytes;
  } damaged[] = {
      {"naming a folder outside", world::EncodeSaveJournal(outside)},
      {"cut short", good.substr(0, good.size() - 3)},
      {"of junk", std::string(good.size(), 'x')},
  };
  for (const auto& journal : damaged) {
    SCOPED_TRACE(journal.label);
    store_test::WriteBytes(Root() / world::kSaveJournalName, journal.bytes);
    EXPECT_THROW(world::RecoverSaveCommit(root), std::runtime_error);
    EXPECT_EQ(store_test::ReadBytes(Root() / "table"), "old table") << "changed before it was refused";
    fs::remove(Root() / world::kSaveJournalName);

    // Before the commit point the same bytes are a journal the crash cut
    // short: nothing was swapped under it, and it goes.
    store_test::WriteBytes(Root() / (std::string(world::kSaveJournalName) + ".new"), journal.bytes);
    EXPECT_NO_THROW(world::RecoverSaveCommit(root));
    EXPECT_FALSE(fs::exists(Root() / (std::string(world::kSaveJournalName) + ".new")));
    EXPECT_EQ(Opened(), old);
  }
}

}  // namespace
