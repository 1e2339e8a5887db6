/*
 * Treats the curves connected to the root property as one loop and answers geometric questions
 * about it from their control points, not from evaluated curves. Curve order matters: the end of
 * each curve is taken to lead to the start of the next, and the last back to the first. The inside
 * test counts crossings through LineSegmentIntersect, and ComputePointInBoundary uses that test to
 * choose a side. The boundary destroys its curves on ClearCurves and works with clones when it
 * copies another.
 */
#include "scene/geometry/zev_boundary.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/model/zev_class_property.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Filters by class, so indices and counts refer to curves alone even if the root property has
// other sources.
ZevCriteria Curves() { return ZevCriteria::ObjectType(ZevNurbsCurve::ClassId); }

// True for parallel directions, with a tolerance of 1e-6 per component: (1, 0, 0) matches (-1, 0,
// 0). Two zero vectors also match.
bool SameOrOpposite(const double a[3], const double b[3])
{
    bool same = true;
    bool opposite = true;
    for (int i = 0; i < 3; ++i) {
        same = same && std::fabs(a[i] - b[i]) <= 1e-6;
        opposite = opposite && std::fabs(a[i] + b[i]) <= 1e-6;
    }
    return same || opposite;
}

void UnitDirection(const ZevVector4& from, const ZevVector4& to, double out[3])
{
    double length = 0.0;
    for (int i = 0; i < 3; ++i) {
        out[i] = to[i] - from[i];
        length += out[i] * out[i];
    }
    length = std::sqrt(length);
    // Equal points have no direction; the zeros are left as they are instead of being divided by
    // zero.
    if (length > 0.0)
        for (int i = 0; i < 3; ++i)
            out[i] /= length;
}

// The limits may come in either order and both belong to the range.
bool Within(double value, double a, double b) { return value >= std::min(a, b) && value <= std::max(a, b); }

} // namespace

ZevObject& ZevBoundary::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    // Own curves go before the clones arrive, or the loop would hold both sets.
    ClearCurves();
    ZevGeometry::Copy(other);
    CopyCurves(static_cast<const ZevBoundary&>(other));
    return *this;
}

void ZevBoundary::ConstructProperties(bool forceSet)
{
    ZevGeometryBase::ConstructProperties(forceSet);
    OuterBoundary = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "OuterBoundary", forceSet, false);
}

bool ZevBoundary::AddCurve(ZevNurbsCurve* curve)
{
    return GetRootProperty().ConnectSrcObject(curve, 0);
}

int ZevBoundary::GetCurveCount() const { return GetRootProperty().GetSrcObjectCount(Curves()); }

ZevNurbsCurve* ZevBoundary::GetCurve(int index) const
{
    // Also covers an empty boundary, where a caller asking for count - 1 passes -1 and gets null.
    if (index < 0 || index >= GetCurveCount())
        return nullptr;
    return static_cast<ZevNurbsCurve*>(GetRootProperty().GetSrcObject(Curves(), index));
}

void ZevBoundary::ClearCurves()
{
    // Going backwards keeps the lower indices valid while the list shrinks.
    for (int i = GetCurveCount() - 1; i >= 0; --i)
        if (ZevNurbsCurve* curve = GetCurve(i))
            curve->Destroy();
}

void ZevBoundary::CopyCurves(const ZevBoundary& other)
{
    const int count = other.GetCurveCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* clone = other.GetCurve(i)->Clone(0);
        if (clone && clone->GetClassId().Is(ZevNurbsCurve::ClassId))
            AddCurve(static_cast<ZevNurbsCurve*>(clone));
    }
}

