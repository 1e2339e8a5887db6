#pragma once

// The database record of the 3DS toolkit: the root chunk of one file's tree
// and the indexes over it, with the reading of a chunk tree from a file and
// the writing of one back.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include <cstdint>
#include <initializer_list>

struct ThreeDsDatabase {
    // Owned: the whole tree.
    ThreeDsChunk* topChunk;
    uint8_t objectIndexStale;
    uint8_t materialIndexStale;
    uint8_t nodeIndexStale;
    ThreeDsNameIndex* objectIndex;
    ThreeDsNameIndex* materialIndex;
    ThreeDsNameIndex* nodeIndex;
    // The KFDATA the node index lists the children of: a put appends its
    // new nodes only to a fresh index over the same chunk.
    ThreeDsChunk* nodeIndexKfData;
};

// Makes the record when the reference holds none; sets it empty with every
// index stale.
void ThreeDsInitDatabase(ThreeDsDatabase** ref);
void ThreeDsReleaseDatabase(ThreeDsDatabase** ref);
// A new top chunk of M3DMAGIC (kind 1), CMAGIC (2) or MLIBMAGIC (3), id 0
// otherwise, stamped with release 2: M3D_VERSION 3 for a scene, MDATA with
// MESH_VERSION 3 and KFDATA with KFHDR revision 5 of 30 frames for a scene
// or project. The old tree is freed.
void ThreeDsCreateDatabase(ThreeDsDatabase* database, int kind);
// Reads the tree's headers from a file open for reading (other modes: a
// silent no-op) and names keyframer parents; a failure ends with
// ERR_CREATING_DATABASE and the part read stays. The old tree is freed.
void ThreeDsLoadDatabase(ThreeDsFile* file, ThreeDsDatabase* database);
// Stamps release 2; then, into a file open for writing only, numbers the
// keyframer nodes and writes the tree from position 0 with true lengths.
// A failure ends with ERR_WRITING_DATABASE.
void ThreeDsWriteDatabase(ThreeDsFile* file, ThreeDsDatabase* database);
// The destination's tree becomes a copy of the source's (its own old tree
// is freed and its lists go stale).
void ThreeDsCopyDatabase(ThreeDsDatabase* source, ThreeDsDatabase* destination);
// Reads every chunk's data so that the database no longer needs a file.
void ThreeDsDetachDatabase(ThreeDsDatabase* database);

// 1 M3DMAGIC (scene file), 2 CMAGIC (project), 3 MLIBMAGIC (material
// library), 0 otherwise.
int ThreeDsDatabaseKind(const ThreeDsDatabase* database);
inline int ThreeDsDatabaseType(const ThreeDsDatabase* database) { return ThreeDsDatabaseKind(database); }
void ThreeDsInvalidateNodeList(ThreeDsDatabase* database);
// Every list goes stale: chunks were emptied, and any list may have
// pointed into them (a damaged file can nest listed chunks anywhere).
void ThreeDsInvalidateAllLists(ThreeDsDatabase* database);
// Rebuilds a stale node index: one entry per node tag under KFDATA, named
// by its NODE_HDR ("name.instance" for object nodes with an instance).
void ThreeDsUpdateNodeList(ThreeDsDatabase* database);
// Appends the nodes a put just added under kfdata (in that order, nulls
// skipped) to a fresh node index when nothing listed follows them, as a
// rebuild would list them; otherwise the index goes stale.
void ThreeDsListAddedNodes(ThreeDsDatabase* database, ThreeDsChunk* kfdata, std::initializer_list<ThreeDsChunk*> nodes);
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
