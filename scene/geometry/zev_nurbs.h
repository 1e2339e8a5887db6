#pragma once

// NURBS surfaces and curves, trimmed surfaces and their boundaries.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"

class ZevTrimNurbsSurface : public ZevRegisteredClass<ZevTrimNurbsSurface, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 14; }
};

class ZevBoundary : public ZevRegisteredClass<ZevBoundary, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 15; }
};
