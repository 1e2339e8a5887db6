#include "scene/formats/zev7/zev7_binary_data.h"

#include <algorithm>
#include <cstring>

bool Zev7BlobSink::Begin(int totalSize)
{
    if (totalSize < 0)
        return false;
    mBlob = ZevBlob(totalSize);
    mWritten = 0;
    return mBlob.GetSize() == totalSize;
}

bool Zev7BlobSink::Write(const void* bytes, int count)
{
    if (count < 0 || count > mBlob.GetSize() - mWritten)
        return false;
    if (count > 0) {
        std::memcpy(static_cast<char*>(mBlob.GetWritableData()) + mWritten, bytes, static_cast<size_t>(count));
        mWritten += count;
    }
    return true;
}

bool ZevBlobChunkSource::NextChunk(const void*& piece, int& length, int maximum)
{
    if (!piece)
        mOffset = 0;
    const int remaining = mBlob.GetSize() - mOffset;
    if (remaining <= 0 || maximum <= 0) {
        length = 0;
        return false;
    }
    length = std::min(remaining, maximum);
    piece = static_cast<const char*>(mBlob.GetData()) + mOffset;
    mOffset += length;
    return true;
}
