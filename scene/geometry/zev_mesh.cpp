/*
 * Builds and queries polygon meshes kept as two arrays: a flat list of control point indices, and
 * a table in which each polygon records where its run starts and how long it is. Polygons are
 * appended one at a time with BeginPolygon and AddPolygon, or in bulk with AddPolygons; both paths
 * also update the material and texture indices on layer 0. AddPolygon extends the last polygon, so
 * the vertices of one polygon must be added before the next begins. The edge and next-point
 * lookups are released when the polygons are cleared.
 */
#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"

#include <climits>
#include <cstdint>

namespace {

using LE = ZevLayerElement;

bool IsIndexed(int reference) { return reference == LE::Index || reference == LE::IndexToDirect; }

// Room for at least wanted elements; repeated appends double the capacity
// rather than growing it step by step.
template <typename T>
bool ReserveGrowing(ZevArray<T>& array, int wanted)
{
    if (wanted <= array.GetCapacity())
        return true;
    // Doubling is capped at INT_MAX because 2 * capacity would overflow int. A capacity of 100
    // with 101 wanted asks for 200.
    const int doubled = array.GetCapacity() > INT_MAX / 2 ? INT_MAX : 2 * array.GetCapacity();
    // When memory does not allow the doubled size, the exact size is tried before giving up.
    return array.Reserve(doubled > wanted ? doubled : wanted) || array.Reserve(wanted);
}

} // namespace

ZevMesh::~ZevMesh()
{
    mEdgeArray.Clear();
    mPolygonVertices.Clear();
    mPolygons.Clear();
}

void ZevMesh::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    Reset();
}

void ZevMesh::Destruct(bool recursive)
{
    // Reset also clears layers and control points that come from the base classes, so it runs
    // before the base is destructed.
    Reset();
    ZevGeometry::Destruct(recursive);
}

void ZevMesh::Reset()
{
    mPolygons.Clear();
    mPolygonVertices.Clear();
    mEdgeArray.Clear();
    mControlPoints.Clear();
    ClearLayers();
    ReleaseEdgeLookup();
    ReleaseNextControlPoint();
    ResetSubdivision();
}

void ZevMesh::ResetSubdivision()
{
    mSmoothness = 0;
    mPreviewDivisionLevels = 0;
    mRenderDivisionLevels = 0;
    mDisplaySubdivisions = false;
    mBoundaryRule = 0;
    mPreserveBorders = false;
    mPreserveHardEdges = false;
    mPropagateEdgeHardness = false;
}

// Polygons, edges and subdivision settings are not cleared in this body; Reset does that.
void ZevMesh::ClearContent() { ZevGeometryBase::ClearContent(); }

ZevObject& ZevMesh::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevGeometry::Copy(other);
    // The cast relies on the CanCopyFrom check above having accepted the other object.
    const auto& mesh = static_cast<const ZevMesh&>(other);
    mPolygons = mesh.mPolygons;
    mPolygonVertices = mesh.mPolygonVertices;
    mEdgeArray = mesh.mEdgeArray;
    mSmoothness = mesh.mSmoothness;
    mPreviewDivisionLevels = mesh.mPreviewDivisionLevels;
    mRenderDivisionLevels = mesh.mRenderDivisionLevels;
    mDisplaySubdivisions = mesh.mDisplaySubdivisions;
    mBoundaryRule = mesh.mBoundaryRule;
    mPreserveBorders = mesh.mPreserveBorders;
    mPreserveHardEdges = mesh.mPreserveHardEdges;
    mPropagateEdgeHardness = mesh.mPropagateEdgeHardness;
    return *this;
}

void ZevMesh::Compact()
{
    mPolygons.Resize(mPolygons.GetCount());
    mPolygonVertices.Resize(mPolygonVertices.GetCount());
    mEdgeArray.Resize(mEdgeArray.GetCount());
    mPolygonVertexEdges.Resize(mPolygonVertexEdges.GetCount());
    mNextControlPoint.Resize(mNextControlPoint.GetCount());
    ZevGeometry::Compact();
}

// ---- building

ZevLayer* ZevMesh::FirstLayer()
{
    if (GetLayerCount() == 0)
        CreateLayer();
    return GetLayer(0);
}

// Call it after the polygon has been added, since the value goes to the entry at polygon count -
// 1. Elements with another mapping or without an index array in use are left alone.
void ZevMesh::StorePolygonIndex(ZevLayerElement* element, ZevLayerElementArrayTemplate<int>& indices, int value)
{
    if (!element || element->GetMappingMode() != LE::ByPolygon || !IsIndexed(element->GetReferenceMode()))
        return;
    const int polygonCount = mPolygons.GetCount();
    indices.SetCount(polygonCount);
    indices.SetAt(polygonCount - 1, value);
}

