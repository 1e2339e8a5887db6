#pragma once

// A geometry cache file that drives vertex positions over time.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevCache : public ZevRegisteredClass<ZevCache, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
