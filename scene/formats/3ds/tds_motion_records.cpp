/*
 * Converts keyframer nodes of a 3DS database to and from plain motion records for cameras,
 * objects, omni lights and spotlights. A get finds the node by name or index and reads its header
 * and tracks into a record that is created on demand or reused. A put takes over an old node of
 * the same name, builds a new one under KFDATA, hangs the kept extra data on it and then updates
 * the node lists. Cameras and spotlights are spread over two nodes, the second being a target node
 * of the same name that holds the target's position track. Records own their track arrays, which
 * the release functions free before the record itself.
 */
#include "scene/formats/3ds/tds_motion_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>
#include <type_traits>

namespace {

// An object node of this name is the one kind for which ThreeDsPutObjectMotion writes a bounding
// box.
const char* const kDummyObjectName = "$$$DUMMY";
// Bit of flags2 that makes ThreeDsPutObjectMotion write the morph smoothing value.
constexpr uint16_t kMorphSmoothingFlag = 0x02;

template <typename Value>
constexpr uint32_t TrackValueSize()
{
    // A value type without members counts as 0 bytes, although sizeof gives at least 1 for it. The
    // track code takes 0 to mean that a track has keys but no values array.
    return std::is_empty<Value>::value ? 0 : uint32_t(sizeof(Value));
}

template <typename Value>
void FreeTrackArrays(ThreeDsMotionTrack<Value>& track)
{
    // The pointers are cleared so that a later free or read of the same track does not meet freed
    // memory. keyCount and flags are left to the caller, which must set them anew if the track
    // lives on.
    ZevFree(track.keys);
    ZevFree(track.values);
    track.keys = nullptr;
    track.values = nullptr;
}

template <typename Value>
void InitTrack(ThreeDsMotionTrack<Value>& track, uint32_t count, const Value& initial)
{
    // A count of 0 means leave this track alone, not empty it: on a reused record the old keys
    // stay.
    if (count == 0)
        return;
    FreeTrackArrays(track);
    track.flags = 0;
    track.keyCount = count;
    // Key headers start zeroed; only the values need the fill below.
    track.keys = static_cast<ThreeDsKeyHeader*>(ZevCalloc(count, sizeof(ThreeDsKeyHeader)));
    // For a track without value data, values stays null, and PutTrack accepts that.
    if (TrackValueSize<Value>() == 0)
        return;
    track.values = static_cast<Value*>(ZevMalloc(size_t(count) * sizeof(Value)));
    for (uint32_t i = 0; i < count; ++i)
        track.values[i] = initial;
}

// A new record with the given key counts and no arrays.
template <typename Record>
Record* NewMotionRecord(Record** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    // A record passed in is reused with its tracks and fields intact. A new one is zeroed, so its
    // track pointers are null and its counts 0 before the first InitTrack or ReadTrack.
    if (!*ref)
        *ref = static_cast<Record*>(ZevCalloc(1, sizeof(Record)));
    return *ref;
}

// The track chunk of the id found in node into the record: keys and values
// copied, or moved out of the chunk (a temporary copy's).
template <typename Value>
void ReadTrack(ThreeDsChunk* node, uint32_t id, ThreeDsMotionTrack<Value>& track, bool move)
{
    // Emptied before the lookup, so a track that the node lacks ends with 0 keys instead of the
    // keys of an earlier read.
    FreeTrackArrays(track);
    track.keyCount = 0;
    track.flags = 0;
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(node, id, &chunk);
    auto* data = chunk ? static_cast<ThreeDsTrack*>(ThreeDsGetChunkData(chunk)) : nullptr;
    if (!data)
        return;
    track.flags = data->flags;
    track.keyCount = data->keyCount;
    // The record takes ownership of the arrays. The chunk must then forget them, or ending the
    // temporary copy would free memory the record still uses.
    if (move) {
        track.keys = data->keys;
        track.values = static_cast<Value*>(data->values);
        data->keys = nullptr;
        data->values = nullptr;
        data->keyCount = 0;
        return;
    }
    // Here the chunk keeps its own arrays and the record gets separate ones, so changing or
    // releasing the record does not touch the node.
    if (data->keys && data->keyCount) {
        track.keys = static_cast<ThreeDsKeyHeader*>(ZevMalloc(data->keyCount * sizeof(ThreeDsKeyHeader)));
        memcpy(track.keys, data->keys, data->keyCount * sizeof(ThreeDsKeyHeader));
    }
    // A track without value data copies its keys alone.
    if (data->values && data->keyCount && TrackValueSize<Value>()) {
        track.values = static_cast<Value*>(ZevMalloc(data->keyCount * sizeof(Value)));
        memcpy(track.values, data->values, data->keyCount * sizeof(Value));
    }
    // Comes after both copies, since data points at what is released here.
    ThreeDsReleaseChunkData(chunk);
}

template <typename Value>
void PutTrack(ThreeDsChunk* node, uint32_t id, const ThreeDsMotionTrack<Value>& track)
{
    // Tracks without keys, or without values where the type has some, get no chunk at all; reading
    // the node back then gives a track of 0 keys. A hide track passes with null values because its
    // value size is 0.
    if (track.keyCount && track.keys && (track.values || TrackValueSize<Value>() == 0))
        ThreeDsAddTrack(id, track.keyCount, track.flags, track.keys, track.values, TrackValueSize<Value>(), node);
}

// Name, parent name and flags from the node's NODE_HDR; false without one.
bool ReadNodeHeader(ThreeDsChunk* node, char (&name)[11], char* parent, uint32_t parentSize, uint16_t* flags1,
                    uint16_t* flags2)
{
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(node, NODE_HDR, &header);
    auto* data = header ? static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(header)) : nullptr;
    // Nothing has been written to the outputs yet, so a caller that gives up here leaves the
    // record's name and flags as they were.
    if (!data)
        return false;
    name[0] = '\0';
    // Appending to an emptied string always terminates it, which strncpy would not do for a long
    // name. The 11 bytes hold up to 10 characters.
    strncat(name, data->name ? data->name : "", sizeof(name) - 1);
    *flags1 = data->flags1;
    *flags2 = data->flags2;
    // The parent name is not taken from the header data directly but resolved from the header
    // chunk.
    if (parent)
        ThreeDsGetParentName(header, parent, parentSize);
    return true;
}

