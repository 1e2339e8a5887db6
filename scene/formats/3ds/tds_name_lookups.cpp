/*
 * Answers lookups by name, by position and by kind over the chunk tree of a 3DS database, and
 * deletes and copies what they find. Lookups go through name indexes held in the database, which
 * are rebuilt from the tree when their stale flag is set. Code that changes listed chunks must
 * therefore set the flag, or append to a list that is still current. Errors go to a shared pending
 * state, which stops rebuilds and copies while it is set. Chunks returned here remain part of the
 * tree.
 */
#include "scene/formats/3ds/tds_name_lookups.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <string>

namespace {

// Follows the same sibling walk and filter as RebuildList, so the index is created with exactly
// the number of entries that loop can fill. Siblings with ids A, B, A give 2 for A.
uint32_t CountListed(ThreeDsChunk* first, uint32_t id)
{
    uint32_t count = 0;
    for (ThreeDsChunk* chunk = first; chunk; chunk = chunk->next)
        if (chunk->id == id)
            ++count;
    return count;
}

// A list holds the first chunk of the id found depth-first under the
// container, then that chunk's siblings of the id.
ThreeDsChunk* FirstListed(ThreeDsChunk* container, uint32_t id)
{
    ThreeDsChunk* first = nullptr;
    if (container)
        ThreeDsFindChunk(container, id, &first);
    return first;
}

// The text still belongs to the chunk's data, so callers that go on to change chunks need their
// own copy.
const char* TextOf(ThreeDsChunk* chunk)
{
    auto* data = chunk ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(chunk)) : nullptr;
    return data ? data->text : nullptr;
}

// Rebuilds one list over first and its siblings of id, naming each by
// nameOf (none ends the rebuild with nameless).
template <typename NameOf>
void RebuildList(ThreeDsNameIndex** list, ThreeDsChunk* first, uint32_t id, NameOf nameOf, int32_t nameless)
{
    // Frees the old index, so entry pointers taken from it before a rebuild must not be used
    // afterwards.
    ThreeDsNameIndexFree(list);
    ThreeDsNameIndexCreate(list, CountListed(first, id));
    uint32_t position = 0;
    // When an error ends the loop early, the remaining entries keep their null name and chunk,
    // which is why code going through the index tests entry.chunk.
    for (ThreeDsChunk* chunk = first; chunk && !ThreeDsErrorsPending(); chunk = chunk->next) {
        if (chunk->id != id)
            continue;
        const char* name = nameOf(chunk);
        if (!name) {
            ThreeDsPushError(nameless);
            return;
        }
        ThreeDsNameIndexEntry& entry = (*list)->entries[position++];
        // The index frees its names itself, so it needs a duplicate instead of the chunk's own
        // text.
        entry.name = ZevStrDup(name);
        entry.chunk = chunk;
    }
}

// Looks for the header among the node's direct children. The result points into the header's data
// and lasts no longer than that data.
const char* NodeHeaderName(ThreeDsChunk* node)
{
    ThreeDsChunk* header = nullptr;
    ThreeDsFindSibling(node ? node->child : nullptr, NODE_HDR, &header);
    auto* data = header ? static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(header)) : nullptr;
    return data ? data->name : nullptr;
}

// Zero stands for a kind without a target, and callers test for it. The target tags themselves
// give 0, which ends the recursion of CopyNode after one level.
uint32_t TargetTagOf(uint32_t tag)
{
    if (tag == CAMERA_NODE_TAG)
        return TARGET_NODE_TAG;
    if (tag == SPOTLIGHT_NODE_TAG)
        return L_TARGET_NODE_TAG;
    return 0;
}

// Objects of different kinds share the id NAMED_OBJECT, so the kind is told by whether a chunk
// with that id is found within the object.
bool ObjectIsOfKind(ThreeDsChunk* object, uint32_t kind)
{
    ThreeDsChunk* found = nullptr;
    ThreeDsFindChunk(object, kind, &found);
    return found != nullptr;
}

// Deleting nothing is no error.
void DeleteInPlace(ThreeDsChunk* chunk)
{
    if (chunk)
        ThreeDsClearChunk(chunk);
}

