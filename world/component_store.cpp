#include "world/component_store.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/anchored_folder.h"
#include "core/debug_log.h"
#include "core/durable_file.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "core/said_once.h"
#include "core/save_batch.h"
#include "world/checksum.h"
#include "world/little_endian.h"
#include "world/save_leftovers.h"

namespace {

constexpr std::string_view kJournalMagic = "CSJOURN1";
constexpr uint64_t kChunkSize = 12;
constexpr uint64_t kJournalFooter = 24;  // u64 index length, u64 record count, u64 checksum

// Reads little-endian values out of a byte string, refusing to run past it.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes(bytes) {}
  uint64_t Position() const { return position; }
  uint64_t Remaining() const { return bytes.size() - position; }
  template <class T>
  bool Take(T& value) {
    if (Remaining() < sizeof(T)) return false;
    value = world::FromLittleEndian<T>(bytes.data() + position);
    position += sizeof(T);
    return true;
  }
  bool Take(uint64_t length, std::string_view& out) {
    if (Remaining() < length) return false;
    out = bytes.substr(position, length);
    position += length;
    return true;
  }

 private:
  std::string_view bytes;
  uint64_t position = 0;
};

DamagedStoreFile Damaged(const std::filesystem::path& path, const std::string& what) { return {path, what}; }

void LogFileError(const std::string& action, const std::filesystem::path& path, int error) {
  DebugLog("component store: cannot " + action + " \"" + path.string() + "\": " + DescribeFileError(error));
}

// Said once for the file, however often its records are asked for.
void SayCutShort(const std::filesystem::path& path) {
  SayOnce("component store file \"" + path.string() +
          "\" is cut short: it ends before records its index names, and those are not read");
}

}  // namespace

ComponentStore OpenStoreOrAfresh(const AnchoredFolder& folder, const std::string& indexName,
                                 const std::string& dataName, std::string* setAside, std::string* damagedFile) {
  setAside->clear();
  // The journal, then the index: each may be set aside once.
  for (int tries = 0;; ++tries) {
    try {
      return ComponentStore(folder, indexName, dataName);
    } catch (const DamagedStoreFile& damaged) {
      if (tries == 2) throw;
      const std::string name = damaged.File().filename().string();
      if (damagedFile != nullptr && damagedFile->empty()) *damagedFile = name;
      std::vector<std::string> names{name};
      if (name == indexName) names.push_back(dataName);
      for (const std::string& file : names) {
        int error = 0;
        if (folder.KindOf(file) == AnchoredFolder::EntryKind::kFile &&
            !RenameFile(folder, file, file + ".damaged", &error))
          throw std::runtime_error(std::string(damaged.what()) + ", and it cannot be set aside: " +
                                   DescribeFileError(error));
      }
      SyncFolder(folder);
      *setAside += (setAside->empty() ? "" : " ") + std::string(damaged.what()) + ". It is kept as \"" + name +
                   ".damaged\" and the store starts afresh.";
    }
  }
}

DamagedStoreFile::DamagedStoreFile(std::filesystem::path damaged, const std::string& what)
    : std::runtime_error("the store file \"" + damaged.string() + "\" is damaged: " + what), file(std::move(damaged)) {}

// A journal of in-place rewrites. Layout: magic, then per rewrite its chunk
// offset (u32), length (u64) and bytes, then the index, its length (u64),
// the rewrite count (u64) and a checksum (u64) of everything before it.
// Written under a temporary name while the save goes on; renaming it to
// the journal path commits the save.
struct ComponentStore::Journal {
  struct Record {
    uint32_t chunkOffset;
    uint64_t at;  // where its bytes lie in the journal file
    uint64_t length;
  };

  ~Journal() {
    // A sealed journal that a region save committed is needed by the next opening.
    if (!committed && !committedElsewhere) folder.Unlink(name);
  }

  std::filesystem::path Path() const { return folder.PathOf(name); }

