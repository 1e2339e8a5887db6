#pragma once

// A shader implementation of a material for one shading language.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevImplementation : public ZevRegisteredClass<ZevImplementation, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
