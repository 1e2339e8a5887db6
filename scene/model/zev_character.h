#pragma once

// A character: a skeleton mapping solved as one constraint.

#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_constraint.h"

class ZevCharacter : public ZevRegisteredClass<ZevCharacter, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
