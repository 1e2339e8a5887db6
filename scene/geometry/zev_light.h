#pragma once

// A light source attached to a node.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_node_attribute.h"

class ZevLight : public ZevRegisteredClass<ZevLight, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 10; }
};
