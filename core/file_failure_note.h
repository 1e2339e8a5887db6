#pragma once

#include <filesystem>
#include <memory>

// Why a save failed, in terms the player can act on: while a note lives,
// the first error that a change of a file or folder under its folder met
// (a write, a flush, a rename, a removal, a new file or folder), on any
// thread, is kept. The durable file helpers of core report their failures
// here (core/durable_file.h, core/file_replace.h, core/anchored_folder.h).
class FileFailureNote {
 public:
  explicit FileFailureNote(const std::filesystem::path& folder);
  ~FileFailureNote();
  FileFailureNote(const FileFailureNote&) = delete;
  FileFailureNote& operator=(const FileFailureNote&) = delete;

  // errno of the first failure; 0 when nothing failed.
  int FirstError() const;
  // The file or folder it failed on.
  std::filesystem::path FirstPath() const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

// Keeps the failure in every live note whose folder holds the path; ENOENT
// (nothing there) is no failure of the disk and is not kept.
void NoteFileFailure(const std::filesystem::path& path, int error);
