#pragma once

// A light source attached to a node.

#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_node_attribute.h"

class ZevLight : public ZevRegisteredClass<ZevLight, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 10; }
    void ConstructProperties(bool forceSet) override;

    // The light's image file; a video connected to the light writes its
    // path here.
    ZevTypedProperty<ZevString> FileName;
};
