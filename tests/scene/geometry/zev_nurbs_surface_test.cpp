/*
 * Exercises NURBS surfaces, the older ZevNurbs form and patches, which share a grid of U by V
 * control points over a common geometry base. The surface tests cover how order and form size the
 * knot vectors, when those vectors are refused, and how Copy treats connected curves. The patch
 * tests write one sample to a memory stream, then read it back whole, cut short or with altered
 * counts.
 */
#include "shading_test_world.h"

#include "memory_stream.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using NurbsSurfaceTest = ShadingTest;

TEST_F(NurbsSurfaceTest, KnotAndSpanCountsFollowTheForm)
{
    // At order 4 with 6 points in U, open needs 6 + 4 = 10 knots, closed 11 and periodic 13. Spans
    // are knots - 2 * order + 1, giving 3, 4 and 6.
    const struct {
        ZevNurbs::EType form;
        int knots;
        int spans;
    } cases[] = {{ZevNurbs::eOpen, 10, 3}, {ZevNurbs::eClosed, 11, 4}, {ZevNurbs::ePeriodic, 13, 6}};
    for (const auto& c : cases) {
        ZevNurbs* nurbs = Make<ZevNurbs>("nurbs");
        nurbs->SetOrder(4, 2);
        nurbs->InitControlPoints(6, c.form, 2, ZevNurbs::eOpen);
        EXPECT_EQ(nurbs->GetUKnotCount(), c.knots);
        EXPECT_EQ(nurbs->GetUSpanCount(), c.spans);
        EXPECT_EQ(nurbs->GetControlPointsCount(), 12);
        // There is one multiplicity per control point in U, and each starts at 1.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(nurbs->GetUMultiplicityVector()[i], 1);
    }
    ZevNurbs* empty = Make<ZevNurbs>("empty");
    // An order alone isn't enough: without control points the span counts stay at -1 and no knot
    // vector exists.
    empty->SetOrder(4, 4);
    EXPECT_EQ(empty->GetUSpanCount(), -1);
    EXPECT_EQ(empty->GetVSpanCount(), -1);
    EXPECT_EQ(empty->GetUKnotVector(), nullptr);
    EXPECT_EQ(empty->GetSurfaceMode(), 4);
}

TEST_F(NurbsSurfaceTest, OrderSetAfterInitDoesNotResizeTheKnots)
{
    ZevNurbsSurface* surface = Make<ZevNurbsSurface>("surface");
    surface->InitControlPoints(6, ZevNurbsSurface::eOpen, 3, ZevNurbsSurface::eOpen);
    EXPECT_EQ(surface->GetUKnotCount(), 6) << "sized with order 0";
    surface->SetOrder(4, 4);
    // The count is worked out from the current order, 6 + 4 = 10, while the vector still holds the
    // 6 knots allocated at order 0. Code that loops over GetUKnotVector() up to this count must
    // therefore set the order before InitControlPoints.
    EXPECT_EQ(surface->GetUKnotCount(), 10);
    // The stale vector is refused rather than read past its end.
    EXPECT_FALSE(surface->CheckKnotVectors());
    // One negative count rejects the whole call, so neither the U count nor the U form changes.
    surface->InitControlPoints(-1, ZevNurbsSurface::eClosed, 3, ZevNurbsSurface::eOpen);
    EXPECT_EQ(surface->GetUCount(), 6);
    EXPECT_EQ(surface->GetNurbsUType(), ZevNurbsSurface::eOpen);
}

TEST_F(NurbsSurfaceTest, OneHeavyWeightMakesItRational)
{
    ZevNurbsSurface* surface = Make<ZevNurbsSurface>("surface");
    EXPECT_FALSE(surface->IsRational());
    surface->InitControlPoints(2, ZevNurbsSurface::eOpen, 2, ZevNurbsSurface::eOpen);
    // Weights this close to 1 count as 1, so rounding noise doesn't turn a surface rational.
    for (int i = 0; i < 4; ++i)
        surface->SetControlPointAt(ZevVector4(i, 0, 0, 1.0 + 1e-7), i);
    EXPECT_FALSE(surface->IsRational());
    surface->SetControlPointAt(ZevVector4(0, 0, 0, 1.5), 2);
    EXPECT_TRUE(surface->IsRational());
}

