#pragma once

// 2D points and vectors of the triangulation kernel: ZevGeomPoint2 in
// double precision and its single-precision twin ZevGeomPoint2f, one
// template for both. Arrays of points copy them as plain bytes.

#include <cmath>

template <typename Scalar>
struct ZevGeomPlanarPoint {
    Scalar x = 0;
    Scalar y = 0;

    ZevGeomPlanarPoint() = default;
    constexpr ZevGeomPlanarPoint(Scalar xValue, Scalar yValue) : x(xValue), y(yValue) {}

    void Set(Scalar xValue, Scalar yValue)
    {
        x = xValue;
        y = yValue;
    }
    Scalar SquaredLength() const { return x * x + y * y; }
    Scalar Length() const { return std::sqrt(SquaredLength()); }
    // False and unchanged below the length 1e-12.
    bool Normalize();
    // The vector turned a quarter to the left: (-y, x).
    ZevGeomPlanarPoint Perpendicular() const { return {-y, x}; }
    // Each coordinate strictly closer than the tolerance.
    bool IsWithin(const ZevGeomPlanarPoint& other, Scalar tolerance) const
    {
        return std::fabs(x - other.x) < tolerance && std::fabs(y - other.y) < tolerance;
    }

    friend ZevGeomPlanarPoint operator+(const ZevGeomPlanarPoint& a, const ZevGeomPlanarPoint& b)
    {
        return {a.x + b.x, a.y + b.y};
    }
    friend ZevGeomPlanarPoint operator-(const ZevGeomPlanarPoint& a, const ZevGeomPlanarPoint& b)
    {
        return {a.x - b.x, a.y - b.y};
    }
    friend ZevGeomPlanarPoint operator*(const ZevGeomPlanarPoint& a, Scalar s) { return {a.x * s, a.y * s}; }
    friend ZevGeomPlanarPoint operator*(Scalar s, const ZevGeomPlanarPoint& a) { return {a.x * s, a.y * s}; }
    // The caller passes a non-zero divisor.
    friend ZevGeomPlanarPoint operator/(const ZevGeomPlanarPoint& a, Scalar s) { return {a.x / s, a.y / s}; }
    friend bool operator==(const ZevGeomPlanarPoint& a, const ZevGeomPlanarPoint& b)
    {
        return a.x == b.x && a.y == b.y;
    }
    friend bool operator!=(const ZevGeomPlanarPoint& a, const ZevGeomPlanarPoint& b) { return !(a == b); }
};

using ZevGeomPoint2 = ZevGeomPlanarPoint<double>;
using ZevGeomPoint2f = ZevGeomPlanarPoint<float>;

// Normalize is compiled once for each precision.
extern template struct ZevGeomPlanarPoint<double>;
extern template struct ZevGeomPlanarPoint<float>;

static_assert(sizeof(ZevGeomPoint2) == 16, "point arrays copy 16 plain bytes per point");