  AnchoredFolder folder;
  std::string name;
  DurableFile file;
  uint64_t size = 0;  // magic and records written so far
  world::WordChecksum hash;   // over those bytes
  std::vector<Record> records;
  bool committed = false;
  // Completed with the index and footer; writing more records undoes it.
  bool sealed = false;
  // A region save's commit point covers this sealed journal, which is still
  // under its temporary name: it may only be finished now.
  bool committedElsewhere = false;
  // The committed rewrites and index are in place; only the removal is left.
  bool applied = false;
  std::string index;  // the sealed or committed index, for finishing later
};

ComponentStore::ComponentStore(AnchoredFolder folder, std::string indexName, std::string dataName)
    : folder(std::move(folder)),
      indexName(std::move(indexName)),
      dataName(std::move(dataName)),
      indexPath(this->folder.PathOf(this->indexName)),
      dataPath(this->folder.PathOf(this->dataName)) {
  // The index and journals are read, and so refused, when they are links;
  // the data file is only read when a mask is loaded.
  const AnchoredFolder::EntryKind data = this->folder.KindOf(this->dataName);
  if (data != AnchoredFolder::EntryKind::kMissing && data != AnchoredFolder::EntryKind::kFile)
    throw std::runtime_error("the store's data file \"" + dataPath.string() + "\" is no plain file (a link or a folder)");
  RecoverFromJournal();
  LoadIndex();
  FindCutShortMasks();
}

ComponentStore::ComponentStore(const std::filesystem::path& indexPath, const std::filesystem::path& dataPath)
    : ComponentStore(AnchoredFolder(indexPath.has_parent_path() ? indexPath.parent_path() : std::filesystem::path(".")),
                     indexPath.filename().string(), dataPath.filename().string()) {}

ComponentStore::~ComponentStore() = default;
ComponentStore::ComponentStore(ComponentStore&&) noexcept = default;
ComponentStore& ComponentStore::operator=(ComponentStore&&) noexcept = default;

std::string ComponentStore::JournalName() const { return indexName + ".journal"; }

std::string ComponentStore::PreparedJournalName() const { return JournalName() + ".new"; }

std::filesystem::path ComponentStore::GetJournalPath() const { return folder.PathOf(JournalName()); }

std::filesystem::path ComponentStore::GetPreparedJournalPath() const { return folder.PathOf(PreparedJournalName()); }

void ComponentStore::LoadIndex() {
  std::string bytes;
  int error = 0;
  switch (ReadWholeFile(folder, indexName, bytes, &error)) {
    case ReadFileResult::kMissing:
      return;
    case ReadFileResult::kFailed:
      // Loading it as empty would let the next save wipe its masks.
      throw std::runtime_error("component store: cannot read \"" + indexPath.string() +
                               "\": " + DescribeFileError(error));
    case ReadFileResult::kRead:
      break;
  }
  ParseIndex(bytes, indexPath.string());
}

