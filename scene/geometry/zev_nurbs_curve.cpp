/*
 * Sizes, copies, classifies and samples NURBS curves. Order, form and number of control points
 * together fix how many knots a curve needs, so the order goes in before InitControlPoints with a
 * form allocates them. The classifying methods and TessellateCurve compare that need with the
 * knots actually held before they index the vector. TessellateCurve turns the curve into points
 * through the evaluator, and TessellateToLine wraps those points in a line object.
 */
#include "scene/geometry/zev_nurbs_curve.h"

#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_nurbs_grid.h"
#include "scene/processing/zev_nurbs_curve_evaluation.h"

#include <cmath>

ZevObject& ZevNurbsCurve::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const ZevNurbsCurve& source = static_cast<const ZevNurbsCurve&>(other);
    Reset();
    mOrder = source.mOrder;
    mStep = source.mStep;
    mDimension = source.mDimension;
    // The order must already be in place here: 4 open points of order 4 need 8 knots, while the -1
    // left by Reset would size for 3.
    InitControlPoints(source.GetControlPointsCount(), source.mForm);
    // Replaces the freshly sized vector whole, so the copy takes the source's knots even when
    // their number no longer fits its order.
    mKnots = source.mKnots;
    ZevGeometry::Copy(other);
    mRational = source.mRational; // a copy keeps the flag
    return *this;
}

void ZevNurbsCurve::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    Reset();
}

void ZevNurbsCurve::Destruct(bool recursive)
{
    Reset();
    ZevGeometry::Destruct(recursive);
}

void ZevNurbsCurve::InitControlPoints(int count, EType form)
{
    if (count < 0)
        return;
    // Stored before the knots are sized, because GetKnotCount reads the form as well as the new
    // number of control points.
    mForm = form;
    ZevGeometry::InitControlPoints(count);
    mKnots.Clear();
    const int knots = GetKnotCount();
    // The sum can be negative: no points at the unset order -1 give -1, and the vector then stays
    // empty.
    if (knots > 0)
        mKnots.Resize(knots);
}

// Leaves the control points alone and touches the curve's own fields. Order -1 means unset, and
// TessellateCurve gives nothing for it.
void ZevNurbsCurve::Reset()
{
    mKnots.Clear();
    mRational = true;
    mForm = eOpen;
    mOrder = -1;
    mDimension = 3;
    mStep = 16;
}

// Four points of order 4 need 8 knots open, 9 closed and 11 periodic. An unknown form counts as
// open.
int ZevNurbsCurve::GetKnotCount() const
{
    const int n = GetControlPointsCount();
    switch (mForm) {
    case eClosed:
        return n + mOrder + 1;
    case ePeriodic:
        return n + 2 * mOrder - 1;
    default:
        return n + mOrder;
    }
}

int ZevNurbsCurve::GetSpanCount() const
{
    const int n = GetControlPointsCount();
    if (n == 0)
        return -1;
    switch (mForm) {
    case eClosed:
        return n - mOrder + 2;
    case ePeriodic:
        return n;
    default:
        return n - mOrder + 1;
    }
}

// Decided from the weights themselves; the stored rational flag plays no part.
bool ZevNurbsCurve::IsRational() const
{
    return ZevHasRationalWeights(*this);
}

// Leaves out the first and last knot and wants the rest in runs of order - 1 equal values. Seven
// open points of order 4 have 11 knots: 9 remain, in runs at 1-3, 4-6 and 7-9. Values are compared
// exactly, and neighbouring runs are not compared with each other.
bool ZevNurbsCurve::IsBezier() const
{
    const int count = GetKnotCount();
    if (mOrder < 2 || (count - 2) % (mOrder - 1) != 0 || mKnots.GetCount() < count)
        return false;
    for (int group = 1; group + mOrder - 1 <= count - 1; group += mOrder - 1)
        for (int i = group + 1; i < group + mOrder - 1; ++i)
            if (mKnots[i] != mKnots[group])
                return false;
    return true;
}

// The first order knots must be equal, and so must the last: 0 0 0 0 1 1 1 1 passes for order 4.
// The comparison is exact, without the tolerance CheckKnots uses for surfaces.
bool ZevNurbsCurve::IsClamped() const
{
    const int count = GetKnotCount();
    if (count <= 0 || mOrder <= 0 || mKnots.GetCount() < count || count < mOrder)
        return false;
    for (int i = 1; i < mOrder; ++i)
        if (mKnots[i] != mKnots[0] || mKnots[count - 1 - i] != mKnots[count - 1])
            return false;
    return true;
}

int ZevNurbsCurve::TessellateCurve(ZevArray<ZevVector4>& points, int resolution) const
{
    const int n = GetControlPointsCount();
    const int knotCount = GetKnotCount();
    // An order-1 curve would need a knot past the end; knots sized for
    // another order are not read at all.
    if (mOrder < 2 || n == 0 || resolution <= 0 || mKnots.GetCount() != knotCount)
        return 0;
    const int degree = mOrder - 1;
    // A closed curve runs over its first point once more, a periodic one over degree points more.
    // In each form the knot count is this number plus the order.
    const int evaluated = mForm == eClosed ? n + 1 : mForm == ePeriodic ? n + degree : n;
    const int wrap = static_cast<int>(mForm);
    // The walk stops at knots[evaluated], the end of the curve's range. For 4 open points of order
    // 4 that is knot 4, so the repeated end knots after it add no samples.
    const int limit = evaluated + 1 < knotCount ? evaluated + 1 : knotCount;
    const double* knots = mKnots.GetArray();
    const ZevVector4* controlPoints = const_cast<ZevNurbsCurve*>(this)->GetControlPoints();
    int appended = 0;
    int index = 0;
    while (index < limit) {
        // Equal knots are stepped over as one, since an interval of no length would repeat the
        // same point.
        int next = index + 1;
        while (next < limit && knots[next] == knots[index])
            ++next;
        const double start = knots[index];
        const double end = next < knotCount ? knots[next] : start;
        // The final knot gets one sample to close the curve. With knots 0 0 0 0 1 1 1 1 and
        // resolution 10, the interval gives 0 to 0.9 and the last knot gives 1: 11 samples.
        const int samples = index == limit - 1 ? 1 : resolution;
        for (int j = 0; j < samples; ++j) {
            // The interval's end is left out, because the next interval starts with it.
            const double u = j * (end - start) / samples + start;
            if (u < 0.0)
                continue;
            ZevVector4 point;
            ZevEvaluateNurbsCurvePoint(evaluated, n, wrap, degree, u, knots, controlPoints, point);
            // A negative fourth component marks a sample to drop, so the result can be smaller
            // than the resolution suggests.
            if (point[3] < 0.0)
                continue;
            // Counts just the points the array took, so the result matches its growth.
            if (points.Add(point) >= 0)
                ++appended;
        }
        index = next;
    }
    return appended;
}

ZevLine* ZevNurbsCurve::TessellateToLine(int resolution) const
{
    ZevArray<ZevVector4> samples;
    const int count = TessellateCurve(samples, resolution);
    if (count == 0 || !GetManagerInterface())
        return nullptr;
    ZevLine* line = ZevLine::Create(GetManagerInterface(), GetName());
    if (!line)
        return nullptr;
    line->InitControlPoints(count);
    line->SetIndexArraySize(count);
    for (int i = 0; i < count; ++i) {
        line->SetControlPointAt(samples[i], i);
        line->SetPointIndexAt(i, i);
    }
    // One end point at the last index makes a single run of all the samples.
    line->AddEndPoint(count - 1);
    return line;
}
