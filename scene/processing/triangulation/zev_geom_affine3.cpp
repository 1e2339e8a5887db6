/*
 * Builds, combines and applies affine transforms whose whole state is four columns. Composition
 * ends in Multiply; the simple builders update columns directly, while the rotations about an
 * arbitrary axis or line and the mirror assemble a complete transform in a local, starting from
 * the identity that default construction gives, and append it with ApplyBefore. On application,
 * points take the linear part and the translation, vectors the linear part alone, and normals a
 * separate normal matrix, computed inside the call or supplied by the caller.
 */
#include "scene/processing/triangulation/zev_geom_affine3.h"

#include "scene/processing/triangulation/zev_geom_tolerance.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <cmath>

// ---- construction and access

void ZevGeomAffine3::SetIdentity() { *this = ZevGeomAffine3(); }

// Sends every point to the origin; the determinant is 0, so IsInvertible is false until the axes
// are set again.
void ZevGeomAffine3::SetZero() { mXAxis = mYAxis = mZAxis = mTranslation = ZevGeomPoint3(); }

// Replaces the whole transform, translation included, whereas Scale composes with what is already
// there.
void ZevGeomAffine3::SetUniformScale(double scale)
{
    mXAxis = {scale, 0.0, 0.0};
    mYAxis = {0.0, scale, 0.0};
    mZAxis = {0.0, 0.0, scale};
    mTranslation = ZevGeomPoint3();
}

void ZevGeomAffine3::SetColumns(const ZevGeomPoint3& translation, const ZevGeomPoint3& xAxis,
                                const ZevGeomPoint3& yAxis, const ZevGeomPoint3& zAxis)
{
    mTranslation = translation;
    mXAxis = xAxis;
    mYAxis = yAxis;
    mZAxis = zAxis;
}

void ZevGeomAffine3::GetColumns(ZevGeomPoint3& translation, ZevGeomPoint3& xAxis, ZevGeomPoint3& yAxis,
                                ZevGeomPoint3& zAxis) const
{
    translation = mTranslation;
    xAxis = mXAxis;
    yAxis = mYAxis;
    zAxis = mZAxis;
}

ZevGeomAffine3 ZevGeomAffine3::FromRowMajor4x4(const double* matrix)
{
    ZevGeomAffine3 transform;
    // The rows of the matrix become the columns here, so nothing is transposed: entries 4 to 6,
    // row 1, are the image of the y unit vector. Entries 3, 7, 11 and 15 are not read.
    transform.SetColumns({matrix[12], matrix[13], matrix[14]}, {matrix[0], matrix[1], matrix[2]},
                         {matrix[4], matrix[5], matrix[6]}, {matrix[8], matrix[9], matrix[10]});
    return transform;
}

ZevGeomAffine3 ZevGeomAffine3::FromFloat(const ZevGeomAffine3f& transform)
{
    ZevGeomAffine3 wide;
    wide.SetColumns(ZevGeomPoint3(transform.translation), ZevGeomPoint3(transform.xAxis),
                    ZevGeomPoint3(transform.yAxis), ZevGeomPoint3(transform.zAxis));
    return wide;
}

// ---- arithmetic and comparison

void ZevGeomAffine3::Multiply(ZevGeomAffine3& result, const ZevGeomAffine3& b) const
{
    // Built in a local because ApplyAfter and ApplyBefore pass this same object as both an operand
    // and the result.
    ZevGeomAffine3 product;
    // Only the translation column gets this transform's own translation added, since the axes are
    // vectors. With this = scale 2 plus translation (1, 0, 0) and b = translation (3, 0, 0), the
    // new translation is 2 * 3 + 1 = 7 along x.
    product.SetColumns(Linear(b.mTranslation) + mTranslation, Linear(b.mXAxis), Linear(b.mYAxis), Linear(b.mZAxis));
    result = product;
}

ZevGeomAffine3 ZevGeomAffine3::Compose(const ZevGeomAffine3& a, const ZevGeomAffine3& b)
{
    ZevGeomAffine3 result;
    b.Multiply(result, a);
    return result;
}

