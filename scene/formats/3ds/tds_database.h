#pragma once

// The database record of the 3DS toolkit: the root chunk of one file's tree
// and the indexes over it, with the reading of a chunk tree from a file and
// the writing of one back.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_chunk_tree.h"

#include <cstdint>

struct ThreeDsDatabase {
    // Owned: the whole tree.
    ThreeDsChunk* topChunk;
    uint8_t objectIndexStale;
    uint8_t materialIndexStale;
    uint8_t nodeIndexStale;
    ThreeDsNameIndex* objectIndex;
    ThreeDsNameIndex* materialIndex;
    ThreeDsNameIndex* nodeIndex;
};

// Makes the record when the reference holds none; sets it empty with every
// index stale.
void ThreeDsInitDatabase(ThreeDsDatabase** ref);
void ThreeDsReleaseDatabase(ThreeDsDatabase** ref);
// 1 M3DMAGIC (scene file), 2 CMAGIC (project), 3 MLIBMAGIC (material
// library), 0 otherwise.
int ThreeDsDatabaseKind(const ThreeDsDatabase* database);
inline int ThreeDsDatabaseType(const ThreeDsDatabase* database) { return ThreeDsDatabaseKind(database); }
void ThreeDsInvalidateNodeList(ThreeDsDatabase* database);
// Rebuilds a stale node index: one entry per node tag under KFDATA, named
// by its NODE_HDR ("name.instance" for object nodes with an instance).
void ThreeDsUpdateNodeList(ThreeDsDatabase* database);
inline void ThreeDsRefreshNodeIndex(ThreeDsDatabase* database) { ThreeDsUpdateNodeList(database); }
// The node chunk of the first entry with that tag and name, or none.
ThreeDsChunk* ThreeDsFindNode(ThreeDsDatabase* database, const char* name, uint32_t tag);
inline ThreeDsChunk* ThreeDsFindNodeEntry(ThreeDsDatabase* database, const char* name, uint32_t tag)
{
    return ThreeDsFindNode(database, name, tag);
}

// Deepest nesting the tree reader follows.
constexpr int kThreeDsMaxChunkDepth = 64;

// Reads the headers of the chunk's sub-chunks from its read slot, and
// theirs, appended in file order. A header under 6 bytes, one past its
// parent's end or nesting too deep is ERR_INVALID_CHUNK; any failure ends
// the read with ERR_READING_DATABASE.
void ThreeDsReadChunkChildren(ThreeDsChunk* chunk);
// Inside an XDATA_ENTRY only sub-chunks 0x8002..0x800F are kept.
void ThreeDsReadXDataChildren(ThreeDsChunk* chunk);
// Reads a whole tree from the file of a slot into a new root chunk, the
// root's length checked against the file's size.
void ThreeDsReadChunkTree(uint8_t slot, ThreeDsChunk** out);
// Writes the chunk, its data and its sub-chunks to the file of the slot at
// its current position, patching lengths that changed. NULL_CHUNK and
// PARENT_NAME are skipped with their children.
void ThreeDsWriteChunk(ThreeDsChunk* chunk, uint8_t slot);
