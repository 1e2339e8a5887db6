#pragma once

// Documents own the objects connected to them: a scene holds a node
// hierarchy, a library holds objects kept for reuse.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_collection.h"

class ZevDocument : public ZevRegisteredClass<ZevDocument, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevScene : public ZevRegisteredClass<ZevScene, ZevDocument> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevLibrary : public ZevRegisteredClass<ZevLibrary, ZevDocument> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
