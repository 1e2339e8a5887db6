/*
 * Implements a rotation and translation packed into two quaternions. The dual part stores half of
 * translation times rotation, and GetTranslation and Deform undo that encoding; both rely on a
 * real part of unit length, which Normalize restores. The plain operators work part by part, while
 * Product multiplies the pair as dual numbers and is what Deform builds on.
 */
#include "scene/core/zev_dual_quaternion.h"

#include <cmath>

namespace {

constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52

} // namespace

// The dual part is (x, y, z, 0) * rotation / 2. With the identity rotation and translation (2, 4,
// 6) it becomes (1, 2, 3, 0); the w of the translation is ignored.
ZevDualQuaternion::ZevDualQuaternion(const ZevQuaternion& rotation, const ZevVector4& translation)
    : mReal(rotation),
      mDual(ZevQuaternion(translation[0], translation[1], translation[2], 0.0) * (rotation * 0.5))
{
}

ZevDualQuaternion::ZevDualQuaternion(double realX, double realY, double realZ, double realW, double dualX,
                                     double dualY, double dualZ, double dualW)
    : mReal(realX, realY, realZ, realW), mDual(dualX, dualY, dualZ, dualW)
{
}

void ZevDualQuaternion::Set(double realX, double realY, double realZ, double realW, double dualX, double dualY,
                            double dualZ, double dualW)
{
    mReal.Set(realX, realY, realZ, realW);
    mDual.Set(dualX, dualY, dualZ, dualW);
}

ZevVector4 ZevDualQuaternion::GetTranslation() const
{
    // The conjugate cancels the rotation only when the real part has unit length.
    const ZevQuaternion t = mDual * 2.0 * mReal.Conjugated();
    return ZevVector4(t[0], t[1], t[2], 1.0);
}

ZevDualQuaternion ZevDualQuaternion::operator+(double value) const { return {mReal + value, mDual + value}; }
ZevDualQuaternion ZevDualQuaternion::operator-(double value) const { return {mReal - value, mDual - value}; }
ZevDualQuaternion ZevDualQuaternion::operator*(double value) const { return {mReal * value, mDual * value}; }
ZevDualQuaternion ZevDualQuaternion::operator/(double value) const { return {mReal / value, mDual / value}; }
ZevDualQuaternion& ZevDualQuaternion::operator+=(double value) { return *this = *this + value; }
ZevDualQuaternion& ZevDualQuaternion::operator-=(double value) { return *this = *this - value; }
ZevDualQuaternion& ZevDualQuaternion::operator*=(double value) { return *this = *this * value; }
ZevDualQuaternion& ZevDualQuaternion::operator/=(double value) { return *this = *this / value; }
ZevDualQuaternion ZevDualQuaternion::operator-() const { return {-mReal, -mDual}; }

ZevDualQuaternion ZevDualQuaternion::operator+(const ZevDualQuaternion& o) const
{
    return {mReal + o.mReal, mDual + o.mDual};
}

ZevDualQuaternion ZevDualQuaternion::operator-(const ZevDualQuaternion& o) const
{
    return {mReal - o.mReal, mDual - o.mDual};
}

// Leaves out the cross terms, so chaining two transforms takes Product instead.
ZevDualQuaternion ZevDualQuaternion::operator*(const ZevDualQuaternion& o) const
{
    return {mReal * o.mReal, mDual * o.mDual};
}

ZevDualQuaternion ZevDualQuaternion::operator/(const ZevDualQuaternion& o) const
{
    return {mReal / o.mReal, mDual / o.mDual};
}

ZevDualQuaternion& ZevDualQuaternion::operator+=(const ZevDualQuaternion& o) { return *this = *this + o; }
ZevDualQuaternion& ZevDualQuaternion::operator-=(const ZevDualQuaternion& o) { return *this = *this - o; }
ZevDualQuaternion& ZevDualQuaternion::operator*=(const ZevDualQuaternion& o) { return *this = *this * o; }
ZevDualQuaternion& ZevDualQuaternion::operator/=(const ZevDualQuaternion& o) { return *this = *this / o; }

ZevDualQuaternion ZevDualQuaternion::Product(const ZevDualQuaternion& o) const
{
    // The dual unit squares to zero, so there is no term for dual times dual.
    return {mReal * o.mReal, mReal * o.mDual + mDual * o.mReal};
}

void ZevDualQuaternion::Normalize()
{
    const double length = mReal.Length();
    if (length > kEpsilon)
        *this *= 1.0 / length;
}

void ZevDualQuaternion::Inverse()
{
    // This is the squared length, so the cut-off lies near a length of 1.5e-8, higher than in
    // Normalize.
    const double a = mReal.DotProduct(mReal);
    if (std::fabs(a) <= kEpsilon)
        return;
    // Needs the real part as it was, so it is taken before the inversion; the last line then uses
    // the inverted one. For real (0, 0, 0, 1) and dual (1, 2, 3, 0), b is 0 and the dual part
    // becomes (-1, -2, -3, 0).
    const double b = mDual.DotProduct(mReal);
    mReal.Inverse();
    mDual = mDual.Conjugated() * (1.0 / a) - mReal * (2.0 * b / a);
}

void ZevDualQuaternion::Conjugate()
{
    mReal.Conjugate();
    mDual.Conjugate();
}

void ZevDualQuaternion::Dual() { mDual = -mDual; }

void ZevDualQuaternion::DualConjugate()
{
    Conjugate();
    Dual();
}

ZevVector4 ZevDualQuaternion::Deform(const ZevVector4& point) const
{
    const ZevQuaternion p(point[0], point[1], point[2], 0.0);
    // The point enters as the dual quaternion (1, p), and its product with this one is written out
    // here. The second product then adds the translation to the rotated point: identity rotation,
    // dual (1, 2, 3, 0) and point (1, 0, 0) give (3, 4, 6).
    const ZevDualQuaternion moved(mReal, mReal * p + mDual);
    const ZevDualQuaternion result = moved.Product({mReal.Conjugated(), -mDual.Conjugated()});
    const ZevQuaternion& d = result.mDual;
    return ZevVector4(d[0], d[1], d[2], 1.0);
}

bool ZevDualQuaternion::operator==(const ZevDualQuaternion& o) const
{
    return mReal.Compare(o.mReal, 1e-6) == 0 && mDual.Compare(o.mDual, 1e-6) == 0;
}

bool ZevDualQuaternion::operator!=(const ZevDualQuaternion& o) const { return !(*this == o); }
