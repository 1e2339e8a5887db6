#pragma once

// A document of reusable assets.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_document.h"

class ZevLibrary : public ZevRegisteredClass<ZevLibrary, ZevDocument> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
