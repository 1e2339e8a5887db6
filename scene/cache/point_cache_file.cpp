/*
 * Reads and writes PC2 point caches through one stdio file at a time. Reading validates the header
 * in Open and then seeks straight to any sample. Writing is strictly ordered: Open, one
 * WriteHeader, samples from 0 upward, then Close, which renames the temporary file over the
 * target. A failed write is remembered in mFailed, so that Close discards the temporary file
 * instead of publishing it.
 */
#include "scene/cache/point_cache_file.h"

#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace {

const char kMagic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};

// These helpers copy bytes with memcpy, so a field may lie at any address in the header buffer
// without alignment or aliasing trouble.
void PutInt(unsigned char* at, int32_t value) { std::memcpy(at, &value, 4); }
void PutFloat(unsigned char* at, float value) { std::memcpy(at, &value, 4); }
int32_t GetInt(const unsigned char* at)
{
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
float GetFloat(const unsigned char* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

ZevPointCacheBackend* NewPointCacheFile() { return new PointCacheFile(); }

} // namespace

void PointCacheFile::Install() { ZevSetPointCacheFactory(&NewPointCacheFile); }

bool PointCacheFile::Open(const char* path, bool write)
{
    // Closing comes before mPath changes, so a file still being written is renamed to its own
    // target and not to the new one.
    Close();
    if (!path || !*path)
        return false;
    mPath = path;
    mWriting = write;
    if (write) {
        mTempPath = mPath + ".tmp";
        mFile = std::fopen(mTempPath.c_str(), "wb");
        return mFile != nullptr;
    }
    mFile = std::fopen(path, "rb");
    if (!mFile)
        return false;
    if (!ReadHeader()) {
        Close();
        return false;
    }
    return true;
}

bool PointCacheFile::ReadHeader()
{
    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, mFile) != static_cast<size_t>(kHeaderSize))
        return false;
    // The twelfth byte, the text's terminator, is not examined.
    if (std::memcmp(header, kMagic, sizeof kMagic - 1) != 0 || GetInt(header + 12) != 1)
        return false;
    mPointCount = GetInt(header + 16);
    mStartFrame = GetFloat(header + 20);
    mSampleRate = GetFloat(header + 24);
    mSampleCount = GetInt(header + 28);
    // The comparison is negated so that a NaN rate is refused too. The point count is known to be
    // positive before SampleBytes casts it to unsigned, and the size limit admits at most
    // 178956970 points.
    if (mPointCount <= 0 || !(mSampleRate > 0.0f) || mSampleCount <= 0 || SampleBytes() > kMaxSampleBytes)
        return false;
    // Every announced sample must be present.
    if (fseeko(mFile, 0, SEEK_END) != 0)
        return false;
    const off_t size = ftello(mFile);
    if (size < 0)
        return false;
    // With 10 points and 5 samples this needs 32 + 120 x 5 = 632 bytes; extra bytes at the end are
    // accepted. The size limit keeps the 64-bit product from overflowing.
    const uint64_t needed = uint64_t(kHeaderSize) + SampleBytes() * uint64_t(mSampleCount);
    return uint64_t(size) >= needed;
}

bool PointCacheFile::WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate)
{
    // Only one header is accepted per opened file. Zero counts pass here, while ReadHeader refuses
    // them.
    if (!mFile || !mWriting || mHeaderWritten || pointCount < 0 || sampleCount < 0 || !(sampleRate > 0.0f))
        return false;
    mPointCount = pointCount;
    mSampleCount = sampleCount;
    mStartFrame = startFrame;
    mSampleRate = sampleRate;
    if (SampleBytes() > kMaxSampleBytes)
        return false;
    unsigned char header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    PutInt(header + 12, 1);
    PutInt(header + 16, pointCount);
    PutFloat(header + 20, startFrame);
    PutFloat(header + 24, sampleRate);
    PutInt(header + 28, sampleCount);
    mHeaderWritten = std::fwrite(header, 1, kHeaderSize, mFile) == static_cast<size_t>(kHeaderSize);
    mFailed = mFailed || !mHeaderWritten;
    return mHeaderWritten;
}

bool PointCacheFile::ReadSample(int index, float* buffer, int& pointCount)
{
    if (!mFile || mWriting || index < 0 || index >= mSampleCount || !buffer)
        return false;
    // A mismatch fails but reports the right count, so a caller can pass 0 to learn how large a
    // buffer to allocate and then call again.
    if (pointCount != mPointCount) {
        pointCount = mPointCount;
        return false;
    }
    // Sample 2 of a 10-point cache starts at 32 + 120 x 2 = 272.
    const uint64_t offset = uint64_t(kHeaderSize) + SampleBytes() * uint64_t(index);
    if (fseeko(mFile, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    const size_t values = size_t(mPointCount) * 3u;
    return std::fread(buffer, sizeof(float), values, mFile) == values;
}

bool PointCacheFile::WriteSample(int index, const float* values)
{
    // Samples are appended without seeking, so any index but the next one would put the data in
    // the wrong place.
    if (!mFile || !mWriting || !mHeaderWritten || !values || index != mSamplesWritten || index >= mSampleCount)
        return false;
    const size_t count = size_t(mPointCount) * 3u;
    if (std::fwrite(values, sizeof(float), count, mFile) != count) {
        mFailed = true;
        return false;
    }
    ++mSamplesWritten;
    return true;
}

void PointCacheFile::Abandon()
{
    // Marking the write as failed makes Close remove the temporary file and leave the target
    // alone.
    if (mFile && mWriting)
        mFailed = true;
    Close();
}

// The destructor ends here too, so a partly written file with a header still replaces its target
// unless Abandon was called.
bool PointCacheFile::Close()
{
    if (!mFile)
        return true;
    bool ok = true;
    if (mWriting) {
        // A short file would promise samples it lacks: the header keeps the
        // number actually written.
        if (mHeaderWritten && mSamplesWritten != mSampleCount) {
            unsigned char count[4];
            PutInt(count, mSamplesWritten);
            // Byte 28 is where WriteHeader put the sample count; with 100 announced and 40
            // written, 40 is stored there.
            ok = std::fseek(mFile, 28, SEEK_SET) == 0 && std::fwrite(count, 1, 4, mFile) == 4;
            mSampleCount = mSamplesWritten;
        }
        ok = ok && mHeaderWritten && !mFailed && std::fflush(mFile) == 0;
    }
    // fclose stands first so that it runs even after an earlier failure, and it precedes the
    // rename because it can still report a write error.
    ok = std::fclose(mFile) == 0 && ok;
    mFile = nullptr;
    if (mWriting) {
        if (ok)
            ok = std::rename(mTempPath.c_str(), mPath.c_str()) == 0;
        if (!ok)
            std::remove(mTempPath.c_str());
    }
    mWriting = false;
    mHeaderWritten = false;
    mFailed = false;
    mSamplesWritten = 0;
    return ok;
}
