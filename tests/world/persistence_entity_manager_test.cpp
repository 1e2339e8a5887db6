/*
 * Exercises a store that keeps each component of an entity in its own file, named by type folder
 * and entity id, next to a text file with the next free id. Most tests lay out files in a scratch
 * folder, open a store on it, act through entities, and then compare the folder's tree, file texts
 * or log with what is expected. What an entity has is known from file names alone; contents are
 * read when a component is asked for. Much of the checking concerns damaged, blocked or missing
 * files, where stored data must survive a save.
 */
#include "world/persistence_entity_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_components.h"
#include "tests/world/entity_manager_test_support.h"

namespace fs = std::filesystem;
using entity_test::ListTree;
using entity_test::LogCapture;
using entity_test::ReadText;
using entity_test::ScratchFolder;
using entity_test::WriteText;

namespace {

// The values follow the order in which FolderStore registers the types: first 1, second 2, third
// 4. The tests combine them into masks.
constexpr std::uint32_t kPathBit = 1;
constexpr std::uint32_t kItemBit = 2;
constexpr std::uint32_t kNormalMapBit = 4;

// Returns whatever name it was given, so a test can choose the folder name that the store is asked
// to write to. FolderStore registers no factory for it.
class NamedComponent : public Components::Component {
 public:
  explicit NamedComponent(std::string name) : name(std::move(name)) {}
  std::string GetName() const override { return name; }
  void Write(std::ostream& out) const override { out << "data"; }
  std::string name;
};

// The factories are registered in the constructor's body, after the base class has been built on
// the folder, so the base constructor runs with none of these types known.
class FolderStore : public PersistenceEntityManager {
 public:
  explicit FolderStore(fs::path folder) : PersistenceEntityManager(std::move(folder)) {
    RegisterComponentFactory([] { return new PathID(); });
    RegisterComponentFactory([] { return new Item(); });
    RegisterComponentFactory([] { return new NormalMapAsset(); });
  }
};

// Keeps the order of the list, so comparing with {4, 9} checks the order of a scan as well as its
// content.
std::vector<int> Ids(const std::vector<std::shared_ptr<Entity>>& list) {
  std::vector<int> ids;
  for (const auto& entity : list) ids.push_back(entity->GetId());
  return ids;
}

// The created entity has no component, so the next id, 2, is the one trace it leaves on disk.
TEST(PersistenceEntityManagerTest, FreshFolderIsCreatedEmptyAndAnEmptySaveWritesTheNextId) {
  ScratchFolder scratch;
  fs::path folder = scratch.path / "Assets";
  LogCapture log;
  FolderStore store(folder);
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(ListTree(folder).empty());

  EXPECT_EQ(store.CreateEntity()->GetId(), 1);
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(ListTree(folder), (std::set<std::string>{"Next_Entity.txt"}));
  EXPECT_EQ(ReadText(folder / "Next_Entity.txt"), "2");
  // A save that went well says nothing: it happens at every start and close.
  EXPECT_EQ(log.Text(), "");

  FolderStore empty(scratch.path / "Other");
  EXPECT_TRUE(empty.Save());
  EXPECT_EQ(ReadText(scratch.path / "Other" / "Next_Entity.txt"), "1");
}

// The store makes its own folder but not the folders above it; a missing parent throws instead of
// being created.
TEST(PersistenceEntityManagerTest, ConstructorNeedsTheParentFolder) {
  ScratchFolder scratch;
  EXPECT_THROW(FolderStore(scratch.path / "missing" / "Assets"), fs::filesystem_error);
}

TEST(PersistenceEntityManagerTest, ReopenedStoreContinuesIdsAndLoadsOnlyStoredEntities) {
  ScratchFolder scratch;
  {
    // The inner scope ends the first store before the second opens, so what the second knows comes
    // from disk alone.
    FolderStore store(scratch.path);
    store.CreateEntity();
    store.CreateEntity()->AdoptComponent(new PathID("models/tree"));
    ASSERT_TRUE(store.Save());
  }
  EXPECT_EQ(ReadText(scratch.path / "PathID" / "2.dat"), R"({"Path":"models/tree"})");

  FolderStore reopened(scratch.path);
  // The 3 comes from the saved number: ids 1 and 2 were handed out, and the number was stored even
  // though entity 1 left no file.
  EXPECT_EQ(reopened.GetNextEntityId(), 3u);
  std::shared_ptr<Entity> out;
  EXPECT_FALSE(reopened.GetEntity(1, out)) << "entity 1 had no component, so nothing of it was stored";
  ASSERT_TRUE(reopened.GetEntity(2, out));
  EXPECT_EQ(out->GetComponentMask(), kPathBit);
  // Finding the entity sets its mask without loading anything; the GetComponent call below does
  // the reading and sets the owner.
  EXPECT_TRUE(out->GetLoadedComponents().empty());
  std::shared_ptr<PathID> path = out->GetComponent<PathID>(kPathBit);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->path, "models/tree");
  EXPECT_EQ(path->ownerEntity, out.get());
  EXPECT_EQ(reopened.CreateEntity()->GetId(), 3);
}

