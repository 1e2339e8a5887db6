#pragma once

// NURBS surfaces over a U x V grid of the geometry's control points. The
// older ZevNurbs keeps per-control-point multiplicities; the newer
// ZevNurbsSurface carries a flip-normals flag and curves on the surface
// (nodes connected as sources of its root property).

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_nurbs_grid.h"

class ZevNode;

class ZevNurbs : public ZevRegisteredClass<ZevNurbs, ZevGeometry>, public ZevNurbsGridAccess<ZevNurbs> {
public:
    enum EType { ePeriodic, eClosed, eOpen };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    int GetAttributeType() const override { return eNurbs; }
    void InitControlPoints(int count) override { ZevGeometry::InitControlPoints(count); }

    // Set the orders first: knot vectors take the orders of this moment.
    // Negative counts change nothing.
    void InitControlPoints(int uCount, EType uType, int vCount, EType vType);
    void Reset();

    int* GetUMultiplicityVector() { return mUMultiplicity.GetArray(); }
    int* GetVMultiplicityVector() { return mVMultiplicity.GetArray(); }
    // -1 without control points.
    int GetUSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.u.GetSpanCount(); }
    int GetVSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.v.GetSpanCount(); }


private:
    ZevArray<int> mUMultiplicity;
    ZevArray<int> mVMultiplicity;
};

class ZevNurbsSurface : public ZevRegisteredClass<ZevNurbsSurface, ZevGeometry>,
                        public ZevNurbsGridAccess<ZevNurbsSurface> {
public:
    enum EType { ePeriodic, eClosed, eOpen };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    int GetAttributeType() const override { return eNurbsSurface; }
    void InitControlPoints(int count) override { ZevGeometry::InitControlPoints(count); }

    // Set the orders first. Negative counts change nothing.
    void InitControlPoints(int uCount, EType uType, int vCount, EType vType);
    void Reset();

    int GetUSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.u.GetSpanCount(); }
    int GetVSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.v.GetSpanCount(); }

    void SetFlipNormals(bool flip) { mFlipNormals = flip; }
    bool GetFlipNormals() const { return mFlipNormals; }

    bool IsRational() const;
    // U then V: knots never decrease, no value more often than the order.
    bool CheckKnotVectors() const;

    bool AddCurveOnSurface(ZevNode* curve);
    int GetCurveOnSurfaceCount() const;
    ZevNode* GetCurveOnSurface(int index) const;
    bool RemoveCurveOnSurface(ZevNode* curve);

private:
    bool mFlipNormals = false;
};
