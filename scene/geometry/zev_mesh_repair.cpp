// Removing polygons and edges from a built mesh, finding degenerate
// polygons and coincident control points.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_user_data.h"

namespace {

using LE = ZevLayerElement;

// Removes repeatedly at the same position, since later entries move down into it. The loop stops
// at the end of the array, so a run that reaches past it is cut short. A null array or a negative
// position does nothing.
void RemoveEntries(ZevLayerElementArray* array, int at, int count)
{
    if (!array || at < 0)
        return;
    // Scratch space handed to RemoveAt; its contents are not read here.
    alignas(16) unsigned char bytes[64];
    void* buffer = bytes;
    for (int i = 0; i < count && at < array->GetCount(); ++i)
        array->RemoveAt(at, &buffer, 0);
}

// Removed edges are ascending; the last goes first.
void RemoveEdgeEntries(ZevLayerElementArray* array, const ZevArray<int>& edges)
{
    // Going upwards would go wrong for edges 2 and 5: once 2 is gone, the old entry 5 sits at
    // position 4.
    for (int i = edges.GetCount() - 1; i >= 0; --i)
        RemoveEntries(array, edges[i], 1);
}

bool IsScalarColumn(int dataType)
{
    return dataType == eZevTypeBool || dataType == eZevTypeInteger || dataType == eZevTypeFloat ||
           dataType == eZevTypeDouble;
}

// Chooses what RemoveRows works from: Edges uses the edge list and ignores position and count,
// while the other two use position and count and ignore the list.
enum class Rows { Polygon, PolygonVertices, Edges };

// The arrays that hold an element's rows: the direct or the index array by
// reference mode; Direct user data also its scalar columns.
void RemoveRows(ZevLayerElement& element, int type, Rows rows, int at, int count, const ZevArray<int>& edges)
{
    const int reference = element.GetReferenceMode();
    ZevLayerElementArray* arrays[2] = {nullptr, nullptr};
    // An indexed element loses only its index entries. The direct values stay, since other indices
    // may still refer to them. Edge rows are handled for Direct and IndexToDirect elements only.
    if (reference == LE::Direct)
        arrays[0] = element.DirectArrayOrNull();
    else if (rows != Rows::Edges || reference == LE::IndexToDirect)
        arrays[0] = element.IndexArrayOrNull();
    for (ZevLayerElementArray* array : arrays) {
        if (rows == Rows::Edges)
            RemoveEdgeEntries(array, edges);
        else
            RemoveEntries(array, at, count);
    }
    if (type == LE::UserData && reference == LE::Direct) {
        auto& userData = static_cast<ZevLayerElementUserData&>(element);
        for (int c = 0; c < userData.GetColumnCount(); ++c) {
            ZevLayerElementArray* column = userData.GetColumnArray(c);
            if (!column || !IsScalarColumn(column->GetDataType()))
                continue;
            if (rows == Rows::Edges)
                RemoveEdgeEntries(column, edges);
            else
                RemoveEntries(column, at, count);
        }
    }
}

} // namespace

// The element type decides which mappings are handled, and the element's actual mapping then picks
// the rows. A mapping not enabled for the type, such as ByControlPoint, leaves the element alone.
// first and size must describe the polygon as it was before its vertices were removed.
void ZevMesh::RemovePolygonEntries(ZevLayerElement& element, int type, int polygon, int first, int size,
                                   const ZevArray<int>& removedEdges)
{
    const int mapping = element.GetMappingMode();
    bool byPolygon = false, byVertex = false, byEdge = false;
    switch (type) {
    case LE::VertexCrease:
        return;
    case LE::Hole:
        // Later holes would otherwise shift onto the wrong polygons.
        byPolygon = true;
        break;
    case LE::EdgeCrease:
        byEdge = true;
        break;
    case LE::Smoothing:
        byPolygon = byEdge = true;
        break;
    case LE::Material:
        byPolygon = byVertex = true;
        break;
    case LE::Visibility:
    case LE::UserData:
        byPolygon = byVertex = byEdge = true;
        break;
    default:
        byPolygon = byVertex = true;
        break;
    }
    // For polygon 2 with vertices 7 to 9, an element by polygon loses row 2, one by polygon vertex
    // loses rows 7, 8 and 9, and one by edge loses the rows named in removedEdges.
    if (mapping == LE::ByPolygon && byPolygon)
        RemoveRows(element, type, Rows::Polygon, polygon, 1, removedEdges);
    else if (mapping == LE::ByPolygonVertex && byVertex)
        RemoveRows(element, type, Rows::PolygonVertices, first, size, removedEdges);
    else if (mapping == LE::ByEdge && byEdge)
        RemoveRows(element, type, Rows::Edges, 0, 0, removedEdges);
}