// Text that is not a whole positive number in 32-bit range is ignored, and the ids then start
// after the highest stored entity, or at 1 when there is none. A valid number counts only if it
// lies above the stored ids: with entity 7 on disk, both "3" and "7" give 8.
TEST(PersistenceEntityManagerTest, NextIdFileIsReadStrictlyAndNeverLandsOnStoredEntities) {
  struct Case {
    std::optional<std::string> fileContent;  // none: no file
    bool storedEntity7;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, 1},
      {"17", false, 17},
      {"17\n", false, 17},
      {"0042", false, 42},
      {"", false, 1},
      {"0", false, 1},
      {"-5", false, 1},
      {"12a", false, 1},
      {"99999999999999999999", false, 1},
      {"4294967297", false, 1},
      {"", true, 8},
      {"abc", true, 8},
      // A number the stored entities outgrew (damage, an older copy).
      {"3", true, 8},
      {"7", true, 8},
      {std::nullopt, true, 8},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    // No file and an empty file are separate cases, hence the optional: an empty string still
    // creates the file.
    if (c.fileContent) WriteText(scratch.path / "Next_Entity.txt", *c.fileContent);
    if (c.storedEntity7) WriteText(scratch.path / "PathID" / "7.dat", R"({"Path":"x"})");
    FolderStore store(scratch.path);
    EXPECT_EQ(store.GetNextEntityId(), c.expected)
        << c.fileContent.value_or("<no file>") << " stored 7: " << c.storedEntity7;
  }
}

// The written form has no line end, although reading accepts one.
TEST(PersistenceEntityManagerTest, SavedNextIdIsBareDigits) {
  ScratchFolder scratch;
  FolderStore store(scratch.path);
  store.SetNextEntityId(17);
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(ReadText(scratch.path / "Next_Entity.txt"), "17");
}

