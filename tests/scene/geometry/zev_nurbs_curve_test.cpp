/*
 * Exercises NURBS curves and the indexed lines they tessellate into. The Curve() helper sets the
 * order, then the control points, which sizes the knot vector, and then writes the knot values.
 * The tests read counts and flags back, change single knots or weights to flip a predicate, and
 * sample a curve into points or a ZevLine, whose index and end point rules are checked last.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_nurbs_curve.h"

namespace {

class NurbsCurveTest : public ShadingTest {
protected:
    ZevNurbsCurve* Curve(int order, int points, ZevNurbsCurve::EType form, std::initializer_list<double> knots = {})
    {
        ZevNurbsCurve* curve = Make<ZevNurbsCurve>("curve");
        // The order has to come before InitControlPoints, because the knot vector is sized there
        // from the order held at that moment.
        curve->SetOrder(order);
        curve->InitControlPoints(points, form);
        // The knots are written through a raw pointer with no bounds check, so a list must not be
        // longer than the knot count; an empty list leaves the knots as InitControlPoints made
        // them.
        int i = 0;
        for (double k : knots)
            curve->GetKnotVector()[i++] = k;
        return curve;
    }
};

TEST_F(NurbsCurveTest, KnotAndSpanCountsFollowTheForm)
{
    // With order 4 and 7 points an open curve has 7 + 4 = 11 knots, a closed one 1 more and a
    // periodic one 3 more. Spans are knots - 2 * order + 1, so 11 gives 4 and 14 gives 7.
    const struct {
        ZevNurbsCurve::EType form;
        int knots;
        int spans;
    } cases[] = {{ZevNurbsCurve::eOpen, 11, 4}, {ZevNurbsCurve::eClosed, 12, 5}, {ZevNurbsCurve::ePeriodic, 14, 7}};
    for (const auto& c : cases) {
        ZevNurbsCurve* curve = Curve(4, 7, c.form);
        EXPECT_EQ(curve->GetKnotCount(), c.knots);
        EXPECT_EQ(curve->GetSpanCount(), c.spans);
        EXPECT_NE(curve->GetKnotVector(), nullptr);
    }
    ZevNurbsCurve* empty = Make<ZevNurbsCurve>("empty");
    EXPECT_EQ(empty->GetSpanCount(), -1);
    EXPECT_EQ(empty->GetOrder(), -1);
    EXPECT_EQ(empty->GetAttributeType(), 13);
}

TEST_F(NurbsCurveTest, NegativeCountChangesNothing)
{
    ZevNurbsCurve* curve = Curve(4, 7, ZevNurbsCurve::eOpen);
    curve->InitControlPoints(-3, ZevNurbsCurve::ePeriodic);
    EXPECT_EQ(curve->GetControlPointsCount(), 7);
    EXPECT_EQ(curve->GetForm(), ZevNurbsCurve::eOpen);
}

TEST_F(NurbsCurveTest, BezierAndClamped)
{
    // At order 4 each end value is repeated four times and the interior value 1 three times, which
    // is order - 1.
    ZevNurbsCurve* curve = Curve(4, 7, ZevNurbsCurve::eOpen, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2});
    EXPECT_TRUE(curve->IsBezier());
    EXPECT_TRUE(curve->IsClamped());
    // Index 5 is the middle of the three interior ones, so the interior run breaks while both end
    // runs stay whole.
    curve->GetKnotVector()[5] = 1.5;
    EXPECT_FALSE(curve->IsBezier());
    EXPECT_TRUE(curve->IsClamped());
    // This breaks the run of four zeros at the start, which is what clamping depends on.
    curve->GetKnotVector()[1] = 0.5;
    EXPECT_FALSE(curve->IsClamped());
    EXPECT_FALSE(Curve(1, 3, ZevNurbsCurve::eOpen, {0, 1, 2, 3})->IsBezier());
}

TEST_F(NurbsCurveTest, OneWeightMakesItRational)
{
    ZevNurbsCurve* curve = Curve(2, 3, ZevNurbsCurve::eOpen);
    EXPECT_FALSE(Make<ZevNurbsCurve>("none")->IsRational());
    for (int i = 0; i < 3; ++i)
        curve->SetControlPointAt(ZevVector4(i, 0, 0, 1.0), i);
    EXPECT_FALSE(curve->IsRational());
    curve->SetControlPointAt(ZevVector4(1, 0, 0, 1.5), 1);
    EXPECT_TRUE(curve->IsRational());
}

TEST_F(NurbsCurveTest, TessellationWalksTheKnotIntervalsInOrder)
{
    // Linear over x = 0, 1, 2: each sample's x is its parameter.
    ZevNurbsCurve* curve = Curve(2, 3, ZevNurbsCurve::eOpen, {0, 0, 1, 2, 2});
    for (int i = 0; i < 3; ++i)
        curve->SetControlPointAt(ZevVector4(i, 0, 0, 1.0), i);
    ZevArray<ZevVector4> points;
    // Five knots at order 2 give two spans; four samples in each plus the closing point make 2 * 4
    // + 1 = 9.
    ASSERT_EQ(curve->TessellateCurve(points, 4), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(points[i][0], 0.25 * i) << i;

    ZevLine* line = curve->TessellateToLine(4);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->GetName(), "curve");
    EXPECT_EQ(line->GetControlPointsCount(), 9);
    EXPECT_EQ(line->GetIndexArraySize(), 9);
    EXPECT_EQ(line->GetPointIndexAt(8), 8);
    // End points are positions in the index array, so a single unbroken line of nine indices ends
    // at position 8.
    ASSERT_EQ(line->GetEndPointCount(), 1);
    EXPECT_EQ(line->GetEndPointAt(0), 8);
}

TEST_F(NurbsCurveTest, BadCurvesTessellateToNothing)
{
    // Four knots are the right number for 3 points at order 1, so it is the order itself that is
    // refused.
    ZevNurbsCurve* orderOne = Curve(1, 3, ZevNurbsCurve::eOpen, {0, 1, 2, 3});
    ZevArray<ZevVector4> points;
    EXPECT_EQ(orderOne->TessellateCurve(points, 4), 0);
    EXPECT_EQ(orderOne->TessellateToLine(4), nullptr);
    // Knots sized for order 2, order raised afterwards: never read past them.
    ZevNurbsCurve* stale = Curve(2, 3, ZevNurbsCurve::eOpen, {0, 0, 1, 2, 2});
    // Order 4 with 3 points would need 7 knots, but only 5 were allocated.
    stale->SetOrder(4);
    EXPECT_EQ(stale->TessellateCurve(points, 4), 0);
}

TEST_F(NurbsCurveTest, CopyKeepsKnotsAndTheRationalFlag)
{
    ZevNurbsCurve* source = Curve(4, 7, ZevNurbsCurve::eClosed);
    for (int i = 0; i < source->GetKnotCount(); ++i)
        source->GetKnotVector()[i] = i;
    source->SetRationalFlag(false);
    source->SetStep(4);
    ZevNurbsCurve* copy = Make<ZevNurbsCurve>("copy");
    copy->Copy(*source);
    EXPECT_FALSE(copy->GetRationalFlag());
    EXPECT_EQ(copy->GetForm(), ZevNurbsCurve::eClosed);
    EXPECT_EQ(copy->GetOrder(), 4);
    EXPECT_EQ(copy->GetStep(), 4);
    ASSERT_EQ(copy->GetKnotCount(), 12);
    EXPECT_EQ(copy->GetKnotVector()[11], 11.0);
}

TEST_F(NurbsCurveTest, LineIndicesAndEndPoints)
{
    ZevLine* line = Make<ZevLine>("line");
    EXPECT_EQ(line->GetAttributeType(), 21);
    EXPECT_FALSE(line->Renderable.Get());
    line->InitControlPoints(3);
    EXPECT_FALSE(line->AddPointIndex(3));
    EXPECT_EQ(line->GetIndexArraySize(), 0);
    EXPECT_TRUE(line->AddPointIndex(0));
    // Passing true also records this index's position, 1, as an end point.
    EXPECT_TRUE(line->AddPointIndex(1, true));
    EXPECT_TRUE(line->AddPointIndex(2));
    EXPECT_FALSE(line->AddEndPoint(1)) << "not past the last end point";
    EXPECT_FALSE(line->AddEndPoint(3)) << "position equal to the size";
    EXPECT_TRUE(line->AddEndPoint(2));
    EXPECT_EQ(line->GetEndPointCount(), 2);
    // Reads outside the arrays answer -1, so a caller can't confuse them with a valid position or
    // index.
    EXPECT_EQ(line->GetEndPointAt(2), -1);
    EXPECT_EQ(line->GetPointIndexAt(-1), -1);

    // The index is written even when the end point is refused.
    EXPECT_FALSE(line->SetPointIndexAt(0, 1, true));
    EXPECT_EQ(line->GetPointIndexAt(1), 0);
    EXPECT_FALSE(line->SetPointIndexAt(0, 3));

    ZevLine* copy = Make<ZevLine>("copy");
    copy->Copy(*line);
    EXPECT_EQ(copy->GetIndexArraySize(), 3);
    EXPECT_EQ(copy->GetEndPointAt(1), 2);
    line->SetIndexArraySize(-1);
    EXPECT_EQ(line->GetIndexArraySize(), 3);
}

} // namespace
