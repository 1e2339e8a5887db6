#include <gtest/gtest.h>

#include <errno.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_error.h"
#include "tests/world/world_fixture.h"
#include "world/unfinished_worlds.h"
#include "world/world_loading.h"

// Worlds a killed New World left unfinished are removed at the next start;
// nothing else under the saves folder, and nothing outside it, is touched.
namespace {

namespace fs = std::filesystem;
using world_test::ListTree;
using world_test::WriteText;

class UnfinishedWorldsTest : public world_test::WorldFolderTest {
 protected:
  fs::path Outside() const { return scratch.path / "Outside"; }

  // A saved world's files; `marker`, when not empty, is its unfinished.txt.
  void MakeWorld(const std::string& name, const std::string& marker = "") {
    WriteText(Saves() / name / "Component" / "entity.index", std::string(4, '\0'));
    WriteText(Saves() / name / "Component" / "0,0" / "1.dat", "records");
    WriteText(Saves() / name / "Config" / "world.json", "{}");
    if (!marker.empty()) WriteText(Saves() / name / world::kUnfinishedWorldFile, marker);
  }

  void Age(const std::string& name, std::chrono::hours by) {
    const fs::path table = Saves() / name / "Component" / "entity.index";
    fs::last_write_time(table, fs::last_write_time(table) - by);
  }
};

// Only a folder holding the game's own marker is removed: a marker with
// other text, a marker that is a link or a folder, a world folder that is a
// link and a whole world stay, and a link inside a removed world is removed
// without what it points at.
TEST_F(UnfinishedWorldsTest, OnlyWorldsTheGameMarkedUnfinishedAreRemovedAndLinksAreNotFollowed) {
  MakeWorld("Marked", world::kUnfinishedWorldText);
  MakeWorld("Whole");
  MakeWorld("Other marker", "notes of my own\n");
  MakeWorld("Marker link");
  WriteText(Outside() / "marker.txt", world::kUnfinishedWorldText);
  fs::create_symlink(Outside() / "marker.txt", Saves() / "Marker link" / world::kUnfinishedWorldFile);
  MakeWorld("Marker folder");
  fs::create_directories(Saves() / "Marker folder" / world::kUnfinishedWorldFile);
  WriteText(Outside() / "World" / world::kUnfinishedWorldFile, world::kUnfinishedWorldText);
  WriteText(Outside() / "World" / "Component" / "entity.index", "kept");
  fs::create_directory_symlink(Outside() / "World", Saves() / "Linked world");
  MakeWorld("Marked with a link out", world::kUnfinishedWorldText);
  fs::remove_all(Saves() / "Marked with a link out" / "Component");
  fs::create_directory_symlink(Outside() / "World" / "Component", Saves() / "Marked with a link out" / "Component");
  WriteText(Saves() / "notes.txt", world::kUnfinishedWorldText);
  const std::set<std::string> outside = ListTree(Outside());

  const world::UnfinishedWorldSweep sweep = world::RemoveUnfinishedWorlds(Saves());

  EXPECT_EQ(sweep.removed, (std::vector<std::string>{"Marked", "Marked with a link out"}));
  EXPECT_TRUE(sweep.unremoved.empty());
  EXPECT_EQ(world::DescribeSweep(sweep),
            "The unfinished worlds \"Marked\" and \"Marked with a link out\" were removed: their first saves never "
            "completed");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(Saves())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"Whole", "Other marker", "Marker link", "Marker folder", "Linked world",
                                         "notes.txt"}));
  EXPECT_EQ(ListTree(Outside()), outside);
  EXPECT_EQ(world::CheckSavedWorld(Saves() / "Whole").state, world::SavedWorldState::kComplete);
  // Nothing left to do the next time.
  EXPECT_EQ(world::DescribeSweep(world::RemoveUnfinishedWorlds(Saves())), "");
}

