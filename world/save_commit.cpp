#include "world/save_commit.h"

#include <errno.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/durable_file.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "core/folder_paths.h"
#include "world/checksum.h"
#include "world/save_leftovers.h"

namespace world {

namespace {

using EntryKind = AnchoredFolder::EntryKind;

std::string SealedJournalName() { return std::string(kSaveJournalName) + ".new"; }

bool IsThere(const AnchoredFolder& folder, const std::string& name) {
  return folder.KindOf(name) == EntryKind::kFile;
}

// Whether the file holds exactly the new bytes the entry describes.
bool HoldsNewBytes(const AnchoredFolder& folder, const SaveJournalEntry& entry) {
  DurableFile file(folder, entry.to, DurableFile::Mode::kRead);
  uint64_t size = 0;
  if (!file.IsOpen() || !file.GetSize(size) || size != entry.size) return false;
  constexpr uint64_t kPiece = uint64_t{1} << 20;
  std::string piece;
  WordChecksum checksum;
  for (uint64_t at = 0; at < size; at += kPiece) {
    piece.resize(static_cast<size_t>(std::min(kPiece, size - at)));
    if (!file.ReadAt(at, piece.data(), piece.size())) return false;
    checksum.Update(piece);
  }
  return checksum.Final() == entry.checksum;
}

[[noreturn]] void CannotTakeUp(const AnchoredFolder& folder, const std::string& name, int error) {
  throw std::runtime_error("cannot take up the interrupted save of \"" + folder.PathOf(name).string() +
                           "\": " + DescribeFileError(error));
}

void RenameOrThrow(const AnchoredFolder& folder, const std::string& from, const std::string& to) {
  int error = 0;
  if (!RenameFile(folder, from, to, &error)) CannotTakeUp(folder, to, error);
}

// After the commit point: every change made.
void RollForward(const AnchoredFolder& folder, const SaveJournalEntry& entry) {
  if (!IsThere(folder, entry.from)) return;
  if (entry.kind == SaveJournalEntry::Kind::kReplace && HoldsNewBytes(folder, entry)) {
    folder.Unlink(entry.from);  // the old bytes, swapped out
    return;
  }
  RenameOrThrow(folder, entry.from, entry.to);
}

// Before it: every file swapped in goes back; what was staged goes.
void RollBack(const AnchoredFolder& folder, const SaveJournalEntry& entry) {
  if (entry.kind != SaveJournalEntry::Kind::kReplace || !IsThere(folder, entry.from)) return;
  if (HoldsNewBytes(folder, entry)) {
    RenameOrThrow(folder, entry.from, entry.to);  // the old bytes back
    return;
  }
  folder.Unlink(entry.from);
}

void SyncFolders(const AnchoredFolder& root, const std::vector<SaveJournalEntry>& entries) {
  std::set<std::string> synced;
  for (const SaveJournalEntry& entry : entries) {
    if (!synced.insert(entry.folder).second) continue;
    const AnchoredFolder folder = FolderOfEntry(root, entry);
    int error = 0;
    if (!SyncFolder(folder, &error))
      throw std::runtime_error("cannot flush \"" + folder.GetPath().string() + "\": " + DescribeFileError(error));
  }
}

}  // namespace

void RecoverSaveCommit(const AnchoredFolder& root) {
  std::string bytes;
  int error = 0;
  switch (ReadWholeFile(root, kSaveJournalName, bytes, &error)) {
    case ReadFileResult::kFailed:
      throw std::runtime_error("cannot read the save journal \"" + root.PathOf(kSaveJournalName).string() +
                               "\": " + DescribeFileError(error));
    case ReadFileResult::kRead: {
      const std::vector<SaveJournalEntry> entries = DecodeSaveJournal(bytes, root.PathOf(kSaveJournalName));
      for (const SaveJournalEntry& entry : entries) RollForward(FolderOfEntry(root, entry), entry);
      SyncFolders(root, entries);
      // Left in place it is taken up again, which changes nothing more.
      RetireJournal(root, kSaveJournalName);
      break;
    }
    case ReadFileResult::kMissing:
      // A journal that cannot be read whole was cut short by the crash
      // before it was flushed: nothing was swapped under it yet.
      if (ReadWholeFile(root, SealedJournalName(), bytes) == ReadFileResult::kRead) {
        std::vector<SaveJournalEntry> entries;
        try {
          entries = DecodeSaveJournal(bytes, root.PathOf(SealedJournalName()));
        } catch (const std::runtime_error&) {
        }
        for (const SaveJournalEntry& entry : entries) RollBack(FolderOfEntry(root, entry), entry);
        SyncFolders(root, entries);
      }
      break;
  }
  // Only the journal's own leftover: the root may hold stores whose
  // journals a region journal there still names (world/region_journal.h).
  RemoveFileDurably(root, SealedJournalName());
}

SaveCommit::SaveCommit(AnchoredFolder folder) : root(std::move(folder)) {
  if (IsThere(root, kSaveJournalName) || IsThere(root, SealedJournalName())) {
    try {
      RecoverSaveCommit(root);
    } catch (const std::exception&) {
      failure = EIO;
    }
  }
  batch.emplace(root.GetPath());
  staging = std::make_unique<ReplaceStaging>(root.GetPath(), *this);
}

SaveCommit::~SaveCommit() {
  staging.reset();
  if (!IsCommitted()) Abandon();
}

bool SaveCommit::FolderBelowRoot(const AnchoredFolder& folder, std::string& relative) const {
  const std::filesystem::path below =
      AbsoluteNormal(folder.GetPath()).lexically_relative(AbsoluteNormal(root.GetPath()));
  const std::string text = below.generic_string();
  if (text.empty() || text == ".." || text.starts_with("../")) return false;
  relative = text == "." ? std::string() : text;
  return true;
}

bool SaveCommit::Stage(const AnchoredFolder& folder, const std::string& temporary, const std::string& target,
                       const std::vector<std::string_view>& pieces) {
  std::lock_guard lock(mutex);
  std::string relative;
  if (step != Step::kOpen || !FolderBelowRoot(folder, relative)) return false;
  SaveJournalEntry entry{SaveJournalEntry::Kind::kReplace, relative, temporary, target, 0, 0};
  WordChecksum checksum;
  for (std::string_view piece : pieces) {
    checksum.Update(piece);
    entry.size += piece.size();
  }
  entry.checksum = checksum.Final();
  const auto same = std::find_if(changes.begin(), changes.end(), [&](const Change& change) {
    return change.entry.kind == entry.kind && change.entry.folder == relative && change.entry.to == target;
  });
  if (same != changes.end()) {
    // Written again within the save: the later bytes count.
    same->folder.Unlink(same->entry.from);
    same->entry = std::move(entry);
    return true;
  }
  changes.push_back({std::move(entry), folder, false});
  return true;
}

void SaveCommit::StageRename(const AnchoredFolder& folder, std::string from, std::string to) {
  std::lock_guard lock(mutex);
  std::string relative;
  if (step != Step::kOpen || !FolderBelowRoot(folder, relative)) {
    failure = failure != 0 ? failure : EINVAL;
    return;
  }
  changes.push_back({{SaveJournalEntry::Kind::kRename, relative, std::move(from), std::move(to), 0, 0}, folder, false});
}

void SaveCommit::OnCommitted(std::function<void()> step) { committedSteps.push_back(std::move(step)); }

void SaveCommit::OnAbandoned(std::function<void()> step) { abandonedSteps.push_back(std::move(step)); }

bool SaveCommit::Fail(int* error, int reason) {
  if (failure == 0) failure = reason != 0 ? reason : EIO;
  if (error) *error = failure;
  return false;
}

bool SaveCommit::Seal(int* error) {
  // Nothing is staged once the journal is written: it would be left out.
  staging.reset();
  {
    std::lock_guard lock(mutex);
    if (step != Step::kOpen) return Fail(error, EINVAL);
    step = Step::kSealed;
  }
  if (failure != 0) return Fail(error, failure);
  // A save that changes no file has nothing to commit.
  if (changes.empty()) return true;
  std::vector<SaveJournalEntry> entries;
  entries.reserve(changes.size());
  for (const Change& change : changes) entries.push_back(change.entry);
  const std::string bytes = EncodeSaveJournal(entries);
  int reason = 0;
  if (!TakeUpSpentJournal(root, kSaveJournalName, &reason)) return Fail(error, reason);
  DurableFile journal(root, SealedJournalName(), DurableFile::Mode::kReadWriteCreate);
  journalWritten = true;
  if (!journal.IsOpen() || !journal.WriteAt(0, bytes.data(), bytes.size()) || !journal.Truncate(bytes.size()) ||
      !journal.Sync())
    return Fail(error, journal.LastError());
  // The journal, and every file it names, is found after a crash from here on.
  if (!batch->Sync(&reason)) return Fail(error, reason);
  for (Change& change : changes) {
    if (change.entry.kind != SaveJournalEntry::Kind::kReplace || !IsThere(change.folder, change.entry.to)) continue;
    if (ExchangeFiles(change.folder, change.entry.from, change.entry.to, &reason)) {
      change.exchanged = true;
    } else if (reason != EINVAL) {
      return Fail(error, reason);
    }
    // Where files cannot be swapped, the new one is renamed after the commit point.
  }
  return true;
}

bool SaveCommit::MakeCommitPoint(int* error) {
  if (step != Step::kSealed) return Fail(error, failure != 0 ? failure : EINVAL);
  int reason = 0;
  if (journalWritten && !RenameFile(root, SealedJournalName(), kSaveJournalName, &reason)) return Fail(error, reason);
  // Renamed, the journal counts as made: an opening that finds it finishes
  // the save, so nothing it needs may go now, even when the sync fails.
  step = Step::kCommitted;
  for (const auto& committed : committedSteps) committed();
  if (journalWritten && !batch->Sync(&reason)) return Fail(error, reason);
  return true;
}

bool SaveCommit::Apply(int* error) {
  if (!IsCommitted()) return Fail(error, EINVAL);
  bool applied = true;
  int reason = 0;
  for (const Change& change : changes) {
    const SaveJournalEntry& entry = change.entry;
    if (change.exchanged) {
      applied = RemoveFileDurably(change.folder, entry.from, &reason) && applied;
    } else if (IsThere(change.folder, entry.from)) {
      applied = RenameFile(change.folder, entry.from, entry.to, &reason) && applied;
    }
  }
  return applied || Fail(error, reason);
}

bool SaveCommit::Sync(int* error) {
  int reason = 0;
  return batch->Sync(&reason) || Fail(error, reason);
}

bool SaveCommit::Finish(int* error) {
  if (!IsCommitted()) return Fail(error, EINVAL);
  int reason = 0;
  // Left in place, the journal is taken up again by the next save or
  // opening, which changes nothing more.
  if (journalWritten && (!RetireJournal(root, kSaveJournalName, &reason) || !batch->Commit(&reason)))
    return Fail(error, reason);
  step = Step::kFinished;
  return true;
}

bool SaveCommit::Commit(int* error) {
  if (!Seal(error) || !MakeCommitPoint(error)) return false;
  const bool applied = Apply(error);
  if (applied) Finish(error);
  return true;
}

void SaveCommit::Abandon() {
  step = Step::kAbandoned;
  // What cannot be put back here the next opening puts back, as after a
  // crash: the journal that tells it how stays then.
  bool restored = true;
  for (const Change& change : changes) {
    const SaveJournalEntry& entry = change.entry;
    if (entry.kind != SaveJournalEntry::Kind::kReplace) continue;
    if (change.exchanged)
      restored = RenameFile(change.folder, entry.from, entry.to) && restored;
    else
      change.folder.Unlink(entry.from);
  }
  if (journalWritten && restored) RemoveFileDurably(root, SealedJournalName());
  for (auto abandoned = abandonedSteps.rbegin(); abandoned != abandonedSteps.rend(); ++abandoned) (*abandoned)();
}

}  // namespace world
