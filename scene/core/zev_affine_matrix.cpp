/*
 * Stores an affine transform as four rows of doubles, with the images of the axes in rows 0 to 2
 * and the translation in row 3, so a point is multiplied from the left as a row. Transforms are
 * composed as scaling, then rotation, then translation, and the getters take them apart again.
 * Methods ending in Only touch or read just their part and expect rows without scaling, while the
 * plain rotation getters divide the scaling out first. Angles are in degrees. The Euler threshold
 * is shared by all matrices; other state belongs to each matrix.
 */
#include "scene/core/zev_affine_matrix.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
// GetEulerRotation uses this fixed limit; ZevSetEulerThreshold has no effect on it.
constexpr double kOrderedThreshold = 3.552713678800501e-15; // 2^-48
// Inverse treats a determinant within this distance of 0 as singular.
constexpr double kSingularDeterminant = 2.220446049250313e-16; // 2^-52

// GetRotationOnly compares the cosine of the y angle with this process-wide value to detect gimbal
// lock.
double gEulerThreshold = 1.9073486328125e-06; // 2^-19

// i, j and k are the axes in the order their turns are applied. odd marks the orders that are not
// a cyclic shift of XYZ; for those the angles change sign so that one set of formulas serves all
// six.
struct EulerOrderAxes {
    int i, j, k;
    bool odd;
};

// The order argument indexes this table directly, so rearranging the entries would change the
// meaning of the numbers callers pass.
constexpr EulerOrderAxes kEulerOrders[] = {
    {0, 1, 2, false}, // XYZ
    {0, 2, 1, true},  // XZY
    {1, 2, 0, false}, // YZX
    {1, 0, 2, true},  // YXZ
    {2, 0, 1, false}, // ZXY
    {2, 1, 0, true},  // ZYX
};
constexpr int kEulerOrderCount = 6;

// Built on first use, so it is ready even for code that runs during static initialisation.
const ZevAffineMatrix& Identity()
{
    static const ZevAffineMatrix identity;
    return identity;
}

double Length3(const ZevDouble4& row) { return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]); }

} // namespace

void ZevSetEulerThreshold(double threshold) { gEulerThreshold = threshold; }

// Many methods fill only part of a default-constructed result and depend on the rest being
// identity, above all the last column of 0, 0, 0, 1.
ZevAffineMatrix::ZevAffineMatrix() { SetIdentity(); }

ZevAffineMatrix::ZevAffineMatrix(const ZevVector4& translation, const ZevVector4& rotation,
                                 const ZevVector4& scaling)
{
    SetTransform(translation, rotation, scaling);
}

ZevAffineMatrix::ZevAffineMatrix(const ZevVector4& translation, const ZevQuaternion& rotation,
                                 const ZevVector4& scaling)
{
    SetTransform(translation, rotation, scaling);
}

// The index must be 0 to 3; neither this nor the column and row accessors below check it.
ZevVector4 ZevAffineMatrix::GetRow(int index) const { return ZevVector4(mRows[index]); }

ZevVector4 ZevAffineMatrix::GetColumn(int index) const
{
    return ZevVector4(mRows[0][index], mRows[1][index], mRows[2][index], mRows[3][index]);
}

void ZevAffineMatrix::SetRow(int index, const ZevVector4& row)
{
    for (int c = 0; c < 4; ++c)
        mRows[index][c] = row[c];
}

void ZevAffineMatrix::SetIdentity()
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            mRows[r][c] = r == c ? 1.0 : 0.0;
    }
}

void ZevAffineMatrix::SetTranslationOnly(const ZevVector4& t)
{
    mRows[3][0] = t[0];
    mRows[3][1] = t[1];
    mRows[3][2] = t[2];
}

