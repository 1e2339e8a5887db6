#pragma once

// Groups the curves that animate one property in one layer: one channel
// property per component, below the compound "d", each with a default
// value and the curves connected to it.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"

#include <cstdint>

class ZevScene;

class ZevAnimCurveNode : public ZevRegisteredClass<ZevAnimCurveNode, ZevObject> {
public:
    // Transform kinds.
    enum { eOther = 0, eTranslation = 1, eRotation = 2, eScaling = 3, eQuaternionRotation = 4 };

    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;

    // "Lcl Translation", "Lcl Rotation" and "Lcl Scaling" become "T", "R"
    // and "S"; anything else (null too) is returned as it is.
    static const char* MapTransformName(const char* name);
    // A curve node in the scene named after the property (mapped), with
    // one channel per component holding the property's current value;
    // null for a null scene or an invalid property.
    static ZevAnimCurveNode* CreateTypedCurveNode(ZevProperty& property, ZevScene* scene);

    unsigned int GetChannelsCount() const;
    // An invalid property past the end; a negative index gives the first.
    ZevProperty GetChannel(int index) const;
    int GetTransformKind() const { return mTransformKind; }
    int GetDefaultChannelCount() const { return mDefaultChannelCount; }

private:
    void AddNumberChannels(const char* const* names, int count, const double* values);

    uint8_t mDefaultChannelCount = 0;
    ZevProperty mChannels;
    int32_t mTransformKind = eOther;
};
