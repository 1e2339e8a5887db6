#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/anchored_folder.h"

class DurableFile;

// What a store throws for an index or journal whose bytes are no store's
// (damaged or written over), as against one that cannot be read or is
// reached through a link: the file it read and what is wrong, in words.
class DamagedStoreFile : public std::runtime_error {
 public:
  DamagedStoreFile(std::filesystem::path file, const std::string& what);
  const std::filesystem::path& File() const { return file; }

 private:
  std::filesystem::path file;
};

class ComponentStore;

// Opens the store of the files in the folder. An index or journal whose
// bytes are no store's is set aside rather than refused: renamed
// "<name>.damaged" (an index with its data file, which it alone describes),
// and the store starts afresh. `setAside` then says so in words ("...
// is damaged: ...; it is kept as ..."), else it is emptied; `damagedFile`,
// when given, gets the name of the damaged file. Throws as the store's
// constructor does for files that cannot be read or renamed.
ComponentStore OpenStoreOrAfresh(const AnchoredFolder& folder, const std::string& indexName,
                                 const std::string& dataName, std::string* setAside,
                                 std::string* damagedFile = nullptr);

// One chunk of a mask's bytes in a store's data file; also its 12-byte
// form in the index file.
struct StoreChunk {
  uint32_t offset = 0;
  uint32_t size = 0;   // bytes of the mask's data held here
  uint32_t spare = 0;  // reserved room right after them
};

static_assert(sizeof(StoreChunk) == 12);

// The stored bytes of every component mask of one component type in one
// region (or of the global components): a data file with the bytes and an
// index file saying where each mask's bytes lie. Bytes are rewritten in
// place while they fit and appended otherwise; the data file only grows.
//
// Saving is crash-safe. Write appends new chunks beyond the end that the
// index on disk knows, and records in-place rewrites in a journal file
// instead of the data file. WriteIndex commits: it flushes the appended
// bytes, completes the journal with the new index and renames it into
// place (the commit point), copies the rewrites into the data file,
// writes the index in place (the journal restores it after a crash) and
// sets the journal aside as spent (world/save_leftovers.h); without
// rewrites it replaces the index atomically. Opening a store
// whose journal is still there finishes that save first. An interrupted
// save therefore leaves either the old or the new content.
//
// File errors are not thrown by Write, Read and WriteIndex: they return
// false and log. When a commit fails after its commit point, the store
// refuses further writes until a WriteIndex finishes it (or the next
// opening does). The constructor throws DamagedStoreFile for a damaged
// index or journal and std::runtime_error for one that cannot be read,
// since saving over it would lose the masks it holds.
//
// A data file shorter than its index says leaves the masks whose bytes lie
// past its end unreadable. Writing such a mask replaces its chunks: the new
// bytes are appended, and nothing is ever written into the missing range.
// Growing the file over it would fill the missing bytes of the others with
// zeros, which would read back as valid data, so each append moves their
// chunks past the appended bytes, where the file still holds nothing: they
// stay unreadable (said once), and what is written reads back.
//
// Several stores can share one commit point (a region's save): each
// PrepareCommit seals its journal under the temporary name, the caller then
// makes its own single commit durable, and AdoptPreparedCommit plus
// WriteIndex finish each store. A sealed journal left under the temporary
// name is only taken up by an opening when the caller's commit says so.
class ComponentStore {
 public:
  // Chunk offsets are 32 bits: no data file grows past this.
  static constexpr uint64_t kMaxDataFileSize = uint64_t{1} << 32;

  // The store of the files `indexName` and `dataName` in the saved folder;
  // no file of it is reached through a link.
  ComponentStore(AnchoredFolder folder, std::string indexName, std::string dataName);
  // The same in the folder of the index path, which the data file shares.
  ComponentStore(const std::filesystem::path& indexPath, const std::filesystem::path& dataPath);
  // Drops rewrites that were never committed.
  ~ComponentStore();
  ComponentStore(ComponentStore&&) noexcept;
  ComponentStore& operator=(ComponentStore&&) noexcept;
  ComponentStore(const ComponentStore&) = delete;
  ComponentStore& operator=(const ComponentStore&) = delete;

  // The mask's chunk list; an empty one is inserted for a new mask.
  std::vector<StoreChunk>& GetChunks(uint64_t mask);
  // Sum of the sizes of the mask's chunks; 0 for an unknown mask.
  uint64_t GetDataSize(uint64_t mask) const;
  // Ascending; only masks with at least one stored byte.
  std::vector<uint64_t> GetStoredMasks() const;

  // Reads the mask's data into `buffer` (at least GetDataSize bytes) and
  // sets `size` to the bytes read. False, with `size` 0, unless every byte
  // was read; what the buffer holds then is undefined.
  bool Read(uint64_t mask, void* buffer, uint64_t& size);
  // The mask's data as bytes; false (and empty) when it cannot be read.
  // Nothing is allocated for data that the data file does not hold.
  bool Read(uint64_t mask, std::string& bytes);
  // Whether the data file is long enough for the mask's data, checked
  // before a caller allocates for it; logs when it is not.
  bool DataFileHolds(uint64_t mask) const;