bool ZevBoundary::IsValid(bool mustClosed) const
{
    const int count = GetCurveCount();
    if (count == 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (GetCurve(i)->GetDimension() != 2)
            return false;
    // A single curve must close on itself, even when mustClosed is false.
    if (count == 1)
        return GetCurve(0)->GetForm() != ZevNurbsCurve::eOpen;
    for (int i = 0; i < count; ++i)
        if (GetCurve(i)->GetForm() != ZevNurbsCurve::eOpen)
            return false;
    if (!mustClosed)
        return true;
    for (int j = 0; j < count; ++j) {
        const ZevNurbsCurve* curve = GetCurve(j);
        // The modulo pairs the last curve with the first: of three curves, number 2 is checked
        // against number 0.
        const ZevNurbsCurve* next = GetCurve((j + 1) % count);
        // Without clamping, a curve need not reach its end control points, so comparing them would
        // say nothing about a gap.
        if (!curve->IsClamped() || !next->IsClamped())
            continue;
        const ZevVector4 last = curve->GetControlPointAt(curve->GetControlPointsCount() - 1);
        if (!(last == next->GetControlPointAt(0)))
            return false;
    }
    return true;
}

// Joins all control points into one polygon and looks at its turn at the point with the largest x,
// which is a convex corner. No points, or all on one vertical line, give false.
bool ZevBoundary::IsCounterClockwise() const
{
    ZevArray<ZevVector4> points;
    const int curves = GetCurveCount();
    for (int c = 0; c < curves; ++c) {
        const ZevNurbsCurve* curve = GetCurve(c);
        for (int i = 0; i < curve->GetControlPointsCount(); ++i)
            points.Add(curve->GetControlPointAt(i));
    }
    const int n = points.GetCount();
    if (n == 0)
        return false;
    int extreme = 0;
    for (int i = 1; i < n; ++i)
        if (points[i][0] > points[extreme][0])
            extreme = i;
    const double x = points[extreme][0];
    int previous = extreme;
    int next = extreme;
    // Skips neighbours at the same x, such as the doubled point where two curves meet. The step
    // limit ends the walk when every point has that x.
    for (int step = 0; step < n && points[previous][0] == x; ++step)
        previous = (previous + n - 1) % n;
    for (int step = 0; step < n && points[next][0] == x; ++step)
        next = (next + 1) % n;
    if (points[previous][0] == x && points[next][0] == x)
        return false;
    const double ax = points[previous][0] - x;
    const double ay = points[previous][1] - points[extreme][1];
    const double bx = points[next][0] - x;
    const double by = points[next][1] - points[extreme][1];
    // The sign of the cross product gives the turn. For the square (0,0), (1,0), (1,1), (0,1) the
    // corner is (1,0), with neighbours (0,0) and (0,1): -1 * 1 - 0 * -1 = -1, so it is
    // counter-clockwise.
    return ax * by - ay * bx <= 0.0;
}

bool ZevBoundary::LineSegmentIntersect(const ZevVector4& p1, const ZevVector4& p2, const ZevVector4& p3,
                                       const ZevVector4& p4)
{
    double d1[3];
    double d2[3];
    UnitDirection(p1, p2, d1);
    UnitDirection(p3, p4, d2);
    // Parallel segments are refused even when they overlap. This also keeps the slope difference
    // used as divisor below away from zero.
    if (SameOrOpposite(d1, d2))
        return false;
    const bool firstVertical = std::fabs(p2[0] - p1[0]) <= DBL_EPSILON;
    const bool secondVertical = std::fabs(p4[0] - p3[0]) <= DBL_EPSILON;
    // A vertical segment has no slope; the 0.0 is only a filler, and the branches below take x
    // from that segment and y from the other line.
    const double m1 = firstVertical ? 0.0 : (p2[1] - p1[1]) / (p2[0] - p1[0]);
    const double c1 = p1[1] - m1 * p1[0];
    const double m2 = secondVertical ? 0.0 : (p4[1] - p3[1]) / (p4[0] - p3[0]);
    const double c2 = p3[1] - m2 * p3[0];
    double a;
    double b;
    if (firstVertical) {
        a = p2[0];
        b = m2 * a + c2;
    } else if (secondVertical) {
        a = p4[0];
        b = m1 * a + c1;
    } else {
        // Where y = m1 x + c1 meets y = m2 x + c2. For (0,0)-(2,2) and (0,2)-(2,0) this is (2 - 0)
        // / (1 + 1) = 1, and b is 1 too.
        a = (c2 - c1) / (m1 - m2);
        b = m2 * a + c2;
    }
    // The lines meet somewhere in any case; the point counts only if it lies on both segments, end
    // points included.
    return Within(a, p1[0], p2[0]) && Within(a, p3[0], p4[0]) && Within(b, p1[1], p2[1]) && Within(b, p3[1], p4[1]);
}

bool ZevBoundary::IsPointInControlHull(const ZevVector4& point) const
{
    int crossings = 0;
    const int curves = GetCurveCount();
    for (int c = 0; c < curves; ++c) {
        const ZevNurbsCurve* curve = GetCurve(c);
        for (int k = 1; k < curve->GetControlPointsCount(); ++k) {
            const ZevVector4 a = curve->GetControlPointAt(k - 1);
            const ZevVector4 b = curve->GetControlPointAt(k);
            // One unit above the highest of the three y values, so the finite segment acts as an
            // endless ray for this edge.
            const ZevVector4 top(point[0], std::max({point[1], a[1], b[1]}) + 1.0, 0.0, 0.0);
            const bool vertical = std::fabs(a[0] - b[0]) <= DBL_EPSILON;
            // A vertical edge is parallel to the ray and never counts as an intersection, so it is
            // added separately when the point lies on it.
            if (LineSegmentIntersect(point, top, a, b) ||
                (vertical && std::fabs(a[0] - point[0]) <= DBL_EPSILON && Within(point[1], a[1], b[1])))
                ++crossings;
        }
    }
    return crossings % 2 == 1;
}

// Steps 0.01 away from the loop's start along the bisector of the two edges that meet there. An
// empty boundary, or an end curve with fewer than two points, gives a default vector.
ZevVector4 ZevBoundary::ComputePointInBoundary() const
{
    const ZevNurbsCurve* first = GetCurve(0);
    const ZevNurbsCurve* last = GetCurve(GetCurveCount() - 1);
    if (!first || first->GetControlPointsCount() < 2 || last->GetControlPointsCount() < 2)
        return ZevVector4();
    const int lastCount = last->GetControlPointsCount();
    const ZevVector4 c0 = first->GetControlPointAt(0);
    double d1[3];
    double d2[3];
    UnitDirection(c0, first->GetControlPointAt(1), d1);
    // Runs backwards from the end of the loop, so both directions point away from the shared
    // corner.
    UnitDirection(last->GetControlPointAt(lastCount - 1), last->GetControlPointAt(lastCount - 2), d2);
    double direction[3] = {(d1[0] + d2[0]) / 2, (d1[1] + d2[1]) / 2, (d1[2] + d2[2]) / 2};
    // In a square with edges (1, 0) and (0, 1) at the corner, the mean (0.5, 0.5) becomes about
    // (0.707, 0.707), a step of 0.00707 on each axis.
    UnitDirection(ZevVector4(0, 0, 0, 0), ZevVector4(direction[0], direction[1], direction[2], 0), direction);
    // On a straight run the two directions cancel out or coincide and the bisector is of no use,
    // so a perpendicular replaces it: (1, 0) gives (0, 1).
    if (SameOrOpposite(d1, d2)) {
        if (std::fabs(d1[0]) <= DBL_EPSILON) {
            direction[0] = 1.0, direction[1] = 0.0, direction[2] = 0.0;
        } else {
            direction[0] = -d1[1];
            direction[1] = d1[0];
        }
    }
    const ZevVector4 inside(c0[0] + 0.01 * direction[0], c0[1] + 0.01 * direction[1], c0[2] + 0.01 * direction[2],
                            c0[3]);
    if (IsPointInControlHull(inside))
        return inside;
    // If the first side is not inside, the opposite one is returned without a test of its own.
    return ZevVector4(c0[0] - 0.01 * direction[0], c0[1] - 0.01 * direction[1], c0[2] - 0.01 * direction[2], c0[3]);
}
