/*
 * Moves the keyframer's general settings (animation length, current frame and active segment)
 * between a plain struct and the KFHDR, KFCURTIME and KFSEG chunks under a database's KFDATA
 * chunk. Reading starts from defaults and overwrites what the chunks supply; writing updates or
 * creates the chunks; copying carries them from one database to another without going through the
 * struct. Failures are reported through the thread's error list, and the pending flag is checked
 * between steps, so an error left over from an earlier call also cuts these functions short. Steps
 * done before an error are not undone.
 */
#include "scene/formats/3ds/tds_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

namespace {

// The root of a scene or project database, or none after pushing why.
ThreeDsChunk* SettingsRoot(ThreeDsDatabase* database)
{
    // The database is dereferenced unchecked, so callers test it for null first.
    if (!database->topChunk) {
        ThreeDsPushError(ERR_INVALID_DATABASE);
        return nullptr;
    }
    const uint32_t id = database->topChunk->id;
    if (id != M3DMAGIC && id != CMAGIC) {
        ThreeDsPushError(ERR_WRONG_DATABASE);
        return nullptr;
    }
    return database->topChunk;
}

}  // namespace

void ThreeDsDefaultKeyframeTiming(ThreeDsKeyframeSettings* settings)
{
    if (!settings) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    settings->animationLength = 30;
    settings->currentFrame = 0;
}

void ThreeDsDefaultKeyframeSegment(ThreeDsKeyframeSegment* segment)
{
    if (!segment) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    segment->inUse = 0;
    segment->firstFrame = 0;
    segment->lastFrame = 30;
}

void ThreeDsInitKeyframeSettings(ThreeDsKeyframeSettings** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Allocates only when the caller's pointer is null; otherwise the given struct is reset in
    // place. The pointer therefore has to be null or valid, never uninitialised.
    if (!*ref)
        *ref = static_cast<ThreeDsKeyframeSettings*>(ZevMalloc(sizeof(ThreeDsKeyframeSettings)));
    ThreeDsDefaultKeyframeTiming(*ref);
    ThreeDsDefaultKeyframeSegment(&(*ref)->segment);
}

void ThreeDsFreeKeyframeSettings(ThreeDsKeyframeSettings** ref)
{
    if (!ref)
        return;
    // Nulling the caller's pointer lets a later ThreeDsInitKeyframeSettings allocate afresh
    // instead of writing into freed memory.
    ZevFree(*ref);
    *ref = nullptr;
}

void ThreeDsPutKeyframeSettings(ThreeDsDatabase* database, const ThreeDsKeyframeSettings* settings)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(database);
    if (!database || !settings) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* root = SettingsRoot(database);
    if (!root)
        return;
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsGetKfData(root, &kfdata);
    // kfdata is dereferenced further down, so a failed lookup has to end here.
    if (ThreeDsErrorsPending())
        return;
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(kfdata, KFHDR, &header);
    // An existing header has only its length changed and keeps its revision and name; those two
    // are filled in just for a new one.
    if (header) {
        if (auto* data = static_cast<ThreeDsKfHdrData*>(ThreeDsGetChunkData(header)))
            data->animationLength = settings->animationLength;
    } else {
        auto* data = static_cast<ThreeDsKfHdrData*>(ThreeDsNewChunkWithData(&header, KFHDR));
        data->revision = 5;
        data->name = ThreeDsStrDup("");
        data->animationLength = settings->animationLength;
        ThreeDsInsertChild(kfdata, header);
    }
    if (ThreeDsErrorsPending())
        return;
    ThreeDsChunk* currentTime = nullptr;
    ThreeDsFindChunk(kfdata, KFCURTIME, &currentTime);
    if (currentTime) {
        if (auto* data = static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(currentTime)))
            data->value = settings->currentFrame;
    } else {
        static_cast<ThreeDsInt32Data*>(ThreeDsNewChunkWithData(&currentTime, KFCURTIME))->value = settings->currentFrame;
        ThreeDsInsertChild(kfdata, currentTime);
    }
    if (ThreeDsErrorsPending())
        return;
    // An unused segment is expressed by having no KFSEG, not by a stored flag, so a chunk from
    // earlier settings has to go. ThreeDsGetKeyframeSettings relies on this when it derives inUse
    // from the chunk.
    if (!settings->segment.inUse) {
        ThreeDsChunk* segment = nullptr;
        ThreeDsFindSibling(kfdata->child, KFSEG, &segment);
        if (segment)
            ThreeDsClearChunk(segment);
        return;
    }
    ThreeDsChunk* segment = nullptr;
    ThreeDsReplaceChild(kfdata, KFSEG, &segment);
    if (ThreeDsErrorsPending())
        return;
    // The replaced chunk gets new data, and both frames are set here.
    auto* data = static_cast<ThreeDsKfSegData*>(ThreeDsAllocChunkData(segment));
    data->firstFrame = settings->segment.firstFrame;
    data->lastFrame = settings->segment.lastFrame;
}

