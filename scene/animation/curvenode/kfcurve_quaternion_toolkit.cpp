/*
 * Interpolates quaternions held as plain double arrays. QuaternionBezierControl builds inner
 * control points by reflecting, averaging and slerping, and QuaternionBezier4 blends four points
 * without normalising the result.
 */
#include "scene/animation/curvenode/kfcurve_quaternion_toolkit.h"

#include <cmath>

namespace {

constexpr double kSlerpEpsilon = 2.220446049250313e-16; // 2^-52

void Lerp4(double* out, const double* a, const double* b, double u, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = (1.0 - u) * a[k] + u * b[k];
}

} // namespace

double VectorDot(const double* a, const double* b, int n)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += a[k] * b[k];
    return sum;
}

void VectorAdd(double* out, const double* a, const double* b, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = a[k] + b[k];
}

void VectorScale(double* out, const double* a, double s, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = a[k] * s;
}

void QuaternionSlerp(double* out, const double* a, const double* b, double t)
{
    double c = VectorDot(a, b, 4);
    double sign = 1.0;
    // q and -q are the same rotation, so a negative dot product flips b's weight to take the
    // shorter arc. This also keeps theta within a quarter turn.
    if (c < 0.0) {
        c = -c;
        sign = -1.0;
    }
    double wa = 1.0 - t;
    double wb = sign * t;
    // Near c = 1 the sine below would approach zero. A c rounded above 1 also stays out, where
    // acos would give NaN.
    if (1.0 - c > kSlerpEpsilon) {
        const double theta = std::acos(c);
        const double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = sign * std::sin(t * theta) / s;
    }
    // Collected first, so out may be a or b.
    double result[4];
    for (int k = 0; k < 4; ++k)
        result[k] = wa * a[k] + wb * b[k];
    for (int k = 0; k < 4; ++k)
        out[k] = result[k];
}

void QuaternionBezier4(double* out, const double* p0, const double* p1, const double* p2, const double* p3,
                       double u, int n)
{
    // The scratch arrays hold four components.
    if (n > 4)
        n = 4;
    double a[4], b[4], c[4], d[4], e[4];
    Lerp4(a, p0, p1, u, n);
    Lerp4(b, p1, p2, u, n);
    Lerp4(c, p2, p3, u, n);
    Lerp4(d, a, b, u, n);
    Lerp4(e, b, c, u, n);
    Lerp4(out, d, e, u, n);
}

void QuaternionDouble(double* out, const double* a, const double* b)
{
    const double twice = 2.0 * VectorDot(a, b, 4);
    double result[4];
    for (int k = 0; k < 4; ++k)
        result[k] = twice * b[k] - a[k];
    for (int k = 0; k < 4; ++k)
        out[k] = result[k];
}

void QuaternionBezierControl(double* out, const double* a, const double* b, const double* c, bool leading)
{
    double p[4];
    QuaternionDouble(p, a, b);
    VectorAdd(p, p, c, 4);
    const double length = std::sqrt(VectorDot(p, p, 4));
    // A zero sum has no direction and stays zero.
    if (length > 0.0)
        VectorScale(p, p, 1.0 / length, 4);
    // Mirrors the point through b, giving the control on the other side.
    if (!leading)
        QuaternionDouble(p, p, b);
    QuaternionSlerp(out, b, p, 1.0 / 3.0);
}
