#pragma once

// A contiguous array of elements that grows by half its capacity (at
// least to the count asked for), moving its elements into the new block.
// Storage comes from the toolkit's allocation hooks.

#include "scene/core/zev_alloc.h"

#include <new>
#include <utility>

template <typename T>
class ZevGrowArray {
public:
    ZevGrowArray() = default;
    ~ZevGrowArray() { Clear(); }
    ZevGrowArray(const ZevGrowArray&) = delete;
    ZevGrowArray& operator=(const ZevGrowArray&) = delete;

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    T& operator[](int index) { return mElements[index]; }
    const T& operator[](int index) const { return mElements[index]; }

    // False, with nothing added, when no storage can be had.
    bool Append(const T& value)
    {
        if (mCount == mCapacity && !Grow(mCount + 1))
            return false;
        new (&mElements[mCount]) T(value);
        ++mCount;
        return true;
    }

    void Clear()
    {
        for (int i = 0; i < mCount; ++i)
            mElements[i].~T();
        ZevFree(mElements);
        mElements = nullptr;
        mCount = 0;
        mCapacity = 0;
    }

private:
    bool Grow(int required)
    {
        const int grown = mCapacity + mCapacity / 2;
        const int capacity = grown > required ? grown : required;
        T* elements = static_cast<T*>(ZevMalloc(static_cast<size_t>(capacity) * mElementSize));
        if (!elements)
            return false;
        for (int i = 0; i < mCount; ++i) {
            new (&elements[i]) T(std::move(mElements[i]));
            mElements[i].~T();
        }
        ZevFree(mElements);
        mElements = elements;
        mCapacity = capacity;
        return true;
    }

    T* mElements = nullptr;
    int mCount = 0;
    int mCapacity = 0;
    size_t mElementSize = sizeof(T);
};
