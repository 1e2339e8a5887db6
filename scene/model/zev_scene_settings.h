#pragma once

// Scene-wide settings (axes, units, time) and the environment record.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevGlobalSettings : public ZevRegisteredClass<ZevGlobalSettings, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevEnvironment : public ZevRegisteredClass<ZevEnvironment, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
