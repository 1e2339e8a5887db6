/*
 * Implements the typed value array behind layer elements: values live in an owned storage, and
 * flags and counters in the array decide who may read or write them. Methods that change the shape
 * or a value check the storage and the locks, do the work and unlock, leaving the outcome in
 * mStatus. GetLocked hands out either the storage's own block or a converted copy, and Release
 * must follow to drop the lock, write a changed copy back and free it. A refused lock returns at
 * once; nothing here waits.
 */
#include "scene/geometry/zev_layer_element_array.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_value_conversion.h"

#include <cstring>
#include <new>

size_t ZevLayerElementValueSize(int valueType)
{
    // References take 8 bytes whatever the pointer size of the platform.
    if (valueType == eZevTypeReference)
        return 8;
    return ZevValueTypeSize(static_cast<ZevValueType>(valueType));
}

// The storage is allocated with ZevMalloc because SetStorage gives it back with ZevFree.
ZevLayerElementArray::ZevLayerElementArray(int dataType)
    : mDataType(dataType),
      mStorage(new (ZevMalloc(sizeof(ZevLayerElementArrayStorage)))
                   ZevLayerElementArrayStorage(static_cast<int>(ZevLayerElementValueSize(dataType)))),
      mElementSize(ZevLayerElementValueSize(dataType))
{
}

ZevLayerElementArray::~ZevLayerElementArray()
{
    SetStorage(nullptr);
    // Copies that were handed out and not released end with the array, so their pointers must not
    // outlive it.
    for (void* copy : mConvertedCopies)
        ZevFree(copy);
    mConvertedCopies.Clear();
}

// Takes ownership of the new storage and destroys the old one without carrying its values over. Do
// not pass the storage already held, as it would be freed and then kept. Null leaves the array
// without storage, which the other methods test for.
void ZevLayerElementArray::SetStorage(ZevLayerElementArrayStorage* storage)
{
    if (mStorage) {
        mStorage->~ZevLayerElementArrayStorage();
        ZevFree(mStorage);
    }
    mStorage = storage;
}

// ---- locks

int ZevLayerElementArray::ReadLock()
{
    // Returns 0 when a writer holds the array, otherwise the new number of readers, so a granted
    // lock is at least 1.
    if (mWriteLocked)
        return 0;
    if (mStorage)
        mStorage->BeginAccess();
    return ++mReaders;
}

int ZevLayerElementArray::ReadUnlock()
{
    // With no reader to release the answer is -1; 0 means the last reader has left.
    if (mWriteLocked || mReaders <= 0)
        return -1;
    return --mReaders;
}

bool ZevLayerElementArray::WriteLock()
{
    // Only readers refuse the lock. It is a flag and not a count, so locking twice succeeds and a
    // single WriteUnlock ends both.
    if (mReaders > 0)
        return false;
    if (mStorage)
        mStorage->BeginAccess();
    mWriteLocked = true;
    return true;
}

void ZevLayerElementArray::WriteUnlock()
{
    // Makes a surplus unlock harmless and keeps EndWriteAccess to one call per lock.
    if (!mWriteLocked)
        return;
    if (mStorage)
        mStorage->EndWriteAccess();
    mWriteLocked = false;
}

bool ZevLayerElementArray::WriteLockDiscard()
{
    if (!WriteLock())
        return false;
    // Zeroes the values but keeps their count.
    if (mStorage && mStorage->HasBlock())
        std::memset(mStorage->GetData(), 0, static_cast<size_t>(mStorage->GetCount()) * mStorage->GetElementSize());
    return true;
}

// GetDataPtr sets mDirectAccess, so an array counts as in use after a raw pointer was taken even
// with no lock held.
bool ZevLayerElementArray::IsInUse() const { return mDirectAccess || mWriteLocked || mReaders > 0 || mAccessMode != 0; }

void ZevLayerElementArray::EndWrite()
{
    // While a locked access is open the write lock belongs to it, so it stays. The change has been
    // made all the same, although the status then reads LockedAccessOpen.
    if (mAccessMode == 0) {
        WriteUnlock();
    } else {
        mStatus = LockedAccessOpen;
    }
}

// ---- locked access

