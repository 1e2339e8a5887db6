/*
 * Builds the character's parameters from a table and converts the four roll parameters between two
 * storage conventions. ConstructProperties creates the properties, writes defaults where due and
 * binds the input members. The roll conversion is its own inverse, so SetLegacyVersion with a
 * version below 460 and a later RestoreCurrentVersion cancel out. It covers the property's value
 * and also its animation in the scene.
 */
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_types.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_tables.h"
#include "scene/model/zev_class_property.h"

#include <cstring>

namespace {

// The four parameters stored as 100 - value below the roll convention.
const char* const kConventionRolls[] = {"LeftLegRoll", "RightLegRoll", "LeftForeArmRoll", "RightForeArmRoll"};

void WriteDefault(ZevProperty& property, const ZevCharacterPropertySpec& spec)
{
    // The table keeps each default as one number, converted here to the property's type: a Bool is
    // true for anything but 0, and a Vector repeats the number in its three components. An Object
    // property holds no number; its default is to have no source, applied only if the set request
    // is granted.
    switch (spec.type) {
    case ZevBuiltInDataType::Bool:
        property.Set(spec.value != 0.0);
        break;
    case ZevBuiltInDataType::Integer:
        property.Set(static_cast<int>(spec.value));
        break;
    case ZevBuiltInDataType::Enum: {
        const int value = static_cast<int>(spec.value);
        property.Set(&value, eZevTypeEnum);
        break;
    }
    case ZevBuiltInDataType::Vector:
        property.Set(ZevDouble3(spec.value, spec.value, spec.value));
        break;
    case ZevBuiltInDataType::Object:
        if (property.NotifySetRequest())
            property.DisconnectAllSrcObject();
        break;
    default:
        property.Set(spec.value);
        break;
    }
}

void InvertCurves(ZevAnimCurveNode& node, bool asBool)
{
    // Works on the curves of channel 0. A number key of 30 becomes 70; a bool key of 0 becomes 1
    // and any other value becomes 0.
    const int curves = node.GetCurveCount(0);
    for (int c = 0; c < curves; ++c) {
        ZevAnimCurve* curve = node.GetCurve(0, c);
        if (!curve)
            continue;
        for (int k = 0; k < curve->KeyGetCount(); ++k) {
            const float value = curve->KeyGetValue(k);
            curve->KeySetValue(k, asBool ? (value == 0.0f ? 1.0f : 0.0f) : 100.0f - value);
        }
    }
}

} // namespace

void ZevCharacter::ConstructProperties(bool forceSet)
{
    ZevConstraint::ConstructProperties(forceSet);
    for (const ZevCharacterPropertySpec& spec : kZevCharacterProperties) {
        bool defaultsDue = false;
        ZevProperty property = ZevCreateClassProperty(GetRootProperty(), spec.type, spec.name, forceSet, defaultsDue,
                                                      spec.flags);
        // A value already present is overwritten only when ZevCreateClassProperty reports that
        // defaults are due.
        if (defaultsDue)
            WriteDefault(property, spec);
        property.ModifyFlag(ZevPropertyFlags::kStatic, true);
        if (spec.enumNames)
            ZevAddEnumValues(property, spec.enumNames, spec.enumCount);
    }
    // Bound after the loop, because the lookup by name needs the properties the table has just
    // created.
    SourceObject = FindProperty("SourceObject");
    DestinationObject = FindProperty("DestinationObject");
    Actor = FindProperty("Actor");
    Character = FindProperty("Character");
    ControlSet = FindProperty("ControlSet");
}

// ---- legacy parameters

int ZevCharacter::GetCharacterPropertyCount() { return kZevCharacterLegacyCount; }

bool ZevCharacter::GetCharacterPropertyInfo(int index, const char** legacyName, const char** valueName,
                                            const char** modeName, int* component)
{
    if (index < 0 || index >= kZevCharacterLegacyCount)
        return false;
    const ZevCharacterLegacyEntry& entry = kZevCharacterLegacyEntries[index];
    if (legacyName)
        *legacyName = entry.legacyName;
    if (valueName)
        *valueName = entry.valueName;
    if (modeName)
        *modeName = entry.modeName;
    if (component)
        *component = entry.component;
    return true;
}

bool ZevCharacter::GetCharacterPropertyInfo(const char* legacyName, const char** valueName, const char** modeName,
                                            int* component)
{
    if (!legacyName)
        return false;
    for (int i = 0; i < kZevCharacterLegacyCount; ++i) {
        if (std::strcmp(kZevCharacterLegacyEntries[i].legacyName, legacyName) == 0)
            return GetCharacterPropertyInfo(i, nullptr, valueName, modeName, component);
    }
    return false;
}

// ---- roll convention

void ZevCharacter::RestoreCurrentVersion()
{
    // The test reads the version, so it must come before the version is raised. A second call
    // finds the current version and flips nothing.
    if (IsLegacyVersion())
        InvertRollProperties();
    mVersion = kCurrentVersion;
}

void ZevCharacter::SetLegacyVersion(int version)
{
    // SetVersion only records the number; this also flips the values, without testing the version,
    // so two calls in a row bring the values back.
    mVersion = version;
    InvertRollProperties();
}

void ZevCharacter::InvertRollProperties()
{
    for (const char* name : kConventionRolls) {
        ZevProperty property = FindProperty(name);
        InvertRollProperty(property);
    }
}

void ZevCharacter::InvertRollProperty(ZevProperty& property)
{
    if (!property.IsValid())
        return;
    // A double of 25 becomes 75 and a bool is negated; properties of other types are left alone,
    // animation included.
    const int valueType = property.GetPropertyDataType().GetType();
    const bool isDouble = valueType == eZevTypeDouble;
    const bool isBool = valueType == eZevTypeBool;
    if (isDouble)
        property.Set(100.0 - property.Get<double>());
    else if (isBool)
        property.Set(!property.Get<bool>());
    // Animation holds values of its own, so each layer of each stack is converted too. Without a
    // scene only the property's value changes.
    ZevObject* scene = GetScene();
    if (!scene || (!isDouble && !isBool))
        return;
    for (int s = 0; s < scene->GetSrcObjectCount<ZevAnimStack>(); ++s) {
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(s);
        for (int l = 0; stack && l < stack->GetSrcObjectCount<ZevAnimLayer>(); ++l) {
            ZevAnimCurveNode* node = property.GetCurveNode(stack->GetSrcObject<ZevAnimLayer>(l), false);
            // A layer that has no curve node for this property has nothing to convert.
            if (!node)
                continue;
            if (isDouble) {
                ZevProperty channel = node->GetChannel(0);
                if (channel.IsValid() && node->GetChannelsCount() > 0)
                    node->SetChannelValue(0, 100.0 - channel.Get<double>());
            } else {
                // The channel holds the bool as a number: 0 becomes 1, and anything else becomes
                // 0.
                node->SetChannelValue(0, node->GetChannelValue(0, 0.0f) != 0.0f ? 0.0 : 1.0);
            }
            // The keys get the same flip as the channel; otherwise the two would follow different
            // conventions.
            InvertCurves(*node, isBool);
        }
    }
}
