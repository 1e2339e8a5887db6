#pragma once

// NURBS surfaces over a U x V grid of the geometry's control points. The
// older ZevNurbs keeps per-control-point multiplicities; the newer
// ZevNurbsSurface carries a flip-normals flag and curves on the surface
// (nodes connected as sources of its root property).

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_nurbs_grid.h"

class ZevNode;

class ZevNurbs : public ZevRegisteredClass<ZevNurbs, ZevGeometry> {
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

    void SetOrder(int uOrder, int vOrder) { mGrid.u.order = uOrder, mGrid.v.order = vOrder; }
    int GetUOrder() const { return mGrid.u.order; }
    int GetVOrder() const { return mGrid.v.order; }
    void SetStep(int uStep, int vStep) { mGrid.u.step = uStep, mGrid.v.step = vStep; }
    int GetUStep() const { return mGrid.u.step; }
    int GetVStep() const { return mGrid.v.step; }
    void SetSurfaceMode(int mode) { mGrid.surfaceMode = mode; }
    int GetSurfaceMode() const { return mGrid.surfaceMode; }
    int GetUCount() const { return mGrid.u.count; }
    int GetVCount() const { return mGrid.v.count; }
    EType GetNurbsUType() const { return static_cast<EType>(mGrid.u.form); }
    EType GetNurbsVType() const { return static_cast<EType>(mGrid.v.form); }

    int GetUKnotCount() const { return mGrid.u.GetKnotCount(); }
    int GetVKnotCount() const { return mGrid.v.GetKnotCount(); }
    double* GetUKnotVector() { return mGrid.u.knots.GetArray(); }
    double* GetVKnotVector() { return mGrid.v.knots.GetArray(); }
    int* GetUMultiplicityVector() { return mUMultiplicity.GetArray(); }
    int* GetVMultiplicityVector() { return mVMultiplicity.GetArray(); }
    // -1 without control points.
    int GetUSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.u.GetSpanCount(); }
    int GetVSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.v.GetSpanCount(); }

    void SetApplyFlipUV(bool flip) { mGrid.flipUV = flip; }
    bool GetApplyFlipUV() const { return mGrid.flipUV; }
    void SetApplyFlipLinks(bool flip) { mGrid.flipLinks = flip; }
    bool GetApplyFlipLinks() const { return mGrid.flipLinks; }

private:
    ZevNurbsGrid mGrid;
    ZevArray<int> mUMultiplicity;
    ZevArray<int> mVMultiplicity;
};

class ZevNurbsSurface : public ZevRegisteredClass<ZevNurbsSurface, ZevGeometry> {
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

    void SetOrder(int uOrder, int vOrder) { mGrid.u.order = uOrder, mGrid.v.order = vOrder; }
    int GetUOrder() const { return mGrid.u.order; }
    int GetVOrder() const { return mGrid.v.order; }
    void SetStep(int uStep, int vStep) { mGrid.u.step = uStep, mGrid.v.step = vStep; }
    int GetUStep() const { return mGrid.u.step; }
    int GetVStep() const { return mGrid.v.step; }
    void SetSurfaceMode(int mode) { mGrid.surfaceMode = mode; }
    int GetSurfaceMode() const { return mGrid.surfaceMode; }
    int GetUCount() const { return mGrid.u.count; }
    int GetVCount() const { return mGrid.v.count; }
    EType GetNurbsUType() const { return static_cast<EType>(mGrid.u.form); }
    EType GetNurbsVType() const { return static_cast<EType>(mGrid.v.form); }

    int GetUKnotCount() const { return mGrid.u.GetKnotCount(); }
    int GetVKnotCount() const { return mGrid.v.GetKnotCount(); }
    double* GetUKnotVector() { return mGrid.u.knots.GetArray(); }
    double* GetVKnotVector() { return mGrid.v.knots.GetArray(); }
    int GetUSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.u.GetSpanCount(); }
    int GetVSpanCount() const { return GetControlPointsCount() == 0 ? -1 : mGrid.v.GetSpanCount(); }

    void SetApplyFlipUV(bool flip) { mGrid.flipUV = flip; }
    bool GetApplyFlipUV() const { return mGrid.flipUV; }
    void SetApplyFlipLinks(bool flip) { mGrid.flipLinks = flip; }
    bool GetApplyFlipLinks() const { return mGrid.flipLinks; }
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
    ZevNurbsGrid mGrid;
    bool mFlipNormals = false;
};
