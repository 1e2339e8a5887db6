#pragma once

// Smoothing groups as bit masks per polygon: the test that gives a polygon
// a group bit unless a hard edge separates it from a polygon that already
// holds the bit.

#include "scene/core/zev_array.h"

class ZevLayerElementSmoothing;

// Rows of ints packed in one entry array: row r holds the entries from
// offsets[r] up to offsets[r + 1]; offsets has one more entry than rows.
struct ZevCompressedTable {
    ZevArray<int> mOffsets;
    ZevArray<int> mEntries;

    int GetRowCount() const { return mOffsets.GetCount() > 0 ? mOffsets.GetCount() - 1 : 0; }
    // The row's entries, or false for a row outside the table or offsets
    // that do not fit the entries.
    bool GetRow(int row, const int*& first, int& count) const;
};

// True when polygon p already holds the bit, or when no hard edge of p
// (an edge whose value in the smoothing element's direct array is 0) is
// shared with another polygon holding it; the bit is then added to p's
// mask. False otherwise, and for a polygon outside the tables or masks.
// Edges outside the smoothing element count as hard; entries outside the
// tables are skipped.
bool TryAssignSmoothingBit(int bit, ZevArray<int>& groupMasks, int polygon, const ZevCompressedTable& edgePolygons,
                           const ZevCompressedTable& polygonEdges, ZevLayerElementSmoothing* smoothing);