// Turns about x first, then y, then z. Only the 3x3 block is written, so the translation survives
// but any scaling is lost. For (0, 0, 90) row 0 becomes (0, 1, 0): the x axis turns onto y.
void ZevAffineMatrix::SetRotationOnly(const ZevVector4& rotation)
{
    const double cx = std::cos(rotation[0] * kDegToRad), sx = std::sin(rotation[0] * kDegToRad);
    const double cy = std::cos(rotation[1] * kDegToRad), sy = std::sin(rotation[1] * kDegToRad);
    const double cz = std::cos(rotation[2] * kDegToRad), sz = std::sin(rotation[2] * kDegToRad);
    mRows[0][0] = cz * cy;
    mRows[0][1] = sz * cy;
    mRows[0][2] = -sy;
    mRows[1][0] = sy * sx * cz - sz * cx;
    mRows[1][1] = sy * sx * sz + cz * cx;
    mRows[1][2] = cy * sx;
    mRows[2][0] = sy * cx * cz + sz * sx;
    mRows[2][1] = sy * cx * sz - cz * sx;
    mRows[2][2] = cy * cx;
}

void ZevAffineMatrix::SetQuaternionOnly(const ZevQuaternion& q)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double norm = x * x + y * y + z * z + w * w;
    // Dividing by the squared length lets a quaternion of any length stand for a pure rotation:
    // (0, 0, 1, 1) gives s = 1 and a 90 degree turn about z. A zero quaternion gives s = 0 and
    // therefore the identity block.
    const double s = norm == 0.0 ? 0.0 : 2.0 / norm;
    mRows[0][0] = 1.0 - s * (y * y + z * z);
    mRows[0][1] = s * (x * y + z * w);
    mRows[0][2] = s * (x * z - y * w);
    mRows[1][0] = s * (x * y - z * w);
    mRows[1][1] = 1.0 - s * (x * x + z * z);
    mRows[1][2] = s * (y * z + x * w);
    mRows[2][0] = s * (x * z + y * w);
    mRows[2][1] = s * (y * z - x * w);
    mRows[2][2] = 1.0 - s * (x * x + y * y);
}

ZevVector4 ZevAffineMatrix::GetRotationOnly() const
{
    const auto& m = mRows;
    // For unscaled rows this is the absolute cosine of the y angle. As it is never negative, y
    // comes back within -90 to 90; an angle of 120 about y returns as 60 with half turns about x
    // and z.
    const double h = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1]);
    double x, y, z;
    if (h > gEulerThreshold) {
        x = std::atan2(m[1][2], m[2][2]);
        y = std::atan2(-m[0][2], h);
        z = std::atan2(m[0][1], m[0][0]);
    } else {
        // Near y = 90 or -90 the x and z turns share one axis and only their difference or sum can
        // be recovered. All of it is given to x: (30, 90, 10) reads back as (20, 90, 0).
        x = std::atan2(-m[2][1], m[1][1]);
        y = std::atan2(-m[0][2], h);
        z = 0.0;
    }
    return ZevVector4(x * kRadToDeg, y * kRadToDeg, z * kRadToDeg, 0.0);
}

ZevQuaternion ZevAffineMatrix::GetQuaternionOnly() const
{
    const auto& m = mRows;
    ZevQuaternion q;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0) {
        // r is twice the w component, and a positive trace keeps it above 1, so the division is
        // well conditioned.
        const double r = std::sqrt(trace + 1.0);
        const double f = 0.5 / r;
        q.Set((m[1][2] - m[2][1]) * f, (m[2][0] - m[0][2]) * f, (m[0][1] - m[1][0]) * f, r / 2.0);
        return q;
    }
    // With a trace of 0 or less w may vanish, so the largest diagonal entry picks the component to
    // solve for first. For a half turn about x the diagonal is 1, -1, -1, giving i = 0, r = 2 and
    // the quaternion (1, 0, 0, 0).
    int i = m[1][1] > m[0][0] ? 1 : 0;
    if (m[2][2] > m[i][i])
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double r = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0);
    const double f = 0.5 / r;
    q[i] = r / 2.0;
    q[3] = (m[j][k] - m[k][j]) * f;
    q[j] = (m[i][j] + m[j][i]) * f;
    q[k] = (m[i][k] + m[k][i]) * f;
    return q;
}

