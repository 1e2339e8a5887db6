/*
 * Checks NURBS curve evaluation on curves small enough to work by hand. The span search names the
 * knot interval that holds a parameter, and point evaluation blends the control points that reach
 * that interval, then divides by the blended weight. A zero weight sum is reported through the
 * fourth component.
 */
#include "scene/processing/zev_nurbs_curve_evaluation.h"

#include <gtest/gtest.h>

namespace {

TEST(NurbsCurveEvaluationTest, SpanSearchFindsTheIntervalAndTheEnd)
{
    const double knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    EXPECT_EQ(FindNurbsCurveSpan(5, 3, 0.0, knots), 3);
    EXPECT_EQ(FindNurbsCurveSpan(5, 3, 1.5, knots), 4);
    EXPECT_EQ(FindNurbsCurveSpan(5, 3, 2.5, knots), 5);
    // The end lies in no half-open interval, so it takes the last span that has length, knots 2 to
    // 3.
    EXPECT_EQ(FindNurbsCurveSpan(5, 3, 3.0, knots), 5);
}

TEST(NurbsCurveEvaluationTest, RationalPointIsDividedByTheWeightedSum)
{
    // A quadratic Bezier with a heavier middle point pulls the middle sample towards it.
    const double knots[] = {0, 0, 0, 1, 1, 1};
    // x, y and z are already multiplied by the weight, so the middle point stands for (1, 1).
    const ZevVector4 points[] = {ZevVector4(0, 0, 0, 1), ZevVector4(2, 2, 0, 2), ZevVector4(4, 0, 0, 1)};
    ZevVector4 out;
    EvaluateNurbsCurvePoint(3, 3, 0, 2, 0.5, knots, points, out);
    // Basis 1/4, 1/2, 1/4; weighted sum 1.5.
    EXPECT_DOUBLE_EQ(out[0], (0.5 * 2 + 0.25 * 4) / 1.5);
    EXPECT_DOUBLE_EQ(out[1], (0.5 * 2) / 1.5);
    EXPECT_EQ(out[3], 1.0);
    EvaluateNurbsCurvePoint(3, 3, 0, 2, 1.0, knots, points, out);
    EXPECT_DOUBLE_EQ(out[0], 4.0);
}

TEST(NurbsCurveEvaluationTest, ZeroWeightsGiveNoPoint)
{
    const double knots[] = {0, 0, 1, 1};
    const ZevVector4 points[] = {ZevVector4(1, 0, 0, 0), ZevVector4(2, 0, 0, 0)};
    ZevVector4 out;
    ZevEvaluateNurbsCurvePoint(2, 2, 0, 1, 0.5, knots, points, out);
    EXPECT_EQ(out[3], -1.0);
}

TEST(NurbsCurveEvaluationTest, IndicesPastTheEndWrapByForm)
{
    // Linear, uniform knots, three evaluation points over two control
    // points: the span at 2.5 reaches index 2.
    const double knots[] = {0, 1, 2, 3, 4};
    // At 2.5 both basis values are 0.5. Form 0 repeats the last point, giving 20; forms 1 and 2
    // wrap to the first, giving (20 + 10) / 2 = 15.
    const ZevVector4 points[] = {ZevVector4(10, 0, 0, 1), ZevVector4(20, 0, 0, 1)};
    const struct {
        int form;
        double expected;
    } cases[] = {{0, 20.0}, {1, 15.0}, {2, 15.0}};
    for (const auto& c : cases) {
        ZevVector4 out;
        EvaluateNurbsCurvePoint(3, 2, c.form, 1, 2.5, knots, points, out);
        EXPECT_DOUBLE_EQ(out[0], c.expected) << "form " << c.form;
    }
}

} // namespace
