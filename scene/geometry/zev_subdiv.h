#pragma once

// Subdivision surfaces.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevSubDiv : public ZevRegisteredClass<ZevSubDiv, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 19; }
};
