/*
 * Reads and writes the versions of a 3DS database as release codes 0 to 3, translating them to and
 * from the values stored in its chunks. File and mesh versions sit in chunks of their own, which
 * are replaced on writing, while the keyframer version is one field of the KFHDR data and is
 * edited in place. The getters for these three go through VersionRoot first and push an error when
 * there is no database or root. The two database-wide functions choose among the others by
 * ThreeDsDatabaseType.
 */
#include "scene/formats/3ds/tds_keyframer.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_toolkit.h"

namespace {

// Has the same number as release code 3, so callers cannot tell a stored version 4 from a missing
// or unrecognised one.
constexpr int kUnknownRelease = 3;

// Stored values of release codes 0..3.
const int32_t kFileAndMeshVersions[4] = {1, 2, 3, 4};
// Indexed by release code and not contiguous: release 2 is stored as 5 and release 3 as 6.
// ReleaseOfRevision must be changed along with this table.
const int16_t kKeyframerRevisions[4] = {1, 2, 5, 6};

// Inverse of kFileAndMeshVersions. A stored 4 has no case because the default already yields 3.
int ReleaseOfVersion(int32_t stored)
{
    switch (stored) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return kUnknownRelease;
    }
}

// Inverse of kKeyframerRevisions: 5 gives release 2, while 6 reaches the default and gives 3, as
// do the unused revisions 3 and 4.
int ReleaseOfRevision(int32_t stored)
{
    switch (stored) {
    case 1: return 0;
    case 2: return 1;
    case 5: return 2;
    default: return kUnknownRelease;
    }
}

bool IsSceneOrProject(const ThreeDsChunk* root) { return root->id == M3DMAGIC || root->id == CMAGIC; }

// The root of a database the getters may read, or none (after pushing the
// error for a missing database or root).
ThreeDsChunk* VersionRoot(ThreeDsDatabase* database)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    if (!database->topChunk) {
        ThreeDsPushError(ERR_INVALID_DATABASE);
        return nullptr;
    }
    return database->topChunk;
}

// A missing chunk and a chunk without data both end as kUnknownRelease; this function pushes no
// error of its own for either.
int ReadStoredVersion(ThreeDsChunk* from, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(from, id, &chunk);
    auto* data = chunk ? static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(chunk)) : nullptr;
    return data ? ReleaseOfVersion(data->value) : kUnknownRelease;
}

void ReplaceVersionChunk(ThreeDsChunk* parent, uint32_t id, int release)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsReplaceChild(parent, id, &chunk);
    // The release is used as a table index below, so it must lie in 0..3 before the value is
    // written. Release 2, for example, is stored as 3.
    if (!chunk || release < 0 || release > 3)
        return;
    static_cast<ThreeDsInt32Data*>(ThreeDsAllocChunkData(chunk))->value = kFileAndMeshVersions[release];
}

}  // namespace

int ThreeDsGetFileVersion(ThreeDsDatabase* database)
{
    ThreeDsChunk* root = VersionRoot(database);
    // Only an M3DMAGIC root is searched for a file version; a CMAGIC root gets kUnknownRelease
    // without a search or an error.
    if (!root || root->id != M3DMAGIC)
        return kUnknownRelease;
    return ReadStoredVersion(root, M3D_VERSION);
}

int ThreeDsGetMeshVersion(ThreeDsDatabase* database)
{
    ThreeDsChunk* root = VersionRoot(database);
    if (!root || !IsSceneOrProject(root))
        return kUnknownRelease;
    return ReadStoredVersion(root, MESH_VERSION);
}

int ThreeDsGetKeyframerVersion(ThreeDsDatabase* database)
{
    ThreeDsChunk* root = VersionRoot(database);
    if (!root || !IsSceneOrProject(root))
        return kUnknownRelease;
    // The revision is two levels down: KFHDR is looked up from KFDATA, not from the root.
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(root, KFDATA, &kfdata);
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(kfdata, KFHDR, &header);
    auto* data = header ? static_cast<ThreeDsKfHdrData*>(ThreeDsGetChunkData(header)) : nullptr;
    return data ? ReleaseOfRevision(data->revision) : kUnknownRelease;
}

