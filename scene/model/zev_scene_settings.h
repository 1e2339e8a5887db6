#pragma once

// Scene-wide settings (axes, units, time) and the environment record.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_global_settings.h"

// An environment that may light the scene.
class ZevEnvironment : public ZevRegisteredClass<ZevEnvironment, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // The dynamic property "ProvidesLighting"; false without it.
    bool GetProvidesLighting() const;
};
