#pragma once

// A reference from a scene to the content of another file.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevSceneReference : public ZevRegisteredClass<ZevSceneReference, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