void ThreeDsSetFileVersion(ThreeDsDatabase* database, int release)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(database);
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!database->topChunk) {
        ThreeDsPushError(ERR_INVALID_DATA);
        return;
    }
    // Any other kind of root is left unchanged, and no error is pushed for it.
    if (database->topChunk->id == M3DMAGIC)
        ReplaceVersionChunk(database->topChunk, M3D_VERSION, release);
}

void ThreeDsSetMeshVersion(ThreeDsDatabase* database, int release)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(database);
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* root = database->topChunk;
    if (!root) {
        ThreeDsPushError(ERR_INVALID_DATA);
        return;
    }
    if (!IsSceneOrProject(root))
        return;
    ThreeDsChunk* mdata = nullptr;
    ThreeDsFindChunk(root, MDATA, &mdata);
    // The mesh version is written under MDATA, so that section is created first when the root has
    // none.
    if (!mdata)
        mdata = ThreeDsAddChild(MDATA, root);
    // A pending error skips the write, so the version chunk is not replaced in that case.
    if (!ThreeDsErrorsPending())
        ReplaceVersionChunk(mdata, MESH_VERSION, release);
}

void ThreeDsSetKeyframerVersion(ThreeDsDatabase* database, int release)
{
    if (!database) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* root = database->topChunk;
    if (!root) {
        ThreeDsPushError(ERR_INVALID_DATABASE);
        return;
    }
    if (!IsSceneOrProject(root))
        return;
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(root, KFDATA, &kfdata);
    if (!kfdata)
        kfdata = ThreeDsAddChild(KFDATA, root);
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(kfdata, KFHDR, &header);
    ThreeDsKfHdrData* data = nullptr;
    // An existing header keeps its other fields, such as the animation length; only the revision
    // changes below.
    if (header) {
        data = static_cast<ThreeDsKfHdrData*>(ThreeDsGetChunkData(header));
    } else {
        // A new header needs its remaining fields filled in here, since the code below sets
        // nothing but the revision. The name is a duplicate made for this header, not the literal
        // itself.
        data = static_cast<ThreeDsKfHdrData*>(ThreeDsNewChunkWithData(&header, KFHDR));
        data->name = ThreeDsStrDup("");
        data->animationLength = 30;
        ThreeDsInsertChild(kfdata, header);
    }
    // Guards the table index; a release outside 0..3 leaves the revision of an existing header as
    // it was.
    if (data && release >= 0 && release <= 3)
        data->revision = kKeyframerRevisions[release];
}

int ThreeDsGetDatabaseVersion(ThreeDsDatabase* database)
{
    switch (ThreeDsDatabaseType(database)) {
    case 1: return ThreeDsGetFileVersion(database);
    case 2: return ThreeDsGetMeshVersion(database);
    // Type 3 reports a fixed release without looking at any version chunk.
    case 3: return 2;
    default: return kUnknownRelease;
    }
}

// Type 1 gets all three versions and type 2 only mesh and keyframer. Other types are left alone,
// so for type 3 ThreeDsGetDatabaseVersion still answers 2 after this call.
void ThreeDsSetDatabaseVersion(ThreeDsDatabase* database, int release)
{
    switch (ThreeDsDatabaseType(database)) {
    case 1:
        ThreeDsSetFileVersion(database, release);
        ThreeDsSetMeshVersion(database, release);
        ThreeDsSetKeyframerVersion(database, release);
        break;
    case 2:
        ThreeDsSetMeshVersion(database, release);
        ThreeDsSetKeyframerVersion(database, release);
        break;
    default:
        break;
    }
}