// Match n of the kind in index order. Lookups in turn go on from the
// index's cursor; the lists go stale (and are made anew) whenever chunks
// they list change, so the matches before it stay as they were.
template <typename IsOfKind>
ThreeDsNameIndexEntry* NthEntryOfKind(ThreeDsNameIndex* index, uint32_t kind, uint32_t n, IsOfKind isOfKind)
{
    uint32_t start = 0;
    uint32_t remaining = n;
    // The cursor helps when n is at or past the last match returned for the same kind. If match 1
    // was at entry 2, asking for match 2 starts there with remaining 1: entry 2 uses that up, and
    // the next entry of the kind is returned. A smaller n scans from the beginning.
    if (index->cursorKind == kind && n >= index->cursorOrdinal && index->cursorAt < index->count) {
        ThreeDsChunk* chunk = index->entries[index->cursorAt].chunk;
        if (chunk && isOfKind(chunk)) {
            start = index->cursorAt;
            remaining = n - index->cursorOrdinal;
        }
    }
    for (uint32_t i = start; i < index->count; ++i) {
        ThreeDsNameIndexEntry& entry = index->entries[i];
        // The short-circuit matters: remaining goes down only for entries of the kind, not for
        // others passed on the way.
        if (entry.chunk && isOfKind(entry.chunk) && remaining-- == 0) {
            index->cursorKind = kind;
            index->cursorOrdinal = n;
            index->cursorAt = i;
            return &entry;
        }
    }
    return nullptr;
}

ThreeDsNameIndexEntry* ObjectEntryOfKind(ThreeDsDatabase* database, uint32_t kind, uint32_t n)
{
    // The refresh comes first because it may replace the index. The returned entry is good until
    // the next rebuild.
    ThreeDsUpdateObjectList(database);
    if (ThreeDsErrorsPending() || !database->objectIndex)
        return nullptr;
    return NthEntryOfKind(database->objectIndex, kind, n,
                          [kind](ThreeDsChunk* chunk) { return ObjectIsOfKind(chunk, kind); });
}

ThreeDsNameIndexEntry* NodeEntryOfKind(ThreeDsDatabase* database, uint32_t n, uint32_t tag)
{
    ThreeDsUpdateNodeList(database);
    if (ThreeDsErrorsPending() || !database->nodeIndex)
        return nullptr;
    // A node's kind is its own chunk id, so no search below it is needed, unlike for objects.
    return NthEntryOfKind(database->nodeIndex, tag, n, [tag](ThreeDsChunk* chunk) { return chunk->id == tag; });
}

// Empties the node of that list name and tag, and then the target node of
// the header name (a camera's or spotlight's).
void DeleteNodeAndTarget(ThreeDsDatabase* database, ThreeDsChunk* node, uint32_t tag)
{
    if (!node)
        return;
    ThreeDsChunk* target = nullptr;
    // The target must be found before the node is cleared, because its name is read from the
    // node's header.
    if (const uint32_t targetTag = TargetTagOf(tag))
        if (const char* name = NodeHeaderName(node))
            target = ThreeDsFindNode(database, name, targetTag);
    ThreeDsClearChunk(node);
    DeleteInPlace(target);
}

void InsertCopy(ThreeDsChunk* parent, ThreeDsChunk* source)
{
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(source, &copy);
    // The copy ends up either owned by the tree or freed, so a copy that failed partway is not
    // inserted.
    if (copy && !ThreeDsErrorsPending())
        ThreeDsInsertChild(parent, copy);
    else
        ThreeDsFreeChunk(&copy);
}

void CopyObject(ThreeDsDatabase* destination, ThreeDsChunk* object)
{
    const char* name = TextOf(object);
    if (!object || !name || ThreeDsErrorsPending())
        return;
    // Keeps the name independent of chunk data while the destination is changed below.
    const std::string kept(name);
    ThreeDsChunk* mdata = nullptr;
    ThreeDsFindChunk(destination->topChunk, MDATA, &mdata);
    if (!mdata) {
        ThreeDsNewChunkWithId(&mdata, MDATA);
        ThreeDsInsertChild(destination->topChunk, mdata);
    }
    // Removes the object of that name first, so that the copy takes its place instead of becoming
    // a second entry with the same name.
    ThreeDsDeleteObjectByName(destination, kept.c_str());
    InsertCopy(mdata, object);
    destination->objectIndexStale = 1;
}

