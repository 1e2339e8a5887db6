/*
 * Turns the changes of one save into a checksummed block of bytes and back, and finds the folder
 * an entry speaks of. Decoding checks the size and magic first, then the checksum, and only then
 * reads the fields through a JournalReader, in the order encoding appended them. The first
 * mismatch throws, so a caller gets the whole list or none of it. The two loops must change
 * together, as the bytes carry no field names.
 */
#include "world/save_journal.h"

#include <stdexcept>

#include "core/anchored_folder.h"
#include "core/file_names.h"
#include "world/checksum.h"
#include "world/little_endian.h"

namespace world {

namespace {

constexpr std::string_view kSaveJournalMagic = "SAVEJRN1";

void AppendName(std::string& bytes, const std::string& name) {
  AppendLittleEndian(bytes, uint32_t(name.size()));
  bytes += name;
}

// Reads the journal's fields in order, refusing to run past its end.
class JournalReader {
 public:
  JournalReader(std::string_view body, const std::filesystem::path& path) : body(body), path(path) {}

  template <class T>
  T Number() {
    // `at` never passes the end, so this subtraction cannot wrap, even with nothing left to read.
    if (body.size() - at < sizeof(T)) throw Damaged("it is cut short");
    const T value = FromLittleEndian<T>(body.data() + at);
    at += sizeof(T);
    return value;
  }
  std::string Name() {
    const uint32_t length = Number<uint32_t>();
    // Checked here because substr would quietly hand back a shorter name instead of failing.
    if (body.size() - at < length) throw Damaged("it is cut short");
    std::string name(body.substr(at, length));
    at += length;
    return name;
  }
  bool AtEnd() const { return at == body.size(); }
  std::runtime_error Damaged(const std::string& what) const {
    return std::runtime_error("the save journal \"" + path.string() + "\" is damaged: " + what);
  }

 private:
  std::string_view body;
  const std::filesystem::path& path;
  size_t at = kSaveJournalMagic.size();
};

// Every name of the folder path a plain one: nothing outside the root.
bool StaysInRoot(const std::string& folder) {
  if (folder.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = folder.find('/', start);
    // For "a/b" the pieces are "a" (start 0, end 1) and "b" (start 2, end npos); npos less start
    // still exceeds what is left, so substr takes the rest.
    if (!IsPlainEntryName(std::string_view(folder).substr(start, end - start))) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::string EncodeSaveJournal(const std::vector<SaveJournalEntry>& entries) {
  std::string bytes(kSaveJournalMagic);
  AppendLittleEndian(bytes, uint64_t(entries.size()));
  for (const SaveJournalEntry& entry : entries) {
    bytes.push_back(static_cast<char>(entry.kind));
    AppendName(bytes, entry.folder);
    AppendName(bytes, entry.from);
    AppendName(bytes, entry.to);
    AppendLittleEndian(bytes, entry.size);
    AppendLittleEndian(bytes, entry.checksum);
  }
  // The checksum is worked out before the append starts, so it covers everything but itself.
  AppendLittleEndian(bytes, Checksum(bytes));
  return bytes;
}

std::vector<SaveJournalEntry> DecodeSaveJournal(std::string_view bytes, const std::filesystem::path& path) {
  // The 16 are the count and the checksum, eight bytes each, so the shortest journal has 24 bytes
  // and no entries. The check also keeps the subtraction below from wrapping.
  if (bytes.size() < kSaveJournalMagic.size() + 16 || bytes.substr(0, kSaveJournalMagic.size()) != kSaveJournalMagic)
    throw std::runtime_error("the save journal \"" + path.string() + "\" is damaged: it has no journal header");
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  JournalReader reader(body, path);
  if (FromLittleEndian<uint64_t>(bytes.data() + body.size()) != Checksum(body))
    throw reader.Damaged("its checksum differs");
  const uint64_t count = reader.Number<uint64_t>();
  // No space is reserved from `count`: a count too large ends as "cut short" once the bytes run
  // out.
  std::vector<SaveJournalEntry> entries;
  for (uint64_t n = 0; n < count; ++n) {
    SaveJournalEntry entry;
    const auto kind = reader.Number<uint8_t>();
    if (kind != uint8_t(SaveJournalEntry::Kind::kReplace) && kind != uint8_t(SaveJournalEntry::Kind::kRename))
      throw reader.Damaged("an entry of unknown kind " + std::to_string(kind));
    entry.kind = SaveJournalEntry::Kind(kind);
    entry.folder = reader.Name();
    entry.from = reader.Name();
    entry.to = reader.Name();
    entry.size = reader.Number<uint64_t>();
    entry.checksum = reader.Number<uint64_t>();
    if (!StaysInRoot(entry.folder) || !IsPlainEntryName(entry.from) || !IsPlainEntryName(entry.to))
      throw reader.Damaged("it names a file outside its folder");
    entries.push_back(std::move(entry));
  }
  if (!reader.AtEnd()) throw reader.Damaged("bytes follow its entries");
  return entries;
}

// "a/b" goes from the root to "a" to "b", one Child per name; an empty folder skips the loop and
// gives the root.
AnchoredFolder FolderOfEntry(const AnchoredFolder& root, const SaveJournalEntry& entry) {
  AnchoredFolder folder = root;
  size_t start = 0;
  while (start < entry.folder.size()) {
    const size_t end = entry.folder.find('/', start);
    folder = folder.Child(std::string_view(entry.folder).substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folder;
}

}  // namespace world
