#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class AnchoredFolder;

// The journal of a save with one commit point (world/save_commit.h): what
// the save changes, each change one entry.
namespace world {

struct SaveJournalEntry {
  enum class Kind : uint8_t {
    // `from`, a new file beside `to`, takes its place.
    kReplace = 1,
    // `from` is renamed `to` (a region's journal, world/region_journal.h).
    kRename = 2,
  };
  Kind kind = Kind::kRename;
  // The folder of both names below the save's root, its names joined by
  // "/"; empty for the root itself.
  std::string folder;
  std::string from;
  std::string to;
  // For kReplace: the length and WordChecksum (world/checksum.h) of the
  // new file, which tell whether `to` holds it already.
  uint64_t size = 0;
  uint64_t checksum = 0;

  bool operator==(const SaveJournalEntry&) const = default;
};

// "SAVEJRN1", u64 count, per entry u8 kind, u32 length and bytes of each
// of folder, from and to, u64 size, u64 checksum; then the u64 Checksum
// (world/checksum.h) of all that. Little-endian.
std::string EncodeSaveJournal(const std::vector<SaveJournalEntry>& entries);
// Throws std::runtime_error naming `path` for bytes that are not such a
// journal, or name anything outside the root.
std::vector<SaveJournalEntry> DecodeSaveJournal(std::string_view bytes, const std::filesystem::path& path);

// The entry's folder reached from the root, never through a link.
AnchoredFolder FolderOfEntry(const AnchoredFolder& root, const SaveJournalEntry& entry);

}  // namespace world
