/*
 * Gives callers plain structs for motion data, so they can work on it without handling chunks. A
 * record is sized by key counts through init or filled by a get or read, handed to put through a
 * const pointer, and ended by the release function of its kind. Functions that fill or end a
 * record take the address of the caller's pointer. Keys and values sit in arrays reached through
 * the tracks, so assigning one record to another shares those arrays instead of duplicating them.
 */
#pragma once

// Keyframer motion of a 3DS database as flat records: cameras with their
// targets, mesh objects, omni lights and spotlights with their targets.
// Each kind has the same operations: init, release, count, names, get by
// name or index, put, delete, copy and read.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"

#include <cstdint>

// One track of a record: its keys and one value per key.
template <typename Value>
struct ThreeDsMotionTrack {
    // Length of both arrays: with keyCount 3, values[2] belongs to keys[2]. Changing the count
    // without resizing the arrays breaks that pairing.
    uint32_t keyCount;
    // Applies to the track as a whole; what differs from key to key is in the key headers.
    uint16_t flags;
    // Owned.
    ThreeDsKeyHeader* keys;
    Value* values;
};

// The angle comes before the axis components, so an initializer list has to start with it.
struct ThreeDsRotationValue {
    float angle, x, y, z;
};

// The text sits inside the value, so copying a value copies its name and an array of values needs
// no separate strings. There is room for kThreeDsMorphNameSize - 1 characters and the terminator.
struct ThreeDsMorphValue {
    char name[kThreeDsMorphNameSize];
};

// The hide track holds keys only.
struct ThreeDsNoValue {};

using ThreeDsPointTrack = ThreeDsMotionTrack<ThreeDsPoint>;
using ThreeDsFloatTrack = ThreeDsMotionTrack<float>;

// Covers two nodes at once: the camera's own fields come first, and the fields starting with
// target belong to the node that ThreeDsReadCameraMotion takes as a separate chunk.
struct ThreeDsCameraMotion {
    char name[11];
    char parent[23];
    uint16_t flags1, flags2;
    ThreeDsPointTrack position;
    ThreeDsFloatTrack fieldOfView;
    ThreeDsFloatTrack roll;
    // One byte longer than parent: a full text of 23 characters here does not fit into parent,
    // which has room for 22.
    char targetParent[24];
    ThreeDsPointTrack targetPosition;
    uint16_t targetFlags1, targetFlags2;
};

// Besides the keyed tracks this record has values without keys, such as the pivot and the bounds,
// which hold for the whole motion.
struct ThreeDsObjectMotion {
    char name[11];
    char parent[23];
    uint16_t flags1, flags2;
    ThreeDsPoint pivot;
    char instance[11];
    ThreeDsPoint boundMinimum, boundMaximum;
    ThreeDsPointTrack position;
    ThreeDsMotionTrack<ThreeDsRotationValue> rotation;
    ThreeDsPointTrack scale;
    ThreeDsMotionTrack<ThreeDsMorphValue> morph;
    ThreeDsMotionTrack<ThreeDsNoValue> hide;
    // One value for the whole record, not one per morph key.
    float morphSmoothing;
};

// This light has no target, so the record has no target fields and its read takes a single chunk.
struct ThreeDsOmniLightMotion {
    char name[11];
    char parent[23];
    uint16_t flags1, flags2;
    ThreeDsPointTrack position;
    ThreeDsPointTrack color;
};

// Pairs the light with its target as the camera record does. Position and targetPosition are
// separate tracks, so their key counts may differ.
struct ThreeDsSpotLightMotion {
    char name[11];
    char parent[23];
    uint16_t flags1, flags2;
    ThreeDsPointTrack position;
    ThreeDsPointTrack color;
    ThreeDsFloatTrack hotspot;
    ThreeDsFloatTrack falloff;
    ThreeDsFloatTrack roll;
    char targetParent[24];
    ThreeDsPointTrack targetPosition;
    uint16_t targetFlags1, targetFlags2;
};

// A count that is not 0 gives that track that many zeroed keys and values
// set to the track's new value; a count of 0 leaves the track as it was.
void ThreeDsInitCameraMotion(ThreeDsCameraMotion** ref, uint32_t positionKeys, uint32_t fieldOfViewKeys,
                             uint32_t rollKeys, uint32_t targetKeys);