void ComponentStore::ParseIndex(const std::string& bytes, const std::string& source) {
  chunks.clear();
  dataEnd = 0;
  if (bytes.empty()) return;
  ByteReader reader(bytes);
  if (!reader.Take(dataEnd))
    throw Damaged(source, "it is too short to be an index (" + std::to_string(bytes.size()) + " bytes)");
  if (dataEnd > kMaxDataFileSize)
    throw Damaged(source, "its header is not a store's: it puts the end of the data past the 4 GiB a store file holds");
  while (reader.Remaining() > 0) {
    uint64_t mask = 0, count = 0;
    if (!reader.Take(mask) || !reader.Take(count))
      throw Damaged(source, "it ends in the middle of a record");
    if (count == 0) continue;
    if (count > reader.Remaining() / kChunkSize)
      throw Damaged(source, "a record lists more pieces of data than the file holds");
    std::vector<StoreChunk> list(count);
    bool emptyChunkSeen = false;
    for (StoreChunk& chunk : list) {
      reader.Take(chunk.offset);
      reader.Take(chunk.size);
      reader.Take(chunk.spare);
      if (uint64_t(chunk.offset) + chunk.size + chunk.spare > dataEnd)
        throw Damaged(source, "it places data past the end it gives its data file");
      // Writing fills chunks from the front, so bytes never follow an empty
      // chunk; reading stops at the first one and would miss them.
      if (chunk.size == 0)
        emptyChunkSeen = true;
      else if (emptyChunkSeen)
        throw Damaged(source, "its pieces of data are out of order");
    }
    chunks.emplace(mask, std::move(list));  // the first record of a mask wins
  }
  // Chunks never share bytes, so together they fit below the data end;
  // more would let a small index claim far more data than exists.
  uint64_t claimed = 0;
  for (const auto& [mask, list] : chunks)
    for (const StoreChunk& chunk : list) claimed += uint64_t(chunk.size) + chunk.spare;
  if (claimed > dataEnd)
    throw Damaged(source, "it claims more data than its data file holds");
  // Shared bytes would let saving one mask overwrite another's.
  std::vector<std::pair<uint64_t, uint64_t>> spans;  // [begin, end) of every chunk with room
  for (const auto& [mask, list] : chunks)
    for (const StoreChunk& chunk : list)
      if (uint64_t(chunk.size) + chunk.spare > 0)
        spans.emplace_back(chunk.offset, uint64_t(chunk.offset) + chunk.size + chunk.spare);
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second)
      throw Damaged(source, "two of its pieces of data claim the same bytes");
}

void ComponentStore::FindCutShortMasks() {
  if (dataEnd == 0) return;
  DurableFile file(folder, dataName, DurableFile::Mode::kRead);
  uint64_t present = 0;
  if (!file.IsOpen() || !file.GetSize(present)) present = 0;
  heldEnd = present;
  if (present >= dataEnd) return;
  missingFrom = present;
  missingTo = dataEnd;
  for (const auto& [mask, list] : chunks)
    for (const StoreChunk& chunk : list)
      if (chunk.size > 0 && uint64_t(chunk.offset) + chunk.size > present) cutShortMasks.insert(mask);
  // Said once, as the store opens, not at every read that fails.
  if (!cutShortMasks.empty()) ReportCutShortOnce();
}

void ComponentStore::ReportCutShortOnce() {
  if (cutShortReported) return;
  cutShortReported = true;
  ShowError("The store file \"" + dataPath.string() + "\" is cut short: it holds " + std::to_string(heldEnd) +
            " of the " + std::to_string(dataEnd) + " bytes its index lists, so what " +
            std::to_string(cutShortMasks.size()) +
            " of its kinds of things held past its end cannot be read; nothing is ever written there");
}

uint64_t ComponentStore::PhantomRoom(uint64_t except) const {
  uint64_t room = 0;
  for (uint64_t mask : cutShortMasks) {
    if (mask == except) continue;
    for (const StoreChunk& chunk : chunks.at(mask)) room += uint64_t(chunk.size) + chunk.spare;
  }
  return room;
}

void ComponentStore::MoveCutShortPastEnd() {
  uint64_t at = dataEnd;
  for (uint64_t mask : cutShortMasks) {
    for (StoreChunk& chunk : chunks.at(mask)) {
      const uint64_t room = uint64_t(chunk.size) + chunk.spare;
      if (room == 0) continue;
      chunk.offset = static_cast<uint32_t>(at);
      at += room;
    }
  }
  dataEnd = at;
}

std::vector<StoreChunk>& ComponentStore::GetChunks(uint64_t mask) { return chunks[mask]; }

uint64_t ComponentStore::GetDataSize(uint64_t mask) const {
  auto found = chunks.find(mask);
  if (found == chunks.end()) return 0;
  uint64_t size = 0;
  for (const StoreChunk& chunk : found->second) size += chunk.size;
  return size;
}

