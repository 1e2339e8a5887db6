/*
 * Does the knot and span arithmetic for one surface direction, checks knot vectors, and sizes the
 * U and V vectors of a grid. Init reads the orders already stored, so they must be set before it.
 */
#include "scene/geometry/zev_nurbs_grid.h"

#include "scene/geometry/zev_geometry_base.h"

#include <climits>
#include <initializer_list>
#include <cmath>

int ZevNurbsDirection::GetKnotCount() const
{
    switch (form) {
    case 0:
        return count + 2 * order - 1;
    case 1:
        return count + order + 1;
    default:
        return count + order;
    }
}

int ZevNurbsDirection::GetSpanCount() const
{
    switch (form) {
    case 0:
        return count;
    case 1:
        return count - order + 2;
    default:
        return count - order + 1;
    }
}

// Each knot is compared with the order knots after it. At order 4, five equal knots make equal
// reach 5 and fail. Knots held beyond the needed count are not looked at.
bool ZevNurbsDirection::CheckKnots() const
{
    const int m = GetKnotCount();
    if (m > knots.GetCount())
        return false;
    for (int i = 0; i <= m - order - 1; ++i) {
        int equal = 1;
        for (int j = i + 1; j <= i + order && j < m; ++j) {
            if (knots[j] < knots[i])
                return false;
            if (std::fabs(knots[j] - knots[i]) < 1e-6)
                ++equal;
        }
        if (equal > order)
            return false;
    }
    return true;
}

void ZevNurbsDirection::Reset()
{
    count = order = step = 0;
    form = 2;
    knots.Clear();
}

// Dividing avoids the overflow that multiplying could cause: for 46341 x 46341 the limit is 46340,
// so the grid is refused. The zero test comes first to keep the division valid.
bool ZevNurbsGrid::CountsFit(int uCount, int vCount)
{
    return uCount >= 0 && vCount >= 0 && (uCount == 0 || vCount <= INT_MAX / uCount);
}

void ZevNurbsGrid::Init(int uCount, int uForm, int vCount, int vForm)
{
    u.count = uCount;
    u.form = uForm;
    v.count = vCount;
    v.form = vForm;
    for (ZevNurbsDirection* direction : {&u, &v}) {
        // Emptied first, so a direction that needs no knots ends with none instead of its old
        // ones.
        direction->knots.Clear();
        const int knots = direction->GetKnotCount();
        if (knots > 0)
            direction->knots.Resize(knots);
    }
}

void ZevNurbsGrid::Reset()
{
    u.Reset();
    v.Reset();
    surfaceMode = 4;
    flipUV = flipLinks = false;
}

void ZevNurbsGrid::CopyFrom(const ZevNurbsGrid& other)
{
    // Takes the knot vectors as they are, even where their length differs from the count the order
    // asks for.
    u = other.u;
    v = other.v;
    surfaceMode = other.surfaceMode;
    flipUV = other.flipUV;
    flipLinks = other.flipLinks;
}

bool ZevHasRationalWeights(const ZevGeometryBase& geometry)
{
    const int count = geometry.GetControlPointsCount();
    for (int i = 0; i < count; ++i)
        if (std::fabs(geometry.GetControlPointAt(i)[3] - 1.0) > 1e-6)
            return true;
    return false;
}
