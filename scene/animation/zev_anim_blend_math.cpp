/*
 * Combines an accumulated animation value with a new one by weight, for sums, products and
 * rotations. The mode picks the formula, and an unknown mode returns the accumulated value
 * unchanged. Rotations go through the quaternion power for additive and override modes and through
 * the slerp for passthrough. Results depend on the arguments alone, and the rotation formulas
 * expect unit quaternions with the scalar part at index 3.
 */
#include "scene/animation/zev_anim_blend_math.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kBlendEpsilon = 1e-6;

bool Near(double value, double target) { return std::fabs(value - target) <= std::numeric_limits<double>::epsilon(); }

double Dot(const ZevQuaternion& a, const ZevQuaternion& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

} // namespace

// With accumulated 10, value 4 and weight 0.25, additive gives 11, override 1 and passthrough 8.5.
double ZevBlendLinear(double accumulated, double value, double weight, int mode)
{
    switch (mode) {
    case eZevBlendAdditive:
        return accumulated + weight * value;
    case eZevBlendOverride:
        return weight * value;
    case eZevBlendOverridePassthrough:
        return weight * value + (1.0 - weight) * accumulated;
    default:
        return accumulated;
    }
}

double ZevBlendMultiply(double accumulated, double value, double weight, int mode)
{
    // The absolute value keeps pow from returning NaN for a negative base with a fractional
    // weight, so signs are lost. For accumulated 4, value 9 and weight 0.5, additive gives 12,
    // override 3 and passthrough 6.
    const double scaled = std::pow(std::fabs(value), weight);
    switch (mode) {
    case eZevBlendAdditive:
        return scaled * std::fabs(accumulated);
    case eZevBlendOverride:
        return scaled;
    case eZevBlendOverridePassthrough:
        return scaled * std::pow(std::fabs(accumulated), 1.0 - weight);
    default:
        return accumulated;
    }
}

ZevQuaternion ZevQuaternionPower(const ZevQuaternion& q, double t)
{
    // Rounding can push the scalar part slightly past 1, where acos gives NaN. The angle is half
    // the rotation's angle.
    const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, q[3])));
    // At angle zero the division by its sine would fail.
    if (std::fabs(angle) <= std::numeric_limits<double>::epsilon())
        return q;
    const double factor = std::sin(angle * t) / std::sin(angle);
    ZevQuaternion result = q;
    result[0] *= factor;
    result[1] *= factor;
    result[2] *= factor;
    result[3] = std::cos(angle * t);
    return result;
}

ZevQuaternion ZevBlendSlerp(const ZevQuaternion& q0, const ZevQuaternion& q1, double t)
{
    const double d = Dot(q0, q1);
    ZevQuaternion result;
    if (d + 1.0 > kBlendEpsilon) {
        double k0 = 1.0 - t;
        double k1 = t;
        // Nearly parallel inputs keep the linear weights, because sin(angle) approaches zero.
        if (1.0 - std::fabs(d) > kBlendEpsilon) {
            const double angle = std::acos(std::fmin(std::fabs(d), 1.0));
            k0 = std::sin((1.0 - t) * angle) / std::sin(angle);
            k1 = std::sin(t * angle) / std::sin(angle);
        }
        // Negating q1's share takes the shorter arc, as q and -q are the same rotation.
        if (d < 0.0)
            k1 = -k1;
        for (int i = 0; i < 4; ++i)
            result[i] = k0 * q0[i] + k1 * q1[i];
        return result;
    }
    const bool identity = Near(q0[0], 0.0) && Near(q0[1], 0.0) && Near(q0[2], 0.0) && Near(q0[3], 1.0);
    if (identity && Near(q1[3], -1.0))
        return q1;
    // Nearly opposite inputs define no unique arc, so the path runs through a quaternion
    // perpendicular to q0: t = 0 gives q0, 0.5 the perpendicular, 1 gives -q0, which is close to
    // q1.
    const double s0 = std::sin((0.5 - t) * std::numbers::pi);
    const double s1 = std::sin(t * std::numbers::pi);
    result[0] = s0 * q0[0] - s1 * q0[1];
    result[1] = s0 * q0[1] + s1 * q0[0];
    result[2] = s0 * q0[2] - s1 * q0[3];
    result[3] = s0 * q0[3] + s1 * q0[2];
    return result;
}

ZevQuaternion ZevBlendQuaternion(const ZevQuaternion& accumulated, const ZevQuaternion& value, double weight,
                                 int mode)
{
    switch (mode) {
    case eZevBlendAdditive:
        // Quaternion products do not commute, so the weighted rotation must stay on the right.
        return accumulated * ZevQuaternionPower(value, weight);
    case eZevBlendOverride:
        return ZevQuaternionPower(value, weight);
    case eZevBlendOverridePassthrough:
        return ZevBlendSlerp(accumulated, value, weight);
    default:
        return accumulated;
    }
}
