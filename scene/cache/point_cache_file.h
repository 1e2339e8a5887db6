#pragma once

// A PC2 point-cache file: "POINTCACHE2" and a NUL, int32 version 1, int32
// point count, float start frame, float sample rate, int32 sample count,
// then each sample's points as x, y, z floats (little-endian). Writing goes
// to a file beside the target that replaces it on Close. Sample offsets are
// 64-bit: samples beyond 2 GiB read back.

#include "scene/geometry/zev_cache_backends.h"

#include <cstdint>
#include <cstdio>
#include <string>

class PointCacheFile : public ZevPointCacheBackend {
public:
    // Makes the point-cache object open PC2 files through this class.
    static void Install();

    static constexpr int kHeaderSize = 32;
    // Samples larger than this are refused before any buffer is sized.
    static constexpr uint64_t kMaxSampleBytes = uint64_t(1) << 31;

    PointCacheFile() = default;
    ~PointCacheFile() override { Close(); }
    PointCacheFile(const PointCacheFile&) = delete;
    PointCacheFile& operator=(const PointCacheFile&) = delete;

    // Reading checks the header against the bytes the file holds.
    bool Open(const char* path, bool write) override;
    // Refuses negative counts and a rate not above 0.
    bool WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate) override;
    // pointCount must match the header's; it is set to it either way.
    bool ReadSample(int index, float* buffer, int& pointCount) override;
    // Only the next sample in order, below the sample count.
    bool WriteSample(int index, const float* values) override;
    // A written file replaces its target here; false when that failed.
    bool Close() override;
    // Closes a file being written without replacing its target.
    void Abandon();

    bool IsOpen() const { return mFile != nullptr; }
    int GetPointCount() const override { return mPointCount; }
    float GetStartFrame() const override { return mStartFrame; }
    float GetSampleRate() const override { return mSampleRate; }
    int GetSampleCount() const override { return mSampleCount; }

private:
    bool ReadHeader();
    uint64_t SampleBytes() const { return uint64_t(mPointCount) * 3u * sizeof(float); }

    std::FILE* mFile = nullptr;
    bool mWriting = false;
    bool mHeaderWritten = false;
    bool mFailed = false;
    std::string mPath;
    std::string mTempPath;
    int mPointCount = 0;
    float mStartFrame = 0.0f;
    float mSampleRate = 0.0f;
    int mSampleCount = 0;
    int mSamplesWritten = 0;
};
