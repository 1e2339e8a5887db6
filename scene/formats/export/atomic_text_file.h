#pragma once

// A text file written beside its final path and renamed over it only when
// everything was written, so a failed or interrupted save leaves the old
// file intact. Every write error is remembered. The file put in place has
// the replaced file's mode, or a new file's under the umask.

#include "scene/core/zev_file.h"
#include "scene/core/zev_string.h"

class ZevAtomicTextFile {
public:
    ZevAtomicTextFile() = default;
    ~ZevAtomicTextFile() { Abandon(); }
    ZevAtomicTextFile(const ZevAtomicTextFile&) = delete;
    ZevAtomicTextFile& operator=(const ZevAtomicTextFile&) = delete;

    // Creates the temporary file in the path's folder; false when it cannot.
    bool Open(const char* path);
    bool IsOpen() const { return mFile.IsOpen(); }
    // Written whole and closed, waiting for Place.
    bool IsPrepared() const { return mPrepared; }
    const char* GetPath() const { return mPath.Buffer(); }
    // The file written until Commit ("" when none is open); for writers
    // that write it through a stream of their own before committing.
    const char* GetTemporaryPath() const { return mTemporaryPath.Buffer(); }

    bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Write(const void* data, size_t size);
    bool HasFailed() const { return mFailed; }
    // The system's error (errno) of the first write, close or rename that
    // failed; 0 when none said. A failed Commit, Prepare, Place or Finish
    // leaves it in errno too, for callers that ask errno.
    int GetError() const { return mError; }

    // Flushes, closes and renames over the final path; false (and the
    // temporary file removed) after any write error.
    bool Commit();
    // Commit in two steps, for files that are put in place together: the
    // first flushes and closes the temporary file (false, and it removed,
    // after any write error), the second renames it over the final path.
    bool Prepare();
    bool Place();
    // Closes and removes the temporary file; the final path is untouched.
    void Abandon();
    // Commits when keep is set, else abandons; true when nothing was open
    // or the file was put in place.
    bool Finish(bool keep);

private:
    bool Discard();
    // Keeps errno as the first failure's error; false.
    bool Failed();

    ZevFile mFile;
    ZevString mPath;
    ZevString mTemporaryPath;
    bool mFailed = false;
    int mError = 0;
    bool mPrepared = false;
};

// Puts both files in place or neither: both are prepared before either
// replaces its old file, and when the first cannot be placed after the
// second was, the second's old file comes back. A file that was never
// opened is left out. False with both temporaries removed.
bool ZevPlaceTogether(ZevAtomicTextFile& first, ZevAtomicTextFile& second);
