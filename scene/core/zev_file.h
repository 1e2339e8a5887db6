#pragma once

// The toolkit's file: a C-library file opened from a UTF-8 path, or a user
// stream that an application hands over instead of a path. Every operation
// on a closed file gives its neutral result (0, null, false) and touches
// nothing.

#include "scene/core/zev_stream.h"
#include "scene/core/zev_string.h"

#include <cstdint>
#include <cstdio>

class ZevFile {
public:
    enum Mode {
        eClosed = 0,
        // "r": an existing file.
        eRead = 1,
        // "r+": an existing file.
        eReadWrite = 2,
        // "w": created or emptied.
        eWrite = 3,
        // "w+": created or emptied.
        eWriteRead = 4,
        // "a"
        eAppend = 5,
    };
    // Largest text that Print writes.
    static constexpr int kPrintBufferSize = 16384;

    ZevFile() = default;
    virtual ~ZevFile();
    ZevFile(const ZevFile&) = delete;
    ZevFile& operator=(const ZevFile&) = delete;

    // False for a null stream or while open; else the stream's Open(data).
    // The stream is not owned.
    virtual bool Open(ZevStream* stream, void* data);
    // False for a mode outside 1..5, a missing file in mode 1, a folder, or
    // while open. Text and binary files are the same here.
    virtual bool Open(const char* path, int mode, bool binary = true);
    // True when nothing is open; else whether the file or stream closed.
    virtual bool Close();
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int64_t offset, int origin = 0);
    virtual int64_t Tell();
    virtual uint64_t Read(void* buffer, uint64_t size);
    // One line with its end (ZevReadLine) or, with stopAtWhitespace, one
    // word of at most size - 1 bytes after skipped whitespace; null at the
    // end.
    virtual char* ReadString(char* buffer, int size, bool stopAtWhitespace = false);
    virtual uint64_t Write(const void* data, uint64_t size);
    // Not on streams; false without writing when the text does not fit in
    // kPrintBufferSize - 1 bytes. The text goes out through Write.
    virtual bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Plain files only.
    virtual bool Truncate(uint64_t size);
    // Plain files only: the end-of-file indicator.
    virtual bool EndOfFile();
    // Size in bytes; the position is left where it was.
    virtual int64_t GetSize();
    // Files kept in memory hand out their buffer here; a plain file leaves
    // the pointer as it is.
    virtual void GetMemoryBuffer(void** buffer);

    bool OpenStream(ZevStream* stream, void* data) { return Open(stream, data); }

    bool IsOpen() const { return mOpen; }
    // Set once a stream was opened; stays set after closing.
    bool IsStream() const { return mIsStream; }
    // The path while open, "" otherwise.
    const char* GetFilePathName() const { return mPath; }
    int GetFileMode() const { return mMode; }
    // The stream's error code or the file's error indicator; 0 when closed.
    int GetLastError();
    int GetError() { return GetLastError(); }
    void ClearError();

protected:
    FILE* mFile = nullptr;
    ZevStream* mStream = nullptr;
    bool mOpen = false;
    bool mIsStream = false;
    int mMode = eClosed;
    ZevString mPath;
};

// fopen of a UTF-8 path (either separator); the file is not inherited by
// child processes. Null on failure.
FILE* ZevFopen(const char* path, const char* mode);

// One line of at most size - 1 bytes, its end kept: an LF, a CR, or a CR LF
// pair when both fit (an LF that does not fit comes alone at the next call).
// Null when the file ended before any byte was read or size is below 2.
char* ZevReadLine(char* buffer, int size, FILE* file);
