/*
 * Implements two growable containers: a list of owned strings, and an index that maps names to
 * chunks. The index keeps its entries in an array and finds them through a hash table that is
 * built at the first lookup. Appending keeps an existing table current, while code that edits
 * entries directly must call ThreeDsNameIndexChanged so that the next lookup builds a new one.
 * Names belong to the containers; the chunks an index points to do not.
 */
#include "scene/formats/3ds/tds_chunk_tree.h"

#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNameListGrowth = 5;

// Marks both an empty slot and the end of a chain of equal names, so it can't serve as an entry
// position.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// 32-bit FNV-1a over the bytes of the name. The multiplication wraps by design, and upper and
// lower case hash differently.
uint32_t NameHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}

// The slot holding name, or the empty slot where it would go.
ThreeDsNameIndexSlot* SlotOf(ThreeDsNameIndex* index, const char* name, uint32_t hash)
{
    // Works as a modulo because slotCount is a power of two: 16 slots give mask 15. Probing ends
    // because BuildLookup leaves at least half the slots empty.
    const uint32_t mask = index->slotCount - 1;
    for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
        ThreeDsNameIndexSlot* slot = &index->byName[at];
        if (slot->first == kNoEntry ||
            (slot->hash == hash && strcmp(index->entries[slot->first].name, name) == 0))
            return slot;
    }
}

// Entries without a name are left out: they match nothing.
void AddToLookup(ThreeDsNameIndex* index, uint32_t position)
{
    const char* name = index->entries[position].name;
    if (!name)
        return;
    const uint32_t hash = NameHash(name);
    ThreeDsNameIndexSlot* slot = SlotOf(index, name, hash);
    index->sameName[position] = kNoEntry;
    if (slot->first == kNoEntry) {
        *slot = {hash, position, position};
    } else {
        // Equal names are chained at the tail, which keeps them in position order. For positions
        // 2, 5 and 9 the slot has first 2 and last 9, with sameName[2] = 5 and sameName[5] = 9.
        index->sameName[slot->last] = position;
        slot->last = position;
    }
}

void BuildLookup(ThreeDsNameIndex* index)
{
    // Sized by capacity rather than count, so appends fit until the entries array itself grows. A
    // capacity of 10 gives 32 slots; the 64-bit product keeps the doubled capacity from wrapping.
    uint32_t slots = 16;
    while (slots < 2 * uint64_t(index->capacity))
        slots *= 2;
    index->slotCount = slots;
    index->byName = static_cast<ThreeDsNameIndexSlot*>(ZevMalloc(slots * sizeof(ThreeDsNameIndexSlot)));
    for (uint32_t i = 0; i < slots; ++i)
        index->byName[i] = {0, kNoEntry, kNoEntry};
    index->sameName = static_cast<uint32_t*>(ZevMalloc(std::max(index->capacity, 1u) * sizeof(uint32_t)));
    for (uint32_t i = 0; i < index->count; ++i)
        AddToLookup(index, i);
}

}  // namespace

void ThreeDsNameListCreate(ThreeDsNameList** ref, uint32_t n)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNameList* list = static_cast<ThreeDsNameList*>(ZevMalloc(sizeof(ThreeDsNameList)));
    // The first n names count as present but are null until the caller fills them in. With n = 0
    // the list starts empty with room for 5.
    list->count = n;
    list->capacity = n ? n : kNameListGrowth;
    list->names = static_cast<char**>(ZevCalloc(list->capacity, sizeof(char*)));
    *ref = list;
}

void ThreeDsNameListAdd(ThreeDsNameList** ref, const char* text)
{
    if (!ref || !*ref || !text) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNameList* list = *ref;
    if (list->count >= list->capacity) {
        const uint32_t capacity = list->capacity + kNameListGrowth;
        list->names = static_cast<char**>(ZevRealloc(list->names, capacity * sizeof(char*)));
        // New slots must be null because ThreeDsNameListAdd releases a slot before writing it and
        // ThreeDsNameListFree goes through the full capacity.
        std::fill(list->names + list->capacity, list->names + capacity, nullptr);
        list->capacity = capacity;
    }
    ZevFree(list->names[list->count]);
    list->names[list->count++] = ThreeDsStrDup(text);
}