void* ZevLayerElementArray::GetLocked(int lockMode, int dataType)
{
    // Each case takes its lock or returns null with nothing held; the pointer is worked out only
    // afterwards.
    switch (lockMode) {
    case LockWrite:
        if (mReaders > 0) {
            mStatus = LockConflict;
            return nullptr;
        }
        // The values are zeroed before any conversion, so a converted copy for LockWrite is made
        // from zeros and not from the old values.
        if (!WriteLockDiscard())
            return nullptr;
        break;
    case LockReadWrite:
        if (mReaders > 0)
            return nullptr;
        // An open read access excludes writing even when the reader count alone would allow it.
        if (AccessReads()) {
            mStatus = LockedAccessOpen;
            return nullptr;
        }
        if (mStorage)
            mStorage->BeginAccess();
        mWriteLocked = true;
        break;
    case LockRead:
        if (mWriteLocked) {
            mStatus = LockConflict;
            return nullptr;
        }
        if (AccessWrites()) {
            mStatus = LockedAccessOpen;
            return nullptr;
        }
        if (mStorage)
            mStorage->BeginAccess();
        // Several read accesses may be open together, and each needs its own Release.
        ++mReaders;
        break;
    default:
        break;
    }
    mAccessMode = lockMode;
    void* result = nullptr;
    // 0 stands for the array's own type, whatever that is.
    if (dataType == mDataType || dataType == 0) {
        // No copy is made here: the caller writes straight into the storage's block.
        result = mStorage ? mStorage->GetData() : nullptr;
    } else {
        size_t size = 0;
        ConvertCopy(dataType, &result, &size);
        if (result) {
            // The element size now describes the converted copy, and the type is remembered for a
            // Release that passes 0.
            mElementSize = size;
            mConvertedType = dataType;
        }
    }
    // Without a pointer there will be no Release, so the mode and the lock taken above are undone
    // here.
    if (!result) {
        mAccessMode = 0;
        if (lockMode == LockRead) {
            --mReaders;
        } else if (lockMode == LockWrite || lockMode == LockReadWrite) {
            WriteUnlock();
        }
    }
    return result;
}

void ZevLayerElementArray::Release(void** pointer, int dataType)
{
    // Kept because the flags are cleared below, while the copy-back still has to know whether the
    // access was a writing one.
    const int mode = mAccessMode;
    if (AccessWrites()) {
        mAccessMode = 0;
        WriteUnlock();
    }
    if (mode & LockRead) {
        if (!mWriteLocked && mReaders > 0)
            --mReaders;
        // With two readers the first Release leaves one and the mode stays set; the second reaches
        // 0 and clears it.
        if (mReaders == 0)
            mAccessMode &= ~LockRead;
    }
    // The locks are already dropped at this point, so a null pointer still closes the access.
    if (!pointer || !*pointer)
        return;
    void* handed = *pointer;
    const bool own = mStorage && handed == mStorage->GetData();
    int copyIndex = -1;
    for (int i = 0; i < mConvertedCopies.GetCount(); ++i) {
        if (mConvertedCopies[i] == handed)
            copyIndex = i;
    }
    // The pointer must be the storage's block or a listed copy; anything else is neither freed nor
    // set to null.
    if (!own && copyIndex < 0) {
        mStatus = ForeignPointer;
        return;
    }
    if (copyIndex >= 0) {
        // Taken off the list before it is freed below, or the destructor would free it a second
        // time.
        mConvertedCopies.RemoveAt(copyIndex);
        if (dataType == 0)
            dataType = mConvertedType;
        // A copy from a read access is simply dropped; only writing modes convert the values back.
        if ((mode & LockWrite) && dataType != 0 && mStorage) {
            const int count = mStorage->GetCount();
            if (WriteLockDiscard()) {
                mStorage->Resize(count);
                const size_t size = ZevLayerElementValueSize(dataType);
                const auto* source = static_cast<const unsigned char*>(handed);
                for (int i = 0; i < count; ++i) {
                    // The copy is walked by its own element size, so value 3 of an 8-byte type is
                    // read at offset 24. The first failure stops the loop, and later values are
                    // not written.
                    if (!ZevValueConvert(mStorage->At(i), static_cast<ZevValueType>(mDataType), source + i * size,
                                         static_cast<ZevValueType>(dataType))) {
                        mStatus = CopyBackFailed;
                        break;
                    }
                }
                EndWrite();
            }
        }
        ZevFree(handed);
    }
    *pointer = nullptr;
    // Back to the size of the array's own type after a converted access.
    mElementSize = ZevLayerElementValueSize(mDataType);
}

