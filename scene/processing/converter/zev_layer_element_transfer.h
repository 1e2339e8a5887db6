#pragma once

// Entry-level access to layer elements for code that moves a polygon's
// values from one mesh to another (triangulation, splitting). An entry is
// what an element stores per mapped item: an index when the element is
// indexed (Index or IndexToDirect, treated alike), a value when Direct.
// Arrays are locked once per access object, so a batch of entries costs
// one lock; reads outside an array give zero (-1 for an index), writes
// outside it are dropped.

#include "scene/core/zev_array.h"
#include "scene/geometry/zev_layer.h"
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

// One source polygon's entries carried to the triangles that replace it,
// the destination's mapping deciding what is written (by polygon vertex or
// by polygon; other mappings nothing). Polygons below three corners give
// nothing.

// Triangles as control-point triples (3T entries): each corner takes the
// source entry of the polygon's first corner on that control point; a
// control point the polygon lacks gives the empty entry.
template <typename T>
void ZevTransferPolygonByControlPoints(ZevElementEntryWriter<T>& destination, int mapping,
                                       const ZevElementEntryReader<T>& source, int polygonSize, int firstCorner,
                                       int polygon, const int* triangles, const int* polygonVertices,
                                       int cornerCounter, int polygonCounter, int triangleCount)
{
    if (polygonSize < 3 || triangleCount <= 0)
        return;
    if (mapping == ZevLayerElement::ByPolygon) {
        for (int t = 0; t < triangleCount; ++t)
            destination.CopyEntry(polygonCounter + t, source, polygon);
        return;
    }
    if (mapping != ZevLayerElement::ByPolygonVertex || !triangles || !polygonVertices)
        return;
    for (int k = 0; k < 3 * triangleCount; ++k) {
        int corner = -1;
        for (int c = 0; c < polygonSize && corner < 0; ++c)
            if (polygonVertices[firstCorner + c] == triangles[k])
                corner = firstCorner + c;
        if (corner < 0)
            destination.WriteEmpty(cornerCounter + k);
        else
            destination.CopyEntry(cornerCounter + k, source, corner);
    }
}

// Triangles as corner offsets (3(n - 2) entries); a triangle keeps its
// corners in order without reading the list.
template <typename T>
void ZevTransferPolygonByCorners(ZevElementEntryWriter<T>& destination, int mapping,
                                 const ZevElementEntryReader<T>& source, int polygonSize, int firstCorner, int polygon,
                                 const int* triangles, int cornerCounter, int polygonCounter)
{
    if (polygonSize < 3)
        return;
    if (mapping == ZevLayerElement::ByPolygon) {
        for (int t = 0; t < polygonSize - 2; ++t)
            destination.CopyEntry(polygonCounter + t, source, polygon);
        return;
    }
    if (mapping != ZevLayerElement::ByPolygonVertex)
        return;
    if (polygonSize == 3) {
        for (int j = 0; j < 3; ++j)
            destination.CopyEntry(cornerCounter + j, source, firstCorner + j);
        return;
    }
    if (!triangles)
        return;
    for (int k = 0; k < 3 * (polygonSize - 2); ++k) {
        const int offset = triangles[k];
        if (offset < 0 || offset >= polygonSize)
            destination.WriteEmpty(cornerCounter + k);
        else
            destination.CopyEntry(cornerCounter + k, source, firstCorner + offset);
    }
}

// Calls visit(destination, source, tag) for every element pair of the
// transferred kinds of one layer pair, in the transfer order: normals,
// tangents, binormals, materials, vertex colours, polygon groups,
// smoothing, then per texture channel 14..30 its texture and its UV
// element. The tag is a null pointer to the kind's value type. Either
// element may be null.
template <typename Visit>
void ZevForEachTransferredElementPair(ZevLayer* destination, ZevLayer* source, Visit visit)
{
    visit(destination->GetNormals(), source->GetNormals(), static_cast<ZevVector4*>(nullptr));
    visit(destination->GetTangents(), source->GetTangents(), static_cast<ZevVector4*>(nullptr));
    visit(destination->GetBinormals(), source->GetBinormals(), static_cast<ZevVector4*>(nullptr));
    visit(destination->GetMaterials(), source->GetMaterials(), static_cast<void**>(nullptr));
    visit(destination->GetVertexColors(), source->GetVertexColors(), static_cast<ZevColor*>(nullptr));
    visit(destination->GetPolygonGroups(), source->GetPolygonGroups(), static_cast<int*>(nullptr));
    visit(destination->GetSmoothing(), source->GetSmoothing(), static_cast<int*>(nullptr));
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        visit(destination->GetTextures(channel), source->GetTextures(channel), static_cast<void**>(nullptr));
        visit(destination->GetUVs(channel), source->GetUVs(channel), static_cast<ZevVector2*>(nullptr));
    }
}

// Element pairs held locked for a whole rebuild, so that a polygon costs
// neither locks nor a walk over the layer slots. Pairs apply in the order
// they were added; destinations mapped other than by polygon vertex or by
// polygon are not kept. The arrays stay locked until the batch ends: do
// not resize them meanwhile.
class ZevTriangleTransferBatch {
public:
    ZevTriangleTransferBatch() = default;
    ~ZevTriangleTransferBatch();
    ZevTriangleTransferBatch(const ZevTriangleTransferBatch&) = delete;
    ZevTriangleTransferBatch& operator=(const ZevTriangleTransferBatch&) = delete;

    // T: ZevVector4, void*, ZevColor, int or ZevVector2, the elements'
    // value type. Missing elements are skipped.
    template <typename T>
    void AddPair(ZevLayerElement* destination, ZevLayerElement* source);
    int GetPairCount() const { return mPairs.GetCount(); }

    void ByControlPoints(int polygonSize, int firstCorner, int polygon, const int* triangles,
                         const int* polygonVertices, int cornerCounter, int polygonCounter, int triangleCount);
    void ByCorners(int polygonSize, int firstCorner, int polygon, const int* triangles, int cornerCounter,
                   int polygonCounter);

private:
    struct Pair {
        virtual ~Pair() = default;
        virtual void ByControlPoints(int polygonSize, int firstCorner, int polygon, const int* triangles,
                                     const int* polygonVertices, int cornerCounter, int polygonCounter,
                                     int triangleCount) = 0;
        virtual void ByCorners(int polygonSize, int firstCorner, int polygon, const int* triangles, int cornerCounter,
                               int polygonCounter) = 0;
    };
    template <typename T>
    struct TypedPair : Pair {
        TypedPair(ZevLayerElementTemplate<T>& destination, ZevLayerElementTemplate<T>& source)
            : mapping(destination.GetMappingMode()), writer(destination), reader(source)
        {
        }
        void ByControlPoints(int polygonSize, int firstCorner, int polygon, const int* triangles,
                             const int* polygonVertices, int cornerCounter, int polygonCounter,
                             int triangleCount) override
        {
            ZevTransferPolygonByControlPoints(writer, mapping, reader, polygonSize, firstCorner, polygon, triangles,
                                              polygonVertices, cornerCounter, polygonCounter, triangleCount);
        }
        void ByCorners(int polygonSize, int firstCorner, int polygon, const int* triangles, int cornerCounter,
                       int polygonCounter) override
        {
            ZevTransferPolygonByCorners(writer, mapping, reader, polygonSize, firstCorner, polygon, triangles,
                                        cornerCounter, polygonCounter);
        }

        int mapping;
        ZevElementEntryWriter<T> writer;
        ZevElementEntryReader<T> reader;
    };

    ZevArray<Pair*> mPairs;
};
