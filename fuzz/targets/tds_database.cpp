// Arbitrary bytes as a 3DS file in memory loaded into a database: every
// list read, every object, material and keyframer node looked up by index
// and by name, the mesh, camera, light, material and keyframer motion
// records and scene settings read and put back, the
// database written to scratch and the scratch reloaded and read again.
// Counts and lengths from the bytes must never read outside the data,
// allocate beyond it, nest without bound or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/core/zev_alloc.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "fuzz/support/tds_memory_file.h"
#include "scene/io/zevfile/zev_memory_file.h"

namespace {

// Reads everything the database offers; errors are cleared between steps
// so that every step runs.
void ReadEverything(ThreeDsDatabase* database) {
  // The one pointer is handed to every get, by index and then by name, so a later get starts from
  // whatever the earlier one left in it. It is released once, after both loops.
  ThreeDsMeshObject* mesh = nullptr;
  const uint32_t meshes = ThreeDsMeshCount(database);
  for (uint32_t i = 0; i < meshes; ++i) {
    ThreeDsGetMeshByIndex(database, i, &mesh);
    ThreeDsClearErrors();
  }
  // Shared by the name lists below: each list is freed before the pointer is passed to the next
  // listing call. The loops test it for null because a listing may leave no list at all.
  ThreeDsNameList* names = nullptr;
  ThreeDsMeshNames(database, &names);
  for (uint32_t i = 0; names && i < names->count; ++i) {
    ThreeDsGetMeshByName(database, names->names[i], &mesh);
    ThreeDsClearErrors();
  }
  ThreeDsNameListFree(&names);
  ThreeDsFreeMeshObject(&mesh);
  ThreeDsClearErrors();
  ThreeDsCamera* camera = nullptr;
  const uint32_t cameras = ThreeDsCameraCount(database);
  for (uint32_t i = 0; i < cameras; ++i) {
    ThreeDsGetCameraByIndex(database, i, &camera);
    ThreeDsClearErrors();
  }
  ThreeDsCameraNames(database, &names);
  for (uint32_t i = 0; names && i < names->count; ++i) {
    ThreeDsGetCameraByName(database, names->names[i], &camera);
    ThreeDsClearErrors();
  }
  ThreeDsNameListFree(&names);
  // Puts back the last camera the gets left, if any. This changes the database that the later
  // steps read and that is written out afterwards.
  if (camera) ThreeDsPutCamera(database, camera);
  ThreeDsReleaseCamera(&camera);
  ThreeDsClearErrors();
  ThreeDsLight* light = nullptr;
  // Omni lights take the first pass and spot lights the second. Both passes fill the same light
  // record, so it is released only after the loop.
  for (bool spot : {false, true}) {
    const uint32_t lights = spot ? ThreeDsSpotLightCount(database) : ThreeDsOmniLightCount(database);
    for (uint32_t i = 0; i < lights; ++i) {
      if (spot)
        ThreeDsGetSpotLightByIndex(database, i, &light);
      else
        ThreeDsGetOmniLightByIndex(database, i, &light);
      ThreeDsClearErrors();
    }
    if (spot)
      ThreeDsSpotLightNames(database, &names);
    else
      ThreeDsOmniLightNames(database, &names);
    for (uint32_t i = 0; names && i < names->count; ++i) {
      if (spot)
        ThreeDsGetSpotLightByName(database, names->names[i], &light);
      else
        ThreeDsGetOmniLightByName(database, names->names[i], &light);
      ThreeDsClearErrors();
    }
    ThreeDsNameListFree(&names);
  }
  if (light) ThreeDsPutOmniLight(database, light);
  ThreeDsReleaseLight(&light);
  ThreeDsClearErrors();
  ThreeDsMaterial* material = nullptr;
  const uint32_t materialCount = ThreeDsMaterialCount(database);
  for (uint32_t i = 0; i < materialCount; ++i) {
    ThreeDsGetMaterialByIndex(database, i, &material);
    ThreeDsClearErrors();
  }
  ThreeDsMaterialNames(database, &names);
  for (uint32_t i = 0; names && i < names->count; ++i) {
    ThreeDsGetMaterialByName(database, names->names[i], &material);
    ThreeDsClearErrors();
  }
  ThreeDsNameListFree(&names);
  if (material) ThreeDsPutMaterial(database, material);
  ThreeDsReleaseMaterial(&material);
  ThreeDsClearErrors();
  // There is no count to go by here: each kind is walked from index 0 until the lookup returns
  // null. That last lookup sits in the loop condition, where the body no longer clears after it,
  // hence the extra clear below.
  for (uint32_t kind : {0x4100u, 0x4600u, 0x4610u, 0x4700u})
    for (uint32_t i = 0; ThreeDsNamedObjectOfKind(database, kind, i); ++i) ThreeDsClearErrors();
  ThreeDsClearErrors();
  // Counted again rather than reusing the earlier count, since a material may have been put into
  // the database in between.
  const uint32_t materials = ThreeDsMaterialCount(database);
  for (uint32_t i = 0; i < materials; ++i) ThreeDsMaterialEntryAt(database, i);
  ThreeDsClearErrors();
  // Both ends are included, which makes seven tags. Names listed under a tag are looked up under
  // that same tag.
  for (uint32_t tag = 0xB001; tag <= 0xB007; ++tag) {
    ThreeDsListNodeNames(database, tag, &names);
    for (uint32_t i = 0; names && i < names->count; ++i) ThreeDsFindNode(database, names->names[i], tag);
    ThreeDsNameListFree(&names);
    ThreeDsClearErrors();
  }
  ThreeDsCameraMotion* cameraMotion = nullptr;
  ThreeDsObjectMotion* objectMotion = nullptr;
  ThreeDsOmniLightMotion* omniMotion = nullptr;
  ThreeDsSpotLightMotion* spotMotion = nullptr;
  // Each count is taken once, before its loop. Unlike the loops above, the four motion loops clear
  // errors only after the last of them, so a get may run while an error of an earlier one is still
  // pending.
  for (uint32_t i = 0, n = ThreeDsCameraMotionCount(database); i < n; ++i) ThreeDsGetCameraMotionByIndex(database, i, &cameraMotion);
  for (uint32_t i = 0, n = ThreeDsObjectMotionCount(database); i < n; ++i) ThreeDsGetObjectMotionByIndex(database, i, &objectMotion);
  for (uint32_t i = 0, n = ThreeDsOmniLightMotionCount(database); i < n; ++i) ThreeDsGetOmniLightMotionByIndex(database, i, &omniMotion);
  for (uint32_t i = 0, n = ThreeDsSpotLightMotionCount(database); i < n; ++i) ThreeDsGetSpotLightMotionByIndex(database, i, &spotMotion);
  ThreeDsClearErrors();
  ThreeDsObjectMotionNames(database, &names);
  for (uint32_t i = 0; names && i < names->count; ++i) ThreeDsGetObjectMotionByName(database, names->names[i], &objectMotion);
  ThreeDsNameListFree(&names);
  ThreeDsCameraMotionNames(database, &names);
  for (uint32_t i = 0; names && i < names->count; ++i) ThreeDsGetCameraMotionByName(database, names->names[i], &cameraMotion);
  ThreeDsNameListFree(&names);
  ThreeDsClearErrors();
  // A record is put back only if some get filled it. Camera and object motions may come from the
  // name loops, omni and spot motions only from the index loops.
  if (cameraMotion) ThreeDsPutCameraMotion(database, cameraMotion);
  if (objectMotion) ThreeDsPutObjectMotion(database, objectMotion);
  if (omniMotion) ThreeDsPutOmniLightMotion(database, omniMotion);
  if (spotMotion) ThreeDsPutSpotLightMotion(database, spotMotion);
  ThreeDsReleaseCameraMotion(&cameraMotion);
  ThreeDsReleaseObjectMotion(&objectMotion);
  ThreeDsReleaseOmniLightMotion(&omniMotion);
  ThreeDsReleaseSpotLightMotion(&spotMotion);
  ThreeDsClearErrors();
  // Both records are read before either is put, so neither read sees the other's put. The clear in
  // between keeps a failed read from leaving its error pending for the puts.
  ThreeDsMeshSettings* settings = nullptr;
  ThreeDsGetMeshSettings(database, &settings);
  ThreeDsBackground* background = nullptr;
  ThreeDsGetBackground(database, &background);
  ThreeDsClearErrors();
  if (settings) ThreeDsPutMeshSettings(database, settings);
  if (background) ThreeDsPutBackground(database, background);
  ThreeDsReleaseMeshSettings(&settings);
  ThreeDsReleaseBackground(&background);
  ThreeDsClearErrors();
}

// Returns the database as file bytes, or an empty vector if writing raised an error; the error
// itself is cleared, so emptiness is the caller's only sign of failure. The bytes are copied out
// before the file is closed, so the result does not depend on it.
std::vector<uint8_t> WrittenBytes(ThreeDsDatabase* database) {
  ThreeDsFile* output = fuzz::OpenThreeDsBytes(nullptr, 0, kThreeDsModeWrite);
  ThreeDsWriteDatabase(output, database);
  std::vector<uint8_t> bytes;
  if (!ThreeDsErrorsPending()) {
    void* buffer = nullptr;
    output->file->GetMemoryBuffer(&buffer);
    const uint8_t* start = static_cast<const uint8_t*>(buffer);
    bytes.assign(start, start + output->file->GetSize());
  }
  ThreeDsCloseFile(output);
  ThreeDsClearErrors();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ThreeDsClearErrors();
  ThreeDsDatabase* database = nullptr;
  ThreeDsInitDatabase(&database);
  ThreeDsLoadDatabase(fuzz::OpenThreeDsBytes(data, size, kThreeDsModeRead), database);
  // Pending errors are how a failed load shows, so they must be looked at before the next line
  // clears them.
  const bool loaded = !ThreeDsErrorsPending();
  ThreeDsClearErrors();
  // A load may raise no error and still give a database of kind 0, which is not read or written.
  if (loaded && ThreeDsDatabaseKind(database) != 0) {
    ReadEverything(database);
    // Taken after the puts in ReadEverything, so these bytes may differ from the input and are not
    // compared with it.
    const std::vector<uint8_t> written = WrittenBytes(database);
    if (!written.empty()) {
      ThreeDsDatabase* reloaded = nullptr;
      ThreeDsInitDatabase(&reloaded);
      ThreeDsLoadDatabase(fuzz::OpenThreeDsBytes(written.data(), written.size(), kThreeDsModeRead), reloaded);
      // Errors of this second load are dropped unseen: the reloaded database is read whether or
      // not it loaded in full.
      ThreeDsClearErrors();
      ReadEverything(reloaded);
      ThreeDsReleaseDatabase(&reloaded);
    }
  }
  ThreeDsReleaseDatabase(&database);
  ThreeDsClearErrors();
  // The files opened for loading were passed on without keeping a pointer, so they are closed
  // together here, once the databases are released. The clears around it keep errors of this input
  // from reaching the next run in the same process.
  ThreeDsCloseAllFiles();
  ThreeDsClearErrors();
  return 0;
}