// Returns the removed index, or -1 when it is out of range. Edges and element rows are dealt with
// first because they still need the old numbering; only then do the vertices and the polygon
// record go and the remaining starts shift. Control points are kept, even unused ones. Later
// polygons move down by one, so indices held by a caller change.
int ZevMesh::RemovePolygon(int polygon)
{
    if (polygon < 0 || polygon >= mPolygons.GetCount())
        return -1;
    const int size = mPolygons[polygon].size;
    const int first = mPolygons[polygon].firstPolygonVertex;
    for (int i = 0; i < GetLayerCount(); ++i)
        ConvertDirectToIndexToDirect(i);

    // Edges of the polygon move to another polygon that has the same side,
    // or go.
    ZevArray<int> removedEdges;
    // An edge entry is the polygon vertex its side starts at, so only entries from first to first
    // + size - 1 belong to this polygon.
    for (int e = 0; e < mEdgeArray.GetCount(); ++e) {
        const int v = mEdgeArray[e];
        if (v < first || v >= first + size || v >= mPolygonVertices.GetCount())
            continue;
        const int a = mPolygonVertices[v];
        const int b = mPolygonVertices[NextVertex(polygon, v - first)];
        int home = -1;
        for (int q = 0; q < mPolygons.GetCount() && home < 0; ++q) {
            if (q == polygon)
                continue;
            for (int k = 0; k < mPolygons[q].size; ++k) {
                const int x = mPolygons[q].firstPolygonVertex + k;
                const int y = NextVertex(q, k);
                if (x >= mPolygonVertices.GetCount() || y >= mPolygonVertices.GetCount())
                    continue;
                const int c = mPolygonVertices[x];
                const int d = mPolygonVertices[y];
                // Direction does not matter: a side from point 4 to 5 here also matches a side
                // from 5 to 4 in a neighbour.
                if ((c == a && d == b) || (c == b && d == a)) {
                    home = x;
                    break;
                }
            }
        }
        // home is still in the old numbering. If it lies behind the removed vertices, the shift at
        // the end of the method corrects it along with the other edges.
        if (home >= 0)
            mEdgeArray[e] = home;
        else
            removedEdges.Add(e);
    }
    // removedEdges was filled in ascending order. Removing from its end keeps the remaining
    // positions valid, and RemoveEdgeEntries counts on the same order.
    for (int i = removedEdges.GetCount() - 1; i >= 0; --i)
        mEdgeArray.RemoveAt(removedEdges[i]);

    // The diffuse UVs also sit in the fixed UV slot: each element once.
    ZevArray<ZevLayerElement*> done;
    // A second pass over the same element would cut out rows that by then belong to another
    // polygon.
    auto removeOnce = [&](ZevLayerElement* element, int type) {
        if (!element || done.Find(element) >= 0)
            return;
        done.Add(element);
        RemovePolygonEntries(*element, type, polygon, first, size, removedEdges);
    };
    for (int i = 0; i < GetLayerCount(); ++i) {
        ZevLayer* layer = GetLayer(i);
        for (int type = LE::Normal; type <= LE::kLastChannel; ++type) {
            removeOnce(layer->GetLayerElementOfType(type), type);
            if (LE::IsChannel(type))
                removeOnce(layer->GetLayerElementOfType(type, true), LE::UV);
        }
    }

    for (int i = 0; i < size && first < mPolygonVertices.GetCount(); ++i)
        mPolygonVertices.RemoveAt(first);
    mPolygons.RemoveAt(polygon);
    // With first = 7 and size = 3, a polygon that started at vertex 10 now starts at 7. This
    // relies on polygons storing their vertices in polygon order.
    for (int q = polygon; q < mPolygons.GetCount(); ++q)
        mPolygons[q].firstPolygonVertex -= size;
    // Edges starting inside the removed run were moved or dropped above, so the starts at or past
    // first belong to later polygons and go down by the same size.
    for (int& start : mEdgeArray) {
        if (start >= first)
            start -= size;
    }
    return polygon;
}