TEST_F(NurbsSurfaceTest, KnotVectorCheck)
{
    // Each list has 4 + 3 = 7 values, exactly the U knot count at order 3, so the unchecked writes
    // below stay inside the vector. A run of equal knots may be as long as the order but no
    // longer.
    const struct {
        std::initializer_list<double> u;
        bool valid;
    } cases[] = {
        {{0, 0, 0, 1, 2, 2, 2}, true},    // three equal at order 3
        {{0, 0, 0, 0, 2, 2, 2}, false},   // four equal
        {{0, 0, 1, 0.5, 2, 2, 2}, false}, // decreasing pair
    };
    for (const auto& c : cases) {
        ZevNurbsSurface* surface = Make<ZevNurbsSurface>("surface");
        surface->SetOrder(3, 2);
        surface->InitControlPoints(4, ZevNurbsSurface::eOpen, 2, ZevNurbsSurface::eOpen);
        int i = 0;
        for (double k : c.u)
            surface->GetUKnotVector()[i++] = k;
        // The V knots become 0, 0, 1, 1, valid for 2 points at order 2, so the outcome depends on
        // the U list alone.
        for (int j = 0; j < 4; ++j)
            surface->GetVKnotVector()[j] = j < 2 ? 0.0 : 1.0;
        EXPECT_EQ(surface->CheckKnotVectors(), c.valid) << "knot 3 = " << surface->GetUKnotVector()[3];
    }
}

TEST_F(NurbsSurfaceTest, CopyReplacesCurvesOnSurfaceWithClones)
{
    ZevNurbsSurface* source = Make<ZevNurbsSurface>("source");
    ZevNurbsSurface* target = Make<ZevNurbsSurface>("target");
    ZevNode* sourceCurves[2] = {ZevNode::Create(manager, "a"), ZevNode::Create(manager, "b")};
    for (ZevNode* curve : sourceCurves)
        ASSERT_TRUE(source->AddCurveOnSurface(curve));
    EXPECT_TRUE(source->AddCurveOnSurface(sourceCurves[0])) << "already connected counts as success";
    // The target starts with three curves of its own, so a Copy that only appended would leave
    // five instead of two.
    for (const char* name : {"x", "y", "z"})
        target->AddCurveOnSurface(ZevNode::Create(manager, name));
    // Order 2 with 2 points gives 4 knots, which makes index 3 the last one.
    source->SetOrder(2, 2);
    source->InitControlPoints(2, ZevNurbsSurface::eOpen, 2, ZevNurbsSurface::eOpen);
    source->GetUKnotVector()[3] = 7.0;
    source->SetFlipNormals(true);

    target->Copy(*source);
    ASSERT_EQ(target->GetCurveOnSurfaceCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(target->GetCurveOnSurface(i)->GetName(), sourceCurves[i]->GetName());
        // The names match but the pointers differ: the target refers to its own nodes, and the
        // source keeps both of its curves.
        EXPECT_NE(target->GetCurveOnSurface(i), sourceCurves[i]);
    }
    EXPECT_EQ(target->GetCurveOnSurface(2), nullptr);
    EXPECT_EQ(source->GetCurveOnSurfaceCount(), 2);
    EXPECT_EQ(target->GetUKnotVector()[3], 7.0);
    EXPECT_TRUE(target->GetFlipNormals());
    EXPECT_EQ(target->GetControlPointsCount(), 4);
    EXPECT_TRUE(target->RemoveCurveOnSurface(target->GetCurveOnSurface(0)));
    EXPECT_EQ(target->GetCurveOnSurfaceCount(), 1);
}

class PatchTest : public ShadingTest {
protected:
    ZevPatch* Sample()
    {
        ZevPatch* patch = Make<ZevPatch>("patch");
        // The U and V settings differ in type, count, step and closing, so a reader that swapped
        // the two directions would fail the comparisons.
        patch->InitControlPoints(3, ZevPatch::eBezier, 2, ZevPatch::eBSpline);
        for (int i = 0; i < 6; ++i)
            patch->SetControlPointAt(ZevVector4(i, i * 2.0, 0, 1), i);
        patch->SetStep(5, 6);
        patch->SetClosed(true, false);
        patch->SetUCapped(false, true);
        patch->SetVCapped(true, true);
        patch->SetSurfaceMode(2);
        return patch;
    }
};

