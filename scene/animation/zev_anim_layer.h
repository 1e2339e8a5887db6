#pragma once

// An animation layer: the curve nodes that contribute together to one
// stack, and the settings the evaluator mixes them with the layers below.

#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_collection.h"

#include <cstdint>

class ZevAnimCurveNode;

class ZevAnimLayer : public ZevRegisteredClass<ZevAnimLayer, ZevCollection> {
public:
    // BlendMode values.
    enum { eBlendAdditive = 0, eBlendOverride = 1, eBlendOverridePassthrough = 2 };
    // Value type 24 in the bypass operations stands for all of 0..23.
    static constexpr int kBypassAllTypes = 24;

    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;

    // A new typed curve node of the property, a member of this layer and a
    // source of the property; null for an invalid or non-animatable
    // property or a layer outside any scene. Never reuses an existing one.
    ZevAnimCurveNode* CreateCurveNode(ZevProperty& property);

    // Value types 1..23 set or clear their bit; 24 sets bits 0..23 or
    // clears the whole mask; others are ignored.
    void SetBlendModeBypass(int valueType, bool bypass);
    // False outside 1..23.
    bool GetBlendModeBypass(int valueType) const;
    // The evaluator's name for GetBlendModeBypass.
    bool IsBlendModeBypassed(int valueType) const { return GetBlendModeBypass(valueType); }
    // The nine defaults again; flags stay.
    void ResetProperties();

    ZevTypedProperty<double> Weight;
    ZevTypedProperty<bool> Mute;
    ZevTypedProperty<bool> Solo;
    ZevTypedProperty<bool> Lock;
    ZevTypedProperty<ZevDouble3> Color;
    ZevTypedProperty<int32_t> BlendMode;
    ZevTypedProperty<int32_t> RotationAccumulationMode;
    ZevTypedProperty<int32_t> ScaleAccumulationMode;
    ZevTypedProperty<unsigned long long> BlendModeBypass;
};