std::vector<uint64_t> ComponentStore::GetStoredMasks() const {
  std::vector<uint64_t> masks;
  for (const auto& [mask, list] : chunks)
    if (GetDataSize(mask) != 0) masks.push_back(mask);
  return masks;
}

bool ComponentStore::ReadChunk(DurableFile& file, const StoreChunk& chunk, char* out) {
  // Rewrites of this chunk not committed yet, oldest first; each covers a
  // prefix, so start from the newest one that covers the whole chunk.
  std::vector<const Journal::Record*> rewrites;
  if (journal)
    for (const Journal::Record& record : journal->records)
      if (record.chunkOffset == chunk.offset) rewrites.push_back(&record);
  size_t first = rewrites.size();
  while (first > 0 && rewrites[first - 1]->length < chunk.size) --first;
  bool covered = first > 0;
  if (covered) --first;

  if (!covered) {
    if (!file.IsOpen()) file = DurableFile(folder, dataName, DurableFile::Mode::kRead);
    if (!file.IsOpen() || !file.ReadAt(chunk.offset, out, chunk.size)) {
      if (file.IsOpen() && file.LastError() == ENODATA)
        SayCutShort(dataPath);
      else
        LogFileError("read " + std::to_string(chunk.size) + " bytes at offset " + std::to_string(chunk.offset) + " of",
                     dataPath, file.LastError());
      return false;
    }
  }
  for (size_t i = first; i < rewrites.size(); ++i) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(rewrites[i]->length, chunk.size));
    if (!journal->file.ReadAt(rewrites[i]->at, out, length)) {
      LogFileError("read", journal->Path(), journal->file.LastError());
      return false;
    }
  }
  return true;
}

bool ComponentStore::Read(uint64_t mask, void* buffer, uint64_t& size) {
  size = 0;
  uint64_t total = GetDataSize(mask);
  if (total == 0) return true;
  DurableFile file;
  char* out = static_cast<char*>(buffer);
  uint64_t read = 0;
  for (const StoreChunk& chunk : chunks[mask]) {
    if (chunk.size == 0) break;
    if (!ReadChunk(file, chunk, out)) return false;
    out += chunk.size;
    read += chunk.size;
  }
  if (read != total) {
    DebugLog("component store \"" + dataPath.string() + "\": mask " + std::to_string(mask) + " lists " +
             std::to_string(total - read) + " bytes after an empty chunk");
    return false;
  }
  size = total;
  return true;
}

bool ComponentStore::DataFileHolds(uint64_t mask) const {
  uint64_t needed = GetDataSize(mask);
  if (needed == 0) return true;
  // Said as the store opened.
  if (IsCutShort(mask)) return false;
  DurableFile file(folder, dataName, DurableFile::Mode::kRead);
  uint64_t present = 0;
  const bool sized = file.IsOpen() && file.GetSize(present);
  if (sized && needed <= present) return true;
  if (sized) {
    SayCutShort(dataPath);
    return false;
  }
  DebugLog("component store \"" + dataPath.string() + "\": its data file is missing or cannot be read");
  return false;
}

bool ComponentStore::Read(uint64_t mask, std::string& bytes) {
  bytes.clear();
  if (!DataFileHolds(mask)) return false;
  std::string buffer(GetDataSize(mask), '\0');
  uint64_t size = 0;
  bool read = Read(mask, buffer.data(), size);
  buffer.resize(size);
  bytes = std::move(buffer);
  return read;
}

