// Stores opened from damaged files (records of every shape, data files
// shorter or longer than their index says, or missing) keep what is written
// to them: each write replaces whatever the mask held, readable or not.
#include "world/component_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

#include "tests/world/store_test_support.h"

namespace {

using store_test::ReadBytes;
using store_test::U32;
using store_test::U64;
using store_test::WriteBytes;

constexpr uint64_t kWrittenMasks = 8;  // masks 0 to 7 are written in every case
constexpr int kCases = 4000;

struct DamagedFiles {
  std::string index;
  bool hasData = false;
  std::string data;
};

// An index of records in every shape that loading meets: chunks laid out
// one after another (so most stores open), sometimes anywhere; empty and
// repeated records; a data end below, at or above the chunks; data files
// missing, short, exact or long.
DamagedFiles MakeDamagedFiles(std::mt19937_64& random) {
  auto pick = [&random](uint64_t below) { return std::uniform_int_distribution<uint64_t>(0, below - 1)(random); };
  std::string records;
  uint64_t cursor = 0;
  const uint64_t recordCount = pick(7);
  for (uint64_t r = 0; r < recordCount; ++r) {
    const uint64_t mask = pick(11);  // 8 to 10 are never written
    const uint64_t count = pick(4);
    records += U64(mask) + U64(count);
    bool emptySeen = false;
    for (uint64_t c = 0; c < count; ++c) {
      uint32_t offset = 0, size = 0, spare = 0;
      if (pick(20) == 0) {
        offset = static_cast<uint32_t>(pick(400));
        size = static_cast<uint32_t>(pick(60));
        spare = static_cast<uint32_t>(pick(60));
      } else {
        offset = static_cast<uint32_t>(cursor + pick(9));
        // Writing fills chunks from the front: mostly keep that order.
        size = emptySeen && pick(10) != 0 ? 0 : static_cast<uint32_t>(pick(5) == 0 ? 0 : 1 + pick(50));
        spare = static_cast<uint32_t>(pick(3) == 0 ? 0 : pick(50));
        cursor = uint64_t(offset) + size + spare;
      }
      emptySeen = emptySeen || size == 0;
      records += U32(offset) + U32(size) + U32(spare);
    }
  }
  uint64_t dataEnd = cursor;
  switch (pick(6)) {
    case 0: dataEnd = cursor > 0 ? pick(cursor) : 0; break;
    case 1: dataEnd = cursor + pick(100); break;
    default: break;
  }
  DamagedFiles files;
  files.index = U64(dataEnd) + records;
  switch (pick(12)) {
    case 0: files.index.resize(pick(files.index.size() + 1)); break;  // cut anywhere
    case 1: files.index += std::string(1 + pick(20), '\x01'); break;   // trailing bytes
    default: break;
  }
  uint64_t dataLength = dataEnd;
  switch (pick(5)) {
    case 0: dataLength = dataEnd > 0 ? pick(dataEnd) : 0; break;
    case 1: dataLength = dataEnd > 0 ? pick(dataEnd) : 0; break;
    case 2: dataLength = dataEnd + 1 + pick(40); break;
    default: break;
  }
  files.hasData = pick(8) != 0;
  for (uint64_t i = 0; i < dataLength; ++i) files.data += static_cast<char>('a' + pick(26));
  return files;
}

struct IndexRecord {
  uint64_t mask;
  std::vector<StoreChunk> chunks;
};

// The records of an index file as they stand, repeated masks included.
std::vector<IndexRecord> ParseRecords(const std::string& index) {
  std::vector<IndexRecord> records;
  size_t at = 8;
  auto take64 = [&](uint64_t& v) { std::memcpy(&v, index.data() + at, 8), at += 8; };
  auto take32 = [&](uint32_t& v) { std::memcpy(&v, index.data() + at, 4), at += 4; };
  while (at + 16 <= index.size()) {
    IndexRecord record;
    uint64_t count = 0;
    take64(record.mask);
    take64(count);
    if (at + count * 12 > index.size()) break;
    record.chunks.resize(count);
    for (StoreChunk& chunk : record.chunks) take32(chunk.offset), take32(chunk.size), take32(chunk.spare);
    records.push_back(record);
  }
  EXPECT_EQ(at, index.size()) << "the written index does not end with its last record";
  return records;
}

TEST(ComponentStoreWriteBack, EveryMaskWrittenToADamagedStoreReadsBack) {
  std::mt19937_64 random(20261214);
  // Thousands of saves, each flushed: in memory where the system offers it.
  const std::filesystem::path memory = "/dev/shm";
  std::error_code noMemory;
  store_test::ScratchFolder folder(std::filesystem::is_directory(memory, noMemory)
                                       ? memory
                                       : std::filesystem::temp_directory_path());
  const std::filesystem::path indexPath = folder.path / "1.index";
  const std::filesystem::path dataPath = folder.path / "1.dat";
  int opened = 0, withUnreadable = 0, refused = 0;

  for (int n = 0; n < kCases; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    std::filesystem::remove(indexPath);
    std::filesystem::remove(dataPath);
    const DamagedFiles files = MakeDamagedFiles(random);
    WriteBytes(indexPath, files.index);
    if (files.hasData) WriteBytes(dataPath, files.data);
    const uint64_t heldAtOpening = files.hasData ? files.data.size() : 0;

    std::map<uint64_t, std::string> expected;  // what the reopened store must read
    std::set<uint64_t> unreadable;
    uint64_t dataEndAtOpening = 0;
    try {
      ComponentStore store(indexPath, dataPath);
      ++opened;
      dataEndAtOpening = store.GetDataEnd();
      for (uint64_t mask : store.GetStoredMasks()) {
        std::string bytes;
        if (store.Read(mask, bytes))
          expected[mask] = bytes;
        else
          unreadable.insert(mask);
      }
      if (!unreadable.empty()) ++withUnreadable;
      for (uint64_t mask = 0; mask < kWrittenMasks; ++mask) {
        const size_t length = std::uniform_int_distribution<size_t>(0, 200)(random);
        std::string fresh(length, static_cast<char>('A' + mask));
        for (char& byte : fresh) byte = static_cast<char>(byte + std::uniform_int_distribution<int>(0, 9)(random));
        ASSERT_TRUE(store.Write(mask, fresh, 1.0f)) << "mask " << mask << ", " << length << " bytes";
        expected[mask] = fresh;
        unreadable.erase(mask);
      }
      ASSERT_TRUE(store.WriteIndex());
    } catch (const std::runtime_error&) {
      ++refused;
      EXPECT_EQ(ReadBytes(indexPath), files.index) << "a refused store changed its index";
      if (files.hasData) {
        EXPECT_EQ(ReadBytes(dataPath), files.data) << "a refused store changed its data file";
      } else {
        EXPECT_FALSE(std::filesystem::exists(dataPath)) << "a refused store made a data file";
      }
      continue;
    }

    // One record per mask, and what was written lies outside the bytes that
    // the data file lacked at opening.
    std::set<uint64_t> listed;
    for (const IndexRecord& record : ParseRecords(ReadBytes(indexPath))) {
      EXPECT_TRUE(listed.insert(record.mask).second) << "mask " << record.mask << " is listed twice";
      if (record.mask >= kWrittenMasks || heldAtOpening >= dataEndAtOpening) continue;
      for (const StoreChunk& chunk : record.chunks) {
        const bool intoMissing = chunk.size > 0 && chunk.offset < dataEndAtOpening &&
                                 uint64_t(chunk.offset) + chunk.size > heldAtOpening;
        EXPECT_FALSE(intoMissing) << "mask " << record.mask << " was written at " << chunk.offset
                                  << " into the bytes missing from " << heldAtOpening << " to " << dataEndAtOpening;
      }
    }

    ComponentStore reopened(indexPath, dataPath);
    for (const auto& [mask, bytes] : expected) {
      std::string again;
      EXPECT_TRUE(reopened.Read(mask, again)) << "mask " << mask;
      EXPECT_EQ(again, bytes) << "mask " << mask << ": read " << again.size() << " bytes";
    }
    // Bytes the data file never held do not turn into records of zeros.
    for (uint64_t mask : unreadable) {
      std::string again;
      EXPECT_FALSE(reopened.Read(mask, again)) << "unreadable mask " << mask << " now reads " << again.size()
                                               << " bytes";
    }
    if (HasFailure()) break;
  }
  // The cases reach both sides: refused stores and stores opened with
  // unreadable masks.
  RecordProperty("opened", opened);
  RecordProperty("withUnreadable", withUnreadable);
  RecordProperty("refused", refused);
  EXPECT_GT(opened, kCases / 4);
  EXPECT_GT(withUnreadable, kCases / 20);
  EXPECT_GT(refused, kCases / 20);
}

}  // namespace
