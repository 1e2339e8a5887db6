/*
 * Stores an axis convention as three signed axes, one each for the up, front and coordinate roles,
 * and converts it to and from the compact form of up, front parity and handedness. The constructor
 * derives the coordinate axis and its sign, and the getters undo that derivation. Conversions
 * between two systems match axes by role, either as a matrix or by moving components directly.
 */
#include "scene/model/zev_axis_system.h"

#include <cstdlib>

namespace {

// The sign factors of the handedness test for an up and a front axis.
int AxisParitySign(int upAxis, int frontAxis)
{
    // For up Y (1) and front Z (2), d is -1, both factors are -1 and the result is 1.
    const int d = upAxis - frontAxis;
    const int s1 = std::abs(d) == 1 ? -1 : 1;
    const int s2 = d < 0 ? -1 : 1;
    return s1 * s2;
}

// Up, front and coordinate system of each preset kind.
constexpr int kPresets[7][3] = {{3, -2, 0}, {2, 2, 0}, {3, -2, 0}, {2, 2, 0}, {2, 2, 0}, {2, 2, 1}, {2, 2, 1}};

} // namespace

ZevAxisSystem::ZevAxisSystem() = default;

ZevAxisSystem::ZevAxisSystem(int upVector, int frontVector, int coordSystem)
{
    mUpAxis = std::abs(upVector) - 1;
    mUpSign = upVector < 0 ? -1 : 1;
    int first = -1;
    int second = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == mUpAxis)
            continue;
        (first < 0 ? first : second) = axis;
    }
    // Parity 1 takes the lower of the two remaining axes as front, 2 the higher. Up 3 with front
    // -2 leaves X and Y, so front is -Y and coordinate is +X when right-handed.
    const bool even = std::abs(frontVector) == 1;
    mFrontAxis = even ? first : second;
    mCoordAxis = even ? second : first;
    mFrontSign = frontVector < 0 ? -1 : 1;
    const int hand = coordSystem != 0 ? -1 : 1;
    mCoordSign = mUpSign * mFrontSign * AxisParitySign(mUpAxis, mFrontAxis) * hand;
}

ZevAxisSystem::ZevAxisSystem(int preset)
{
    const int* row = kPresets[preset >= 0 && preset <= 6 ? preset : 3];
    *this = ZevAxisSystem(row[0], row[1], row[2]);
}

bool ZevAxisSystem::operator==(const ZevAxisSystem& other) const
{
    return mUpAxis == other.mUpAxis && mUpSign == other.mUpSign && mFrontAxis == other.mFrontAxis &&
           mFrontSign == other.mFrontSign && mCoordAxis == other.mCoordAxis && mCoordSign == other.mCoordSign;
}

int ZevAxisSystem::GetUpVector(int& sign) const
{
    sign = mUpSign;
    return mUpAxis + 1;
}

int ZevAxisSystem::GetFrontVector(int& sign) const
{
    sign = mFrontSign;
    if (mFrontAxis == 0)
        return 1;
    if (mFrontAxis == 2)
        return 2;
    // Y is the lower remaining axis when X is up, but the higher one when Z is up.
    return mUpAxis != 0 ? 2 : 1;
}

int ZevAxisSystem::GetCoordSystem() const
{
    // Each factor is 1 or -1, so multiplying by them again cancels them and leaves the handedness.
    const int product = mCoordSign * mFrontSign * mUpSign * AxisParitySign(mUpAxis, mFrontAxis);
    return product == 1 ? 0 : 1;
}

void ZevAxisSystem::GetMatrix(ZevAffineMatrix& matrix) const
{
    matrix.SetIdentity();
    const int axes[3] = {mCoordAxis, mUpAxis, mFrontAxis};
    const int signs[3] = {mCoordSign, mUpSign, mFrontSign};
    for (int row = 0; row < 3; ++row) {
        ZevVector4 values(0.0, 0.0, 0.0, 0.0);
        if (axes[row] >= 0 && axes[row] <= 2)
            values[axes[row]] = signs[row];
        matrix.SetRow(row, values);
    }
}

void ZevAxisSystem::ComputeConversionMatrix(const ZevAxisSystem& source, ZevAffineMatrix& matrix) const
{
    // The inverse takes source coordinates to the shared roles, and the other matrix lays those
    // onto this system's axes.
    ZevAffineMatrix from;
    ZevAffineMatrix to;
    source.GetMatrix(from);
    GetMatrix(to);
    // The product applies its right-hand factor first.
    matrix = to * from.Inverse();
}

ZevVector4 ZevAxisSystem::RemapFrom(const ZevAxisSystem& source, const ZevVector4& value) const
{
    ZevVector4 result(0.0, 0.0, 0.0, value[3]);
    const int targetAxes[3] = {mUpAxis, mFrontAxis, mCoordAxis};
    const int targetSigns[3] = {mUpSign, mFrontSign, mCoordSign};
    const int sourceAxes[3] = {source.mUpAxis, source.mFrontAxis, source.mCoordAxis};
    const int sourceSigns[3] = {source.mUpSign, source.mFrontSign, source.mCoordSign};
    // From Z up, front -Y to Y up, front +Z, the value (1, 2, 3) becomes (1, 3, -2).
    for (int role = 0; role < 3; ++role)
        result[targetAxes[role]] = value[sourceAxes[role]] * targetSigns[role] * sourceSigns[role];
    return result;
}
