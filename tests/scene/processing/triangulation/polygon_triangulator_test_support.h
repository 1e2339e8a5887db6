/*
 * Turns lists of points and contours into the flat arrays the triangulator takes, runs it, and
 * answers questions about the triangles it wrote. The contours must be in place before Run, and
 * the triangle queries read what Run left behind. A separate point-in-polygon test lets a caller
 * check positions such as triangle centroids against the outline.
 */
#pragma once

// Building the triangulator's input arrays from plain lists and reading its
// output back, for the triangulator tests.

#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"

#include <array>
#include <cstdint>
#include <vector>

// Owns the four arrays of one run.
struct TriangulatorRunArrays {
    ZevGenericArray points{&ZevPoint2ArrayDescriptor};
    // Contours are stored end to end, with one entry in sizes for each: {0,1,2,3} and {4,5,6} give
    // seven indices and the sizes 4 and 3.
    ZevGenericArray indices{&ZevIntArrayDescriptor};
    ZevGenericArray sizes{&ZevIntArrayDescriptor};
    ZevGenericArray triangles{&ZevIntArrayDescriptor};

    TriangulatorRunArrays() = default;
    TriangulatorRunArrays(const std::vector<ZevGeomPoint2>& pointList, const std::vector<std::vector<int>>& contours)
    {
        for (const ZevGeomPoint2& p : pointList)
            points.PushBack(&p);
        for (const std::vector<int>& contour : contours)
            AddContour(contour);
    }
    ~TriangulatorRunArrays()
    {
        points.Destroy();
        indices.Destroy();
        sizes.Destroy();
        triangles.Destroy();
    }
    // The destructor destroys the arrays by hand, so copying is ruled out; a copy would destroy
    // its own members as well.
    TriangulatorRunArrays(const TriangulatorRunArrays&) = delete;
    TriangulatorRunArrays& operator=(const TriangulatorRunArrays&) = delete;

    void AddContour(const std::vector<int>& contour)
    {
        for (int index : contour) {
            // PushBack takes an address, so the value is first put in a variable of the width that
            // is read back later.
            const int32_t value = index;
            indices.PushBack(&value);
        }
        const int32_t size = static_cast<int32_t>(contour.size());
        sizes.PushBack(&size);
    }
    bool Run(ZevPolygonTriangulator& triangulator, int start, bool counterClockwise)
    {
        return triangulator.Triangulate(points, start, indices, sizes, counterClockwise, triangles);
    }
    ZevGeomPoint2 Point(int index) const { return points.Get<ZevGeomPoint2>(index); }
    int TriangleCount() const { return triangles.GetCount() / 3; }
    std::array<int, 3> Triangle(int t) const
    {
        // Triangle t occupies entries 3t to 3t + 2, so triangle 2 is at 6, 7 and 8; t must be
        // below TriangleCount.
        return {triangles.Get<int32_t>(3 * t), triangles.Get<int32_t>(3 * t + 1), triangles.Get<int32_t>(3 * t + 2)};
    }
    // Signed area, positive for a counter-clockwise triangle.
    double SignedArea(int t) const
    {
        const std::array<int, 3> c = Triangle(t);
        const ZevGeomPoint2 a = Point(c[0]), b = Point(c[1]), d = Point(c[2]);
        // For (0,0), (1,0), (0,1) this is 0.5 * (1 * 1 - 0 * 0) = 0.5; swapping the last two
        // corners gives -0.5.
        return 0.5 * ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x));
    }
    // Triangles of opposite winding cancel here, so a flipped one lowers the total.
    double TotalSignedArea() const
    {
        double total = 0.0;
        for (int t = 0; t < TriangleCount(); ++t)
            total += SignedArea(t);
        return total;
    }
    ZevGeomPoint2 Centroid(int t) const
    {
        const std::array<int, 3> c = Triangle(t);
        return (Point(c[0]) + Point(c[1]) + Point(c[2])) / 3.0;
    }
    // Whether some triangle has the edge a-b (either direction).
    bool HasEdge(int a, int b) const
    {
        for (int t = 0; t < TriangleCount(); ++t) {
            const std::array<int, 3> c = Triangle(t);
            for (int i = 0; i < 3; ++i) {
                // The remainder closes the loop: the pairs are 0-1, 1-2 and 2-0.
                const int u = c[i], w = c[(i + 1) % 3];
                if ((u == a && w == b) || (u == b && w == a))
                    return true;
            }
        }
        return false;
    }
};

// Whether p lies strictly inside the polygon given by the points in order
// (crossing count; points on the boundary are not asked about).
inline bool TriangulatorTestPointInPolygon(const ZevGeomPoint2& p, const std::vector<ZevGeomPoint2>& polygon)
{
    bool inside = false;
    // j trails i and starts at the last corner, so the closing edge is included.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const ZevGeomPoint2& a = polygon[i];
        const ZevGeomPoint2& b = polygon[j];
        // The first test skips horizontal edges, so the division is never by zero. For (1,1) in
        // the square from (0,0) to (2,2), only the edge at x = 2 lies to the right: one flip,
        // inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}