void ZevMesh::StorePolygonIndices(ZevLayerElement* element, ZevLayerElementArrayTemplate<int>& indices, int first,
                                  int value)
{
    if (!element || element->GetMappingMode() != LE::ByPolygon || !IsIndexed(element->GetReferenceMode()))
        return;
    const int polygonCount = mPolygons.GetCount();
    // Earlier polygons the array did not reach yet read 0, as with
    // StorePolygonIndex.
    indices.SetCount(first);
    // With 2 entries stored, first 5 and 8 polygons, entries 2 to 4 become 0 in the step before,
    // and 5 to 7 are left unset here for the loop to fill.
    indices.SetCountForOverwrite(polygonCount);
    int* values = indices.GetLocked(ZevLayerElementArray::LockReadWrite);
    if (!values)
        return;
    for (int i = first; i < polygonCount; ++i)
        values[i] = value;
    indices.Release(&values);
}

int ZevMesh::AddPolygons(const int* sizes, int count, int materialIndex, int textureIndex, int group)
{
    if (count < 0 || (count > 0 && !sizes))
        return -1;
    // Summed in 64 bits, because the sizes together may exceed int before the limit below is
    // checked.
    int64_t vertices = 0;
    for (int i = 0; i < count; ++i) {
        if (sizes[i] < 1)
            return -1;
        vertices += sizes[i];
    }
    const int firstPolygon = mPolygons.GetCount();
    const int firstVertex = mPolygonVertices.GetCount();
    if (static_cast<int64_t>(firstPolygon) + count > INT_MAX / 2 || firstVertex + vertices > INT_MAX / 2)
        return -1;
    if (count == 0)
        return firstVertex;
    // Both arrays get their room before either count changes, so running out of memory leaves the
    // stored polygons as they were.
    if (!ReserveGrowing(mPolygons, firstPolygon + count) ||
        !ReserveGrowing(mPolygonVertices, firstVertex + static_cast<int>(vertices)))
        return -1;
    // Every polygon is written below and every vertex by the caller.
    mPolygons.SetCountForOverwrite(firstPolygon + count);
    mPolygonVertices.SetCountForOverwrite(firstVertex + static_cast<int>(vertices));
    // Each polygon starts where the one before it ends: with 4 vertices stored, sizes 3 and 4 give
    // starts 4 and 7, and next finishes at 11.
    int next = firstVertex;
    for (int i = 0; i < count; ++i) {
        mPolygons[firstPolygon + i] = ZevMeshPolygon{next, sizes[i], group};
        next += sizes[i];
    }
    ZevLayer* layer = FirstLayer();
    if (!layer)
        return firstVertex;
    ZevLayerElementMaterial* material = layer->GetMaterials();
    // A material element is created when the mesh had no polygons before and an index is given. A
    // mesh begun without one stays without; an existing element also receives -1.
    if (!material && firstPolygon == 0 && materialIndex != -1) {
        material = ZevLayerElementMaterial::Create(this, "");
        layer->SetMaterials(material);
    }
    if (material)
        StorePolygonIndices(material, material->GetIndexArray(), firstPolygon, materialIndex);
    BeginTexture(LE::TextureDiffuse, textureIndex, firstPolygon == 0, firstPolygon);
    return firstVertex;
}

bool ZevMesh::ReservePolygons(int polygons, int polygonVertices)
{
    // The stored count is subtracted from the limit rather than added to the request, so the
    // comparison cannot overflow.
    if (polygons < 0 || polygonVertices < 0 || polygons > INT_MAX / 2 - mPolygons.GetCount() ||
        polygonVertices > INT_MAX / 2 - mPolygonVertices.GetCount())
        return false;
    return ReserveGrowing(mPolygons, mPolygons.GetCount() + polygons) &&
           ReserveGrowing(mPolygonVertices, mPolygonVertices.GetCount() + polygonVertices);
}

void ZevMesh::ClearPolygons(int polygonCapacity, int polygonVertexCapacity)
{
    mPolygons.Clear();
    mPolygonVertices.Clear();
    mPolygons.Reserve(polygonCapacity);
    mPolygonVertices.Reserve(polygonVertexCapacity);
    // The lookups are derived from the polygons just emptied and would give positions that no
    // longer exist. Layer index arrays keep their old entries until the next stored index resizes
    // them to the new polygon count.
    ReleaseEdgeLookup();
    ReleaseNextControlPoint();
}

void ZevMesh::BeginPolygon(int materialIndex, int textureIndex, int group, bool legacy)
{
    // The polygon opens with size 0 at the current end of the vertex list; AddPolygon then raises
    // the size vertex by vertex.
    const ZevMeshPolygon polygon{mPolygonVertices.GetCount(), 0, group};
    if (mPolygons.Add(polygon) < 0)
        return;
    const bool firstPolygon = mPolygons.GetCount() == 1;
    ZevLayer* layer = FirstLayer();
    if (!layer)
        return;
    ZevLayerElementMaterial* material = layer->GetMaterials();
    if (!material && firstPolygon && materialIndex != -1) {
        material = ZevLayerElementMaterial::Create(this, "");
        layer->SetMaterials(material);
    }
    if (material)
        StorePolygonIndex(material, material->GetIndexArray(), materialIndex);
    // BeginPolygonExt passes false here because it stores the texture indices itself, channel by
    // channel.
    if (legacy)
        BeginTexture(LE::TextureDiffuse, textureIndex, firstPolygon);
}

