/*
 * Builds the chunks that make up keyframer nodes in a 3DS tree, and finds, counts and lists such
 * nodes again. The builders make a chunk, fill it where it has data, and insert it under the
 * parent they are given; strings and key arrays are duplicated, so callers keep their own. New
 * nodes start with id -1 and parent index -1 and refer to their parent by name only, until
 * ThreeDsResolveParentIds replaces both numbers. Searches by name walk the tree itself, while
 * counting and listing go through the database's node index, which has to be refreshed first.
 */
#include "scene/formats/3ds/tds_keyframer.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

// Copies both arrays into blocks owned by the new track chunk. The value block is count times
// valueSize bytes, so 3 roll keys of a 4-byte float take 12. keyCount is stored even when an array
// is null, so callers pass both arrays or a count of 0.
void ThreeDsAddTrack(uint32_t id, uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const void* values,
              uint32_t valueSize, ThreeDsChunk* node)
{
    ThreeDsChunk* chunk = nullptr;
    auto* track = static_cast<ThreeDsTrack*>(ThreeDsNewChunkWithData(&chunk, id));
    if (!track)
        return;
    track->flags = flags;
    track->keyCount = count;
    if (count && keys) {
        track->keys = static_cast<ThreeDsKeyHeader*>(ZevMalloc(size_t(count) * sizeof(ThreeDsKeyHeader)));
        memcpy(track->keys, keys, size_t(count) * sizeof(ThreeDsKeyHeader));
    }
    if (count && values) {
        track->values = ZevMalloc(size_t(count) * valueSize);
        memcpy(track->values, values, size_t(count) * valueSize);
    }
    // The chunk joins the node only once it is filled; the early return above leaves the node as
    // it was.
    ThreeDsInsertChild(node, chunk);
}

// Looks only among the direct children of root and adds a KFDATA chunk when there is none, so
// repeated calls on one tree share a single section.
void ThreeDsGetKfData(ThreeDsChunk* root, ThreeDsChunk** out)
{
    if (!root || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsFindSibling(root->child, KFDATA, out);
    if (*out)
        return;
    ThreeDsNewChunkWithId(out, KFDATA);
    ThreeDsInsertChild(root, *out);
}

// The returned chunk is already linked under parent; callers use the pointer to go on filling it
// in place.
ThreeDsChunk* ThreeDsAddChild(uint32_t id, ThreeDsChunk* parent)
{
    if (!parent) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    ThreeDsChunk* chunk = nullptr;
    ThreeDsNewChunkWithId(&chunk, id);
    ThreeDsInsertChild(parent, chunk);
    return chunk;
}

void ThreeDsAddNodeId(ThreeDsChunk* node)
{
    if (!node) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* chunk = nullptr;
    // -1 marks a node not numbered yet. ThreeDsResolveParentIds overwrites it with the node's
    // position, and ThreeDsNodeListBuild numbers its whole list afresh when it meets one.
    static_cast<ThreeDsInt16Data*>(ThreeDsNewChunkWithData(&chunk, NODE_ID))->value = -1;
    ThreeDsInsertChild(node, chunk);
}

void ThreeDsAddNodeHeader(const char* name, uint16_t flags1, uint16_t flags2, const char* parentName,
                          ThreeDsChunk* node)
{
    if (!name || !node) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* chunk = nullptr;
    auto* header = static_cast<ThreeDsNodeHdrData*>(ThreeDsNewChunkWithData(&chunk, NODE_HDR));
    header->name = ThreeDsStrDup(name);
    header->flags1 = flags1;
    header->flags2 = flags2;
    // -1 stands for no parent. The real index can't be known here, as the parent may not have been
    // added or numbered yet.
    header->parentIndex = -1;
    ThreeDsInsertChild(node, chunk);
    // The name goes under the header chunk, not under the node, because the parent resolution
    // searches the header's children for it.
    if (parentName)
        ThreeDsAddParentName(chunk, parentName);
}

void ThreeDsAddParentName(ThreeDsChunk* chunk, const char* text)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // A missing name is no error: the node simply has no parent, and no PARENT_NAME chunk is
    // written.
    if (!text)
        return;
    ThreeDsChunk* parentName = nullptr;
    static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&parentName, PARENT_NAME))->text = ThreeDsStrDup(text);
    ThreeDsInsertChild(chunk, parentName);
}

// An incomplete track, with no keys or with either array missing, is left out without an error;
// only a null node is reported.
void ThreeDsAddPositionTrack(uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values,
                             ThreeDsChunk* node)
{
    if (!node) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (count && keys && values)
        ThreeDsAddTrack(POS_TRACK_TAG, count, flags, keys, values, sizeof(ThreeDsPoint), node);
}

// Colour keys use the same ThreeDsPoint layout as positions, and an incomplete track is left out
// in the same way.
void ThreeDsAddColorTrack(uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values,
                          ThreeDsChunk* node)
{
    if (!node) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (count && keys && values)
        ThreeDsAddTrack(COL_TRACK_TAG, count, flags, keys, values, sizeof(ThreeDsPoint), node);
}

