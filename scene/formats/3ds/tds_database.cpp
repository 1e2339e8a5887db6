/*
 * Manages the record that owns one 3DS chunk tree and keeps a by-name index of its keyframer
 * nodes. Initialising leaves no tree and every index stale; a lookup rebuilds the node index first
 * if its stale flag is set, then searches it. Code that adds nodes can extend a fresh index in
 * place, which gives the same entries as a rebuild, or else marks it stale. Index entries own
 * their names but only point at chunks, so whoever frees or empties chunks must set the stale
 * flags. With an error pending no rebuild takes place.
 */
#include "scene/formats/3ds/tds_database.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstdio>
#include <cstring>

namespace {

// Both ends are included, so this relies on the node tags having consecutive ids. Other children
// of KFDATA are passed over by the count, the fill and the append check alike, and all three must
// use this same test to agree on positions.
bool IsIndexedNodeTag(uint32_t id) { return id >= AMBIENT_NODE_TAG && id <= SPOTLIGHT_NODE_TAG; }

// The node's index name, or none without a readable NODE_HDR.
char* NodeIndexName(ThreeDsChunk* node)
{
    // Only the direct children of the node are searched. The returned name is a new block that the
    // caller owns, while the header and instance data stay with their chunks.
    ThreeDsChunk* header = nullptr;
    ThreeDsFindSibling(node->child, NODE_HDR, &header);
    if (!header)
        return nullptr;
    auto* headerData = static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(header));
    if (!headerData || !headerData->name)
        return nullptr;
    const char* instance = nullptr;
    // Only object nodes get an instance suffix; an INSTANCE_NAME under another tag is ignored. If
    // its data can't be read, the plain header name is used.
    if (node->id == OBJECT_NODE_TAG) {
        ThreeDsChunk* instanceChunk = nullptr;
        ThreeDsFindSibling(node->child, INSTANCE_NAME, &instanceChunk);
        if (instanceChunk)
            if (auto* text = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(instanceChunk)))
                instance = text->text;
    }
    if (!instance)
        return ZevStrDup(headerData->name);
    // The 2 extra bytes are the dot and the NUL: "Box" with instance "a" needs 3 + 1 + 2 = 6 bytes
    // for "Box.a".
    const size_t size = strlen(headerData->name) + strlen(instance) + 2;
    char* name = static_cast<char*>(ZevMalloc(size));
    snprintf(name, size, "%s.%s", headerData->name, instance);
    return name;
}

}  // namespace

// A record passed in is overwritten without freeing what its pointers held, so it may be raw
// memory, but one that already holds a tree or indexes has to be emptied first.
void ThreeDsInitDatabase(ThreeDsDatabase** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!*ref)
        *ref = static_cast<ThreeDsDatabase*>(ZevMalloc(sizeof(ThreeDsDatabase)));
    ThreeDsDatabase* database = *ref;
    database->topChunk = nullptr;
    database->objectIndexStale = 1;
    database->materialIndexStale = 1;
    database->nodeIndexStale = 1;
    database->objectIndex = nullptr;
    database->materialIndex = nullptr;
    database->nodeIndex = nullptr;
    database->nodeIndexKfData = nullptr;
}

// The record itself goes to ZevFree, so it must have come from the matching allocator, as one made
// by ThreeDsInitDatabase does. A null reference or an empty one is accepted quietly.
void ThreeDsReleaseDatabase(ThreeDsDatabase** ref)
{
    if (!ref || !*ref)
        return;
    ThreeDsDatabase* database = *ref;
    ThreeDsFreeChunk(&database->topChunk);
    ThreeDsNameIndexFree(&database->objectIndex);
    ThreeDsNameIndexFree(&database->materialIndex);
    ThreeDsNameIndexFree(&database->nodeIndex);
    ZevFree(database);
    *ref = nullptr;
}

int ThreeDsDatabaseKind(const ThreeDsDatabase* database)
{
    if (!database || !database->topChunk)
        return 0;
    // These numbers are the reverse of TopIdOfKind in tds_database_file.cpp, and the two must be
    // changed together.
    switch (database->topChunk->id) {
    case M3DMAGIC: return 1;
    case CMAGIC: return 2;
    case MLIBMAGIC: return 3;
    default: return 0;
    }
}