void ZevAffineMatrix::SetEulerRotation(const ZevVector4& angles, int order)
{
    // An order outside the table falls back to XYZ. The angles follow the order, not the axes:
    // with XZY, angles[1] is the turn about z.
    const EulerOrderAxes& axes = kEulerOrders[order >= 0 && order < kEulerOrderCount ? order : 0];
    const int i = axes.i, j = axes.j, k = axes.k;
    const double sign = axes.odd ? -1.0 : 1.0;
    const double a0 = sign * angles[0] * kDegToRad;
    const double a1 = sign * angles[1] * kDegToRad;
    const double a2 = sign * angles[2] * kDegToRad;
    const double ci = std::cos(a0), si = std::sin(a0);
    const double cj = std::cos(a1), sj = std::sin(a1);
    const double ch = std::cos(a2), sh = std::sin(a2);

    // The whole matrix is reset, so translation and scaling are lost here, unlike in
    // SetRotationOnly.
    SetIdentity();
    auto& m = mRows;
    m[i][i] = ch * cj;
    m[j][i] = ch * si * sj - sh * ci;
    m[k][i] = ch * ci * sj + sh * si;
    m[i][j] = sh * cj;
    m[j][j] = sh * si * sj + ch * ci;
    m[k][j] = sh * ci * sj - ch * si;
    m[i][k] = -sj;
    m[j][k] = cj * si;
    m[k][k] = cj * ci;
}

ZevVector4 ZevAffineMatrix::GetEulerRotation(int order) const
{
    const EulerOrderAxes& axes = kEulerOrders[order >= 0 && order < kEulerOrderCount ? order : 0];
    const int i = axes.i, j = axes.j, k = axes.k;
    const auto& m = mRows;
    // The rows are used as they stand, with no scaling divided out. When h vanishes the first and
    // last turns merge, and the last angle is set to 0 as in GetRotationOnly.
    const double h = std::sqrt(m[i][i] * m[i][i] + m[i][j] * m[i][j]);
    double a0, a1, a2;
    if (h > kOrderedThreshold) {
        a0 = std::atan2(m[j][k], m[k][k]);
        a1 = std::atan2(-m[i][k], h);
        a2 = std::atan2(m[i][j], m[i][i]);
    } else {
        a0 = std::atan2(-m[k][j], m[j][j]);
        a1 = std::atan2(-m[i][k], h);
        a2 = 0.0;
    }
    ZevVector4 result(a0 * kRadToDeg, a1 * kRadToDeg, a2 * kRadToDeg, 0.0);
    // Undoes the sign change SetEulerRotation makes for the odd orders.
    return axes.odd ? -result : result;
}

ZevVector4 ZevAffineMatrix::GetTranslation() const { return ZevVector4(mRows[3][0], mRows[3][1], mRows[3][2], 0.0); }

ZevVector4 ZevAffineMatrix::GetScaling() const
{
    ZevVector4 scaling(Length3(mRows[0]), Length3(mRows[1]), Length3(mRows[2]), 0.0);
    const ZevVector4 x(mRows[0]), y(mRows[1]), z(mRows[2]);
    // Row lengths cannot show a mirror, but a negative determinant can. Which axis was flipped is
    // unknown, so all three factors are negated and the rotation absorbs the difference: scaling
    // (-2, 3, 4) reads back as (-2, -3, -4) with a half turn about x.
    if (x.CrossProduct(y).DotProduct(z) < 0.0)
        scaling = ZevVector4(-scaling[0], -scaling[1], -scaling[2], 0.0);
    return scaling;
}

ZevVector4 ZevAffineMatrix::GetRotation() const
{
    const ZevVector4 scaling = GetScaling();
    // Dividing by the signed factors also removes a mirror, leaving a proper rotation for
    // GetRotationOnly to read.
    ZevAffineMatrix unscaled(*this);
    for (int r = 0; r < 3; ++r) {
        // A collapsed axis has no direction to recover; leaving the zero row
        // keeps the angles finite instead of NaN.
        if (scaling[r] == 0.0)
            continue;
        for (int c = 0; c < 4; ++c)
            unscaled.mRows[r][c] /= scaling[r];
    }
    return unscaled.GetRotationOnly();
}

