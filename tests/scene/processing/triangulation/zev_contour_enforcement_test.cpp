// Forcing contour edges into the mesh: a single flip, a joined and
// re-triangulated region, an edge through a neighbour of its start, and
// open contours that cut nothing away.

#include "tests/scene/processing/triangulation/polygon_triangulator_test_support.h"
#include "tests/scene/processing/triangulation/triangulation_mesh_invariants.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int MeshTriangleCountWithEdge(const ZevPolygonTriangulator& triangulator, int a, int b)
{
    int count = 0;
    for (int direction = 0; direction < 2; ++direction) {
        const ZevTriangulationVertex* from = triangulator.VertexOfIndex(direction ? b : a);
        const ZevTriangulationVertex* to = triangulator.VertexOfIndex(direction ? a : b);
        count += ZevTriangulationMesh::FindHalfEdge(from, to) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ContourEnforcement, OneCrossingIsOneFlip)
{
    // Without the constraint the short diagonal 2-3 is the Delaunay edge.
    const std::vector<ZevGeomPoint2> points = {{0, 0}, {10, 0}, {5, 1}, {5, -1}};
    TriangulatorRunArrays free(points, {});
    ZevPolygonTriangulator plain;
    ASSERT_TRUE(free.Run(plain, 4, true));
    EXPECT_TRUE(free.HasEdge(2, 3));
    EXPECT_FALSE(free.HasEdge(0, 1));
    const int halfEdges = plain.Mesh().HalfEdgeCount();

    TriangulatorRunArrays run(points, {{0, 1}});
    ZevPolygonTriangulator triangulator;
    ASSERT_TRUE(run.Run(triangulator, 4, true));
    EXPECT_TRUE(run.HasEdge(0, 1));
    EXPECT_FALSE(run.HasEdge(2, 3));
    EXPECT_EQ(run.TriangleCount(), 2);
    // A flip rewires; it adds and removes nothing.
    EXPECT_EQ(triangulator.Mesh().HalfEdgeCount(), halfEdges);
    EXPECT_EQ(TriangulationMeshInvariantFault(*triangulator.Mesh().Get()), "");
}

TEST(ContourEnforcement, SeveralCrossingsAreJoinedAndRetriangulated)
{
    // Pairs of points straddle the segment 0-1, so Delaunay crosses it
    // with several short edges.
    std::vector<ZevGeomPoint2> points = {{0, 0}, {10, 0}};
    for (double x : {2.0, 4.0, 6.0, 8.0}) {
        points.push_back({x, 0.3});
        points.push_back({x + 0.5, -0.3});
    }
    for (bool counterClockwise : {true, false}) {
        SCOPED_TRACE(counterClockwise);
        TriangulatorRunArrays run(points, {{0, 1}});
        ZevPolygonTriangulator triangulator;
        ASSERT_TRUE(run.Run(triangulator, static_cast<int>(points.size()), counterClockwise));
        EXPECT_EQ(MeshTriangleCountWithEdge(triangulator, 0, 1), 2);
        EXPECT_TRUE(run.HasEdge(0, 1));
        EXPECT_TRUE(triangulator.AllFacesAreTriangles());
        EXPECT_EQ(TriangulationMeshInvariantFault(*triangulator.Mesh().Get()), "");
        // Still a triangulation of the hull: every triangle in the run's
        // orientation, no overlap (the areas add up to the hull's).
        const std::vector<ZevGeomPoint2> hull = {{0, 0}, {2.5, -0.3}, {8.5, -0.3}, {10, 0}, {8, 0.3}, {2, 0.3}};
        double hullArea = 0.0;
        for (size_t i = 0; i < hull.size(); ++i) {
            const ZevGeomPoint2& a = hull[i];
            const ZevGeomPoint2& b = hull[(i + 1) % hull.size()];
            hullArea += 0.5 * (a.x * b.y - b.x * a.y);
        }
        for (int t = 0; t < run.TriangleCount(); ++t)
            EXPECT_EQ(run.SignedArea(t) > 0, counterClockwise) << t;
        EXPECT_NEAR(run.TotalSignedArea() * (counterClockwise ? 1 : -1), hullArea, 1e-9);
    }
}

TEST(ContourEnforcement, EdgeThroughANeighbourIsCountedAndFailsAClosedContour)
{
    // Point 4 lies on the side 0-1, so no wedge at 0 holds 1.
    const std::vector<ZevGeomPoint2> points = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}};
    {
        TriangulatorRunArrays run(points, {{0, 1, 2, 3, 0}});
        ZevPolygonTriangulator triangulator;
        EXPECT_FALSE(run.Run(triangulator, 5, true));
        EXPECT_EQ(triangulator.SkippedConstraints(), 1);
        EXPECT_EQ(run.TriangleCount(), 0);
    }
    {
        TriangulatorRunArrays run(points, {{0, 1}});
        ZevPolygonTriangulator triangulator;
        EXPECT_TRUE(run.Run(triangulator, 5, true));
        EXPECT_EQ(triangulator.SkippedConstraints(), 1);
        EXPECT_GT(run.TriangleCount(), 0);
    }
    {
        // Through the point, the same outline is fine.
        TriangulatorRunArrays run(points, {{0, 4, 1, 2, 3, 0}});
        ZevPolygonTriangulator triangulator;
        EXPECT_TRUE(run.Run(triangulator, 5, true));
        EXPECT_EQ(triangulator.SkippedConstraints(), 0);
        EXPECT_NEAR(run.TotalSignedArea(), 4.0, 1e-12);
    }
}

TEST(ContourEnforcement, OpenAndShortContoursRemoveNothing)
{
    // A U shape: closed it loses the notch, open (or as a, b, a) it keeps
    // the hull.
    const std::vector<ZevGeomPoint2> points = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    struct Case {
        std::vector<std::vector<int>> contours;
        double area;
    };
    const std::vector<Case> cases = {
        {{{0, 1, 2, 3, 4, 5, 6, 7, 0}}, 7.0},
        {{{0, 1, 2, 3, 4, 5, 6, 7}}, 9.0},
        {{{4, 5, 4}}, 9.0},
    };
    for (const Case& c : cases) {
        TriangulatorRunArrays run(points, c.contours);
        ZevPolygonTriangulator triangulator;
        ASSERT_TRUE(run.Run(triangulator, 8, true));
        EXPECT_NEAR(run.TotalSignedArea(), c.area, 1e-12);
        EXPECT_TRUE(run.HasEdge(4, 5));
    }
}