// Clears the outputs first, so that a missing target, or one without a header, leaves an empty
// parent name and zero flags in a reused record. The target's own name is read and dropped, as it
// was found under the name of its camera or light.
void ReadTargetHeader(ThreeDsChunk* target, char* parent, uint32_t parentSize, uint16_t* flags1, uint16_t* flags2)
{
    char name[11];
    parent[0] = '\0';
    *flags1 = *flags2 = 0;
    if (target)
        ReadNodeHeader(target, name, parent, parentSize, flags1, flags2);
}

// The node of a name and tag by its NODE_HDR name, with the target of the
// same name when targetTag is not 0.
ThreeDsChunk* NodeByHeaderName(ThreeDsDatabase* database, const char* name, uint32_t tag, uint32_t targetTag,
                               ThreeDsChunk** target)
{
    ThreeDsChunk* node = nullptr;
    ThreeDsFindNodeByName(database, name, tag, &node);
    *target = nullptr;
    // The target is looked up only once the node itself is found, so a target left alone under
    // that name is not returned.
    if (node && targetTag)
        ThreeDsFindNodeByName(database, name, targetTag, target);
    return node;
}

// The index-th name of the tag's names.
bool NodeNameAt(ThreeDsDatabase* database, uint32_t tag, uint32_t index, char (&name)[64])
{
    ThreeDsNameList* names = nullptr;
    ThreeDsListNodeNames(database, tag, &names);
    // An index past the end gives false, and the caller then leaves its record untouched.
    const bool found = names && index < names->count && names->names[index];
    if (found) {
        name[0] = '\0';
        // Copied out because the list is freed just below; names over 63 characters are cut.
        strncat(name, names->names[index], sizeof(name) - 1);
    }
    ThreeDsNameListFree(&names);
    return found;
}

// KFDATA of a checked database, with the old node of that name and tag
// (and its target) taken over: their extended data is kept and they are
// emptied.
ThreeDsChunk* PrepareNodePut(ThreeDsDatabase* database, const char* name, uint32_t tag, uint32_t targetTag,
                             ThreeDsChunk** extra, ThreeDsChunk** targetExtra)
{
    ThreeDsChunk* kfdata = nullptr;
    // Comes first because both paths return this chunk as the parent for the new nodes.
    ThreeDsGetKfData(database->topChunk, &kfdata);
    *extra = *targetExtra = nullptr;
    // A new name empties nothing, so the lists stay fresh and the put
    // appends its nodes to the node list.
    const bool replacing = ThreeDsErrorsPending() || ThreeDsFindNodeEntry(database, name, tag) ||
                           (targetTag && ThreeDsFindNodeEntry(database, name, targetTag));
    if (!replacing)
        return kfdata;
    // The extra chunks now belong to the caller, which has to pass both to AttachExtra so that
    // they are either inserted or freed.
    if (targetTag)
        ThreeDsTakeNodeExtraData(database, name, targetTag, targetExtra);
    ThreeDsTakeNodeExtraData(database, name, tag, extra);
    // Lists built earlier still describe the nodes that were just emptied, so they are dropped
    // once both have been taken over.
    ThreeDsInvalidateAllLists(database);
    return kfdata;
}

