/*
 * Turns the entity table into bytes and back. Writing gives one form: a header, 16-byte records in
 * the order they come, and a checksum at the end. Reading first decides by magic and size which of
 * two forms the bytes have, then compares the size with the promised number of records before it
 * walks them, so a decoder returns a whole table or throws.
 */
#include "world/entity_table_file.h"

#include <stdexcept>

#include "world/checksum.h"
#include "world/little_endian.h"

namespace world {

namespace {

constexpr std::string_view kMagic = "EIDX";
constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderSize = 16;  // magic, version, count, named
constexpr size_t kRecordSize = 16;
constexpr size_t kChecksumSize = 8;
constexpr size_t kOldEntrySize = 16;

std::runtime_error Damaged(const std::filesystem::path& path, const std::string& what) {
  return std::runtime_error("entity id table \"" + path.string() + "\" is damaged: " + what);
}

// Does not check bounds: the caller first makes sure that four bytes lie at `at`.
uint32_t U32At(std::string_view bytes, size_t at) { return FromLittleEndian<uint32_t>(bytes.data() + at); }

// Read as the older form, a file starting with the magic would promise
// about 1.5 billion entries: only a file of that many bytes is one.
bool IsCurrentForm(std::string_view bytes) {
  if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) return false;
  return bytes.size() != 4 + uint64_t{U32At(bytes, 0)} * kOldEntrySize;
}

EntityTableContent DecodeCurrent(std::string_view bytes, const std::filesystem::path& path) {
  if (bytes.size() < kHeaderSize + kChecksumSize)
    throw Damaged(path, "it holds " + std::to_string(bytes.size()) + " bytes, fewer than its header");
  // Tested before the checksum, so that a file of another version is reported as such and not as
  // damaged.
  const uint32_t version = U32At(bytes, 4);
  if (version != kVersion)
    throw std::runtime_error("entity id table \"" + path.string() + "\" is of version " + std::to_string(version) +
                             ", which this build cannot read (it reads version " + std::to_string(kVersion) + ")");
  const std::string_view body = bytes.substr(0, bytes.size() - kChecksumSize);
  if (FromLittleEndian<uint64_t>(bytes.data() + body.size()) != Checksum(body))
    throw Damaged(path, "its checksum differs");
  EntityTableContent content;
  content.count = U32At(bytes, 8);
  const uint32_t named = U32At(bytes, 12);
  // With 3 named ids the body must be 16 + 3 * 16 = 64 bytes. Tested before the reserve, so a
  // false number cannot ask for huge memory, and the loop below stays inside the body.
  if (body.size() != kHeaderSize + uint64_t{named} * kRecordSize)
    throw Damaged(path, "it names " + std::to_string(named) + " ids but holds " + std::to_string(bytes.size()) +
                            " bytes");
  content.named.reserve(named);
  uint32_t previous = 0;
  for (size_t at = kHeaderSize; at < body.size(); at += kRecordSize) {
    const uint32_t id = U32At(bytes, at);
    // Ids must rise strictly; as `previous` starts at 0, this also refuses id 0 and duplicates.
    if (id <= previous || id > content.count)
      throw Damaged(path, "id " + std::to_string(id) + " is out of order or beyond the " +
                              std::to_string(content.count) + " ids handed out");
    if (bytes[at + 6] != 0 || bytes[at + 7] != 0) throw Damaged(path, "the entry of id " + std::to_string(id) + " has stray bytes");
    EntityIdTableEntry entry;
    entry.regionX = static_cast<uint8_t>(bytes[at + 4]);
    entry.regionZ = static_cast<uint8_t>(bytes[at + 5]);
    entry.mask = FromLittleEndian<uint64_t>(bytes.data() + at + 8);
    content.named.emplace_back(id, entry);
    previous = id;
  }
  return content;
}

EntityTableContent DecodeOld(std::string_view bytes, const std::filesystem::path& path) {
  if (bytes.size() < 4)
    throw Damaged(path, "it holds " + std::to_string(bytes.size()) + " bytes, fewer than its 4-byte count");
  EntityTableContent content;
  content.earlierForm = true;
  content.count = U32At(bytes, 0);
  // A count of 2 needs exactly 4 + 2 * 16 = 36 bytes. The product is taken in 64 bits, so a large
  // count cannot wrap round to a small size.
  if (bytes.size() != 4 + uint64_t{content.count} * kOldEntrySize)
    throw Damaged(path, "its count promises " + std::to_string(content.count) + " entries but it holds " +
                            std::to_string(bytes.size()) + " bytes");
  content.named.reserve(content.count);
  for (uint32_t k = 0; k < content.count; ++k) {
    const char* at = bytes.data() + 4 + size_t{k} * kOldEntrySize;
    EntityIdTableEntry entry;
    entry.mask = FromLittleEndian<uint64_t>(at);
    entry.regionX = static_cast<uint8_t>(at[8]);
    entry.regionZ = static_cast<uint8_t>(at[9]);
    // The id is not stored but follows from the position: the first entry is id 1.
    content.named.emplace_back(k + 1, entry);  // padding is ignored
  }
  return content;
}

}  // namespace

// Does not sort or check: entries must come in rising id order, with ids from 1 to count, or
// DecodeCurrent refuses the result.
std::string EncodeEntityTable(const EntityTableContent& content) {
  std::string bytes(kMagic);
  bytes.reserve(kHeaderSize + content.named.size() * kRecordSize + kChecksumSize);
  AppendLittleEndian(bytes, kVersion);
  AppendLittleEndian(bytes, content.count);
  AppendLittleEndian(bytes, static_cast<uint32_t>(content.named.size()));
  for (const auto& [id, entry] : content.named) {
    AppendLittleEndian(bytes, id);
    bytes.push_back(static_cast<char>(entry.regionX));
    bytes.push_back(static_cast<char>(entry.regionZ));
    bytes.append(2, '\0');
    AppendLittleEndian(bytes, entry.mask);
  }
  // Must stay the last append: the sum covers the bytes written so far, and the reader looks for
  // it in the final 8.
  AppendLittleEndian(bytes, Checksum(bytes));
  return bytes;
}

EntityTableContent DecodeEntityTable(std::string_view bytes, const std::filesystem::path& path) {
  return IsCurrentForm(bytes) ? DecodeCurrent(bytes, path) : DecodeOld(bytes, path);
}

}  // namespace world
