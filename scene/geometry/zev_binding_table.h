#pragma once

// Binding tables map shader parameters to properties; binding operators
// compute values for them. The shared base cannot be created.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

class ZevBindingTableBase : public ZevRegisteredClass<ZevBindingTableBase, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevBindingTable : public ZevRegisteredClass<ZevBindingTable, ZevBindingTableBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    void ConstructProperties(bool forceSet) override;

    // '|'-separated file references of the shader description; a video
    // connected to "DescAbsoluteURL" writes its paths into both.
    ZevTypedProperty<ZevString> DescRelativeURL;
    ZevTypedProperty<ZevString> DescAbsoluteURL;
};

class ZevBindingOperator : public ZevRegisteredClass<ZevBindingOperator, ZevBindingTableBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
