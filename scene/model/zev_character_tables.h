#pragma once

// Fixed data of characters: the node-id groups, the parameter properties
// and the legacy parameter names the older file layer stores.

#include "scene/core/zev_data_type.h"

#include <cstdint>

struct ZevCharacterGroupElement {
    int nodeId;
    const char* name;
    int version;
};

struct ZevCharacterGroup {
    const ZevCharacterGroupElement* elements;
    int count;
};

struct ZevCharacterPropertySpec {
    const char* name;
    ZevBuiltInDataType type;
    double value;
    uint32_t flags;
    const char* const* enumNames;
    int enumCount;
};

struct ZevCharacterLegacyEntry {
    const char* legacyName;
    const char* modeName;
    const char* valueName;
    int component;
};

inline constexpr int kZevCharacterGroupCount = 13;
inline constexpr int kZevCharacterPropertyCount = 320;
inline constexpr int kZevCharacterLegacyCount = 243;

extern const ZevCharacterGroup kZevCharacterGroups[kZevCharacterGroupCount];
extern const ZevCharacterPropertySpec kZevCharacterProperties[kZevCharacterPropertyCount];
extern const ZevCharacterLegacyEntry kZevCharacterLegacyEntries[kZevCharacterLegacyCount];
