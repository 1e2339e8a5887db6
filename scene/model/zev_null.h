/*
 * Declares a node attribute whose own state is just two properties, a size and a look.
 */
#pragma once

// An empty transform with a display look.

#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_node_attribute.h"

class ZevNull : public ZevRegisteredClass<ZevNull, ZevNodeAttribute> {
public:
    // "Look" values.
    enum ELook { eNone, eCross };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eNull; }

    // Copy calls this before the base class copies the other object's values.
    void Reset();
    // Shared by ConstructProperties and Reset so that both use one default.
    static double GetSizeDefaultValue() { return 100.0; }

    ZevTypedProperty<double> Size;
    ZevTypedProperty<int> Look;
};