// Unlike the position and colour tracks, a roll track is added even when empty: a count of 5 with
// null values gives a ROLL_TRACK_TAG chunk with keyCount 0 and the given flags.
void ThreeDsAddRollTrack(uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys, const float* values,
                         ThreeDsChunk* node)
{
    if (!node) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Without both arrays the track holds no keys, so it is still written
    // whole.
    ThreeDsAddTrack(ROLL_TRACK_TAG, keys && values ? count : 0, flags, keys, values, sizeof(float), node);
}

// Adds the target of a camera or of a light, chosen by cameraTarget. Without usable keys the node
// still gets its id and header, just no position track.
ThreeDsChunk* ThreeDsAddTargetNode(const char* parentName, uint32_t count, uint16_t flags, const ThreeDsKeyHeader* keys,
                                   const ThreeDsPoint* values, const char* nodeName, uint16_t flags1, uint16_t flags2,
                                   bool cameraTarget, ThreeDsChunk* kfdata)
{
    if (!kfdata || !nodeName) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    ThreeDsChunk* node = ThreeDsAddChild(cameraTarget ? TARGET_NODE_TAG : L_TARGET_NODE_TAG, kfdata);
    ThreeDsAddNodeId(node);
    ThreeDsAddNodeHeader(nodeName, flags1, flags2, parentName, node);
    ThreeDsAddPositionTrack(count, flags, keys, values, node);
    return node;
}

// Returns the first node in tree order with that tag whose header name matches exactly, case
// included. Instance names play no part, so of several instances of one object the first is found.
// *out is null when nothing matches.
void ThreeDsFindNodeByName(ThreeDsDatabase* database, const char* name, uint32_t tag, ThreeDsChunk** out)
{
    if (!database || !name || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *out = nullptr;
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(database->topChunk, KFDATA, &kfdata);
    for (ThreeDsChunk* node = kfdata ? kfdata->child : nullptr; node; node = node->next) {
        if (node->id != tag)
            continue;
        ThreeDsChunk* header = nullptr;
        ThreeDsFindSibling(node->child, NODE_HDR, &header);
        auto* data = header ? static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(header)) : nullptr;
        if (data && data->name && strcmp(data->name, name) == 0) {
            *out = node;
            return;
        }
    }
}

// Empties the node but rescues its extended data, so that a record put under the same name can
// reuse the chunk where it stands. *out is written only when an XDATA_SECTION is found, so the
// caller sets it to null beforehand.
void ThreeDsTakeNodeExtraData(ThreeDsDatabase* database, const char* name, uint32_t tag, ThreeDsChunk** out)
{
    if (!database || !name || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* node = ThreeDsFindNodeEntry(database, name, tag);
    if (!node)
        return;
    ThreeDsChunk* extra = nullptr;
    ThreeDsFindChunk(node, XDATA_SECTION, &extra);
    // The section is copied before the node is cleared, while it still hangs inside it.
    if (extra)
        ThreeDsCopyChunk(extra, out);
    ThreeDsClearChunk(node);
}

uint32_t ThreeDsCountNodes(ThreeDsDatabase* database, uint32_t tag)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return 0;
    }
    // The index may be stale after changes to the tree, so it is refreshed before its entries are
    // read.
    ThreeDsRefreshNodeIndex(database);
    if (ThreeDsErrorsPending() || !database->nodeIndex)
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < database->nodeIndex->count; ++i) {
        const ThreeDsChunk* chunk = database->nodeIndex->entries[i].chunk;
        // An entry may have no chunk, so the pointer is tested before the id is read.
        if (chunk && chunk->id == tag)
            ++count;
    }
    return count;
}

void ThreeDsListNodeNames(ThreeDsDatabase* database, uint32_t tag, ThreeDsNameList** out)
{
    if (!database || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // This call also refreshes the index that the loop below reads, and its result sizes the list.
    // With an error pending, *out is left untouched.
    const uint32_t count = ThreeDsCountNodes(database, tag);
    if (ThreeDsErrorsPending())
        return;
    ThreeDsNameListCreate(out, count);
    uint32_t position = 0;
    // Stops as soon as the counted names are placed: with matches at entries 1 and 3 of 6, they
    // become names 0 and 1 and entries 4 and 5 are not visited.
    for (uint32_t i = 0; i < database->nodeIndex->count && position < count; ++i) {
        const ThreeDsNameIndexEntry& entry = database->nodeIndex->entries[i];
        if (entry.chunk && entry.chunk->id == tag)
            (*out)->names[position++] = ThreeDsStrDup(entry.name);
    }
}

void ThreeDsGetParentName(ThreeDsChunk* chunk, char* buffer, uint32_t size)
{
    if (!chunk || !buffer || size == 0) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Set first, so that a chunk without a parent name yields an empty string.
    buffer[0] = '\0';
    ThreeDsChunk* parentName = nullptr;
    ThreeDsFindChunk(chunk, PARENT_NAME, &parentName);
    auto* data = parentName ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(parentName)) : nullptr;
    if (data && data->text && data->text[0]) {
        // strncpy adds no terminator when the text fills the space, hence the explicit one after
        // it. A buffer of 8 takes at most 7 characters; longer names are cut without an error.
        strncpy(buffer, data->text, size - 1);
        buffer[size - 1] = '\0';
    }
}