void ZevLayerElementArray::ConvertCopy(int dataType, void** buffer, size_t* elementSize)
{
    *buffer = nullptr;
    const size_t size = ZevLayerElementValueSize(dataType);
    *elementSize = size;
    // References are not converted in either direction; the buffer stays null, which GetLocked
    // treats as failure.
    if (size == 0 || dataType == eZevTypeReference || mDataType == eZevTypeReference || !mStorage)
        return;
    const int count = mStorage->GetCount();
    // At least one value so that an empty copy still has its own address.
    auto* copy = static_cast<unsigned char*>(ZevCalloc(count > 0 ? count : 1, size));
    if (!copy)
        return;
    for (int i = 0; i < count; ++i) {
        if (!ZevValueConvert(copy + i * size, static_cast<ZevValueType>(dataType), mStorage->At(i),
                             static_cast<ZevValueType>(mDataType))) {
            // One value that cannot be converted discards the whole copy, so callers do not see a
            // partly converted one.
            ZevFree(copy);
            return;
        }
    }
    void* listed = copy;
    // The list is what lets Release recognise the copy and the destructor free it; a copy that
    // cannot be listed is given up.
    if (mConvertedCopies.InsertAt(mConvertedCopies.GetCount(), &listed) < 0) {
        ZevFree(copy);
        return;
    }
    *buffer = copy;
}

// ---- shape changes

bool ZevLayerElementArray::BeginShapeChange()
{
    // Common start of the shape changes. On true the write lock is held and the caller must finish
    // with EndWrite; on false nothing is held and mStatus gives the reason.
    if (!mStorage) {
        mStatus = InvalidValue;
        return false;
    }
    // Set ahead of the test so that the early return already carries the right status.
    mStatus = WriteLockRefused;
    if (mReaders > 0)
        return false;
    if (AccessReads()) {
        mStatus = LockedAccessOpen;
        return false;
    }
    mStorage->BeginAccess();
    mWriteLocked = true;
    mStatus = Success;
    return true;
}

void ZevLayerElementArray::SetCount(int n)
{
    SetCountFilled(n, true);
}

void ZevLayerElementArray::SetCountForOverwrite(int n)
{
    // Reference storages index the objects they hold from the values, so
    // those are never left unset.
    SetCountFilled(n, mDataType == eZevTypeReference);
}

void ZevLayerElementArray::SetCountFilled(int n, bool zeroed)
{
    if (!BeginShapeChange())
        return;
    // A negative count empties the array like 0.
    if (n < 0)
        n = 0;
    const int count = mStorage->GetCount();
    // Going from 5 to 8 adds 3 values; going from 8 to 5, or asking for the present count, goes
    // through Shrink.
    if (n > count) {
        if (zeroed)
            mStorage->AddZeroed(n - count);
        else
            mStorage->AddForOverwrite(n - count);
    } else {
        mStorage->Shrink(n);
    }
    EndWrite();
}

void ZevLayerElementArray::Clear()
{
    if (!BeginShapeChange())
        return;
    mStorage->Free();
    EndWrite();
}

void ZevLayerElementArray::Resize(int n)
{
    if (!BeginShapeChange())
        return;
    // Passes the count on as it is, without the clamp to 0 that SetCount applies.
    mStorage->Resize(n);
    EndWrite();
}

void ZevLayerElementArray::Trim()
{
    // BeginShapeChange would let an open write access through, but trimming can move the block
    // under the pointer that access handed out.
    if (mAccessMode != 0) {
        mStatus = LockedAccessOpen;
        return;
    }
    if (!BeginShapeChange())
        return;
    // A refused shrink leaves the values where they are: nothing lost.
    mStorage->Trim();
    EndWrite();
}

void ZevLayerElementArray::AddMultiple(int n)
{
    // A count below 1 returns before any lock is taken and leaves the status as it was.
    if (n < 1 || !BeginShapeChange())
        return;
    mStorage->AddZeroed(n);
    EndWrite();
}

int ZevLayerElementArray::GetCount()
{
    // No storage gives 0, while a refused read gives -1, so callers must not use the result as a
    // size unchecked. Methods here that hold the write lock ask the storage directly, since this
    // one would refuse them.
    if (!mStorage) {
        mStatus = InvalidValue;
        return 0;
    }
    mStatus = ReadLockRefused;
    if (mWriteLocked)
        return -1;
    if (AccessWrites()) {
        mStatus = LockedAccessOpen;
        return -1;
    }
    mStorage->BeginAccess();
    mStatus = Success;
    return mStorage->GetCount();
}

// ---- value writes

bool ZevLayerElementArray::BeginValueWrite(const void* value, int dataType)
{
    // Common start of the value writes. Each status is set before the test it belongs to, and the
    // lock comes last, so a failure leaves nothing to undo. After true the caller must unlock.
    mStatus = InvalidValue;
    if (!mStorage || !value)
        return false;
    if (IsForeignType(dataType)) {
        mStatus = TypeMismatch;
        return false;
    }
    mStatus = WriteLockRefused;
    if (!WriteLock())
        return false;
    mStatus = Success;
    return true;
}