TEST(PersistenceEntityManagerTest, StoredEntityScanCountsOnlyIdDatFilesOfEveryType) {
  struct Case {
    const char* name;
    std::vector<std::string> files;    // relative to the store folder
    std::vector<std::string> folders;  // likewise
    std::uint32_t typeMask;
    std::vector<int> expectedIds;
  };
  // A name counts when it is the id in plain decimal followed by .dat, and belongs to a regular
  // file. So 0042.dat is not entity 42, 2147483648 is one more than a 32-bit signed id can hold,
  // and the folder 6.dat is passed over. With several bits, an entity needs a file for each: 4 has
  // no Item file, so just 9 remains. A bit without a registered type matches nothing.
  const std::vector<Case> cases = {
      {"both types", {"PathID/4.dat", "PathID/9.dat", "Item/9.dat"}, {}, kPathBit | kItemBit, {9}},
      {"one type", {"PathID/4.dat", "PathID/9.dat", "Item/9.dat"}, {}, kPathBit, {4, 9}},
      {"missing type folder", {"PathID/4.dat"}, {}, kPathBit | kItemBit, {}},
      {"odd names",
       {"PathID/0042.dat", "PathID/12a.dat", "PathID/.dat", "PathID/nine.dat", "PathID/99999999999999999999.dat",
        "PathID/2147483648.dat", "PathID/5", "PathID/3.bak.dat", "PathID/-1.dat"},
       {"PathID/6.dat", "PathID/8"},
       kPathBit,
       {}},
      {"odd names beside the real file", {"PathID/0042.dat", "PathID/42.dat", "PathID/42.bak.dat"}, {}, kPathBit, {42}},
      {"files outside component folders", {"5.dat", "Unknown/5.dat"}, {}, kPathBit, {}},
      {"empty file counts", {"NormalMapAsset/3.dat"}, {}, kNormalMapBit, {3}},
      {"unregistered bit", {"PathID/4.dat"}, {}, kPathBit | 64u, {}},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    // The files are empty on purpose: the scan must go by names and not open the contents.
    for (const std::string& file : c.files) WriteText(scratch.path / file, "");
    for (const std::string& folder : c.folders) fs::create_directories(scratch.path / folder);
    FolderStore store(scratch.path);
    std::vector<std::shared_ptr<Entity>> found;
    // A stray name with too many digits for any integer type must be skipped, not end the scan
    // with an exception.
    ASSERT_NO_THROW(found = store.GetEntitiesWithComponent(c.typeMask)) << c.name;
    EXPECT_EQ(Ids(found), c.expectedIds) << c.name;
    for (const auto& entity : found) EXPECT_TRUE(entity->HasComponents(c.typeMask)) << c.name;
  }

  ScratchFolder scratch;
  for (const char* file : {"PathID/4.dat", "PathID/9.dat", "Item/9.dat"}) WriteText(scratch.path / file, "");
  FolderStore store(scratch.path);
  std::vector<std::shared_ptr<Entity>> both = store.GetEntitiesWithComponent(kPathBit | kItemBit);
  ASSERT_EQ(both.size(), 1u);
  // The mask of a scanned entity covers its stored types, and entity 4, which the scan did not
  // return, can still be asked for its mask.
  EXPECT_EQ(both[0]->GetComponentMask(), kPathBit | kItemBit);
  EXPECT_EQ(store.GetComponentMask(4), kPathBit);
  std::shared_ptr<Entity> out;
  EXPECT_TRUE(store.GetEntity(9, out));
  EXPECT_EQ(out, both[0]) << "the scanned entity became the loaded one";
}

// Removal covers components that were never loaded, and even the file in the Unknown folder, whose
// type is not registered. A file left behind would pass to the next entity that gets the freed id.
// The emptied folders stay.
TEST(PersistenceEntityManagerTest, DestroyRemovesTheFilesOfEveryComponentOnce) {
  ScratchFolder scratch;
  for (const char* file : {"PathID/9.dat", "Item/9.dat", "NormalMapAsset/9.dat", "Unknown/9.dat", "PathID/4.dat"})
    WriteText(scratch.path / file, "");
  WriteText(scratch.path / "Next_Entity.txt", "10");
  FolderStore store(scratch.path);
  std::shared_ptr<Entity> entity;
  ASSERT_TRUE(store.GetEntity(9, entity));
  ASSERT_NE(entity->GetComponent<Item>(kItemBit), nullptr);  // only one component loaded

  store.DestroyEntity(entity);
  // The second call on the same entity must change nothing. If it freed the id again, 9 would be
  // handed out twice; instead the next ids are 9, from the freed ones, and then 10, from the
  // number file.
  store.DestroyEntity(entity);
  const std::set<std::string> left = {"Next_Entity.txt", "PathID/",         "PathID/4.dat",
                                      "Item/",           "NormalMapAsset/", "Unknown/"};
  EXPECT_EQ(ListTree(scratch.path), left);
  EXPECT_EQ(store.GetComponentMask(9), 0u);
  std::shared_ptr<Entity> reused = store.CreateEntity();
  EXPECT_EQ(reused->GetId(), 9);
  EXPECT_EQ(reused->GetComponentMask(), 0u);
  EXPECT_EQ(store.CreateEntity()->GetId(), 10) << "id 9 was queued twice";
}