bool ComponentStore::Write(uint64_t mask, const void* data, uint64_t length, float spareFactor) {
  if (journal && (journal->committed || journal->committedElsewhere)) {
    DebugLog("component store \"" + dataPath.string() + "\": an earlier save is unfinished; nothing written");
    return false;
  }
  // A save of records that did not change leaves the store clean.
  if (HoldsAlready(mask, data, length)) return true;
  const char* bytes = static_cast<const char*>(data);
  auto existing = chunks.find(mask);
  std::vector<StoreChunk> list = existing != chunks.end() ? existing->second : std::vector<StoreChunk>{};
  // What the data file lost of this mask is replaced, not rewritten: its
  // chunks reach past the file's end.
  const bool replacesCutShort = IsCutShort(mask);
  if (replacesCutShort) list.clear();
  // The bytes the data file lacked at opening stay unused: rewrites stop
  // before them, so the file never grows over other records kept there.
  for (StoreChunk& chunk : list) {
    const uint64_t end = uint64_t(chunk.offset) + chunk.size + chunk.spare;
    if (end <= missingFrom || chunk.offset >= missingTo) continue;
    const uint64_t room = chunk.offset < missingFrom ? missingFrom - chunk.offset : 0;
    chunk.size = static_cast<uint32_t>(std::min<uint64_t>(chunk.size, room));
    chunk.spare = static_cast<uint32_t>(room - chunk.size);
  }
  const bool othersCutShort = cutShortMasks.size() > (replacesCutShort ? 1u : 0u);
  // A chunk without room holds nothing; kept in front of an appended chunk
  // it would end the mask's data for every later read.
  std::erase_if(list, [](const StoreChunk& chunk) { return uint64_t(chunk.size) + chunk.spare == 0; });

  // Fill the existing chunks from the front; later chunks keep their room.
  std::vector<Overwrite> overwrites;
  uint64_t written = 0;
  for (StoreChunk& chunk : list) {
    uint64_t capacity = uint64_t(chunk.size) + chunk.spare;
    uint64_t n = std::min({length - written, capacity, uint64_t{std::numeric_limits<uint32_t>::max()}});
    if (n > 0) overwrites.push_back({chunk.offset, written, n});
    chunk.size = static_cast<uint32_t>(n);
    chunk.spare = static_cast<uint32_t>(capacity - n);
    written += n;
  }

  uint64_t rest = length - written;
  uint64_t spare = 0;
  if (rest > 0) {
    double wanted = double(rest) * double(spareFactor);
    spare = std::isfinite(wanted) && wanted > 0 ? uint64_t(std::min(wanted, double(kMaxDataFileSize))) : 0;
    // Records kept unreadable move past the appended bytes (see below).
    const uint64_t phantom = othersCutShort ? PhantomRoom(mask) : 0;
    if (rest > std::numeric_limits<uint32_t>::max() || spare > std::numeric_limits<uint32_t>::max() ||
        dataEnd + rest + spare + phantom > kMaxDataFileSize) {
      ShowError("component store \"" + dataPath.string() + "\": storing " + std::to_string(length) +
                " bytes for mask " + std::to_string(mask) +
                " would take the data file past 4 GiB, beyond its 32-bit offsets; nothing was written");
      return false;
    }
    DurableFile file(folder, dataName, DurableFile::Mode::kReadWriteCreate);
    // Placed at the known end, not the file's: bytes past it belong to no
    // committed index (an interrupted save) and may be overwritten.
    const char* from = bytes + written;
    bool appended = file.IsOpen() && file.WriteAt(dataEnd, from, rest) &&
                    file.WriteAt(dataEnd + rest, from, std::min(spare, rest));
    if (appended && spare > rest) {
      std::string zeros(spare - rest, '\0');
      appended = file.WriteAt(dataEnd + 2 * rest, zeros.data(), zeros.size());
    }
    if (!appended) return false;
  }

  if (!overwrites.empty() && !AddToJournal(overwrites, bytes)) return false;

  if (rest > 0) {
    list.push_back({static_cast<uint32_t>(dataEnd), static_cast<uint32_t>(rest), static_cast<uint32_t>(spare)});
    dataEnd += rest + spare;
    appendsUnsynced = true;
  }
  chunks[mask] = std::move(list);
  if (replacesCutShort) {
    ReportCutShortOnce();
    cutShortMasks.erase(mask);
  }
  if (rest > 0 && !cutShortMasks.empty()) {
    // The file now ends with the appended bytes, above the records it
    // lacks: those move past this end, where the file still holds nothing.
    ReportCutShortOnce();
    heldEnd = dataEnd;
    MoveCutShortPastEnd();
  }
  dirty = true;
  return true;
}

