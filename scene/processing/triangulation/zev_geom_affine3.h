#pragma once

// The triangulation kernel's affine transform in double precision: a 3x3
// linear part stored as its three columns (the images of the unit vectors)
// and a translation. A point p maps to p.x X + p.y Y + p.z Z + translation.
//
// "A composed with B" applies B first, then A. Every builder
// post-multiplies: T.Translate(v) makes T the composition of T with the
// translation, so the new step acts on a point first. Angles are radians.
//
// Every application form may write over its own input.

#include "scene/processing/triangulation/zev_geom_box.h"
#include "scene/processing/triangulation/zev_geom_frame3.h"
#include "scene/processing/triangulation/zev_geom_line_plane.h"
#include "scene/processing/triangulation/zev_geom_segment.h"

// The same layout in single precision; it exists to be converted.
struct ZevGeomAffine3f {
    ZevGeomPoint3f xAxis{1.0f, 0.0f, 0.0f};
    ZevGeomPoint3f yAxis{0.0f, 1.0f, 0.0f};
    ZevGeomPoint3f zAxis{0.0f, 0.0f, 1.0f};
    ZevGeomPoint3f translation;
};

class ZevGeomAffine3 {
public:
    // The identity.
    ZevGeomAffine3() = default;

    // ---- construction and access
    void SetIdentity();
    void SetZero();
    void SetUniformScale(double scale);
    // Note the translation first.
    void SetColumns(const ZevGeomPoint3& translation, const ZevGeomPoint3& xAxis, const ZevGeomPoint3& yAxis,
                    const ZevGeomPoint3& zAxis);
    void GetColumns(ZevGeomPoint3& translation, ZevGeomPoint3& xAxis, ZevGeomPoint3& yAxis,
                    ZevGeomPoint3& zAxis) const;
    const ZevGeomPoint3& GetTranslation() const { return mTranslation; }
    // From 16 doubles of a row-major 4x4 matrix whose rows 0 to 2 hold the
    // axes and row 3 the translation; the fourth column is ignored.
    static ZevGeomAffine3 FromRowMajor4x4(const double* matrix);
    static ZevGeomAffine3 FromFloat(const ZevGeomAffine3f& transform);

    // ---- arithmetic and comparison
    // result = this composed with b.
    void Multiply(ZevGeomAffine3& result, const ZevGeomAffine3& b) const;
    // b composed with a: a applies first.
    static ZevGeomAffine3 Compose(const ZevGeomAffine3& a, const ZevGeomAffine3& b);
    // this = other composed with this.
    void ApplyAfter(const ZevGeomAffine3& other);
    // this = this composed with other.
    void ApplyBefore(const ZevGeomAffine3& other);
    // Entry by entry, all twelve.
    void Add(const ZevGeomAffine3& other);
    void Subtract(const ZevGeomAffine3& other);
    void MultiplyScalar(double scale);
    // Every entry strictly closer than the tolerance.
    bool IsEqual(const ZevGeomAffine3& other, double tolerance) const;
    // Of the linear part.
    double Determinant() const;
    // |determinant| >= 1e-12.
    bool IsInvertible() const;
    // Linear part v -> b (a . v), no translation.
    static ZevGeomAffine3 OuterProduct(const ZevGeomPoint3& a, const ZevGeomPoint3& b);
    // Linear part v -> v x a, no translation.
    static ZevGeomAffine3 CrossMatrix(const ZevGeomPoint3& a);

    // ---- application
    void TransformPoint(ZevGeomPoint3& out, const ZevGeomPoint3& point) const;
    ZevGeomPoint3 TransformPoint(const ZevGeomPoint3& point) const;
    // Linear part only.
    void TransformVector(ZevGeomPoint3& out, const ZevGeomPoint3& vector) const;
    ZevGeomPoint3 TransformVector(const ZevGeomPoint3& vector) const;
    // (x, y, z, w): the linear part on (x, y, z) plus w times the
    // translation; w kept.
    void TransformPoint4(ZevGeomPoint4& out, const ZevGeomPoint4& point) const;
    ZevGeomPoint4 TransformPoint4(const ZevGeomPoint4& point) const;
    // The direction goes as a vector and is normalised again (invalid when
    // it collapses).
    void TransformLine(ZevGeomLine3& out, const ZevGeomLine3& line) const;
    ZevGeomLine3 TransformLine(const ZevGeomLine3& line) const;
    void TransformSegment(ZevGeomSegment3& out, const ZevGeomSegment3& segment) const;
    ZevGeomSegment3 TransformSegment(const ZevGeomSegment3& segment) const;
    // The normal goes through the normal matrix and is normalised; a
    // singular transform gives an invalid normal.
    void TransformPlane(ZevGeomPlane3& out, const ZevGeomPlane3& plane) const;
    ZevGeomPlane3 TransformPlane(const ZevGeomPlane3& plane) const;
    // With a normal matrix the caller computed, shared by a batch.
    void TransformPlane(ZevGeomPlane3& out, const ZevGeomPlane3& plane, const ZevGeomAffine3& normalMatrix) const;
    // Origin as a point, normal as for planes, u and v as vectors, then v
    // orthogonalised again without rescaling.
    void TransformFrame(ZevGeomFrame3& out, const ZevGeomFrame3& frame) const;
    ZevGeomFrame3 TransformFrame(const ZevGeomFrame3& frame) const;
    void TransformFrame(ZevGeomFrame3& out, const ZevGeomFrame3& frame, const ZevGeomAffine3& normalMatrix) const;
    // The bounding box of the eight moved corners; unset stays unset.
    void TransformBox(ZevGeomBox3& out, const ZevGeomBox3& box) const;
    ZevGeomBox3 TransformBox(const ZevGeomBox3& box) const;

