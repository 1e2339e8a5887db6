/*
 * Groups a flat, ordered list of connected boundaries into trim regions and hands control point
 * access on to the connected surface. mRegionEnds holds indices into that list, so connections and
 * table have to change together: AddBoundary extends both, ClearBoundaries empties both, and
 * RebuildRegions derives the table again from the list. Callers open a region with BeginTrimRegion
 * and then add its outer boundary first, followed by the inner ones.
 */
#include "scene/geometry/zev_trim_nurbs_surface.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_nurbs_surface.h"

namespace {
ZevCriteria Boundaries() { return ZevCriteria::ObjectType(ZevBoundary::ClassId); }
ZevCriteria Surfaces() { return ZevCriteria::ObjectType(ZevNurbsSurface::ClassId); }
} // namespace

ZevObject& ZevTrimNurbsSurface::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const ZevTrimNurbsSurface& source = static_cast<const ZevTrimNurbsSurface&>(other);
    // The old boundaries go first, while the table still describes them.
    ClearBoundaries();
    ZevGeometry::Copy(other);
    mFlipNormals = source.mFlipNormals;
    // The table is rebuilt from the clones, so it never names a boundary
    // the copy lacks.
    CopyBoundaries(source);
    // Also covers a source without regions, where CopyBoundaries never touches the flag.
    mNewRegion = true;
    return *this;
}

void ZevTrimNurbsSurface::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    mFlipNormals = false;
    mNewRegion = true;
    mRegionEnds.Clear();
}

void ZevTrimNurbsSurface::SetNurbsSurface(ZevNurbsSurface* surface)
{
    // GetNurbsSurface returns the first surface source, so old ones must be gone before the new
    // one is connected. The break ends the loop when a disconnect fails, which would otherwise
    // find the same surface forever. Null just detaches.
    while (ZevNurbsSurface* old = GetNurbsSurface())
        if (!GetRootProperty().DisconnectSrcObject(old))
            break;
    if (surface)
        GetRootProperty().ConnectSrcObject(surface, 0);
}

ZevNurbsSurface* ZevTrimNurbsSurface::GetNurbsSurface() const
{
    if (GetRootProperty().GetSrcObjectCount(Surfaces()) == 0)
        return nullptr;
    return static_cast<ZevNurbsSurface*>(GetRootProperty().GetSrcObject(Surfaces(), 0));
}

void ZevTrimNurbsSurface::StartRegion()
{
    const int count = mRegionEnds.GetCount();
    // The new region holds one boundary: an empty table becomes {0}, and {2} becomes {2, 3}.
    mRegionEnds.Add(count == 0 ? 0 : mRegionEnds[count - 1] + 1);
}

bool ZevTrimNurbsSurface::AddBoundary(ZevBoundary* boundary)
{
    if (!boundary || !boundary->OuterBoundary.IsValid())
        return false;
    // Connecting comes before any change to the table or flags, so a refused connection leaves the
    // grouping as it was and mNewRegion still set for the next attempt.
    if (!GetRootProperty().ConnectSrcObject(boundary, 0))
        return false;
    // With no region yet the boundary starts one, whatever the flag says.
    const bool starts = mNewRegion || mRegionEnds.GetCount() == 0;
    // The flag is written to match the grouping, because RebuildRegions later relies on it. Three
    // boundaries, BeginTrimRegion, then two more give the ends {2, 4}, with the first and fourth
    // marked as outer.
    boundary->OuterBoundary.Set(starts);
    if (starts)
        StartRegion();
    else
        ++mRegionEnds[mRegionEnds.GetCount() - 1];
    mNewRegion = false;
    return true;
}

int ZevTrimNurbsSurface::GetBoundaryCount(int region) const
{
    if (region < 0 || region >= mRegionEnds.GetCount())
        return -1;
    // With ends {2, 4}, region 0 has 2 + 1 = 3 boundaries and region 1 has 4 - 2 = 2.
    return region == 0 ? mRegionEnds[0] + 1 : mRegionEnds[region] - mRegionEnds[region - 1];
}

ZevBoundary* ZevTrimNurbsSurface::GetBoundary(int index, int region) const
{
    if (region < 0 || region >= mRegionEnds.GetCount())
        return nullptr;
    // With ends {2, 4}, index 1 of region 1 is source 1 + 2 + 1 = 4. Keep index below
    // GetBoundaryCount(region); GetBoundaryAt checks it against the whole list, not the region.
    return GetBoundaryAt(region == 0 ? index : index + mRegionEnds[region - 1] + 1);
}