// Adds the id and the header before anything else, so the tracks and extra chunks that the put
// functions add come after them.
ThreeDsChunk* NewNode(ThreeDsChunk* kfdata, uint32_t tag, const char* name, uint16_t flags1, uint16_t flags2,
                      const char* parent)
{
    ThreeDsChunk* node = ThreeDsAddChild(tag, kfdata);
    ThreeDsAddNodeId(node);
    ThreeDsAddNodeHeader(name, flags1, flags2, parent, node);
    return node;
}

// Settles the ownership of the kept chunks. If the new motion has no target keys, no target node
// is made and the old target's extra data is freed here.
void AttachExtra(ThreeDsChunk* node, ThreeDsChunk* extra)
{
    if (node && extra)
        ThreeDsInsertChild(node, extra);
    else
        ThreeDsFreeChunk(&extra);
}

// Reports a null record itself and leaves the database to ThreeDsCheckDatabase, which the put
// functions need to pass before they touch any chunk.
bool CheckMotionDatabase(ThreeDsDatabase* database, const void* record)
{
    if (!record) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return false;
    }
    return ThreeDsCheckDatabase(database, false);
}

// Frees the record alone, so its track arrays must be freed beforehand, and clears the caller's
// pointer.
template <typename Record>
void ReleaseRecord(Record** ref)
{
    ZevFree(*ref);
    *ref = nullptr;
}

}  // namespace

// Sets up tracks with the given numbers of keys, each holding the start value passed to InitTrack:
// 60 for the field of view, 0 for the others. On a reused record, tracks with a count of 0 keep
// their keys, and the name, parent and flags are not reset.
void ThreeDsInitCameraMotion(ThreeDsCameraMotion** ref, uint32_t positionKeys, uint32_t fieldOfViewKeys,
                             uint32_t rollKeys, uint32_t targetKeys)
{
    ThreeDsCameraMotion* motion = NewMotionRecord(ref);
    if (!motion)
        return;
    InitTrack(motion->position, positionKeys, ThreeDsPoint{0, 0, 0});
    InitTrack(motion->fieldOfView, fieldOfViewKeys, 60.0f);
    InitTrack(motion->roll, rollKeys, 0.0f);
    InitTrack(motion->targetPosition, targetKeys, ThreeDsPoint{0, 0, 0});
}

void ThreeDsInitObjectMotion(ThreeDsObjectMotion** ref, uint32_t positionKeys, uint32_t rotationKeys,
                             uint32_t scaleKeys, uint32_t morphKeys, uint32_t hideKeys)
{
    // Noted before NewMotionRecord fills in the pointer, after which a new record could not be
    // told from a reused one.
    const bool fresh = ref && !*ref;
    ThreeDsObjectMotion* motion = NewMotionRecord(ref);
    if (!motion)
        return;
    // Only a new record gets the default, so a smoothing value already set in a reused record
    // survives.
    if (fresh)
        motion->morphSmoothing = 24.0f;
    InitTrack(motion->position, positionKeys, ThreeDsPoint{0, 0, 0});
    InitTrack(motion->rotation, rotationKeys, ThreeDsRotationValue{0, 0, 0, 1});
    // Scale keys start at 1 on each axis, so new keys leave the size unchanged.
    InitTrack(motion->scale, scaleKeys, ThreeDsPoint{1, 1, 1});
    // The braces zero the whole value, so the name is a single space followed by a terminator.
    ThreeDsMorphValue blank{};
    blank.name[0] = ' ';
    InitTrack(motion->morph, morphKeys, blank);
    // Hide keys carry no value; this allocates key headers and nothing else.
    InitTrack(motion->hide, hideKeys, ThreeDsNoValue{});
}

// New color keys start at 1, 1, 1.
void ThreeDsInitOmniLightMotion(ThreeDsOmniLightMotion** ref, uint32_t positionKeys, uint32_t colorKeys)
{
    ThreeDsOmniLightMotion* motion = NewMotionRecord(ref);
    if (!motion)
        return;
    InitTrack(motion->position, positionKeys, ThreeDsPoint{0, 0, 0});
    InitTrack(motion->color, colorKeys, ThreeDsPoint{1, 1, 1});
}

// New color keys start at 0, 0, 0, unlike those of an omni light, so a caller has to fill them in.
// Hotspot and falloff both start at 90.
void ThreeDsInitSpotLightMotion(ThreeDsSpotLightMotion** ref, uint32_t positionKeys, uint32_t colorKeys,
                                uint32_t hotspotKeys, uint32_t falloffKeys, uint32_t rollKeys, uint32_t targetKeys)
{
    ThreeDsSpotLightMotion* motion = NewMotionRecord(ref);
    if (!motion)
        return;
    InitTrack(motion->position, positionKeys, ThreeDsPoint{0, 0, 0});
    InitTrack(motion->color, colorKeys, ThreeDsPoint{0, 0, 0});
    InitTrack(motion->hotspot, hotspotKeys, 90.0f);
    InitTrack(motion->falloff, falloffKeys, 90.0f);
    InitTrack(motion->roll, rollKeys, 0.0f);
    InitTrack(motion->targetPosition, targetKeys, ThreeDsPoint{0, 0, 0});
}

