/*
 * Plants symbolic links where a save's folders and store files belong, opens the stores over them,
 * and checks how each refuses. The tests first build the folder the link points at, then the link,
 * and then run a manager or world in an inner scope, so that anything done on destruction has
 * happened before the outside is compared. The refusal depends on what is linked: a linked region,
 * or one store file in it, makes creation return id 0, while a linked global store or Component
 * folder makes opening throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "assets/asset_components.h"
#include "tests/world/entity_manager_test_support.h"
#include "tests/world/record_makers.h"
#include "tests/world/world_fixture.h"
#include "world/asset_entity_manager.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

// A downloaded save may hold symbolic links where folders and files belong.
// The game never follows them: a link is damage, said in one line, and
// nothing outside the save is read, written or removed.
namespace {

namespace fs = std::filesystem;
using world_test::ListTree;
using world_test::WriteText;

class SaveLinksTest : public world_test::WorldFolderTest {
 protected:
  // Lies beside the Component and Assets folders the tests open, not within them, so a change here
  // can only have come through a link.
  fs::path Outside() const { return scratch.path / "Outside"; }

  // The outside folder with a file of each kind a save's opening would clear.
  void MakeOutsideFolder() {
    WriteText(Outside() / "1.index.tmp.Ab12Cd", "partial");
    WriteText(Outside() / "2.index.journal.new", "partial");
    WriteText(Outside() / "notes.txt", "kept");
  }

  // Counts the lines of the log that name `what`.
  static int LinesNaming(const std::string& log, const std::string& what) {
    int lines = 0;
    std::istringstream in(log);
    // A line counts once however often it holds the text. The match is a plain substring, so "0,0"
    // would also be found in "10,0".
    for (std::string line; std::getline(in, line);) lines += line.find(what) != std::string::npos ? 1 : 0;
    return lines;
  }
};

TEST_F(SaveLinksTest, ARegionFolderThatIsALinkIsDamagedAndNothingOutsideChanges) {
  MakeOutsideFolder();
  const auto before = ListTree(Outside());
  fs::create_directories(scratch.path / "Component");
  fs::create_directory_symlink(Outside(), scratch.path / "Component" / "0,0");
  // Must start before the manager is built, so that a line logged while opening is counted as
  // well.
  entity_test::LogCapture log;
  uint32_t kept = 0;
  {
    RegionManager manager(scratch.path / "Component", 128, 64, 1);
    world::Position linked = world_test::PositionOf(0, 10);
    EXPECT_EQ(manager.CreateEntity(linked), 0u) << "an entity was added to the linked region";
    world::Position elsewhere = world_test::PositionOf(0, 100);
    // With regions 64 wide, 100 on both axes falls in region 1,1, away from the linked region 0,0.
    elsewhere.position.z = 100;
    kept = manager.CreateEntity(elsewhere);
    EXPECT_NE(kept, 0u) << "the rest of the world stops";
  }
  EXPECT_EQ(ListTree(Outside()), before);
  // The listings hold names only, so an overwritten file would pass the comparison above; the
  // content needs its own check.
  EXPECT_EQ(world_test::ReadBytes(Outside() / "notes.txt"), "kept");
  EXPECT_EQ(LinesNaming(log.Text(), "0,0"), 1) << log.Text();
  // A fresh manager has to load the entity from disk, which shows it was stored by the time the
  // first one was gone.
  RegionManager reopened(scratch.path / "Component", 128, 64, 1);
  EXPECT_NE(reopened.GetProxy<world::Position>(kept), nullptr) << "the other region's entity was not saved";
}

TEST_F(SaveLinksTest, StoreFilesThatAreLinksAreNotWrittenThrough) {
  WriteText(Outside() / "victim.dat", "kept");
  fs::create_directories(scratch.path / "Component" / "1,1");
  // One linked file is enough to close the whole of region 1,1 to new entities, though the folder
  // itself is real.
  fs::create_symlink(Outside() / "victim.dat", scratch.path / "Component" / "1,1" / "1.dat");
  {
    RegionManager manager(scratch.path / "Component", 128, 64, 1);
    world::Position position = world_test::PositionOf(0, 100);
    position.position.z = 100;
    EXPECT_EQ(manager.CreateEntity(position), 0u) << "an entity was added to the region of the linked store";
  }
  EXPECT_EQ(world_test::ReadBytes(Outside() / "victim.dat"), "kept");

  // The global store has no region to fall back on: the world does not open.
  fs::remove(scratch.path / "Component" / "global.dat");
  // Creating a link fails if the name is taken, so any real file the first manager left has to be
  // removed beforehand; removing a missing file is no error.
  fs::create_symlink(Outside() / "victim.dat", scratch.path / "Component" / "global.dat");
  EXPECT_THROW(RegionManager(scratch.path / "Component", 128, 64, 1), std::runtime_error);
  EXPECT_EQ(world_test::ReadBytes(Outside() / "victim.dat"), "kept");
  EXPECT_EQ(ListTree(Outside()), (std::set<std::string>{"victim.dat"}));
}

TEST_F(SaveLinksTest, AWorldWhoseFolderOfRegionsIsALinkDoesNotOpen) {
  MakeOutsideFolder();
  const auto before = ListTree(Outside());
  WriteTemplate(R"({"width": 128, "regionWidth": 64, "loadRange": 1})");
  fs::create_directories(Saves() / "Linked");
  fs::create_directory_symlink(Outside(), Saves() / "Linked" / "Component");
  {
    // Stands outside the try block: construction is expected to succeed, and the link is only to
    // be met while the config is read.
    World world(Saves(), "Linked", Template());
    try {
      world.ReadConfig();
      ADD_FAILURE() << "a world over a linked folder opened";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("Component"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(ListTree(Outside()), before);
}

TEST_F(SaveLinksTest, AssetFoldersThatAreLinksAreNeitherWrittenNorEmptied) {
  WriteText(Outside() / "1.dat", R"({"Path":"outside"})");
  fs::create_directories(scratch.path / "Assets");
  fs::create_directory_symlink(Outside(), scratch.path / "Assets" / "PathID");
  {
    AssetEntityManager assets(scratch.path / "Assets");
    std::shared_ptr<Entity> found;
    // Passes if the entity is refused or if it comes without the component. The order matters, as
    // `found` is only used once GetEntity has returned true.
    EXPECT_FALSE(assets.GetEntity(1, found) && found->GetComponent<PathID>(std::string(PathID::kName)))
        << "a component was read through the link";
    // Creating, saving and destroying an asset exercises both the writing and the removing of
    // component files while PathID is a link.
    auto made = assets.CreateAsset("made");
    assets.Save();
    assets.DestroyEntity(made);
  }
  EXPECT_EQ(ListTree(Outside()), (std::set<std::string>{"1.dat"}));
  EXPECT_EQ(world_test::ReadBytes(Outside() / "1.dat"), R"({"Path":"outside"})");
}

}  // namespace
