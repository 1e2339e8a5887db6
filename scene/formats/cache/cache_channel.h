#pragma once

// One channel of a geometry cache: a named stream of samples of one data
// type, sampled regularly (start, end, a fixed rate) or irregularly (a
// sorted list of times), with an in-memory buffer of samples for the
// cache's read-ahead. A regular channel turns irregular once a time off
// its grid is added. Times are signed ticks.

#include "scene/core/zev_array.h"
#include "scene/formats/cache/cache_wide_string.h"

#include <cstdint>

class CacheSample {
public:
    explicit CacheSample(int32_t time) : mTime(time) {}
    virtual ~CacheSample() = default;
    virtual void* Data() const = 0;
    virtual double Value() const = 0;
    virtual uint32_t Count() const { return 0; }
    int32_t Time() const { return mTime; }

private:
    int32_t mTime;
};

class CacheDoubleSample : public CacheSample {
public:
    CacheDoubleSample(int32_t time, double value) : CacheSample(time), mValue(value) {}
    void* Data() const override { return nullptr; }
    double Value() const override { return mValue; }

private:
    double mValue;
};

// Each sample knows whether its data is its own: a copy is given back to
// ZevFree with the sample, a borrowed block never is.
class CacheArraySample : public CacheSample {
public:
    CacheArraySample(int32_t time, void* data, int32_t count, bool ownsData)
        : CacheSample(time), mData(data), mCount(count), mOwnsData(ownsData)
    {
    }
    ~CacheArraySample() override;
    CacheArraySample(const CacheArraySample&) = delete;
    CacheArraySample& operator=(const CacheArraySample&) = delete;
    void* Data() const override { return mData; }
    double Value() const override { return 0.0; }
    uint32_t Count() const override { return uint32_t(mCount); }
    bool OwnsData() const { return mOwnsData; }

private:
    void* mData;
    int32_t mCount;
    bool mOwnsData;
};

class CacheChannel {
public:
    enum DataType : int32_t {
        kUnknownData = 0,
        kDouble = 1,
        kDoubleArray = 2,
        kDoubleVectorArray = 3,
        kInt32Array = 4,
        kFloatArray = 5,
        kFloatVectorArray = 6,
    };
    enum Interpolation : int32_t { kNone = 0, kPrevious = 1, kNext = 2, kLinear = 3, kCubic = 4 };
    enum SamplingType : int32_t { kRegular = 0, kIrregular = 1 };

    CacheChannel(const CacheWideString& name, const CacheWideString& interpretation, int32_t type);
    virtual ~CacheChannel();
    CacheChannel(const CacheChannel&) = delete;
    CacheChannel& operator=(const CacheChannel&) = delete;

    // Bytes per element of the array types 2 to 6; 0 for the others.
    static int ElementSize(int32_t type);
    static bool IsArrayType(int32_t type) { return type >= kDoubleArray && type <= kFloatVectorArray; }

    bool NameEquals(const CacheWideString& text) const { return mName == text; }
    bool InterpretationEquals(const CacheWideString& text) const { return mInterpretation == text; }
    const CacheWideString& GetName() const { return mName; }
    const CacheWideString& GetInterpretation() const { return mInterpretation; }
    int32_t GetType() const { return mType; }
    int32_t GetInterpolation() const { return mInterpolation; }
    void SetInterpolation(int32_t mode) { mInterpolation = mode; }
    int32_t GetSamplingRate() const { return mSamplingRate; }
    void SetSamplingRate(int32_t rate) { mSamplingRate = rate; }
    int32_t GetStartTime() const { return mStartTime; }
    void SetStartTime(int32_t time) { mStartTime = time; }
    int32_t GetEndTime() const { return mEndTime; }
    void SetEndTime(int32_t time) { mEndTime = time; }
    int32_t GetSamplingType() const { return mSamplingType; }
    // Regular empties the times; start, end and rate stay.
    void SetSamplingType(int32_t type);
    bool IsRegular() const { return mSamplingType == kRegular; }

    bool IsEmpty() const;
    uint32_t SampleCount() const;
    bool SampleTime(uint32_t index, int32_t& time) const;
    bool HasTime(int32_t time) const;
    // The greatest sample time before t.
    bool PreviousTime(int32_t time, int32_t& previous) const;
    // The smallest sample time after t.
    bool NextTime(int32_t time, int32_t& next) const;
    void AddTime(int32_t time);
    bool CopyTimes(const CacheChannel& other);
    bool GetTimes(ZevArray<int32_t>& times) const;

    // copy: the data is copied into a block of the channel's own.
    bool StoreSample(void* data, uint32_t count, bool copy, int32_t time, bool addTime);
    void StoreValue(double value, int32_t time);
    bool BufferedData(int32_t time, void*& data, uint32_t& count) const;
    // Only a sample of exactly count elements is copied.
    bool CopyBufferedData(void* destination, uint32_t count, int32_t time) const;
    bool BufferedValue(int32_t time, double& value) const;
    bool FindBuffered(int32_t time, int& index) const;
    int BufferedCount() const { return mBuffer.GetCount(); }
    // The first sample, in time order, whose time is not listed.
    void EvictOneNotIn(const ZevArray<int32_t>& times);
    void ClearBuffer();

private:
    void AddListedTime(int32_t time);
    void InsertSample(CacheSample* sample);
    bool OnGrid(int32_t time) const;

    CacheWideString mName;
    CacheWideString mInterpretation;
    int32_t mType;
    int32_t mInterpolation;
    int32_t mSamplingType = kRegular;
    int32_t mSamplingRate = 0;
    int32_t mStartTime = 0;
    int32_t mEndTime = -1;
    ZevArray<CacheSample*> mBuffer;
    ZevArray<int32_t> mTimes;
};