// Does nothing for a null reference or record, and clears the caller's pointer, so a second call
// has no effect. A track added to the record must be freed here too, before ReleaseRecord drops
// the pointers to it.
void ThreeDsReleaseCameraMotion(ThreeDsCameraMotion** ref)
{
    if (!ref || !*ref)
        return;
    FreeTrackArrays((*ref)->position);
    FreeTrackArrays((*ref)->fieldOfView);
    FreeTrackArrays((*ref)->roll);
    FreeTrackArrays((*ref)->targetPosition);
    ReleaseRecord(ref);
}

// Moved and copied tracks are freed alike, because the record owns its arrays whichever way
// ReadTrack filled them.
void ThreeDsReleaseObjectMotion(ThreeDsObjectMotion** ref)
{
    if (!ref || !*ref)
        return;
    FreeTrackArrays((*ref)->position);
    FreeTrackArrays((*ref)->rotation);
    FreeTrackArrays((*ref)->scale);
    FreeTrackArrays((*ref)->morph);
    FreeTrackArrays((*ref)->hide);
    ReleaseRecord(ref);
}

void ThreeDsReleaseOmniLightMotion(ThreeDsOmniLightMotion** ref)
{
    if (!ref || !*ref)
        return;
    FreeTrackArrays((*ref)->position);
    FreeTrackArrays((*ref)->color);
    ReleaseRecord(ref);
}

// The target's position track is part of this record, so it is freed here and needs no release of
// its own.
void ThreeDsReleaseSpotLightMotion(ThreeDsSpotLightMotion** ref)
{
    if (!ref || !*ref)
        return;
    FreeTrackArrays((*ref)->position);
    FreeTrackArrays((*ref)->color);
    FreeTrackArrays((*ref)->hotspot);
    FreeTrackArrays((*ref)->falloff);
    FreeTrackArrays((*ref)->roll);
    FreeTrackArrays((*ref)->targetPosition);
    ReleaseRecord(ref);
}

// The counts and name lists ask for a single node tag each. Targets have tags of their own, so a
// camera with its target is asked for as one motion.
uint32_t ThreeDsCameraMotionCount(ThreeDsDatabase* database) { return ThreeDsCountNodes(database, CAMERA_NODE_TAG); }
uint32_t ThreeDsObjectMotionCount(ThreeDsDatabase* database) { return ThreeDsCountNodes(database, OBJECT_NODE_TAG); }
uint32_t ThreeDsOmniLightMotionCount(ThreeDsDatabase* database) { return ThreeDsCountNodes(database, LIGHT_NODE_TAG); }
uint32_t ThreeDsSpotLightMotionCount(ThreeDsDatabase* database)
{
    return ThreeDsCountNodes(database, SPOTLIGHT_NODE_TAG);
}

// The order of these names is the one the ByIndex getters for cameras, omni lights and spotlights
// use, since NodeNameAt asks for the same list.
void ThreeDsCameraMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    ThreeDsListNodeNames(database, CAMERA_NODE_TAG, out);
}
void ThreeDsObjectMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    ThreeDsListNodeNames(database, OBJECT_NODE_TAG, out);
}
void ThreeDsOmniLightMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    ThreeDsListNodeNames(database, LIGHT_NODE_TAG, out);
}
void ThreeDsSpotLightMotionNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    ThreeDsListNodeNames(database, SPOTLIGHT_NODE_TAG, out);
}

