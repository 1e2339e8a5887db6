#include "scene/formats/zev7/zev7_binary_data.h"

#include "scene/core/zev_path.h"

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

bool Zev7FileSink::Begin(int totalSize)
{
    if (totalSize < 0)
        return false;
    if (mFile.IsOpen())
        mFile.Close();
    const ZevString folder = ZevPathUtils::GetFolderName(mPath.Buffer());
    if (folder.Buffer()[0] != '\0' && !ZevPathUtils::CreateFolder(folder.Buffer()))
        return false;
    return mFile.Open(mPath.Buffer(), ZevFile::eWrite, true);
}

bool Zev7FileSink::Write(const void* bytes, int count)
{
    if (!mFile.IsOpen() || count < 0)
        return false;
    if (count == 0)
        return true;
    return mFile.Write(bytes, static_cast<uint64_t>(count)) == static_cast<uint64_t>(count);
}

bool Zev7FileSink::Close()
{
    return !mFile.IsOpen() || mFile.Close();
}

bool ZevFileChunkSource::NextChunk(const void*& piece, int& length, int maximum)
{
    length = 0;
    if (!piece) {
        mPosition = 0;
        mBufferStart = 0;
        mBuffer.clear();
    }
    if (maximum <= 0 || mPosition >= mSize)
        return false;
    const int buffered = static_cast<int>(mBuffer.size());
    if (mPosition < mBufferStart || mPosition >= mBufferStart + buffered) {
        // Refill with the largest multiple of the request that fits.
        const int fill = maximum >= kBufferSize ? kBufferSize : (kBufferSize / maximum) * maximum;
        const int wanted = std::min(fill, mSize - mPosition);
        mBuffer.resize(static_cast<size_t>(wanted));
        mBufferStart = mPosition;
        if (!mFile.Seek(mPosition, 0) || mFile.Read(mBuffer.data(), static_cast<uint64_t>(wanted)) != static_cast<uint64_t>(wanted)) {
            mBuffer.clear();
            return false;
        }
    }
    const int offset = mPosition - mBufferStart;
    length = std::min({maximum, static_cast<int>(mBuffer.size()) - offset, mSize - mPosition});
    piece = mBuffer.data() + offset;
    mPosition += length;
    return true;
}