// Copies a node whose list name is listName into the destination, after
// its target (by header name) and in place of the destination's node of
// that name and tag with its target.
void CopyNode(ThreeDsDatabase* destination, ThreeDsDatabase* source, ThreeDsChunk* node, const char* listName,
              uint32_t tag)
{
    if (!node || ThreeDsErrorsPending())
        return;
    // listName can be the name held by an entry of the source's index, which a rebuild during the
    // calls below would free.
    const std::string name(listName);
    const char* headerName = NodeHeaderName(node);
    const std::string targetName(headerName ? headerName : "");
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsGetKfData(destination->topChunk, &kfdata);
    // Deleting first keeps the target copied next.
    ThreeDsDeleteNodeByName(destination, name.c_str(), tag);
    // The target goes through the same path as any node, so a target of that name in the
    // destination is replaced too. A node without a header name is copied without its target.
    if (const uint32_t targetTag = TargetTagOf(tag))
        if (headerName)
            ThreeDsCopyNodeByName(destination, source, targetName.c_str(), targetTag);
    if (ThreeDsErrorsPending())
        return;
    InsertCopy(kfdata, node);
    destination->nodeIndexStale = 1;
}

// Whether added comes after the list's last chunk among its siblings with
// no other chunk of id between, where a rebuild would list it last.
bool FollowsTheListedRun(const ThreeDsNameIndex* list, const ThreeDsChunk* added, uint32_t id)
{
    // An empty list has no last chunk to start from, so the first chunk of a kind leads to a
    // rebuild.
    if (!list || list->count == 0 || !list->entries[list->count - 1].chunk)
        return false;
    // With siblings L, X, added, where L is the last listed chunk and X has another id, the result
    // is true. If X has the same id it is an unlisted chunk that must come before added, so the
    // result is false.
    for (const ThreeDsChunk* chunk = list->entries[list->count - 1].chunk->next; chunk; chunk = chunk->next) {
        if (chunk == added)
            return true;
        if (chunk->id == id)
            return false;
    }
    return false;
}

}  // namespace

// Empties a chunk but leaves it in its place in the tree with its id. The caller receives a copy
// of the extra data, or null if there is none, and has to put it back or free it.
void ThreeDsEmptyKeepingExtraData(ThreeDsChunk* chunk, ThreeDsChunk** extraData)
{
    if (!chunk || !extraData) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *extraData = nullptr;
    ThreeDsChunk* found = nullptr;
    // Copied before the clear, since the section found is part of the chunk about to be emptied.
    ThreeDsFindChunk(chunk, XDATA_SECTION, &found);
    if (found)
        ThreeDsCopyChunk(found, extraData);
    // Saved and put back around the clear so that searches by id still find the chunk.
    const uint32_t id = chunk->id;
    ThreeDsClearChunk(chunk);
    chunk->id = id;
}

// Returns an object that holds its name and is ready to be filled. An existing object is emptied
// and reused where it stands, which keeps its place among its siblings; otherwise a new one is
// inserted under the mesh data.
ThreeDsChunk* ThreeDsRenewNamedObject(ThreeDsDatabase* database, const char* name, ThreeDsChunk** extraData)
{
    if (!database || !name || !extraData) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    *extraData = nullptr;
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(database, name, &object);
    if (object) {
        ThreeDsEmptyKeepingExtraData(object, extraData);
        ThreeDsInvalidateAllLists(database);
    } else {
        ThreeDsNewChunkWithId(&object, NAMED_OBJECT);
        ThreeDsInsertChild(ThreeDsFindOrAddMeshData(database), object);
        // A fresh list takes the new object at its end instead of being
        // rebuilt on every put.
        if (!database->objectIndexStale && FollowsTheListedRun(database->objectIndex, object, NAMED_OBJECT))
            ThreeDsNameIndexAppend(database->objectIndex, name, object);
        else
            database->objectIndexStale = 1;
    }
    // Set last, because emptying an existing object comes first. name is read again here, so it
    // must not point into that object's own data.
    static_cast<ThreeDsTextData*>(ThreeDsAllocChunkData(object))->text = ThreeDsStrDup(name);
    return object;
}

// Pushes one error per failed call: a missing database, a missing top chunk and a wrong top chunk
// id each have their own code. Callers pass libraryAllowed for material access, while node access
// and the copy functions refuse a material library.
bool ThreeDsCheckDatabase(ThreeDsDatabase* database, bool libraryAllowed)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return false;
    }
    if (!database->topChunk) {
        ThreeDsPushError(ERR_INVALID_DATABASE);
        return false;
    }
    const uint32_t id = database->topChunk->id;
    if (id != M3DMAGIC && id != CMAGIC && !(libraryAllowed && id == MLIBMAGIC)) {
        ThreeDsPushError(ERR_WRONG_DATABASE);
        return false;
    }
    return true;
}

void ThreeDsInvalidateObjectList(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    database->objectIndexStale = 1;
}

