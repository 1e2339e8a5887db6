#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZevQuaternion::ZevQuaternion() : mData{0.0, 0.0, 0.0, 1.0} {}

ZevQuaternion::ZevQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}

void ZevQuaternion::Set(double x, double y, double z, double w)
{
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
}

ZevQuaternion ZevQuaternion::operator*(const ZevQuaternion& o) const
{
    const double x1 = mData[0], y1 = mData[1], z1 = mData[2], w1 = mData[3];
    const double x2 = o.mData[0], y2 = o.mData[1], z2 = o.mData[2], w2 = o.mData[3];
    return ZevQuaternion(w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                         w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                         w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2,
                         w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2);
}

double ZevQuaternion::DotProduct(const ZevQuaternion& o) const
{
    return mData[0] * o.mData[0] + mData[1] * o.mData[1] + mData[2] * o.mData[2] + mData[3] * o.mData[3];
}

ZevQuaternion ZevQuaternion::Slerp(const ZevQuaternion& other, double t) const
{
    const double cosine = DotProduct(other);
    if (cosine + 1.0 > 1e-6) {
        double angleCos = std::fabs(cosine);
        double from = 1.0 - t;
        double to = t;
        if (1.0 - angleCos > 1e-6) {
            angleCos = std::clamp(angleCos, -1.0, 1.0);
            const double theta = std::acos(angleCos);
            const double sinTheta = std::sin(theta);
            from = std::sin((1.0 - t) * theta) / sinTheta;
            to = std::sin(t * theta) / sinTheta;
        }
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