int ZevLayerElementArray::Add(const void* value, int dataType)
{
    if (!BeginValueWrite(value, dataType))
        return -1;
    // Inserting at the count appends.
    const int index = mStorage->InsertAt(mStorage->GetCount(), value);
    WriteUnlock();
    return index;
}

int ZevLayerElementArray::InsertAt(int index, const void* value, int dataType)
{
    // An index equal to the count is allowed and appends: with 3 values, 0 to 3 are valid.
    if (!mStorage || index < 0 || index > mStorage->GetCount()) {
        mStatus = InvalidValue;
        return -1;
    }
    if (!BeginValueWrite(value, dataType))
        return -1;
    const int at = mStorage->InsertAt(index, value);
    WriteUnlock();
    return at;
}

void ZevLayerElementArray::SetAt(int index, const void* value, int dataType)
{
    if (!mStorage || index < 0 || index >= mStorage->GetCount()) {
        mStatus = InvalidValue;
        return;
    }
    if (!BeginValueWrite(value, dataType))
        return;
    // Copies raw bytes, so the value must be at least one element long and already of the array's
    // type.
    std::memcpy(mStorage->At(index), value, mStorage->GetElementSize());
    WriteUnlock();
}

void ZevLayerElementArray::SetLast(const void* value, int dataType)
{
    // An empty array gives index -1, which SetAt rejects as InvalidValue.
    SetAt(mStorage ? mStorage->GetCount() - 1 : -1, value, dataType);
}

void ZevLayerElementArray::RemoveAt(int index, void** buffer, int dataType)
{
    if (!mStorage || !buffer || index < 0 || index >= mStorage->GetCount()) {
        mStatus = InvalidValue;
        return;
    }
    // The buffer receives the removed value, so it must point to room for one element; a null one
    // is refused here.
    if (!BeginValueWrite(*buffer, dataType))
        return;
    // Copied out first, because removal gives up the place.
    std::memcpy(*buffer, mStorage->At(index), mStorage->GetElementSize());
    mStorage->RemoveAt(index);
    WriteUnlock();
}

void ZevLayerElementArray::RemoveLast(void** buffer, int dataType)
{
    RemoveAt(mStorage ? mStorage->GetCount() - 1 : -1, buffer, dataType);
}

bool ZevLayerElementArray::RemoveIt(void** buffer, int dataType)
{
    if (!mStorage || !buffer || !*buffer) {
        mStatus = InvalidValue;
        return false;
    }
    if (IsForeignType(dataType)) {
        mStatus = TypeMismatch;
        return false;
    }
    mStatus = WriteLockRefused;
    // The value to look for is also the buffer that receives the removed element.
    const int index = Find(*buffer, dataType);
    if (index >= 0 && WriteLock()) {
        // RemoveAt takes the lock again and drops it, which works because the lock is a flag; the
        // unlock after it then does nothing.
        RemoveAt(index, buffer, dataType);
        WriteUnlock();
    } else if (index >= 0) {
        mStatus = WriteLockRefused;
    }
    return mStatus == Success;
}

// ---- value reads

bool ZevLayerElementArray::GetAt(int index, void** buffer, int /*dataType*/)
{
    mStatus = InvalidValue;
    if (!mStorage || !buffer || !*buffer)
        return false;
    if (index < 0 || index >= mStorage->GetCount()) {
        // An index out of range still fills the buffer, with zeros, so the caller does not read
        // stale bytes.
        std::memset(*buffer, 0, mStorage->GetElementSize());
        return false;
    }
    mStatus = ReadLockRefused;
    if (ReadLock() == 0)
        return false;
    mStatus = Success;
    std::memcpy(*buffer, mStorage->At(index), mStorage->GetElementSize());
    --mReaders;
    // The value has been copied by now, but an open write access may still change it, so the
    // answer is false with LockedAccessOpen.
    if (AccessWrites())
        mStatus = LockedAccessOpen;
    return mStatus == Success;
}

bool ZevLayerElementArray::GetLast(void** buffer, int dataType)
{
    return GetAt(mStorage ? mStorage->GetCount() - 1 : -1, buffer, dataType);
}

// Checks the start and the locks for both searches. It takes no lock, so the searches have nothing
// to release.
bool ZevLayerElementArray::BeginSearch(int start, int lowest, int highest)
{
    mStatus = InvalidValue;
    if (!mStorage || start < lowest || start > highest)
        return false;
    mStatus = ReadLockRefused;
    if (mWriteLocked)
        return false;
    if (AccessWrites()) {
        mStatus = LockedAccessOpen;
        return false;
    }
    mStorage->BeginAccess();
    return true;
}

