#pragma once

// NURBS surfaces and curves, trimmed surfaces and their boundaries.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevNurbs : public ZevRegisteredClass<ZevNurbs, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevNurbsSurface : public ZevRegisteredClass<ZevNurbsSurface, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevNurbsCurve : public ZevRegisteredClass<ZevNurbsCurve, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevTrimNurbsSurface : public ZevRegisteredClass<ZevTrimNurbsSurface, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevBoundary : public ZevRegisteredClass<ZevBoundary, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