// Copies a camera node, and its target if there is one, into the record. Without a NODE_HDR it
// stops early: a reused record keeps its contents, while a new one has already been handed to the
// caller, zeroed. A null target is allowed and gives an empty target parent and zero target flags.
void ThreeDsReadCameraMotion(ThreeDsChunk* node, ThreeDsChunk* target, ThreeDsCameraMotion** ref)
{
    if (!node || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsCameraMotion* motion = NewMotionRecord(ref);
    if (!ReadNodeHeader(node, motion->name, motion->parent, sizeof(motion->parent), &motion->flags1, &motion->flags2))
        return;
    ReadTrack(node, POS_TRACK_TAG, motion->position, false);
    ReadTrack(node, FOV_TRACK_TAG, motion->fieldOfView, false);
    ReadTrack(node, ROLL_TRACK_TAG, motion->roll, false);
    ReadTargetHeader(target, motion->targetParent, sizeof(motion->targetParent), &motion->targetFlags1,
                     &motion->targetFlags2);
    ReadTrack(target, POS_TRACK_TAG, motion->targetPosition, false);
}

// Omni lights have no target, so one node supplies the whole record. As with cameras, a node
// without a header leaves the tracks unread.
void ThreeDsReadOmniLightMotion(ThreeDsChunk* node, ThreeDsOmniLightMotion** ref)
{
    if (!node || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsOmniLightMotion* motion = NewMotionRecord(ref);
    if (!ReadNodeHeader(node, motion->name, motion->parent, sizeof(motion->parent), &motion->flags1, &motion->flags2))
        return;
    ReadTrack(node, POS_TRACK_TAG, motion->position, false);
    ReadTrack(node, COL_TRACK_TAG, motion->color, false);
}

// Works like the camera reader, with color, hotspot and falloff tracks in place of the field of
// view. The tracks are copied, so the nodes keep their own data.
void ThreeDsReadSpotLightMotion(ThreeDsChunk* node, ThreeDsChunk* target, ThreeDsSpotLightMotion** ref)
{
    if (!node || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsSpotLightMotion* motion = NewMotionRecord(ref);
    if (!ReadNodeHeader(node, motion->name, motion->parent, sizeof(motion->parent), &motion->flags1, &motion->flags2))
        return;
    ReadTrack(node, POS_TRACK_TAG, motion->position, false);
    ReadTrack(node, COL_TRACK_TAG, motion->color, false);
    ReadTrack(node, HOT_TRACK_TAG, motion->hotspot, false);
    ReadTrack(node, FALL_TRACK_TAG, motion->falloff, false);
    ReadTrack(node, ROLL_TRACK_TAG, motion->roll, false);
    ReadTargetHeader(target, motion->targetParent, sizeof(motion->targetParent), &motion->targetFlags1,
                     &motion->targetFlags2);
    ReadTrack(target, POS_TRACK_TAG, motion->targetPosition, false);
}

void ThreeDsReadObjectMotion(ThreeDsChunk* node, ThreeDsObjectMotion** ref)
{
    if (!node || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // This reader checks the tag of its node; the camera and light readers rely on the caller to
    // pass the right kind.
    if (node->id != OBJECT_NODE_TAG) {
        ThreeDsPushError(ERR_WRONG_OBJECT);
        return;
    }
    // All chunk lookups below go through this temporary copy. That is what allows the tracks to be
    // moved out with no second copy of the keys, while the caller's node keeps its data.
    ThreeDsChunk* copy = ThreeDsBeginRecordRead(node);
    if (!copy)
        return;
    ThreeDsObjectMotion* motion = NewMotionRecord(ref);
    if (ReadNodeHeader(copy, motion->name, motion->parent, sizeof(motion->parent), &motion->flags1,
                       &motion->flags2)) {
        ThreeDsChunk* chunk = nullptr;
        motion->instance[0] = '\0';
        ThreeDsFindChunk(copy, INSTANCE_NAME, &chunk);
        if (auto* instance = chunk ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(chunk)) : nullptr)
            strncat(motion->instance, instance->text ? instance->text : "", sizeof(motion->instance) - 1);
        ThreeDsFindChunk(copy, PIVOT, &chunk);
        auto* pivot = chunk ? static_cast<ThreeDsPointData*>(ThreeDsGetChunkData(chunk)) : nullptr;
        // Fields whose chunk is absent fall back to zero, so no pivot or bounds from an earlier
        // read stay in a reused record.
        motion->pivot = pivot ? pivot->point : ThreeDsPoint{0, 0, 0};
        ThreeDsFindChunk(copy, BOUNDBOX, &chunk);
        auto* box = chunk ? static_cast<ThreeDsBoundBoxData*>(ThreeDsGetChunkData(chunk)) : nullptr;
        motion->boundMinimum = box ? box->minimum : ThreeDsPoint{0, 0, 0};
        motion->boundMaximum = box ? box->maximum : ThreeDsPoint{0, 0, 0};
        ThreeDsFindChunk(copy, MORPH_SMOOTH, &chunk);
        auto* smoothing = chunk ? static_cast<ThreeDsFloatData*>(ThreeDsGetChunkData(chunk)) : nullptr;
        // The fallback here is 0, not the 24 that ThreeDsInitObjectMotion gives a new record.
        motion->morphSmoothing = smoothing ? smoothing->value : 0.0f;
        ReadTrack(copy, POS_TRACK_TAG, motion->position, true);
        ReadTrack(copy, ROT_TRACK_TAG, motion->rotation, true);
        ReadTrack(copy, SCL_TRACK_TAG, motion->scale, true);
        ReadTrack(copy, MORPH_TRACK_TAG, motion->morph, true);
        ReadTrack(copy, HIDE_TRACK_TAG, motion->hide, true);
    }
    // Must run on the path without a header too, since it ends the read begun above. The moved
    // arrays are already detached from the copy.
    ThreeDsEndRecordRead(node, &copy);
}

// Finds the camera and its target by the same name and reads both. If no camera has that name, the
// record is neither created nor changed.
void ThreeDsGetCameraMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsCameraMotion** ref)
{
    if (!name || !ref || !ThreeDsCheckDatabase(database, false)) {
        // Only missing arguments are reported here; when the database check fails, the function
        // just returns.
        if (!name || !ref)
            ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* target = nullptr;
    if (ThreeDsChunk* node = NodeByHeaderName(database, name, CAMERA_NODE_TAG, TARGET_NODE_TAG, &target))
        ThreeDsReadCameraMotion(node, target, ref);
}

void ThreeDsGetOmniLightMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsOmniLightMotion** ref)
{
    if (!database || !name || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* target = nullptr;
    // A target tag of 0 skips the target lookup, so target stays null and is not used.
    if (ThreeDsChunk* node = NodeByHeaderName(database, name, LIGHT_NODE_TAG, 0, &target))
        ThreeDsReadOmniLightMotion(node, ref);
}

// Reads the spotlight even when it has no target, unlike ThreeDsGetSpotLightMotionByIndex, which
// then returns nothing.
void ThreeDsGetSpotLightMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsSpotLightMotion** ref)
{
    if (!name || !ref || !ThreeDsCheckDatabase(database, false)) {
        if (!name || !ref)
            ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* target = nullptr;
    if (ThreeDsChunk* node = NodeByHeaderName(database, name, SPOTLIGHT_NODE_TAG, L_TARGET_NODE_TAG, &target))
        ThreeDsReadSpotLightMotion(node, target, ref);
}

// Goes through ThreeDsFindNode, not the NODE_HDR name lookup used for cameras and lights.
void ThreeDsGetObjectMotionByName(ThreeDsDatabase* database, const char* name, ThreeDsObjectMotion** ref)
{
    if (!database || !name || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (ThreeDsChunk* node = ThreeDsFindNode(database, name, OBJECT_NODE_TAG))
        ThreeDsReadObjectMotion(node, ref);
}

// The index picks a name from the list, and the node is then looked up by that name. An index past
// the end leaves the record alone and pushes no error here; a null ref is reported by the ByName
// call.
void ThreeDsGetCameraMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsCameraMotion** ref)
{
    char name[64];
    if (database && NodeNameAt(database, CAMERA_NODE_TAG, index, name))
        ThreeDsGetCameraMotionByName(database, name, ref);
}

void ThreeDsGetOmniLightMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsOmniLightMotion** ref)
{
    char name[64];
    if (database && NodeNameAt(database, LIGHT_NODE_TAG, index, name))
        ThreeDsGetOmniLightMotionByName(database, name, ref);
}

void ThreeDsGetSpotLightMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsSpotLightMotion** ref)
{
    char name[64];
    if (!database || !NodeNameAt(database, SPOTLIGHT_NODE_TAG, index, name))
        return;
    ThreeDsChunk* target = nullptr;
    // By index a spotlight is read only with its target.
    if (NodeByHeaderName(database, name, SPOTLIGHT_NODE_TAG, L_TARGET_NODE_TAG, &target) && target)
        ThreeDsGetSpotLightMotionByName(database, name, ref);
}

// Takes the node straight from its index with no detour through a name, so object nodes that share
// a name can still be read one by one.
void ThreeDsGetObjectMotionByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsObjectMotion** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    if (ThreeDsChunk* node = ThreeDsNodeOfKind(database, index, OBJECT_NODE_TAG))
        ThreeDsReadObjectMotion(node, ref);
}

