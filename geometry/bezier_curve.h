#pragma once

#include <memory>
#include <vector>

#include "platform/math/vector.h"

// A polynomial Bezier curve over any number of control points, evaluated
// from its Bernstein weights.
class BezierCurve {
 public:
  using float3 = platform::math::float3;

  explicit BezierCurve(std::vector<float3> controlPoints);
  // The copy builds its own difference curve when asked.
  BezierCurve(const BezierCurve& other);
  BezierCurve& operator=(const BezierCurve& other);
  BezierCurve(BezierCurve&&) = default;
  BezierCurve& operator=(BezierCurve&&) = default;
  ~BezierCurve() = default;

  // The zero point for a curve without points; the end points exactly at
  // t = 0 and t = 1.
  float3 Evaluate(float t) const;
  // The sum of the chords between `segments` equal steps of t; 0 for no segments.
  float Length(int segments) const;
  // The curve of the differences of consecutive control points (the
  // derivative divided by the degree), built on first use and kept.
  BezierCurve& GetDifferenceCurve();

  int GetDegree() const { return degree; }
  const std::vector<float3>& GetControlPoints() const { return controlPoints; }

 private:
  int degree;  // number of control points minus 1
  std::vector<float3> controlPoints;
  std::vector<float> binomials;  // C(degree, i)
  std::unique_ptr<BezierCurve> difference;
};