// A firstNew of 0 or more stores the index for the polygons from there on; the default -1 stores
// it for the newest one. Layer 0 is not created here, so callers run FirstLayer beforehand. A
// missing texture element is created only for the first polygon and an index other than -1.
void ZevMesh::BeginTexture(int channel, int textureIndex, bool firstPolygon, int firstNew)
{
    ZevLayer* layer = GetLayer(0);
    if (!layer)
        return;
    ZevLayerElementTexture* texture = layer->GetTextures(channel);
    if (!texture) {
        if (!firstPolygon || textureIndex == -1)
            return;
        texture = ZevLayerElementTexture::Create(this, "");
        layer->SetTextures(channel, texture);
    }
    if (texture && firstNew >= 0)
        StorePolygonIndices(texture, texture->GetIndexArray(), firstNew, textureIndex);
    else if (texture)
        StorePolygonIndex(texture, texture->GetIndexArray(), textureIndex);
}

void ZevMesh::BeginPolygonExt(int materialIndex, const int* textureIndices)
{
    BeginPolygon(materialIndex, -1, -1, false);
    if (mPolygons.IsEmpty() || !textureIndices)
        return;
    const bool firstPolygon = mPolygons.GetCount() == 1;
    // The array is indexed by the channel number itself, not from 0, so it must reach
    // kLastChannel.
    for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel)
        BeginTexture(channel, textureIndices[channel], firstPolygon);
}

void ZevMesh::AddPolygon(int controlPointIndex, int uvIndex)
{
    // Without an open polygon the vertex would belong to nothing.
    if (mPolygons.IsEmpty())
        return;
    // Returning before the size is raised keeps it equal to the number of vertices stored for the
    // polygon.
    if (mPolygonVertices.Add(controlPointIndex) < 0)
        return;
    if (uvIndex != -1) {
        if (ZevLayer* layer = FirstLayer()) {
            ZevLayerElementUV* uv = layer->GetUVs(LE::TextureDiffuse);
            if (!uv) {
                uv = ZevLayerElementUV::Create(this, "");
                layer->SetUVs(uv, LE::TextureDiffuse);
            }
            if (uv && uv->GetMappingMode() == LE::ByPolygonVertex && uv->GetReferenceMode() == LE::IndexToDirect) {
                const int count = mPolygonVertices.GetCount();
                // Vertices added with uvIndex -1 do not extend this array. If the first two had
                // none and the third has one, the count goes from 0 to 3 and the two skipped
                // entries read 0.
                uv->GetIndexArray().SetCount(count);
                uv->GetIndexArray().SetAt(count - 1, uvIndex);
            }
        }
    }
    ++mPolygons[mPolygons.GetCount() - 1].size;
}

// ---- queries

bool ZevMesh::InRange(int polygon, int position) const
{
    // The polygon tests must come before the size test, which reads the table at that index.
    return polygon >= 0 && polygon < mPolygons.GetCount() && position >= 0 && position < mPolygons[polygon].size;
}

// Groups, control point positions and layers are not compared. The counts are checked first, which
// rejects most differing meshes cheaply and keeps both loops within the other mesh's arrays.
bool ZevMesh::HasSameTopology(const ZevMesh* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    const int polygons = mPolygons.GetCount();
    const int vertices = mPolygonVertices.GetCount();
    if (GetControlPointsCount() != other->GetControlPointsCount() || polygons != other->mPolygons.GetCount() ||
        vertices != other->mPolygonVertices.GetCount())
        return false;
    for (int i = 0; i < polygons; ++i) {
        if (mPolygons[i].size != other->mPolygons[i].size)
            return false;
    }
    for (int i = 0; i < vertices; ++i) {
        if (mPolygonVertices[i] != other->mPolygonVertices[i])
            return false;
    }
    return true;
}

int ZevMesh::GetPolygonVertex(int polygon, int position) const
{
    if (!InRange(polygon, position))
        return -1;
    const int at = mPolygons[polygon].firstPolygonVertex + position;
    // The start comes from the table, so the sum is checked against the vertex list as well. A
    // start of 4 and position 2 reads entry 6. A stored index of -1 looks the same as a failed
    // lookup.
    return at >= 0 && at < mPolygonVertices.GetCount() ? mPolygonVertices[at] : -1;
}

int ZevMesh::GetPolygonGroup(int polygon) const
{
    // -1 is also the default group of BeginPolygon and AddPolygons, so it does not prove that the
    // polygon is out of range.
    return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].group : -1;
}

// A mesh without polygons counts as a triangle mesh, because no polygon breaks the rule.
bool ZevMesh::IsTriangleMesh() const
{
    for (const ZevMeshPolygon& polygon : mPolygons) {
        if (polygon.size != 3)
            return false;
    }
    return true;
}
