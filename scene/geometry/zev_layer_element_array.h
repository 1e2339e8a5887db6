#pragma once

// The lockable typed value array of a layer element. Locks are bookkeeping
// within one thread: readers are counted, the write lock is a flag, and one
// locked access (GetLocked .. Release) may hand out the raw values, or a
// copy converted to another value type that is written back on release.
// Every operation leaves its outcome in the status.

#include "scene/core/zev_array.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_layer_element_array_storage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class ZevLayerElementArray {
public:
    enum ELockStatus {
        Success = 0,
        TypeMismatch = 1,
        CopyBackFailed = 2,
        InvalidValue = 3,
        LockConflict = 4,
        WriteLockRefused = 5,
        ReadLockRefused = 6,
        ForeignPointer = 7,
        LockedAccessOpen = 8,
    };
    enum ELockMode {
        LockRead = 1,
        LockWrite = 2,
        LockReadWrite = 3,
    };

    explicit ZevLayerElementArray(int dataType);
    virtual ~ZevLayerElementArray();
    ZevLayerElementArray(const ZevLayerElementArray&) = delete;
    ZevLayerElementArray& operator=(const ZevLayerElementArray&) = delete;

    // Count contiguous values in dataType (0: the array's own), or null.
    virtual void* GetLocked(int lockMode, int dataType);
    // Ends the access opened by GetLocked and nulls *pointer; a converted
    // copy taken for writing is converted back first.
    virtual void Release(void** pointer, int dataType);
    virtual size_t GetStride() const { return mElementSize; }
    // A converted copy of all values, owned by the array until released;
    // null when a value has no conversion.
    virtual void ConvertCopy(int dataType, void** buffer, size_t* elementSize);

    int GetDataType() const { return mDataType; }
    int GetStatus() const { return mStatus; }
    void ClearStatus() { mStatus = Success; }
    int GetReaderCount() const { return mReaders; }
    bool IsWriteLocked() const { return mWriteLocked; }
    int GetAccessMode() const { return mAccessMode; }

    int ReadLock();
    int ReadUnlock();
    bool WriteLock();
    void WriteUnlock();
    bool WriteLockDiscard();
    void WriteUnlockDiscard() { WriteUnlock(); }
    bool IsInUse() const;

    // -1 while write-locked or while a writing access is open.
    int GetCount();
    void SetCount(int n);
    // As SetCount, but values past the old count are left unset: for a
    // caller that writes every one of them before anything reads them.
    void SetCountForOverwrite(int n);
    void Clear();
    void Resize(int n);
    // Storage cut to what the count needs once an array is complete (growth
    // leaves up to twice that); values and count stay. Refused while any
    // access is open, as it moves the values.
    void Trim();
    void AddMultiple(int n);

    // Values are element-size bytes; dataType 0 means the array's own.
    int Add(const void* value, int dataType);
    int InsertAt(int index, const void* value, int dataType);
    void SetAt(int index, const void* value, int dataType);
    void SetLast(const void* value, int dataType);
    void RemoveAt(int index, void** buffer, int dataType);
    void RemoveLast(void** buffer, int dataType);
    bool RemoveIt(void** buffer, int dataType);
    // The raw stored bytes whatever dataType says.
    bool GetAt(int index, void** buffer, int dataType);
    bool GetFirst(void** buffer, int dataType) { return GetAt(0, buffer, dataType); }
    bool GetLast(void** buffer, int dataType);
    int Find(const void* value, int dataType) { return FindAfter(-1, value, dataType); }
    int FindAfter(int start, const void* value, int dataType);
    int FindBefore(int start, const void* value, int dataType);
    bool IsEqual(const ZevLayerElementArray& other) const;

    // No lock: the caller takes responsibility.
    void* GetDataPtr();
    void* GetElementPointer(int index, int dataType);
    void GetWritableReference(int index, void** pointer, int dataType);
    // Owns the given storage; the current one is destroyed.
    void SetStorage(ZevLayerElementArrayStorage* storage);
    ZevLayerElementArrayStorage* GetStorage() const { return mStorage; }

protected:
    bool AccessReads() const { return (mAccessMode & LockRead) != 0; }
    bool AccessWrites() const { return (mAccessMode & LockWrite) != 0; }
    bool IsForeignType(int dataType) const { return dataType != 0 && dataType != mDataType; }
    // Ends a modifying step: unlock when no access is open, else the open
    // access keeps the write lock.
    void EndWrite();
    // Steps 1-5 of the shape-change discipline; false to stop.
    bool BeginShapeChange();
    bool BeginValueWrite(const void* value, int dataType);
    bool BeginSearch(int start, int lowest, int highest);
    void SetCountFilled(int n, bool zeroed);

    int mDataType;
    int mStatus = Success;
    int mReaders = 0;
    bool mWriteLocked = false;
    ZevLayerElementArrayStorage* mStorage;
    size_t mElementSize;
    int mAccessMode = 0;
    bool mDirectAccess = false;
    ZevArray<void*> mConvertedCopies;
    // Value type of the latest converted copy handed out.
    int mConvertedType = 0;
};

