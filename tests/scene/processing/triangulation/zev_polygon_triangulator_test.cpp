// The polygon triangulator: the three-point shortcut, collinear input,
// orientation, holes, contours against the flag, bad input, running out of
// memory, the insertion order, the predicates and the 3D entry.

#include "tests/scene/processing/triangulation/polygon_triangulator_test_support.h"
#include "tests/scene/processing/triangulation/triangulation_mesh_invariants.h"

#include "scene/core/zev_alloc.h"
#include "scene/processing/triangulation/zev_delaunay_predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// One row of the table: the input of a run and what it must give. `triangleCount` and `area` are
// checked even when `result` is false, so a refused run has to leave no triangles behind. `area`
// is signed, hence negative for clockwise output.
struct TriangulatorTableCase {
    const char* name;
    std::vector<ZevGeomPoint2> points;
    std::vector<std::vector<int>> contours;
    int start;
    bool counterClockwise;
    bool result;
    // Expected triangles as flat index triples; checked when not empty.
    std::vector<int> triangles;
    int triangleCount;
    double area;
};

} // namespace

TEST(PolygonTriangulator, TableOfSmallRuns)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ZevGeomPoint2> square4 = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // Three points come back as 0, 1, 2 whatever their turn, the flag or their flatness, while
    // four collinear points succeed with no triangles. The open contour keeps the hull of area 8,
    // split in three by the inner point (1,1). The closed L is cut to its outline: a 4 by 1 bar
    // plus a 1 by 3 bar gives 7, and six corners give four triangles. A start equal to the point
    // count is accepted, one more is refused.
    const std::vector<TriangulatorTableCase> cases = {
        {"three points", {{0, 0}, {1, 0}, {0, 1}}, {}, 3, true, true, {0, 1, 2}, 1, 0.5},
        {"three clockwise points", {{0, 0}, {0, 1}, {1, 0}}, {{0, 1, 2, 0}}, 3, true, true, {0, 1, 2}, 1, -0.5},
        {"three collinear points", {{0, 0}, {1, 0}, {2, 0}}, {}, 3, false, true, {0, 1, 2}, 1, 0.0},
        {"four collinear points", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 1, 2, 3, 0}}, 4, true, true, {}, 0, 0.0},
        {"two distinct of four", {{0, 0}, {1, 0}, {0, 0}, {1, 0}}, {{0, 1, 2, 3, 0}}, 4, true, true, {}, 0, 0.0},
        {"convex quad", square4, {{0, 1, 2, 3, 0}}, 4, true, true, {}, 2, 16.0},
        {"convex quad clockwise", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{0, 1, 2, 3, 0}}, 4, false, true, {}, 2, -16.0},
        {"contour against the flag", square4, {{0, 1, 2, 3, 0}}, 4, false, false, {}, 0, 0.0},
        {"open contour keeps the hull", {{0, 0}, {4, 0}, {1, 1}, {0, 4}}, {{0, 1, 2, 3}}, 4, true, true, {}, 3, 8.0},
        {"closed L cut to its outline", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}},
         {{0, 1, 2, 3, 4, 5, 0}}, 6, true, true, {}, 4, 7.0},
        {"index past the points", square4, {{0, 1, 2, 4, 0}}, 4, true, false, {}, 0, 0.0},
        {"negative index", square4, {{0, 1, -1, 3, 0}}, 4, true, false, {}, 0, 0.0},
        {"non-finite point", {{0, 0}, {4, 0}, {nan, 4}, {0, 4}}, {{0, 1, 2, 3, 0}}, 4, true, false, {}, 0, 0.0},
        {"start past n", square4, {{0, 1, 2, 3, 0}}, 5, true, false, {}, 0, 0.0},
    };
    for (const TriangulatorTableCase& c : cases) {
        SCOPED_TRACE(c.name);
        TriangulatorRunArrays run(c.points, c.contours);
        ZevPolygonTriangulator triangulator;
        EXPECT_EQ(run.Run(triangulator, c.start, c.counterClockwise), c.result);
        EXPECT_EQ(run.TriangleCount(), c.triangleCount);
        if (!c.triangles.empty()) {
            // The loop reads as many entries as the row expects, so a shorter output has to end
            // the test here.
            ASSERT_EQ(run.triangles.GetCount(), static_cast<int>(c.triangles.size()));
            for (size_t i = 0; i < c.triangles.size(); ++i)
                EXPECT_EQ(run.triangles.Get<int32_t>(static_cast<int>(i)), c.triangles[i]);
        }
        EXPECT_NEAR(run.TotalSignedArea(), c.area, 1e-12);
        // Rows with three points are left out because their output keeps the input order: the
        // clockwise row has area -0.5 although it asks for counter-clockwise.
        for (int t = 0; t < run.TriangleCount() && c.points.size() > 3; ++t) {
            EXPECT_EQ(run.SignedArea(t) > 0, c.counterClockwise);
            for (int corner : run.Triangle(t))
                EXPECT_LT(corner, static_cast<int>(c.points.size()));
        }
    }
}

