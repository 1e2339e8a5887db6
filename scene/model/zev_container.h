#pragma once

// Containers bundle scene content to be swapped as one; a template
// describes what a container offers.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevContainer : public ZevRegisteredClass<ZevContainer, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevContainerTemplate : public ZevRegisteredClass<ZevContainerTemplate, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
