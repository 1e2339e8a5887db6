/*
 * Implements 4x4 matrix arithmetic, inversion, view matrices and the split of a transform into its
 * parts. Building from translation, rotation and scaling goes through ZevAffineMatrix, whose rows
 * are then copied in; the way back runs through SplitElements, which both GetElements overloads
 * share. Products, transposes and inverses are gathered in a separate matrix, so their operands
 * stay intact while they are read. Row and column indices are not checked here and must lie in 0
 * to 3.
 */
#include "scene/core/zev_matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

ZevVector4 Normalized(ZevVector4 v)
{
    v.Normalize();
    return v;
}

// Dot product of x, y, z only.
double Dot3(const ZevVector4& a, const ZevVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

// Inverse also returns this state when it meets a singular matrix.
ZevMatrix::ZevMatrix() { SetIdentity(); }

ZevMatrix::ZevMatrix(const ZevAffineMatrix& affine) { *this = affine; }

ZevMatrix::ZevMatrix(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling)
{
    SetTRS(translation, rotation, scaling);
}

ZevMatrix::ZevMatrix(const ZevVector4& translation, const ZevQuaternion& rotation, const ZevVector4& scaling)
{
    SetTQS(translation, rotation, scaling);
}

ZevMatrix::ZevMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
                     double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33)
{
    mRows[0] = ZevDouble4(m00, m01, m02, m03);
    mRows[1] = ZevDouble4(m10, m11, m12, m13);
    mRows[2] = ZevDouble4(m20, m21, m22, m23);
    mRows[3] = ZevDouble4(m30, m31, m32, m33);
}

ZevMatrix& ZevMatrix::operator=(const ZevAffineMatrix& affine)
{
    for (int r = 0; r < 4; ++r)
        mRows[r] = affine[r];
    return *this;
}

ZevVector4 ZevMatrix::GetRow(int index) const { return ZevVector4(mRows[index]); }

ZevVector4 ZevMatrix::GetColumn(int index) const
{
    return ZevVector4(mRows[0][index], mRows[1][index], mRows[2][index], mRows[3][index]);
}

void ZevMatrix::SetRow(int index, const ZevVector4& row)
{
    for (int c = 0; c < 4; ++c)
        mRows[index][c] = row[c];
}

void ZevMatrix::SetColumn(int index, const ZevVector4& column)
{
    for (int r = 0; r < 4; ++r)
        mRows[r][index] = column[r];
}

void ZevMatrix::SetIdentity()
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            mRows[r][c] = r == c ? 1.0 : 0.0;
    }
}

void ZevMatrix::SetTRS(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling)
{
    *this = ZevAffineMatrix(translation, rotation, scaling);
}

void ZevMatrix::SetTQS(const ZevVector4& translation, const ZevQuaternion& rotation, const ZevVector4& scaling)
{
    *this = ZevAffineMatrix(translation, rotation, scaling);
}

ZevMatrix ZevMatrix::operator-() const { return *this * -1.0; }

ZevMatrix ZevMatrix::operator+(const ZevMatrix& other) const
{
    ZevMatrix r(*this);
    return r += other;
}

ZevMatrix ZevMatrix::operator-(const ZevMatrix& other) const
{
    ZevMatrix r(*this);
    return r -= other;
}

// Each entry is row i of b times column j of this matrix. For a row vector p that gives p * (b *
// this) = (p * b) * this, so b acts first.
ZevMatrix ZevMatrix::operator*(const ZevMatrix& b) const
{
    ZevMatrix result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += b.mRows[i][k] * mRows[k][j];
            result.mRows[i][j] = sum;
        }
    }
    return result;
}

ZevMatrix ZevMatrix::operator*(double factor) const
{
    ZevMatrix r(*this);
    return r *= factor;
}

ZevMatrix& ZevMatrix::operator+=(const ZevMatrix& other)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            mRows[r][c] += other.mRows[r][c];
    }
    return *this;
}

ZevMatrix& ZevMatrix::operator-=(const ZevMatrix& other)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            mRows[r][c] -= other.mRows[r][c];
    }
    return *this;
}

// The product is complete before it is assigned, so m *= m works.
ZevMatrix& ZevMatrix::operator*=(const ZevMatrix& other) { return *this = *this * other; }

ZevMatrix& ZevMatrix::operator*=(double factor)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            mRows[r][c] *= factor;
    }
    return *this;
}

