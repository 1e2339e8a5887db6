#include "scene/animation/zev_rotation_order.h"

#include "scene/core/zev_quaternion.h"

#include <cmath>

namespace {

// The axes of each order in the order it names them (X 0, Y 1, Z 2).
constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

constexpr double kHalfRadiansPerDegree = 0.008726646259971648;
constexpr double kDoubledDegreesPerRadian = 114.59155902616465;
constexpr double kDegreesPerRadian = 57.29577951308232;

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
        std::atan2(2.0 * (p[1] * p[2] + p[0] * p[3]), 2.0 * (0.5 - p[0] * p[0] - p[2] * p[2])) * kDegreesPerRadian;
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