void ThreeDsGetKeyframeSettings(ThreeDsDatabase* database, ThreeDsKeyframeSettings** ref)
{
    if (!database || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* root = SettingsRoot(database);
    if (!root)
        return;
    // Defaults go in before any chunk is read, so missing chunks leave usable values. With only a
    // KFHDR of length 100, the result is length 100, current frame 0 and an unused segment from 0
    // to 30. The struct also exists when a later step fails, so the caller still has to free it.
    ThreeDsInitKeyframeSettings(ref);
    ThreeDsKeyframeSettings* settings = *ref;
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsGetKfData(root, &kfdata);
    if (ThreeDsErrorsPending())
        return;
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindSibling(kfdata->child, KFHDR, &chunk);
    if (auto* header = chunk ? static_cast<ThreeDsKfHdrData*>(ThreeDsGetChunkData(chunk)) : nullptr) {
        settings->animationLength = header->animationLength;
        // The length has been copied out by now, so the chunk's data is no longer needed.
        ThreeDsReleaseChunkData(chunk);
    }
    // The variable is reused, so a miss has to leave it null; otherwise the header chunk would be
    // read as a ThreeDsInt32Data.
    ThreeDsFindSibling(kfdata->child, KFCURTIME, &chunk);
    if (auto* current = chunk ? static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(chunk)) : nullptr)
        settings->currentFrame = current->value;
    ThreeDsFindSibling(kfdata->child, KFSEG, &chunk);
    if (auto* segment = chunk ? static_cast<ThreeDsKfSegData*>(ThreeDsGetChunkData(chunk)) : nullptr) {
        settings->segment.inUse = 1;
        settings->segment.firstFrame = segment->firstFrame;
        settings->segment.lastFrame = segment->lastFrame;
        ThreeDsReleaseChunkData(chunk);
    }
}

void ThreeDsCopyKeyframeSettings(ThreeDsDatabase* destination, ThreeDsDatabase* source)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(destination);
    if (!destination || !source) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* sourceRoot = SettingsRoot(source);
    // The destination is examined only once the source has passed, so two bad databases push one
    // error, not two.
    ThreeDsChunk* destinationRoot = sourceRoot ? SettingsRoot(destination) : nullptr;
    if (!destinationRoot)
        return;
    ThreeDsChunk* sourceKfdata = nullptr;
    ThreeDsFindSibling(sourceRoot->child, KFDATA, &sourceKfdata);
    // A source without keyframe data is not an error: it returns before the destination's KFDATA
    // is requested.
    if (!sourceKfdata)
        return;
    ThreeDsChunk* destinationKfdata = nullptr;
    ThreeDsGetKfData(destinationRoot, &destinationKfdata);
    const uint32_t settingsIds[] = {KFHDR, KFCURTIME, KFSEG};
    for (uint32_t id : settingsIds) {
        // Checked at the top of the loop so that it also catches a failed ThreeDsGetKfData before
        // destinationKfdata is dereferenced.
        if (ThreeDsErrorsPending())
            return;
        ThreeDsChunk* from = nullptr;
        ThreeDsFindSibling(sourceKfdata->child, id, &from);
        // Settings the source lacks stay as they are in the destination. If the source has KFHDR
        // and KFSEG but no KFCURTIME, the destination keeps its own current frame.
        if (!from)
            continue;
        ThreeDsChunk* old = nullptr;
        ThreeDsFindSibling(destinationKfdata->child, id, &old);
        // The old chunk is cleared before the copy goes in, so the destination does not end up
        // with two of the same id.
        if (old)
            ThreeDsClearChunk(old);
        ThreeDsChunk* copy = nullptr;
        ThreeDsCopyChunk(from, &copy);
        if (copy) {
            // Cuts any sibling link, so that just this one chunk is inserted and not a chain
            // behind it.
            copy->next = nullptr;
            ThreeDsInsertChild(destinationKfdata, copy);
        }
    }
}
