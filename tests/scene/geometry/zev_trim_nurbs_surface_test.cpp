/*
 * These tests build trimmed surfaces out of short straight-line curves and check how boundaries
 * are grouped into regions, how orientation and closure are judged, how calls pass through to the
 * underlying surface, and what a copy duplicates. Curves go into a boundary, boundaries go into a
 * trim surface, and the order of adding decides which region a boundary joins and whether it is
 * the outer one. The fixture supplies unit squares in both windings, because an outer boundary
 * counts as valid only when it runs counterclockwise.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

class TrimTest : public ShadingTest {
protected:
    // A 2-D linear curve through the points, clamped when open.
    ZevNurbsCurve* Polyline(std::initializer_list<std::pair<double, double>> points,
                            ZevNurbsCurve::EType form = ZevNurbsCurve::eOpen)
    {
        ZevNurbsCurve* curve = Make<ZevNurbsCurve>("piece");
        // Order 2 means degree 1, so the curve runs straight from one control point to the next.
        curve->SetOrder(2);
        curve->SetDimension(2);
        curve->InitControlPoints(static_cast<int>(points.size()), form);
        int i = 0;
        for (auto [x, y] : points)
            curve->SetControlPointAt(ZevVector4(x, y, 0, 1), i++);
        // The first two and last two knots are made equal, which pins an open curve to its end
        // points. With five knots the loop writes 0, 0, 1, 2, 2.
        const int knots = curve->GetKnotCount();
        for (int k = 0; k < knots; ++k)
            curve->GetKnotVector()[k] = k == 0 ? 0 : k >= knots - 1 ? knots - 3 : k - 1;
        return curve;
    }
    ZevBoundary* Square(bool counterClockwise)
    {
        // Both windings repeat the first corner as a fifth point, and only the order of the
        // corners differs. Tests that count control points therefore expect five, not four.
        ZevBoundary* boundary = Make<ZevBoundary>("square");
        if (counterClockwise)
            boundary->AddCurve(Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, ZevNurbsCurve::eClosed));
        else
            boundary->AddCurve(Polyline({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, ZevNurbsCurve::eClosed));
        return boundary;
    }
};

TEST_F(TrimTest, BoundariesGroupIntoRegions)
{
    ZevTrimNurbsSurface* trim = Make<ZevTrimNurbsSurface>("trim");
    ZevBoundary* a = Make<ZevBoundary>("A");
    ZevBoundary* b = Make<ZevBoundary>("B");
    ZevBoundary* c = Make<ZevBoundary>("C");
    // The refused null must leave no trace: the region counts below would be off if it had opened
    // a region.
    EXPECT_FALSE(trim->AddBoundary(nullptr));
    ASSERT_TRUE(trim->AddBoundary(a));
    ASSERT_TRUE(trim->AddBoundary(b));
    // The first region needed no such call, since adding a boundary to a surface without regions
    // opens one. This call makes the next boundary start a second region.
    trim->BeginTrimRegion();
    ASSERT_TRUE(trim->AddBoundary(c));
    ASSERT_EQ(trim->GetTrimRegionCount(), 2);
    EXPECT_EQ(trim->GetBoundaryCount(0), 2);
    EXPECT_EQ(trim->GetBoundaryCount(1), 1);
    // An unknown region answers -1, which keeps it distinct from a region that has no boundaries.
    EXPECT_EQ(trim->GetBoundaryCount(2), -1);
    // The arguments are the index within the region, then the region: (0, 1) is the first boundary
    // of the second region, while (1, 0) is the second boundary of the first.
    EXPECT_EQ(trim->GetBoundary(0, 1), c);
    EXPECT_EQ(trim->GetBoundary(1, 0), b);
    EXPECT_EQ(trim->GetBoundary(0, 5), nullptr);
    // AddBoundary sets the flag itself: the first boundary of a region becomes outer and later
    // ones become holes.
    EXPECT_TRUE(a->OuterBoundary.Get());
    EXPECT_FALSE(b->OuterBoundary.Get());
    EXPECT_TRUE(c->OuterBoundary.Get());

    // After clearing, a boundary starts a region rather than growing a missing one.
    trim->ClearBoundaries();
    EXPECT_EQ(trim->GetTrimRegionCount(), 0);
    ZevBoundary* d = Make<ZevBoundary>("D");
    ASSERT_TRUE(trim->AddBoundary(d));
    EXPECT_EQ(trim->GetTrimRegionCount(), 1);
    EXPECT_EQ(trim->GetBoundary(0, 0), d);
    EXPECT_TRUE(d->OuterBoundary.Get());
}

TEST_F(TrimTest, RebuildRegionsReadsTheOuterFlags)
{
    ZevTrimNurbsSurface* trim = Make<ZevTrimNurbsSurface>("trim");
    std::vector<ZevBoundary*> boundaries;
    // Connecting the boundaries directly goes around AddBoundary, so the flags stay as set here
    // and the regions have to be worked out by RebuildRegions.
    for (bool outer : {false, true, false, false}) {
        ZevBoundary* boundary = Make<ZevBoundary>("b");
        boundary->OuterBoundary.Set(outer);
        trim->GetRootProperty().ConnectSrcObject(boundary);
        boundaries.push_back(boundary);
    }
    trim->RebuildRegions();
    // Each outer flag opens a region, and the first boundary opens one whatever its flag says. The
    // flags false, true, false, false thus give regions of one and three, and the rebuild turns
    // the first flag to true.
    ASSERT_EQ(trim->GetTrimRegionCount(), 2);
    EXPECT_EQ(trim->GetBoundaryCount(0), 1);
    EXPECT_EQ(trim->GetBoundaryCount(1), 3);
    EXPECT_EQ(trim->GetBoundary(2, 1), boundaries[3]);
    EXPECT_TRUE(boundaries[0]->OuterBoundary.Get());
}

TEST_F(TrimTest, OrientationHullAndInnerPoint)
{
    EXPECT_TRUE(Square(true)->IsCounterClockwise());
    EXPECT_FALSE(Square(false)->IsCounterClockwise());
    // All three points lie on x = 1, so the outline encloses no area and has no winding. The
    // answer is false, as it is for a boundary without curves.
    ZevBoundary* flat = Make<ZevBoundary>("flat");
    flat->AddCurve(Polyline({{1, 0}, {1, 1}, {1, 2}}));
    EXPECT_FALSE(flat->IsCounterClockwise());
    EXPECT_FALSE(Make<ZevBoundary>("empty")->IsCounterClockwise());

    ZevBoundary* square = Square(true);
    EXPECT_TRUE(square->IsPointInControlHull(ZevVector4(0.5, 0.5, 0)));
    EXPECT_FALSE(square->IsPointInControlHull(ZevVector4(1.5, 0.5, 0)));
    // The exact point is left open; the test only requires that it falls inside the hull.
    const ZevVector4 inner = square->ComputePointInBoundary();
    EXPECT_TRUE(square->IsPointInControlHull(inner));

    // The two diagonals cross at (1, 1).
    EXPECT_TRUE(ZevBoundary::LineSegmentIntersect(ZevVector4(0, 0, 0), ZevVector4(2, 2, 0), ZevVector4(0, 2, 0),
                                                  ZevVector4(2, 0, 0)));
    // Both segments have slope 1 and lie one unit apart, so they are parallel and never meet.
    EXPECT_FALSE(ZevBoundary::LineSegmentIntersect(ZevVector4(0, 0, 0), ZevVector4(1, 1, 0), ZevVector4(0, 1, 0),
                                                   ZevVector4(1, 2, 0)));
    // The infinite lines cross at (1.5, 1.5), but the first segment stops at (1, 1) and the second
    // starts at x = 2, so a crossing outside the segments must not count.
    EXPECT_FALSE(ZevBoundary::LineSegmentIntersect(ZevVector4(0, 0, 0), ZevVector4(1, 1, 0), ZevVector4(3, 0, 0),
                                                   ZevVector4(2, 1, 0)));
}

TEST_F(TrimTest, BoundaryValidity)
{
    ZevBoundary* open = Make<ZevBoundary>("open");
    open->AddCurve(Polyline({{0, 0}, {1, 0}}));
    EXPECT_FALSE(open->IsValid());
    ZevBoundary* closed = Make<ZevBoundary>("closed");
    // The closed form is enough here; the last point does not repeat the first.
    closed->AddCurve(Polyline({{0, 0}, {1, 0}, {1, 1}}, ZevNurbsCurve::eClosed));
    EXPECT_TRUE(closed->IsValid());

    // Two open pieces make a loop when each one starts where the other ends, here at (1, 1) and
    // (0, 0).
    ZevBoundary* meeting = Make<ZevBoundary>("meeting");
    meeting->AddCurve(Polyline({{0, 0}, {1, 0}, {1, 1}}));
    meeting->AddCurve(Polyline({{1, 1}, {0, 1}, {0, 0}}));
    EXPECT_TRUE(meeting->IsValid(true));
    ZevBoundary* gap = Make<ZevBoundary>("gap");
    gap->AddCurve(Polyline({{0, 0}, {1, 0}, {1, 1}}));
    // This piece stops at (0, 0.5), half a unit short of the start of the first. Only the check
    // with true compares the ends, so the same boundary passes with false.
    gap->AddCurve(Polyline({{1, 1}, {0, 1}, {0, 0.5}}));
    EXPECT_FALSE(gap->IsValid(true));
    EXPECT_TRUE(gap->IsValid(false));
    // The outline matches the valid closed one above, which leaves the dimension of 3 as the
    // reason for the refusal.
    ZevNurbsCurve* spatial = Polyline({{0, 0}, {1, 0}, {1, 1}}, ZevNurbsCurve::eClosed);
    spatial->SetDimension(3);
    ZevBoundary* threeD = Make<ZevBoundary>("3d");
    threeD->AddCurve(spatial);
    EXPECT_FALSE(threeD->IsValid());
}

TEST_F(TrimTest, SurfaceOwnsTheControlPointsAndValidity)
{
    ZevTrimNurbsSurface* trim = Make<ZevTrimNurbsSurface>("trim");
    ZevStatus status;
    // Without a surface the control point calls report failure through the status and a null
    // result instead of crashing.
    EXPECT_EQ(trim->GetControlPoints(&status), nullptr);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_EQ(trim->GetControlPointsCount(), 0);
    EXPECT_TRUE(trim->IsValid()) << "no regions";

    ZevNurbsSurface* surface = Make<ZevNurbsSurface>("surface");
    // Two points in each direction give the four control points expected below, with 3 as the last
    // index.
    surface->InitControlPoints(2, ZevNurbsSurface::eOpen, 2, ZevNurbsSurface::eOpen);
    trim->SetNurbsSurface(surface);
    EXPECT_EQ(trim->GetNurbsSurface(), surface);
    EXPECT_EQ(trim->GetControlPoints(&status), surface->GetControlPoints());
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(trim->GetControlPointsCount(), 4);
    surface->CreateLayer();
    trim->SetControlPointAt(ZevVector4(5, 6, 7, 1), ZevVector4(), 3);
    // The write through the trim surface lands in the underlying surface: element 1 is the y
    // value, 6.
    EXPECT_EQ(surface->GetControlPointAt(3)[1], 6.0);

    ASSERT_TRUE(trim->AddBoundary(Square(true)));
    EXPECT_TRUE(trim->IsValid());
    // The second region gets a clockwise square as its outer boundary, so validity can be checked
    // region by region. Region 2 does not exist and counts as invalid.
    trim->BeginTrimRegion();
    ASSERT_TRUE(trim->AddBoundary(Square(false)));
    EXPECT_TRUE(trim->IsValid(0, true));
    EXPECT_FALSE(trim->IsValid(1, true)) << "clockwise outer boundary";
    EXPECT_FALSE(trim->IsValid(2, true));
    trim->SetNurbsSurface(nullptr);
    EXPECT_EQ(trim->GetNurbsSurface(), nullptr);
    // Region 0 passed a moment ago, so the missing surface alone makes it invalid.
    EXPECT_FALSE(trim->IsValid(0, true));
}

TEST_F(TrimTest, CopiesBringClonesOfTheParts)
{
    ZevTrimNurbsSurface* source = Make<ZevTrimNurbsSurface>("source");
    source->AddBoundary(Square(true));
    source->AddBoundary(Square(false));
    source->BeginTrimRegion();
    source->AddBoundary(Square(true));
    source->SetFlipNormals(true);

    ZevTrimNurbsSurface* copy = Make<ZevTrimNurbsSurface>("copy");
    // The target starts with a boundary of its own, so the counts of 2 and 1 below also show that
    // copying replaces the old boundaries instead of adding to them.
    copy->AddBoundary(Make<ZevBoundary>("own"));
    copy->Copy(*source);
    EXPECT_TRUE(copy->GetFlipNormals());
    ASSERT_EQ(copy->GetTrimRegionCount(), 2);
    EXPECT_EQ(copy->GetBoundaryCount(0), 2);
    EXPECT_EQ(copy->GetBoundaryCount(1), 1);
    for (int region = 0; region < 2; ++region)
        for (int i = 0; i < copy->GetBoundaryCount(region); ++i) {
            ZevBoundary* boundary = copy->GetBoundary(i, region);
            ASSERT_NE(boundary, nullptr);
            // The copy must hold its own boundary objects, each with its curve, at the same index
            // and region as in the source.
            EXPECT_NE(boundary, source->GetBoundary(i, region));
            EXPECT_EQ(boundary->GetCurveCount(), 1);
        }
    EXPECT_EQ(source->GetBoundaryCount(0), 2);

    ZevBoundary* boundaryCopy = Make<ZevBoundary>("boundaryCopy");
    boundaryCopy->Copy(*source->GetBoundary(0, 0));
    ASSERT_EQ(boundaryCopy->GetCurveCount(), 1);
    // Copying a single boundary clones its curves as well, so the two boundaries do not share a
    // curve.
    EXPECT_NE(boundaryCopy->GetCurve(0), source->GetBoundary(0, 0)->GetCurve(0));
    EXPECT_EQ(boundaryCopy->GetCurve(0)->GetControlPointsCount(), 5);
    // Orientation comes from the points, so this also shows that their order survived the copy.
    EXPECT_TRUE(boundaryCopy->IsCounterClockwise());
}

} // namespace
