#pragma once

// A NURBS surface cut by boundaries in its parameter space. Boundaries are
// sources of the root property, grouped into trim regions (an outer
// boundary, then inner ones) by a table of each region's last boundary
// index; the untrimmed surface is the first NURBS surface source and owns
// the control points.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_geometry.h"

class ZevBoundary;
class ZevNurbsSurface;

class ZevTrimNurbsSurface : public ZevRegisteredClass<ZevTrimNurbsSurface, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Brings clones of the other's boundaries, regrouped as the other's.
    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    int GetAttributeType() const override { return eTrimNurbsSurface; }

    void SetNurbsSurface(ZevNurbsSurface* surface);
    ZevNurbsSurface* GetNurbsSurface() const;

    void BeginTrimRegion() { mNewRegion = true; }
    void EndTrimRegion() { mNewRegion = true; }
    bool AddBoundary(ZevBoundary* boundary);
    int GetTrimRegionCount() const { return mRegionEnds.GetCount(); }
    // -1 for a region out of range.
    int GetBoundaryCount(int region = 0) const;
    ZevBoundary* GetBoundary(int index, int region = 0) const;
    ZevBoundary* GetBoundaryAt(int index) const;
    // Destroys every boundary and empties the region table.
    void ClearBoundaries();
    void CopyBoundaries(const ZevTrimNurbsSurface& other);
    // Regroups the boundary sources by their "OuterBoundary" flags.
    void RebuildRegions();

    bool IsValid(bool mustClosed = true) const;
    bool IsValid(int region, bool mustClosed) const;

    void SetFlipNormals(bool flip) { mFlipNormals = flip; }
    bool GetFlipNormals() const { return mFlipNormals; }

    // The surface's points; none without a surface.
    int GetControlPointsCount() const override;
    ZevVector4* GetControlPoints() override { return GetControlPoints(nullptr); }
    // Status code 1 without a surface.
    ZevVector4* GetControlPoints(ZevStatus* status);
    void SetControlPointAt(const ZevVector4& point, const ZevVector4& normal, int index, bool search = false) override;
    using ZevGeometry::SetControlPointAt;

private:
    int BoundarySourceCount() const;
    // A region end appended one past the last (a first region starts at 0).
    void StartRegion();

    bool mFlipNormals = false;
    ZevArray<int> mRegionEnds;
    bool mNewRegion = true;
};