    // ---- builders (post-multiplying)
    void Translate(double a, double b, double c);
    void Translate(const ZevGeomPoint3& vector);
    void Scale(double scale);
    void Scale(double a, double b, double c);
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);
    // Counter-clockwise about a unit axis through the coordinate origin.
    void RotateAxis(double angle, const ZevGeomPoint3& unitAxis);
    // About the line's direction, through its origin.
    void RotateAboutLine(double angle, const ZevGeomLine3& line);
    // The rotation that turns direction a onto direction b; nothing when
    // they coincide, a half turn about a perpendicular when opposite.
    void RotateBetween(const ZevGeomDirection3& a, const ZevGeomDirection3& b);
    // Mirror in the plane.
    void Reflect(const ZevGeomPlane3& plane);

    // ---- inversion
    // In place by Gauss-Jordan elimination with partial pivoting. False,
    // and nothing changed, when a pivot falls below 1e-12 or an entry is
    // not finite.
    bool Invert();
    // In place by the adjugate over the determinant; false and unchanged
    // when |determinant| < 1e-12 or an entry is not finite.
    bool InvertByCofactors();
    // An inverted copy, or an unchanged copy when inversion fails.
    ZevGeomAffine3 Inverse() const;
    // Transposes the linear part; translation 0.
    void TransposeLinear();
    // The transpose of the inverse linear part, translation 0, ok true; an
    // unchanged copy with ok false when the linear part cannot be inverted.
    ZevGeomAffine3 NormalMatrix(bool& ok) const;
    // The normal matrix, negated when ok and the determinant is negative.
    ZevGeomAffine3 OrientedNormalMatrix(bool& ok) const;

private:
    bool IsFinite() const;
    // The linear part applied to a vector.
    ZevGeomPoint3 Linear(const ZevGeomPoint3& vector) const
    {
        return mXAxis * vector.x + mYAxis * vector.y + mZAxis * vector.z;
    }
    // The translation and inverse linear part become -(R^-1 t) and R^-1.
    void SetInverse(const ZevGeomPoint3& xAxis, const ZevGeomPoint3& yAxis, const ZevGeomPoint3& zAxis);
    // The normal of a plane or frame through a normal matrix; invalid
    // when there is none (ok false).
    static ZevGeomDirection3 TransformNormal(const ZevGeomDirection3& normal, const ZevGeomAffine3& normalMatrix,
                                             bool ok);
    void TransformPlaneThrough(ZevGeomPlane3& out, const ZevGeomPlane3& plane, const ZevGeomAffine3& normalMatrix,
                               bool ok) const;
    void TransformFrameThrough(ZevGeomFrame3& out, const ZevGeomFrame3& frame, const ZevGeomAffine3& normalMatrix,
                               bool ok) const;

    ZevGeomPoint3 mXAxis{1.0, 0.0, 0.0};
    ZevGeomPoint3 mYAxis{0.0, 1.0, 0.0};
    ZevGeomPoint3 mZAxis{0.0, 0.0, 1.0};
    ZevGeomPoint3 mTranslation;
};

// Exact comparison of all twelve entries (a NaN entry is unequal).
bool operator==(const ZevGeomAffine3& a, const ZevGeomAffine3& b);
inline bool operator!=(const ZevGeomAffine3& a, const ZevGeomAffine3& b) { return !(a == b); }
// Copying forms of Add, Subtract and MultiplyScalar.
ZevGeomAffine3 operator+(const ZevGeomAffine3& a, const ZevGeomAffine3& b);
ZevGeomAffine3 operator-(const ZevGeomAffine3& a, const ZevGeomAffine3& b);
ZevGeomAffine3 operator*(const ZevGeomAffine3& a, double scale);
