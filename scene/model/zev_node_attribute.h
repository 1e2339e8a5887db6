#pragma once

// What a node is: the attribute classes that are neither cameras nor
// geometry.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevNodeAttribute : public ZevRegisteredClass<ZevNodeAttribute, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevCachedEffect : public ZevRegisteredClass<ZevCachedEffect, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevLODGroup : public ZevRegisteredClass<ZevLODGroup, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevNull : public ZevRegisteredClass<ZevNull, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevMarker : public ZevRegisteredClass<ZevMarker, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevSkeleton : public ZevRegisteredClass<ZevSkeleton, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevOpticalReference : public ZevRegisteredClass<ZevOpticalReference, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
