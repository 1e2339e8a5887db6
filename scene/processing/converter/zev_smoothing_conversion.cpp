// Edge smoothing flags and per-polygon smoothing groups, converted into
// each other over the mesh's polygon/edge adjacency.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_layer_element_transfer.h"
#include "scene/processing/converter/zev_smoothing_bit.h"

#include <cstdint>

namespace {

// The n-th smoothing element when it has the mapping and is Direct.
ZevLayerElementSmoothing* DirectSmoothingElement(ZevMesh* mesh, int n, int mapping)
{
    if (!mesh)
        return nullptr;
    ZevLayer* layer = mesh->GetLayer(n, ZevLayerElement::Smoothing);
    ZevLayerElementSmoothing* smoothing = layer ? layer->GetSmoothing() : nullptr;
    // Both conversions read the direct array by edge or polygon number, which only works under the
    // expected mapping without an index array.
    if (!smoothing || smoothing->GetMappingMode() != mapping ||
        smoothing->GetReferenceMode() != ZevLayerElement::Direct)
        return nullptr;
    return smoothing;
}

// Edges built when missing, then both adjacency tables.
void BuildSmoothingAdjacency(ZevMesh& mesh, ZevCompressedTable& edgePolygons, ZevCompressedTable& polygonEdges)
{
    // The edge array must exist before the maps are computed, because their rows are numbered by
    // mesh edge.
    if (mesh.GetMeshEdgeCount() == 0)
        mesh.BuildMeshEdgeArray();
    ZevMesh::ComponentMap edgeMap;
    ZevMesh::ComponentMap polygonMap;
    mesh.ComputeComponentMaps(edgeMap, polygonMap);
    // The edge map is indexed by edge and lists polygons; the polygon map is indexed by polygon
    // and lists edges.
    edgePolygons.mOffsets = edgeMap.mOffsets;
    edgePolygons.mEntries = edgeMap.mData;
    polygonEdges.mOffsets = polygonMap.mOffsets;
    polygonEdges.mEntries = polygonMap.mData;
}

// Replaces the element's values by the given ones under a new mapping.
void StoreSmoothingValues(ZevLayerElementSmoothing& smoothing, ZevLayerElement::EMappingMode mapping,
                          const ZevArray<int>& values)
{
    smoothing.SetMappingMode(mapping);
    ZevLayerElementArrayTemplate<int>& direct = smoothing.GetDirectArray();
    direct.Clear();
    // The entry count changes with the mapping, for example from one value per edge to one per
    // polygon, so the array is sized anew before it is locked for writing.
    direct.Resize(values.GetCount());
    ZevLockedElementArray<int> locked(&direct, ZevLayerElementArray::LockReadWrite);
    for (int i = 0; i < values.GetCount(); ++i)
        locked.Write(i, values[i]);
}

// The polygons of one smoothing group grown from a seed.
struct SmoothingGroupGrowth {
    const ZevCompressedTable& edgePolygons;
    const ZevCompressedTable& polygonEdges;
    // A copy of the edge values, where nonzero means smooth.
    const ZevArray<int>& edgeFlags;
    ZevArray<int>& masks;
    ZevArray<char>& visited;
    // Marks polygons that entered the queue of the current growth, including those later turned
    // away; cleared again before the masks are assigned.
    ZevArray<char>& queued;
    // The seed of the group a polygon belongs to, or -1 while it has none. It tells a neighbour of
    // this growth from one of an earlier growth.
    ZevArray<int>& groupOf;

    // A smooth edge between this group and a polygon that an earlier growth already placed. The
    // two need a common bit, or the edge would read as hard when converted back.
    struct Bridge {
        int visitedPolygon;
        int groupPolygon;
    };

    bool IsSmooth(int edge) const { return edge >= 0 && edge < edgeFlags.GetCount() && edgeFlags[edge] != 0; }

