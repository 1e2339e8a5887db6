#pragma once

#include "scene/core/zev_vector.h"

// Rotation quaternion (x, y, z, w), w the scalar part; the default is the
// identity. Angles given or returned are in degrees.
class ZevQuaternion {
public:
    ZevQuaternion();
    ZevQuaternion(double x, double y, double z, double w);
    // Rotation of degrees about the axis (x, y, z used).
    ZevQuaternion(const ZevVector4& axis, double degrees);

    void Set(double x, double y, double z, double w);

    double& operator[](int index) { return mData[index]; }
    double operator[](int index) const { return mData[index]; }
    double GetAt(int index) const { return mData[index]; }
    void SetAt(int index, double value) { mData[index] = value; }
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

    // Adding or subtracting a scalar moves only w; the others scale all four.
    ZevQuaternion operator+(double value) const;
    ZevQuaternion operator-(double value) const;
    ZevQuaternion operator*(double value) const;
    ZevQuaternion operator/(double value) const;
    ZevQuaternion& operator+=(double value);
    ZevQuaternion& operator-=(double value);
    ZevQuaternion& operator*=(double value);
    ZevQuaternion& operator/=(double value);

    ZevQuaternion operator-() const;
    ZevQuaternion operator+(const ZevQuaternion& other) const;
    ZevQuaternion operator-(const ZevQuaternion& other) const;
    // Hamilton product, this on the left.
    ZevQuaternion operator*(const ZevQuaternion& other) const;
    // this times the inverse of other.
    ZevQuaternion operator/(const ZevQuaternion& other) const;
    ZevQuaternion& operator+=(const ZevQuaternion& other);
    ZevQuaternion& operator-=(const ZevQuaternion& other);
    ZevQuaternion& operator*=(const ZevQuaternion& other);
    ZevQuaternion& operator/=(const ZevQuaternion& other);

    double DotProduct(const ZevQuaternion& other) const;
    double Length() const;
    // No zero-length guard: a zero quaternion becomes non-finite.
    void Normalize();
    void Conjugate();
    // A zero quaternion stays zero.
    void Inverse();
    // Copies with the in-place operation applied.
    ZevQuaternion Conjugated() const;
    ZevQuaternion Inversed() const;

    // Normalized rotation of degrees about the axis (x, y, z used).
    void SetAxisAngle(const ZevVector4& axis, double degrees);
    // Unnormalized rotation turning direction a toward b.
    void SetRotationBetween(const ZevVector4& a, const ZevVector4& b);

    // Spherical interpolation from this (t = 0) to other (t = 1) along the
    // shorter arc.
    ZevQuaternion Slerp(const ZevQuaternion& other, double t) const;

    // Twist about X, then swing (Y, Z), in degrees; the decomposition gives
    // (X, Y, Z, 0).
    void ComposeSphericalXYZ(const ZevVector4& angles);
    ZevVector4 DecomposeSphericalXYZ() const;

    // Each component within 1e-6.
    bool operator==(const ZevQuaternion& other) const;
    bool operator!=(const ZevQuaternion& other) const;
    // Tolerance 0 compares the bytes (memcmp result); otherwise 1 when a
    // component differs by more than the tolerance, else 0.
    int Compare(const ZevQuaternion& other, double tolerance) const;

private:
    double mData[4];
};