TEST(PolygonTriangulator, ContourSizesPastTheIndexListAreRefused)
{
    // Five indices are supplied, so 6 reaches one past the list and -1 is no length at all. The
    // indices themselves form a valid closed square, which leaves the size as the sole reason to
    // refuse.
    for (int32_t badSize : {6, -1}) {
        TriangulatorRunArrays run({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {});
        // The lists are filled by hand because a contour given to the constructor would not carry
        // a size that disagrees with its indices.
        for (int index : {0, 1, 2, 3, 0}) {
            const int32_t value = index;
            run.indices.PushBack(&value);
        }
        run.sizes.PushBack(&badSize);
        ZevPolygonTriangulator triangulator;
        EXPECT_FALSE(run.Run(triangulator, 4, true)) << badSize;
        EXPECT_EQ(run.TriangleCount(), 0);
    }
}

TEST(PolygonTriangulator, SquareWithClockwiseHoleLeavesTheHoleEmpty)
{
    const std::vector<ZevGeomPoint2> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}};
    // The start index changes the run's starting point, not what is covered, so both values must
    // meet the same count and area.
    for (int start : {0, 8}) {
        // The second contour runs (1,1), (1,3), (3,3), (3,1), clockwise against the outer square.
        TriangulatorRunArrays run(points, {{0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}});
        ZevPolygonTriangulator triangulator;
        ASSERT_TRUE(run.Run(triangulator, start, true));
        // Eight corners with one hole give eight triangles, and the 4 by 4 square less the 2 by 2
        // hole leaves 12.
        EXPECT_EQ(run.TriangleCount(), 8);
        EXPECT_NEAR(run.TotalSignedArea(), 12.0, 1e-12);
        for (int t = 0; t < run.TriangleCount(); ++t) {
            EXPECT_GT(run.SignedArea(t), 0.0);
            const ZevGeomPoint2 centre = run.Centroid(t);
            EXPECT_FALSE(centre.x > 1 && centre.x < 3 && centre.y > 1 && centre.y < 3) << t;
        }
        // Emptying the hole must also leave the triangulator's own mesh consistent, which the
        // output indices alone would not show.
        EXPECT_EQ(TriangulationMeshInvariantFault(*triangulator.Mesh().Get()), "");
    }
}

TEST(PolygonTriangulator, PointOutsideEveryContourStillGetsTriangles)
{
    // The free point sits inside the square; the contour is the square.
    TriangulatorRunArrays run({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 2}}, {{0, 1, 2, 3, 0}});
    ZevPolygonTriangulator triangulator;
    ASSERT_TRUE(run.Run(triangulator, 5, true));
    // Five points with four on the hull give 2 * 5 - 2 - 4 = 4 triangles, all meeting at the inner
    // point. Ignoring that point would give 2.
    EXPECT_EQ(run.TriangleCount(), 4);
    bool usesFreePoint = false;
    for (int t = 0; t < run.TriangleCount(); ++t) {
        for (int corner : run.Triangle(t))
            usesFreePoint = usesFreePoint || corner == 4;
    }
    EXPECT_TRUE(usesFreePoint);
}

TEST(PolygonTriangulator, SecondRunOnOneTriangulatorMatchesAFreshOne)
{
    ZevPolygonTriangulator reused;
    // The first run differs from the second in both shape and contour, with an inner point that no
    // contour names, so stale state has something to disturb.
    TriangulatorRunArrays first({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 1}}, {{0, 1, 2, 3, 0}});
    ASSERT_TRUE(first.Run(reused, 5, true));
    TriangulatorRunArrays again({{0, 0}, {6, 0}, {6, 2}, {3, 1}, {0, 2}}, {{0, 1, 2, 3, 4, 0}});
    ASSERT_TRUE(again.Run(reused, 5, true));
    TriangulatorRunArrays fresh({{0, 0}, {6, 0}, {6, 2}, {3, 1}, {0, 2}}, {{0, 1, 2, 3, 4, 0}});
    ZevPolygonTriangulator other;
    ASSERT_TRUE(fresh.Run(other, 5, true));
    // Indices are compared in order, so the two runs must agree on the sequence of triangles as
    // well as on the set.
    ASSERT_EQ(again.triangles.GetCount(), fresh.triangles.GetCount());
    for (int i = 0; i < fresh.triangles.GetCount(); ++i)
        EXPECT_EQ(again.triangles.Get<int32_t>(i), fresh.triangles.Get<int32_t>(i));
}

