#pragma once

// The 2D predicates of Delaunay insertion and constraint enforcement, and
// the order in which the triangulator inserts points.

#include "scene/processing/triangulation/zev_geom_point2.h"

#include <cstdint>

// Side of p against the directed line a->b: 1 left, 2 right, 0 on it. The
// determinant is taken from the lexicographically greater end, so swapping
// a and b mirrors the answer exactly, also in floating point.
int ZevSideOfLine(const ZevGeomPoint2& p, const ZevGeomPoint2& a, const ZevGeomPoint2& b);

// 2, 3 or 4 when p lies outside the first, second or third side (outside
// is the right in a counter-clockwise run), -1 when all three side codes
// are 0, else 1 (inside, on a side or on a corner).
int ZevClassifyPointInTriangle(const ZevGeomPoint2& p, const ZevGeomPoint2& c0, const ZevGeomPoint2& c1,
                               const ZevGeomPoint2& c2, bool counterClockwise);

// True when the angles at P3 and P4 opposite the edge P1-P2 sum to more
// than 180 degrees, so the edge should give way to P3-P4.
bool ZevDelaunaySwapTest(const ZevGeomPoint2& p1, const ZevGeomPoint2& p2, const ZevGeomPoint2& p3,
                         const ZevGeomPoint2& p4);

// Above zero when v lies inside the circle through a, b, c (counter-
// clockwise); below zero for a clockwise a, b, c.
double ZevIncircle(const ZevGeomPoint2& a, const ZevGeomPoint2& b, const ZevGeomPoint2& c, const ZevGeomPoint2& v);

// start, start+1, ..., n-1; then 0, 5, 10, ... below start; then the
// remaining indices below start in increasing order. Each index once.
struct ZevInsertionOrder {
    int32_t start;
    int32_t tailCount;
    int32_t offset;
    int32_t phase;

    ZevInsertionOrder(int32_t startIndex, int32_t pointCount);
    // The first index, or -1 when there is none.
    int32_t First();
    // The next index, or -1 when the sequence is exhausted.
    int32_t Next();
};
