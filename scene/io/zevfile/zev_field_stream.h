#pragma once

// The byte stream under every field file. A plain stream owns or borrows one
// file object (a disk file, plain or buffered, a user stream, or a memory
// block) and forwards every operation to it; a layer is a stream built over
// another one (the CRC check, the enciphering) and forwards to that one,
// adding its own behaviour. Callers see only the topmost layer.
//
// Stream objects live in blocks from the toolkit's allocation hooks: create
// them with new, and a layer that owns the one below deletes it.

#include "scene/core/zev_file.h"
#include "scene/core/zev_stream.h"

#include <cstddef>
#include <cstdint>

class ZevFieldStream {
public:
    enum Mode {
        eClosed = 0,
        eRead = 1,
        // Writing to a user stream.
        eWriteStream = 2,
        // Writing to a file.
        eWriteFile = 3,
    };

    // No file; startOffset is where this layer's own bytes begin (0 but for
    // the enciphering layer). A plain stream is (0, null, eClosed, true).
    ZevFieldStream(int64_t startOffset = 0, ZevFieldStream* inner = nullptr, int mode = eClosed,
                   bool ownsInner = true);
    // Destroys the inner layer when owned, then the file when owned.
    virtual ~ZevFieldStream();
    ZevFieldStream(const ZevFieldStream&) = delete;
    ZevFieldStream& operator=(const ZevFieldStream&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // ---- opening: a layer forwards to the one below and takes its mode;
    // a plain stream replaces any file it owns. False leaves eClosed.
    // A user stream, never buffered, positioned at 0: eRead when modeText
    // holds an 'r', else eWriteStream.
    virtual bool OpenStream(ZevStream* stream, void* streamData, const char* modeText);
    // fileMode 1..5 ("r", "r+", "w", "w+", "a"): through a BufferedFile of
    // cacheKb KB when cacheKb is above 0, else a plain file. eRead for mode
    // 1, else eWriteFile.
    virtual bool Open(const char* path, int fileMode, bool binary, int cacheKb);
    // Closes the layer below, or the file; the file object stays until the
    // stream is reopened or destroyed.
    virtual void Close();

    // ---- transfers: to the layer below, else to the file; with neither,
    // nothing happens and the answer is 0, false or null.
    virtual void Seek(int64_t offset, int origin);
    virtual int64_t Tell();
    virtual uint64_t Read(void* buffer, uint64_t size);
    virtual char* ReadString(char* buffer, int size, bool stopAtSpace);
    virtual uint64_t Write(const void* buffer, uint64_t size);
    // Formats at most 16383 characters and writes them through this
    // stream's Write, so every layer sees them; false unless open, or when
    // not all was written (a longer text is not written at all).
    virtual bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool Truncate(uint64_t size);
    virtual bool EndOfFile();
    virtual int64_t GetSize();
    // This layer's own file only (a memory file hands out its block).
    virtual void GetMemoryBuffer(void** buffer);

    // An owned MemoryFile over the caller's block; eRead.
    bool OpenMemory(void* buffer, int64_t size);
    // Uses an opened file without owning it. The mode follows the file's:
    // 1 gives eRead, 3 to 5 give eWriteFile, anything else ("r+" included)
    // eClosed. False only for a null file. A layer forwards it.
    bool AttachFile(ZevFile* file);

    // ---- answered by the file of the innermost layer
    // False when that layer has no file.
    bool IsOpen() const;
    int GetError();
    void ClearError();
    const char* GetFilePath() const;
    int GetFileMode() const;

    int GetMode() const { return mMode; }
    int64_t GetStartOffset() const { return mStartOffset; }
    ZevFieldStream* GetInner() const { return mInner; }
    // This layer's own file object, or null.
    ZevFile* GetFile() const { return mFile; }

protected:
    int64_t mStartOffset;
    ZevFieldStream* mInner;
    int mMode;
    ZevFile* mFile = nullptr;
    bool mOwnsInner;
    bool mOwnsFile = true;

private:
    // Drops the current file (destroying it when owned) for another.
    void SetFile(ZevFile* file, bool owned);
    const ZevFieldStream* Innermost() const;
};