// The tolerance is absolute: entries 1e-7 and 5e-7 count as equal although one is five times the
// other. Equality is not transitive either: 0 matches 0.9e-6 and that matches 1.8e-6, but 0 does
// not match 1.8e-6.
bool ZevMatrix::operator==(const ZevMatrix& other) const { return Compare(other, 1e-6) == 0; }
bool ZevMatrix::operator!=(const ZevMatrix& other) const { return !(*this == other); }
bool ZevMatrix::operator==(const ZevAffineMatrix& other) const { return Compare(ZevMatrix(other), 1e-6) == 0; }
bool ZevMatrix::operator!=(const ZevAffineMatrix& other) const { return !(*this == other); }

int ZevMatrix::Compare(const ZevMatrix& other, double tolerance) const
{
    // Byte equality is stricter than numeric equality: 0.0 and -0.0 differ here.
    if (tolerance == 0.0)
        return std::memcmp(mRows, other.mRows, sizeof(mRows));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(mRows[r][c] - other.mRows[r][c]) > tolerance)
                return 1;
        }
    }
    return 0;
}

ZevMatrix ZevMatrix::Transpose() const
{
    ZevMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            result.mRows[r][c] = mRows[c][r];
    }
    return result;
}

ZevMatrix ZevMatrix::Inverse() const
{
    double lu[4][4];
    int order[4] = {0, 1, 2, 3}; // original row held by each row of lu
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            lu[r][c] = mRows[r][c];
    }

    for (int k = 0; k < 4; ++k) {
        // Choosing the largest entry in the column keeps the multipliers at or below 1 in size,
        // which limits rounding errors.
        int pivot = k;
        for (int r = k + 1; r < 4; ++r) {
            if (std::fabs(lu[r][k]) > std::fabs(lu[pivot][k]))
                pivot = r;
        }
        // The test is for exact zero, so a nearly singular matrix is still inverted. The pass with
        // k = 3 does nothing but this test, which the later division by lu[3][3] depends on.
        if (lu[pivot][k] == 0.0)
            return ZevMatrix();
        if (pivot != k) {
            // Whole rows are swapped so that multipliers already stored left of column k stay with
            // their row.
            std::swap(lu[pivot], lu[k]);
            std::swap(order[pivot], order[k]);
        }
        for (int r = k + 1; r < 4; ++r) {
            // The multiplier is kept in the slot that elimination would turn to zero, so both
            // triangles fit in one array.
            lu[r][k] /= lu[k][k];
            for (int c = k + 1; c < 4; ++c)
                lu[r][c] -= lu[r][k] * lu[k][c];
        }
    }

    ZevMatrix result;
    for (int column = 0; column < 4; ++column) {
        double x[4];
        // Forward through the unit lower triangle, on the permuted identity column.
        for (int r = 0; r < 4; ++r) {
            // If rows 0 and 2 were swapped, order is {2, 1, 0, 3}, so for column 0 the 1 sits at r
            // = 2.
            double sum = order[r] == column ? 1.0 : 0.0;
            for (int c = 0; c < r; ++c)
                sum -= lu[r][c] * x[c];
            x[r] = sum;
        }
        // Back through the upper triangle.
        for (int r = 3; r >= 0; --r) {
            double sum = x[r];
            for (int c = r + 1; c < 4; ++c)
                sum -= lu[r][c] * x[c];
            x[r] = sum / lu[r][r];
        }
        for (int r = 0; r < 4; ++r)
            result.mRows[r][column] = x[r];
    }
    return result;
}

// Inverse does not consult this value; it judges singularity by its own pivots over the full 4x4.
double ZevMatrix::Determinant() const { return ToAffine().Determinant(); }

ZevVector4 ZevMatrix::MultNormalize(const ZevVector4& p) const
{
    const auto& m = mRows;
    // d must not be zero; it is 1 when the last column is 0, 0, 0, 1. With a last column of 0, 0,
    // 1, 0 and identity entries elsewhere, the point (2, 4, 2) gives d = 2 and the result (1, 2,
    // 1).
    const double d = p[0] * m[0][3] + p[1] * m[1][3] + p[2] * m[2][3] + m[3][3];
    ZevVector4 result(0.0, 0.0, 0.0, 1.0);
    for (int c = 0; c < 3; ++c)
        result[c] = (p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c]) / d;
    return result;
}