void ZevGeomAffine3::ApplyAfter(const ZevGeomAffine3& other) { other.Multiply(*this, *this); }

void ZevGeomAffine3::ApplyBefore(const ZevGeomAffine3& other) { Multiply(*this, other); }

void ZevGeomAffine3::Add(const ZevGeomAffine3& other)
{
    mXAxis = mXAxis + other.mXAxis;
    mYAxis = mYAxis + other.mYAxis;
    mZAxis = mZAxis + other.mZAxis;
    mTranslation = mTranslation + other.mTranslation;
}

void ZevGeomAffine3::Subtract(const ZevGeomAffine3& other)
{
    mXAxis = mXAxis - other.mXAxis;
    mYAxis = mYAxis - other.mYAxis;
    mZAxis = mZAxis - other.mZAxis;
    mTranslation = mTranslation - other.mTranslation;
}

// Scales the translation too, as plain arithmetic on entries; Scale leaves the translation alone
// because it composes.
void ZevGeomAffine3::MultiplyScalar(double scale)
{
    mXAxis = mXAxis * scale;
    mYAxis = mYAxis * scale;
    mZAxis = mZAxis * scale;
    mTranslation = mTranslation * scale;
}

// The comparison is strict, so a tolerance of 0 rejects even identical transforms; use operator==
// for exact equality.
bool ZevGeomAffine3::IsEqual(const ZevGeomAffine3& other, double tolerance) const
{
    return mXAxis.IsWithin(other.mXAxis, tolerance) && mYAxis.IsWithin(other.mYAxis, tolerance) &&
           mZAxis.IsWithin(other.mZAxis, tolerance) && mTranslation.IsWithin(other.mTranslation, tolerance);
}

// The signed volume spanned by the three axes; it is negative when the transform mirrors.
double ZevGeomAffine3::Determinant() const { return ZevGeomDot(mXAxis, ZevGeomCross(mYAxis, mZAxis)); }

// The threshold is absolute, not relative to the scale: a uniform scale of 1e-5 has determinant
// 1e-15 and counts as singular. A NaN determinant also gives false.
bool ZevGeomAffine3::IsInvertible() const { return std::fabs(Determinant()) >= ZevGeomTolerance::Zero(); }

ZevGeomAffine3 ZevGeomAffine3::OuterProduct(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    ZevGeomAffine3 outer;
    // Each column is the image of one unit vector: a . (1, 0, 0) is a.x, so the x column is b *
    // a.x.
    outer.SetColumns(ZevGeomPoint3(), b * a.x, b * a.y, b * a.z);
    return outer;
}

ZevGeomAffine3 ZevGeomAffine3::CrossMatrix(const ZevGeomPoint3& a)
{
    ZevGeomAffine3 cross;
    // The columns are the unit vectors crossed with a, in that order: (1, 0, 0) x a = (0, -a.z,
    // a.y). Swapping the operands would flip every sign and reverse the turn in RotateAxis.
    cross.SetColumns(ZevGeomPoint3(), {0.0, -a.z, a.y}, {a.z, 0.0, -a.x}, {-a.y, a.x, 0.0});
    return cross;
}

bool operator==(const ZevGeomAffine3& a, const ZevGeomAffine3& b)
{
    ZevGeomPoint3 columnsA[4];
    ZevGeomPoint3 columnsB[4];
    a.GetColumns(columnsA[0], columnsA[1], columnsA[2], columnsA[3]);
    b.GetColumns(columnsB[0], columnsB[1], columnsB[2], columnsB[3]);
    for (int i = 0; i < 4; ++i) {
        if (columnsA[i] != columnsB[i])
            return false;
    }
    return true;
}

ZevGeomAffine3 operator+(const ZevGeomAffine3& a, const ZevGeomAffine3& b)
{
    ZevGeomAffine3 sum = a;
    sum.Add(b);
    return sum;
}

