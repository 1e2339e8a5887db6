#pragma once

// Scene nodes: the transform hierarchy that attributes hang from.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevNode : public ZevRegisteredClass<ZevNode, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevGenericNode : public ZevRegisteredClass<ZevGenericNode, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
