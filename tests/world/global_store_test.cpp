#include "world/global_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/world/entity_manager_test_support.h"
#include "tests/world/store_test_support.h"
#include "world/atmosphere.h"

namespace {

using store_test::ReadBytes;
using store_test::U32;
using store_test::U64;

// A global component whose stored form is its text, unframed.
class TextComponent : public ISerialization {
 public:
  explicit TextComponent(std::string text = "") : text(std::move(text)) {}
  void Read(std::istream& in) override {
    ++reads;
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  void Write(std::ostream& out) const override { out << text; }

  std::string text;
  int reads = 0;
};

std::string GlobalChunk(uint32_t offset, uint32_t size, uint32_t spare) { return U32(offset) + U32(size) + U32(spare); }

TEST(GlobalStore, NewWorldSavesKeysWithBytesInKeyOrder) {
  store_test::ScratchFolder folder;
  {
    TextComponent deferred, atmosphere("air"), aiState("brains");
    GlobalStore store(folder.path);
    // Bound out of order: saving still follows the keys.
    store.Bind(GlobalStore::kAiStateKey, aiState);
    store.Bind(GlobalStore::kDeferredTasksKey, deferred);
    store.Bind(GlobalStore::kAtmosphereKey, atmosphere);
    EXPECT_EQ(atmosphere.text, "air");  // nothing stored yet: left as it was
    ASSERT_TRUE(store.Save());
  }
  // Key 1 wrote nothing, so the index never shows it.
  EXPECT_EQ(ReadBytes(folder.path / "global.index"),
            U64(18) + U64(2) + U64(1) + GlobalChunk(0, 3, 3) + U64(4) + U64(1) + GlobalChunk(6, 6, 6));
  EXPECT_EQ(ReadBytes(folder.path / "global.dat"), "airairbrainsbrains");

  TextComponent deferred("queued"), atmosphere, aiState;
  GlobalStore store(folder.path);
  store.Bind(GlobalStore::kDeferredTasksKey, deferred);
  store.Bind(GlobalStore::kAtmosphereKey, atmosphere);
  store.Bind(GlobalStore::kAiStateKey, aiState);
  EXPECT_EQ(deferred.reads, 0);
  EXPECT_EQ(deferred.text, "queued");
  EXPECT_EQ(atmosphere.text, "air");
  EXPECT_EQ(aiState.text, "brains");
}

TEST(GlobalStore, SavingEqualLengthsAgainRewritesInPlace) {
  store_test::ScratchFolder folder;
  TextComponent atmosphere("12345");
  {
    GlobalStore store(folder.path);
    store.Bind(GlobalStore::kAtmosphereKey, atmosphere);
    ASSERT_TRUE(store.Save());
  }
  auto sizeBefore = std::filesystem::file_size(folder.path / "global.dat");
  GlobalStore store(folder.path);
  store.Bind(GlobalStore::kAtmosphereKey, atmosphere);
  atmosphere.text = "54321";
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(std::filesystem::file_size(folder.path / "global.dat"), sizeBefore);

  TextComponent reloaded;
  GlobalStore again(folder.path);
  again.Bind(GlobalStore::kAtmosphereKey, reloaded);
  EXPECT_EQ(reloaded.text, "54321");
}

std::string StoredAtmosphere() {
  world::Atmosphere air;
  air.voxelWidth = 16;
  air.grid.Resize(4, 2, 4);
  air.grid.At(3, 1, 2).temperature = 21.5f;
  std::ostringstream out;
  air.Write(out);
  return out.str();
}

// A record cut short reads as no atmosphere at all; a save of that would
// replace the stored air with an empty grid.
TEST(GlobalStore, ARecordThatCannotBeReadIsNeverSavedOver) {
  store_test::ScratchFolder folder;
  const std::string whole = StoredAtmosphere();
  const std::string cut = whole.substr(0, whole.size() / 2);
  {
    TextComponent stored(cut);
    GlobalStore store(folder.path);
    store.Bind(GlobalStore::kAtmosphereKey, stored);
    ASSERT_TRUE(store.Save());
  }
  entity_test::LogCapture log;
  {
    world::Atmosphere air;
    GlobalStore store(folder.path);
    store.Bind(GlobalStore::kAtmosphereKey, air);
    EXPECT_EQ(air.grid.Count(), 0u);
    // Play goes on with the air there is, then the world closes.
    air.voxelWidth = 8;
    air.grid.Resize(1, 1, 1);
    store.Save();
  }
  const std::string text = log.Text();
  EXPECT_NE(text.find("global.dat"), std::string::npos) << text;
  TextComponent reread;
  GlobalStore again(folder.path);
  again.Bind(GlobalStore::kAtmosphereKey, reread);
  EXPECT_EQ(reread.text, cut) << "the stored record was saved over";
}

// A data file cut short inside a record: saving another key must not fill
// the missing tail with zeros, which would read back as a valid record,
// and what that save wrote reads back.
TEST(GlobalStore, ARecordPastTheDataFilesEndStaysUnreadableAfterASave) {
  store_test::ScratchFolder folder;
  const std::string whole = StoredAtmosphere();
  {
    TextComponent deferred("tasks");
    world::Atmosphere air;
    std::istringstream in(whole);
    air.Read(in);
    GlobalStore store(folder.path);
    store.Bind(GlobalStore::kDeferredTasksKey, deferred);
    store.Bind(GlobalStore::kAtmosphereKey, air);
    ASSERT_TRUE(store.Save());
  }
  const std::filesystem::path data = folder.path / "global.dat";
  // The atmosphere lies last, followed by as much spare room as its size.
  const uint64_t cutAt = std::filesystem::file_size(data) - whole.size() - whole.size() / 2;
  std::filesystem::resize_file(data, cutAt);
  const std::vector<std::string> saved{"tasks", "many more tasks than before", "many more tasks than before!"};
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    TextComponent deferred;
    world::Atmosphere air;
    GlobalStore store(folder.path);
    store.Bind(GlobalStore::kDeferredTasksKey, deferred);
    store.Bind(GlobalStore::kAtmosphereKey, air);
    EXPECT_TRUE(store.IsUnreadable(GlobalStore::kAtmosphereKey));
    EXPECT_EQ(deferred.text, saved[opening]);
    // A longer record is appended past the data end.
    deferred.text = saved[opening + 1];
    EXPECT_TRUE(store.Save());
    EXPECT_GT(std::filesystem::file_size(data), cutAt);
  }
}

TEST(GlobalStore, AKeyCanBeBoundOnce) {
  store_test::ScratchFolder folder;
  TextComponent first, second;
  GlobalStore store(folder.path);
  store.Bind(GlobalStore::kAtmosphereKey, first);
  EXPECT_THROW(store.Bind(GlobalStore::kAtmosphereKey, second), std::invalid_argument);
}

TEST(GlobalStore, FolderWithoutStoreFilesWritesNothingUntilSaved) {
  store_test::ScratchFolder folder;
  TextComponent atmosphere("x");
  {
    GlobalStore store(folder.path);
    store.Bind(GlobalStore::kAtmosphereKey, atmosphere);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

}  // namespace
