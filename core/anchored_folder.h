#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_descriptor.h"

// A folder of saved data, reached from a root folder one plain name at a
// time and never through a symbolic link. The root is the game's own folder
// (its path is trusted as given, links in it followed); every use opens it
// and then each folder below with O_NOFOLLOW, and files in the folder are
// opened the same way (see the AnchoredFolder forms of core/durable_file.h,
// core/file_read.h and core/file_replace.h). Where the kernel has openat2,
// the walk below the root is one call that refuses links at every step. A link where a folder or file
// belongs fails with ELOOP, so a damaged or downloaded save cannot make the
// game read, write or remove anything outside it.
//
// A value: nothing stays open between uses, and copies are independent.
class AnchoredFolder {
 public:
  enum class EntryKind { kMissing, kFile, kFolder, kOther };
  struct Entry {
    std::string name;
    EntryKind kind = EntryKind::kOther;  // links are kOther
  };

  // The current folder.
  AnchoredFolder() : AnchoredFolder(std::filesystem::path(".")) {}
  // The folder `root` itself.
  explicit AnchoredFolder(std::filesystem::path root);

  // The folder `name` inside this one. Throws std::invalid_argument unless
  // the name is one plain entry name.
  AnchoredFolder Child(std::string_view name) const;

  // For messages and the fault hook.
  const std::filesystem::path& GetPath() const { return path; }
  std::filesystem::path PathOf(std::string_view name) const { return path / name; }

  // Opens the folder for reading; not open, with `error` set, when it (or a
  // folder on the way from the root) is missing, no folder or a link.
  FileDescriptor Open(int* error = nullptr) const;
  // Opens the file `name` in the folder, never through a link (ELOOP), the
  // way OpenInFolder does; `flags` are open(2) flags.
  FileDescriptor OpenFile(std::string_view name, int flags, int* error = nullptr) const;
  // Makes the folder when it is missing (one level: its parent must exist)
  // and flushes the parent's entry when it was made (a failed flush is not
  // an error). True when the folder is there now; false, with `error` set,
  // when it could not be made or something else (a link: ELOOP, a file)
  // stands in its place.
  bool Create(int* error = nullptr, bool* made = nullptr) const;
  // The entries of the folder, without "." and "..", in the order the file
  // system lists them.
  bool List(std::vector<Entry>& entries, int* error = nullptr) const;
  // What stands under the name in the folder, links not followed; kMissing
  // also when the folder itself cannot be opened (`error` then set).
  EntryKind KindOf(std::string_view name, int* error = nullptr) const;
  // Removes the file `name` (no flush, no fault hook); a missing file counts
  // as removed. A folder under the name is left alone.
  bool Unlink(std::string_view name, int* error = nullptr) const;

 private:
  std::filesystem::path root;
  FileDescriptor OpenRoot(int* error) const;

  std::vector<std::string> names;  // below the root, each one plain name
  std::string below;               // the same names joined by '/'
  std::filesystem::path path;
};

// Opens `name` in the open folder `folder` without following a link there;
// a link gives ELOOP. `flags` are open(2) flags.
FileDescriptor OpenInFolder(int folder, std::string_view name, int flags, int* error = nullptr);
