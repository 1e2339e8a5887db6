/*
 * Creates, loads, writes, copies and detaches whole 3DS databases by driving the tree reader, tree
 * writer and copier. Creating, loading and copying each build a separate tree first and then swap
 * it in through one helper, which frees the old tree and marks all three indexes stale. Writing
 * changes the tree before any byte goes out, since it stamps the version and numbers the keyframer
 * nodes. Failures collect on the toolkit's error list, and where a closing error is added it comes
 * after the more specific ones.
 */
#include "scene/formats/3ds/tds_database.h"

#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_toolkit.h"

namespace {

constexpr int kStampedRelease = 2;

uint32_t TopIdOfKind(int kind)
{
    switch (kind) {
    case 1: return M3DMAGIC;
    case 2: return CMAGIC;
    case 3: return MLIBMAGIC;
    default: return NULL_CHUNK;
    }
}

// A new tree replaces the old one; every list must be rebuilt.
void SetTopChunk(ThreeDsDatabase* database, ThreeDsChunk* top)
{
    // The index entries and nodeIndexKfData still point into the freed tree after this, so the
    // three flags must be set along with it. The top may be null, which leaves the database
    // without a tree.
    ThreeDsFreeChunk(&database->topChunk);
    database->topChunk = top;
    database->objectIndexStale = 1;
    database->materialIndexStale = 1;
    database->nodeIndexStale = 1;
}

}  // namespace

void ThreeDsCreateDatabase(ThreeDsDatabase* database, int kind)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* top = nullptr;
    ThreeDsNewChunkWithId(&top, TopIdOfKind(kind));
    // Until the new root exists the old tree is untouched, so this failure leaves the database as
    // it was.
    if (!top) {
        ThreeDsPushError(ERR_CREATING_DATABASE);
        return;
    }
    SetTopChunk(database, top);
    // The version chunks are put into the database's current tree, so the new root has to be in
    // place first.
    ThreeDsSetDatabaseVersion(database, kStampedRelease);
    if (ThreeDsErrorsPending())
        ThreeDsPushError(ERR_CREATING_DATABASE);
}

void ThreeDsLoadDatabase(ThreeDsFile* file, ThreeDsDatabase* database)
{
    if (!file || !database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!(file->mode & kThreeDsModeRead) || ThreeDsErrorsPending())
        return;
    ThreeDsChunk* top = nullptr;
    ThreeDsReadChunkTree(file->slot, &top);
    // The swap happens even when the read failed: the old tree is gone and top is whatever part
    // was read, possibly null.
    SetTopChunk(database, top);
    const uint32_t id = top ? top->id : NULL_CHUNK;
    // Parent names are resolved only under the three known roots; a tree with another root id is
    // kept without that step.
    if (!ThreeDsErrorsPending() && (id == M3DMAGIC || id == CMAGIC || id == MLIBMAGIC))
        ThreeDsResolveParentNames(top);
    if (ThreeDsErrorsPending())
        ThreeDsPushError(ERR_CREATING_DATABASE);
}

void ThreeDsWriteDatabase(ThreeDsFile* file, ThreeDsDatabase* database)
{
    if (!file || !database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!database->topChunk) {
        ThreeDsPushError(ERR_INVALID_DATABASE);
        return;
    }
    // The stamp precedes the mode check, so the tree in memory is changed even when the file is
    // not open for writing only and nothing is written.
    ThreeDsSetDatabaseVersion(database, kStampedRelease);
    if (file->mode != kThreeDsModeWrite || ThreeDsErrorsPending())
        return;
    // The tree writer skips PARENT_NAME chunks, so the parent links must be turned into node
    // numbers before the tree goes out.
    ThreeDsResolveParentIds(database);
    ThreeDsSetCurrentFile(file);
    ThreeDsSeek(0);
    if (!ThreeDsErrorsPending()) {
        database->topChunk->writeSlot = file->slot;
        ThreeDsWriteChunk(database->topChunk, file->slot);
    }
    // Write errors that show up only when the file is flushed are caught here and still end in
    // ERR_WRITING_DATABASE.
    if (!ThreeDsErrorsPending() && !ThreeDsFlushFile(file))
        ThreeDsPushError(ERR_WRITING_FILE);
    if (ThreeDsErrorsPending())
        ThreeDsPushError(ERR_WRITING_DATABASE);
}

void ThreeDsCopyDatabase(ThreeDsDatabase* source, ThreeDsDatabase* destination)
{
    if (!source || !destination || !source->topChunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Copying onto itself would free the source tree and every chunk pointer callers hold into it.
    if (source == destination)
        return;
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(source->topChunk, &copy);
    // When no copy could be made the destination keeps its old tree and its indexes.
    if (copy)
        SetTopChunk(destination, copy);
}

void ThreeDsDetachDatabase(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!database->topChunk) {
        ThreeDsPushError(ERR_INVALID_DATABASE);
        return;
    }
    ThreeDsLoadChunkTree(database->topChunk);
}
