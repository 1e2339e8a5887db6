#pragma once

// Records through which users exchange data with a 3DS database without
// handling chunks: the mesh object and the keyframer settings.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"

#include <cstdint>

struct ThreeDsMaterialGroup {
    char name[17];
    uint16_t faceCount;
    uint16_t* faces;
};

struct ThreeDsMeshObject {
    char name[11];
    uint8_t hidden;
    uint8_t visibleInLofter;
    uint8_t matte;
    uint8_t castsNoShadow;
    uint8_t fastDisplay;
    uint8_t receivesNoShadow;
    uint8_t frozen;
    uint16_t vertexCount;
    ThreeDsPoint* vertices;
    uint16_t vertexFlagCount;
    uint16_t* vertexFlags;
    uint16_t texVertCount;
    ThreeDsTexVert* texVerts;
    uint8_t useMapInfo;
    // As MESH_TEXTURE_INFO lays them out.
    uint16_t mapType;
    float mapXTiling, mapYTiling;
    ThreeDsPoint mapIconPosition;
    float mapIconScaling;
    float mapMatrix[12];
    float mapIconWidth, mapIconHeight, mapCylinderIconHeight;
    float localMatrix[12];
    uint16_t faceCount;
    ThreeDsFace* faces;
    uint32_t* smoothGroups;
    uint8_t useBoxMap;
    char boxMap[6][17];
    uint8_t meshColor;
    uint16_t materialGroupCount;
    ThreeDsMaterialGroup* materialGroups;
    uint8_t procedural;
    uint32_t procedureSize;
    char procedureName[16];
    uint8_t* procedureData;
    // Entries each array holds, by selector bit (0x01 first), so that an
    // array grown later knows which entries are new.
    uint32_t allocatedEntries[7];
};

// Array selector bits.
enum ThreeDsMeshArray : uint32_t {
    kThreeDsMeshVertices = 0x01,
    kThreeDsMeshTexVerts = 0x02,
    kThreeDsMeshFaces = 0x04,
    kThreeDsMeshMaterialGroups = 0x08,
    kThreeDsMeshSmoothGroups = 0x10,
    kThreeDsMeshProcedureData = 0x20,
    kThreeDsMeshVertexFlags = 0x40,
};

void ThreeDsInitMeshObject(ThreeDsMeshObject** ref, uint16_t vertexCount, uint16_t faceCount, uint32_t flags);
// Each selected array sized to its count: freed at 0, resized keeping its
// entries, or made; new entries get their initial values.
void ThreeDsAllocMeshArrays(ThreeDsMeshObject* record, uint32_t which);
void ThreeDsAllocMaterialGroupFaces(ThreeDsMeshObject* record, uint16_t group, uint16_t faceCount);
void ThreeDsFreeMeshArrays(ThreeDsMeshObject* record, uint32_t which);
void ThreeDsFreeMeshObject(ThreeDsMeshObject** ref);

// Meshes of a database: NAMED_OBJECT chunks holding an N_TRI_OBJECT.
uint32_t ThreeDsMeshCount(ThreeDsDatabase* database);
void ThreeDsMeshNames(ThreeDsDatabase* database, ThreeDsNameList** out);
// Nothing is read when there is no such mesh.
void ThreeDsGetMeshByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsMeshObject** ref);
void ThreeDsGetMeshByName(ThreeDsDatabase* database, const char* name, ThreeDsMeshObject** ref);
// Replaces the object of the mesh's name in place (keeping its extended
// data) or adds one; every array is copied.
void ThreeDsPutMesh(ThreeDsDatabase* database, const ThreeDsMeshObject* mesh);
void ThreeDsCopyMeshByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopyMeshByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n);
void ThreeDsDeleteMeshByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteMeshByIndex(ThreeDsDatabase* database, uint32_t n);
// MSH_MAT_GROUP chunks among chunk and its following siblings.
uint32_t ThreeDsMaterialGroupCount(ThreeDsChunk* chunk);
// Reads a NAMED_OBJECT (ERR_WRONG_OBJECT without N_TRI_OBJECT); arrays move
// out of a temporary copy, so nothing read stays attached to the tree.
void ThreeDsReadMesh(ThreeDsChunk* namedObject, ThreeDsMeshObject** ref);

// The code the mesh writer reports its failures with.
constexpr int32_t kThreeDsMeshWriteError = 21;

struct ThreeDsKeyframeSegment {
    uint8_t inUse;
    int32_t firstFrame;
    int32_t lastFrame;
};

struct ThreeDsKeyframeSettings {
    int32_t animationLength;
    int32_t currentFrame;
    ThreeDsKeyframeSegment segment;
};

void ThreeDsInitKeyframeSettings(ThreeDsKeyframeSettings** ref);
void ThreeDsFreeKeyframeSettings(ThreeDsKeyframeSettings** ref);
// Animation length 30, current frame 0.
void ThreeDsDefaultKeyframeTiming(ThreeDsKeyframeSettings* settings);
// Not in use, frames 0 to 30.
void ThreeDsDefaultKeyframeSegment(ThreeDsKeyframeSegment* segment);
void ThreeDsPutKeyframeSettings(ThreeDsDatabase* database, const ThreeDsKeyframeSettings* settings);
void ThreeDsGetKeyframeSettings(ThreeDsDatabase* database, ThreeDsKeyframeSettings** ref);
void ThreeDsCopyKeyframeSettings(ThreeDsDatabase* destination, ThreeDsDatabase* source);
