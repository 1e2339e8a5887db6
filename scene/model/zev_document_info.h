#pragma once

// A document's descriptive record and its preview picture.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevDocumentInfo : public ZevRegisteredClass<ZevDocumentInfo, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevThumbnail : public ZevRegisteredClass<ZevThumbnail, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