void ThreeDsInitObjectMotion(ThreeDsObjectMotion** ref, uint32_t positionKeys, uint32_t rotationKeys,
                             uint32_t scaleKeys, uint32_t morphKeys, uint32_t hideKeys);
void ThreeDsInitOmniLightMotion(ThreeDsOmniLightMotion** ref, uint32_t positionKeys, uint32_t colorKeys);
// The six counts share one type and follow the order of the tracks in the struct. A swapped pair
// still compiles and sizes the wrong tracks.
void ThreeDsInitSpotLightMotion(ThreeDsSpotLightMotion** ref, uint32_t positionKeys, uint32_t colorKeys,
                                uint32_t hotspotKeys, uint32_t falloffKeys, uint32_t rollKeys, uint32_t targetKeys);
void ThreeDsReleaseCameraMotion(ThreeDsCameraMotion** ref);
void ThreeDsReleaseObjectMotion(ThreeDsObjectMotion** ref);
void ThreeDsReleaseOmniLightMotion(ThreeDsOmniLightMotion** ref);
void ThreeDsReleaseSpotLightMotion(ThreeDsSpotLightMotion** ref);

uint32_t ThreeDsCameraMotionCount(ThreeDsDatabase* database);
uint32_t ThreeDsObjectMotionCount(ThreeDsDatabase* database);
uint32_t ThreeDsOmniLightMotionCount(ThreeDsDatabase* database);
uint32_t ThreeDsSpotLightMotionCount(ThreeDsDatabase* database);
void ThreeDsCameraMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out);
void ThreeDsObjectMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out);
void ThreeDsOmniLightMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out);
void ThreeDsSpotLightMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out);

void ThreeDsGetCameraMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsCameraMotion** ref);
void ThreeDsGetObjectMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsObjectMotion** ref);
void ThreeDsGetOmniLightMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsOmniLightMotion** ref);
void ThreeDsGetSpotLightMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsSpotLightMotion** ref);
void ThreeDsGetCameraMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsCameraMotion** ref);
void ThreeDsGetObjectMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsObjectMotion** ref);
void ThreeDsGetOmniLightMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsOmniLightMotion** ref);
void ThreeDsGetSpotLightMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsSpotLightMotion** ref);

void ThreeDsPutCameraMotion(ThreeDsDatabase* database, const ThreeDsCameraMotion* motion);
void ThreeDsPutObjectMotion(ThreeDsDatabase* database, const ThreeDsObjectMotion* motion);
void ThreeDsPutOmniLightMotion(ThreeDsDatabase* database, const ThreeDsOmniLightMotion* motion);
void ThreeDsPutSpotLightMotion(ThreeDsDatabase* database, const ThreeDsSpotLightMotion* motion);

void ThreeDsDeleteCameraMotionByIndex(ThreeDsDatabase* database, uint32_t index);
void ThreeDsDeleteObjectMotionByIndex(ThreeDsDatabase* database, uint32_t index);
void ThreeDsDeleteOmniLightMotionByIndex(ThreeDsDatabase* database, uint32_t index);
void ThreeDsDeleteSpotLightMotionByIndex(ThreeDsDatabase* database, uint32_t index);
void ThreeDsDeleteCameraMotionByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteObjectMotionByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteOmniLightMotionByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteSpotLightMotionByName(ThreeDsDatabase* database, const char* name);
// The destination comes before the source and both have the same type, so swapped arguments
// compile and copy the wrong way.
void ThreeDsCopyCameraMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index);
void ThreeDsCopyObjectMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index);
void ThreeDsCopyOmniLightMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index);
void ThreeDsCopySpotLightMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index);
void ThreeDsCopyCameraMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopyObjectMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopyOmniLightMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopySpotLightMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);

// target may be none.
void ThreeDsReadCameraMotion(ThreeDsChunk* node, ThreeDsChunk* target, ThreeDsCameraMotion** ref);
// ERR_WRONG_OBJECT for a node that is not an object node.
void ThreeDsReadObjectMotion(ThreeDsChunk* node, ThreeDsObjectMotion** ref);
void ThreeDsReadOmniLightMotion(ThreeDsChunk* node, ThreeDsOmniLightMotion** ref);
void ThreeDsReadSpotLightMotion(ThreeDsChunk* node, ThreeDsChunk* target, ThreeDsSpotLightMotion** ref);
