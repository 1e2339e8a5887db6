#pragma once

// Materials of a 3DS database (MAT_ENTRY chunks of MDATA or of a material
// library) as flat records with their sixteen texture-map slots.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_scene_settings.h"

#include <cstdint>

struct ThreeDsTextureMap {
    char name[13];
    float percent;
    // 1, 2 or 3.
    int32_t tiling;
    // MAT_MAP_TILING bits kept as they are.
    uint8_t tilingBit100;
    int32_t tilingBit20;
    float blur;
    uint8_t tilingBit2;
    uint8_t tilingBit8;
    float uScale;
    float vScale;
    float uOffset;
    float vOffset;
    float rotation;
    // 0 to 4.
    int32_t tint;
    ThreeDsColor tint1;
    ThreeDsColor tint2;
    ThreeDsColor redTint;
    ThreeDsColor greenTint;
    ThreeDsColor blueTint;
    int32_t procedureSize;
    // Owned.
    uint8_t* procedureData;
};

struct ThreeDsMaterial {
    char name[17];
    ThreeDsColor ambient;
    ThreeDsColor diffuse;
    ThreeDsColor specular;
    float shininess;
    float shininessStrength;
    float reflectionBlur;
    float transparency;
    // Negative when the falloff goes inward.
    float transparencyFalloff;
    float selfIllumination;
    float wireSize;
    int32_t shading;
    uint8_t useReflectionBlur;
    uint8_t useTransparencyFalloff;
    uint8_t twoSided;
    uint8_t selfIlluminated;
    uint8_t additive;
    uint8_t wire;
    uint8_t wireAbsolute;
    uint8_t faceMap;
    uint8_t soften;
    ThreeDsTextureMap texture;
    ThreeDsTextureMap textureMask;
    ThreeDsTextureMap texture2;
    ThreeDsTextureMap texture2Mask;
    ThreeDsTextureMap opacity;
    ThreeDsTextureMap opacityMask;
    ThreeDsTextureMap bump;
    ThreeDsTextureMap bumpMask;
    ThreeDsTextureMap specularMap;
    ThreeDsTextureMap specularMask;
    ThreeDsTextureMap shininessMap;
    ThreeDsTextureMap shininessMask;
    ThreeDsTextureMap selfIlluminationMap;
    ThreeDsTextureMap selfIlluminationMask;
    ThreeDsTextureMap reflection;
    uint8_t cubicInUse;
    uint8_t cubicFlag8;
    uint8_t cubicFlag10;
    int32_t cubicSize;
    int32_t cubicFrameStep;
    ThreeDsTextureMap reflectionMask;
};

void ThreeDsInitMaterial(ThreeDsMaterial** ref);
// Defaults of one map; its procedure data is not freed.
void ThreeDsInitTextureMap(ThreeDsTextureMap* map);
void ThreeDsReleaseMaterial(ThreeDsMaterial** ref);
void ThreeDsMaterialNames(ThreeDsDatabase* database, ThreeDsNameList** out);
// Nothing is read when there is no such entry.
void ThreeDsGetMaterialByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsMaterial** ref);
void ThreeDsGetMaterialByName(ThreeDsDatabase* database, const char* name, ThreeDsMaterial** ref);
// Replaces the entry of the material's name in place or adds one.
void ThreeDsPutMaterial(ThreeDsDatabase* database, const ThreeDsMaterial* material);
void ThreeDsCopyMaterialByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopyMaterialByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index);
void ThreeDsDeleteMaterialByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteMaterialByIndex(ThreeDsDatabase* database, uint32_t index);
// Reads a MAT_ENTRY (ERR_INVALID_CHUNK for another chunk). Sub-chunks the
// record has no field for are skipped.
void ThreeDsReadMaterial(ThreeDsChunk* entry, ThreeDsMaterial** ref);
void ThreeDsReadTextureMap(ThreeDsChunk* mapChunk, ThreeDsTextureMap* map);
void ThreeDsWriteTextureMap(ThreeDsChunk* mapChunk, const ThreeDsTextureMap* map);
// INT_PERCENTAGE / 100, else FLOAT_PERCENTAGE, found depth-first; else 0.
float ThreeDsReadPercentage(ThreeDsChunk* chunk);
