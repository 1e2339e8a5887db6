#pragma once

// The scene-wide settings of a 3DS mesh section as two flat records: mesh
// settings (scale, shadows, ambient light, object constants) and the render
// background (bitmap, solid colour, vertical gradient and which is in use).

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"

#include <cstdint>

struct ThreeDsColor {
    float red, green, blue;
};

struct ThreeDsMeshSettings {
    float masterScale;
    float lowShadowBias;
    float rayBias;
    int16_t shadowMapSize;
    float shadowFilter;
    ThreeDsColor ambientLight;
    ThreeDsPoint objectConstants;
};

// Which background is in use.
enum ThreeDsBackgroundUse : int32_t {
    kThreeDsNoBackground = 0,
    kThreeDsSolidBackground = 1,
    kThreeDsGradientBackground = 2,
    kThreeDsBitmapBackground = 3,
};

struct ThreeDsBackground {
    // Owned.
    char* bitmap;
    ThreeDsColor solid;
    float gradientMidPoint;
    ThreeDsColor gradientTop;
    ThreeDsColor gradientMiddle;
    ThreeDsColor gradientBottom;
    int32_t inUse;
};

// Allocate the record when the reference holds none, then set defaults.
void ThreeDsInitMeshSettings(ThreeDsMeshSettings** ref);
void ThreeDsInitBackground(ThreeDsBackground** ref);
void ThreeDsReleaseMeshSettings(ThreeDsMeshSettings** ref);
void ThreeDsReleaseBackground(ThreeDsBackground** ref);
// A database without MDATA leaves the record as it is.
void ThreeDsGetMeshSettings(ThreeDsDatabase* database, ThreeDsMeshSettings** ref);
void ThreeDsGetBackground(ThreeDsDatabase* database, ThreeDsBackground** ref);
// Replace the chunks in place: putting twice leaves one set.
void ThreeDsPutMeshSettings(ThreeDsDatabase* database, const ThreeDsMeshSettings* settings);
void ThreeDsPutBackground(ThreeDsDatabase* database, const ThreeDsBackground* background);
// The source MDATA's chunks of each set replace the destination's.
void ThreeDsCopyMeshSettings(ThreeDsDatabase* destination, ThreeDsDatabase* source);
void ThreeDsCopyBackground(ThreeDsDatabase* destination, ThreeDsDatabase* source);

// The colour of the first COLOR_F (else COLOR_24, as byte / 256) child of
// owner, then of its first LIN_COLOR_F (else LIN_COLOR_24) over it; the
// colour stays as it was when there is none.
void ThreeDsReadColorChildren(ThreeDsChunk* owner, ThreeDsColor* color);
// Appends a float colour chunk of the id to parent.
void ThreeDsAppendColorChunk(ThreeDsChunk* parent, uint32_t id, const ThreeDsColor& color);
// MDATA of the database, inserted by rank when missing.
ThreeDsChunk* ThreeDsFindOrAddMeshData(ThreeDsDatabase* database);
