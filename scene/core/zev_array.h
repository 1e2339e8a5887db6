#pragma once

// The toolkit's growable array of plain elements. Elements are moved and
// copied bytewise and never constructed or destroyed by the array; storage
// comes from the allocation hooks.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename T>
class ZevArray {
public:
    ZevArray() = default;
    ~ZevArray() { Clear(); }

    ZevArray(const ZevArray& other) { CopyFrom(other); }
    ZevArray& operator=(const ZevArray& other)
    {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    ZevArray(ZevArray&& other) noexcept { TakeFrom(other); }
    ZevArray& operator=(ZevArray&& other) noexcept
    {
        if (this != &other) {
            Clear();
            TakeFrom(other);
        }
        return *this;
    }

    int GetCount() const { return mSize; }
    int GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mSize == 0; }
    T* GetArray() { return mData; }
    const T* GetArray() const { return mData; }

    // Unchecked, like a plain array.
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    T* begin() { return mData; }
    T* end() { return mData + mSize; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }

    // Null when the index is out of range.
    T* GetAt(int index) { return InRange(index) ? mData + index : nullptr; }
    const T* GetAt(int index) const { return InRange(index) ? mData + index : nullptr; }

    // Frees the storage; an array without storage is left as it is.
    void Clear()
    {
        if (!mData)
            return;
        mSize = 0;
        mCapacity = 0;
        ZevFree(mData);
        mData = nullptr;
    }

    // Inserts a copy of *value before index (past the end appends) and gives
    // the position used, or -1 for a negative index or when it cannot grow.
    // Full storage doubles (minimum 1), or grows by one with compact.
    int InsertAt(int index, const T* value, bool compact = false)
    {
        if (index < 0)
            return -1;
        // The value may live in the storage that is about to move or be reallocated.
        alignas(T) unsigned char copy[sizeof(T)];
        std::memcpy(copy, static_cast<const void*>(value), sizeof(T));
        if (mSize == mCapacity && !Grow(compact))
            return -1;
        const int at = index < mSize ? index : mSize;
        std::memmove(static_cast<void*>(mData + at + 1), static_cast<const void*>(mData + at),
                     sizeof(T) * static_cast<size_t>(mSize - at));
        std::memcpy(static_cast<void*>(mData + at), copy, sizeof(T));
        ++mSize;
        return at;
    }

    int Add(const T& value, bool compact = false) { return InsertAt(mSize, &value, compact); }

    // Keeps the order of the remaining elements.
    bool RemoveAt(int index)
    {
        if (!InRange(index))
            return false;
        std::memmove(static_cast<void*>(mData + index), static_cast<const void*>(mData + index + 1),
                     sizeof(T) * static_cast<size_t>(mSize - index - 1));
        --mSize;
        return true;
    }

    // Order does not matter: the last element fills the hole.
    bool RemoveAtSwapLast(int index)
    {
        if (!InRange(index))
            return false;
        --mSize;
        if (index != mSize)
            std::memcpy(static_cast<void*>(mData + index), static_cast<const void*>(mData + mSize), sizeof(T));
        return true;
    }

    bool RemoveLast() { return RemoveAt(mSize - 1); }

    // Index of the first element equal to value, -1 when absent.
    int Find(const T& value) const
    {
        for (int i = 0; i < mSize; ++i) {
            if (mData[i] == value)
                return i;
        }
        return -1;
    }

    // Capacity of at least the given count; the size is unchanged.
    bool Reserve(int capacity)
    {
        if (capacity <= mCapacity)
            return true;
        return SetCapacity(capacity);
    }

    // Size and capacity become exactly count; new elements are zero bytes;
    // 0 frees the storage.
    bool Resize(int count)
    {
        if (count < 0)
            return false;
        if (count == 0) {
            Clear();
            return true;
        }
        if (!SetCapacity(count))
            return false;
        if (count > mSize)
            std::memset(static_cast<void*>(mData + mSize), 0, sizeof(T) * static_cast<size_t>(count - mSize));
        mSize = count;
        return true;
    }

    // Size becomes count; new elements are zero bytes. Unlike Resize the
    // storage is kept when shrinking and at least doubles when growing, so
    // an array refilled or extended piece by piece is not reallocated each time.
    bool SetCount(int count) { return SetCountFilled(count, true); }
    // As SetCount, but new elements are left unset: for a caller that writes
    // every one of them before anything reads them.
    bool SetCountForOverwrite(int count) { return SetCountFilled(count, false); }

private:
    bool SetCountFilled(int count, bool zeroed)
    {
        if (count < 0)
            return false;
        if (count > mCapacity && !Grow(false, count))
            return false;
        if (zeroed && count > mSize)
            std::memset(static_cast<void*>(mData + mSize), 0, sizeof(T) * static_cast<size_t>(count - mSize));
        mSize = count;
        return true;
    }

    bool InRange(int index) const { return index >= 0 && index < mSize; }

    bool Grow(bool compact, int atLeast = 1)
    {
        if (mCapacity == INT_MAX)
            return false;
        int capacity;
        if (compact)
            capacity = mCapacity + 1;
        else
            capacity = mCapacity > INT_MAX / 2 ? INT_MAX : mCapacity * 2;
        if (capacity < atLeast)
            capacity = atLeast;
        return SetCapacity(capacity);
    }

    bool SetCapacity(int capacity)
    {
        if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(T))
            return false;
        // A refusal is answered (-1 or false), never fatal.
        void* storage = ZevTryRealloc(mData, sizeof(T) * static_cast<size_t>(capacity));
        if (!storage)
            return false;
        mData = static_cast<T*>(storage);
        mCapacity = capacity;
        if (mSize > capacity)
            mSize = capacity;
        return true;
    }

    void CopyFrom(const ZevArray& other)
    {
        if (other.mSize == 0)
            return;
        mData = static_cast<T*>(ZevMalloc(sizeof(T) * static_cast<size_t>(other.mSize)));
        std::memcpy(static_cast<void*>(mData), static_cast<const void*>(other.mData),
                    sizeof(T) * static_cast<size_t>(other.mSize));
        mSize = other.mSize;
        mCapacity = other.mSize;
    }

    void TakeFrom(ZevArray& other)
    {
        mSize = other.mSize;
        mCapacity = other.mCapacity;
        mData = other.mData;
        other.mSize = 0;
        other.mCapacity = 0;
        other.mData = nullptr;
    }

    int mSize = 0;
    int mCapacity = 0;
    T* mData = nullptr;
};
