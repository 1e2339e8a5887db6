#pragma once

// The keyframer hierarchy of a 3DS database: parent numbers turned into
// PARENT_NAME chunks after reading and back before writing, the node
// builders, queries on nodes by name and tag, and the file, mesh and
// keyframer versions.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"

#include <cstdint>
#include <cstdio>

// One keyframer node, in KFDATA order.
struct ThreeDsNodeInfo {
    int16_t number;
    uint32_t tag;
    char* name;
    // Object nodes only.
    char* instance;
    int16_t parent;
    ThreeDsNodeInfo* next;
};

// TARGET, OBJECT, CAMERA, LIGHT, L_TARGET and SPOTLIGHT node tags (not the
// ambient node).
bool ThreeDsIsNodeTag(uint32_t id);

// The process-wide node list: built from KFDATA under root, renumbered
// 0, 1, 2 ... when a node lacks NODE_ID.
void ThreeDsNodeListBuild(ThreeDsChunk* root);
void ThreeDsNodeListAppend(ThreeDsChunk* node);
// "name" matches a record without (or with an empty) instance name;
// "name.instance" splits at the first '.'.
ThreeDsNodeInfo* ThreeDsNodeListFind(const char* text);
// The first record in list order with that number.
ThreeDsNodeInfo* ThreeDsNodeListFindNumber(int16_t number);
ThreeDsNodeInfo* ThreeDsNodeListFirst();
void ThreeDsNodeListFree();
void ThreeDsNodeListRelease();
void ThreeDsDumpNodeList(FILE* file);
// Each record without parent, then its descendants one '-' per level; a
// record is printed once, so parent cycles end the dump.
void ThreeDsDumpNodeTree(FILE* file);

void ThreeDsResolveParentNames(ThreeDsChunk* root);
void ThreeDsResolveParentIds(ThreeDsDatabase* database);

void ThreeDsGetKfData(ThreeDsChunk* root, ThreeDsChunk** out);
ThreeDsChunk* ThreeDsAddChild(uint32_t id, ThreeDsChunk* parent);
void ThreeDsAddNodeId(ThreeDsChunk* node);
void ThreeDsAddNodeHeader(const char* name, uint16_t flags1, uint16_t flags2, const char* parentName,
                          ThreeDsChunk* node);
void ThreeDsAddParentName(ThreeDsChunk* chunk, const char* text);
// A track chunk of the id under node holding copies of count keys and
// count values of valueSize bytes.
void ThreeDsAddTrack(uint32_t id, uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const void* values,
                     uint32_t valueSize, ThreeDsChunk* node);
// Values: three floats per key.
void ThreeDsAddPositionTrack(uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values,
                             ThreeDsChunk* node);
void ThreeDsAddColorTrack(uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values,
                          ThreeDsChunk* node);
// Made even for count 0.
void ThreeDsAddRollTrack(uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const float* values,
                         ThreeDsChunk* node);
ThreeDsChunk* ThreeDsAddTargetNode(const char* parentName, uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys,
                                   const ThreeDsPoint* values, const char* nodeName, uint16_t flags1, uint16_t flags2,
                                   bool cameraTarget, ThreeDsChunk* kfdata);

void ThreeDsFindNodeByName(ThreeDsDatabase* database, const char* name, uint32_t tag, ThreeDsChunk** out);
void ThreeDsTakeNodeExtraData(ThreeDsDatabase* database, const char* name, uint32_t tag, ThreeDsChunk** out);
uint32_t ThreeDsCountNodes(ThreeDsDatabase* database, uint32_t tag);
void ThreeDsListNodeNames(ThreeDsDatabase* database, uint32_t tag, ThreeDsNameList** out);
// The first non-empty PARENT_NAME text in the chunk's subtree, cut to fit
// size bytes; empty otherwise.
void ThreeDsGetParentName(ThreeDsChunk* chunk, char* buffer, uint32_t size);

// Release codes 0..3.
int ThreeDsGetFileVersion(ThreeDsDatabase* database);
void ThreeDsSetFileVersion(ThreeDsDatabase* database, int release);
int ThreeDsGetMeshVersion(ThreeDsDatabase* database);
void ThreeDsSetMeshVersion(ThreeDsDatabase* database, int release);
int ThreeDsGetKeyframerVersion(ThreeDsDatabase* database);
void ThreeDsSetKeyframerVersion(ThreeDsDatabase* database, int release);
int ThreeDsGetDatabaseVersion(ThreeDsDatabase* database);
void ThreeDsSetDatabaseVersion(ThreeDsDatabase* database, int release);