ZevGeomAffine3 operator-(const ZevGeomAffine3& a, const ZevGeomAffine3& b)
{
    ZevGeomAffine3 difference = a;
    difference.Subtract(b);
    return difference;
}

ZevGeomAffine3 operator*(const ZevGeomAffine3& a, double scale)
{
    ZevGeomAffine3 scaled = a;
    scaled.MultiplyScalar(scale);
    return scaled;
}

// ---- application (results go through locals, so out may be the input)

void ZevGeomAffine3::TransformPoint(ZevGeomPoint3& out, const ZevGeomPoint3& point) const
{
    out = TransformPoint(point);
}

ZevGeomPoint3 ZevGeomAffine3::TransformPoint(const ZevGeomPoint3& point) const
{
    return Linear(point) + mTranslation;
}

void ZevGeomAffine3::TransformVector(ZevGeomPoint3& out, const ZevGeomPoint3& vector) const
{
    out = TransformVector(vector);
}

ZevGeomPoint3 ZevGeomAffine3::TransformVector(const ZevGeomPoint3& vector) const { return Linear(vector); }

void ZevGeomAffine3::TransformPoint4(ZevGeomPoint4& out, const ZevGeomPoint4& point) const
{
    out = TransformPoint4(point);
}

ZevGeomPoint4 ZevGeomAffine3::TransformPoint4(const ZevGeomPoint4& point) const
{
    // The weight d scales the translation, so d = 1 moves the triple as a point and d = 0 as a
    // vector.
    const ZevGeomPoint3 moved = Linear({point.a, point.b, point.c}) + mTranslation * point.d;
    return {moved.x, moved.y, moved.z, point.d};
}

void ZevGeomAffine3::TransformLine(ZevGeomLine3& out, const ZevGeomLine3& line) const { out = TransformLine(line); }

ZevGeomLine3 ZevGeomAffine3::TransformLine(const ZevGeomLine3& line) const
{
    ZevGeomLine3 moved;
    moved.origin = TransformPoint(line.origin);
    // Make restores unit length, so distances along the line are not carried over: under a scale
    // of 2, direction (1, 0, 0) becomes (2, 0, 0) and then (1, 0, 0) again.
    moved.direction.Make(Linear(line.direction));
    return moved;
}

void ZevGeomAffine3::TransformSegment(ZevGeomSegment3& out, const ZevGeomSegment3& segment) const
{
    out = TransformSegment(segment);
}

ZevGeomSegment3 ZevGeomAffine3::TransformSegment(const ZevGeomSegment3& segment) const
{
    ZevGeomSegment3 moved;
    moved.start = TransformPoint(segment.start);
    // Kept at its transformed length, unlike a line's direction, so that moved.start +
    // moved.vector is the image of start + vector.
    moved.vector = Linear(segment.vector);
    return moved;
}

ZevGeomDirection3 ZevGeomAffine3::TransformNormal(const ZevGeomDirection3& normal, const ZevGeomAffine3& normalMatrix,
                                                  bool ok)
{
    // A singular transform has no normal matrix: its normals are lost.
    if (!ok)
        return ZevGeomDirection3();
    // The linear part itself would tilt normals under uneven scaling. With scale (2, 1, 1), the
    // tangent (1, -1, 0) becomes (2, -1, 0); the normal (1, 1, 0) goes through the inverse
    // transpose to (0.5, 1, 0), and their dot product is still 1 - 1 = 0.
    return ZevGeomDirection3(normalMatrix.Linear(normal));
}

void ZevGeomAffine3::TransformPlaneThrough(ZevGeomPlane3& out, const ZevGeomPlane3& plane,
                                           const ZevGeomAffine3& normalMatrix, bool ok) const
{
    ZevGeomPlane3 moved;
    moved.origin = TransformPoint(plane.origin);
    moved.normal = TransformNormal(plane.normal, normalMatrix, ok);
    out = moved;
}

