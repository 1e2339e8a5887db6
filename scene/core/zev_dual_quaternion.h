#pragma once

#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_vector.h"

// Rigid transform as a real (rotation) part and a dual part, for
// dual-quaternion skinning. The default has both parts at the identity.
class ZevDualQuaternion {
public:
    ZevDualQuaternion() = default;
    ZevDualQuaternion(const ZevQuaternion& real, const ZevQuaternion& dual) : mReal(real), mDual(dual) {}
    // Rotation, then translation by (x, y, z).
    ZevDualQuaternion(const ZevQuaternion& rotation, const ZevVector4& translation);
    ZevDualQuaternion(double realX, double realY, double realZ, double realW, double dualX, double dualY,
                      double dualZ, double dualW);

    void Set(double realX, double realY, double realZ, double realW, double dualX, double dualY, double dualZ,
             double dualW);

    ZevQuaternion& GetFirstQuaternion() { return mReal; }
    const ZevQuaternion& GetFirstQuaternion() const { return mReal; }
    ZevQuaternion& GetSecondQuaternion() { return mDual; }
    const ZevQuaternion& GetSecondQuaternion() const { return mDual; }
    ZevQuaternion GetRotation() const { return mReal; }
    // (x, y, z, 1) of 2 * dual * conjugate(real).
    ZevVector4 GetTranslation() const;

    // Part-wise: each quaternion operator applied to both parts.
    ZevDualQuaternion operator+(double value) const;
    ZevDualQuaternion operator-(double value) const;
    ZevDualQuaternion operator*(double value) const;
    ZevDualQuaternion operator/(double value) const;
    ZevDualQuaternion& operator+=(double value);
    ZevDualQuaternion& operator-=(double value);
    ZevDualQuaternion& operator*=(double value);
    ZevDualQuaternion& operator/=(double value);
    ZevDualQuaternion operator-() const;
    ZevDualQuaternion operator+(const ZevDualQuaternion& other) const;
    ZevDualQuaternion operator-(const ZevDualQuaternion& other) const;
    ZevDualQuaternion operator*(const ZevDualQuaternion& other) const;
    ZevDualQuaternion operator/(const ZevDualQuaternion& other) const;
    ZevDualQuaternion& operator+=(const ZevDualQuaternion& other);
    ZevDualQuaternion& operator-=(const ZevDualQuaternion& other);
    ZevDualQuaternion& operator*=(const ZevDualQuaternion& other);
    ZevDualQuaternion& operator/=(const ZevDualQuaternion& other);

    // The dual-quaternion product (real1 real2, real1 dual2 + dual1 real2).
    ZevDualQuaternion Product(const ZevDualQuaternion& other) const;

    // Both leave a value with a (nearly) zero real part unchanged.
    void Normalize();
    void Inverse();
    void Conjugate();     // both parts conjugated
    void Dual();          // dual part negated
    void DualConjugate(); // both conjugated, then the dual part negated

    // The point (x, y, z) moved by the transform, w = 1.
    ZevVector4 Deform(const ZevVector4& point) const;

    bool operator==(const ZevDualQuaternion& other) const;
    bool operator!=(const ZevDualQuaternion& other) const;

private:
    ZevQuaternion mReal;
    ZevQuaternion mDual;
};