bool ComponentStore::HoldsAlready(uint64_t mask, const void* data, uint64_t length) {
  if (length == 0 || GetDataSize(mask) != length || IsCutShort(mask)) return false;
  std::string stored(length, '\0');
  uint64_t size = 0;
  return Read(mask, stored.data(), size) && size == length && std::memcmp(stored.data(), data, length) == 0;
}

bool ComponentStore::Write(uint64_t mask, std::string bytes, float spareFactor) {
  return Write(mask, bytes.data(), bytes.size(), spareFactor);
}

void ComponentStore::Erase(uint64_t mask) {
  if (IsCutShort(mask)) return;
  if (chunks.erase(mask) != 0) dirty = true;
}

bool ComponentStore::StartJournal() {
  auto started = std::make_unique<Journal>();
  started->folder = folder;
  started->name = PreparedJournalName();
  // Written over from the start; sealing cuts off what lies beyond.
  int error = 0;
  if (!TakeUpSpentJournal(folder, JournalName(), &error)) return false;
  started->file = DurableFile(folder, started->name, DurableFile::Mode::kReadWriteCreate);
  if (!started->file.IsOpen() || !started->file.WriteAt(0, kJournalMagic.data(), kJournalMagic.size())) return false;
  started->size = kJournalMagic.size();
  started->hash.Update(kJournalMagic);
  journal = std::move(started);
  return true;
}

bool ComponentStore::AddToJournal(const std::vector<Overwrite>& overwrites, const char* data) {
  if (!journal && !StartJournal()) return false;
  journal->sealed = false;

  // All of this write's rewrites or none of them.
  uint64_t size = journal->size;
  world::WordChecksum hash = journal->hash;
  std::vector<Journal::Record> added;
  for (const Overwrite& overwrite : overwrites) {
    std::string header;
    world::AppendLittleEndian(header, overwrite.chunkOffset);
    world::AppendLittleEndian(header, overwrite.length);
    std::string_view bytes(data + overwrite.from, overwrite.length);
    if (!journal->file.WriteAt(size, header.data(), header.size()) ||
        !journal->file.WriteAt(size + header.size(), bytes.data(), bytes.size())) return false;
    hash.Update(header);
    hash.Update(bytes);
    added.push_back({overwrite.chunkOffset, size + header.size(), overwrite.length});
    size += header.size() + bytes.size();
  }
  journal->size = size;
  journal->hash = hash;
  journal->records.insert(journal->records.end(), added.begin(), added.end());
  return true;
}

std::string ComponentStore::BuildIndex() const {
  std::string index;
  world::AppendLittleEndian(index, dataEnd);
  for (const auto& [mask, list] : chunks) {
    if (list.empty()) continue;
    world::AppendLittleEndian(index, mask);
    world::AppendLittleEndian(index, uint64_t(list.size()));
    for (const StoreChunk& chunk : list) {
      world::AppendLittleEndian(index, chunk.offset);
      world::AppendLittleEndian(index, chunk.size);
      world::AppendLittleEndian(index, chunk.spare);
    }
  }
  return index;
}

bool ComponentStore::SyncAppends() {
  if (!appendsUnsynced) return true;
  // The batch's sync covers them; no need to open the file for it.
  if (save_batch::LeavesSyncToBatch(dataPath)) {
    appendsUnsynced = false;
    return true;
  }
  DurableFile file(folder, dataName, DurableFile::Mode::kReadWriteCreate);
  if (!file.IsOpen() || !file.Sync()) return false;
  appendsUnsynced = false;
  return true;
}

