#pragma once

// One closed loop of 2-D NURBS curve pieces in a surface's parameter space.
// The curves are sources of the boundary's root property, in order.

#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_geometry.h"

class ZevNurbsCurve;

class ZevBoundary : public ZevRegisteredClass<ZevBoundary, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Brings clones of the other's curves in place of its own.
    ZevObject& Copy(const ZevObject& other) override;
    void ConstructProperties(bool forceSet) override;
    int GetAttributeType() const override { return eBoundary; }

    bool AddCurve(ZevNurbsCurve* curve);
    int GetCurveCount() const;
    ZevNurbsCurve* GetCurve(int index) const;
    // Destroys the curve objects, last first.
    void ClearCurves();
    void CopyCurves(const ZevBoundary& other);

    // 2-D curves: one closed or periodic curve, or several open ones that
    // (when it must be closed) meet end to start where both are clamped.
    bool IsValid(bool mustClosed = true) const;
    bool IsCounterClockwise() const;
    // Odd crossings of the vertical ray upwards with the control polygons.
    bool IsPointInControlHull(const ZevVector4& point) const;
    // A point a little inside the start of the first curve.
    ZevVector4 ComputePointInBoundary() const;
    // Segments p1-p2 and p3-p4 in the XY plane; parallel ones never meet.
    static bool LineSegmentIntersect(const ZevVector4& p1, const ZevVector4& p2, const ZevVector4& p3,
                                     const ZevVector4& p4);

    void Reset() { OuterBoundary.Set(false); }

    // True for the first boundary of a trim region.
    ZevTypedProperty<bool> OuterBoundary;
};
