#pragma once

// Surface materials and the Lambert and Phong shading models.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevSurfaceMaterial : public ZevRegisteredClass<ZevSurfaceMaterial, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevSurfaceLambert : public ZevRegisteredClass<ZevSurfaceLambert, ZevSurfaceMaterial> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevSurfacePhong : public ZevRegisteredClass<ZevSurfacePhong, ZevSurfaceLambert> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