namespace {

// Fails the n-th fallible allocation from now (and passes all others).
struct FailingAllocation {
    // The allocation handlers are plain functions with no context argument, so the counter they
    // share has to be static.
    static int& Countdown()
    {
        static int countdown = -1;
        return countdown;
    }
    static bool ShouldFail()
    {
        // A negative countdown means disarmed. Armed with 2, the calls seeing 2 and 1 pass, the
        // call seeing 0 fails, and the decrement leaves -1, so exactly one allocation fails and
        // later ones pass again.
        int& countdown = Countdown();
        if (countdown < 0)
            return false;
        return countdown-- == 0;
    }
    static void* Malloc(size_t size) { return ShouldFail() ? nullptr : std::malloc(size); }
    // On a simulated failure the old block is left untouched and still owned by the caller, just
    // as with `std::realloc`.
    static void* Realloc(void* block, size_t size) { return ShouldFail() ? nullptr : std::realloc(block, size); }
};

} // namespace

TEST(PolygonTriangulator, FailedAllocationEndsTheRunWithFalseAndNoTriangles)
{
    const std::vector<ZevGeomPoint2> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}};
    // The handlers are global, so the old ones are kept and put back after the loop. The checks in
    // between are all EXPECT, because an ASSERT would return early and leave the failing handlers
    // installed for later tests.
    ZevMallocHandler oldMalloc = ZevGetMallocHandler();
    ZevReallocHandler oldRealloc = ZevGetReallocHandler();
    ZevSetMallocHandler(FailingAllocation::Malloc);
    ZevSetReallocHandler(FailingAllocation::Realloc);
    int failures = 0;
    bool succeeded = false;
    // Each round lets one more allocation through before the failure, until a run needs no more
    // than `failAt` of them and succeeds. The limit of 200 only stops the loop if that never
    // happens.
    for (int failAt = 0; failAt < 200 && !succeeded; ++failAt) {
        TriangulatorRunArrays run(points, {{0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}});
        // Space for the 24 output indices is reserved while the countdown is disarmed, so growing
        // the output array is not among the failures tried.
        run.triangles.Reserve(64);
        ZevPolygonTriangulator triangulator;
        FailingAllocation::Countdown() = failAt;
        const bool result = run.Run(triangulator, 8, true);
        // This is read before the countdown is disarmed on the next line, since afterwards it
        // would be negative in every round. Below zero here means the armed failure was really
        // hit.
        const bool allocationFailed = FailingAllocation::Countdown() < 0;
        FailingAllocation::Countdown() = -1;
        if (result) {
            succeeded = true;
            // A run may not report success after swallowing a failed allocation.
            EXPECT_FALSE(allocationFailed) << failAt;
            EXPECT_EQ(run.TriangleCount(), 8);
        } else {
            ++failures;
            EXPECT_TRUE(allocationFailed) << failAt;
            EXPECT_EQ(run.TriangleCount(), 0) << failAt;
        }
    }
    ZevSetMallocHandler(oldMalloc);
    ZevSetReallocHandler(oldRealloc);
    EXPECT_TRUE(succeeded);
    // Several failing rounds show that the triangulator does allocate through the replaced
    // handlers; otherwise the first round would succeed and prove nothing.
    EXPECT_GT(failures, 3);
}

