#pragma once

// A reference from a scene to the content of another file: its path, name
// space and node, and whether it is loaded, locked or a proxy.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

class ZevSceneReference : public ZevRegisteredClass<ZevSceneReference, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;

    ZevTypedProperty<ZevString> ReferenceFilePath;
    ZevTypedProperty<ZevString> ReferenceNameSpace;
    ZevTypedProperty<ZevString> ReferenceNodeName;
    ZevTypedProperty<int> ReferenceDepth;
    ZevTypedProperty<bool> IsLoaded;
    ZevTypedProperty<bool> IsLocked;
    ZevTypedProperty<bool> IsOriginalProxy;
    ZevTypedProperty<bool> IsActiveProxy;
    ZevTypedProperty<ZevString> ProxyManagerName;
    ZevTypedProperty<ZevString> ProxyTag;
};
