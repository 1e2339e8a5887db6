/*
 * Runs ComponentStore on real files in a scratch folder and compares the index and data file with
 * bytes put together by hand. The usual path is Write, which places a mask's bytes in chunks, then
 * WriteIndex, which commits them, then a second store on the same two paths, which shows what
 * reached the disk. Other tests plant the files first and open a store on them, to see how it
 * treats repeated masks, damage, short data or a nearly full data file. An index is a 64-bit data
 * end followed by records of mask, chunk count and 12 bytes per chunk.
 */
#include "world/component_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/world/store_test_support.h"

namespace {

using store_test::ReadBytes;
using store_test::U32;
using store_test::U64;
using store_test::WriteBytes;

// One chunk entry of the index: where it starts in the data file, how many bytes are in use and
// how many are free behind them. Its capacity is size + spare, so Chunk(0, 10, 10) covers bytes 0
// to 19.
std::string Chunk(uint32_t offset, uint32_t size, uint32_t spare) { return U32(offset) + U32(size) + U32(spare); }

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed read
// the test is marked as failed and the caller still gets a string to compare.
std::string ReadMask(ComponentStore& store, uint64_t mask) {
  std::string bytes;
  EXPECT_TRUE(store.Read(mask, bytes));
  return bytes;
}

// GoogleTest builds a new fixture for each test, so each has its own ScratchFolder. Two stores
// from Open share nothing but the two files, which is why a reopened store shows only what was
// saved.
class ComponentStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path IndexPath() const { return folder.path / "1.index"; }
  std::filesystem::path DataPath() const { return folder.path / "1.dat"; }
  ComponentStore Open() const { return ComponentStore(IndexPath(), DataPath()); }

  store_test::ScratchFolder folder;
};

TEST_F(ComponentStoreTest, MissingOrEmptyIndexLoadsAsAnEmptyStore) {
  // A file of zero bytes counts as no index at all, whereas one with some bytes but fewer than the
  // eight of the header is refused, as DamagedIndexIsRefusedAndLeftAlone checks.
  for (bool emptyIndexFile : {false, true}) {
    if (emptyIndexFile) WriteBytes(IndexPath(), "");
    ComponentStore store = Open();
    EXPECT_TRUE(store.GetStoredMasks().empty());
    EXPECT_EQ(store.GetDataSize(1), 0u);
    EXPECT_EQ(store.GetDataEnd(), 0u);
  }
}

// Byte for byte: first write, rewrite without growth, a second chunk, a
// shorter rewrite and erasing.
TEST_F(ComponentStoreTest, WritesFollowTheChunkLayout) {
  ComponentStore store = Open();

  // With 1.0f a new chunk gets as much spare room as data, so ten bytes occupy twenty. They are in
  // the data file before WriteIndex is called, unlike a rewrite of saved bytes, which waits for
  // the commit.
  ASSERT_TRUE(store.Write(5, std::string("0123456789"), 1.0f));
  EXPECT_EQ(ReadBytes(DataPath()), "01234567890123456789");  // the data and its spare copy
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(IndexPath()), U64(20) + U64(5) + U64(1) + Chunk(0, 10, 10));

  // Ten bytes fit the existing chunk, so only its used half changes. The spare half keeps the
  // older digits, and the index comes out the same.
  ASSERT_TRUE(store.Write(5, std::string("abcdefghij"), 1.0f));
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(DataPath()), "abcdefghij0123456789");
  EXPECT_EQ(ReadBytes(IndexPath()), U64(20) + U64(5) + U64(1) + Chunk(0, 10, 10));

  // Thirty bytes exceed the capacity of 20. The first chunk is filled up and becomes (0, 20, 0);
  // the other ten bytes start a chunk at the old data end, 20, with ten spare, which moves the end
  // to 40. The spare part again repeats the new chunk's data, hence the second UVWXYZ1234.
  std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  ASSERT_TRUE(store.Write(5, thirty, 1.0f));
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(DataPath()), thirty + "UVWXYZ1234");
  EXPECT_EQ(ReadBytes(IndexPath()), U64(40) + U64(5) + U64(2) + Chunk(0, 20, 0) + Chunk(20, 10, 10));
  EXPECT_EQ(ReadMask(store, 5), thirty);

  // Shrinking keeps both chunks and their capacity of 20 each: the first holds five bytes with 15
  // spare, the second none with 20 spare.
  ASSERT_TRUE(store.Write(5, std::string("vwxyz"), 1.0f));
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(IndexPath()), U64(40) + U64(5) + U64(2) + Chunk(0, 5, 15) + Chunk(20, 0, 20));
  EXPECT_EQ(store.GetDataSize(5), 5u);
  EXPECT_EQ(ReadMask(store, 5), "vwxyz");

  // Erasing drops the mask's record but gives no room back: the data end and the file both stay at
  // 40.
  store.Erase(5);
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(IndexPath()), U64(40));
  EXPECT_EQ(ReadBytes(DataPath()).size(), 40u);

  ComponentStore reopened = Open();
  EXPECT_TRUE(reopened.GetStoredMasks().empty());
  EXPECT_EQ(reopened.GetDataEnd(), 40u);
}