void ZevMatrix::SetLookToLH(const ZevVector4& eye, const ZevVector4& direction, const ZevVector4& up)
{
    const ZevVector4 z = Normalized(direction);
    // up must not be parallel to the direction, or the cross product has no length to normalize. y
    // needs no normalizing, being the product of two perpendicular unit vectors.
    const ZevVector4 x = Normalized(up.CrossProduct(z));
    const ZevVector4 y = z.CrossProduct(x);
    // The axes become columns, so a transformed point is its dot product with each, and row 3
    // moves the eye to the origin. With eye (0, 0, 5), direction (0, 0, 1) and up (0, 1, 0), row 3
    // is (0, 0, -5, 1) and the point (0, 0, 7) lands at z = 2.
    for (int r = 0; r < 3; ++r)
        mRows[r] = ZevDouble4(x[r], y[r], z[r], 0.0);
    mRows[3] = ZevDouble4(-Dot3(x, eye), -Dot3(y, eye), -Dot3(z, eye), 1.0);
}

void ZevMatrix::SetLookToRH(const ZevVector4& eye, const ZevVector4& direction, const ZevVector4& up)
{
    SetLookToLH(eye, -direction, up);
}

void ZevMatrix::SetLookAtLH(const ZevVector4& eye, const ZevVector4& target, const ZevVector4& up)
{
    SetLookToLH(eye, target - eye, up);
}

void ZevMatrix::SetLookAtRH(const ZevVector4& eye, const ZevVector4& target, const ZevVector4& up)
{
    SetLookToLH(eye, eye - target, up);
}

ZevAffineMatrix ZevMatrix::SplitElements(ZevVector4& translation, ZevVector4& shearing, ZevVector4& scaling,
                                         double& sign) const
{
    translation = ZevVector4(mRows[3][0], mRows[3][1], mRows[3][2], 1.0);

    // Working on copies, each row in turn loses its part along the earlier ones (Gram-Schmidt),
    // and the length left over is its scale.
    ZevVector4 r0 = GetRow(0), r1 = GetRow(1), r2 = GetRow(2);
    // A collapsed axis has no length to divide by; its shear is taken as 0
    // rather than letting inf or NaN into the result.
    auto ratio = [](double value, double length) { return length == 0.0 ? 0.0 : value / length; };

    scaling[0] = r0.Length();
    r0.Normalize();

    const double a = Dot3(r0, r1);
    r1 -= r0 * a;
    scaling[1] = r1.Length();
    r1.Normalize();
    // Divided by the row's own scale because scaling is applied outside the shear. Rows (2, 0, 0)
    // and (1, 2, 0) give a = 1, scales 2 and 2 and shear 0.5, and 2 * (0.5, 1, 0) is (1, 2, 0)
    // again.
    shearing[0] = ratio(a, scaling[1]);

    const double b = Dot3(r2, r0);
    const double c = Dot3(r2, r1);
    r2 -= r0 * b;
    r2 -= r1 * c;
    scaling[2] = r2.Length();
    r2.Normalize();
    shearing[1] = ratio(b, scaling[2]);
    shearing[2] = ratio(c, scaling[2]);

    ZevAffineMatrix rotation;
    rotation.SetRow(0, r0);
    rotation.SetRow(1, r1);
    rotation.SetRow(2, r2);
    rotation.SetRow(3, ZevVector4(0.0, 0.0, 0.0, 1.0));
    const double d = rotation.Determinant();
    if (d > 0.0) {
        sign = 1.0;
    } else if (d < 0.0) {
        sign = -1.0;
        // Negating three rows flips the determinant, so a mirrored basis becomes a rotation and
        // sign carries the mirror. For diag(1, 1, -2) the scaling is (1, 1, 2), the rotation
        // diag(-1, -1, 1) and the sign -1.
        rotation = -rotation;
        rotation[3][3] = 1.0;
    }
    return rotation;
}

void ZevMatrix::GetElements(ZevVector4& translation, ZevQuaternion& rotation, ZevVector4& shearing,
                            ZevVector4& scaling, double& sign) const
{
    // SplitElements fills the other outputs through its reference parameters, so just the rotation
    // is left to convert.
    rotation = SplitElements(translation, shearing, scaling, sign).GetQuaternion();
}

void ZevMatrix::GetElements(ZevVector4& translation, ZevVector4& rotation, ZevVector4& shearing,
                            ZevVector4& scaling, double& sign) const
{
    rotation = SplitElements(translation, shearing, scaling, sign).GetRotation();
}

// Rows are copied whole, without testing that the last column is 0, 0, 0, 1.
ZevAffineMatrix ZevMatrix::ToAffine() const
{
    ZevAffineMatrix affine;
    for (int r = 0; r < 4; ++r)
        affine[r] = mRows[r];
    return affine;
}
