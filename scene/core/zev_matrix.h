#pragma once

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_vector.h"

// General 4x4 matrix, m[row][column], in the affine matrix's row-vector
// form: a point transforms as (x, y, z, 1) * M, translation in row 3, and
// A * B applies B first. The default is the identity.
class ZevMatrix : public ZevDouble4x4 {
public:
    ZevMatrix();
    explicit ZevMatrix(const ZevAffineMatrix& affine);
    // Built as the affine matrix of the same arguments (rotation in degrees).
    ZevMatrix(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling);
    ZevMatrix(const ZevVector4& translation, const ZevQuaternion& rotation, const ZevVector4& scaling);
    // Row by row.
    ZevMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
              double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33);

    ZevMatrix& operator=(const ZevAffineMatrix& affine);

    double Get(int row, int column) const { return mRows[row][column]; }
    void Set(int row, int column, double value) { mRows[row][column] = value; }
    ZevVector4 GetRow(int index) const;
    ZevVector4 GetColumn(int index) const;
    void SetRow(int index, const ZevVector4& row);
    void SetColumn(int index, const ZevVector4& column);
    void SetIdentity();
    void SetTRS(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling);
    void SetTQS(const ZevVector4& translation, const ZevQuaternion& rotation, const ZevVector4& scaling);

    ZevMatrix operator-() const;
    ZevMatrix operator+(const ZevMatrix& other) const;
    ZevMatrix operator-(const ZevMatrix& other) const;
    ZevMatrix operator*(const ZevMatrix& other) const;
    ZevMatrix operator*(double factor) const;
    ZevMatrix& operator+=(const ZevMatrix& other);
    ZevMatrix& operator-=(const ZevMatrix& other);
    ZevMatrix& operator*=(const ZevMatrix& other);
    ZevMatrix& operator*=(double factor);

    // No entry differs by more than 1e-6.
    bool operator==(const ZevMatrix& other) const;
    bool operator!=(const ZevMatrix& other) const;
    bool operator==(const ZevAffineMatrix& other) const;
    bool operator!=(const ZevAffineMatrix& other) const;
    // Tolerance 0 compares the bytes (memcmp result); otherwise 1 when an
    // entry differs by more than the tolerance, else 0.
    int Compare(const ZevMatrix& other, double tolerance) const;

    ZevMatrix Transpose() const;
    // Partial-pivoting LU; a zero pivot (singular matrix) gives the identity.
    ZevMatrix Inverse() const;
    // Of the upper-left 3x3 block.
    double Determinant() const;

    // (x, y, z, 1) * M divided by its fourth component; w of the result is 1.
    ZevVector4 MultNormalize(const ZevVector4& point) const;

    // View matrices: LH looks along +direction, RH along -direction.
    void SetLookToLH(const ZevVector4& eye, const ZevVector4& direction, const ZevVector4& up);
    void SetLookToRH(const ZevVector4& eye, const ZevVector4& direction, const ZevVector4& up);
    void SetLookAtLH(const ZevVector4& eye, const ZevVector4& target, const ZevVector4& up);
    void SetLookAtRH(const ZevVector4& eye, const ZevVector4& target, const ZevVector4& up);

    // Splits the 3x3 block as sign * diag(scaling) * shear * rotation, with
    // shear = [[1,0,0],[shear.x,1,0],[shear.y,shear.z,1]] and a proper
    // rotation. Only x, y, z of shearing and scaling are written; sign is
    // 1 or -1 (a mirror), untouched when the block is singular.
    void GetElements(ZevVector4& translation, ZevQuaternion& rotation, ZevVector4& shearing, ZevVector4& scaling,
                     double& sign) const;
    // Rotation as Euler XYZ angles in degrees.
    void GetElements(ZevVector4& translation, ZevVector4& rotation, ZevVector4& shearing, ZevVector4& scaling,
                     double& sign) const;

    ZevAffineMatrix ToAffine() const;

private:
    // Orthonormal rotation block of GetElements, as an affine matrix.
    ZevAffineMatrix SplitElements(ZevVector4& translation, ZevVector4& shearing, ZevVector4& scaling,
                                  double& sign) const;
};