TEST_F(ComponentStoreTest, StoredMasksAreAscendingAndSkipEmptyLists) {
  ComponentStore store = Open();
  ASSERT_TRUE(store.Write(97, std::string("x"), 1.0f));
  ASSERT_TRUE(store.Write(3, std::string("yy"), 1.0f));
  ASSERT_TRUE(store.Write(64, std::string(), 1.0f));  // an empty list only
  // Asking for the chunks of a mask that was never written must not make it show up as stored.
  store.GetChunks(8);
  EXPECT_EQ(store.GetStoredMasks(), (std::vector<uint64_t>{3, 97}));
  ASSERT_TRUE(store.WriteIndex());
  // Records go by mask, offsets by order of writing. Mask 97 came first and took bytes 0 and 1,
  // mask 3 then took 2 to 5, so the data end is 6.
  EXPECT_EQ(ReadBytes(IndexPath()),
            U64(6) + U64(3) + U64(1) + Chunk(2, 2, 2) + U64(97) + U64(1) + Chunk(0, 1, 1));
}

TEST_F(ComponentStoreTest, FirstRecordOfAMaskWinsAndEmptyRecordsAreSkipped) {
  WriteBytes(DataPath(), "AAAABBBBCCDD");
  // Mask 3 is listed three times: without chunks, at offset 0 and at offset 8. The empty record
  // does not count as the first, so the read gives AAAA and not CC.
  std::string index = U64(12) + U64(3) + U64(0) + U64(3) + U64(1) + Chunk(0, 4, 4) + U64(3) + U64(1) +
                      Chunk(8, 2, 2);
  WriteBytes(IndexPath(), index);
  ComponentStore store = Open();
  EXPECT_EQ(ReadMask(store, 3), "AAAA");

  // Not dirty: the index is left exactly as it was, duplicates included.
  ASSERT_TRUE(store.WriteIndex());
  // Nothing is stored under mask 4, so erasing it must not count as a change.
  store.Erase(4);
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(IndexPath()), index);

  // Once dirty, every commit rewrites it.
  store.Erase(3);
  ASSERT_TRUE(store.WriteIndex());
  // The later record of mask 3 at offset 8 is gone too; it must not come back once the first one
  // is erased.
  EXPECT_EQ(ReadBytes(IndexPath()), U64(12));
  // The old index is put back from outside, so the next comparison can only hold if the commit
  // really writes the file again.
  WriteBytes(IndexPath(), index);
  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(IndexPath()), U64(12));
}

// A chunk without room left in front of the appended one would end the
// mask's data there: the read came back empty after the save.
TEST_F(ComponentStoreTest, ChunksWithoutRoomAreDroppedWhenAMaskGrows) {
  WriteBytes(DataPath(), "AAAA");
  // A chunk of capacity 0 inside the data end is accepted at opening, so the write below meets it.
  WriteBytes(IndexPath(), U64(4) + U64(1) + U64(1) + Chunk(0, 0, 0));
  {
    ComponentStore store = Open();
    ASSERT_TRUE(store.Write(1, std::string("grown"), 1.0f));
    EXPECT_EQ(ReadMask(store, 1), "grown");
    ASSERT_TRUE(store.WriteIndex());
  }
  ComponentStore reopened = Open();
  EXPECT_EQ(ReadMask(reopened, 1), "grown");
}

