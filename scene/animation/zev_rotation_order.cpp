#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_angle_units.h"

#include "scene/core/zev_quaternion.h"

#include <cmath>

namespace {

// The axes of each order in the order it names them (X 0, Y 1, Z 2).
constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

constexpr double kHalfRadiansPerDegree = 0.008726646259971648;
constexpr double kDoubledDegreesPerRadian = 114.59155902616465;

void SphericToMatrix(ZevAffineMatrix& matrix, const ZevVector4& angles)
{
    const double hx = angles[0] * kHalfRadiansPerDegree;
    const double hy = angles[1] * kHalfRadiansPerDegree;
    const double hz = angles[2] * kHalfRadiansPerDegree;
    const ZevQuaternion q(
        std::cos(hy) * std::sin(hx) * std::cos(hz), std::sin(hy) * std::cos(hx) + std::sin(hz) * std::sin(hx),
        std::sin(hz) * std::cos(hx) - std::sin(hy) * std::sin(hx), std::cos(hy) * std::cos(hx) * std::cos(hz));
    matrix.SetQuaternion(q);
}

void MatrixToSpheric(ZevVector4& angles, const ZevAffineMatrix& matrix)
{
    const double m00 = matrix[0][0], m01 = matrix[0][1], m02 = matrix[0][2];
    if (m00 <= -0.9999999999) {
        angles.Set(180.0, 180.0, 180.0, angles[3]);
        return;
    }
    ZevQuaternion q(0.0, -m02, m01, 1.0 + m00);
    q.Normalize();
    const double c = q[1] * q[1] * q[2] * q[2];
    const double f = c <= 1e-10 ? 1.0 : std::sqrt(0.5 / c * (1.0 - std::sqrt(1.0 - 4.0 * c)));
    const double z = std::asin(f * q[2]) * kDoubledDegreesPerRadian;
    const double y = std::asin(f * q[1]) * kDoubledDegreesPerRadian;
    ZevQuaternion p = q.Conjugated() * matrix.GetQuaternion();
    p.Normalize();
    const double x =
        std::atan2(2.0 * (p[1] * p[2] + p[0] * p[3]), 2.0 * (0.5 - p[0] * p[0] - p[2] * p[2])) * kZevDegreesPerRadian;
    angles.Set(x, y, z, angles[3]);
}

} // namespace

void ZevRotationOrder::V2M(ZevAffineMatrix& matrix, const ZevVector4& angles) const
{
    if (mOrder == kSphericXYZ) {
        SphericToMatrix(matrix, angles);
    } else if (mOrder >= 1 && mOrder <= 5) {
        const int* axes = kAxes[mOrder];
        matrix.SetEulerRotation(ZevVector4(angles[axes[0]], angles[axes[1]], angles[axes[2]]), mOrder);
    } else {
        matrix.SetRotationOnly(angles);
    }
}

void ZevRotationOrder::M2V(ZevVector4& angles, const ZevAffineMatrix& matrix) const
{
    if (mOrder == kSphericXYZ) {
        MatrixToSpheric(angles, matrix);
    } else if (mOrder >= 1 && mOrder <= 5) {
        const ZevVector4 r = matrix.GetEulerRotation(mOrder);
        const int* axes = kAxes[mOrder];
        for (int k = 0; k < 3; ++k)
            angles[axes[k]] = r[k];
    } else {
        const ZevVector4 r = matrix.GetRotationOnly();
        angles.Set(r[0], r[1], r[2], angles[3]);
    }
}

namespace {

// Whole turns from angle to reference: the integer part, one more when the
// rest passes half (a rest of exactly half keeps the integer part). Half is
// at least 0.5 for every caller.
double WholeTurns(double angle, double reference, double half)
{
    const double difference = reference - angle;
    // Within half a turn the quotient is at most 0.5 (180 / 360 is exact
    // and division keeps order), so no turn is added: the answer is the
    // truncated quotient, a zero with the difference's sign.
    if (std::fabs(difference) <= 180.0)
        return std::copysign(0.0, difference);
    const double turns = difference / 360.0;
    double k = std::trunc(turns);
    const double fraction = turns - k;
    if (fraction > half)
        k += 1.0;
    else if (fraction < -half)
        k -= 1.0;
    return k;
}

// Whether the direct triple is surely the closer one: each of its angles
// within 45 degrees of the reference puts the alternative's first and last
// more than 135 away, a squared distance above 36,000 against one below
// 6,100. Below a million degrees +180 is exact enough for that; larger
// angles, and any that is not a number, are compared in full.
bool DirectTripleIsCloser(const double* direct, const ZevVector4& angles, const ZevVector4& reference,
                          const int* axes)
{
    for (int k = 0; k < 3; ++k) {
        const int axis = axes[k];
        if (!(std::fabs(direct[k] - reference[axis]) < 45.0 && std::fabs(angles[axis]) < 1e6 &&
              std::fabs(reference[axis]) < 1e6))
            return false;
    }
    return true;
}

} // namespace

