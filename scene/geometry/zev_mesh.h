#pragma once

// Polygon meshes.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevMesh : public ZevRegisteredClass<ZevMesh, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 4; }
};
