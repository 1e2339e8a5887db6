#pragma once

// 3D points and vectors of the triangulation kernel: ZevGeomPoint3 in
// double precision and its single-precision twin ZevGeomPoint3f, one
// template for both; and the four-component point.

#include "scene/processing/triangulation/zev_geom_point2.h"

#include <cmath>

struct ZevGeomPoint4;

template <typename Scalar>
struct ZevGeomSpatialPoint {
    Scalar x = 0;
    Scalar y = 0;
    Scalar z = 0;

    ZevGeomSpatialPoint() = default;
    constexpr ZevGeomSpatialPoint(Scalar xValue, Scalar yValue, Scalar zValue) : x(xValue), y(yValue), z(zValue) {}
    // (x, y, 0).
    constexpr explicit ZevGeomSpatialPoint(const ZevGeomPlanarPoint<Scalar>& point) : x(point.x), y(point.y), z(0) {}
    // Each coordinate converted (widened from single precision).
    template <typename Other>
    constexpr explicit ZevGeomSpatialPoint(const ZevGeomSpatialPoint<Other>& point)
        : x(static_cast<Scalar>(point.x)), y(static_cast<Scalar>(point.y)), z(static_cast<Scalar>(point.z))
    {
    }
    // The first three components times 1 / the fourth.
    static ZevGeomSpatialPoint FromHomogeneous(const ZevGeomPoint4& point);

    void Set(Scalar xValue, Scalar yValue, Scalar zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
    }
    Scalar SquaredLength() const { return x * x + y * y + z * z; }
    Scalar Length() const { return std::sqrt(SquaredLength()); }
    void Negate()
    {
        x = -x;
        y = -y;
        z = -z;
    }
    // Unit length and true when the squared length exceeds 1e-24, else all
    // zero and false (the rule of directions).
    bool Normalize();
    // (x, y, 0).
    ZevGeomSpatialPoint WithoutZ() const { return {x, y, 0}; }
    void WithoutZ(ZevGeomSpatialPoint& out) const { out = WithoutZ(); }
    // Each coordinate strictly closer than the tolerance.
    bool IsWithin(const ZevGeomSpatialPoint& other, Scalar tolerance) const
    {
        return std::fabs(x - other.x) < tolerance && std::fabs(y - other.y) < tolerance &&
               std::fabs(z - other.z) < tolerance;
    }

    friend ZevGeomSpatialPoint operator+(const ZevGeomSpatialPoint& a, const ZevGeomSpatialPoint& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend ZevGeomSpatialPoint operator-(const ZevGeomSpatialPoint& a, const ZevGeomSpatialPoint& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend ZevGeomSpatialPoint operator-(const ZevGeomSpatialPoint& a) { return {-a.x, -a.y, -a.z}; }
    friend ZevGeomSpatialPoint operator*(const ZevGeomSpatialPoint& a, Scalar s) { return {a.x * s, a.y * s, a.z * s}; }
    friend ZevGeomSpatialPoint operator*(Scalar s, const ZevGeomSpatialPoint& a) { return {a.x * s, a.y * s, a.z * s}; }
    // The caller passes a non-zero divisor.
    friend ZevGeomSpatialPoint operator/(const ZevGeomSpatialPoint& a, Scalar s) { return {a.x / s, a.y / s, a.z / s}; }
    friend bool operator==(const ZevGeomSpatialPoint& a, const ZevGeomSpatialPoint& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    friend bool operator!=(const ZevGeomSpatialPoint& a, const ZevGeomSpatialPoint& b) { return !(a == b); }
};

using ZevGeomPoint3 = ZevGeomSpatialPoint<double>;
using ZevGeomPoint3f = ZevGeomSpatialPoint<float>;

// Normalize is compiled once for each precision, in its source file; the
// inline members are made wherever they are used (no extern template: an
// unoptimised caller would look for them outside and find none).

static_assert(sizeof(ZevGeomPoint3) == 24, "point arrays copy 24 plain bytes per point");

// Four components; a homogeneous point is (x, y, z, w).
struct ZevGeomPoint4 {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;

    ZevGeomPoint4() = default;
    constexpr ZevGeomPoint4(double aValue, double bValue, double cValue, double dValue)
        : a(aValue), b(bValue), c(cValue), d(dValue)
    {
    }
};

inline ZevGeomPoint4 operator+(const ZevGeomPoint4& p, const ZevGeomPoint4& q)
{
    return {p.a + q.a, p.b + q.b, p.c + q.c, p.d + q.d};
}
inline ZevGeomPoint4 operator*(const ZevGeomPoint4& p, double s) { return {p.a * s, p.b * s, p.c * s, p.d * s}; }
inline bool operator==(const ZevGeomPoint4& p, const ZevGeomPoint4& q)
{
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d;
}
inline bool operator!=(const ZevGeomPoint4& p, const ZevGeomPoint4& q) { return !(p == q); }

template <typename Scalar>
ZevGeomSpatialPoint<Scalar> ZevGeomSpatialPoint<Scalar>::FromHomogeneous(const ZevGeomPoint4& point)
{
    const double scale = 1.0 / point.d;
    return ZevGeomSpatialPoint(static_cast<Scalar>(point.a * scale), static_cast<Scalar>(point.b * scale),
                               static_cast<Scalar>(point.c * scale));
}