TEST_F(ComponentStoreTest, DamagedIndexIsRefusedAndLeftAlone) {
  // The test writes no data file, so the refusals rest on the index alone. The huge count has to
  // be checked against the file's length before room is made for 2^40 chunks. The chunk past the
  // end reaches 16 + 4 + 4 = 24, beyond 20. The overlapping chunks cover bytes 0 to 5 and 4 to 9:
  // their sizes add up to 12, so comparing the total with the data end would not find them.
  const struct {
    const char* name;
    std::string index;
  } cases[] = {
      {"shorter than its header", U64(20).substr(0, 5)},
      {"record header cut short", U64(20) + U64(1) + U64(1).substr(0, 3)},
      {"count beyond the bytes present", U64(20) + U64(1) + U64(uint64_t{1} << 40) + Chunk(0, 1, 1)},
      {"chunk list cut short", U64(20) + U64(1) + U64(2) + Chunk(0, 1, 1) + U32(2)},
      {"chunk past the data end", U64(20) + U64(1) + U64(1) + Chunk(16, 4, 4)},
      {"data end past 4 GiB", U64((uint64_t{1} << 32) + 1)},
      {"chunks sharing bytes", U64(20) + U64(1) + U64(1) + Chunk(0, 10, 10) + U64(2) + U64(1) + Chunk(0, 10, 10)},
      // Fewer bytes in all than the data end, yet two masks on the same bytes.
      {"chunks overlapping", U64(20) + U64(1) + U64(1) + Chunk(0, 6, 0) + U64(2) + U64(1) + Chunk(4, 6, 0)},
      // Reading stops at the first empty chunk, so bytes after it would be
      // counted in the mask's size but never read.
      {"bytes after a zero-capacity chunk", U64(20) + U64(1) + U64(2) + Chunk(0, 0, 0) + Chunk(0, 8, 0)},
      {"bytes after a zero-size chunk", U64(20) + U64(1) + U64(2) + Chunk(0, 0, 4) + Chunk(4, 8, 0)},
  };
  for (const auto& c : cases) {
    WriteBytes(IndexPath(), c.index);
    EXPECT_THROW(Open(), std::runtime_error) << c.name;
    EXPECT_EQ(ReadBytes(IndexPath()), c.index) << c.name;
  }
}

// A chunk list changed in memory the same way: the size counts bytes that
// reading never reaches, so the read fails instead of reporting them.
TEST_F(ComponentStoreTest, ReadSucceedsOnlyWhenEveryByteWasRead) {
  ComponentStore store = Open();
  ASSERT_TRUE(store.Write(1, std::string("01234567"), 1.0f));
  // GetChunks gives access to the store's own list, so this assignment changes the store itself.
  // The sizes add up to 8, but a read stops at the first chunk, which has none.
  store.GetChunks(1) = {StoreChunk{0, 0, 0}, StoreChunk{0, 8, 0}};
  ASSERT_EQ(store.GetDataSize(1), 8u);
  std::string buffer(8, '?');
  // Starts at a value that Read could not report here, so the 0 below proves that Read set it.
  uint64_t size = 99;
  EXPECT_FALSE(store.Read(1, buffer.data(), size));
  EXPECT_EQ(size, 0u);
}

TEST_F(ComponentStoreTest, FailedReadReportsNoBytes) {
  {
    ComponentStore store = Open();
    ASSERT_TRUE(store.Write(1, std::string("0123456789"), 1.0f));
    ASSERT_TRUE(store.WriteIndex());
  }
  // The order matters: the file is shortened first and removed second, because resize_file fails
  // on a file that is not there.
  for (bool remove : {false, true}) {
    if (remove)
      std::filesystem::remove(DataPath());
    else
      std::filesystem::resize_file(DataPath(), 5);
    const char* what = remove ? "missing data file" : "short data file";
    ComponentStore store = Open();
    // The size comes from the index, so it is still ten although the file holds five bytes or is
    // gone.
    std::string buffer(store.GetDataSize(1), '?');
    uint64_t size = 99;
    EXPECT_FALSE(store.Read(1, buffer.data(), size)) << what;
    EXPECT_EQ(size, 0u) << what;
    std::string bytes = "stale";
    EXPECT_FALSE(store.DataFileHolds(1)) << what;
    EXPECT_FALSE(store.Read(1, bytes)) << what;
    EXPECT_TRUE(bytes.empty()) << what;
  }
}

