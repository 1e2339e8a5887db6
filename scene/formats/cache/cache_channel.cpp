#include "scene/formats/cache/cache_channel.h"

#include "scene/formats/cache/cache_allocation.h"

#include <cstring>

CacheArraySample::~CacheArraySample()
{
    if (mOwnsData)
        ZevFree(mData);
}

CacheChannel::CacheChannel(const CacheWideString& name, const CacheWideString& interpretation, int32_t type)
    : mName(name), mInterpretation(interpretation), mType(type),
      mInterpolation(type == kUnknownData || type == kInt32Array ? kPrevious : kLinear)
{
}

CacheChannel::~CacheChannel() { ClearBuffer(); }

int CacheChannel::ElementSize(int32_t type)
{
    switch (type) {
    case kDoubleArray:
        return 8;
    case kDoubleVectorArray:
        return 24;
    case kInt32Array:
    case kFloatArray:
        return 4;
    case kFloatVectorArray:
        return 12;
    default:
        return 0;
    }
}

void CacheChannel::SetSamplingType(int32_t type)
{
    mSamplingType = type;
    if (type == kRegular)
        mTimes.Clear();
}

bool CacheChannel::IsEmpty() const { return mSamplingType == kRegular ? mEndTime < mStartTime : mTimes.IsEmpty(); }

uint32_t CacheChannel::SampleCount() const
{
    if (mSamplingType != kRegular)
        return uint32_t(mTimes.GetCount());
    if (mEndTime < mStartTime)
        return 0;
    if (mEndTime == mStartTime)
        return 1;
    if (mSamplingRate > 0)
        return uint32_t((int64_t(mEndTime) - mStartTime) / mSamplingRate + 1);
    return 0;
}

bool CacheChannel::SampleTime(uint32_t index, int32_t& time) const
{
    const uint32_t count = SampleCount();
    if (index >= count)
        return false;
    if (count == 1)
        time = mStartTime;
    else if (mSamplingType != kRegular)
        time = mTimes[int(index)];
    else
        time = int32_t(int64_t(mStartTime) + int64_t(index) * mSamplingRate);
    return true;
}

bool CacheChannel::OnGrid(int32_t time) const
{
    return mSamplingRate != 0 && mStartTime <= time && time <= mEndTime &&
           (int64_t(time) - mStartTime) % mSamplingRate == 0;
}

bool CacheChannel::HasTime(int32_t time) const
{
    if (mSamplingType != kRegular)
        return mTimes.Find(time) >= 0;
    return (mStartTime == mEndTime && mEndTime == time) || OnGrid(time);
}

bool CacheChannel::PreviousTime(int32_t time, int32_t& previous) const
{
    if (time <= mStartTime)
        return false;
    if (time > mEndTime) {
        previous = mEndTime;
        return true;
    }
    if (mSamplingType != kRegular) {
        for (int i = 1; i < mTimes.GetCount(); ++i) {
            if (mTimes[i] >= time) {
                previous = mTimes[i - 1];
                return true;
            }
        }
        return false;
    }
    if (mSamplingRate <= 0)
        return false;
    const int64_t distance = int64_t(time) - mStartTime;
    int64_t steps = distance / mSamplingRate;
    if (distance % mSamplingRate == 0)
        --steps;
    previous = int32_t(mStartTime + steps * mSamplingRate);
    return true;
}

bool CacheChannel::NextTime(int32_t time, int32_t& next) const
{
    if (time < mStartTime) {
        next = mStartTime;
        return true;
    }
    if (time >= mEndTime)
        return false;
    if (mSamplingType != kRegular) {
        for (int32_t listed : mTimes) {
            if (listed > time) {
                next = listed;
                return true;
            }
        }
        return false;
    }
    if (mSamplingRate <= 0)
        return false;
    const int64_t distance = int64_t(time) - mStartTime;
    next = int32_t(mStartTime + (distance / mSamplingRate + 1) * mSamplingRate);
    return true;
}

void CacheChannel::AddListedTime(int32_t time)
{
    if (mTimes.IsEmpty()) {
        mStartTime = mEndTime = time;
    } else {
        if (time < mStartTime)
            mStartTime = time;
        if (time > mEndTime)
            mEndTime = time;
    }
    int at = 0;
    while (at < mTimes.GetCount() && mTimes[at] < time)
        ++at;
    if (at < mTimes.GetCount() && mTimes[at] == time)
        return;
    mTimes.InsertAt(at, &time);
}

