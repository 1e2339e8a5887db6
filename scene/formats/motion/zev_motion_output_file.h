#pragma once

// A motion file written through a C stream beside its final path and put in
// place only when the whole write succeeded, so a refused or failed write
// leaves the old file as it was and no partial file behind.

#include "scene/formats/export/atomic_text_file.h"

#include <cstdio>

class ZevMotionOutputFile {
public:
    // The stream of a new file beside path, opened with the C mode; null
    // when it cannot be made.
    std::FILE* Open(const char* path, const char* mode);
    bool IsOpen() const { return mTarget.IsOpen(); }
    // Closes the stream; with keep the file replaces the final path. False
    // after any write error or without keep (the new file removed); errno
    // then holds the failed call's error (0 without keep).
    bool Finish(std::FILE* stream, bool keep);
    // Closes both streams and puts both files in place, the second first,
    // or neither: the old files stay as they were when either fails.
    static bool FinishTogether(ZevMotionOutputFile& first, std::FILE* firstStream, ZevMotionOutputFile& second,
                               std::FILE* secondStream);

private:
    ZevAtomicTextFile mTarget;
};
