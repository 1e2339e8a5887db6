/*
 * Marks a world folder as unfinished while the world is being made, and later clears away the
 * folders that still carry the mark. MarkWorldUnfinished makes the folder and writes the marker
 * file. RemoveUnfinishedWorlds tests the folders under the saves with IsMarkedUnfinished and hands
 * the marked ones to RemoveWorldFolder, which empties the tree through open folder descriptors and
 * takes the marker last; DescribeSweep puts the outcome into words. LastSavedWorld stands apart
 * from this and picks the newest complete world.
 */
#include "world/unfinished_worlds.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_error.h"
#include "core/file_failure_note.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "world/world_loading.h"

namespace world {

namespace {

// Deeper than any save goes; a tree deeper still is not the game's.
constexpr int kDeepestFolder = 16;
constexpr std::uint64_t kLargestMarker = 4096;

// Returns false so that a caller can report and leave in one statement. Both out pointers may be
// null; the failure is noted either way.
bool Fail(int* error, std::filesystem::path* failed, const std::filesystem::path& path, int reason) {
  if (error) *error = reason;
  if (failed) *failed = path;
  NoteFileFailure(path, reason);
  return false;
}

// The entry names of the open folder, without "." and "..".
bool ListOpenFolder(int folder, std::vector<std::string>& names, int* error) {
  // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
  // the caller's stays open. The two share one read position: a second listing of the same open
  // folder would start where the first ended.
  const int listed = ::dup(folder);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    // Taken before close, which may overwrite errno. It holds the error of dup or of fdopendir,
    // whichever failed.
    if (error) *error = errno;
    if (listed >= 0) ::close(listed);
    return false;
  }
  int reason = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno that was cleared
    // beforehand tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      reason = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  if (reason != 0 && error) *error = reason;
  return reason == 0;
}

bool RemoveEntry(int folder, const std::filesystem::path& path, const std::string& name, int depth, int* error,
                 std::filesystem::path* failed);

// Removes everything in the open folder but `keep`.
bool RemoveContents(int folder, const std::filesystem::path& path, int depth, std::string_view keep, int* error,
                    std::filesystem::path* failed) {
  // The names are collected before anything is removed, because what readdir returns for a folder
  // that changes during the listing is not defined.
  std::vector<std::string> names;
  int reason = 0;
  if (!ListOpenFolder(folder, names, &reason)) return Fail(error, failed, path, reason);
  bool removed = true;
  // The name to keep counts for this folder only: RemoveEntry passes none on, so a file of the
  // same name deeper down is removed.
  for (const std::string& name : names) {
    if (name == keep) continue;
    // The rest goes even when one entry stays, so what stays is what failed.
    removed = RemoveEntry(folder, path, name, depth, removed ? error : nullptr, removed ? failed : nullptr) && removed;
  }
  return removed;
}

// A file or link goes at once (a link is never followed), a folder once
// everything in it has gone.
bool RemoveEntry(int folder, const std::filesystem::path& path, const std::string& name, int depth, int* error,
                 std::filesystem::path* failed) {
  const std::filesystem::path entry = path / name;
  if (const FileFault fault = AskFileFaultHook(FileOperation::kRemove, entry); fault.fail)
    return Fail(error, failed, entry, fault.error);
  // An entry that has vanished in the meantime counts as removed, here and for the folder below.
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  const int unlinkError = errno;
  // Linux says EISDIR for a folder; POSIX allows EPERM.
  if (unlinkError != EISDIR && unlinkError != EPERM) return Fail(error, failed, entry, unlinkError);
  // The depth is the entry's level below the world folder, whose direct entries have depth 1.
  // Folders down to level 15 are entered; one at level 16 is refused, even when empty.
  if (depth >= kDeepestFolder) return Fail(error, failed, entry, ELOOP);
  int reason = 0;
  FileDescriptor inner = OpenInFolder(folder, name, O_RDONLY | O_DIRECTORY, &reason);
  // EPERM can also mean a file that may not be deleted. Opening it as a folder then gives ENOTDIR,
  // which would hide the cause, so the error of unlinkat is reported instead.
  if (!inner.IsOpen()) return Fail(error, failed, entry, reason == ENOTDIR ? unlinkError : reason);
  if (!RemoveContents(inner.Get(), entry, depth + 1, {}, error, failed)) return false;
  inner = FileDescriptor();
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return Fail(error, failed, entry, errno);
  return true;
}

// The folders under `saves` with plain names, in name order; links left out.
std::vector<std::string> WorldFolders(const AnchoredFolder& saves) {
  std::vector<AnchoredFolder::Entry> entries;
  std::vector<std::string> names;
  saves.List(entries);
  for (const AnchoredFolder::Entry& entry : entries) {
    if (entry.kind == AnchoredFolder::EntryKind::kFolder && IsPlainEntryName(entry.name)) names.push_back(entry.name);
  }
  // The order fixes the sequence of removals and messages, and which world wins in LastSavedWorld
  // when two times are equal.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// "A", "A" and "B", "A", "B" and "C".
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += Quoted(names[i]);
  }
  return text;
}

}  // namespace