    // False when the group needs a 33rd bit or a bridge finds no bit.
    bool Grow(int seed, ZevLayerElementSmoothing* smoothing)
    {
        // Bits held by earlier polygons across the group's hard edges; the group must not take any
        // of these.
        uint32_t groupBits = 0;
        ZevArray<int> group;
        ZevArray<int> queue;
        ZevArray<int> smoothEdges;
        ZevArray<Bridge> bridges;
        bool noSmoothEdge = true;
        queue.Add(seed);
        queued[seed] = 1;
        // Breadth-first walk over smooth edges. The queue grows while it is read, so the count is
        // checked on every pass.
        for (int head = 0; head < queue.GetCount(); ++head) {
            const int polygon = queue[head];
            group.Add(polygon);
            visited[polygon] = 1;
            groupOf[polygon] = seed;
            smoothEdges.Clear();
            bool conflict = false;
            uint32_t neighbourBits = 0;
            const int* edges = nullptr;
            int edgeCount = 0;
            if (!polygonEdges.GetRow(polygon, edges, edgeCount))
                edgeCount = 0;
            for (int k = 0; k < edgeCount; ++k) {
                if (IsSmooth(edges[k])) {
                    smoothEdges.Add(edges[k]);
                    noSmoothEdge = false;
                    continue;
                }
                // Only visited polygons matter across a hard edge. One that is still waiting in
                // the queue makes the same comparison when its own turn comes.
                ForEachOtherPolygon(edges[k], polygon, [&](int other) {
                    if (!visited[other])
                        return;
                    // A hard edge towards a member of this same group: sharing one bit would turn
                    // that edge smooth.
                    if (groupOf[other] == seed)
                        conflict = true;
                    neighbourBits |= static_cast<uint32_t>(masks[other]);
                });
            }
            // The polygon is taken out again and its neighbours are not queued through it. Being
            // unvisited, it becomes a seed or joins another group later, and its smooth edges back
            // to this group then become bridges.
            if (conflict) {
                group.RemoveLast();
                visited[polygon] = 0;
                groupOf[polygon] = -1;
                continue;
            }
            // Merged only after the conflict test, so a polygon that was turned away does not
            // restrict the group's choice of bit.
            groupBits |= neighbourBits;
            for (int edge : smoothEdges) {
                // The exception -1 excludes nobody, yet the polygon itself is passed over because
                // it is already queued.
                ForEachOtherPolygon(edge, -1, [&](int other) {
                    if (queued[other])
                        return;
                    // Visited but not queued in this growth means an earlier group owns it, so it
                    // is linked by a bridge instead of being absorbed.
                    if (visited[other]) {
                        bridges.Add({other, polygon});
                    } else {
                        queue.Add(other);
                        queued[other] = 1;
                    }
                });
            }
        }
        // Reset for the whole queue, including polygons turned away, so that a later growth can
        // queue them.
        for (int polygon : queue)
            queued[polygon] = 0;
        // A polygon with hard edges only keeps mask 0, which belongs to no group.
        if (noSmoothEdge)
            return true;
        int bit = 0;
        // Takes the lowest free bit: with groupBits 11 (bits 0, 1 and 3) the loop stops at bit 2
        // and the group's mask becomes 4.
        while (bit < 32 && (groupBits & (1u << bit)))
            ++bit;
        if (bit == 32)
            return false;
        for (int polygon : group)
            masks[polygon] = static_cast<int>(1u << bit);
        for (const Bridge& bridge : bridges) {
            bool accepted = false;
            // The group's own bit is among the candidates, since it was chosen from those absent
            // in groupBits. The earlier polygon may still refuse it because of its own hard edges,
            // and then another bit is tried.
            for (int u = 0; u < 32 && !accepted; ++u) {
                const uint32_t value = 1u << u;
                if (groupBits & value)
                    continue;
                if (TryAssignSmoothingBit(static_cast<int>(value), masks, bridge.visitedPolygon, edgePolygons,
                                          polygonEdges, smoothing)) {
                    // TryAssignSmoothingBit has marked the earlier polygon; marking this side too
                    // gives the pair a shared bit.
                    masks[bridge.groupPolygon] |= static_cast<int>(value);
                    accepted = true;
                }
            }
            if (!accepted)
                return false;
        }
        return true;
    }

