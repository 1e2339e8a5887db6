/*
 * Implements quaternion arithmetic, interpolation and rotation conversions on four doubles held as
 * x, y, z, w, with w the real part. Sums and scalar operators work in their compound forms, which
 * the binary forms run on a copy; for quaternion products and quotients the binary form computes
 * and the compound one assigns. Angles are taken and returned in degrees and halved internally.
 * SetAxisAngle and ComposeSphericalXYZ normalise their result, but SetRotationBetween and Slerp do
 * not.
 */
#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kHalfDegreeToRadian = std::numbers::pi / 360.0;
constexpr double kRadianToDoubleDegree = 360.0 / std::numbers::pi;
// The single-precision 1e-6, as the swing extraction was tuned with it.
constexpr double kSwingEpsilon = 9.999999974752427e-07;

} // namespace

ZevQuaternion::ZevQuaternion() : mData{0.0, 0.0, 0.0, 1.0} {}

ZevQuaternion::ZevQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}

ZevQuaternion::ZevQuaternion(const ZevVector4& axis, double degrees) : ZevQuaternion()
{
    SetAxisAngle(axis, degrees);
}

void ZevQuaternion::Set(double x, double y, double z, double w)
{
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
}

ZevQuaternion ZevQuaternion::operator+(double value) const
{
    ZevQuaternion r(*this);
    return r += value;
}

ZevQuaternion ZevQuaternion::operator-(double value) const
{
    ZevQuaternion r(*this);
    return r -= value;
}

ZevQuaternion ZevQuaternion::operator*(double value) const
{
    ZevQuaternion r(*this);
    return r *= value;
}

ZevQuaternion ZevQuaternion::operator/(double value) const
{
    ZevQuaternion r(*this);
    return r /= value;
}

ZevQuaternion& ZevQuaternion::operator+=(double value)
{
    // A scalar counts as a quaternion with no x, y, z part, so only w changes: (1, 2, 3, 4) + 1 is
    // (1, 2, 3, 5). Scalar multiplication scales all four.
    mData[3] += value;
    return *this;
}

ZevQuaternion& ZevQuaternion::operator-=(double value)
{
    mData[3] -= value;
    return *this;
}

ZevQuaternion& ZevQuaternion::operator*=(double value)
{
    for (double& d : mData)
        d *= value;
    return *this;
}

ZevQuaternion& ZevQuaternion::operator/=(double value) { return *this *= 1.0 / value; }

ZevQuaternion ZevQuaternion::operator-() const { return ZevQuaternion(-mData[0], -mData[1], -mData[2], -mData[3]); }

ZevQuaternion ZevQuaternion::operator+(const ZevQuaternion& other) const
{
    ZevQuaternion r(*this);
    return r += other;
}

ZevQuaternion ZevQuaternion::operator-(const ZevQuaternion& other) const
{
    ZevQuaternion r(*this);
    return r -= other;
}

ZevQuaternion ZevQuaternion::operator*(const ZevQuaternion& o) const
{
    const double x1 = mData[0], y1 = mData[1], z1 = mData[2], w1 = mData[3];
    const double x2 = o.mData[0], y2 = o.mData[1], z2 = o.mData[2], w2 = o.mData[3];
    // Hamilton product, so order matters: as a rotation, the result applies o first and this one
    // second.
    return ZevQuaternion(w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                         w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                         w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2,
                         w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2);
}

// Multiplies by the inverse on the right, so (a * b) / b gives a back. A zero divisor has a zero
// inverse and yields a zero quaternion.
ZevQuaternion ZevQuaternion::operator/(const ZevQuaternion& other) const { return *this * other.Inversed(); }

ZevQuaternion& ZevQuaternion::operator+=(const ZevQuaternion& other)
{
    for (int i = 0; i < 4; ++i)
        mData[i] += other.mData[i];
    return *this;
}

ZevQuaternion& ZevQuaternion::operator-=(const ZevQuaternion& other)
{
    for (int i = 0; i < 4; ++i)
        mData[i] -= other.mData[i];
    return *this;
}

