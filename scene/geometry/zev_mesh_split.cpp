// Splitting shared control points so that every polygon vertex owns one,
// and merging them back.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_removal.h"

namespace {

using LE = ZevLayerElement;

// One use of a control point by a polygon vertex: the point it will own after the split, and the
// normal, UV and edge read for it while the mesh still has its old numbering.
struct Variant {
    int polygonVertex;
    int target;
    ZevVector4 normal;
    ZevVector2 uv;
    int edge;
};

// Leaves value untouched when the index is out of range, so a caller's default survives.
template <typename T>
bool ValueAt(ZevLayerElementArrayTemplate<T>& array, int index, T& value)
{
    if (index < 0 || index >= array.GetCount())
        return false;
    value = array.GetAt(index);
    return true;
}

// values become the element's Direct array with an identity index array
// when it is indexed.
template <typename T>
void StoreDirect(ZevLayerElementTemplate<T>& element, const ZevArray<T>& values)
{
    ZevLayerElementArrayTemplate<T>& direct = element.GetDirectArray();
    direct.Clear();
    direct.SetCount(values.GetCount());
    for (int i = 0; i < values.GetCount(); ++i)
        direct.SetAt(i, values[i]);
    if (element.GetReferenceMode() != LE::Direct) {
        ZevLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
        indices.Clear();
        indices.SetCount(values.GetCount());
        for (int i = 0; i < values.GetCount(); ++i)
            indices.SetAt(i, i);
    }
}

} // namespace