void ThreeDsInvalidateNodeList(ThreeDsDatabase* database)
{
    if (database)
        database->nodeIndexStale = 1;
}

void ThreeDsInvalidateAllLists(ThreeDsDatabase* database)
{
    if (!database)
        return;
    database->objectIndexStale = 1;
    database->materialIndexStale = 1;
    database->nodeIndexStale = 1;
}

void ThreeDsUpdateNodeList(ThreeDsDatabase* database)
{
    // The flag is cleared only after a full pass without errors, so an interrupted rebuild is
    // started afresh by a later call.
    if (!database || !database->nodeIndexStale || ThreeDsErrorsPending())
        return;
    ThreeDsNameIndexFree(&database->nodeIndex);
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(database->topChunk, KFDATA, &kfdata);
    database->nodeIndexKfData = kfdata;
    // The index is sized by a first pass over the same siblings with the same test, which keeps
    // position below count in the second. Without a KFDATA the count is 0 and the empty index
    // still becomes fresh.
    uint32_t count = 0;
    for (ThreeDsChunk* node = kfdata ? kfdata->child : nullptr; node; node = node->next)
        if (IsIndexedNodeTag(node->id))
            ++count;
    ThreeDsNameIndexCreate(&database->nodeIndex, count);
    uint32_t position = 0;
    for (ThreeDsChunk* node = kfdata ? kfdata->child : nullptr; node && !ThreeDsErrorsPending(); node = node->next) {
        if (!IsIndexedNodeTag(node->id))
            continue;
        ThreeDsNameIndexEntry& entry = database->nodeIndex->entries[position++];
        // Getting the name may read chunk data from a file and fail. A node without a name still
        // takes its slot, with both fields null, so that no later lookup returns it.
        entry.name = NodeIndexName(node);
        entry.chunk = entry.name ? node : nullptr;
    }
    if (!ThreeDsErrorsPending())
        database->nodeIndexStale = 0;
}

void ThreeDsListAddedNodes(ThreeDsDatabase* database, ThreeDsChunk* kfdata, std::initializer_list<ThreeDsChunk*> nodes)
{
    // A stale index needs no upkeep here, because the rebuild will find the new nodes in the tree
    // anyway.
    if (!database || database->nodeIndexStale)
        return;
    const ThreeDsChunk* first = nullptr;
    for (ThreeDsChunk* node : nodes)
        if (node && !first)
            first = node;
    if (!first)
        return;
    // The indexed siblings from the first added node on must be exactly the
    // added nodes, in order.
    bool trailing = database->nodeIndex && kfdata && kfdata == database->nodeIndexKfData && !ThreeDsErrorsPending();
    const ThreeDsChunk* sibling = first;
    for (ThreeDsChunk* node : nodes) {
        if (!node || !trailing)
            continue;
        // Unlisted chunks between the added nodes are stepped over. A listed chunk that is not the
        // expected node stops the walk, and trailing turns false.
        while (sibling && sibling != node && !IsIndexedNodeTag(sibling->id))
            sibling = sibling->next;
        trailing = sibling == node;
        if (sibling)
            sibling = sibling->next;
    }
    // The rest of the list may hold only unlisted chunks. For siblings A, N1, N2 with N1 and N2
    // added, appending gives the order a rebuild would; with a listed B after N2 it would put B
    // too early, so the index goes stale.
    for (; trailing && sibling; sibling = sibling->next)
        trailing = !IsIndexedNodeTag(sibling->id);
    if (!trailing) {
        database->nodeIndexStale = 1;
        return;
    }
    for (ThreeDsChunk* node : nodes) {
        if (!node)
            continue;
        char* name = NodeIndexName(node);
        // Nodes appended before this point stay in the index, but the stale flag makes the next
        // rebuild discard them with the rest.
        if (!name) {
            database->nodeIndexStale = 1;
            return;
        }
        ThreeDsNameIndexAppend(database->nodeIndex, name, node);
        ZevFree(name);
    }
}

ThreeDsChunk* ThreeDsFindNode(ThreeDsDatabase* database, const char* name, uint32_t tag)
{
    if (!database || !name) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    ThreeDsUpdateNodeList(database);
    ThreeDsNameIndexEntry* entry = ThreeDsNameIndexFind(database->nodeIndex, name, tag);
    return entry ? entry->chunk : nullptr;
}
