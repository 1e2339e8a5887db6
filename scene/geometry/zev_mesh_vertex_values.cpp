// The layer-element value of one polygon vertex, singly and for the whole
// mesh.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"

namespace {

using LE = ZevLayerElement;

// Read straight from the storage so a read leaves no lock state behind.
int CountOf(const ZevLayerElementArray& array)
{
    // An array without storage counts as empty, so index checks against it fail.
    const ZevLayerElementArrayStorage* storage = array.GetStorage();
    return storage ? storage->GetCount() : 0;
}

} // namespace

// Turns a polygon vertex into the position of its value in an element's direct array. On false,
// index is -1, but true can come with -1 as well, read from the index array. The result is not
// checked against the direct array's size, so callers must do that.
bool ZevMesh::ResolvePolygonVertex(int mapping, int reference, ZevLayerElementArrayTemplate<int>& indices, int polygon,
                                   int position, int& index) const
{
    index = -1;
    if (!InRange(polygon, position))
        return false;
    // If polygon 2 starts at polygon vertex 8, position 1 is polygon vertex 9. Mapped
    // ByControlPoint with mPolygonVertices[9] = 4, the candidate is 4, and an index array holding
    // 7 at entry 4 makes the result 7.
    const int polygonVertex = mPolygons[polygon].firstPolygonVertex + position;
    int candidate;
    switch (mapping) {
    case LE::ByControlPoint:
        if (polygonVertex < 0 || polygonVertex >= mPolygonVertices.GetCount())
            return false;
        candidate = mPolygonVertices[polygonVertex];
        break;
    case LE::ByPolygonVertex:
        candidate = polygonVertex;
        break;
    case LE::ByPolygon:
        candidate = polygon;
        break;
    default:
        return false;
    }
    if (reference != LE::Direct) {
        if (candidate < 0 || candidate >= CountOf(indices))
            return false;
        candidate = indices.GetAt(candidate);
    }
    index = candidate;
    return true;
}

// normal is written only on success. Unlike for a UV, an index of -1 is a failure here.
bool ZevMesh::GetPolygonVertexNormal(int polygon, int position, ZevVector4& normal) const
{
    auto* element = const_cast<ZevLayerElementNormal*>(GetElementNormal(0));
    int index = -1;
    if (!element || !GetPolygonVertexElementIndex(element, polygon, position, index))
        return false;
    if (index < 0 || index >= CountOf(element->GetDirectArray()))
        return false;
    normal = element->GetDirectArray().GetAt(index);
    return true;
}

bool ZevMesh::GetPolygonVertexNormals(ZevArray<ZevVector4>& normals) const
{
    auto* element = const_cast<ZevLayerElementNormal*>(GetElementNormal(0));
    return ReadPolygonVertexValues(element, normals, nullptr, false);
}

// An index of -1 is a success with unmapped set and uv left untouched. unmapped is written only
// once an index has been found, so a caller that reads it after false must set it beforehand.
bool ZevMesh::GetPolygonVertexUV(int polygon, int position, const char* uvSetName, ZevVector2& uv, bool& unmapped) const
{
    auto* element = const_cast<ZevLayerElementUV*>(GetElementUVByName(uvSetName));
    int index = -1;
    if (!element || !GetPolygonVertexElementIndex(element, polygon, position, index))
        return false;
    unmapped = index == -1;
    if (unmapped)
        return true;
    if (index < 0 || index >= CountOf(element->GetDirectArray()))
        return false;
    uv = element->GetDirectArray().GetAt(index);
    return true;
}

bool ZevMesh::GetPolygonVertexUVs(const char* uvSetName, ZevArray<ZevVector2>& uvs, ZevArray<int>* unmappedPolygonVertices) const
{
    auto* element = const_cast<ZevLayerElementUV*>(GetElementUVByName(uvSetName));
    return ReadPolygonVertexValues(element, uvs, unmappedPolygonVertices, true);
}

// Bulk form of the single reads, in polygon order. One polygon vertex that cannot be resolved
// fails the whole read and empties values, so callers never get a partly filled array.
// unmappedPolygonVertices may be null.
template <typename T>
bool ZevMesh::ReadPolygonVertexValues(ZevLayerElementTemplate<T>* element, ZevArray<T>& values,
                                      ZevArray<int>* unmappedPolygonVertices, bool unmappedAllowed) const
{
    if (unmappedPolygonVertices)
        unmappedPolygonVertices->Clear();
    // The caller's storage is reused: bulk reads of big meshes are repeated,
    // and every entry is written below or the array is emptied.
    const int vertexCount = mPolygonVertices.GetCount();
    if (!values.Resize(vertexCount)) {
        values.Clear();
        return false;
    }
    // Without polygons there is nothing to resolve, so even a missing element succeeds.
    if (mPolygons.IsEmpty())
        return true;
    if (!element) {
        values.Clear();
        return false;
    }
    const int mapping = element->GetMappingMode();
    const bool indexed = element->GetReferenceMode() != LE::Direct;
    if (mapping != LE::ByControlPoint && mapping != LE::ByPolygonVertex && mapping != LE::ByPolygon) {
        values.Clear();
        return false;
    }
    ZevLayerElementArrayTemplate<T>& direct = element->GetDirectArray();
    ZevLayerElementArrayTemplate<int>& indexArray = element->GetIndexArray();
    const int directCount = CountOf(direct);
    const int indexCount = CountOf(indexArray);
    // Raw pointers spare a GetAt call per vertex. With a count of 0 they stay null and are never
    // read, because the range checks below rule it out.
    const T* stored = directCount > 0 ? reinterpret_cast<const T*>(direct.GetStorage()->GetData()) : nullptr;
    const int* indices = indexCount > 0 ? reinterpret_cast<const int*>(indexArray.GetStorage()->GetData()) : nullptr;
    const int* vertices = mPolygonVertices.GetArray();
    // With 4 direct values, indices -1 to 3 pass when unmapped vertices are allowed, otherwise 0
    // to 3.
    const int minimum = unmappedAllowed ? -1 : 0;
    T* out = values.GetArray();
    // ResolvePolygonVertex inlined for every polygon vertex in order.
    int running = 0;
    // running numbers the output slots and the unmapped entries, while polygonVertex is where the
    // polygon's record places the corner. The two agree as long as polygons are stored back to
    // back in order.
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const ZevMeshPolygon& record = mPolygons[p];
        for (int k = 0; k < record.size; ++k, ++running) {
            const int polygonVertex = record.firstPolygonVertex + k;
            int index = mapping == LE::ByPolygonVertex ? polygonVertex : p;
            // Guards the writes to out, which has vertexCount entries, should the polygon sizes
            // add up to more.
            bool resolved = running < vertexCount;
            if (mapping == LE::ByControlPoint) {
                resolved = resolved && polygonVertex >= 0 && polygonVertex < vertexCount;
                index = resolved ? vertices[polygonVertex] : -1;
            }
            if (resolved && indexed) {
                resolved = index >= 0 && index < indexCount;
                index = resolved ? indices[index] : -1;
            }
            if (!resolved || index < minimum || index >= directCount) {
                values.Clear();
                return false;
            }
            // The slot is still written, since the reused storage may hold a value from an earlier
            // read.
            if (index == -1) {
                out[running] = T();
                if (unmappedPolygonVertices)
                    unmappedPolygonVertices->Add(running);
            } else {
                out[running] = stored[index];
            }
        }
    }
    return true;
}
