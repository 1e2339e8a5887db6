#pragma once

// Where binary data read from a file goes (a sink) and where binary data
// to be written comes from (a chunk source), so blob values and embedded
// files travel piece by piece instead of as one buffer.

#include "scene/core/zev_property_types.h"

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
