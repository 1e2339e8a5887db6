#pragma once

// Animation stacks (takes) and the layers they blend.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_collection.h"

class ZevAnimStack : public ZevRegisteredClass<ZevAnimStack, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAnimLayer : public ZevRegisteredClass<ZevAnimLayer, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