    template <typename Visit>
    void ForEachOtherPolygon(int edge, int except, Visit visit) const
    {
        const int* polygons = nullptr;
        int count = 0;
        if (!edgePolygons.GetRow(edge, polygons, count))
            return;
        // Filters out polygon numbers outside the masks. The visited, queued and groupOf arrays
        // have the same length, so visitors can index them unchecked.
        for (int i = 0; i < count; ++i)
            if (polygons[i] != except && polygons[i] >= 0 && polygons[i] < masks.GetCount())
                visit(polygons[i]);
    }
};

} // namespace

bool ZevGeometryConverter::BuildPolygonSmoothingFromEdges(ZevMesh* mesh, int smoothingLayer)
{
    ZevLayerElementSmoothing* smoothing = DirectSmoothingElement(mesh, smoothingLayer, ZevLayerElement::ByEdge);
    if (!smoothing)
        return false;
    ZevCompressedTable edgePolygons;
    ZevCompressedTable polygonEdges;
    BuildSmoothingAdjacency(*mesh, edgePolygons, polygonEdges);
    const int polygonCount = mesh->GetPolygonCount();
    ZevArray<int> edgeFlags;
    {
        ZevLockedElementArray<int> flags(&smoothing->GetDirectArray(), ZevLayerElementArray::LockRead);
        edgeFlags.Resize(flags.GetCount());
        // Grow walks this copy, but TryAssignSmoothingBit reads the element itself, so the element
        // must keep its edge values until every group is grown.
        for (int e = 0; e < flags.GetCount(); ++e)
            edgeFlags[e] = flags.Read(e);
    }
    ZevArray<int> masks;
    ZevArray<char> visited;
    ZevArray<char> queued;
    ZevArray<int> groupOf;
    if (!masks.Resize(polygonCount) || !visited.Resize(polygonCount) || !queued.Resize(polygonCount) ||
        !groupOf.Resize(polygonCount))
        return false;
    for (int p = 0; p < polygonCount; ++p) {
        masks[p] = 0;
        visited[p] = 0;
        queued[p] = 0;
        groupOf[p] = -1;
    }
    // The initialisers follow the order of the fields; visited and queued have the same type, so
    // swapping them would still compile.
    SmoothingGroupGrowth growth{edgePolygons, polygonEdges, edgeFlags, masks, visited, queued, groupOf};
    // A failed growth returns before anything is stored, leaving the smoothing element with its
    // edge values.
    for (int p = 0; p < polygonCount; ++p)
        if (!visited[p] && !growth.Grow(p, smoothing))
            return false;
    StoreSmoothingValues(*smoothing, ZevLayerElement::ByPolygon, masks);
    return true;
}

bool ZevGeometryConverter::BuildEdgeSmoothingFromPolygons(ZevMesh* mesh, int smoothingLayer)
{
    ZevLayerElementSmoothing* smoothing = DirectSmoothingElement(mesh, smoothingLayer, ZevLayerElement::ByPolygon);
    if (!smoothing)
        return false;
    ZevCompressedTable edgePolygons;
    ZevCompressedTable polygonEdges;
    BuildSmoothingAdjacency(*mesh, edgePolygons, polygonEdges);
    const int edgeCount = mesh->GetMeshEdgeCount();
    ZevArray<int> flags;
    if (!flags.Resize(edgeCount))
        return false;
    {
        ZevLockedElementArray<int> masks(&smoothing->GetDirectArray(), ZevLayerElementArray::LockRead);
        for (int e = 0; e < edgeCount; ++e) {
            const int* polygons = nullptr;
            int count = 0;
            if (!edgePolygons.GetRow(e, polygons, count))
                count = 0;
            // All bits set is the neutral start for the AND. Masks 6 and 2 leave 2, a smooth edge;
            // masks 4 and 2 leave 0, a hard one.
            uint32_t shared = ~0u;
            for (int i = 0; i < count; ++i)
                shared &= static_cast<uint32_t>(masks.Read(polygons[i]));
            // An edge without polygons is smooth. An edge with a single polygon is smooth when
            // that polygon's mask is nonzero.
            flags[e] = count == 0 || shared != 0 ? 1 : 0;
        }
    }
    StoreSmoothingValues(*smoothing, ZevLayerElement::ByEdge, flags);
    return true;
}
