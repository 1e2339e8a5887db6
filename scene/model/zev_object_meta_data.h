#pragma once

// Free-form data attached to another object.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevObjectMetaData : public ZevRegisteredClass<ZevObjectMetaData, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