TEST_F(ComponentStoreTest, AppendsGoToTheKnownEndNotTheFileEnd) {
  {
    ComponentStore store = Open();
    ASSERT_TRUE(store.Write(1, std::string("0123456789"), 1.0f));
    ASSERT_TRUE(store.WriteIndex());
  }
  // Bytes of an append whose index never got written.
  WriteBytes(DataPath(), ReadBytes(DataPath()) + "leftover");
  // The index puts the data end at 20 while the file is 28 bytes long. The new chunk must start at
  // 20 and overwrite the leftover bytes.
  ComponentStore store = Open();
  ASSERT_TRUE(store.Write(2, std::string("abcd"), 1.0f));
  EXPECT_EQ(store.GetChunks(2)[0].offset, 20u);
  ASSERT_TRUE(store.WriteIndex());
  ComponentStore reopened = Open();
  EXPECT_EQ(ReadMask(reopened, 2), "abcd");
  EXPECT_EQ(ReadMask(reopened, 1), "0123456789");
}

TEST_F(ComponentStoreTest, DataPast4GiBIsRefusedWithoutChange) {
  const uint64_t limit = ComponentStore::kMaxDataFileSize;
  // Leaves 100 bytes below the limit. With their spare room 51 bytes need 102 and are refused,
  // although the data alone would fit, while 50 need exactly 100. That chunk can later take 100
  // bytes by using up its spare room, but a single byte for another mask no longer fits.
  WriteBytes(IndexPath(), U64(limit - 100));
  ComponentStore store = Open();

  EXPECT_FALSE(store.Write(1, std::string(51, 'x'), 1.0f));  // needs 102 bytes of room
  EXPECT_EQ(store.GetDataSize(1), 0u);
  EXPECT_EQ(store.GetDataEnd(), limit - 100);
  EXPECT_FALSE(store.IsDirty());
  EXPECT_FALSE(std::filesystem::exists(DataPath()));

  // Exactly up to the limit still fits (a sparse file on disk).
  ASSERT_TRUE(store.Write(1, std::string(50, 'y'), 1.0f));
  EXPECT_EQ(store.GetDataEnd(), limit);
  EXPECT_EQ(store.GetChunks(1)[0].offset, limit - 100);
  EXPECT_FALSE(store.Write(2, std::string(1, 'z'), 1.0f));
  // Rewriting within existing room needs no more.
  ASSERT_TRUE(store.Write(1, std::string(100, 'w'), 1.0f));
  EXPECT_EQ(ReadMask(store, 1), std::string(100, 'w'));
}

TEST_F(ComponentStoreTest, RewritesReachTheDataFileOnlyWhenCommitted) {
  {
    ComponentStore store = Open();
    ASSERT_TRUE(store.Write(1, std::string("old-bytes!"), 1.0f));
    ASSERT_TRUE(store.WriteIndex());
  }
  ComponentStore store = Open();
  // Same length as before, so the bytes go to a place that the saved index already points at. They
  // are held back until WriteIndex: this store reads the new ones, while the file and any store
  // opened meanwhile still have the old ones.
  ASSERT_TRUE(store.Write(1, std::string("new-bytes!"), 1.0f));
  EXPECT_EQ(ReadMask(store, 1), "new-bytes!");
  EXPECT_EQ(ReadBytes(DataPath()).substr(0, 10), "old-bytes!");
  ComponentStore concurrent = Open();
  EXPECT_EQ(ReadMask(concurrent, 1), "old-bytes!");

  ASSERT_TRUE(store.WriteIndex());
  EXPECT_EQ(ReadBytes(DataPath()).substr(0, 10), "new-bytes!");
  // A journal left behind would be taken for an unfinished save by the next opening.
  EXPECT_FALSE(std::filesystem::exists(store.GetJournalPath()));
  ComponentStore reopened = Open();
  EXPECT_EQ(ReadMask(reopened, 1), "new-bytes!");
}

}  // namespace
