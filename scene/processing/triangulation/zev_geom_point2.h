#pragma once

// 2D points and vectors of the triangulation kernel, in double precision
// and in single precision. Arrays of points copy them as plain bytes.

#include <cmath>

struct ZevGeomPoint2 {
    double x = 0.0;
    double y = 0.0;

    ZevGeomPoint2() = default;
    constexpr ZevGeomPoint2(double xValue, double yValue) : x(xValue), y(yValue) {}

    void Set(double xValue, double yValue)
    {
        x = xValue;
        y = yValue;
    }
    double SquaredLength() const { return x * x + y * y; }
    double Length() const { return std::sqrt(SquaredLength()); }
    // False and unchanged below the length 1e-12.
    bool Normalize();
    // The vector turned a quarter to the left: (-y, x).
    ZevGeomPoint2 Perpendicular() const { return {-y, x}; }
    // Each coordinate strictly closer than the tolerance.
    bool IsWithin(const ZevGeomPoint2& other, double tolerance) const
    {
        return std::fabs(x - other.x) < tolerance && std::fabs(y - other.y) < tolerance;
    }
};

static_assert(sizeof(ZevGeomPoint2) == 16, "point arrays copy 16 plain bytes per point");

inline ZevGeomPoint2 operator+(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return {a.x + b.x, a.y + b.y}; }
inline ZevGeomPoint2 operator-(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return {a.x - b.x, a.y - b.y}; }
inline ZevGeomPoint2 operator*(const ZevGeomPoint2& a, double s) { return {a.x * s, a.y * s}; }
inline ZevGeomPoint2 operator*(double s, const ZevGeomPoint2& a) { return {a.x * s, a.y * s}; }
// The caller passes a non-zero divisor.
inline ZevGeomPoint2 operator/(const ZevGeomPoint2& a, double s) { return {a.x / s, a.y / s}; }
inline bool operator==(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return !(a == b); }

struct ZevGeomPoint2f {
    float x = 0.0f;
    float y = 0.0f;

    ZevGeomPoint2f() = default;
    constexpr ZevGeomPoint2f(float xValue, float yValue) : x(xValue), y(yValue) {}

    void Set(float xValue, float yValue)
    {
        x = xValue;
        y = yValue;
    }
    float SquaredLength() const { return x * x + y * y; }
    float Length() const { return std::sqrt(SquaredLength()); }
    // False and unchanged below the length 1e-12.
    bool Normalize();
    ZevGeomPoint2f Perpendicular() const { return {-y, x}; }
    bool IsWithin(const ZevGeomPoint2f& other, float tolerance) const
    {
        return std::fabs(x - other.x) < tolerance && std::fabs(y - other.y) < tolerance;
    }
};

inline ZevGeomPoint2f operator+(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return {a.x + b.x, a.y + b.y}; }
inline ZevGeomPoint2f operator-(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return {a.x - b.x, a.y - b.y}; }
inline ZevGeomPoint2f operator*(const ZevGeomPoint2f& a, float s) { return {a.x * s, a.y * s}; }
inline ZevGeomPoint2f operator*(float s, const ZevGeomPoint2f& a) { return {a.x * s, a.y * s}; }
inline ZevGeomPoint2f operator/(const ZevGeomPoint2f& a, float s) { return {a.x / s, a.y / s}; }
inline bool operator==(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return !(a == b); }
