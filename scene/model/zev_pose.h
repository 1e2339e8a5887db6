#pragma once

// Stored node matrices: bind and rest poses, and the poses of a character.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevPose : public ZevRegisteredClass<ZevPose, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevCharacterPose : public ZevRegisteredClass<ZevCharacterPose, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