ZevQuaternion ZevAffineMatrix::GetQuaternion() const
{
    // Rebuilding the block from angles gives GetQuaternionOnly the unscaled rows it expects.
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(GetRotation());
    return rotation.GetQuaternionOnly();
}

void ZevAffineMatrix::SetTranslation(const ZevVector4& translation)
{
    // The matrix is taken apart and rebuilt, so shear, which the three parts cannot express, is
    // lost. SetTranslationOnly changes the row alone. The rotation, quaternion and scaling setters
    // below rebuild in the same way.
    SetTransform(translation, GetRotation(), GetScaling());
}

void ZevAffineMatrix::SetRotation(const ZevVector4& rotation)
{
    SetTransform(GetTranslation(), rotation, GetScaling());
}

void ZevAffineMatrix::SetQuaternion(const ZevQuaternion& rotation)
{
    ZevAffineMatrix block;
    block.SetQuaternionOnly(rotation);
    SetTransform(GetTranslation(), block.GetRotationOnly(), GetScaling());
}

void ZevAffineMatrix::SetScaling(const ZevVector4& scaling)
{
    SetTransform(GetTranslation(), GetRotation(), scaling);
}

// Scaling the rows applies the factors along the object's own axes, before the rotation.
void ZevAffineMatrix::ScaleRows(const ZevVector4& scaling)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            mRows[r][c] *= scaling[r];
    }
}

void ZevAffineMatrix::SetTransform(const ZevVector4& translation, const ZevVector4& rotation,
                                   const ZevVector4& scaling)
{
    // The order matters: SetRotationOnly overwrites the 3x3 block, so the scaling has to follow
    // it, and the reset restores the last column that no later step writes.
    SetIdentity();
    SetRotationOnly(rotation);
    ScaleRows(scaling);
    SetTranslationOnly(translation);
}

void ZevAffineMatrix::SetTransform(const ZevVector4& translation, const ZevQuaternion& rotation,
                                   const ZevVector4& scaling)
{
    // Built directly rather than re-decomposed: the same matrix, and it stays
    // exact when a scale factor is 0.
    SetIdentity();
    SetQuaternionOnly(rotation);
    ScaleRows(scaling);
    SetTranslationOnly(translation);
}

// a * b applies b first and then a, as the loops multiply the rows of b by a. Both last columns
// are taken as 0, 0, 0, 1 and are not read; that is why a's translation is added to row 3 with
// weight 1.
ZevAffineMatrix ZevAffineMatrix::operator*(const ZevAffineMatrix& b) const
{
    const auto& a = mRows;
    ZevAffineMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += b.mRows[r][k] * a[k][c];
            result.mRows[r][c] = r == 3 ? sum + a[3][c] : sum;
        }
    }
    return result;
}

ZevAffineMatrix& ZevAffineMatrix::operator*=(const ZevAffineMatrix& other) { return *this = *this * other; }

ZevVector4 ZevAffineMatrix::TransformPoint(const ZevVector4& p) const
{
    // p[3] is only passed through; the translation is added whatever it holds.
    ZevVector4 result(0.0, 0.0, 0.0, p[3]);
    for (int c = 0; c < 3; ++c)
        result[c] = p[0] * mRows[0][c] + p[1] * mRows[1][c] + p[2] * mRows[2][c] + mRows[3][c];
    return result;
}

ZevVector4 ZevAffineMatrix::ComposeRotation(const ZevVector4& rotation) const
{
    ZevAffineMatrix turn;
    turn.SetRotation(rotation);
    // The extra turn is applied before this matrix's own transform.
    return (*this * turn).GetRotation();
}

ZevVector4 ZevAffineMatrix::ComposeScaling(const ZevVector4& scaling) const
{
    ZevAffineMatrix scale;
    scale.SetScaling(scaling);
    // The factors multiply row by row: a matrix scaled by 2 composed with (3, 1, 1) gives (6, 2,
    // 2).
    return (*this * scale).GetScaling();
}