TEST(PolygonTriangulator, InsertionOrderFromStartIndex)
{
    auto order = [](int start, int n) {
        std::vector<int> indices;
        ZevInsertionOrder sequence(start, n);
        for (int index = sequence.First(); index >= 0; index = sequence.Next())
            indices.push_back(index);
        return indices;
    };
    // The expected lists fit three passes that skip indices already given: from the start to the
    // end, then the multiples of five, then the rest in rising order. Start 7 of 9 gives 7, 8,
    // then 0, 5, then 1, 2, 3, 4, 6. Start 12 of 12 has an empty first pass and begins with 0, 5,
    // 10.
    EXPECT_EQ(order(12, 12), (std::vector<int>{0, 5, 10, 1, 2, 3, 4, 6, 7, 8, 9, 11}));
    EXPECT_EQ(order(0, 5), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(order(7, 9), (std::vector<int>{7, 8, 0, 5, 1, 2, 3, 4, 6}));
    EXPECT_EQ(order(0, 0), std::vector<int>{});
}

TEST(PolygonTriangulator, SwapTestAndSideOfLine)
{
    // Co-circular square corners: both opposite angles are right angles.
    EXPECT_FALSE(ZevDelaunaySwapTest({0, 0}, {1, 1}, {1, 0}, {0, 1}));
    // A flat quad: the long diagonal must give way.
    EXPECT_TRUE(ZevDelaunaySwapTest({0, 0}, {10, 0}, {5, 1}, {5, -1}));
    // The same quad seen from its short diagonal: the facing angles are about 23 degrees each,
    // against about 157 across the long one, so the swap is wanted in one direction only.
    EXPECT_FALSE(ZevDelaunaySwapTest({5, 1}, {5, -1}, {10, 0}, {0, 0}));

    std::mt19937_64 random(20491);
    std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
    std::uniform_real_distribution<double> along(-2.0, 3.0);
    std::uniform_real_distribution<double> wobble(-1e-13, 1e-13);
    int onLine = 0;
    for (int i = 0; i < 10000; ++i) {
        const ZevGeomPoint2 a(coordinate(random), coordinate(random));
        const ZevGeomPoint2 b(coordinate(random), coordinate(random));
        const double s = along(random);
        // The point lies on the line through a and b up to a wobble of 1e-13, where rounding can
        // decide the side. The factor runs from -2 to 3, so points beyond both ends are covered
        // too.
        const ZevGeomPoint2 p(a.x + s * (b.x - a.x) + wobble(random), a.y + s * (b.y - a.y) + wobble(random));
        const int forward = ZevSideOfLine(p, a, b);
        const int backward = ZevSideOfLine(p, b, a);
        // Reversing the line must exchange sides 1 and 2, which 3 - side does, and must keep 0.
        // Disagreement would let two triangles sharing an edge both claim or both reject a point.
        ASSERT_EQ(forward, backward == 0 ? 0 : 3 - backward) << i;
        onLine += forward == 0 ? 1 : 0;
    }
    // Side 1 is left of the direction from the second to the third argument, 2 is right, and 0 is
    // on the infinite line, even past the segment's end as with (2,0).
    EXPECT_EQ(ZevSideOfLine({0, 1}, {0, 0}, {1, 0}), 1);
    EXPECT_EQ(ZevSideOfLine({0, -1}, {0, 0}, {1, 0}), 2);
    EXPECT_EQ(ZevSideOfLine({2, 0}, {0, 0}, {1, 0}), 0);
    // A point on the first side gives 1, a point beyond the slanted side gives 3, and a triangle
    // whose corners are collinear gives -1.
    EXPECT_EQ(ZevClassifyPointInTriangle({0.5, 0}, {0, 0}, {1, 0}, {0, 1}, true), 1);
    EXPECT_EQ(ZevClassifyPointInTriangle({1, 1}, {0, 0}, {1, 0}, {0, 1}, true), 3);
    EXPECT_EQ(ZevClassifyPointInTriangle({1, 0}, {0, 0}, {2, 0}, {3, 0}, true), -1);
}

TEST(PolygonTriangulator, FanAndThreeDimensionalEntry)
{
    ZevGenericArray list(&ZevIntArrayDescriptor);
    ZevGenericArray triangles(&ZevIntArrayDescriptor);
    for (int32_t index : {7, 8, 9, 10, 11})
        list.PushBack(&index);
    ASSERT_TRUE(ZevFanTriangulate(list, triangles));
    // Every fan triangle starts at the first index, 7, and takes the next neighbouring pair, so
    // five corners give three triangles. The values are copied from the list, not its positions.
    const std::vector<int> fan = {7, 8, 9, 7, 9, 10, 7, 10, 11};
    ASSERT_EQ(triangles.GetCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(triangles.Get<int32_t>(i), fan[i]);
    // Two corners cannot form a triangle, so the fan is refused.
    list.Resize(2);
    EXPECT_FALSE(ZevFanTriangulate(list, triangles));

    // A square tilted about the x axis, running counter-clockwise about
    // its normal, with an inner point.
    const double c = std::cos(0.7), s = std::sin(0.7);
    // The coordinates are packed as x, y, z triples. Since c * c + s * s is 1, the sides are 2
    // long and the last point is the square's centre.
    const double square[] = {0, 0, 0, 2, 0, 0, 2, 2 * c, 2 * s, 0, 2 * c, 2 * s, 1, c, s};
    ZevGenericArray indices(&ZevIntArrayDescriptor);
    ZevGenericArray sizes(&ZevIntArrayDescriptor);
    for (int32_t index : {0, 1, 2, 3, 0})
        indices.PushBack(&index);
    const int32_t size = 5;
    sizes.PushBack(&size);
    ZevTriangulationPoints tilted{square, 5};
    ASSERT_TRUE(tilted.Triangulate(indices, sizes, triangles));
    // The contour names four of the five points; the centre still takes part, giving four
    // triangles or 12 indices.
    EXPECT_EQ(triangles.GetCount(), 12);
    const double flat[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    // Points on one line define no plane to project onto, so the 3D entry fails, unlike the 2D
    // run, which succeeds with no triangles on collinear input.
    ZevTriangulationPoints collinear{flat, 4};
    EXPECT_FALSE(collinear.Triangulate(indices, sizes, triangles));
    ZevTriangulationPoints two{flat, 2};
    EXPECT_FALSE(two.Triangulate(indices, sizes, triangles));
    list.Destroy();
    triangles.Destroy();
    indices.Destroy();
    sizes.Destroy();
}