// The product is complete in a temporary before the assignment, so other may be this same object.
ZevQuaternion& ZevQuaternion::operator*=(const ZevQuaternion& other) { return *this = *this * other; }
ZevQuaternion& ZevQuaternion::operator/=(const ZevQuaternion& other) { return *this = *this / other; }

double ZevQuaternion::DotProduct(const ZevQuaternion& o) const
{
    return mData[0] * o.mData[0] + mData[1] * o.mData[1] + mData[2] * o.mData[2] + mData[3] * o.mData[3];
}

double ZevQuaternion::Length() const { return std::sqrt(DotProduct(*this)); }

// Needs a nonzero length, since the components are multiplied by its reciprocal.
void ZevQuaternion::Normalize() { *this /= Length(); }

void ZevQuaternion::Conjugate()
{
    mData[0] = -mData[0];
    mData[1] = -mData[1];
    mData[2] = -mData[2];
}

void ZevQuaternion::Inverse()
{
    const double d = DotProduct(*this);
    if (d == 0.0) {
        // A zero quaternion has no inverse; it stays zero instead of turning into infinities.
        Set(0.0, 0.0, 0.0, 0.0);
        return;
    }
    // The inverse is the conjugate over the squared length: for (0, 0, 0, 2) d is 4, giving (0, 0,
    // 0, 0.5). Unit quaternions skip the scaling.
    if (d != 1.0)
        *this *= 1.0 / d;
    Conjugate();
}

ZevQuaternion ZevQuaternion::Conjugated() const
{
    ZevQuaternion r(*this);
    r.Conjugate();
    return r;
}

ZevQuaternion ZevQuaternion::Inversed() const
{
    ZevQuaternion r(*this);
    r.Inverse();
    return r;
}

void ZevQuaternion::SetAxisAngle(const ZevVector4& axis, double degrees)
{
    const double half = degrees * 0.017453292519943295 * 0.5;
    const double s = std::sin(half);
    // The axis should have unit length. Normalize corrects the overall length but not the ratio of
    // sine to cosine, so an axis of length 2 would turn 90 degrees into about 127.
    Set(s * axis[0], s * axis[1], s * axis[2], std::cos(half));
    Normalize();
}

void ZevQuaternion::SetRotationBetween(const ZevVector4& a, const ZevVector4& b)
{
    const ZevVector4 axis = a.CrossProduct(b);
    // The cross product has length |a||b|sin(angle) and w is |a||b|(1 + cos(angle)); their ratio
    // is the tangent of half the angle, so neither input needs unit length. The result is left
    // unnormalised: perpendicular unit vectors give length sqrt(2).
    Set(axis[0], axis[1], axis[2], a.DotProduct(b) + a.Length() * b.Length());
}

ZevQuaternion ZevQuaternion::Slerp(const ZevQuaternion& other, double t) const
{
    const double cosine = DotProduct(other);
    if (cosine + 1.0 > 1e-6) {
        double angleCos = std::fabs(cosine);
        double from = 1.0 - t;
        double to = t;
        // Nearly parallel inputs keep the linear weights, because sinTheta would be close to zero
        // as a divisor. Otherwise, at t = 0.5 and theta = 90 degrees, both weights are about
        // 0.707.
        if (1.0 - angleCos > 1e-6) {
            angleCos = std::clamp(angleCos, -1.0, 1.0);
            const double theta = std::acos(angleCos);
            const double sinTheta = std::sin(theta);
            from = std::sin((1.0 - t) * theta) / sinTheta;
            to = std::sin(t * theta) / sinTheta;
        }
        // A quaternion and its negative are the same rotation; flipping the second weight takes
        // the shorter arc, matching the absolute cosine used above.
        if (cosine < 0.0)
            to = -to;
        ZevQuaternion result;
        for (int i = 0; i < 4; ++i)
            result.mData[i] = from * mData[i] + to * other.mData[i];
        return result;
    }

    // Nearly opposite: the arc is ambiguous, so go through a perpendicular quaternion.
    constexpr double kEpsilon = 2.220446049250313e-16;
    const double x = mData[0], y = mData[1], z = mData[2], w = mData[3];
    if (std::fabs(w + other.mData[3]) < kEpsilon && std::fabs(w - 1.0) < kEpsilon && std::fabs(x) < kEpsilon &&
        std::fabs(y) < kEpsilon && std::fabs(z) < kEpsilon)
        return other;
    const double a = std::sin((0.5 - t) * std::numbers::pi);
    const double b = std::sin(t * std::numbers::pi);
    return ZevQuaternion(a * x + b * -y, a * y + b * x, a * z + b * -w, z);
}

