// The layer-element value of one polygon vertex, singly and for the whole
// mesh.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"

namespace {

using LE = ZevLayerElement;

// Read straight from the storage so a read leaves no lock state behind.
int CountOf(const ZevLayerElementArray& array)
{
    const ZevLayerElementArrayStorage* storage = array.GetStorage();
    return storage ? storage->GetCount() : 0;
}

} // namespace

bool ZevMesh::ResolvePolygonVertex(int mapping, int reference, ZevLayerElementArrayTemplate<int>& indices, int polygon,
                                   int position, int& index) const
{
    index = -1;
    if (!InRange(polygon, position))
        return false;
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
    normals.Clear();
    if (!normals.Resize(mPolygonVertices.GetCount()))
        return false;
    if (mPolygons.IsEmpty())
        return true;
    auto* element = const_cast<ZevLayerElementNormal*>(GetElementNormal(0));
    if (!element) {
        normals.Clear();
        return false;
    }
    ZevLayerElementArrayTemplate<ZevVector4>& direct = element->GetDirectArray();
    ZevLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    const int mapping = element->GetMappingMode();
    const int reference = element->GetReferenceMode();
    const int directCount = CountOf(direct);
    const ZevVector4* values = directCount > 0 ? reinterpret_cast<const ZevVector4*>(direct.GetStorage()->GetData()) : nullptr;
    int running = 0;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int v = 0; v < mPolygons[p].size; ++v, ++running) {
            int index = -1;
            if (!ResolvePolygonVertex(mapping, reference, indices, p, v, index) || index < 0 || index >= directCount ||
                running >= normals.GetCount()) {
                normals.Clear();
                return false;
            }
            normals[running] = values[index];
        }
    }
    return true;
}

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
    uvs.Clear();
    if (unmappedPolygonVertices)
        unmappedPolygonVertices->Clear();
    if (!uvs.Resize(mPolygonVertices.GetCount()))
        return false;
    if (mPolygons.IsEmpty())
        return true;
    auto* element = const_cast<ZevLayerElementUV*>(GetElementUVByName(uvSetName));
    if (!element) {
        uvs.Clear();
        return false;
    }
    ZevLayerElementArrayTemplate<ZevVector2>& direct = element->GetDirectArray();
    ZevLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    const int mapping = element->GetMappingMode();
    const int reference = element->GetReferenceMode();
    const int directCount = CountOf(direct);
    const ZevVector2* values = directCount > 0 ? reinterpret_cast<const ZevVector2*>(direct.GetStorage()->GetData()) : nullptr;
    int running = 0;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int v = 0; v < mPolygons[p].size; ++v, ++running) {
            int index = -1;
            const bool resolved = ResolvePolygonVertex(mapping, reference, indices, p, v, index);
            if (!resolved || running >= uvs.GetCount() || index < -1 || index >= directCount) {
                uvs.Clear();
                return false;
            }
            if (index == -1) {
                uvs[running] = ZevVector2();
                if (unmappedPolygonVertices)
                    unmappedPolygonVertices->Add(running);
            } else {
                uvs[running] = values[index];
            }
        }
    }
    return true;
}