void ThreeDsNameListFree(ThreeDsNameList** ref)
{
    if (!ref || !*ref)
        return;
    ThreeDsNameList* list = *ref;
    for (uint32_t i = 0; i < list->capacity; ++i)
        ZevFree(list->names[i]);
    ZevFree(list->names);
    ZevFree(list);
    *ref = nullptr;
}

void ThreeDsNameIndexCreate(ThreeDsNameIndex** ref, uint32_t n)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNameIndex* index = static_cast<ThreeDsNameIndex*>(ZevMalloc(sizeof(ThreeDsNameIndex)));
    // The n entries count at once, with null name and chunk, and are filled in by the caller.
    // Entries still unnamed are left out of the lookup.
    index->count = n;
    index->capacity = n;
    index->entries = n ? static_cast<ThreeDsNameIndexEntry*>(ZevCalloc(n, sizeof(ThreeDsNameIndexEntry))) : nullptr;
    index->byName = nullptr;
    index->slotCount = 0;
    index->sameName = nullptr;
    index->cursorKind = 0;
    index->cursorOrdinal = 0;
    index->cursorAt = 0;
    *ref = index;
}

void ThreeDsNameIndexFree(ThreeDsNameIndex** ref)
{
    if (!ref || !*ref)
        return;
    ThreeDsNameIndex* index = *ref;
    // Stops at count, not capacity: slots added by growth in ThreeDsNameIndexAppend are
    // uninitialized until used.
    for (uint32_t i = 0; i < index->count; ++i)
        ZevFree(index->entries[i].name);
    ZevFree(index->entries);
    ZevFree(index->byName);
    ZevFree(index->sameName);
    ZevFree(index);
    *ref = nullptr;
}

void ThreeDsNameIndexChanged(ThreeDsNameIndex* index)
{
    if (!index)
        return;
    ZevFree(index->byName);
    ZevFree(index->sameName);
    index->byName = nullptr;
    index->sameName = nullptr;
    index->slotCount = 0;
}

void ThreeDsNameIndexAppend(ThreeDsNameIndex* index, const char* name, ThreeDsChunk* chunk)
{
    if (!index || !name) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (index->count == index->capacity) {
        const uint32_t capacity = index->capacity ? index->capacity * 2 : 8;
        index->entries = static_cast<ThreeDsNameIndexEntry*>(ZevRealloc(index->entries, capacity * sizeof(ThreeDsNameIndexEntry)));
        index->capacity = capacity;
        // Made anew for the new capacity at the next lookup: once per doubling.
        ThreeDsNameIndexChanged(index);
    }
    const uint32_t position = index->count++;
    index->entries[position] = {ZevStrDup(name), chunk};
    if (index->byName)
        AddToLookup(index, position);
}

// Returns the entry with the lowest position among those that match both name and id. The pointer
// goes stale when an append moves the array or the index is freed.
ThreeDsNameIndexEntry* ThreeDsNameIndexFind(ThreeDsNameIndex* index, const char* name, uint32_t chunkId)
{
    if (!index || !name || index->count == 0)
        return nullptr;
    if (!index->byName)
        BuildLookup(index);
    const ThreeDsNameIndexSlot* slot = SlotOf(index, name, NameHash(name));
    for (uint32_t at = slot->first; at != kNoEntry; at = index->sameName[at]) {
        ThreeDsNameIndexEntry& entry = index->entries[at];
        // The id is read from the chunk at lookup time, so an entry whose chunk has since changed
        // id no longer matches its old one. kThreeDsAnyChunkId also accepts an entry without a
        // chunk.
        if (chunkId == kThreeDsAnyChunkId || (entry.chunk && entry.chunk->id == chunkId))
            return &entry;
    }
    return nullptr;
}
