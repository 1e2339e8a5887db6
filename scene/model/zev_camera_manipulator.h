#pragma once

// Moves a camera around its point of interest.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevCameraManipulator : public ZevRegisteredClass<ZevCameraManipulator, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