void ThreeDsInvalidateMaterialList(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    database->materialIndexStale = 1;
}

void ThreeDsUpdateObjectList(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // With an error pending the flag stays set, so the rebuild happens at a later call once the
    // error is gone.
    if (!database->objectIndexStale || ThreeDsErrorsPending())
        return;
    // Cleared before the rebuild, so a list cut short by an error is kept until something marks it
    // stale again.
    database->objectIndexStale = 0;
    ThreeDsChunk* mdata = nullptr;
    ThreeDsFindChunk(database->topChunk, MDATA, &mdata);
    RebuildList(&database->objectIndex, FirstListed(mdata, NAMED_OBJECT), NAMED_OBJECT, TextOf, ERR_INVALID_DATA);
}

void ThreeDsUpdateMaterialList(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!database->materialIndexStale || ThreeDsErrorsPending())
        return;
    database->materialIndexStale = 0;
    ThreeDsChunk* container = nullptr;
    ThreeDsFindChunk(database->topChunk, MDATA, &container);
    // A material library has no MDATA section, so its entries are looked for under MLIBMAGIC
    // instead.
    if (!container)
        ThreeDsFindChunk(database->topChunk, MLIBMAGIC, &container);
    // A material's name is in a MAT_NAME chunk inside the entry, whereas an object carries its
    // name in its own data.
    const auto materialName = [](ThreeDsChunk* entry) {
        ThreeDsChunk* name = nullptr;
        ThreeDsFindChunk(entry, MAT_NAME, &name);
        return TextOf(name);
    };
    RebuildList(&database->materialIndex, FirstListed(container, MAT_ENTRY), MAT_ENTRY, materialName,
                ERR_INVALID_ARG);
}

// Call this after the entry is in the tree, since its place among the siblings decides between
// appending and marking the list stale. Adding many materials in a row then avoids a rebuild for
// each.
void ThreeDsListAddedMaterial(ThreeDsDatabase* database, ThreeDsChunk* entry, const char* name)
{
    if (!database || !entry || !name) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!database->materialIndexStale && !ThreeDsErrorsPending() &&
        FollowsTheListedRun(database->materialIndex, entry, MAT_ENTRY))
        ThreeDsNameIndexAppend(database->materialIndex, name, entry);
    else
        database->materialIndexStale = 1;
}

// A name that is not found gives null without pushing an error. Of several objects with one name,
// the first in list order is returned.
void ThreeDsFindNamedObject(ThreeDsDatabase* database, const char* name, ThreeDsChunk** out)
{
    if (!database || !name || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *out = nullptr;
    ThreeDsUpdateObjectList(database);
    if (ThreeDsNameIndexEntry* entry = ThreeDsNameIndexFind(database->objectIndex, name))
        *out = entry->chunk;
}

void ThreeDsFindMaterialEntry(ThreeDsDatabase* database, const char* name, ThreeDsChunk** out)
{
    if (!name || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *out = nullptr;
    if (!ThreeDsCheckDatabase(database, true))
        return;
    ThreeDsUpdateMaterialList(database);
    if (ThreeDsNameIndexEntry* entry = ThreeDsNameIndexFind(database->materialIndex, name))
        *out = entry->chunk;
}

ThreeDsChunk* ThreeDsMaterialEntryAt(ThreeDsDatabase* database, uint32_t index)
{
    if (!ThreeDsCheckDatabase(database, true))
        return nullptr;
    ThreeDsUpdateMaterialList(database);
    const ThreeDsNameIndex* list = database->materialIndex;
    // An index at or past the count gives null and pushes no error.
    return list && index < list->count ? list->entries[index].chunk : nullptr;
}

uint32_t ThreeDsMaterialCount(ThreeDsDatabase* database)
{
    if (!ThreeDsCheckDatabase(database, true))
        return 0;
    ThreeDsUpdateMaterialList(database);
    return database->materialIndex && !ThreeDsErrorsPending() ? database->materialIndex->count : 0;
}

ThreeDsChunk* ThreeDsNamedObjectOfKind(ThreeDsDatabase* database, uint32_t kind, uint32_t n)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    ThreeDsNameIndexEntry* entry = ObjectEntryOfKind(database, kind, n);
    return entry ? entry->chunk : nullptr;
}

// Searches within each listed object for the kind, so the cost grows with the contents of the
// objects and not just with their number.
uint32_t ThreeDsNamedObjectCount(ThreeDsDatabase* database, uint32_t kind)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return 0;
    }
    ThreeDsUpdateObjectList(database);
    uint32_t count = 0;
    for (uint32_t i = 0; database->objectIndex && i < database->objectIndex->count; ++i) {
        ThreeDsChunk* chunk = database->objectIndex->entries[i].chunk;
        if (chunk && ObjectIsOfKind(chunk, kind))
            ++count;
    }
    return count;
}

