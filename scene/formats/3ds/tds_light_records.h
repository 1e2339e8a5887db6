#pragma once

// Omni lights and spotlights of a 3DS database (NAMED_OBJECT chunks holding
// an N_DIRECT_LIGHT, a spotlight with a DL_SPOTLIGHT inside) as flat
// records.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_scene_settings.h"

#include <cstdint>

struct ThreeDsSpotLight {
    ThreeDsPoint target;
    float hotspot;
    float falloff;
    float roll;
    float aspect;
    uint8_t shadowed;
    uint32_t rayTracedShadows;
    uint8_t localShadow;
    float localShadowBias;
    float localShadowFilter;
    int16_t localShadowMapSize;
    float rayBias;
    uint32_t rectangular;
    uint8_t coneShown;
    uint8_t overshoot;
    uint8_t projector;
    // Owned.
    char* projectorBitmap;
};

struct ThreeDsLight {
    char name[11];
    ThreeDsPoint position;
    ThreeDsColor color;
    float multiplier;
    uint8_t off;
    uint8_t attenuate;
    float innerRange;
    float outerRange;
    // Owned.
    ThreeDsNameList* exclusions;
    // Owned; none for an omni light.
    ThreeDsSpotLight* spot;
};

// Omni defaults; a spotlight part already present stays.
void ThreeDsInitOmniLight(ThreeDsLight** ref);
// Omni defaults and a fresh spotlight part.
void ThreeDsInitSpotLight(ThreeDsLight** ref);
void ThreeDsReleaseLight(ThreeDsLight** ref);
uint32_t ThreeDsOmniLightCount(ThreeDsDatabase* database);
uint32_t ThreeDsSpotLightCount(ThreeDsDatabase* database);
void ThreeDsOmniLightNames(ThreeDsDatabase* database, ThreeDsNameList** out);
void ThreeDsSpotLightNames(ThreeDsDatabase* database, ThreeDsNameList** out);
void ThreeDsGetOmniLightByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsLight** ref);
void ThreeDsGetSpotLightByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsLight** ref);
void ThreeDsGetOmniLightByName(ThreeDsDatabase* database, const char* name, ThreeDsLight** ref);
void ThreeDsGetSpotLightByName(ThreeDsDatabase* database, const char* name, ThreeDsLight** ref);
// The record's spotlight part decides what is written.
void ThreeDsPutOmniLight(ThreeDsDatabase* database, const ThreeDsLight* light);
void ThreeDsPutSpotLight(ThreeDsDatabase* database, const ThreeDsLight* light);
void ThreeDsCopyOmniLightByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopySpotLightByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
// By index: spotlights only, or lights of both kinds.
void ThreeDsCopySpotLightByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n);
void ThreeDsCopyLightByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n);
void ThreeDsDeleteOmniLightByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteSpotLightByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteSpotLightByIndex(ThreeDsDatabase* database, uint32_t n);
void ThreeDsDeleteLightByIndex(ThreeDsDatabase* database, uint32_t n);
void ThreeDsReadLight(ThreeDsChunk* namedObject, ThreeDsLight** ref);
void ThreeDsWriteLight(ThreeDsDatabase* database, const ThreeDsLight* light);
// A new chunk of the id under parent (by rank) holding one 32-bit value.
void ThreeDsAddFloatChunk(ThreeDsChunk* parent, uint32_t id, const float* value);
