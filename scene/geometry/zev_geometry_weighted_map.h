#pragma once

// Maps the elements of one geometry onto another's, with weights.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevGeometryWeightedMap : public ZevRegisteredClass<ZevGeometryWeightedMap, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
