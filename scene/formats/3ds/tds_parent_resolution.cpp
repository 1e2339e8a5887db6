/*
 * Converts the links of the keyframer hierarchy between their two forms: the parent number in a
 * node's header and the PARENT_NAME text below that header. ThreeDsResolveParentNames writes names
 * from numbers; ThreeDsResolveParentIds renumbers the nodes and then derives the parent numbers
 * from the names. Both list all nodes before looking up the first parent, since a parent may stand
 * after its child. They use the thread's shared node list, replacing what it held and freeing it
 * at the end.
 */
#include "scene/formats/3ds/tds_keyframer.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstdio>
#include <cstring>

namespace {

// The same six tags that ThreeDsIsNodeTag accepts; the two have to change together, or nodes would
// be listed without having their parent resolved.
const uint32_t kHierarchyNodeTags[] = {TARGET_NODE_TAG,   OBJECT_NODE_TAG,   CAMERA_NODE_TAG,
                                       LIGHT_NODE_TAG,    L_TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG};

// "name" or "name.instance" in a new block; none without a name.
char* ParentText(const ThreeDsNodeInfo* parent)
{
    if (!parent->name)
        return nullptr;
    if (!parent->instance)
        return ThreeDsStrDup(parent->name);
    // The 2 covers the dot and the terminator: "Box" and "left" need 3 + 4 + 2 = 9 bytes for
    // "Box.left".
    const size_t size = strlen(parent->name) + strlen(parent->instance) + 2;
    char* text = static_cast<char*>(ZevMalloc(size));
    snprintf(text, size, "%s.%s", parent->name, parent->instance);
    return text;
}

// Takes ownership of text, which becomes part of the chunk's data.
void SetParentNameChild(ThreeDsChunk* header, char* text)
{
    ThreeDsChunk* parentName = nullptr;
    ThreeDsFindSibling(header->child, PARENT_NAME, &parentName);
    if (!parentName) {
        auto* data = static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&parentName, PARENT_NAME));
        data->text = text;
        ThreeDsInsertChild(header, parentName);
        return;
    }
    // The old text is about to be replaced, so data not in memory is allocated here instead of
    // being fetched from the chunk.
    auto* data = static_cast<ThreeDsTextData*>(parentName->data);
    if (!data)
        data = static_cast<ThreeDsTextData*>(ThreeDsAllocChunkData(parentName));
    ZevFree(data->text);
    data->text = text;
}

void ResolveNodeParentName(ThreeDsChunk* node)
{
    ThreeDsChunk* header = nullptr;
    ThreeDsChunk* idChunk = nullptr;
    ThreeDsFindChunk(node, NODE_HDR, &header);
    ThreeDsFindChunk(node, NODE_ID, &idChunk);
    if (!header || !idChunk)
        return;
    auto* idData = static_cast<ThreeDsInt16Data*>(ThreeDsGetChunkData(idChunk));
    if (!idData)
        return;
    // Two lookups in one list: a node with id 2 finds its record, whose parent 0 finds the record
    // named "Box", and "Box" goes under the header. A parent of -1, or a number nobody has, leaves
    // the header unchanged without an error.
    const ThreeDsNodeInfo* record = ThreeDsNodeListFindNumber(idData->value);
    if (!record || record->parent == -1)
        return;
    const ThreeDsNodeInfo* parent = ThreeDsNodeListFindNumber(record->parent);
    if (!parent)
        return;
    if (char* text = ParentText(parent))
        SetParentNameChild(header, text);
}

// Returns the id data itself, so the caller can change the id through it; null when the node has
// none.
ThreeDsInt16Data* ReadableNodeId(ThreeDsChunk* node)
{
    ThreeDsChunk* idChunk = nullptr;
    ThreeDsFindChunk(node, NODE_ID, &idChunk);
    return idChunk ? static_cast<ThreeDsInt16Data*>(ThreeDsGetChunkData(idChunk)) : nullptr;
}

}  // namespace

void ThreeDsResolveParentNames(ThreeDsChunk* root)
{
    if (!root) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNodeListBuild(root);
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(root, KFDATA, &kfdata);
    for (uint32_t tag : kHierarchyNodeTags) {
        if (!kfdata || ThreeDsErrorsPending())
            break;
        ThreeDsChunk* node = nullptr;
        ThreeDsFindChunk(kfdata, tag, &node);
        while (node && !ThreeDsErrorsPending()) {
            ResolveNodeParentName(node);
            // Resumes behind the current node, because the search includes the chunk it starts at.
            ThreeDsFindSibling(node->next, tag, &node);
        }
    }
    // Also reached when an error ends the loops early, so no records stay behind.
    ThreeDsNodeListFree();
}

void ThreeDsResolveParentIds(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNodeListFree();
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(database->topChunk, KFDATA, &kfdata);
    int16_t counter = 0;
    for (ThreeDsChunk* node = kfdata ? kfdata->child : nullptr; node && !ThreeDsErrorsPending(); node = node->next) {
        // The ambient node gets -1 and uses up no number: ambient, box, camera become -1, 0, 1.
        if (node->id == AMBIENT_NODE_TAG) {
            if (ThreeDsInt16Data* id = ReadableNodeId(node))
                id->value = -1;
        } else if (ThreeDsIsNodeTag(node->id)) {
            // The id is written before the append, which copies the number from the chunk into the
            // record; the other way round, the list would hold the old id.
            if (ThreeDsInt16Data* id = ReadableNodeId(node))
                id->value = counter;
            ThreeDsNodeListAppend(node);
            ++counter;
        }
    }
    // Needs the finished list, so that a name can also resolve to a node further on.
    for (ThreeDsChunk* node = kfdata ? kfdata->child : nullptr; node && !ThreeDsErrorsPending(); node = node->next) {
        if (!ThreeDsIsNodeTag(node->id))
            continue;
        ThreeDsChunk* header = nullptr;
        ThreeDsFindChunk(node, NODE_HDR, &header);
        auto* headerData = header ? static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(header)) : nullptr;
        if (!headerData)
            continue;
        ThreeDsChunk* parentName = nullptr;
        ThreeDsFindSibling(header->child, PARENT_NAME, &parentName);
        auto* text = parentName ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(parentName)) : nullptr;
        const ThreeDsNodeInfo* parent = text && text->text ? ThreeDsNodeListFind(text->text) : nullptr;
        // A missing or unknown parent name makes the node a root, whatever index the header held
        // before.
        headerData->parentIndex = parent ? parent->number : -1;
        // Released only after the lookup, which reads the text.
        ThreeDsReleaseChunkData(parentName);
    }
    ThreeDsNodeListFree();
}