TEST_F(PatchTest, ContentStreamReadsBackEqual)
{
    ZevPatch* patch = Sample();
    GeometryMemoryStream stream;
    ASSERT_TRUE(patch->WriteContent(&stream));
    // The same points through the geometry base alone.
    ZevNurbsSurface* plain = Make<ZevNurbsSurface>("plain");
    plain->InitControlPoints(6);
    for (int i = 0; i < 6; ++i)
        plain->SetControlPointAt(patch->GetControlPointAt(i), i);
    GeometryMemoryStream base;
    ASSERT_TRUE(plain->WriteContent(&base));
    // A patch adds exactly 34 bytes to what the geometry base writes for the same six points. A
    // change in the size of the patch's own fields shows up here.
    EXPECT_EQ(stream.Bytes().size(), 34 + base.Bytes().size());

    ZevPatch* back = Make<ZevPatch>("back");
    GeometryMemoryStream in(stream.Bytes().data(), stream.Bytes().size());
    ASSERT_TRUE(back->ReadContent(&in));
    EXPECT_EQ(back->GetPatchUType(), ZevPatch::eBezier);
    EXPECT_EQ(back->GetPatchVType(), ZevPatch::eBSpline);
    EXPECT_EQ(back->GetUCount(), 3);
    EXPECT_EQ(back->GetVCount(), 2);
    EXPECT_EQ(back->GetUStep(), 5);
    EXPECT_EQ(back->GetVStep(), 6);
    EXPECT_TRUE(back->GetUClosed());
    EXPECT_FALSE(back->GetVClosed());
    EXPECT_FALSE(back->GetUCappedBottom());
    EXPECT_TRUE(back->GetUCappedTop());
    EXPECT_TRUE(back->GetVCappedBottom());
    EXPECT_EQ(back->GetSurfaceMode(), 2);
    ASSERT_EQ(back->GetControlPointsCount(), 6);
    // Sample() gives point i the y value 2 * i, so the last of the six has 10.
    EXPECT_EQ(back->GetControlPointAt(5)[1], 10.0);
}

TEST_F(PatchTest, BadStreamsAreRefused)
{
    GeometryMemoryStream whole;
    ASSERT_TRUE(Sample()->WriteContent(&whole));
    const std::string bytes = whole.Bytes();
    // The patch's own fields take 34 bytes: cuts at 3 and 30 are shorter than that, 36 is just
    // over it, and the last cut loses a single byte. ReadContent has to report failure in each
    // case.
    for (size_t cut : {size_t(3), size_t(30), size_t(36), bytes.size() - 1}) {
        GeometryMemoryStream in(bytes.data(), cut);
        EXPECT_FALSE(Make<ZevPatch>("short")->ReadContent(&in)) << cut;
    }
    // A huge grid and a negative count are refused before any sizing; a
    // grid that does not match the stored points is refused too.
    const struct {
        // The largest pair overflows a 32-bit product, and 2 x 2 makes 4 points where the stream
        // stores 6.
        int32_t u;
        int32_t v;
    } grids[] = {{0x7fffffff, 0x7fffffff}, {-1, 6}, {2, 2}};
    for (const auto& grid : grids) {
        // Each grid starts from a fresh copy of the good bytes, and only the U count at byte 8 and
        // the V count at byte 12 are replaced, so the length stays right and the counts alone
        // cause the refusal.
        std::string bad = bytes;
        std::memcpy(&bad[8], &grid.u, 4);
        std::memcpy(&bad[12], &grid.v, 4);
        GeometryMemoryStream in(bad.data(), bad.size());
        EXPECT_FALSE(Make<ZevPatch>("bad")->ReadContent(&in)) << grid.u << "x" << grid.v;
    }
}

TEST_F(PatchTest, CopyAndNegativeInit)
{
    ZevPatch* copy = Make<ZevPatch>("copy");
    EXPECT_EQ(copy->GetPatchUType(), ZevPatch::eLinear);
    EXPECT_EQ(copy->GetSurfaceMode(), 4);
    copy->Copy(*Sample());
    EXPECT_EQ(copy->GetUCount(), 3);
    EXPECT_EQ(copy->GetVStep(), 6);
    EXPECT_TRUE(copy->GetVCappedTop());
    EXPECT_EQ(copy->GetControlPointsCount(), 6);
    // The negative U count leaves the copied grid and types as they were, so U still has 3 points
    // and the Bezier type.
    copy->InitControlPoints(-2, ZevPatch::eCardinal, 4, ZevPatch::eCardinal);
    EXPECT_EQ(copy->GetUCount(), 3);
    EXPECT_EQ(copy->GetPatchUType(), ZevPatch::eBezier);
}

} // namespace