bool MarkWorldUnfinished(const std::filesystem::path& saves, std::string_view name, int* error) {
  // Checked before the name becomes part of a path that is created, so a refused name leaves the
  // disk untouched.
  if (!IsPlainEntryName(name)) return Fail(error, nullptr, saves / name, EINVAL);
  // The saves folder is the game's own, trusted as given.
  std::error_code madeError;
  std::filesystem::create_directories(saves, madeError);
  if (madeError) return Fail(error, nullptr, saves, madeError.value());
  const AnchoredFolder savesFolder(saves);
  const FileDescriptor at = savesFolder.Open(error);
  if (!at.IsOpen()) return false;
  const std::string entry(name);
  // The marker follows the folder at once: the folder's own flush waits
  // until the marker is durable, so a kill in between is as short as can be.
  const bool made = ::mkdirat(at.Get(), entry.c_str(), 0755) == 0;
  // An existing entry is no error: a folder already there gets the marker too, and `made` stays
  // false.
  if (!made && errno != EEXIST) return Fail(error, nullptr, saves / name, errno);
  if (!ReplaceFileAtomically(savesFolder.Child(name), kUnfinishedWorldFile, kUnfinishedWorldText, error)) {
    // Only a folder made by this call is taken back, and AT_REMOVEDIR removes it only while it is
    // empty.
    if (made) ::unlinkat(at.Get(), entry.c_str(), AT_REMOVEDIR);
    return false;
  }
  if (made && !AskFileFaultHook(FileOperation::kSync, saves).fail) ::fsync(at.Get());
  return true;
}

bool IsMarkedUnfinished(const AnchoredFolder& saves, std::string_view name) {
  if (!IsPlainEntryName(name)) return false;
  const AnchoredFolder world = saves.Child(name);
  if (world.KindOf(kUnfinishedWorldFile) != AnchoredFolder::EntryKind::kFile) return false;
  std::string text;
  // A marker that cannot be read or whose text differs in any way counts as no marker, so in doubt
  // the sweep keeps the world.
  return ReadWholeFile(world, kUnfinishedWorldFile, text, nullptr, kLargestMarker) == ReadFileResult::kRead &&
         text == kUnfinishedWorldText;
}

