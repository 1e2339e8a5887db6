#pragma once

// Entry-level access to layer elements for code that moves a polygon's
// values from one mesh to another (triangulation, splitting). An entry is
// what an element stores per mapped item: an index when the element is
// indexed (Index or IndexToDirect, treated alike), a value when Direct.
// Arrays are locked once per access object, so a batch of entries costs
// one lock; reads outside an array give zero (-1 for an index), writes
// outside it are dropped.

#include "scene/geometry/zev_layer_element.h"

#include <cstring>

// The all-zero value of a kind, as arrays read it outside their range (a
// colour is black with alpha 0, not the class default).
template <typename T>
T ZevZeroElementValue()
{
    T value;
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
    return value;
}

// Whether the element addresses its values through the index array.
inline bool ZevIsIndexedElement(const ZevLayerElement& element)
{
    return element.GetReferenceMode() == ZevLayerElement::Index ||
           element.GetReferenceMode() == ZevLayerElement::IndexToDirect;
}

// One array held under a lock for the object's life; empty (every read
// zero, every write dropped) when the array is missing or refuses the lock.
template <typename T>
class ZevLockedElementArray {
public:
    ZevLockedElementArray(ZevLayerElementArrayTemplate<T>* array, int lockMode) : mArray(array)
    {
        if (!mArray)
            return;
        const int count = mArray->GetCount();
        if (count <= 0)
            return;
        mData = mArray->GetLocked(lockMode);
        if (mData)
            mCount = count;
    }
    ~ZevLockedElementArray()
    {
        if (mData)
            mArray->Release(&mData);
    }
    ZevLockedElementArray(const ZevLockedElementArray&) = delete;
    ZevLockedElementArray& operator=(const ZevLockedElementArray&) = delete;

    int GetCount() const { return mCount; }
    T Read(int index) const { return index >= 0 && index < mCount ? mData[index] : ZevZeroElementValue<T>(); }
    void Write(int index, const T& value)
    {
        if (index >= 0 && index < mCount)
            mData[index] = value;
    }

private:
    ZevLayerElementArrayTemplate<T>* mArray;
    T* mData = nullptr;
    int mCount = 0;
};

// Reads entries of a source element: its index entries, or its values
// (through its own index array when it is indexed).
template <typename T>
class ZevElementEntryReader {
public:
    explicit ZevElementEntryReader(ZevLayerElementTemplate<T>& element)
        : mIndexed(ZevIsIndexedElement(element)),
          mIndices(mIndexed ? &element.GetIndexArray() : nullptr, ZevLayerElementArray::LockRead),
          mValues(element.GetReferenceMode() == ZevLayerElement::Index ? nullptr : &element.GetDirectArray(),
                  ZevLayerElementArray::LockRead)
    {
    }

    bool IsIndexed() const { return mIndexed; }
    // The index stored for the item; -1 outside the index array.
    int IndexAt(int item) const { return item >= 0 && item < mIndices.GetCount() ? mIndices.Read(item) : -1; }
    // The value of the item; zero when it does not resolve.
    T ValueAt(int item) const { return mValues.Read(mIndexed ? IndexAt(item) : item); }

private:
    bool mIndexed;
    ZevLockedElementArray<int> mIndices;
    ZevLockedElementArray<T> mValues;
};

// Writes entries of a destination element: index entries when it is
// indexed, values when Direct.
template <typename T>
class ZevElementEntryWriter {
public:
    explicit ZevElementEntryWriter(ZevLayerElementTemplate<T>& element)
        : mIndexed(ZevIsIndexedElement(element)),
          mIndices(mIndexed ? &element.GetIndexArray() : nullptr, ZevLayerElementArray::LockReadWrite),
          mValues(mIndexed ? nullptr : &element.GetDirectArray(), ZevLayerElementArray::LockReadWrite)
    {
    }

    bool IsIndexed() const { return mIndexed; }
    // Copies the source's entry for sourceItem into position: the index
    // entry when this element is indexed, else the resolved value.
    void CopyEntry(int position, const ZevElementEntryReader<T>& source, int sourceItem)
    {
        if (mIndexed)
            mIndices.Write(position, source.IndexAt(sourceItem));
        else
            mValues.Write(position, source.ValueAt(sourceItem));
    }
    // The entry of an item that does not resolve: index 0, zero value.
    void WriteEmpty(int position)
    {
        if (mIndexed)
            mIndices.Write(position, 0);
        else
            mValues.Write(position, ZevZeroElementValue<T>());
    }

private:
    bool mIndexed;
    ZevLockedElementArray<int> mIndices;
    ZevLockedElementArray<T> mValues;
};