void ZevGeomAffine3::TransformPlane(ZevGeomPlane3& out, const ZevGeomPlane3& plane) const
{
    bool ok = false;
    // The flag must travel with the matrix: on failure NormalMatrix returns a copy of this
    // transform, which cannot be told from a real normal matrix by its entries.
    const ZevGeomAffine3 normalMatrix = NormalMatrix(ok);
    TransformPlaneThrough(out, plane, normalMatrix, ok);
}

ZevGeomPlane3 ZevGeomAffine3::TransformPlane(const ZevGeomPlane3& plane) const
{
    ZevGeomPlane3 moved;
    TransformPlane(moved, plane);
    return moved;
}

void ZevGeomAffine3::TransformPlane(ZevGeomPlane3& out, const ZevGeomPlane3& plane,
                                    const ZevGeomAffine3& normalMatrix) const
{
    // Passing true means the caller vouches for the matrix; one from a failed NormalMatrix call
    // would yield a wrong normal not marked as invalid by the flag.
    TransformPlaneThrough(out, plane, normalMatrix, true);
}

void ZevGeomAffine3::TransformFrameThrough(ZevGeomFrame3& out, const ZevGeomFrame3& frame,
                                           const ZevGeomAffine3& normalMatrix, bool ok) const
{
    ZevGeomFrame3 moved;
    moved.origin = TransformPoint(frame.origin);
    moved.normal = TransformNormal(frame.normal, normalMatrix, ok);
    moved.u = Linear(frame.u);
    moved.v = Linear(frame.v);
    // Shear or uneven scaling can destroy the right angle between u and v, so this must follow the
    // mapping of both.
    moved.Orthogonalize(false);
    out = moved;
}

void ZevGeomAffine3::TransformFrame(ZevGeomFrame3& out, const ZevGeomFrame3& frame) const
{
    bool ok = false;
    const ZevGeomAffine3 normalMatrix = NormalMatrix(ok);
    TransformFrameThrough(out, frame, normalMatrix, ok);
}

ZevGeomFrame3 ZevGeomAffine3::TransformFrame(const ZevGeomFrame3& frame) const
{
    ZevGeomFrame3 moved;
    TransformFrame(moved, frame);
    return moved;
}

void ZevGeomAffine3::TransformFrame(ZevGeomFrame3& out, const ZevGeomFrame3& frame,
                                    const ZevGeomAffine3& normalMatrix) const
{
    TransformFrameThrough(out, frame, normalMatrix, true);
}

void ZevGeomAffine3::TransformBox(ZevGeomBox3& out, const ZevGeomBox3& box) const { out = TransformBox(box); }

ZevGeomBox3 ZevGeomAffine3::TransformBox(const ZevGeomBox3& box) const
{
    // An unset box has no real corners, so moving its bounds would produce a meaningless box.
    if (box.IsUnset())
        return ZevGeomBox3();
    ZevGeomBox3 moved = ZevGeomBox3::AtPoint(TransformPoint(box.Min()));
    // Corner 0, the minimum, seeds the box above. Bits 0, 1 and 2 choose the maximum in x, y and
    // z: corner 5 is (xmax, ymin, zmax). All eight are needed because a rotation can make any of
    // them extreme.
    for (int corner = 1; corner < 8; ++corner) {
        const ZevGeomPoint3 point((corner & 1) ? box.xmax : box.xmin, (corner & 2) ? box.ymax : box.ymin,
                                  (corner & 4) ? box.zmax : box.zmin);
        moved.Extend(TransformPoint(point));
    }
    return moved;
}

// ---- builders

void ZevGeomAffine3::Translate(double a, double b, double c) { Translate(ZevGeomPoint3(a, b, c)); }

// The vector passes through the linear part because the new step acts first: after Scale(2),
// Translate(1, 0, 0) shifts the result by 2.
void ZevGeomAffine3::Translate(const ZevGeomPoint3& vector) { mTranslation = mTranslation + Linear(vector); }