void ZevQuaternion::ComposeSphericalXYZ(const ZevVector4& angles)
{
    const double hx = angles[0] * kHalfDegreeToRadian;
    const double hy = angles[1] * kHalfDegreeToRadian;
    const double hz = angles[2] * kHalfDegreeToRadian;
    const double cx = std::cos(hx), sx = std::sin(hx);
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cz = std::cos(hz), sz = std::sin(hz);
    // This is the swing (0, sy, sz, cy * cz) times the twist (sx, 0, 0, cx) multiplied out, so the
    // twist about X is applied first. The swing's squared length is 1 + sy * sy * sz * sz, hence
    // the Normalize when both Y and Z are nonzero.
    Set(cy * sx * cz, sy * cx + sz * sx, sz * cx - sy * sx, cy * cx * cz);
    Normalize();
}

ZevVector4 ZevQuaternion::DecomposeSphericalXYZ() const
{
    ZevQuaternion q(*this);
    q.Normalize();
    const double x = q[0], y = q[1], z = q[2], w = q[3];

    // Image of the X axis under the rotation.
    const double a = 1.0 - 2.0 * y * y - 2.0 * z * z;
    const double b = 2.0 * (w * z + x * y);
    const double c = 2.0 * (x * z - w * y);

    // The swing carrying X onto (a, b, c) is their cross product (0, -c, b) with a + 1 as real
    // part; dividing by this length makes it unit.
    const double length = std::sqrt(c * c + b * b + (a + 1.0) * (a + 1.0));
    const double swingZ = b / length;
    const double swingY = -c / length;

    const double p = swingY * swingY * swingZ * swingZ;
    double scale = 1.0;
    // Undoes the length that ComposeSphericalXYZ normalised away. For Y = Z = 90 degrees, p is
    // 0.16 and scale squared is 3.125 * (1 - 0.6) = 1.25, the swing's squared length there. For
    // tiny p the scale is practically 1 and the division by p is avoided.
    if (p > kSwingEpsilon) {
        // For a unit swing p is at most 0.25, but rounding could push the difference below zero
        // and make the square root NaN.
        const double m = std::max(0.0, 1.0 - 4.0 * p);
        scale = std::sqrt(0.5 / p * (1.0 - std::sqrt(m)));
    }

    // The composed x and w share the factor cy * cz, so their ratio is the tangent of the half
    // twist. A vanishing w means a half twist of 90 degrees, reported as 180.
    const double twist = std::fabs(w) > kSwingEpsilon ? std::atan(x / w) : std::numbers::pi / 2.0;
    // Rounding can push the sines a hair past 1; asin would give NaN.
    const double sineY = std::clamp(swingY * scale, -1.0, 1.0);
    const double sineZ = std::clamp(swingZ * scale, -1.0, 1.0);
    return ZevVector4(twist, std::asin(sineY), std::asin(sineZ), 0.0) * kRadianToDoubleDegree;
}

bool ZevQuaternion::operator==(const ZevQuaternion& other) const { return Compare(other, 1e-6) == 0; }
bool ZevQuaternion::operator!=(const ZevQuaternion& other) const { return !(*this == other); }

int ZevQuaternion::Compare(const ZevQuaternion& other, double tolerance) const
{
    // Zero tolerance compares bytes, so 0.0 and -0.0 differ and the nonzero result may have either
    // sign; it gives no numeric order. Otherwise each component is checked separately, so a
    // quaternion and its negative count as different although they rotate alike.
    if (tolerance == 0.0)
        return std::memcmp(mData, other.mData, sizeof(mData));
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(mData[i] - other.mData[i]) > tolerance)
            return 1;
    }
    return 0;
}