// Bytes of one value as the arrays store it (8 for references).
size_t ZevLayerElementValueSize(int valueType);

template <typename T>
struct ZevLayerElementValueTypeOf;
template <> struct ZevLayerElementValueTypeOf<int> { static constexpr int value = eZevTypeInteger; };
template <> struct ZevLayerElementValueTypeOf<float> { static constexpr int value = eZevTypeFloat; };
template <> struct ZevLayerElementValueTypeOf<double> { static constexpr int value = eZevTypeDouble; };
template <> struct ZevLayerElementValueTypeOf<bool> { static constexpr int value = eZevTypeBool; };
template <> struct ZevLayerElementValueTypeOf<void*> { static constexpr int value = eZevTypeReference; };
template <> struct ZevLayerElementValueTypeOf<ZevVector2> { static constexpr int value = eZevTypeDouble2; };
template <> struct ZevLayerElementValueTypeOf<ZevVector4> { static constexpr int value = eZevTypeDouble4; };
template <> struct ZevLayerElementValueTypeOf<ZevColor> { static constexpr int value = eZevTypeDouble4; };

template <typename T>
class ZevLayerElementArrayTemplate : public ZevLayerElementArray {
public:
    static constexpr int kValueType = ZevLayerElementValueTypeOf<T>::value;
    static_assert(sizeof(T) <= 64, "values are copied through a fixed buffer");

    ZevLayerElementArrayTemplate() : ZevLayerElementArray(kValueType) {}
    explicit ZevLayerElementArrayTemplate(int dataType) : ZevLayerElementArray(dataType) {}

    // Value copy of another array of the same kind. The status keeps the
    // first refused value, else Success.
    ZevLayerElementArrayTemplate& operator=(const ZevLayerElementArrayTemplate& other)
    {
        CopyValuesFrom(other);
        return *this;
    }

    using ZevLayerElementArray::Add;
    using ZevLayerElementArray::Find;
    using ZevLayerElementArray::GetAt;
    using ZevLayerElementArray::GetLocked;
    using ZevLayerElementArray::InsertAt;
    using ZevLayerElementArray::Release;
    using ZevLayerElementArray::SetAt;

    // The values as T under a lock of the mode (1 read, 2 write, 3 both);
    // null when the lock is refused. Hand the pointer back with Release.
    T* GetLocked(int lockMode) { return static_cast<T*>(GetLocked(lockMode, kValueType)); }
    void Release(T** pointer)
    {
        void* values = *pointer;
        Release(&values, kValueType);
        *pointer = nullptr;
    }

    // Zero when the index is outside the array.
    T GetAt(int index)
    {
        alignas(T) unsigned char bytes[sizeof(T)] = {};
        void* buffer = bytes;
        GetAt(index, &buffer, kValueType);
        T value;
        std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
        return value;
    }
    int Add(const T& value) { return Add(&value, kValueType); }
    int InsertAt(int index, const T& value) { return InsertAt(index, &value, kValueType); }
    void SetAt(int index, const T& value) { SetAt(index, &value, kValueType); }
    int Find(const T& value) { return Find(&value, kValueType); }
    // The referent of typed element access that yields no pointer.
    const T& GetDefault() const { return mDefault; }

private:
    void CopyValuesFrom(const ZevLayerElementArrayTemplate& other)
    {
        if (&other == this)
            return;
        mStatus = WriteLockRefused;
        if (!WriteLockDiscard())
            return;
        ZevLayerElementArrayTemplate& source = const_cast<ZevLayerElementArrayTemplate&>(other);
        const int count = source.mStorage ? source.mStorage->GetCount() : 0;
        int firstFailure = Success;
        if (!mStorage || !mStorage->Resize(count)) {
            firstFailure = InvalidValue;
        } else if (IsForeignType(kValueType)) {
            firstFailure = TypeMismatch;
        } else {
            for (int i = 0; i < count; ++i) {
                T value = source.GetAt(i);
                if (source.GetStatus() != Success) {
                    if (firstFailure == Success)
                        firstFailure = source.GetStatus();
                    continue;
                }
                std::memcpy(mStorage->At(i), static_cast<const void*>(&value), sizeof(T));
            }
        }
        EndWrite();
        mStatus = firstFailure;
    }

    T mDefault{};
};
