#pragma once

// The scene-object form of a control set: its links and effectors as
// reference properties, so that a control set travels through the
// connection graph and through files.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"

class ZevControlSetPlug : public ZevRegisteredClass<ZevControlSetPlug, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevControlSetPlug() override;

    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    ZevStringList GetTypeFlags() const override;

    ZevTypedProperty<int> ControlSetType;
    ZevTypedProperty<bool> UseAxis;
    ZevProperty Character;

    // One reference property per FK node id (user tag id + 1000) and per
    // effector (user tag index + 1000).
    ZevArray<ZevProperty> mFKArray;
    ZevArray<ZevProperty> mEffectorArray;
};
