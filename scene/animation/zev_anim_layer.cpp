/*
 * Defines the settings of an animation layer and the way curve nodes join it. ConstructProperties
 * creates the properties and must run before the reset and bypass methods, which read or write
 * them. The bypass methods keep one bit per value type in a single integer property.
 * CreateCurveNode makes a node in the layer's scene and connects it to both the layer and the
 * animated property.
 */
#include "scene/animation/zev_anim_layer.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_scene.h"

using Type = ZevBuiltInDataType;

namespace {

constexpr double kDefaultWeight = 100.0;
const ZevDouble3 kDefaultColor(0.8, 0.8, 0.8);
// Bits 0 to 23, or 0xFFFFFF. SetBlendModeBypass reaches bit 0 only through this mask, since
// IsSingleType starts at 1.
constexpr unsigned long long kAllTypesMask = (1ull << ZevAnimLayer::kBypassAllTypes) - 1;

bool IsSingleType(int valueType) { return valueType >= 1 && valueType < ZevAnimLayer::kBypassAllTypes; }

} // namespace

void ZevAnimLayer::ConstructProperties(bool force)
{
    ZevCollection::ConstructProperties(force);
    Weight = ZevInitClassProperty(*this, Type::Number, "Weight", force, kDefaultWeight, ZevPropertyFlags::kAnimatable);
    Mute = ZevInitClassProperty(*this, Type::Bool, "Mute", force, false);
    Solo = ZevInitClassProperty(*this, Type::Bool, "Solo", force, false);
    Lock = ZevInitClassProperty(*this, Type::Bool, "Lock", force, false);
    Color = ZevInitClassProperty(*this, Type::Color, "Color", force, kDefaultColor);
    BlendMode = ZevInitClassProperty(*this, Type::Enum, "BlendMode", force, int32_t{0});
    RotationAccumulationMode = ZevInitClassProperty(*this, Type::Enum, "RotationAccumulationMode", force, int32_t{0});
    ScaleAccumulationMode = ZevInitClassProperty(*this, Type::Enum, "ScaleAccumulationMode", force, int32_t{0});
    BlendModeBypass = ZevInitClassProperty(*this, Type::ULongLong, "BlendModeBypass", force, 0ull);
}

void ZevAnimLayer::ResetProperties()
{
    Weight.Set(kDefaultWeight);
    Mute.Set(false);
    Solo.Set(false);
    Lock.Set(false);
    Color.Set(kDefaultColor);
    BlendMode.Set(0);
    RotationAccumulationMode.Set(0);
    ScaleAccumulationMode.Set(0);
    BlendModeBypass.Set(0ull);
}

void ZevAnimLayer::SetBlendModeBypass(int valueType, bool bypass)
{
    // Starting from the stored mask keeps the other types' bits: from 0, setting type 3 gives 8,
    // setting type 5 then gives 40, and clearing type 3 leaves 32.
    unsigned long long mask = BlendModeBypass.Get();
    if (valueType == kBypassAllTypes)
        mask = bypass ? kAllTypesMask : 0;
    else if (IsSingleType(valueType))
        mask = bypass ? (mask | (1ull << valueType)) : (mask & ~(1ull << valueType));
    else
        return;
    BlendModeBypass.Set(mask);
}

bool ZevAnimLayer::GetBlendModeBypass(int valueType) const
{
    // The range test comes first so that the shift count is never negative or too large.
    return IsSingleType(valueType) && (BlendModeBypass.Get() & (1ull << valueType)) != 0;
}

ZevAnimCurveNode* ZevAnimLayer::CreateCurveNode(ZevProperty& property)
{
    if (!property.IsValid() || !property.GetFlag(ZevPropertyFlags::kAnimatable))
        return nullptr;
    ZevObject* document = GetScene();
    // The class id check is what makes the static_cast below valid.
    if (!document || !document->GetClassId().Is(ZevScene::ClassId))
        return nullptr;
    ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(property, static_cast<ZevScene*>(document));
    if (!node)
        return nullptr;
    GetRootProperty().ConnectSrcObject(node);
    property.ModifyFlag(ZevPropertyFlags::kAnimated, true);
    property.ConnectSrcObject(node);
    return node;
}