// A removal that cannot remove a file (here the fault hook refuses it) goes
// as far as it can, says what stayed, and leaves the world marked
// unfinished, even one that was whole (a New World over an old name): a
// kill part way never leaves a world that looks whole. Once the file may
// go, the next sweep removes the rest.
TEST_F(UnfinishedWorldsTest, ARemovalCutShortLeavesTheWorldMarkedAndSaysWhatStayed) {
  for (const bool wasWhole : {false, true}) {
    SCOPED_TRACE(wasWhole ? "a whole world" : "an unfinished world");
    MakeWorld("World 2", wasWhole ? "" : world::kUnfinishedWorldText);
    WriteText(Saves() / "World 2" / "Component" / "0,1" / "1.dat", "records");
    const fs::path refused = Saves() / "World 2" / "Component" / "0,0" / "1.dat";
    SetFileFaultHook([refused](FileOperation operation, const fs::path& path) {
      return operation == FileOperation::kRemove && path == refused ? FileFault{true, 0, EACCES} : FileFault{};
    });
    int error = 0;
    fs::path failed;
    EXPECT_FALSE(world::RemoveWorldFolder(AnchoredFolder(Saves()), "World 2", &error, &failed));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(failed, refused);
    EXPECT_EQ(ListTree(Saves() / "World 2"),
              (std::set<std::string>{"Component", "Component/0,0", "Component/0,0/1.dat", "unfinished.txt"}));
    EXPECT_TRUE(world::IsMarkedUnfinished(AnchoredFolder(Saves()), "World 2"));
    EXPECT_EQ(world::CheckSavedWorld(Saves() / "World 2").state, world::SavedWorldState::kUnfinished);

    const world::UnfinishedWorldSweep refusedSweep = world::RemoveUnfinishedWorlds(Saves());
    EXPECT_TRUE(refusedSweep.removed.empty());
    EXPECT_EQ(world::DescribeSweep(refusedSweep),
              "The unfinished world \"World 2\" could not be removed: " + DescribeFileError(EACCES) + ": " +
                  refused.string());
    SetFileFaultHook(nullptr);
    EXPECT_EQ(world::DescribeSweep(world::RemoveUnfinishedWorlds(Saves())),
              "The unfinished world \"World 2\" was removed: its first save never completed");
    EXPECT_FALSE(fs::exists(Saves() / "World 2"));
  }
}

// A world's folder is marked when made, the saves folder made with it when
// missing; a marker the disk refuses leaves no folder behind.
TEST_F(UnfinishedWorldsTest, MarkingMakesTheFolderWithItsMarkerOrNothing) {
  int error = 0;
  ASSERT_TRUE(world::MarkWorldUnfinished(Saves(), "Fresh", &error));
  EXPECT_EQ(ListTree(Saves()), (std::set<std::string>{"Fresh", "Fresh/unfinished.txt"}));
  EXPECT_TRUE(world::IsMarkedUnfinished(AnchoredFolder(Saves()), "Fresh"));
  // Marking again keeps the folder.
  WriteText(Saves() / "Fresh" / "Config" / "world.json", "{}");
  EXPECT_TRUE(world::MarkWorldUnfinished(Saves(), "Fresh", &error));
  EXPECT_TRUE(fs::exists(Saves() / "Fresh" / "Config" / "world.json"));

  SetFileFaultHook([](FileOperation operation, const fs::path&) {
    return operation == FileOperation::kWrite ? FileFault{true, 0, ENOSPC} : FileFault{};
  });
  EXPECT_FALSE(world::MarkWorldUnfinished(Saves(), "Full", &error));
  SetFileFaultHook(nullptr);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_FALSE(fs::exists(Saves() / "Full"));
  // A link where the folder belongs is not written through.
  fs::create_directories(Outside());
  fs::create_directory_symlink(Outside(), Saves() / "Linked");
  EXPECT_FALSE(world::MarkWorldUnfinished(Saves(), "Linked", &error));
  EXPECT_TRUE(fs::is_empty(Outside()));
}

// Continue's world after a removal: the whole world whose save was written
// last, never an unfinished or damaged one, nor one reached through a link.
TEST_F(UnfinishedWorldsTest, TheWorldSavedLastIsTheNewestWholeOne) {
  EXPECT_EQ(world::LastSavedWorld(Saves()), "");
  MakeWorld("World 1");
  MakeWorld("World 3");
  MakeWorld("World 4", world::kUnfinishedWorldText);
  MakeWorld("World 5");
  fs::remove(Saves() / "World 5" / "Component" / "entity.index");
  fs::create_directory_symlink(Saves() / "World 1", Saves() / "World 6");
  Age("World 3", std::chrono::hours(2));
  Age("World 1", std::chrono::hours(1));
  EXPECT_EQ(world::LastSavedWorld(Saves()), "World 1");
  Age("World 1", std::chrono::hours(2));
  EXPECT_EQ(world::LastSavedWorld(Saves()), "World 3");
}

}  // namespace
