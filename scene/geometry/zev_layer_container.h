#pragma once

// An attribute that carries layers of per-element data.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_node_attribute.h"

class ZevLayerContainer : public ZevRegisteredClass<ZevLayerContainer, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
