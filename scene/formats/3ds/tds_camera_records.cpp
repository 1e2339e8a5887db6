/*
 * Converts between the flat ThreeDsCamera record and the chunk tree of a 3DS database, where a
 * camera is a NAMED_OBJECT with an N_CAMERA child. Reads by index or name both end in
 * ThreeDsReadCamera, which sets defaults and then lays over them what the chunks hold.
 * ThreeDsPutCamera goes the other way and builds fresh chunks from a record. Failures are pushed
 * as toolkit errors, not returned.
 */
#include "scene/formats/3ds/tds_camera_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

namespace {

// The same constant serves both directions: a field of view of 48 is stored as lens 50, and lens
// 50 reads back as 48.
constexpr float kLensTimesFieldOfView = 2400.0f;

void CopyCameraName(char* into, size_t size, const char* from)
{
    // strncat appends at the first terminator, so the buffer must start out empty. It adds at most
    // size - 1 characters and a terminator, so the 11-byte camera name keeps 10 characters.
    into[0] = '\0';
    if (from)
        strncat(into, from, size - 1);
}

}  // namespace

// Allocates only when *ref is null; otherwise the record already there is overwritten. A caller
// must therefore pass a null pointer or a live record, not an uninitialised one.
void ThreeDsInitCamera(ThreeDsCamera** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!*ref)
        *ref = static_cast<ThreeDsCamera*>(ZevMalloc(sizeof(ThreeDsCamera)));
    ThreeDsCamera& camera = **ref;
    camera.name[0] = '\0';
    camera.position = {0.0f, 0.0f, 0.0f};
    camera.target = {1.0f, 1.0f, 1.0f};
    camera.roll = 0.0f;
    camera.fieldOfView = 45.0f;
    camera.coneShown = 0;
    camera.nearRange = 10.0f;
    camera.farRange = 1000.0f;
}

// Nulls the pointer after the free, so that a later ThreeDsInitCamera allocates again instead of
// writing into freed memory.
void ThreeDsReleaseCamera(ThreeDsCamera** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ZevFree(*ref);
    *ref = nullptr;
}

uint32_t ThreeDsCameraCount(ThreeDsDatabase* database)
{
    return database ? ThreeDsNamedObjectCount(database, N_CAMERA) : 0;
}

void ThreeDsCameraNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    ThreeDsNamedObjectNames(database, N_CAMERA, out);
}

void ThreeDsReadCamera(ThreeDsChunk* namedObject, ThreeDsCamera** ref)
{
    if (!namedObject || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // This lookup only proves that the object is a camera. It comes before ThreeDsInitCamera so
    // that a wrong object leaves the caller's record as it was.
    ThreeDsChunk* source = nullptr;
    ThreeDsFindSibling(namedObject->child, N_CAMERA, &source);
    if (namedObject->id != NAMED_OBJECT || !source) {
        ThreeDsPushError(ERR_WRONG_OBJECT);
        return;
    }
    // Defaults go in first: a camera without CAM_RANGES keeps 10 and 1000, and if no copy can be
    // made the record holds only defaults and an empty name.
    ThreeDsInitCamera(ref);
    ThreeDsCamera& camera = **ref;
    ThreeDsChunk* copy = ThreeDsBeginRecordRead(namedObject);
    if (!copy)
        return;
    auto* name = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(copy));
    CopyCameraName(camera.name, sizeof(camera.name), name ? name->text : nullptr);
    ThreeDsChunk* cameraChunk = nullptr;
    ThreeDsFindSibling(copy->child, N_CAMERA, &cameraChunk);
    if (auto* data = static_cast<ThreeDsCameraData*>(ThreeDsGetChunkData(cameraChunk))) {
        camera.position = data->position;
        camera.target = data->target;
        camera.roll = data->bank;
        // A lens of 0 would divide by zero; the default stays.
        if (data->focalLength != 0.0f)
            camera.fieldOfView = kLensTimesFieldOfView / data->focalLength;
    }
    ThreeDsChunk* cone = nullptr;
    ThreeDsFindSibling(cameraChunk->child, CAM_SEE_CONE, &cone);
    // The presence of the chunk is the flag; no data is read from it.
    camera.coneShown = cone ? 1 : 0;
    ThreeDsChunk* ranges = nullptr;
    ThreeDsFindSibling(cameraChunk->child, CAM_RANGES, &ranges);
    if (auto* data = ranges ? static_cast<ThreeDsCameraRangesData*>(ThreeDsGetChunkData(ranges)) : nullptr) {
        camera.nearRange = data->nearPlane;
        camera.farRange = data->farPlane;
    }
    ThreeDsEndRecordRead(namedObject, &copy);
}

void ThreeDsGetCameraByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsCamera** ref)
{
    if (!database || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Without such an object nothing is pushed here and *ref stays unchanged.
    if (ThreeDsChunk* object = ThreeDsNamedObjectOfKind(database, N_CAMERA, n))
        ThreeDsReadCamera(object, ref);
}

void ThreeDsGetCameraByName(ThreeDsDatabase* database, const char* name, ThreeDsCamera** ref)
{
    if (!database || !name || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(database, name, &object);
    if (object)
        ThreeDsReadCamera(object, ref);
}

void ThreeDsPutCamera(ThreeDsDatabase* database, const ThreeDsCamera* camera)
{
    if (!camera) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    if (database->topChunk->id != M3DMAGIC) {
        ThreeDsPushError(ERR_WRONG_DATABASE);
        return;
    }
    ThreeDsChunk* mdata = ThreeDsFindOrAddMeshData(database);
    ThreeDsChunk* old = nullptr;
    // The lookup must come before the new object goes in, since both carry the same name.
    ThreeDsFindNamedObject(database, camera->name, &old);
    ThreeDsChunk* extraData = nullptr;
    if (old) {
        // The old object stays behind as an empty chunk that is not written.
        ThreeDsEmptyKeepingExtraData(old, &extraData);
        // The id changes only after the emptying, because ThreeDsFreeChunkData picks the record
        // layout by the id.
        old->id = NULL_CHUNK;
        ThreeDsInvalidateAllLists(database);
    }
    ThreeDsChunk* object = nullptr;
    // The chunk owns its text, so it gets a duplicate and the caller's record can be released
    // afterwards.
    static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&object, NAMED_OBJECT))->text = ThreeDsStrDup(camera->name);
    ThreeDsInsertChild(mdata, object);
    // Needed for new names too: ThreeDsInvalidateAllLists above runs only when an object is
    // replaced.
    database->objectIndexStale = 1;
    ThreeDsChunk* cameraChunk = nullptr;
    auto* data = static_cast<ThreeDsCameraData*>(ThreeDsNewChunkWithData(&cameraChunk, N_CAMERA));
    data->position = camera->position;
    data->target = camera->target;
    data->bank = camera->roll;
    // A field of view of 0 is stored as lens 0, for which ThreeDsReadCamera keeps its default of
    // 45.
    data->focalLength = camera->fieldOfView != 0.0f ? kLensTimesFieldOfView / camera->fieldOfView : 0.0f;
    ThreeDsAppendChild(object, cameraChunk);
    if (camera->coneShown) {
        ThreeDsChunk* cone = nullptr;
        ThreeDsNewChunkWithId(&cone, CAM_SEE_CONE);
        ThreeDsAppendChild(cameraChunk, cone);
    }
    ThreeDsChunk* ranges = nullptr;
    auto* rangeData = static_cast<ThreeDsCameraRangesData*>(ThreeDsNewChunkWithData(&ranges, CAM_RANGES));
    rangeData->nearPlane = camera->nearRange;
    rangeData->farPlane = camera->farRange;
    ThreeDsAppendChild(cameraChunk, ranges);
    if (extraData)
        ThreeDsAppendChild(cameraChunk, extraData);
}

void ThreeDsCopyCameraByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyObjectByName(destination, source, name);
}

void ThreeDsCopyCameraByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n)
{
    ThreeDsCopyObjectByIndex(destination, source, N_CAMERA, n);
}

void ThreeDsDeleteCameraByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteObjectByName(database, name);
}

void ThreeDsDeleteCameraByIndex(ThreeDsDatabase* database, uint32_t n)
{
    ThreeDsDeleteObjectByIndex(database, N_CAMERA, n);
}