void ZevGeomAffine3::Scale(double scale)
{
    mXAxis = mXAxis * scale;
    mYAxis = mYAxis * scale;
    mZAxis = mZAxis * scale;
}

// Scales along the input axes, one column per factor. A zero factor makes the transform singular,
// after which transformed planes get invalid normals.
void ZevGeomAffine3::Scale(double a, double b, double c)
{
    mXAxis = mXAxis * a;
    mYAxis = mYAxis * b;
    mZAxis = mZAxis * c;
}

void ZevGeomAffine3::RotateX(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Held in a local because the next line still needs the old y column. A quarter turn gives y
    // the old z column and z the negated old y column.
    const ZevGeomPoint3 y = mYAxis * c + mZAxis * s;
    mZAxis = mYAxis * -s + mZAxis * c;
    mYAxis = y;
}

void ZevGeomAffine3::RotateY(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The signs are opposite to those in RotateX and RotateZ because a positive turn about y
    // carries z towards x: a quarter turn gives x the negated old z column and z the old x column.
    const ZevGeomPoint3 x = mXAxis * c - mZAxis * s;
    mZAxis = mXAxis * s + mZAxis * c;
    mXAxis = x;
}

void ZevGeomAffine3::RotateZ(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const ZevGeomPoint3 x = mXAxis * c + mYAxis * s;
    mYAxis = mXAxis * -s + mYAxis * c;
    mXAxis = x;
}

void ZevGeomAffine3::RotateAxis(double angle, const ZevGeomPoint3& unitAxis)
{
    // cos t I + (1 - cos t) a a^T - sin t [v -> v x a].
    ZevGeomAffine3 rotation;
    // The axis must have unit length, or the outer product distorts the result. Check with axis
    // (0, 0, 1) and a quarter turn: (1, 0, 0) loses the first two terms, v x a is (0, -1, 0), and
    // subtracting it gives (0, 1, 0).
    rotation.SetUniformScale(std::cos(angle));
    rotation.Add(OuterProduct(unitAxis, unitAxis) * (1.0 - std::cos(angle)));
    rotation.Subtract(CrossMatrix(unitAxis) * std::sin(angle));
    ApplyBefore(rotation);
}

void ZevGeomAffine3::RotateAboutLine(double angle, const ZevGeomLine3& line)
{
    ZevGeomAffine3 rotation;
    rotation.RotateAxis(angle, line.direction);
    // Chosen so that the line's origin stays fixed. For a half turn about the z direction through
    // (1, 0, 0), the rotated origin is (-1, 0, 0) and the translation (2, 0, 0), which brings it
    // back to (1, 0, 0).
    rotation.mTranslation = line.origin - rotation.Linear(line.origin);
    ApplyBefore(rotation);
}

void ZevGeomAffine3::RotateBetween(const ZevGeomDirection3& a, const ZevGeomDirection3& b)
{
    constexpr double kHalfTurn = 3.14159265358979323846;
    ZevGeomDirection3 axis(ZevGeomCross(a, b));
    double angle = ZevGeomAngleBetween(a, b);
    // The cross product vanishes for both equal and opposite directions, so the angle decides
    // between them. The negated comparison also returns on a NaN angle.
    if (!axis.valid) {
        if (!(angle > kHalfTurn / 2.0))
            return;
        axis.Make(ZevGeomAnyPerpendicular(a));
        angle = kHalfTurn;
    }
    RotateAxis(angle, axis);
}

void ZevGeomAffine3::Reflect(const ZevGeomPlane3& plane)
{
    const ZevGeomPoint3 n = plane.normal;
    ZevGeomAffine3 mirror;
    mirror.Subtract(OuterProduct(n, n) * 2.0);
    // Subtracting twice the outer product flips the component along the unit normal; this
    // translation moves the mirror from the coordinate origin to the plane. For the plane z = 3, a
    // point at z = 5 goes to -5 + 6 = 1.
    mirror.mTranslation = n * (2.0 * ZevGeomDot(n, plane.origin));
    ApplyBefore(mirror);
}
