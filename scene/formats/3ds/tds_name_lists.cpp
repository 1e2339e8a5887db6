#include "scene/formats/3ds/tds_chunk_tree.h"

#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNameListGrowth = 5;

const char* IndexEntryName(const ThreeDsNameIndex* index, uint32_t position)
{
    const char* name = index->entries[position].name;
    return name ? name : "";
}

}  // namespace

void ThreeDsNameListCreate(ThreeDsNameList** ref, uint32_t n)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNameList* list = static_cast<ThreeDsNameList*>(ZevMalloc(sizeof(ThreeDsNameList)));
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
    index->count = n;
    index->capacity = n;
    index->entries = n ? static_cast<ThreeDsNameIndexEntry*>(ZevCalloc(n, sizeof(ThreeDsNameIndexEntry))) : nullptr;
    index->byName = nullptr;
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
    for (uint32_t i = 0; i < index->count; ++i)
        ZevFree(index->entries[i].name);
    ZevFree(index->entries);
    ZevFree(index->byName);
    ZevFree(index);
    *ref = nullptr;
}

void ThreeDsNameIndexChanged(ThreeDsNameIndex* index)
{
    if (!index)
        return;
    ZevFree(index->byName);
    index->byName = nullptr;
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
        if (index->byName)
            index->byName = static_cast<uint32_t*>(ZevRealloc(index->byName, capacity * sizeof(uint32_t)));
        index->capacity = capacity;
    }
    const uint32_t position = index->count++;
    index->entries[position] = {ZevStrDup(name), chunk};
    if (!index->byName)
        return;
    // After every entry of an equal or lower name, so equal names keep
    // index order.
    uint32_t* end = index->byName + position;
    uint32_t* at = std::upper_bound(index->byName, end, name, [index](const char* key, uint32_t other) {
        return strcmp(key, IndexEntryName(index, other)) < 0;
    });
    memmove(at + 1, at, size_t(end - at) * sizeof(uint32_t));
    *at = position;
}

ThreeDsNameIndexEntry* ThreeDsNameIndexFind(ThreeDsNameIndex* index, const char* name, uint32_t chunkId)
{
    if (!index || !name || index->count == 0)
        return nullptr;
    if (!index->byName) {
        // Sized to the capacity: appends fill the order without growing it.
        index->byName = static_cast<uint32_t*>(ZevMalloc(index->capacity * sizeof(uint32_t)));
        for (uint32_t i = 0; i < index->count; ++i)
            index->byName[i] = i;
        // Equal names keep index order, so the first match comes first.
        std::stable_sort(index->byName, index->byName + index->count, [index](uint32_t a, uint32_t b) {
            return strcmp(IndexEntryName(index, a), IndexEntryName(index, b)) < 0;
        });
    }
    const uint32_t* end = index->byName + index->count;
    const uint32_t* found = std::lower_bound(static_cast<const uint32_t*>(index->byName), end, name, [index](uint32_t position, const char* key) {
        return strcmp(IndexEntryName(index, position), key) < 0;
    });
    // Entries without a name match nothing.
    for (; found != end && strcmp(IndexEntryName(index, *found), name) == 0; ++found) {
        ThreeDsNameIndexEntry& entry = index->entries[*found];
        if (entry.name && (chunkId == kThreeDsAnyChunkId || (entry.chunk && entry.chunk->id == chunkId)))
            return &entry;
    }
    return nullptr;
}
