/*
 * Evaluates a Bezier curve as the weighted sum of its control points, using binomial coefficients
 * computed once at construction. Length samples that evaluation at equal steps, and the difference
 * curve is a second curve built from the same points on demand. The coefficients must always match
 * the points in number, so the two are set together.
 */
#include "geometry/bezier_curve.h"

#include <cmath>

#include "core/numeric.h"

// No points give degree -1, so no coefficient is made and Evaluate's loop never runs.
BezierCurve::BezierCurve(std::vector<float3> points)
    : degree(static_cast<int>(points.size()) - 1), controlPoints(std::move(points)) {
  binomials.reserve(controlPoints.size());
  for (int i = 0; i <= degree; ++i) binomials.push_back(Binomial(degree, i));
}

BezierCurve::BezierCurve(const BezierCurve& other)
    : degree(other.degree), controlPoints(other.controlPoints), binomials(other.binomials) {}

BezierCurve& BezierCurve::operator=(const BezierCurve& other) {
  if (this == &other) return *this;
  degree = other.degree;
  controlPoints = other.controlPoints;
  binomials = other.binomials;
  // The kept difference curve belongs to the old points, so it is dropped and rebuilt on the next
  // request.
  difference.reset();
  return *this;
}

platform::math::float3 BezierCurve::Evaluate(float t) const {
  float3 result{};
  const float s = 1 - t;
  for (int i = 0; i <= degree; ++i) {
    const int down = degree - i;
    // pow(0, 0) is 1, which makes the ends exact. For degree 2 at t = 0.5 the weights are 0.25,
    // 0.5 and 0.25.
    const float a = down == 2 ? s * s : std::pow(s, static_cast<float>(down));
    const float b = i == 2 ? t * t : std::pow(t, static_cast<float>(i));
    const float weight = a * binomials[i] * b;
    result += controlPoints[i] * weight;
  }
  return result;
}

float BezierCurve::Length(int segments) const {
  if (segments <= 0) return 0;
  const float step = 1.0f / static_cast<float>(segments);
  float length = 0;
  for (int i = 0; i < segments; ++i)
    length += platform::math::Distance(Evaluate(static_cast<float>(i + 1) * step),
                                       Evaluate(static_cast<float>(i) * step));
  return length;
}

BezierCurve& BezierCurve::GetDifferenceCurve() {
  if (!difference) {
    std::vector<float3> differences;
    // Written as i + 1 < size because size - 1 would wrap for an empty curve.
    for (std::size_t i = 0; i + 1 < controlPoints.size(); ++i)
      differences.push_back(controlPoints[i + 1] - controlPoints[i]);
    difference = std::make_unique<BezierCurve>(std::move(differences));
  }
  return *difference;
}