// Writes the record as a camera node and, if it has target keys, a target node, replacing nodes of
// the same name. The record is only read and stays the caller's.
void ThreeDsPutCameraMotion(ThreeDsDatabase* database, const ThreeDsCameraMotion* motion)
{
    if (!database || !motion) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // The put needs a database whose root is an M3DMAGIC chunk; another root is refused before
    // anything is changed.
    if (!database->topChunk || database->topChunk->id != M3DMAGIC) {
        ThreeDsPushError(ERR_INVALID_DATA);
        return;
    }
    ThreeDsChunk* extra = nullptr;
    ThreeDsChunk* targetExtra = nullptr;
    ThreeDsChunk* kfdata = PrepareNodePut(database, motion->name, CAMERA_NODE_TAG, TARGET_NODE_TAG, &extra, &targetExtra);
    ThreeDsChunk* target = nullptr;
    const ThreeDsPointTrack& aim = motion->targetPosition;
    // No target node is written without keys and values, even if targetParent or the target flags
    // are set. It is added before the camera, the same order in which both are listed at the end.
    // The true marks a camera's target; the spotlight put passes false.
    if (aim.keyCount && aim.keys && aim.values)
        target = ThreeDsAddTargetNode(motion->targetParent, aim.keyCount, aim.flags, aim.keys, aim.values, motion->name,
                                      motion->targetFlags1, motion->targetFlags2, true, kfdata);
    ThreeDsChunk* node = NewNode(kfdata, CAMERA_NODE_TAG, motion->name, motion->flags1, motion->flags2, motion->parent);
    PutTrack(node, POS_TRACK_TAG, motion->position);
    PutTrack(node, FOV_TRACK_TAG, motion->fieldOfView);
    PutTrack(node, ROLL_TRACK_TAG, motion->roll);
    // The kept chunks go in after the new tracks. Both calls are needed even when there is no
    // target, as they also free what cannot be attached.
    AttachExtra(node, extra);
    AttachExtra(target, targetExtra);
    // Comes last, when both nodes are complete; target is null if none was written.
    ThreeDsListAddedNodes(database, kfdata, {target, node});
}

