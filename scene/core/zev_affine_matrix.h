#pragma once

#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_vector.h"

// Sets the process-wide threshold below which GetRotationOnly treats the
// block as gimbal-locked (initially 2^-19).
void ZevSetEulerThreshold(double threshold);

// Rotation orders of SetEulerRotation / GetEulerRotation. The angle vector
// holds the angles about the order's first, second and third axis.
enum ZevEulerOrder {
    eZevEulerXYZ = 0,
    eZevEulerXZY = 1,
    eZevEulerYZX = 2,
    eZevEulerYXZ = 3,
    eZevEulerZXY = 4,
    eZevEulerZYX = 5,
};

// Affine transform in row-vector form: p' = (x, y, z, 1) * M, rows 0..2 the
// images of the axes, row 3 the translation. A * B applies B first. Angles
// are in degrees, Euler XYZ unless an order is given.
class ZevAffineMatrix : public ZevDouble4x4 {
public:
    ZevAffineMatrix();
    ZevAffineMatrix(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling);
    ZevAffineMatrix(const ZevVector4& translation, const ZevQuaternion& rotation, const ZevVector4& scaling);

    double Get(int row, int column) const { return mRows[row][column]; }
    ZevVector4 GetRow(int index) const;
    ZevVector4 GetColumn(int index) const;
    void SetRow(int index, const ZevVector4& row);
    void SetIdentity();
    ZevDouble4x4& Buffer() { return *this; }
    const ZevDouble4x4& Buffer() const { return *this; }

    // Blocks written or read without touching the rest.
    void SetTranslationOnly(const ZevVector4& translation);
    void SetRotationOnly(const ZevVector4& rotation);
    void SetQuaternionOnly(const ZevQuaternion& rotation);
    ZevVector4 GetRotationOnly() const;
    ZevQuaternion GetQuaternionOnly() const;
    // Order outside 0..5 is taken as XYZ.
    void SetEulerRotation(const ZevVector4& angles, int order);
    ZevVector4 GetEulerRotation(int order) const;

    // Decomposition into translation, rotation and signed scaling.
    ZevVector4 GetTranslation() const;
    ZevVector4 GetScaling() const;
    ZevVector4 GetRotation() const;
    ZevQuaternion GetQuaternion() const;

    // Each replaces one component and rebuilds the rest from the
    // decomposition (a shear is lost, a mirror becomes three negative factors).
    void SetTranslation(const ZevVector4& translation);
    void SetRotation(const ZevVector4& rotation);
    void SetQuaternion(const ZevQuaternion& rotation);
    void SetScaling(const ZevVector4& scaling);
    void SetTransform(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling);
    void SetTransform(const ZevVector4& translation, const ZevQuaternion& rotation, const ZevVector4& scaling);

    ZevAffineMatrix operator*(const ZevAffineMatrix& other) const;
    ZevAffineMatrix& operator*=(const ZevAffineMatrix& other);
    // (x, y, z) through the block plus the translation; w is kept.
    ZevVector4 TransformPoint(const ZevVector4& point) const;

    ZevVector4 ComposeRotation(const ZevVector4& rotation) const;
    ZevVector4 ComposeScaling(const ZevVector4& scaling) const;
    ZevQuaternion ComposeQuaternion(const ZevQuaternion& rotation) const;

    // A singular block inverts to the identity.
    ZevAffineMatrix Inverse() const;
    ZevAffineMatrix Transpose() const;
    double Determinant() const;
    ZevAffineMatrix Slerp(const ZevAffineMatrix& other, double t) const;

    // New matrix: block scaled, translation dropped.
    ZevAffineMatrix operator*(double factor) const;
    ZevAffineMatrix operator/(double factor) const;
    // In place: block scaled, translation kept.
    ZevAffineMatrix& operator*=(double factor);
    ZevAffineMatrix& operator/=(double factor);
    ZevAffineMatrix operator-() const;

    // Threshold 0 compares the bytes (memcmp result); otherwise 1 when an
    // entry differs by more than the threshold, else 0.
    int Compare(const ZevAffineMatrix& other, double threshold) const;
    bool operator==(const ZevAffineMatrix& other) const;
    bool operator!=(const ZevAffineMatrix& other) const;
    bool IsIdentity(double threshold) const;

private:
    void ScaleRows(const ZevVector4& scaling);
};

// A translation with no rotation or scaling.
inline ZevAffineMatrix ZevTranslationMatrix(const ZevVector4& translation)
{
    ZevAffineMatrix m;
    m.SetTranslationOnly(ZevVector4(translation[0], translation[1], translation[2], 1.0));
    return m;
}
