#pragma once

// Where binary data read from a file goes (a sink) and where binary data
// to be written comes from (a chunk source), so blob values and embedded
// files travel piece by piece instead of as one buffer.

#include "scene/core/zev_file.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_string.h"
#include "scene/processing/zev_confined_folder.h"

#include <vector>

class Zev7BinaryDataSink {
public:
    virtual ~Zev7BinaryDataSink() = default;
    virtual bool Begin(int totalSize) = 0;
    virtual bool Write(const void* bytes, int count) = 0;
};

// Fills a blob of exactly the announced size.
class Zev7BlobSink : public Zev7BinaryDataSink {
public:
    bool Begin(int totalSize) override;
    bool Write(const void* bytes, int count) override;
    const ZevBlob& GetBlob() const { return mBlob; }

private:
    ZevBlob mBlob;
    int mWritten = 0;
};

// Writes the data into a file inside a folder: embedded media extracted on
// reading. The target's sub-folders are made one name at a time, never
// through a link; a name that is absolute, has a drive part or a ".."
// piece is refused. The bytes go to a new file beside the target that
// Close renames over it, so a failed read leaves what the target held, and
// a sink dropped unfinished removes only its own file and the folders it
// made.
class Zev7FileSink : public Zev7BinaryDataSink {
public:
    // The folder must exist; the name's sub-folders are made.
    Zev7FileSink(const char* folder, const char* relativeName);
    ~Zev7FileSink() override;
    Zev7FileSink(const Zev7FileSink&) = delete;
    Zev7FileSink& operator=(const Zev7FileSink&) = delete;

    bool Begin(int totalSize) override;
    bool Write(const void* bytes, int count) override;
    // Puts the written file in place; false when the data or the rename
    // failed (the target is then as it was).
    bool Close();
    // Drops what was written: the target stays as it was.
    void Discard();
    // A relative name that stays inside its folder.
    static bool IsNameInsideFolder(const char* relativeName);

private:
    void RemoveMadeFolders();

    ZevString mFolder;
    ZevString mRelativeName;
    ZevString mFileName;
    ZevString mTemporary;
    ZevConfinedFolder mTarget;
    std::vector<ZevString> mMadeFolders;
    int mFd = -1;
    bool mFailed = false;
};

class Zev7ChunkSource {
public:
    virtual ~Zev7ChunkSource() = default;
    virtual int GetSize() const = 0;
    // Hands out the next piece of at most maximum bytes; a null piece
    // passed in starts again at the beginning. False when nothing is left.
    virtual bool NextChunk(const void*& piece, int& length, int maximum) = 0;
};

// Reads a copy of a blob piece by piece.
class ZevBlobChunkSource : public Zev7ChunkSource {
public:
    explicit ZevBlobChunkSource(const ZevBlob& blob) : mBlob(blob) {}
    int GetSize() const override { return mBlob.GetSize(); }
    bool NextChunk(const void*& piece, int& length, int maximum) override;

private:
    ZevBlob mBlob;
    int mOffset = 0;
};

// Reads a file of known size piece by piece through one reusable buffer,
// so embedding a large file never loads it whole.
class ZevFileChunkSource : public Zev7ChunkSource {
public:
    static constexpr int kBufferSize = 524288;

    // The file stays the caller's; it must be open for reading.
    ZevFileChunkSource(ZevFile& file, int size) : mFile(file), mSize(size) {}
    int GetSize() const override { return mSize; }
    bool NextChunk(const void*& piece, int& length, int maximum) override;

private:
    ZevFile& mFile;
    int mSize;
    // Stream position of the next byte handed out, and the bytes of the
    // stream from mBufferStart held in mBuffer.
    int mPosition = 0;
    int mBufferStart = 0;
    std::vector<char> mBuffer;
};
