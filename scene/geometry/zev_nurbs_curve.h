#pragma once

// A NURBS curve over the geometry's control points (the fourth component
// is the weight). Also serves as a curve on a surface and as a piece of a
// trimming boundary.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_geometry.h"

class ZevLine;

class ZevNurbsCurve : public ZevRegisteredClass<ZevNurbsCurve, ZevGeometry> {
public:
    // Numbered in reverse of the surface forms. A whole int underneath: a
    // file without a form leaves the curve at 255, an unknown form.
    enum EType : int { eOpen, eClosed, ePeriodic };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    int GetAttributeType() const override { return eNurbsCurve; }
    void InitControlPoints(int count) override { ZevGeometry::InitControlPoints(count); }
    void SetControlPointAt(const ZevVector4& point, int index) override { ZevGeometry::SetControlPointAt(point, index); }
    using ZevGeometry::SetControlPointAt;

    // Sizes the control points and a fresh knot vector for the current
    // order; set the order first. A negative count changes nothing.
    void InitControlPoints(int count, EType form);

    void Reset();

    void SetOrder(int order) { mOrder = order; }
    int GetOrder() const { return mOrder; }
    void SetDimension(int dimension) { mDimension = dimension; }
    int GetDimension() const { return mDimension; }
    void SetStep(int step) { mStep = step; }
    int GetStep() const { return mStep; }
    void SetRationalFlag(bool rational) { mRational = rational; }
    bool GetRationalFlag() const { return mRational; }
    EType GetForm() const { return mForm; }

    // Open n + k, closed n + k + 1, periodic n + 2k - 1.
    int GetKnotCount() const;
    // -1 without control points; open n - k + 1, closed n - k + 2, periodic n.
    int GetSpanCount() const;
    // Null until InitControlPoints; as long as the order was when it ran.
    double* GetKnotVector() { return mKnots.GetArray(); }
    const double* GetKnotVector() const { return mKnots.GetArray(); }

    bool IsRational() const;
    bool IsBezier() const;
    bool IsClamped() const;

    // Appends samples (resolution per knot interval) and gives how many.
    int TessellateCurve(ZevArray<ZevVector4>& points, int resolution) const;
    // A new line named like the curve; null when there is no sample.
    ZevLine* TessellateToLine(int resolution) const;

private:
    bool mRational = true;
    ZevArray<double> mKnots;
    EType mForm = eOpen;
    int mOrder = -1;
    int mDimension = 3;
    int mStep = 16;
};
