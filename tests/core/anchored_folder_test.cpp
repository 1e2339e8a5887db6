/*
 * Checks that access through an anchored folder stays inside it when links lie in the way. The
 * fixture builds a scratch tree where Save holds a real folder, a link to the Outside folder and,
 * one level down, a link to a file there. The tests reach that tree through Save(), and the first
 * two then read Outside by plain path to see whether a write leaked through. Where an error number
 * is asked for, a refused link must report ELOOP, which tells it apart from a missing entry.
 */
#include "core/anchored_folder.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/file_replace.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using FolderEntryKind = AnchoredFolder::EntryKind;

// A saved folder "Save" with a real sub-folder, and an outside folder that
// links inside the save point at.
class AnchoredFolderTest : public ::testing::Test {
 protected:
  AnchoredFolderTest() {
    fs::create_directories(scratch.path / "Save" / "Real");
    fs::create_directories(scratch.path / "Outside");
    std::ofstream(scratch.path / "Outside" / "secret") << "outside";
    fs::create_directory_symlink(scratch.path / "Outside", scratch.path / "Save" / "Linked");
    // Save/Real has to exist by now, because a link can only be created in a folder that is
    // already there.
    fs::create_symlink(scratch.path / "Outside" / "secret", scratch.path / "Save" / "Real" / "secret");
  }

  AnchoredFolder Save() const { return AnchoredFolder(scratch.path).Child("Save"); }

  test_support::ScratchFolder scratch;
};

TEST_F(AnchoredFolderTest, ALinkIsNeverFollowedWhereAFolderOrFileBelongs) {
  int error = 0;
  EXPECT_FALSE(Save().Child("Linked").Open(&error).IsOpen());
  EXPECT_EQ(error, ELOOP);
  error = 0;
  EXPECT_FALSE(Save().Child("Linked").Create(&error));
  EXPECT_EQ(error, ELOOP);
  // The link's target is a folder, yet the link is reported as kOther, so a caller that descends
  // only into kFolder entries does not leave the tree.
  EXPECT_EQ(Save().KindOf("Linked"), FolderEntryKind::kOther);
  EXPECT_EQ(Save().KindOf("Real"), FolderEntryKind::kFolder);
  EXPECT_EQ(Save().KindOf("none"), FolderEntryKind::kMissing);

  std::string bytes;
  error = 0;
  // Two positions of a link are tried: here the last name is the link, and below the folder on the
  // way to the file is.
  EXPECT_EQ(ReadWholeFile(Save().Child("Real"), "secret", bytes, &error), ReadFileResult::kFailed);
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(ReadWholeFile(Save().Child("Linked"), "secret", bytes), ReadFileResult::kFailed);
  EXPECT_FALSE(ReplaceFileAtomically(Save().Child("Linked"), "written", "x"));
  // Listing the whole folder, rather than looking for "written" alone, also catches a temporary
  // file left behind by the refused replacement.
  EXPECT_EQ(std::set<std::string>({"secret"}), [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path / "Outside")) names.insert(entry.path().filename());
    return names;
  }());

  // Replacing the linked file replaces the link, never the file it names.
  ASSERT_TRUE(ReplaceFileAtomically(Save().Child("Real"), "secret", "inside"));
  EXPECT_EQ(ReadWholeFile(Save().Child("Real"), "secret", bytes), ReadFileResult::kRead);
  EXPECT_EQ(bytes, "inside");
  EXPECT_EQ(ReadWholeFile(scratch.path / "Outside" / "secret", bytes), ReadFileResult::kRead);
  EXPECT_EQ(bytes, "outside");
}

// Written in place: the same file (its blocks are not given back), cut to
// the new bytes; a link is refused rather than written through.
TEST_F(AnchoredFolderTest, AFileWrittenInPlaceStaysTheSameFileCutToItsNewBytes) {
  const AnchoredFolder real = Save().Child("Real");
  // Uses lstat so that a link put in the file's place would show its own inode and not its
  // target's; a failed call gives 0.
  const auto inodeOf = [&](const char* name) {
    struct stat status {};
    return ::lstat((scratch.path / "Save" / "Real" / name).c_str(), &status) == 0 ? status.st_ino : ino_t{0};
  };
  ASSERT_TRUE(WriteFileInPlace(real, "index", "the first, longer bytes"));
  const ino_t first = inodeOf("index");
  // The second text is shorter on purpose: without the cut, the file would read "short" followed
  // by the tail of the first text.
  ASSERT_TRUE(WriteFileInPlace(real, "index", "short"));
  EXPECT_EQ(inodeOf("index"), first);
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(real, "index", bytes), ReadFileResult::kRead);
  EXPECT_EQ(bytes, "short");

  int error = 0;
  EXPECT_FALSE(WriteFileInPlace(real, "secret", "inside", &error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(ReadWholeFile(scratch.path / "Outside" / "secret", bytes), ReadFileResult::kRead);
  EXPECT_EQ(bytes, "outside");
}

TEST_F(AnchoredFolderTest, ListingTellsFilesFoldersAndLinksApartAndNamesStayPlain) {
  std::vector<AnchoredFolder::Entry> entries;
  ASSERT_TRUE(Save().List(entries));
  // A set makes the comparison independent of the order in which the folder yields its entries.
  std::set<std::pair<std::string, FolderEntryKind>> listed;
  for (const auto& entry : entries) listed.emplace(entry.name, entry.kind);
  const std::set<std::pair<std::string, FolderEntryKind>> expected = {{"Linked", FolderEntryKind::kOther},
                                                                      {"Real", FolderEntryKind::kFolder}};
  EXPECT_EQ(listed, expected);
  // Both slash styles are refused, as are the empty name and the dot names, so a child name cannot
  // climb or skip a level.
  for (const char* name : {"", ".", "..", "a/b", "a\\b"}) EXPECT_THROW(Save().Child(name), std::invalid_argument) << name;
  EXPECT_EQ(Save().Child("Real").GetPath(), scratch.path / "Save" / "Real");
}

}  // namespace