void ThreeDsPutObjectMotion(ThreeDsDatabase* database, const ThreeDsObjectMotion* motion)
{
    if (!CheckMotionDatabase(database, motion))
        return;
    ThreeDsChunk* extra = nullptr;
    ThreeDsChunk* unused = nullptr;
    // With a target tag of 0 no target data is taken over, so unused stays null and needs no
    // AttachExtra.
    ThreeDsChunk* kfdata = PrepareNodePut(database, motion->name, OBJECT_NODE_TAG, 0, &extra, &unused);
    ThreeDsChunk* node = NewNode(kfdata, OBJECT_NODE_TAG, motion->name, motion->flags1, motion->flags2, motion->parent);
    ThreeDsChunk* chunk = nullptr;
    // An empty instance name gets no chunk, and reading such a node back gives an empty string
    // again.
    if (motion->instance[0]) {
        // The chunk gets its own copy of the text, because the record belongs to the caller and
        // may be released before the database.
        static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&chunk, INSTANCE_NAME))->text =
            ThreeDsStrDup(motion->instance);
        ThreeDsInsertChild(node, chunk);
    }
    // For an object of another name the bounds in the record are not written, so they do not
    // survive a put followed by a get.
    if (strcmp(motion->name, kDummyObjectName) == 0) {
        auto* box = static_cast<ThreeDsBoundBoxData*>(ThreeDsNewChunkWithData(&chunk, BOUNDBOX));
        box->minimum = motion->boundMinimum;
        box->maximum = motion->boundMaximum;
        ThreeDsInsertChild(node, chunk);
    }
    // flags2 of 0x06 contains the bit and writes the value; 0x04 does not, and morphSmoothing is
    // then left out of the node.
    if (motion->flags2 & kMorphSmoothingFlag) {
        static_cast<ThreeDsFloatData*>(ThreeDsNewChunkWithData(&chunk, MORPH_SMOOTH))->value = motion->morphSmoothing;
        ThreeDsInsertChild(node, chunk);
    }
    // The pivot is written unconditionally, even at 0, 0, 0.
    static_cast<ThreeDsPointData*>(ThreeDsNewChunkWithData(&chunk, PIVOT))->point = motion->pivot;
    ThreeDsInsertChild(node, chunk);
    PutTrack(node, POS_TRACK_TAG, motion->position);
    PutTrack(node, ROT_TRACK_TAG, motion->rotation);
    PutTrack(node, SCL_TRACK_TAG, motion->scale);
    PutTrack(node, MORPH_TRACK_TAG, motion->morph);
    PutTrack(node, HIDE_TRACK_TAG, motion->hide);
    AttachExtra(node, extra);
    ThreeDsListAddedNodes(database, kfdata, {node});
}

// The simplest of the puts: one node, two tracks and no target. The order is shared by the others:
// take over the old node, build the new one, attach the extra data, update the lists.
void ThreeDsPutOmniLightMotion(ThreeDsDatabase* database, const ThreeDsOmniLightMotion* motion)
{
    if (!CheckMotionDatabase(database, motion))
        return;
    ThreeDsChunk* extra = nullptr;
    ThreeDsChunk* unused = nullptr;
    ThreeDsChunk* kfdata = PrepareNodePut(database, motion->name, LIGHT_NODE_TAG, 0, &extra, &unused);
    ThreeDsChunk* node = NewNode(kfdata, LIGHT_NODE_TAG, motion->name, motion->flags1, motion->flags2, motion->parent);
    PutTrack(node, POS_TRACK_TAG, motion->position);
    PutTrack(node, COL_TRACK_TAG, motion->color);
    AttachExtra(node, extra);
    ThreeDsListAddedNodes(database, kfdata, {node});
}