bool ComponentStore::WriteIndex() {
  if (!dirty) return true;
  if (journal && journal->committedElsewhere && !journal->committed && !AdoptPreparedCommit()) return false;
  if (journal && journal->committed) return FinishCommittedJournal();
  std::string index = BuildIndex();
  if (!SyncAppends()) return false;

  if (!journal) {
    int error = 0;
    if (!ReplaceFileAtomically(folder, indexName, index, &error)) return false;
    return true;
  }
  return CommitJournal(index) && FinishCommittedJournal();
}

bool ComponentStore::PrepareCommit() {
  if (!dirty) return true;
  if (journal && (journal->committed || journal->committedElsewhere)) {
    DebugLog("component store \"" + dataPath.string() + "\": an earlier save is unfinished; nothing prepared");
    return false;
  }
  if (!SyncAppends()) return false;
  if (!journal && !StartJournal()) return false;
  return SealJournal(BuildIndex());
}

bool ComponentStore::HasPreparedCommit() const {
  return journal && journal->sealed && !journal->committed;
}

bool ComponentStore::HasUnfinishedCommit() const {
  return journal && (journal->committed || journal->committedElsewhere);
}

void ComponentStore::NoteCommitPoint() {
  if (HasPreparedCommit()) journal->committedElsewhere = true;
}

bool ComponentStore::AdoptPreparedCommit() {
  if (!journal || journal->committed) return true;
  NoteCommitPoint();
  if (!journal->committedElsewhere) return true;
  int error = 0;
  if (!RenameFile(folder, journal->name, JournalName(), &error)) return false;
  journal->committed = true;
  journal->name = JournalName();
  return true;
}

bool ComponentStore::SealJournal(const std::string& index) {
  std::string footer;
  world::AppendLittleEndian(footer, uint64_t(index.size()));
  world::AppendLittleEndian(footer, uint64_t(journal->records.size()));
  world::WordChecksum hash = journal->hash;
  hash.Update(index);
  hash.Update(footer);
  world::AppendLittleEndian(footer, hash.Final());

  DurableFile& file = journal->file;
  uint64_t end = journal->size + index.size() + footer.size();
  // Written at the records' end each time, so a failed try is simply redone.
  if (!file.WriteAt(journal->size, index.data(), index.size()) ||
      !file.WriteAt(journal->size + index.size(), footer.data(), footer.size()) || !file.Truncate(end) ||
      !file.Sync()) return false;
  journal->sealed = true;
  journal->index = index;
  return true;
}

bool ComponentStore::CommitJournal(const std::string& index) {
  if (!SealJournal(index)) return false;
  int error = 0;
  if (!RenameFile(folder, journal->name, JournalName(), &error)) return false;
  journal->committed = true;
  journal->name = JournalName();
  return true;
}

// Everything after the commit point but the journal's removal; each step
// may be redone while the journal is there.
bool ComponentStore::ApplyCommittedJournal() {
  if (journal->applied) return true;
  int error = 0;
  // The commit's rename must survive a crash before the data file changes.
  // A caller's commit point that names this journal makes it durable instead.
  if (!journal->committedElsewhere && !SyncFolder(folder, &error)) return false;
  // While the journal is there an opening redoes all of this, so the
  // index is written in place rather than replaced.
  if (!CopyRewritesIntoData() || !WriteIndexInPlace(journal->index)) return false;
  journal->applied = true;
  return true;
}

bool ComponentStore::CopyRewritesIntoData() {
  if (journal->records.empty()) return true;
  DurableFile data(folder, dataName, DurableFile::Mode::kReadWriteCreate);
  bool applied = data.IsOpen();
  for (const Journal::Record& record : journal->records) {
    if (!applied) break;
    applied = data.CopyFrom(journal->file, record.at, record.chunkOffset, record.length);
  }
  if (!applied || !data.Sync()) return false;
  return true;
}