// Gives each polygon vertex that names a valid point a control point of its own. The variants are
// collected in full before anything is renumbered, because the normal, UV and edge lookups depend
// on the shared points. Normals and UVs of the chosen channel then become values per control
// point. False means no layer 0, a failed resize or a mesh without control points.
bool ZevMesh::SplitPoints(int textureChannel)
{
    ZevLayer* layer = GetLayer(0);
    if (!layer)
        return false;
    const int n = GetControlPointsCount();
    ZevLayerElementNormal* normals = layer->GetNormals();
    ZevLayerElementUV* uvs = LE::IsChannel(textureChannel) ? layer->GetUVs(textureChannel) : nullptr;

    // The edge each polygon vertex starts, when it starts one.
    ZevArray<int> startedEdge;
    if (!startedEdge.Resize(mPolygonVertices.GetCount()))
        return false;
    for (int& entry : startedEdge)
        entry = -1;
    // Walks backwards so that, when two edges start at the same polygon vertex, the one with the
    // lower index is kept.
    for (int e = mEdgeArray.GetCount() - 1; e >= 0; --e) {
        if (mEdgeArray[e] >= 0 && mEdgeArray[e] < startedEdge.GetCount())
            startedEdge[mEdgeArray[e]] = e;
    }

    // Variants in polygon order; a control point's first keeps the point.
    ZevArray<Variant> variants;
    ZevArray<int> firstVariant;
    if (!firstVariant.Resize(n))
        return false;
    for (int& entry : firstVariant)
        entry = -1;
    int nextPoint = n;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].size; ++k) {
            const int v = mPolygons[p].firstPolygonVertex + k;
            const int c = PointAt(v);
            if (c < 0)
                continue;
            Variant variant{v, c, ZevVector4(), ZevVector2(), -1};
            // New points are numbered upwards from n. If n is 10 and only point 3 is shared, by
            // vertices 1, 5 and 8, then vertex 1 keeps 3, vertex 5 gets 10 and vertex 8 gets 11.
            if (firstVariant[c] >= 0)
                variant.target = nextPoint++;
            if (normals) {
                ZevLayerElementArrayTemplate<ZevVector4>& direct = normals->GetDirectArray();
                int at = -1;
                if (normals->GetMappingMode() == LE::ByPolygonVertex) {
                    GetPolygonVertexElementIndex(normals, p, k, at);
                } else if (normals->GetMappingMode() == LE::ByControlPoint) {
                    at = c;
                    if (normals->GetReferenceMode() != LE::Direct && !ValueAt(normals->GetIndexArray(), c, at))
                        at = -1;
                }
                ValueAt(direct, at, variant.normal);
            }
            if (uvs) {
                int at = -1;
                if (uvs->GetMappingMode() == LE::ByPolygonVertex)
                    at = GetTextureUVIndex(p, k, textureChannel);
                else if (uvs->GetMappingMode() == LE::ByControlPoint)
                    at = c;
                ValueAt(uvs->GetDirectArray(), at, variant.uv);
            }
            // A vertex that starts no edge itself may lie on a side whose edge entry belongs to a
            // neighbour. That has to be looked up now, while both polygons still name the same
            // points.
            variant.edge = startedEdge[v] >= 0 ? startedEdge[v] : GetMeshEdgeIndexForPolygon(p, k);
            if (firstVariant[c] < 0)
                firstVariant[c] = variants.GetCount();
            variants.Add(variant);
        }
    }

    const int finalCount = nextPoint;
    // Entry i names the point that new point n + i was copied from. It has to be filled before the
    // loop below rewrites mPolygonVertices.
    ZevArray<int> splitFrom;
    if (!splitFrom.Resize(finalCount - n))
        return false;
    for (const Variant& variant : variants) {
        if (variant.target >= n)
            splitFrom[variant.target - n] = mPolygonVertices[variant.polygonVertex];
    }
    SplitDeformerPoints(splitFrom, n);
    SetControlPointCount(finalCount);
    ZevArray<ZevVector4> pointNormals;
    ZevArray<ZevVector2> pointUVs;
    if (!pointNormals.Resize(finalCount) || !pointUVs.Resize(finalCount))
        return false;
    const bool normalsByPolygon = normals && normals->GetMappingMode() == LE::ByPolygon;
    for (int c = 0; c < n; ++c) {
        if (firstVariant[c] >= 0) {
            pointNormals[c] = variants[firstVariant[c]].normal;
            pointUVs[c] = variants[firstVariant[c]].uv;
        }
    }
    // mPolygonVertices still names the original point until the last statement of the loop body,
    // so both the test and the copy depend on the renumbering coming last. Variants that keep
    // their point are skipped; their values were stored by the loop above.
    for (const Variant& variant : variants) {
        if (variant.target == mPolygonVertices[variant.polygonVertex])
            continue;
        const int from = mPolygonVertices[variant.polygonVertex];
        mControlPoints[variant.target] = mControlPoints[from];
        pointNormals[variant.target] = variant.normal;
        pointUVs[variant.target] = variant.uv;
        mPolygonVertices[variant.polygonVertex] = variant.target;
    }
    // Normals stored by polygon do not depend on control points and are kept. Other mappings are
    // replaced by one value per control point.
    if (normals && !normalsByPolygon) {
        StoreDirect(*normals, pointNormals);
        normals->SetMappingMode(LE::ByControlPoint);
    }
    if (uvs) {
        // The switch to Direct comes before StoreDirect, which would otherwise rebuild an identity
        // index array.
        uvs->GetIndexArray().Clear();
        uvs->SetReferenceMode(LE::Direct);
        StoreDirect(*uvs, pointUVs);
        uvs->SetMappingMode(LE::ByControlPoint);
    }

    // A vertex that no longer starts its edge starts one of its own.
    mEdgeArray.Reserve(mPolygonVertices.GetCount());
    // Say vertex 2 starts an edge that vertex 4 of a neighbour lies on. After the split the two
    // sides no longer share points, so vertex 4 gets a new entry. Additions go to the end, so the
    // edge numbers in the variants stay valid during the loop.
    for (const Variant& variant : variants) {
        const bool starts = variant.edge >= 0 && variant.edge < mEdgeArray.GetCount() &&
                            mEdgeArray[variant.edge] == variant.polygonVertex;
        if (!starts)
            mEdgeArray.Add(variant.polygonVertex);
    }
    if (ZevLayer* smoothingLayer = GetLayer(0, LE::Smoothing))
        ZevRemoveLayerElement(*this, smoothingLayer->GetSmoothing());
    return n > 0;
}