ZevQuaternion ZevAffineMatrix::ComposeQuaternion(const ZevQuaternion& rotation) const
{
    // Reads the block directly, so this matrix must carry no scaling.
    return GetQuaternionOnly() * rotation;
}

// Covers the 3x3 block, which equals the full determinant while the last column is 0, 0, 0, 1.
double ZevAffineMatrix::Determinant() const
{
    const auto& m = mRows;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
           m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}

ZevAffineMatrix ZevAffineMatrix::Inverse() const
{
    const double d = Determinant();
    ZevAffineMatrix result;
    // A singular matrix yields the identity, with no other sign to the caller. The limit is
    // absolute: a uniform scale of 1e-6 has determinant 1e-18 and falls under it.
    if (d >= -kSingularDeterminant && d <= kSingularDeterminant)
        return result;

    const auto& m = mRows;
    auto& inv = result.mRows;
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / d;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / d;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / d;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / d;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
    // The inverse translation is the negated old one passed through the inverted block, so the
    // block must be finished first.
    for (int c = 0; c < 3; ++c)
        inv[3][c] = -(m[3][0] * inv[0][c] + m[3][1] * inv[1][c] + m[3][2] * inv[2][c]);
    return result;
}

// All sixteen entries are swapped, so a translation moves to the last column, which products and
// TransformPoint do not read.
ZevAffineMatrix ZevAffineMatrix::Transpose() const
{
    ZevAffineMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            result.mRows[r][c] = mRows[c][r];
    }
    return result;
}

// Blends the rotations only; the result has no translation and unit scale.
ZevAffineMatrix ZevAffineMatrix::Slerp(const ZevAffineMatrix& other, double t) const
{
    ZevAffineMatrix result;
    result.SetQuaternionOnly(GetQuaternion().Slerp(other.GetQuaternion(), t));
    return result;
}

ZevAffineMatrix ZevAffineMatrix::operator*(double factor) const
{
    // The result starts as identity and only its 3x3 block is filled, so its translation is 0;
    // operator*= keeps the translation already in the matrix.
    ZevAffineMatrix result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.mRows[r][c] = mRows[r][c] * factor;
    }
    return result;
}

ZevAffineMatrix ZevAffineMatrix::operator/(double factor) const
{
    ZevAffineMatrix result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.mRows[r][c] = mRows[r][c] / factor;
    }
    return result;
}

ZevAffineMatrix& ZevAffineMatrix::operator*=(double factor)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            mRows[r][c] *= factor;
    }
    return *this;
}

// Multiplies by the reciprocal, so the last bits can differ from operator/.
ZevAffineMatrix& ZevAffineMatrix::operator/=(double factor) { return *this *= 1.0 / factor; }

ZevAffineMatrix ZevAffineMatrix::operator-() const
{
    // Negates every entry, so the last corner becomes -1 where the identity has 1.
    ZevAffineMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            result.mRows[r][c] = -mRows[r][c];
    }
    return result;
}

int ZevAffineMatrix::Compare(const ZevAffineMatrix& other, double threshold) const
{
    // A threshold of 0 compares bytes, so 0.0 and -0.0 count as different. The sign of a nonzero
    // answer says nothing about numeric order.
    if (threshold == 0.0)
        return std::memcmp(mRows, other.mRows, sizeof(mRows));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(mRows[r][c] - other.mRows[r][c]) > threshold)
                return 1;
        }
    }
    return 0;
}

// The tolerance is absolute for each entry, so equality does not carry over: 0 equals 0.8e-6 and
// that equals 1.6e-6, but 0 does not equal 1.6e-6.
bool ZevAffineMatrix::operator==(const ZevAffineMatrix& other) const { return Compare(other, 1e-6) == 0; }
bool ZevAffineMatrix::operator!=(const ZevAffineMatrix& other) const { return !(*this == other); }
bool ZevAffineMatrix::IsIdentity(double threshold) const { return Compare(Identity(), threshold) == 0; }