TEST(PersistenceEntityManagerTest, ReleasedEntityIsReadBackAsLastSaved) {
  ScratchFolder scratch;
  FolderStore store(scratch.path);
  std::shared_ptr<Entity> entity = store.CreateEntity();
  entity->AdoptComponent(new PathID("saved"));
  entity->AdoptComponent(new NormalMapAsset());
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(ReadText(scratch.path / "NormalMapAsset" / "1.dat"), R"({"Xsize":0,"Ysize":0})");
  entity->GetComponent<PathID>(kPathBit)->path = "changed, not saved";
  // Drops the test's own reference, so that the entity is unused when the store is told to release
  // such entities. The unsaved path goes with it, and the next GetEntity starts again from the
  // files.
  entity.reset();

  store.ReleaseUnusedEntities();
  std::shared_ptr<Entity> again;
  ASSERT_TRUE(store.GetEntity(1, again));
  EXPECT_EQ(again->GetComponentMask(), kPathBit | kNormalMapBit);
  EXPECT_EQ(again->GetComponent<PathID>(kPathBit)->path, "saved");
}

TEST(PersistenceEntityManagerTest, ComponentFileThatCannotBeReadIsNotLoadedAndIsKept) {
  ScratchFolder scratch;
  WriteText(scratch.path / "PathID" / "3.dat", R"({"Path":"gone"})");
  FolderStore store(scratch.path);
  std::shared_ptr<Entity> entity;
  // The entity is fetched while the file is still good, so its mask already has the bit when the
  // file is replaced below.
  ASSERT_TRUE(store.GetEntity(3, entity));
  // Something that cannot be read as a file stands where the file was.
  fs::remove(scratch.path / "PathID" / "3.dat");
  fs::create_directory(scratch.path / "PathID" / "3.dat");
  // A null result matters here: a fresh component in its place would join the entity and be
  // written by the next save.
  EXPECT_EQ(entity->GetComponent<PathID>(kPathBit), nullptr);
  EXPECT_TRUE(entity->GetLoadedComponents().empty());
  store.Save();
  EXPECT_TRUE(fs::is_directory(scratch.path / "PathID" / "3.dat")) << "nothing is written over it";
}

// A component file cut short (or otherwise not one whole record) would read
// as part of the component; saving that part would lose the rest.
TEST(PersistenceEntityManagerTest, ComponentFileCutShortIsNotLoadedAndIsKeptOverASave) {
  // Cut inside the text, cut before the closing brace, and one brace too many: a record must be
  // complete and have nothing after it.
  const std::vector<std::string> damaged = {R"({"Path":"tre)", R"({"Path":"tree")", R"({"Path":"tree"}})"};
  for (const std::string& bytes : damaged) {
    ScratchFolder scratch;
    WriteText(scratch.path / "PathID" / "3.dat", bytes);
    LogCapture log;
    {
      FolderStore store(scratch.path);
      std::shared_ptr<Entity> entity;
      ASSERT_TRUE(store.GetEntity(3, entity));
      EXPECT_EQ(entity->GetComponent<PathID>(kPathBit), nullptr) << bytes;
      // Asked twice so that the log check below can tell whether the same damaged file is reported
      // again.
      EXPECT_EQ(entity->GetComponent<PathID>(kPathBit), nullptr) << bytes;
      store.Save();
    }
    // Read after the store is gone, so a write made while it closes would show up as well.
    EXPECT_EQ(ReadText(scratch.path / "PathID" / "3.dat"), bytes) << "saved over";
    const std::string text = log.Text();
    const std::size_t named = text.find("PathID/3.dat");
    EXPECT_NE(named, std::string::npos) << text;
    EXPECT_EQ(text.find("PathID/3.dat", named + 1), std::string::npos) << "said more than once: " << text;
  }
}

// An entity that gains a component type has no file for it yet: the
// component comes back fresh, joins the entity and is written on save.
TEST(PersistenceEntityManagerTest, ComponentWithoutAFileYetIsFreshAndSaved) {
  ScratchFolder scratch;
  WriteText(scratch.path / "PathID" / "3.dat", R"({"Path":"kept"})");
  WriteText(scratch.path / "NormalMapAsset" / "3.dat", "");
  {
    FolderStore store(scratch.path);
    std::shared_ptr<Entity> entity;
    ASSERT_TRUE(store.GetEntity(3, entity));
    ASSERT_EQ(entity->GetComponentMask(), kPathBit | kNormalMapBit);
    // Removed after the mask was read, so the entity still claims the type while its file and
    // folder are missing. That is the state of a newly gained type, and unlike an unreadable file
    // it yields a new component.
    fs::remove_all(scratch.path / "NormalMapAsset");
    ASSERT_NE(entity->GetComponent<NormalMapAsset>(kNormalMapBit), nullptr);
    EXPECT_TRUE(fs::is_directory(scratch.path / "NormalMapAsset")) << "its folder is made";
    EXPECT_EQ(entity->GetLoadedComponents().size(), 1u);
    ASSERT_TRUE(store.Save());
  }
  EXPECT_TRUE(fs::is_regular_file(scratch.path / "NormalMapAsset" / "3.dat"));
  // This component was never loaded, and the save must leave its file in place.
  EXPECT_TRUE(fs::is_regular_file(scratch.path / "PathID" / "3.dat"));
}

