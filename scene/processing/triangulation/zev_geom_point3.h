#pragma once

// 3D points and vectors of the triangulation kernel (double and single
// precision) and the four-component point.

#include "scene/processing/triangulation/zev_geom_point2.h"

#include <cmath>

struct ZevGeomPoint3f;
struct ZevGeomPoint4;

struct ZevGeomPoint3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    ZevGeomPoint3() = default;
    constexpr ZevGeomPoint3(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
    // (x, y, 0).
    constexpr explicit ZevGeomPoint3(const ZevGeomPoint2& point) : x(point.x), y(point.y), z(0.0) {}
    // Widened from single precision.
    explicit ZevGeomPoint3(const ZevGeomPoint3f& point);
    // The first three components times 1 / the fourth.
    static ZevGeomPoint3 FromHomogeneous(const ZevGeomPoint4& point);

    void Set(double xValue, double yValue, double zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
    }
    double SquaredLength() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(SquaredLength()); }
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
    ZevGeomPoint3 WithoutZ() const { return {x, y, 0.0}; }
    void WithoutZ(ZevGeomPoint3& out) const { out = WithoutZ(); }
    // Each coordinate strictly closer than the tolerance.
    bool IsWithin(const ZevGeomPoint3& other, double tolerance) const
    {
        return std::fabs(x - other.x) < tolerance && std::fabs(y - other.y) < tolerance &&
               std::fabs(z - other.z) < tolerance;
    }
};

static_assert(sizeof(ZevGeomPoint3) == 24, "point arrays copy 24 plain bytes per point");

inline ZevGeomPoint3 operator+(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline ZevGeomPoint3 operator-(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline ZevGeomPoint3 operator-(const ZevGeomPoint3& a) { return {-a.x, -a.y, -a.z}; }
inline ZevGeomPoint3 operator*(const ZevGeomPoint3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline ZevGeomPoint3 operator*(double s, const ZevGeomPoint3& a) { return {a.x * s, a.y * s, a.z * s}; }
// The caller passes a non-zero divisor.
inline ZevGeomPoint3 operator/(const ZevGeomPoint3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline bool operator==(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const ZevGeomPoint3& a, const ZevGeomPoint3& b) { return !(a == b); }

struct ZevGeomPoint3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    ZevGeomPoint3f() = default;
    constexpr ZevGeomPoint3f(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
    constexpr explicit ZevGeomPoint3f(const ZevGeomPoint2f& point) : x(point.x), y(point.y), z(0.0f) {}

    void Set(float xValue, float yValue, float zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
    }
    float SquaredLength() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(SquaredLength()); }
    void Negate()
    {
        x = -x;
        y = -y;
        z = -z;
    }
    // Unit length and true when the squared length exceeds 1e-24, else all
    // zero and false.
    bool Normalize();
    bool IsWithin(const ZevGeomPoint3f& other, float tolerance) const
    {
        return std::fabs(x - other.x) < tolerance && std::fabs(y - other.y) < tolerance &&
               std::fabs(z - other.z) < tolerance;
    }
};

inline ZevGeomPoint3f operator+(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline ZevGeomPoint3f operator-(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline ZevGeomPoint3f operator-(const ZevGeomPoint3f& a) { return {-a.x, -a.y, -a.z}; }
inline ZevGeomPoint3f operator*(const ZevGeomPoint3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline ZevGeomPoint3f operator*(float s, const ZevGeomPoint3f& a) { return {a.x * s, a.y * s, a.z * s}; }
inline ZevGeomPoint3f operator/(const ZevGeomPoint3f& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline bool operator==(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b) { return !(a == b); }

inline ZevGeomPoint3::ZevGeomPoint3(const ZevGeomPoint3f& point) : x(point.x), y(point.y), z(point.z) {}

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

inline ZevGeomPoint3 ZevGeomPoint3::FromHomogeneous(const ZevGeomPoint4& point)
{
    const double scale = 1.0 / point.d;
    return {point.a * scale, point.b * scale, point.c * scale};
}