void CacheChannel::AddTime(int32_t time)
{
    if (mSamplingType != kRegular) {
        AddListedTime(time);
        return;
    }
    if (mEndTime < mStartTime) {
        mStartTime = mEndTime = time;
        mSamplingRate = 0;
        return;
    }
    if (mEndTime == mStartTime) {
        if (time > mEndTime) {
            mEndTime = time;
            mSamplingRate = int32_t(int64_t(time) - mStartTime);
        } else if (time < mStartTime) {
            mStartTime = time;
            mSamplingRate = int32_t(int64_t(mEndTime) - time);
        }
        return;
    }
    if (mSamplingRate != 0 && int64_t(time) == int64_t(mEndTime) + mSamplingRate) {
        mEndTime = time;
        return;
    }
    if (mSamplingRate != 0 && int64_t(time) == int64_t(mStartTime) - mSamplingRate) {
        mStartTime = time;
        return;
    }
    if (OnGrid(time))
        return;
    // Off the grid: list every grid time, then the new one.
    const int32_t start = mStartTime;
    const int32_t end = mEndTime;
    const int32_t rate = mSamplingRate;
    mSamplingType = kIrregular;
    mTimes.Clear();
    if (rate > 0) {
        for (int64_t t = start; t <= end; t += rate)
            AddListedTime(int32_t(t));
    }
    AddListedTime(time);
}

bool CacheChannel::CopyTimes(const CacheChannel& other)
{
    if (mSamplingType == kRegular || other.mSamplingType == kRegular)
        return false;
    mTimes = other.mTimes;
    return true;
}

bool CacheChannel::GetTimes(ZevArray<int32_t>& times) const
{
    if (mSamplingType == kRegular)
        return false;
    times = mTimes;
    return true;
}

void CacheChannel::InsertSample(CacheSample* sample)
{
    int at = 0;
    while (at < mBuffer.GetCount() && mBuffer[at]->Time() < sample->Time())
        ++at;
    if (at < mBuffer.GetCount() && mBuffer[at]->Time() == sample->Time()) {
        CacheDestroy(mBuffer[at]);
        mBuffer[at] = sample;
        return;
    }
    mBuffer.InsertAt(at, &sample);
}

bool CacheChannel::StoreSample(void* data, uint32_t count, bool copy, int32_t time, bool addTime)
{
    void* kept = data;
    bool owned = false;
    if (copy && IsArrayType(mType)) {
        const size_t bytes = size_t(count) * size_t(ElementSize(mType));
        kept = ZevMalloc(bytes > 0 ? bytes : 1);
        if (!kept)
            return false;
        if (bytes > 0 && data)
            std::memcpy(kept, data, bytes);
        owned = true;
    }
    InsertSample(CacheCreate<CacheArraySample>(time, kept, int32_t(count), owned));
    if (addTime)
        AddTime(time);
    return true;
}

void CacheChannel::StoreValue(double value, int32_t time)
{
    InsertSample(CacheCreate<CacheDoubleSample>(time, value));
    AddTime(time);
}

bool CacheChannel::FindBuffered(int32_t time, int& index) const
{
    for (int i = 0; i < mBuffer.GetCount(); ++i) {
        if (mBuffer[i]->Time() == time) {
            index = i;
            return true;
        }
    }
    return false;
}

bool CacheChannel::BufferedData(int32_t time, void*& data, uint32_t& count) const
{
    int index = 0;
    if (!FindBuffered(time, index))
        return false;
    data = mBuffer[index]->Data();
    count = mBuffer[index]->Count();
    return true;
}

bool CacheChannel::CopyBufferedData(void* destination, uint32_t count, int32_t time) const
{
    int index = 0;
    if (!FindBuffered(time, index) || mBuffer[index]->Count() != count)
        return false;
    const size_t bytes = size_t(count) * size_t(ElementSize(mType));
    if (bytes > 0) {
        if (!destination || !mBuffer[index]->Data())
            return false;
        std::memcpy(destination, mBuffer[index]->Data(), bytes);
    }
    return true;
}

bool CacheChannel::BufferedValue(int32_t time, double& value) const
{
    int index = 0;
    if (!FindBuffered(time, index))
        return false;
    value = mBuffer[index]->Value();
    return true;
}

void CacheChannel::EvictOneNotIn(const ZevArray<int32_t>& times)
{
    for (int i = 0; i < mBuffer.GetCount(); ++i) {
        if (times.Find(mBuffer[i]->Time()) < 0) {
            CacheDestroy(mBuffer[i]);
            mBuffer.RemoveAt(i);
            return;
        }
    }
}

void CacheChannel::ClearBuffer()
{
    for (CacheSample* sample : mBuffer)
        CacheDestroy(sample);
    mBuffer.Clear();
}
