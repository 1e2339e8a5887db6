/*
 * Decides Delaunay questions from the signs of plain double determinants, with no tolerance, and
 * supplies the order in which points are inserted. ZevClassifyPointInTriangle is built on
 * ZevSideOfLine, so two triangles sharing an edge get mirrored answers for it. ZevInsertionOrder
 * carries its position between calls; First must come before Next, which would otherwise pass over
 * start.
 */
#include "scene/processing/triangulation/zev_delaunay_predicates.h"

int ZevSideOfLine(const ZevGeomPoint2& p, const ZevGeomPoint2& a, const ZevGeomPoint2& b)
{
    // With a (0,0), b (1,0) and p (0,1), the second branch gets v = 1 and answers 1; with a and b
    // swapped, this one gets the same v and answers 2.
    if (a.x > b.x || (a.x == b.x && a.y > b.y)) {
        const double v = (b.y - a.y) * (p.x - a.x) - (p.y - a.y) * (b.x - a.x);
        return v > 0 ? 2 : (v < 0 ? 1 : 0);
    }
    const double v = (a.y - b.y) * (p.x - b.x) - (p.y - b.y) * (a.x - b.x);
    return v > 0 ? 1 : (v < 0 ? 2 : 0);
}

int ZevClassifyPointInTriangle(const ZevGeomPoint2& p, const ZevGeomPoint2& c0, const ZevGeomPoint2& c1,
                               const ZevGeomPoint2& c2, bool counterClockwise)
{
    const int outside = counterClockwise ? 2 : 1;
    const int s0 = ZevSideOfLine(p, c0, c1);
    if (s0 == outside)
        return 2;
    const int s1 = ZevSideOfLine(p, c1, c2);
    if (s1 == outside)
        return 3;
    const int s2 = ZevSideOfLine(p, c2, c0);
    if (s2 == outside)
        return 4;
    if (s0 == 0 && s1 == 0 && s2 == 0)
        return -1;
    return 1;
}

bool ZevDelaunaySwapTest(const ZevGeomPoint2& p1, const ZevGeomPoint2& p2, const ZevGeomPoint2& p3,
                         const ZevGeomPoint2& p4)
{
    const double cosA = (p2.x - p3.x) * (p1.x - p3.x) + (p2.y - p3.y) * (p1.y - p3.y);
    const double cosB = (p2.x - p4.x) * (p1.x - p4.x) + (p2.y - p4.y) * (p1.y - p4.y);
    if (cosA >= 0 && cosB >= 0)
        return false;
    if (cosA < 0 && cosB < 0)
        return true;
    // Just one angle is obtuse here, so the sign of sin(A + B), scaled by lengths, decides. P1
    // (0,0), P2 (4,0), P3 (2,1), P4 (2,-3) give 12 * -3 + 4 * 5 = -16: swap.
    const double sinA = (p1.x - p3.x) * (p2.y - p3.y) - (p1.y - p3.y) * (p2.x - p3.x);
    const double sinB = (p2.x - p4.x) * (p1.y - p4.y) - (p2.y - p4.y) * (p1.x - p4.x);
    return sinB * cosA + sinA * cosB < 0;
}

double ZevIncircle(const ZevGeomPoint2& a, const ZevGeomPoint2& b, const ZevGeomPoint2& c, const ZevGeomPoint2& v)
{
    const ZevGeomPoint2 ra = a - v;
    const ZevGeomPoint2 rb = b - v;
    const ZevGeomPoint2 rc = c - v;
    auto cross = [](const ZevGeomPoint2& x, const ZevGeomPoint2& y) { return x.x * y.y - x.y * y.x; };
    return ra.SquaredLength() * cross(rb, rc) + rb.SquaredLength() * cross(rc, ra) +
           rc.SquaredLength() * cross(ra, rb);
}

ZevInsertionOrder::ZevInsertionOrder(int32_t startIndex, int32_t pointCount)
    : start(startIndex), tailCount(pointCount - startIndex), offset(0), phase(0)
{
}

int32_t ZevInsertionOrder::First()
{
    offset = 0;
    if (tailCount > 0) {
        phase = 0;
        return start;
    }
    phase = 1;
    return start >= 1 ? 0 : -1;
}

int32_t ZevInsertionOrder::Next()
{
    if (phase == 0) {
        ++offset;
        if (offset < tailCount)
            return start + offset;
        // Five below zero, so the step that follows lands on 0. With start 7 and 10 points the run
        // is 7, 8, 9, 0, 5, 1, 2, 3, 4, 6.
        offset = -5;
        phase = 1;
    }
    if (phase == 1) {
        offset += 5;
        if (offset < start)
            return offset;
        offset = -1;
        phase = 2;
    }
    for (;;) {
        ++offset;
        if (offset >= start)
            return -1;
        if (offset % 5 != 0)
            return offset;
    }
}
