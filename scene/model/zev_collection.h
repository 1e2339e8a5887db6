#pragma once

// Collections group objects of any class; an exclusive collection holds
// each object at most once, as display layers do.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevCollection : public ZevRegisteredClass<ZevCollection, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevCollectionExclusive : public ZevRegisteredClass<ZevCollectionExclusive, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevDisplayLayer : public ZevRegisteredClass<ZevDisplayLayer, ZevCollectionExclusive> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
