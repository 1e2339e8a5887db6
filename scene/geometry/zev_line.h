#pragma once

// Polylines.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevLine : public ZevRegisteredClass<ZevLine, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 21; }
};