// Merges the points that map declares equal, provided each control point is used by exactly one
// polygon vertex, as after a split. Existing normals must be Direct and by control point. The
// requirements are tested before the first change, so false leaves the mesh as it was; a map that
// merges nothing returns true without touching it.
bool ZevMesh::MergeDuplicateControlPoints(const ZevArray<int>& map)
{
    const int n = GetControlPointsCount();
    if (map.GetCount() != n)
        return false;
    ZevArray<int> user;
    if (!user.Resize(n))
        return false;
    for (int& entry : user)
        entry = -1;
    for (int v = 0; v < mPolygonVertices.GetCount(); ++v) {
        const int c = PointAt(v);
        if (c < 0 || user[c] != -1)
            return false;
        user[c] = v;
    }
    bool merging = false;
    // An entry may not exceed its index, which also keeps the nested lookup in range, and it must
    // name a point that maps to itself. The map 0, 1, 0, 1 passes; 0, 0, 1 is refused because
    // entry 2 names point 1, which itself maps to 0. Unused points are refused as well.
    for (int i = 0; i < n; ++i) {
        if (user[i] < 0 || map[i] < 0 || map[i] > i || map[map[i]] != map[i])
            return false;
        merging = merging || map[i] != i;
    }
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    const auto perPoint = [n](ZevLayerElement* element, int count) {
        return element->GetMappingMode() == LE::ByControlPoint && element->GetReferenceMode() == LE::Direct &&
               count >= n;
    };
    if (normals && !perPoint(normals, normals->GetDirectArray().GetCount()))
        return false;
    if (!merging)
        return true;

    // Per-point values follow the polygon vertices before points go.
    const int vertexCount = mPolygonVertices.GetCount();
    // Moving the values to polygon vertices lets corners keep different normals after their points
    // become one.
    if (normals) {
        ZevArray<ZevVector4> values;
        values.Resize(vertexCount);
        for (int v = 0; v < vertexCount; ++v)
            values[v] = normals->GetDirectArray().GetAt(mPolygonVertices[v]);
        StoreDirect(*normals, values);
        normals->SetMappingMode(LE::ByPolygonVertex);
    }
    for (int channel = LE::kFirstChannel; layer && channel <= LE::kLastChannel; ++channel) {
        ZevLayerElementUV* uv = layer->GetUVs(channel);
        // A UV element with another layout is passed over here, whereas unsuitable normals make
        // the whole merge fail earlier.
        if (!uv || !perPoint(uv, uv->GetDirectArray().GetCount()))
            continue;
        ZevArray<ZevVector2> values;
        values.Resize(vertexCount);
        for (int v = 0; v < vertexCount; ++v)
            values[v] = uv->GetDirectArray().GetAt(mPolygonVertices[v]);
        StoreDirect(*uv, values);
        uv->SetMappingMode(LE::ByPolygonVertex);
    }

    // Vertices now name the surviving points, still in the old numbering. The edge search below
    // needs this, since only now do the split copies of a side have the same pair of points.
    for (int v = 0; v < vertexCount; ++v)
        mPolygonVertices[v] = map[mPolygonVertices[v]];
    // One edge per point pair: the first that names it.
    ZevArray<int> kept;
    // An edge is kept when the search by its points returns that edge itself. The result is
    // gathered in a separate array, so the one being searched does not change during the loop.
    for (int e = 0; e < mEdgeArray.GetCount(); ++e) {
        int a = -1, b = -1;
        GetMeshEdgeVertices(e, a, b);
        bool reversed = false;
        if (e == 0 || GetMeshEdgeIndex(a, b, reversed) == e)
            kept.Add(mEdgeArray[e]);
    }
    mEdgeArray = kept;

    ZevArray<int> renumbered;
    renumbered.Resize(n);
    int count = 0;
    // Closes the gaps left by merged points. count does not run ahead of i, so no point is
    // overwritten before it is read. The map 0, 1, 0, 3 renumbers 0 to 0, 1 to 1 and 3 to 2. Entry
    // 2 is not set, and the final loop does not read it because the vertices already name
    // surviving points.
    for (int i = 0; i < n; ++i) {
        if (map[i] == i) {
            renumbered[i] = count;
            mControlPoints[count++] = mControlPoints[i];
        }
    }
    MergeDeformerPoints(map, renumbered, count);
    SetControlPointCount(count);
    for (int v = 0; v < vertexCount; ++v)
        mPolygonVertices[v] = renumbered[mPolygonVertices[v]];
    return true;
}