  // Makes the first `length` bytes at `data` the mask's data. False, with
  // the store unchanged, when the bytes cannot be placed (the data file
  // would pass 4 GiB, or a file could not be written). Bytes the store
  // holds already change nothing: the store stays clean.
  bool Write(uint64_t mask, const void* data, uint64_t length, float spareFactor);
  bool Write(uint64_t mask, std::string bytes, float spareFactor);
  // Forgets the mask's chunks; their bytes stay in the data file. A mask
  // whose bytes the data file does not hold is kept.
  void Erase(uint64_t mask);
  // Whether the mask's bytes reach past the end of the data file as opened.
  bool IsCutShort(uint64_t mask) const { return cutShortMasks.contains(mask); }

  // Commits everything written since the last commit (see above); does
  // nothing unless the store is dirty. Once dirty, always rewrites.
  bool WriteIndex();

  // Seals everything written since the last commit (appends flushed, the
  // journal completed with the new index) without committing it; true with
  // nothing to do for a clean store. False when a file could not be
  // written or an earlier commit is still unfinished.
  bool PrepareCommit();
  bool HasPreparedCommit() const;
  // For a caller whose commit point covers the sealed journal: it becomes
  // the store's committed journal (a rename); from now on the store only
  // finishes it, through WriteIndex, which also retries a failed adoption.
  bool AdoptPreparedCommit();
  // Says only that the caller's commit point covering the sealed journal
  // is made; the store then finishes it, adopting it first (WriteIndex,
  // ApplyUnfinishedCommit).
  void NoteCommitPoint();
  // A commit made (by WriteIndex or a caller's commit point) but not yet
  // finished; WriteIndex finishes it.
  bool HasUnfinishedCommit() const;
  // Finishes such a commit but for removing its journal, which WriteIndex
  // then does: for a caller that makes the rewrites and the index durable
  // (one sync for many stores) before any journal goes. No per-file
  // ordering is needed here: while its journal is there, an opening redoes
  // the commit.
  bool ApplyUnfinishedCommit();

  // Commits without a journal: the rewrites straight into the data file,
  // then the index written in place. Only for a folder whose files load
  // only after a later durable step (core/save_batch.h, kFirstSave): a crash
  // on the way leaves a mixture. An unfinished earlier commit is finished
  // (WriteIndex) instead.
  bool CommitInPlace();

  bool IsDirty() const { return dirty; }
  uint64_t GetDataEnd() const { return dataEnd; }
  const AnchoredFolder& GetFolder() const { return folder; }
  const std::string& GetIndexName() const { return indexName; }
  const std::filesystem::path& GetIndexPath() const { return indexPath; }
  const std::filesystem::path& GetDataPath() const { return dataPath; }
  std::filesystem::path GetJournalPath() const;
  // Where a journal is written until its save commits.
  std::filesystem::path GetPreparedJournalPath() const;

 private:
  struct Journal;
  struct Overwrite {
    uint32_t chunkOffset;
    uint64_t from;  // position in the written data
    uint64_t length;
  };

  // Whether the mask's stored bytes are these `length` bytes (never for
  // none); a failed read says no.
  bool HoldsAlready(uint64_t mask, const void* data, uint64_t length);
  void LoadIndex();
  void FindCutShortMasks();
  void ReportCutShortOnce();
  // Room of the chunks of the masks past the data file's end, but `except`'s.
  uint64_t PhantomRoom(uint64_t except) const;
  void MoveCutShortPastEnd();
  void ParseIndex(const std::string& bytes, const std::string& source);
  void RecoverFromJournal();
  std::string BuildIndex() const;
  bool StartJournal();
  bool AddToJournal(const std::vector<Overwrite>& overwrites, const char* data);
  bool SyncAppends();
  bool SealJournal(const std::string& index);
  bool CommitJournal(const std::string& index);
  bool ApplyCommittedJournal();
  bool CopyRewritesIntoData();
  bool WriteIndexInPlace(const std::string& index);
  bool FinishCommittedJournal();
  bool ReadChunk(DurableFile& file, const StoreChunk& chunk, char* out);
  std::string JournalName() const;
  std::string PreparedJournalName() const;

  AnchoredFolder folder;
  std::string indexName;
  std::string dataName;
  // For messages.
  std::filesystem::path indexPath;
  std::filesystem::path dataPath;
  std::map<uint64_t, std::vector<StoreChunk>> chunks;
  bool dirty = false;
  uint64_t dataEnd = 0;
  // Masks with bytes past the data file's end at opening, and that end.
  std::set<uint64_t> cutShortMasks;
  uint64_t heldEnd = 0;
  // The bytes the data file lacked at opening: never written.
  uint64_t missingFrom = 0;
  uint64_t missingTo = 0;
  bool cutShortReported = false;
  // Appended bytes not flushed yet.
  bool appendsUnsynced = false;
  // In-place rewrites since the last commit; empty when there are none.
  std::unique_ptr<Journal> journal;
};
