#pragma once

// The plug that ties a character's control set to the scene.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevControlSetPlug : public ZevRegisteredClass<ZevControlSetPlug, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
