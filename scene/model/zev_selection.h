#pragma once

// Named selections of objects and the per-object selection records.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_collection.h"

class ZevSelectionSet : public ZevRegisteredClass<ZevSelectionSet, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevSelectionNode : public ZevRegisteredClass<ZevSelectionNode, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
