/*
 * Lets several stores of one folder commit as a unit, with a checksummed list of store names as
 * the record of the commit. Sealing prepares the stores and writes that list under a partial name;
 * renaming it commits, and finishing makes the stores write their indexes before the list is
 * retired. After an interruption, recovery decodes the list and renames the sealed journals it
 * names, so the stores can complete them when they open. The steps share no memory: the files in
 * the folder and the stores' own state carry the progress, so their order matters.
 */
#include "world/region_journal.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "world/component_store.h"
#include "world/checksum.h"
#include "world/little_endian.h"
#include "world/save_commit.h"
#include "world/save_leftovers.h"

namespace world {

namespace {

constexpr std::string_view kMagic = "RGNJRNL1";

// Layout, little endian: magic, 64-bit count, a 32-bit length before each name, then a checksum of
// everything before it. One name of 5 bytes gives 8 + 8 + 4 + 5 + 8 = 33 bytes.
std::string Encode(const std::vector<std::string>& names) {
  std::string bytes(kMagic);
  AppendLittleEndian(bytes, uint64_t(names.size()));
  for (const std::string& name : names) {
    AppendLittleEndian(bytes, uint32_t(name.size()));
    bytes += name;
  }
  AppendLittleEndian(bytes, Checksum(bytes));
  return bytes;
}

std::vector<std::string> Decode(const std::string& bytes, const std::filesystem::path& path) {
  auto damaged = [&path](const std::string& what) {
    return std::runtime_error("region journal \"" + path.string() + "\" is damaged: " + what);
  };
  const std::string_view all(bytes);
  // The smallest journal is 24 bytes: magic, count and checksum. Checking this first keeps the
  // subtraction below from wrapping and the fixed reads inside the buffer.
  if (all.size() < kMagic.size() + 16 || all.substr(0, kMagic.size()) != kMagic) throw damaged("no journal header");
  const std::string_view body = all.substr(0, all.size() - 8);
  if (FromLittleEndian<uint64_t>(all.data() + body.size()) != Checksum(body)) throw damaged("its checksum differs");
  size_t at = kMagic.size();
  const uint64_t count = FromLittleEndian<uint64_t>(body.data() + at);
  at += 8;
  std::vector<std::string> names;
  for (uint64_t n = 0; n < count; ++n) {
    // `at` never passes the end of the body, so the unsigned difference cannot wrap, whereas
    // adding a huge length to `at` might. An overstated count ends here too.
    if (body.size() - at < 4) throw damaged("its list of stores is cut short");
    const uint32_t length = FromLittleEndian<uint32_t>(body.data() + at);
    at += 4;
    if (body.size() - at < length) throw damaged("its list of stores is cut short");
    std::string name(body.substr(at, length));
    at += length;
    // Recovery builds the file names it renames from these strings.
    if (!IsPlainEntryName(name)) throw damaged("it names a store outside its folder");
    names.push_back(std::move(name));
  }
  if (at != body.size()) throw damaged("bytes follow its list of stores");
  return names;
}

// Written over the spent region journal, when there is one.
bool WriteRegionJournal(const AnchoredFolder& folder, const std::string& name, const std::string& bytes) {
  if (!TakeUpSpentJournal(folder, kRegionJournalName)) return false;
  DurableFile file(folder, name, DurableFile::Mode::kReadWriteCreate);
  // A spent journal may be longer than the new one. Without the cut its old tail would stay, and
  // Decode, which takes the checksum from the last 8 bytes, would refuse the file.
  return file.IsOpen() && file.WriteAt(0, bytes.data(), bytes.size()) && file.Truncate(bytes.size()) && file.Sync();
}

}  // namespace

bool FinishStoreCommit(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores) {
  int error = 0;
  // Only a clean "missing" means nothing is pending; a failed lookup goes on as if a commit were.
  if (folder.KindOf(kRegionJournalName, &error) == AnchoredFolder::EntryKind::kMissing && error == 0) return true;
  int syncError = 0;
  // The region journal's rename is made durable before any store acts on it.
  bool finished = SyncFolder(folder, &syncError);
  // After the first failure the remaining stores are passed over and the region journal stays, so
  // a later call resumes with those still unfinished.
  for (ComponentStore* store : stores) {
    if (finished && store->HasUnfinishedCommit()) finished = store->WriteIndex();
  }
  if (!finished) return false;
  return DropRegionJournal(folder);
}

namespace {

std::string PartialRegionJournalName() { return std::string(kRegionJournalName) + ".new"; }

}  // namespace

bool SealStoreCommit(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores, bool& sealed) {
  sealed = false;
  std::vector<std::string> names;
  for (ComponentStore* store : stores) {
    if (!store->PrepareCommit()) return false;
    // Unchanged stores stay off the list; if all are unchanged, success is returned with `sealed`
    // still false.
    if (store->HasPreparedCommit()) names.push_back(store->GetIndexName());
  }
  if (names.empty()) return true;
  if (!WriteRegionJournal(folder, PartialRegionJournalName(), Encode(names))) return false;
  // The sealed journals and new data files must be found after a crash
  // once the region journal names them.
  if (!SyncFolder(folder)) return false;
  sealed = true;
  return true;
}

bool SealStoreCommitInto(SaveCommit& commit, const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores,
                         bool& sealed) {
  if (!SealStoreCommit(folder, stores, sealed)) return false;
  if (sealed) commit.StageRename(folder, PartialRegionJournalName(), kRegionJournalName);
  return true;
}

void NoteStoreCommitPoint(const std::vector<ComponentStore*>& stores) {
  for (ComponentStore* store : stores) store->NoteCommitPoint();
}

bool MakeStoreCommit(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores) {
  if (!RenameFile(folder, PartialRegionJournalName(), kRegionJournalName)) return false;
  // Committed: from here on the stores are only finished.
  NoteStoreCommitPoint(stores);
  return true;
}

bool ApplyStoreCommit(const std::vector<ComponentStore*>& stores) {
  for (ComponentStore* store : stores)
    if (!store->ApplyUnfinishedCommit()) return false;
  return true;
}

bool CommitStores(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores) {
  // While the old region journal stands, recovery would take newly sealed journals of the stores
  // it lists for committed ones.
  if (!FinishStoreCommit(folder, stores)) return false;
  bool sealed = false;
  if (!SealStoreCommit(folder, stores, sealed)) return false;
  if (!sealed) return true;
  return MakeStoreCommit(folder, stores) && FinishStoreCommit(folder, stores);
}

void RecoverStoreCommit(const AnchoredFolder& folder) {
  const std::filesystem::path journal = folder.PathOf(kRegionJournalName);
  std::string bytes;
  int error = 0;
  switch (ReadWholeFile(folder, kRegionJournalName, bytes, &error)) {
    case ReadFileResult::kMissing:
      RemoveSaveLeftovers(folder);
      return;
    case ReadFileResult::kFailed:
      throw std::runtime_error("cannot read the region journal \"" + journal.string() +
                               "\": " + DescribeFileError(error));
    case ReadFileResult::kRead:
      break;
  }
  bool moved = false;
  // The whole list is decoded before the first rename, so a damaged journal moves nothing.
  for (const std::string& name : Decode(bytes, journal)) {
    const std::string committed = name + ".journal";
    const std::string sealed = committed + ".new";
    // A store finished already has no sealed journal left.
    if (folder.KindOf(sealed) == AnchoredFolder::EntryKind::kMissing) continue;
    if (!RenameFile(folder, sealed, committed, &error))
      throw std::runtime_error("cannot take up the committed save \"" + folder.PathOf(sealed).string() +
                               "\": " + DescribeFileError(error));
    moved = true;
  }
  // The region journal itself stays until the stores have opened, so a crash here merely repeats
  // the recovery.
  if (moved && !SyncFolder(folder, &error))
    throw std::runtime_error("cannot flush the region folder \"" + folder.GetPath().string() +
                             "\": " + DescribeFileError(error));
  RemoveSaveLeftovers(folder);
}

bool DropRegionJournal(const AnchoredFolder& folder) { return RetireJournal(folder, kRegionJournalName); }

}  // namespace world