int ZevLayerElementArray::FindAfter(int start, const void* value, int /*dataType*/)
{
    const int count = mStorage ? mStorage->GetCount() : 0;
    // The start itself is not tested: -1 searches from the first value, and is valid for an empty
    // array too.
    if (!value || !BeginSearch(start, -1, count - 1)) {
        if (!value)
            mStatus = InvalidValue;
        return -1;
    }
    const int size = mStorage->GetElementSize();
    for (int i = start + 1; i < count; ++i) {
        // Compares bytes, so 0.0 and -0.0 count as different. The status becomes Success only on a
        // match.
        if (std::memcmp(mStorage->At(i), value, size) == 0) {
            mStatus = Success;
            return i;
        }
    }
    return -1;
}

int ZevLayerElementArray::FindBefore(int start, const void* value, int /*dataType*/)
{
    const int count = mStorage ? mStorage->GetCount() : 0;
    // The start must be an existing index and is excluded: with 4 values, start 3 tests 2, 1 and
    // 0.
    if (!value || !BeginSearch(start, 0, count - 1)) {
        if (!value)
            mStatus = InvalidValue;
        return -1;
    }
    const int size = mStorage->GetElementSize();
    for (int i = start - 1; i >= 0; --i) {
        if (std::memcmp(mStorage->At(i), value, size) == 0) {
            mStatus = Success;
            return i;
        }
    }
    return -1;
}

bool ZevLayerElementArray::IsEqual(const ZevLayerElementArray& other) const
{
    // Compares counts, then bytes. The size comes from this array's type, so both arrays are
    // expected to hold the same one.
    const int count = mStorage ? mStorage->GetCount() : 0;
    const int otherCount = other.mStorage ? other.mStorage->GetCount() : 0;
    if (count != otherCount)
        return false;
    const bool hasValues = mStorage && mStorage->HasBlock();
    const bool otherHasValues = other.mStorage && other.mStorage->HasBlock();
    // With a block missing on either side there is nothing to compare: equal if both lack one or
    // the count is 0.
    if (!hasValues || !otherHasValues)
        return hasValues == otherHasValues || count == 0;
    return std::memcmp(mStorage->GetData(), other.mStorage->GetData(),
                       static_cast<size_t>(count) * ZevLayerElementValueSize(mDataType)) == 0;
}

// ---- raw access

void* ZevLayerElementArray::GetDataPtr()
{
    mDirectAccess = true;
    if (!mStorage)
        return nullptr;
    // The storage is told first, because writes through the raw pointer bypass its methods.
    mStorage->ValuesExposed();
    return mStorage->GetData();
}

void* ZevLayerElementArray::GetElementPointer(int index, int dataType)
{
    if (!mStorage)
        return nullptr;
    if (IsForeignType(dataType)) {
        mStatus = TypeMismatch;
        return nullptr;
    }
    // Readers refuse the pointer because the caller may write through it.
    if (mReaders > 0)
        return nullptr;
    if (AccessReads()) {
        mStatus = LockedAccessOpen;
        return nullptr;
    }
    mStorage->BeginAccess();
    mWriteLocked = true;
    mStatus = Success;
    void* result = nullptr;
    if (index >= 0 && index < mStorage->GetCount()) {
        mStorage->ValuesExposed();
        result = mStorage->At(index);
    }
    // The lock ends before the pointer is returned, so it does not protect later use; a change of
    // shape can leave the pointer dangling.
    EndWrite();
    // Set after EndWrite, which could otherwise replace it with LockedAccessOpen.
    if (!result)
        mStatus = InvalidValue;
    return result;
}

void ZevLayerElementArray::GetWritableReference(int index, void** pointer, int dataType)
{
    if (!mStorage || !pointer) {
        mStatus = InvalidValue;
        return;
    }
    if (IsForeignType(dataType)) {
        mStatus = TypeMismatch;
        return;
    }
    mStatus = WriteLockRefused;
    *pointer = nullptr;
    // Takes no lock itself: the caller must already hold the write lock and keeps it afterwards.
    // Otherwise the pointer comes back null with WriteLockRefused.
    if (!mWriteLocked)
        return;
    if (index < 0 || index >= mStorage->GetCount()) {
        mStatus = InvalidValue;
        return;
    }
    *pointer = mStorage->At(index);
    mStatus = Success;
}
