#pragma once

// Patch surfaces.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevPatch : public ZevRegisteredClass<ZevPatch, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 6; }
};