// The edges must be strictly ascending and inside the edge array. That is checked before anything
// changes, and a violation returns -1, as does a missing layer 0. An empty list returns 0;
// otherwise the result is the number of edges removed.
int ZevMesh::RemoveMeshEdges(const ZevArray<int>& edges)
{
    ZevLayer* layer = GetLayer(0);
    if (!layer || edges.IsEmpty())
        return layer ? 0 : -1;
    // Strictly ascending order is checked next, so testing the last edge against the count bounds
    // the others too.
    const int last = edges[edges.GetCount() - 1];
    if (last >= mEdgeArray.GetCount())
        return -1;
    for (int i = 0; i < edges.GetCount(); ++i) {
        if (edges[i] < 0 || (i > 0 && edges[i] <= edges[i - 1]))
            return -1;
    }
    for (int i = edges.GetCount() - 1; i >= 0; --i)
        mEdgeArray.RemoveAt(edges[i]);
    // Values stored by edge lose the same rows, otherwise later ones would slide onto the wrong
    // edges. This covers the four listed types in layer 0.
    for (int type : {LE::Smoothing, LE::UserData, LE::Visibility, LE::EdgeCrease}) {
        ZevLayerElement* element = layer->GetLayerElementOfType(type);
        if (element && element->GetMappingMode() == LE::ByEdge)
            RemoveRows(*element, type, Rows::Edges, 0, 0, edges);
    }
    return edges.GetCount();
}

// A polygon is bad when it has fewer than three vertices, when a vertex lies outside the array or
// names point -1, or when it uses a point twice. badPolygons is appended to without being cleared,
// so entries already in it also make the result true.
bool ZevMesh::FindBadPolygons(ZevArray<int>& badPolygons, bool stopAtFirst) const
{
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const int size = mPolygons[p].size;
        const int first = mPolygons[p].firstPolygonVertex;
        if (size < 3) {
            badPolygons.Add(p);
            continue;
        }
        bool bad = false;
        for (int k = 0; k < size && !bad; ++k) {
            const int point = first + k < mPolygonVertices.GetCount() ? mPolygonVertices[first + k] : -1;
            if (point == -1) {
                bad = true;
                break;
            }
            // Compares each point with the ones after it: a polygon over points 3, 7, 9, 7 is bad
            // because 7 turns up again.
            for (int j = k + 1; j < size && !bad; ++j)
                bad = first + j < mPolygonVertices.GetCount() && mPolygonVertices[first + j] == point;
        }
        if (!bad)
            continue;
        // This exit does not add the polygon to the list. A polygon with fewer than three vertices
        // does not exit early; it is added above and makes the final return true.
        if (stopAtFirst)
            return true;
        badPolygons.Add(p);
    }
    return !badPolygons.IsEmpty();
}

bool ZevMesh::HasBadPolygons() const
{
    ZevArray<int> scratch;
    return FindBadPolygons(scratch, true);
}

// Works from the highest index down because RemovePolygon moves later polygons: with bad polygons
// 1 and 4, removing 1 first would turn 4 into 3.
int ZevMesh::RemoveBadPolygons()
{
    ZevArray<int> bad;
    FindBadPolygons(bad, false);
    for (int i = bad.GetCount() - 1; i >= 0; --i)
        RemovePolygon(bad[i]);
    return bad.GetCount();
}

// Maps each control point to the one that stands for it: if points 0 and 2 of three coincide, the
// map is 0, 1, 0. A mapped entry is not larger than its index and names a point that maps to
// itself, the form MergeDuplicateControlPoints asks for. False means no duplicates or a failed
// resize.
bool ZevMesh::FindDuplicateControlPoints(ZevArray<int>& map) const
{
    const int count = mControlPoints.GetCount();
    map.Clear();
    if (!map.Resize(count))
        return false;
    for (int& entry : map)
        entry = -1;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (map[i] == -1)
            map[i] = i;
        const ZevVector4& a = mControlPoints[i];
        for (int j = i + 1; j < count; ++j) {
            const ZevVector4& b = mControlPoints[j];
            const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            // Squared distance is compared with the squared tolerance, so no root is needed. An
            // offset of 0.00005 along x gives 2.5e-9, below 1e-8, and counts as the same place.
            // The fourth component plays no part.
            if (dx * dx + dy * dy + dz * dz < 0.0001 * 0.0001) {
                map[j] = map[i];
                found = true;
            }
        }
    }
    return found;
}