bool RemoveWorldFolder(const AnchoredFolder& saves, std::string_view name, int* error,
                       std::filesystem::path* failed) {
  const std::filesystem::path path = saves.PathOf(name);
  if (!IsPlainEntryName(name)) return Fail(error, failed, path, EINVAL);
  int reason = 0;
  const FileDescriptor at = saves.Open(&reason);
  // Without a saves folder there is no entry to remove, which is success like a missing entry.
  if (!at.IsOpen()) return reason == ENOENT ? true : Fail(error, failed, saves.GetPath(), reason);
  const std::string entry(name);
  const AnchoredFolder::EntryKind kind = saves.KindOf(name, &reason);
  // A missing kind together with an error means the entry could not be examined, which must not
  // pass for removed.
  if (kind == AnchoredFolder::EntryKind::kMissing) return reason == 0 ? true : Fail(error, failed, path, reason);
  if (kind != AnchoredFolder::EntryKind::kFolder) return RemoveEntry(at.Get(), saves.GetPath(), entry, 0, error, failed);

  const AnchoredFolder world = saves.Child(name);
  // A world cut short in its removal must not be left looking whole.
  if (!IsMarkedUnfinished(saves, name)) ReplaceFileAtomically(world, kUnfinishedWorldFile, kUnfinishedWorldText);
  FileDescriptor folder = OpenInFolder(at.Get(), entry, O_RDONLY | O_DIRECTORY, &reason);
  if (!folder.IsOpen()) return Fail(error, failed, path, reason);
  // On failure the marker is still in place, so a later sweep finds the world again and can retry.
  if (!RemoveContents(folder.Get(), path, 1, kUnfinishedWorldFile, error, failed)) return false;
  // Everything else is gone for good before the marker goes.
  ::fsync(folder.Get());
  if (!RemoveEntry(folder.Get(), path, kUnfinishedWorldFile, 1, error, failed)) return false;
  folder = FileDescriptor();
  // RemoveEntry opens and lists the folder once more, so anything that appeared in it since is
  // removed too before the folder itself goes.
  if (!RemoveEntry(at.Get(), saves.GetPath(), entry, 0, error, failed)) return false;
  ::fsync(at.Get());
  return true;
}

UnfinishedWorldSweep RemoveUnfinishedWorlds(const std::filesystem::path& saves) {
  UnfinishedWorldSweep sweep;
  const AnchoredFolder folder(saves);
  for (const std::string& name : WorldFolders(folder)) {
    if (!IsMarkedUnfinished(folder, name)) continue;
    UnremovedWorld unremoved{name, {}, 0};
    // The call fills the error and path of the record directly; on success the record is dropped.
    // One failure does not stop the sweep.
    if (RemoveWorldFolder(folder, name, &unremoved.error, &unremoved.failed)) {
      sweep.removed.push_back(name);
    } else {
      sweep.unremoved.push_back(std::move(unremoved));
    }
  }
  return sweep;
}

std::string DescribeSweep(const UnfinishedWorldSweep& sweep) {
  std::vector<std::string> parts;
  if (sweep.removed.size() == 1) {
    parts.push_back("The unfinished world " + Quoted(sweep.removed[0]) +
                    " was removed: its first save never completed");
  } else if (!sweep.removed.empty()) {
    parts.push_back("The unfinished worlds " + NameList(sweep.removed) +
                    " were removed: their first saves never completed");
  }
  for (const UnremovedWorld& world : sweep.unremoved) {
    parts.push_back("The unfinished world " + Quoted(world.name) + " could not be removed: " +
                    DescribeFileError(world.error) + ": " + world.failed.string());
  }
  std::string line;
  // The separator goes before each part but the first, so an empty sweep gives an empty line and
  // two parts give "first; second".
  for (const std::string& part : parts) line += (line.empty() ? "" : "; ") + part;
  return line;
}

std::string LastSavedWorld(const std::filesystem::path& saves) {
  std::string last;
  std::filesystem::file_time_type lastTime;
  for (const std::string& name : WorldFolders(AnchoredFolder(saves))) {
    if (CheckSavedWorld(saves / name).state != SavedWorldState::kComplete) continue;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(saves / name / "Component" / "entity.index", error);
    if (error) continue;
    // The empty name stands for "none yet": a file time may lie before the clock's epoch, which is
    // the initial lastTime, so the first candidate cannot be judged by comparison. Equal times
    // keep the earlier name.
    if (last.empty() || written > lastTime) {
      last = name;
      lastTime = written;
    }
  }
  return last;
}

}  // namespace world