void ThreeDsPutSpotLightMotion(ThreeDsDatabase* database, const ThreeDsSpotLightMotion* motion)
{
    if (!CheckMotionDatabase(database, motion))
        return;
    ThreeDsChunk* extra = nullptr;
    ThreeDsChunk* targetExtra = nullptr;
    // Takes over the light and its target together, so that a replaced spotlight does not leave
    // its old target's keys behind.
    ThreeDsChunk* kfdata =
        PrepareNodePut(database, motion->name, SPOTLIGHT_NODE_TAG, L_TARGET_NODE_TAG, &extra, &targetExtra);
    ThreeDsChunk* target = nullptr;
    const ThreeDsPointTrack& aim = motion->targetPosition;
    // As for cameras, a motion without target keys is written as a light alone, and
    // ThreeDsGetSpotLightMotionByIndex will then skip it.
    if (aim.keyCount && aim.keys && aim.values)
        target = ThreeDsAddTargetNode(motion->targetParent, aim.keyCount, aim.flags, aim.keys, aim.values, motion->name,
                                      motion->targetFlags1, motion->targetFlags2, false, kfdata);
    ThreeDsChunk* node =
        NewNode(kfdata, SPOTLIGHT_NODE_TAG, motion->name, motion->flags1, motion->flags2, motion->parent);
    PutTrack(node, POS_TRACK_TAG, motion->position);
    PutTrack(node, COL_TRACK_TAG, motion->color);
    PutTrack(node, HOT_TRACK_TAG, motion->hotspot);
    PutTrack(node, FALL_TRACK_TAG, motion->falloff);
    PutTrack(node, ROLL_TRACK_TAG, motion->roll);
    AttachExtra(node, extra);
    AttachExtra(target, targetExtra);
    ThreeDsListAddedNodes(database, kfdata, {target, node});
}

// The delete functions differ only in the tag they pass on. For cameras and spotlights that is the
// tag of the main node; the target's tag is not passed.
void ThreeDsDeleteCameraMotionByIndex(ThreeDsDatabase* database, uint32_t index)
{
    ThreeDsDeleteNodeByIndex(database, index, CAMERA_NODE_TAG);
}
void ThreeDsDeleteObjectMotionByIndex(ThreeDsDatabase* database, uint32_t index)
{
    ThreeDsDeleteNodeByIndex(database, index, OBJECT_NODE_TAG);
}
void ThreeDsDeleteOmniLightMotionByIndex(ThreeDsDatabase* database, uint32_t index)
{
    ThreeDsDeleteNodeByIndex(database, index, LIGHT_NODE_TAG);
}
void ThreeDsDeleteSpotLightMotionByIndex(ThreeDsDatabase* database, uint32_t index)
{
    ThreeDsDeleteNodeByIndex(database, index, SPOTLIGHT_NODE_TAG);
}
void ThreeDsDeleteCameraMotionByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteNodeByName(database, name, CAMERA_NODE_TAG);
}
void ThreeDsDeleteObjectMotionByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteNodeByName(database, name, OBJECT_NODE_TAG);
}
void ThreeDsDeleteOmniLightMotionByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteNodeByName(database, name, LIGHT_NODE_TAG);
}
void ThreeDsDeleteSpotLightMotionByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteNodeByName(database, name, SPOTLIGHT_NODE_TAG);
}
// The copy functions take the destination first and the source second, and the index counts nodes
// in the source. Both are plain database pointers, so the compiler does not notice if they are
// swapped.
void ThreeDsCopyCameraMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index)
{
    ThreeDsCopyNodeByIndex(destination, source, index, CAMERA_NODE_TAG);
}
void ThreeDsCopyObjectMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index)
{
    ThreeDsCopyNodeByIndex(destination, source, index, OBJECT_NODE_TAG);
}
void ThreeDsCopyOmniLightMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index)
{
    ThreeDsCopyNodeByIndex(destination, source, index, LIGHT_NODE_TAG);
}
void ThreeDsCopySpotLightMotionByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index)
{
    ThreeDsCopyNodeByIndex(destination, source, index, SPOTLIGHT_NODE_TAG);
}
// The name is passed on unchanged and comes with one tag, so an object and a camera that share a
// name are told apart by the function called.
void ThreeDsCopyCameraMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyNodeByName(destination, source, name, CAMERA_NODE_TAG);
}
void ThreeDsCopyObjectMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyNodeByName(destination, source, name, OBJECT_NODE_TAG);
}
void ThreeDsCopyOmniLightMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyNodeByName(destination, source, name, LIGHT_NODE_TAG);
}
void ThreeDsCopySpotLightMotionByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyNodeByName(destination, source, name, SPOTLIGHT_NODE_TAG);
}
