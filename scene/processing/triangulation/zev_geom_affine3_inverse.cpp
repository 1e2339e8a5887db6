/*
 * Inverts an affine transform in place, by elimination or by cofactors, and derives from that the
 * matrices that carry surface normals. Both inversions return false for non-finite input or a
 * near-zero pivot or determinant before writing any member, so a failure leaves the object as it
 * was. Both end in SetInverse, which replaces the axes and then the translation. NormalMatrix
 * eliminates on a copy and transposes it; OrientedNormalMatrix corrects the sign of that result.
 */
#include "scene/processing/triangulation/zev_geom_affine3.h"

#include "scene/processing/triangulation/zev_geom_tolerance.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <cmath>
#include <utility>

namespace {

void StoreAffineRow(double row[3], const ZevGeomPoint3& values)
{
    row[0] = values.x;
    row[1] = values.y;
    row[2] = values.z;
}

ZevGeomPoint3 LoadAffineRow(const double row[3]) { return {row[0], row[1], row[2]}; }

bool IsFinitePoint3(const ZevGeomPoint3& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

} // namespace

bool ZevGeomAffine3::IsFinite() const
{
    return IsFinitePoint3(mXAxis) && IsFinitePoint3(mYAxis) && IsFinitePoint3(mZAxis) && IsFinitePoint3(mTranslation);
}

void ZevGeomAffine3::SetInverse(const ZevGeomPoint3& xAxis, const ZevGeomPoint3& yAxis, const ZevGeomPoint3& zAxis)
{
    mXAxis = xAxis;
    mYAxis = yAxis;
    mZAxis = zAxis;
    // Must follow the new axes, because the old translation has to go through the inverse linear
    // part. With a scale of 2 and translation (4, 0, 0), the axes now hold 0.5 and the translation
    // becomes (-2, 0, 0).
    mTranslation = -Linear(mTranslation);
}

bool ZevGeomAffine3::Invert()
{
    if (!IsFinite())
        return false;
    // The stored columns are eliminated as rows: the inverse of the
    // transpose is the transpose of the inverse, so the rows that come out
    // are the columns of the inverse.
    double work[3][3];
    double inverse[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    StoreAffineRow(work[0], mXAxis);
    StoreAffineRow(work[1], mYAxis);
    StoreAffineRow(work[2], mZAxis);
    const double tolerance = ZevGeomTolerance::Zero();
    for (int pivot = 0; pivot < 3; ++pivot) {
        // The largest remaining entry of the column becomes the pivot. Axes (0, 2, 0), (4, 0, 0),
        // (0, 0, 1) therefore invert although work[0][0] is 0: the row that starts with 4 is
        // swapped up.
        int best = pivot;
        for (int row = pivot + 1; row < 3; ++row) {
            if (std::fabs(work[row][pivot]) > std::fabs(work[best][pivot]))
                best = row;
        }
        // Written as a negated >= so that a NaN produced by earlier steps also counts as singular.
        if (!(std::fabs(work[best][pivot]) >= tolerance))
            return false;
        for (int column = 0; column < 3; ++column) {
            std::swap(work[pivot][column], work[best][column]);
            std::swap(inverse[pivot][column], inverse[best][column]);
        }
        const double divisor = work[pivot][pivot];
        for (int column = 0; column < 3; ++column) {
            work[pivot][column] /= divisor;
            inverse[pivot][column] /= divisor;
        }
        for (int row = 0; row < 3; ++row) {
            if (row == pivot)
                continue;
            // Read before the loop, which turns work[row][pivot] into 0 on reaching the pivot
            // column.
            const double factor = work[row][pivot];
            for (int column = 0; column < 3; ++column) {
                work[row][column] -= factor * work[pivot][column];
                inverse[row][column] -= factor * inverse[pivot][column];
            }
        }
    }
    SetInverse(LoadAffineRow(inverse[0]), LoadAffineRow(inverse[1]), LoadAffineRow(inverse[2]));
    return true;
}

bool ZevGeomAffine3::InvertByCofactors()
{
    if (!IsFinite())
        return false;
    // The rows of the inverse are the cofactor vectors over the determinant.
    const ZevGeomPoint3 row0 = ZevGeomCross(mYAxis, mZAxis);
    const ZevGeomPoint3 row1 = ZevGeomCross(mZAxis, mXAxis);
    const ZevGeomPoint3 row2 = ZevGeomCross(mXAxis, mYAxis);
    const double determinant = ZevGeomDot(mXAxis, row0);
    // The determinant shrinks with the cube of a uniform scale, so this can refuse a transform
    // that Invert accepts: at scale 1e-5 the pivots are 1e-5 but the determinant is 1e-15.
    if (!(std::fabs(determinant) >= ZevGeomTolerance::Zero()))
        return false;
    const double scale = 1.0 / determinant;
    SetInverse(ZevGeomPoint3(row0.x, row1.x, row2.x) * scale, ZevGeomPoint3(row0.y, row1.y, row2.y) * scale,
               ZevGeomPoint3(row0.z, row1.z, row2.z) * scale);
    return true;
}

ZevGeomAffine3 ZevGeomAffine3::Inverse() const
{
    ZevGeomAffine3 inverse = *this;
    // The answer is not passed on: when the inversion fails, the result is a plain copy of this
    // transform.
    inverse.Invert();
    return inverse;
}

void ZevGeomAffine3::TransposeLinear()
{
    const ZevGeomPoint3 x(mXAxis.x, mYAxis.x, mZAxis.x);
    const ZevGeomPoint3 y(mXAxis.y, mYAxis.y, mZAxis.y);
    const ZevGeomPoint3 z(mXAxis.z, mYAxis.z, mZAxis.z);
    SetColumns(ZevGeomPoint3(), x, y, z);
}

ZevGeomAffine3 ZevGeomAffine3::NormalMatrix(bool& ok) const
{
    ZevGeomAffine3 normal = *this;
    normal.mTranslation = ZevGeomPoint3();
    ok = normal.Invert();
    if (!ok)
        return *this;
    normal.TransposeLinear();
    return normal;
}

ZevGeomAffine3 ZevGeomAffine3::OrientedNormalMatrix(bool& ok) const
{
    ZevGeomAffine3 normal = NormalMatrix(ok);
    // The inverse transpose is the cofactor matrix over the determinant, so under a mirroring
    // transform it points against the cross product of the transformed tangents; negating all
    // three axes turns it back.
    if (ok && Determinant() < 0.0) {
        normal.mXAxis.Negate();
        normal.mYAxis.Negate();
        normal.mZAxis.Negate();
    }
    return normal;
}