bool ComponentStore::WriteIndexInPlace(const std::string& index) { return WriteFileInPlace(folder, indexName, index); }

bool ComponentStore::CommitInPlace() {
  if (!dirty) return true;
  if (HasUnfinishedCommit()) return WriteIndex();
  if (!SyncAppends()) return false;
  if (journal && !CopyRewritesIntoData()) return false;
  if (!WriteIndexInPlace(BuildIndex())) return false;
  journal.reset();  // never committed: its file goes
  return true;
}

bool ComponentStore::FinishCommittedJournal() {
  if (!ApplyCommittedJournal()) return false;
  int error = 0;
  if (!RetireJournal(folder, journal->name, &error)) return false;
  journal.reset();
  return true;
}

bool ComponentStore::ApplyUnfinishedCommit() {
  if (!HasUnfinishedCommit()) return true;
  if (!journal->committed && !AdoptPreparedCommit()) return false;
  return ApplyCommittedJournal();
}

void ComponentStore::RecoverFromJournal() {
  const std::filesystem::path journalPath = GetJournalPath();
  std::string bytes;
  int error = 0;
  switch (ReadWholeFile(folder, JournalName(), bytes, &error)) {
    case ReadFileResult::kMissing:
      return;
    case ReadFileResult::kFailed:
      throw std::runtime_error("component store: cannot read the journal of an interrupted save \"" +
                               journalPath.string() + "\": " + DescribeFileError(error));
    case ReadFileResult::kRead:
      break;
  }

  auto damaged = [&] { return Damaged(journalPath, "the record of an interrupted save is incomplete"); };
  std::string_view all(bytes);
  if (all.size() < kJournalMagic.size() + kJournalFooter || all.substr(0, kJournalMagic.size()) != kJournalMagic)
    throw damaged();
  std::string_view footer = all.substr(all.size() - kJournalFooter);
  uint64_t indexLength = world::FromLittleEndian<uint64_t>(footer.data());
  uint64_t count = world::FromLittleEndian<uint64_t>(footer.data() + 8);
  world::WordChecksum hash;
  hash.Update(all.substr(0, all.size() - 8));
  if (world::FromLittleEndian<uint64_t>(footer.data() + 16) != hash.Final()) throw damaged();
  if (indexLength > all.size() - kJournalMagic.size() - kJournalFooter) throw damaged();
  std::string_view records = all.substr(kJournalMagic.size(), all.size() - kJournalMagic.size() - kJournalFooter -
                                                                  indexLength);
  std::string index(all.substr(records.size() + kJournalMagic.size(), indexLength));
  ParseIndex(index, journalPath.string());

  // Every record is checked before the first rewrite, so a damaged journal
  // leaves the data file as it was.
  std::vector<std::pair<uint32_t, std::string_view>> rewrites;
  ByteReader reader(records);
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    uint64_t length = 0;
    std::string_view rewrite;
    if (!reader.Take(offset) || !reader.Take(length) || !reader.Take(length, rewrite)) throw damaged();
    // Rewrites stay inside the chunks, below the data end of the new index.
    if (uint64_t(offset) + length > dataEnd) throw damaged();
    rewrites.emplace_back(offset, rewrite);
  }
  if (reader.Remaining() != 0) throw damaged();

  // Finish the save: the rewrites, then the index, then drop the journal.
  DurableFile data(folder, dataName, DurableFile::Mode::kReadWriteCreate);
  bool finished = data.IsOpen();
  for (const auto& [offset, rewrite] : rewrites) {
    if (!finished) break;
    finished = data.WriteAt(offset, rewrite.data(), rewrite.size());
  }
  finished = finished && data.Sync() && ReplaceFileAtomically(folder, indexName, index, &error) &&
             RemoveFileDurably(folder, JournalName(), &error);
  if (!finished)
    throw std::runtime_error("component store: cannot finish the interrupted save of \"" + indexPath.string() +
                             "\"");
}