int ZevTrimNurbsSurface::BoundarySourceCount() const { return GetRootProperty().GetSrcObjectCount(Boundaries()); }

ZevBoundary* ZevTrimNurbsSurface::GetBoundaryAt(int index) const
{
    if (index < 0 || index >= BoundarySourceCount())
        return nullptr;
    return static_cast<ZevBoundary*>(GetRootProperty().GetSrcObject(Boundaries(), index));
}

void ZevTrimNurbsSurface::ClearBoundaries()
{
    // Runs from the last boundary to the first, so that removing one does not shift the indices of
    // those still to be visited.
    for (int region = GetTrimRegionCount() - 1; region >= 0; --region)
        for (int i = GetBoundaryCount(region) - 1; i >= 0; --i)
            if (ZevBoundary* boundary = GetBoundary(i, region))
                boundary->Destroy();
    mRegionEnds.Clear();
}

void ZevTrimNurbsSurface::CopyBoundaries(const ZevTrimNurbsSurface& other)
{
    for (int region = 0; region < other.GetTrimRegionCount(); ++region) {
        BeginTrimRegion();
        for (int i = 0; i < other.GetBoundaryCount(region); ++i) {
            const ZevBoundary* boundary = other.GetBoundary(i, region);
            ZevObject* clone = boundary ? boundary->Clone(0) : nullptr;
            const bool isBoundary = clone && clone->GetClassId().Is(ZevBoundary::ClassId);
            // AddBoundary refuses null, so a boundary that could not be cloned is skipped, and the
            // next one added takes its place, as the outer one if the region has none yet.
            AddBoundary(isBoundary ? static_cast<ZevBoundary*>(clone) : nullptr);
        }
        EndTrimRegion();
    }
}

// Depends on source order: flags true, false, true, false, false give the ends {1, 4}. The first
// source is made outer if it is not, since a region cannot begin with an inner boundary.
void ZevTrimNurbsSurface::RebuildRegions()
{
    mRegionEnds.Clear();
    const int count = BoundarySourceCount();
    for (int i = 0; i < count; ++i) {
        ZevBoundary* boundary = GetBoundaryAt(i);
        if (!boundary || !boundary->OuterBoundary.IsValid())
            continue;
        if (i == 0) {
            if (!boundary->OuterBoundary.Get())
                boundary->OuterBoundary.Set(true);
            StartRegion();
        } else if (boundary->OuterBoundary.Get() || mRegionEnds.GetCount() == 0) {
            StartRegion();
        } else {
            ++mRegionEnds[mRegionEnds.GetCount() - 1];
        }
    }
}

// A call with one argument lands here, so IsValid(2) sets mustClosed and does not ask about region
// 2. Without regions the result is true.
bool ZevTrimNurbsSurface::IsValid(bool mustClosed) const
{
    for (int region = 0; region < GetTrimRegionCount(); ++region)
        if (!IsValid(region, mustClosed))
            return false;
    return true;
}

bool ZevTrimNurbsSurface::IsValid(int region, bool mustClosed) const
{
    const int count = GetBoundaryCount(region);
    // Also catches the -1 that GetBoundaryCount returns for a region out of range.
    if (count < 1)
        return false;
    const ZevBoundary* first = GetBoundary(0, region);
    // Direction is tested for the outer boundary alone; the inner ones need only pass their own
    // IsValid.
    if (!first || !first->IsCounterClockwise())
        return false;
    for (int i = 0; i < count; ++i) {
        const ZevBoundary* boundary = GetBoundary(i, region);
        if (!boundary || !boundary->IsValid(mustClosed))
            return false;
    }
    return GetNurbsSurface() != nullptr;
}

int ZevTrimNurbsSurface::GetControlPointsCount() const
{
    const ZevNurbsSurface* surface = GetNurbsSurface();
    return surface ? surface->GetControlPointsCount() : 0;
}

ZevVector4* ZevTrimNurbsSurface::GetControlPoints(ZevStatus* status)
{
    // Cleared first, so a code from an earlier call does not survive a success.
    if (status)
        status->Clear();
    ZevNurbsSurface* surface = GetNurbsSurface();
    if (!surface) {
        if (status)
            status->SetCode(1);
        return nullptr;
    }
    return surface->GetControlPoints();
}

void ZevTrimNurbsSurface::SetControlPointAt(const ZevVector4& point, const ZevVector4& normal, int index, bool)
{
    if (ZevNurbsSurface* surface = GetNurbsSurface())
        surface->ZevGeometryBase::SetControlPointAt(point, normal, index, false);
}
