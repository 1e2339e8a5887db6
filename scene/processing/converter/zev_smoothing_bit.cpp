/*
 * Decides whether a polygon may take a smoothing group bit, using two packed tables: the polygon's
 * row lists its edges, and each hard edge's row lists the polygons to compare with.
 */
#include "scene/processing/converter/zev_smoothing_bit.h"

#include "scene/geometry/zev_layer_element.h"

bool ZevCompressedTable::GetRow(int row, const int*& first, int& count) const
{
    if (row < 0 || row >= GetRowCount())
        return false;
    const int begin = mOffsets[row];
    const int end = mOffsets[row + 1];
    if (begin < 0 || end < begin || end > mEntries.GetCount())
        return false;
    // An empty row is still a success, with a count of 0.
    first = mEntries.GetArray() + begin;
    count = end - begin;
    return true;
}

bool TryAssignSmoothingBit(int bit, ZevArray<int>& groupMasks, int polygon, const ZevCompressedTable& edgePolygons,
                           const ZevCompressedTable& polygonEdges, ZevLayerElementSmoothing* smoothing)
{
    if (polygon < 0 || polygon >= groupMasks.GetCount())
        return false;
    // A bit already held is accepted without looking at the neighbours again.
    if (groupMasks[polygon] & bit)
        return true;
    const int* edges = nullptr;
    int edgeCount = 0;
    if (!polygonEdges.GetRow(polygon, edges, edgeCount))
        return false;
    // Without a smoothing element no edge is skipped, so every edge counts as hard.
    for (int e = 0; e < edgeCount; ++e) {
        // GetAt reads 0, a hard edge, outside the array.
        if (smoothing && smoothing->GetDirectArray().GetAt(edges[e]) != 0)
            continue;
        const int* neighbours = nullptr;
        int neighbourCount = 0;
        if (!edgePolygons.GetRow(edges[e], neighbours, neighbourCount))
            continue;
        for (int n = 0; n < neighbourCount; ++n) {
            const int other = neighbours[n];
            if (other != polygon && other >= 0 && other < groupMasks.GetCount() && (groupMasks[other] & bit))
                return false;
        }
    }
    // Reached only after all edges have passed, so a refusal leaves the mask unchanged.
    groupMasks[polygon] |= bit;
    return true;
}
