/*
 * Checks Bezier curves of a few control points against values worked out by hand: points on the
 * curve, lengths summed over chords, and the curve of differences between neighbouring control
 * points. That difference curve is built on first request and then kept by its owner, so the later
 * tests compare addresses as well as values.
 */
#include <gtest/gtest.h>

#include "geometry/bezier_curve.h"

namespace {

using platform::math::float3;

void ExpectNear(float3 actual, float3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f);
  EXPECT_NEAR(actual.y, expected.y, 1e-6f);
  EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(BezierCurve, LineEvaluatesAndMeasuresStraight) {
  const BezierCurve line({{0, 0, 0}, {2, 0, 0}});
  ExpectNear(line.Evaluate(0.5f), {1, 0, 0});
  for (int segments : {1, 10}) EXPECT_NEAR(line.Length(segments), 2.0f, 1e-5f) << segments;
  // Zero or negative segment counts give length 0 instead of dividing by them.
  EXPECT_EQ(line.Length(0), 0.0f);
  EXPECT_EQ(line.Length(-3), 0.0f);
}

TEST(BezierCurve, QuadraticUsesBernsteinWeights) {
  const BezierCurve curve({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
  // The weights at 0.5 are 0.25, 0.5 and 0.25, so y is 0.5 * 2 = 1.
  ExpectNear(curve.Evaluate(0.5f), {1, 1, 0});
  // End points exactly.
  EXPECT_EQ(curve.Evaluate(0), (float3{0, 0, 0}));
  EXPECT_EQ(curve.Evaluate(1), (float3{2, 0, 0}));
  // The chord sum approaches the arc from below.
  EXPECT_LT(curve.Length(4), curve.Length(64));
  EXPECT_GT(curve.Length(64), 2.0f);
}

TEST(BezierCurve, CurveWithoutPointsIsTheZeroPoint) {
  BezierCurve empty({});
  EXPECT_EQ(empty.GetDegree(), -1);
  EXPECT_EQ(empty.Evaluate(0.3f), (float3{0, 0, 0}));
  EXPECT_EQ(empty.Length(5), 0.0f);
}

TEST(BezierCurve, DifferenceCurveIsBuiltOnceAndKept) {
  BezierCurve curve({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
  BezierCurve& difference = curve.GetDifferenceCurve();
  ASSERT_EQ(difference.GetControlPoints().size(), 2u);
  // Plain differences, not scaled by the degree: (2,0,0) - (1,2,0) gives (1,-2,0) for the second.
  EXPECT_EQ(difference.GetControlPoints()[0], (float3{1, 2, 0}));
  EXPECT_EQ(difference.GetControlPoints()[1], (float3{1, -2, 0}));
  ExpectNear(difference.Evaluate(0.5f), {1, 0, 0});
  EXPECT_EQ(&curve.GetDifferenceCurve(), &difference);
  // Second differences: one point, then a curve without points.
  EXPECT_EQ(difference.GetDifferenceCurve().GetControlPoints().size(), 1u);
  EXPECT_EQ(difference.GetDifferenceCurve().GetDifferenceCurve().GetDegree(), -1);
}

TEST(BezierCurve, CopyBuildsItsOwnDifferenceCurve) {
  BezierCurve curve({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
  // Requested before copying, so the source already holds a difference curve that the copy could
  // wrongly share.
  BezierCurve& original = curve.GetDifferenceCurve();
  BezierCurve copy(curve);
  EXPECT_NE(&copy.GetDifferenceCurve(), &original);
  ExpectNear(copy.GetDifferenceCurve().Evaluate(0.5f), {1, 0, 0});
  ExpectNear(copy.Evaluate(0.25f), curve.Evaluate(0.25f));
}

}  // namespace
