// A component store's index, data file and journal: damaged files are
// refused with std::runtime_error and left as they were; a store that opens
// reads its masks (also as records), and after a save that appends one mask,
// rewrites another in place and writes fresh bytes to every mask 0-7
// (replacing what they held, readable or not), a fresh opening reads
// everything written back, and what could not be read stays unreadable.
// Then the same files become the store of one type (the option byte picks
// it) in the player's region of a world made from the shipped data, which
// opens (saying its losses) or is refused, and runs its systems and its
// render system for a few frames without fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "fuzz/world/damaged_world.h"
#include "world/component_cache.h"
#include "world/component_store.h"

namespace {

// Masks whose records are decoded: enough to reach the record readers.
constexpr size_t kMasksDecoded = 4;
// Masks 0 to 7 are written with fresh bytes before the index.
constexpr uint64_t kWrittenBack = 8;
// Frames the damaged world runs: the render system's first region update
// and the agents' first steps come within them.
constexpr int kFramesRun = 4;

std::string ReadBack(const std::filesystem::path& file) {
  std::string bytes;
  return ReadWholeFile(file, bytes) == ReadFileResult::kRead ? bytes : std::string("<missing>");
}

// The journal's last word is a checksum; inputs asking for it get it right,
// so the engine reaches the recovery behind it.
void SealJournal(std::string& journal) {
  if (journal.size() < 8) return;
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t hash = 14695981039346656037ull;
  const size_t covered = journal.size() - 8;
  size_t i = 0;
  for (; i + 8 <= covered; i += 8) {
    hash ^= world::FromLittleEndian<uint64_t>(journal.data() + i);
    hash *= kPrime;
  }
  for (; i < covered; ++i) {
    hash ^= static_cast<unsigned char>(journal[i]);
    hash *= kPrime;
  }
  const auto sealed = world::ToLittleEndian(hash);
  journal.replace(covered, 8, sealed.data(), 8);
}

void DecodeRecords(ComponentStore& store, uint64_t mask) {
  world::ComponentCache<world::Inventory> inventories(mask, &store);
  inventories.Load();
  world::ComponentCache<world::VoxelGridModel> models(mask, &store);
  models.Load();
  world::ComponentCache<world::Position> positions(mask, &store);
  positions.Load();
}

// The files as one type's store of the player's region in a saved world
// (a part left empty removes that file), opened and run.
void RunInAWorld(const std::string& options, const std::string& index, const std::string& bytes,
                 const std::string& journal) {
  const unsigned type = options.empty() ? 0 : (static_cast<unsigned char>(options[0]) >> 1) % 12;
  const std::string name = std::to_string(uint64_t{1} << type);
  fuzz::RunDamagedCopy(
      [&](const std::filesystem::path& world) {
        const std::filesystem::path region = world / "Component" / "0,0";
        const auto put = [&region](const std::string& file, const std::string& content) {
          std::filesystem::remove(region / file);
          if (!content.empty()) fuzz::WriteFile(region / file, content);
        };
        put(name + ".index", index);
        put(name + ".dat", bytes);
        put(name + ".index.journal", journal);
      },
      kFramesRun);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 4);
  const std::string& options = parts[0];
  std::string& index = parts[1];
  std::string& bytes = parts[2];
  std::string& journal = parts[3];
  if (!options.empty() && (options[0] & 1)) SealJournal(journal);
  RunInAWorld(options, index, bytes, journal);

  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  const std::filesystem::path indexPath = folder / "1.index";
  const std::filesystem::path dataPath = folder / "1.dat";
  const std::filesystem::path journalPath = folder / "1.index.journal";
  if (!index.empty()) fuzz::WriteFile(indexPath, index);
  if (!bytes.empty()) fuzz::WriteFile(dataPath, bytes);
  if (!journal.empty()) fuzz::WriteFile(journalPath, journal);
  const std::string indexBefore = ReadBack(indexPath), dataBefore = ReadBack(dataPath);

  std::map<uint64_t, std::string> readable;
  std::set<uint64_t> unreadable;
  uint64_t rewritten = 0;
  try {
    ComponentStore store(indexPath, dataPath);
    // Only a store that would pass 4 GiB may refuse a write.
    auto written = [&store](uint64_t mask, const std::string& bytes, float spareFactor) {
      const uint64_t end = store.GetDataEnd();
      if (store.Write(mask, bytes, spareFactor)) return true;
      fuzz::Check(2 * (end + uint64_t(bytes.size() * (1.0 + spareFactor))) > ComponentStore::kMaxDataFileSize,
                  "a write to a store that opened was refused");
      return false;
    };
    size_t decoded = 0;
    for (uint64_t mask : store.GetStoredMasks()) {
      std::string maskBytes;
      if (store.Read(mask, maskBytes)) {
        fuzz::Check(maskBytes.size() == store.GetDataSize(mask), "a read gave a different size than the index");
        readable[mask] = maskBytes;
      } else {
        unreadable.insert(mask);
      }
      if (decoded++ < kMasksDecoded) DecodeRecords(store, mask);
    }
    // Grow an unknown mask (an append) and shrink a readable one (rewritten in place).
    uint64_t appended = readable.empty() ? 1 : readable.rbegin()->first + 1;
    if (appended == 0) appended = 1;
    if (!written(appended, "appended", 1.5f)) return 0;
    readable[appended] = "appended";
    unreadable.erase(appended);
    if (readable.size() > 1) {
      rewritten = readable.begin()->first;
      std::string& shorter = readable[rewritten];
      shorter = shorter.substr(0, shorter.size() / 2) + "!";
      if (!written(rewritten, shorter, 1.0f)) readable.erase(rewritten);
    }
    // Fresh bytes for every mask 0-7, of lengths the input picks.
    for (uint64_t mask = 0; mask < kWrittenBack; ++mask) {
      const size_t length = options.size() > 1 + mask ? static_cast<unsigned char>(options[1 + mask]) : 40 + 17 * mask;
      const std::string fresh(length, static_cast<char>('A' + mask));
      if (!written(mask, fresh, 1.0f)) continue;
      readable[mask] = fresh;
      unreadable.erase(mask);
    }
    fuzz::Check(store.WriteIndex(), "a store that opened could not write its index");
  } catch (const std::runtime_error&) {
    fuzz::Check(ReadBack(indexPath) == indexBefore, "a refused store changed its index");
    fuzz::Check(ReadBack(dataPath) == dataBefore, "a refused store changed its data file");
    return 0;
  }

  ComponentStore reopened(indexPath, dataPath);
  for (const auto& [mask, expected] : readable) {
    std::string again;
    fuzz::Check(reopened.Read(mask, again), "a saved mask cannot be read after reopening");
    fuzz::Check(again == expected, "a saved mask reads back different bytes");
  }
  // Bytes the data file never held do not turn into records of zeros.
  for (uint64_t mask : unreadable) {
    std::string again;
    fuzz::Check(!reopened.Read(mask, again), "an unreadable mask reads after a save");
  }
  return 0;
}