double ZevRotationOrder::ClosestAngle(double angle, double reference)
{
    return angle + 360.0 * WholeTurns(angle, reference, 0.5);
}

double ZevRotationOrder::WrapAngle360(double angle)
{
    // Within a turn the inner remainder is the angle itself and the outer
    // one a comparison: the sum lies in [0, 720], and from 360 on taking
    // 360 away is exact. The same numbers, bit for bit, without divisions.
    if (std::fabs(angle) < 360.0) {
        const double sum = angle + 360.0;
        return sum < 360.0 ? sum : (sum < 720.0 ? sum - 360.0 : 0.0);
    }
    return std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
}

bool ZevRotationOrder::ClosestEulerTriple(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference,
                                          const int* axes)
{
    const int i0 = axes[0], i1 = axes[1], i2 = axes[2];
    const double direct[3] = {ClosestAngle(angles[i0], reference[i0]), ClosestAngle(angles[i1], reference[i1]),
                              ClosestAngle(angles[i2], reference[i2])};
    auto distance = [&](const double* c) {
        const double d0 = c[0] - reference[i0], d1 = c[1] - reference[i1], d2 = c[2] - reference[i2];
        return d0 * d0 + d1 * d1 + d2 * d2;
    };
    bool alternative = false;
    double other[3];
    if (!DirectTripleIsCloser(direct, angles, reference, axes)) {
        other[0] = ClosestAngle(angles[i0] + 180.0, reference[i0]);
        other[1] = ClosestAngle(180.0 - angles[i1], reference[i1]);
        other[2] = ClosestAngle(angles[i2] + 180.0, reference[i2]);
        alternative = !(distance(other) > distance(direct));
    }
    const double* chosen = alternative ? other : direct;
    out[i0] = chosen[0];
    out[i1] = chosen[1];
    out[i2] = chosen[2];
    // At the gimbal the first and last axes turn together: share the way
    // to the reference between them.
    const double middle = WrapAngle360(out[i1]);
    if (std::fabs(middle - 90.0) <= 1e-6) {
        const double d = ((reference[i2] - out[i2]) + (reference[i0] - out[i0])) * 0.5;
        out[i0] += d;
        out[i2] += d;
    } else if (std::fabs(middle - 270.0) <= 1e-6) {
        const double d = ((reference[i0] - out[i0]) - (reference[i2] - out[i2])) * 0.5;
        out[i0] += d;
        out[i2] -= d;
    }
    return alternative;
}

bool ZevRotationOrder::ClosestEulerTripleXYZ(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference)
{
    return ClosestEulerTriple(out, angles, reference, kAxes[0]);
}

bool ZevRotationOrder::V2VRef(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference) const
{
    if (mOrder == kSphericXYZ) {
        out = angles;
        return false;
    }
    const int order = (mOrder >= 0 && mOrder <= 5) ? mOrder : 0;
    return ClosestEulerTriple(out, angles, reference, kAxes[order]);
}

bool ZevRotationOrder::V2VRefOffset(ZevVector4& offsets, const ZevVector4& angles, const ZevVector4& reference) const
{
    ZevVector4 scratch;
    const bool alternative = V2VRef(scratch, angles, reference);
    const double candidate[3] = {alternative ? angles[0] + 180.0 : angles[0],
                                 alternative ? 180.0 - angles[1] : angles[1],
                                 alternative ? angles[2] + 180.0 : angles[2]};
    for (int axis = 0; axis < 3; ++axis) {
        const double k = WholeTurns(candidate[axis], reference[axis], 0.5000000000000002);
        offsets[axis] = 360.0 * k + (alternative ? 180.0 : 0.0);
    }
    return alternative;
}

bool ZevRotationOrder::Inverse3x3(ZevDouble4x4& out, const ZevDouble4x4& m)
{
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double determinant = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (determinant == 0.0 || !std::isfinite(determinant))
        return false;
    const double inverse = 1.0 / determinant;
    const double result[3][3] = {
        {c00 * inverse, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inverse,
         (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inverse},
        {c01 * inverse, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inverse,
         (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inverse},
        {c02 * inverse, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inverse,
         (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inverse},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(result[r][c]))
                return false;
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = result[r][c];
    return true;
}
