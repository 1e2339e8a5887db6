#pragma once

// Cameras, stereo camera pairs and the switcher that picks the active one.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_node_attribute.h"

class ZevCamera : public ZevRegisteredClass<ZevCamera, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return eCamera; }
};

class ZevCameraStereo : public ZevRegisteredClass<ZevCameraStereo, ZevCamera> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return eCameraStereo; }
};

class ZevCameraSwitcher : public ZevRegisteredClass<ZevCameraSwitcher, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return eCameraSwitcher; }
};