void ThreeDsNamedObjectNames(ThreeDsDatabase* database, uint32_t kind, ThreeDsNameList** out)
{
    if (!database || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    const uint32_t count = ThreeDsNamedObjectCount(database, kind);
    ThreeDsNameListCreate(out, 0);
    for (uint32_t i = 0; i < count && !ThreeDsErrorsPending(); ++i) {
        // Asking for 0, 1, 2 and so on lets the index cursor resume at the previous match, so the
        // loop does not rescan the list from its start for each name.
        ThreeDsChunk* object = ThreeDsNamedObjectOfKind(database, kind, i);
        auto* name = object ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(object)) : nullptr;
        // An empty string stands in for a missing name, so that position i in the list still
        // matches object i of the kind.
        ThreeDsNameListAdd(out, name && name->text ? name->text : "");
    }
}

// Takes n before tag, the reverse of ThreeDsNamedObjectOfKind. Both are uint32_t, so swapped
// arguments compile.
ThreeDsChunk* ThreeDsNodeOfKind(ThreeDsDatabase* database, uint32_t n, uint32_t tag)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    ThreeDsNameIndexEntry* entry = NodeEntryOfKind(database, n, tag);
    return entry ? entry->chunk : nullptr;
}

void ThreeDsDeleteObjectByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(database, name, &object);
    DeleteInPlace(object);
    // Runs even if nothing was found, and after the deletion, so that the next lookup does not
    // rely on entries for emptied chunks.
    ThreeDsInvalidateAllLists(database);
}

void ThreeDsDeleteObjectByIndex(ThreeDsDatabase* database, uint32_t kind, uint32_t n)
{
    // n counts objects of the kind from 0, not positions in the whole object list.
    DeleteInPlace(ThreeDsNamedObjectOfKind(database, kind, n));
    ThreeDsInvalidateAllLists(database);
}

void ThreeDsDeleteNodeByName(ThreeDsDatabase* database, const char* name, uint32_t tag)
{
    if (!name) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    // For a camera or spotlight node this empties the target as well. A name that is not found
    // leaves the nodes alone, but the lists are still marked stale.
    DeleteNodeAndTarget(database, ThreeDsFindNode(database, name, tag), tag);
    ThreeDsInvalidateAllLists(database);
}

void ThreeDsDeleteNodeByIndex(ThreeDsDatabase* database, uint32_t n, uint32_t tag)
{
    if (!ThreeDsCheckDatabase(database, false))
        return;
    DeleteNodeAndTarget(database, ThreeDsNodeOfKind(database, n, tag), tag);
    ThreeDsInvalidateAllLists(database);
}

void ThreeDsCopyObjectByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    // A null name skips both database checks, and a failed check pushes its own error, so one
    // error is pushed in either case.
    if (!name || !ThreeDsCheckDatabase(destination, false) || !ThreeDsCheckDatabase(source, false)) {
        if (!name)
            ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(source, name, &object);
    CopyObject(destination, object);
}

void ThreeDsCopyObjectByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t kind, uint32_t n)
{
    if (!ThreeDsCheckDatabase(destination, false) || !ThreeDsCheckDatabase(source, false))
        return;
    CopyObject(destination, ThreeDsNamedObjectOfKind(source, kind, n));
}

// Called by users for a node and by CopyNode for that node's target. A node missing from the
// source is passed on as null, and CopyNode then leaves the destination as it is.
void ThreeDsCopyNodeByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name, uint32_t tag)
{
    if (!name || !ThreeDsCheckDatabase(destination, false) || !ThreeDsCheckDatabase(source, false)) {
        if (!name)
            ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    CopyNode(destination, source, ThreeDsFindNode(source, name, tag), name, tag);
}

void ThreeDsCopyNodeByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n, uint32_t tag)
{
    if (!ThreeDsCheckDatabase(destination, false) || !ThreeDsCheckDatabase(source, false))
        return;
    ThreeDsNameIndexEntry* entry = NodeEntryOfKind(source, n, tag);
    // Passes the list name along because it is what the destination is searched by, while CopyNode
    // reads the header name separately to find the target.
    if (entry)
        CopyNode(destination, source, entry->chunk, entry->name, tag);
}
