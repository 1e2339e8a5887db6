#pragma once

// How a geometry cache reads and writes one data file at a time: a header
// (version, start and end time), then blocks of channel data, one per
// sampled time. The mode is fixed at construction; the object can be
// reopened on other files of the same cache.

#include "scene/formats/cache/cache_wide_string.h"

#include <cstdint>

class awCacheFileIO {
public:
    enum Mode : int32_t { kRead = 0, kWrite = 1, kAppend = 2 };

    explicit awCacheFileIO(int32_t mode) : mMode(mode) {}
    virtual ~awCacheFileIO() = default;
    awCacheFileIO(const awCacheFileIO&) = delete;
    awCacheFileIO& operator=(const awCacheFileIO&) = delete;

    virtual bool Open(const CacheWideString& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual bool ReadHeader() = 0;
    virtual bool WriteHeader(const CacheWideString& version, int32_t start, int32_t end) = 0;
    virtual void BeginBlock() = 0;
    virtual void EndBlock() = 0;
    virtual bool FindNextBlock() = 0;
    virtual void EndBlockRead() = 0;
    virtual bool WriteTime(int32_t time) = 0;
    virtual bool ReadTime(int32_t& time) = 0;
    // Blocks are stored in increasing time order; rewinds at most once.
    virtual bool SeekBlock(int32_t time, int32_t& found) = 0;
    // The element count of the channel data that follows; 0 when none.
    virtual uint32_t ReadSize() = 0;
    // Counts are elements: doubles, floats, integers or 3-vectors.
    virtual bool WriteDoubleArray(const double* data, uint32_t count) = 0;
    virtual bool ReadDoubleArray(double* dest, uint32_t count) = 0;
    virtual bool WriteFloatArray(const float* data, uint32_t count) = 0;
    virtual bool ReadIntArray(int32_t* dest, uint32_t count) = 0;
    virtual bool WriteIntArray(const int32_t* data, uint32_t count) = 0;
    virtual bool ReadFloatArray(float* dest, uint32_t count) = 0;
    virtual bool WriteDoubleVectorArray(const double* data, uint32_t count) = 0;
    virtual bool ReadDoubleVectorArray(double* dest, uint32_t count) = 0;
    virtual bool WriteFloatVectorArray(const float* data, uint32_t count) = 0;
    virtual bool ReadFloatVectorArray(float* dest, uint32_t count) = 0;
    virtual bool WriteChannelName(const CacheWideString& name) = 0;
    virtual bool FindChannel(const CacheWideString& name) = 0;
    virtual bool ReadChannelName(CacheWideString& name) = 0;
    virtual bool Rewind() = 0;
    // "mc" or "mcx", without the dot.
    virtual CacheWideString Extension() = 0;

    const CacheWideString& GetVersion() const { return mVersion; }
    int32_t GetMode() const { return mMode; }

protected:
    CacheWideString mVersion;
    int32_t mMode;
};
