#pragma once

// Groups the curves that animate one property.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevAnimCurveNode : public ZevRegisteredClass<ZevAnimCurveNode, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
