#pragma once

// The chunk tree of a 3DS database: making, finding, inserting by rank,
// clearing, copying, loading and freeing chunks, and the two small name
// containers the database's indexes and name queries use.

#include "scene/formats/3ds/tds_chunk.h"

#include <cstdint>

// Fixed placement order among siblings; ids not listed have rank 0.
uint8_t ThreeDsChunkOrderRank(uint32_t id);

void ThreeDsNewChunk(ThreeDsChunk** out);
void ThreeDsNewChunkWithId(ThreeDsChunk** out, uint32_t id);
// A new chunk with a new, unfilled record; returns the record.
void* ThreeDsNewChunkWithData(ThreeDsChunk** out, uint32_t id);
// The chunk's data, children and following siblings, then the chunk.
void ThreeDsFreeChunk(ThreeDsChunk** ref);
// Frees children and data and resets the chunk in place as a NULL_CHUNK,
// which the tree writer skips.
void ThreeDsClearChunk(ThreeDsChunk* chunk);
// Depth first in pre-order from root itself.
void ThreeDsFindChunk(ThreeDsChunk* root, uint32_t id, ThreeDsChunk** out);
// The first chunk with the id from first along its siblings.
void ThreeDsFindSibling(ThreeDsChunk* first, uint32_t id, ThreeDsChunk** out);
void ThreeDsAppendChild(ThreeDsChunk* parent, ThreeDsChunk* child);
// Before the first child of lower rank, else last.
void ThreeDsInsertChild(ThreeDsChunk* parent, ThreeDsChunk* child);
// The direct child with the id cleared (id kept), or a new one inserted.
void ThreeDsReplaceChild(ThreeDsChunk* parent, uint32_t id, ThreeDsChunk** out);
// The source and its descendants; data read from a file moves to the copy.
void ThreeDsCopyChunk(ThreeDsChunk* source, ThreeDsChunk** out);
// A record is read out of a chunk and its descendants as out of a copy,
// which takes their file data along and goes after: the chunk itself when
// it and every descendant read from a file, a copy otherwise (null when
// none could be made). ThreeDsEndRecordRead ends the read: the copy is
// freed, or the chunks drop what they hold (read again when asked).
ThreeDsChunk* ThreeDsBeginRecordRead(ThreeDsChunk* chunk);
void ThreeDsEndRecordRead(ThreeDsChunk* chunk, ThreeDsChunk** readFrom);
// Reads the data of the chunk and all its descendants and detaches them
// from any file.
void ThreeDsLoadChunkTree(ThreeDsChunk* chunk);
uint32_t ThreeDsChunkChecksum(ThreeDsChunk* chunk);

struct ThreeDsNameList {
    uint32_t count;
    uint32_t capacity;
    char** names;
};

// n empty slots (room for 5 when n is 0).
void ThreeDsNameListCreate(ThreeDsNameList** ref, uint32_t n);
// A copy of text at position count; grows by 5 slots when full.
void ThreeDsNameListAdd(ThreeDsNameList** ref, const char* text);
void ThreeDsNameListFree(ThreeDsNameList** ref);

struct ThreeDsNameIndexEntry {
    char* name;
    // Not owned: the chunk belongs to the tree.
    ThreeDsChunk* chunk;
};

// The entries of one name in a name index's lookup table: the first and
// the last in index order (the rest are chained through sameName).
struct ThreeDsNameIndexSlot {
    uint32_t hash;
    uint32_t first;
    uint32_t last;
};

struct ThreeDsNameIndex {
    uint32_t count;
    ThreeDsNameIndexEntry* entries;
    // Entries there is room for.
    uint32_t capacity;
    // Lookup by name, made on the first lookup and dropped when the entries
    // grow; owned. A hash table of slotCount slots (a power of two, at least
    // twice the capacity, so appends up to it keep it at most half full);
    // sameName[i] is the next entry with entry i's name.
    ThreeDsNameIndexSlot* byName;
    uint32_t slotCount;
    uint32_t* sameName;
    // Where the last lookup by kind and ordinal stopped: entry `cursorAt`
    // is match `cursorOrdinal` of `cursorKind` (0: none yet), so asking for
    // the matches in turn does not count from the start each time.
    uint32_t cursorKind;
    uint32_t cursorOrdinal;
    uint32_t cursorAt;
};

void ThreeDsNameIndexCreate(ThreeDsNameIndex** ref, uint32_t n);
void ThreeDsNameIndexFree(ThreeDsNameIndex** ref);
constexpr uint32_t kThreeDsAnyChunkId = 0xFFFFFFFFu;
// The first entry in index order with exactly that name (and a chunk of
// that id, unless any), or none. Filling entries after a lookup needs
// ThreeDsNameIndexChanged.
ThreeDsNameIndexEntry* ThreeDsNameIndexFind(ThreeDsNameIndex* index, const char* name,
                                            uint32_t chunkId = kThreeDsAnyChunkId);
void ThreeDsNameIndexChanged(ThreeDsNameIndex* index);
// Adds an entry with a copy of name at the end, keeping the lookup table, so
// that a list grown one chunk at a time is not rebuilt each time.
void ThreeDsNameIndexAppend(ThreeDsNameIndex* index, const char* name, ThreeDsChunk* chunk);
