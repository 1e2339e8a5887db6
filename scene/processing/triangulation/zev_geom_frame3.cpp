/*
 * Builds and compares frames made of an origin, a normal and two in-plane vectors. Construction
 * passes through Orthogonalize, which keeps the normal and u and replaces v by its part at right
 * angles to both. Make must therefore set the normal before that call.
 */
#include "scene/processing/triangulation/zev_geom_frame3.h"

#include "scene/processing/triangulation/zev_geom_anchored_moves.h"
#include "scene/processing/triangulation/zev_geom_tolerance.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

ZevGeomFrame3::ZevGeomFrame3(const ZevGeomPoint3& originValue, const ZevGeomDirection3& normalValue,
                             const ZevGeomPoint3& uValue, const ZevGeomPoint3& vValue, bool rescale)
    : origin(originValue), normal(normalValue), u(uValue), v(vValue)
{
    Orthogonalize(rescale);
}

ZevGeomFrame3 ZevGeomFrame3::Through(const ZevGeomPoint3& o, const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    ZevGeomFrame3 frame;
    // Both vectors run from o, and v takes the length of u, so b settles only the plane and the
    // side on which v lies.
    frame.Make(o, a - o, b - o, true);
    return frame;
}

void ZevGeomFrame3::Orthogonalize(bool rescale)
{
    const ZevGeomDirection3 across(ZevGeomCross(normal, u));
    // Projects v on the unit vector across. With normal (0, 0, 1), u (2, 0, 0) and v (1, 3, 0),
    // across is (0, 1, 0) and v becomes (0, 3, 0), then (0, 2, 0) if rescaled. A negative dot
    // product keeps v on its own side; if u is parallel to the normal, across is zero and v
    // collapses.
    v = across.ToPoint() * ZevGeomDot(v, across);
    if (!rescale)
        return;
    // A v that collapsed has no direction to give the length of u.
    const double length = v.Length();
    if (length >= ZevGeomTolerance::Zero())
        v = v * (u.Length() / length);
}

void ZevGeomFrame3::Make(const ZevGeomPoint3& originValue, const ZevGeomPoint3& uValue, const ZevGeomPoint3& vValue,
                         bool rescale)
{
    origin = originValue;
    normal.Make(ZevGeomCross(uValue, vValue));
    u = uValue;
    v = vValue;
    Orthogonalize(rescale);
}

bool ZevGeomFrame3::IsWithin(const ZevGeomFrame3& other) const
{
    const double tolerance = ZevGeomTolerance::Zero();
    return ZevGeomAreParallel(normal, other.normal, ZevGeomTolerance::AngularCosine()) &&
           origin.IsWithin(other.origin, tolerance) && u.IsWithin(other.u, tolerance) &&
           v.IsWithin(other.v, tolerance);
}

ZevGeomFrame3 ZevGeomFrame3::Reversed() const
{
    ZevGeomFrame3 reversed = ZevGeomReversedDirection<ZevGeomFrame3, &ZevGeomFrame3::normal>(*this);
    // Negating both the normal and u leaves their cross product unchanged, so v still fits and
    // needs no new orthogonalization.
    reversed.u = -u;
    return reversed;
}

bool operator==(const ZevGeomFrame3& a, const ZevGeomFrame3& b)
{
    // Exact comparison; the normals are matched by components, without their valid flags.
    return a.origin == b.origin && a.normal == b.normal && a.u == b.u && a.v == b.v;
}

ZevGeomFrame3 operator+(const ZevGeomFrame3& frame, const ZevGeomPoint3& offset)
{
    return ZevGeomMovedAnchor<ZevGeomFrame3, &ZevGeomFrame3::origin>(frame, offset);
}

ZevGeomFrame3 operator-(const ZevGeomFrame3& frame, const ZevGeomPoint3& offset) { return frame + -offset; }