TEST(PersistenceEntityManagerTest, SaveThatCannotWriteReportsFailureAndStillWritesTheRest) {
  struct Case {
    const char* name;
    const char* blockingFolder;  // a folder where a file must go
    const char* blockingFile;    // a file where a folder must go
  };
  // Each case sets exactly one of the two blockers, which the message check below relies on. The
  // new entity gets id 1, so PathID/1.dat is the file its component needs.
  const std::vector<Case> cases = {
      {"next id file", "Next_Entity.txt", nullptr},
      {"component folder", nullptr, "PathID"},
      {"component file", "PathID/1.dat", nullptr},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    if (c.blockingFolder) fs::create_directories(scratch.path / c.blockingFolder);
    if (c.blockingFile) WriteText(scratch.path / c.blockingFile, "");
    FolderStore store(scratch.path);
    std::shared_ptr<Entity> entity = store.CreateEntity();
    entity->AdoptComponent(new PathID("blocked?"));
    entity->AdoptComponent(new Item());

    LogCapture log;
    EXPECT_FALSE(store.Save()) << c.name;
    EXPECT_EQ(log.Text().find("Finished"), std::string::npos) << c.name;
    // Said once, by whoever saves: the first file not written, and why.
    const std::string problem = store.GetSaveProblem();
    // Position 0 means that the text starts with this count. It is one file in each case, also
    // when the whole component folder is blocked.
    EXPECT_EQ(problem.find("1 file was not written, "), 0u) << c.name << ": " << problem;
    EXPECT_NE(problem.find(c.blockingFolder ? c.blockingFolder : c.blockingFile), std::string::npos)
        << c.name << ": " << problem;
    // Item is adopted after PathID, and its file must be written although the one before it, or
    // the next id file, fails.
    EXPECT_TRUE(fs::is_regular_file(scratch.path / "Item" / "1.dat")) << c.name;
  }
}

TEST(PersistenceEntityManagerTest, ComponentNamesThatLeaveTheFolderAreRefused) {
  // The real absolute path is not known until a case has its scratch folder, so this marker stands
  // in the list and is replaced in the loop.
  const std::string kAbsolute = "<absolute path into the scratch folder>";
  // The explicit length 8 keeps the zero character and what follows it; without it the string
  // would end at "Nul" and be a valid folder name.
  const std::vector<std::string> badNames = {
      "", ".", "..", "../Escaped", "a/b", kAbsolute, "a\\b", std::string("Nul\0Name", 8)};
  for (std::string name : badNames) {
    ScratchFolder scratch;
    if (name == kAbsolute) name = (scratch.path / "Escaped").string();
    // The store sits one level below the scratch folder, so a file written to "../Escaped" would
    // land inside the scratch folder, where the listing of the whole tree shows it.
    fs::path folder = scratch.path / "Store";
    FolderStore store(folder);
    store.CreateEntity()->AdoptComponent(new NamedComponent(name));
    std::shared_ptr<Entity> good = store.CreateEntity();
    good->AdoptComponent(new PathID("fine"));

    EXPECT_FALSE(store.Save()) << name;
    EXPECT_NE(store.GetSaveProblem().find("not a plain folder name"), std::string::npos) << name;
    // The refused component belongs to entity 1, so the one component file is that of entity 2.
    // The next id is saved too, though Save reports failure.
    EXPECT_EQ(ListTree(scratch.path),
              (std::set<std::string>{"Store/", "Store/Next_Entity.txt", "Store/PathID/", "Store/PathID/2.dat"}))
        << name;
  }
}

}  // namespace
