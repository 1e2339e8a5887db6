/*
 * Turns an opened 3DS file into scene objects in two stages joined by arrays of records. Read
 * loads the toolkit's chunk database, has GatherRecords copy meshes, materials, lights, cameras
 * and keyframer nodes out of it, lets the database and file go, and then calls BuildScene to work
 * from the copies. The toolkit reports trouble through a list of pending errors rather than return
 * values, so ToolkitFailed is asked between steps and passes the text on to the reader's status. A
 * file must be opened before Read, and again before a second one, because a finished read has
 * closed it.
 */
#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_reader_names.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/export/scene_document.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_marker.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kThreeDsImportOptions[] = "Import|AdvOptGrp|FileFormat|Max_3ds";

// Keyframer names hold 10 characters and the terminator.
void CopyThreeDsRecordName(char* destination, const char* source)
{
    // The destination needs 11 bytes. Zeroing them all supplies the terminator, since at most 10
    // characters are copied: "Cylinder0001" becomes "Cylinder00".
    std::memset(destination, 0, 11);
    std::memcpy(destination, source, strnlen(source, 10));
}

// Gives black when the toolkit makes no background record, and also when the get leaves the solid
// colour alone, since it is set to black beforehand.
ZevDouble3 ThreeDsSolidBackground(ThreeDsDatabase* database)
{
    ThreeDsBackground* background = nullptr;
    ThreeDsInitBackground(&background);
    ZevDouble3 colour(0.0, 0.0, 0.0);
    if (background) {
        background->solid = ThreeDsColor{0.0f, 0.0f, 0.0f};
        ThreeDsGetBackground(database, &background);
        colour = ZevDouble3(background->solid.red, background->solid.green, background->solid.blue);
        ThreeDsReleaseBackground(&background);
    }
    return colour;
}

// Frees each record through the toolkit's own release, then empties the array. Null entries are
// skipped, as a gather that stops at an error leaves later places unfilled.
template <typename Record, typename Release>
void ReleaseThreeDsRecords(ZevArray<Record*>& records, Release release)
{
    for (Record*& record : records) {
        if (record)
            release(&record);
    }
    records.Clear();
}

} // namespace

ThreeDsFileReader::ThreeDsFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status)
{
    ThreeDsSetStatus(nullptr);
}

ThreeDsFileReader::~ThreeDsFileReader()
{
    if (mFile)
        ThreeDsCloseFile(mFile);
    mFile = nullptr;
    // Cleared only while it is still this reader's: another reader may have set its own status
    // since. Left set, the pointer could outlast the status object.
    if (ThreeDsStatus() == mStatus)
        ThreeDsSetStatus(nullptr);
    ThreeDsReleaseMeshSettings(&mMeshSettings);
    ThreeDsReleaseDatabase(&mDatabase);
    delete mMaterialNames;
    mMaterialNames = nullptr;
    FreeRecords();
}

ZevFileReader* ThreeDsFileReader::Create(const ZevReaderCreation& creation)
{
    return new ThreeDsFileReader(creation.manager, creation.id, creation.status);
}

// A null name is turned down before FileClose, so a file already open stays open.
bool ThreeDsFileReader::FileOpen(const char* fileName)
{
    if (!fileName)
        return false;
    FileClose();
    // Each open starts from a clean error list: an earlier failure must not
    // make this file fail.
    ThreeDsClearErrors();
    mFileName = fileName;
    mFile = ThreeDsOpenFile(fileName, "rb");
    if (!mFile) {
        mStatus->SetCodeText(ZevStatus::kUnknownError, ThreeDsLastErrorText());
        return false;
    }
    return true;
}

// The reader takes over the record and closes it in FileClose, ReleaseDatabase or the destructor.
// It must not be the record already held, as that one is closed first.
bool ThreeDsFileReader::FileOpenRecord(ThreeDsFile* record, const char* fileName)
{
    FileClose();
    ThreeDsClearErrors();
    mFileName = fileName ? fileName : "";
    mFile = record;
    return mFile != nullptr;
}

// Closes the file alone; a loaded database and gathered records are left to ReleaseDatabase and
// FreeRecords.
bool ThreeDsFileReader::FileClose()
{
    if (mFile)
        ThreeDsCloseFile(mFile);
    mFile = nullptr;
    return true;
}

bool ThreeDsFileReader::IsFileOpen()
{
    return mFile != nullptr;
}

bool ThreeDsFileReader::GetReadOptions(bool)
{
    return true;
}

// Keeps a code the status already has, so the first failure's text is the one reported. The errors
// stay pending, and later calls answer true until the list is cleared.
bool ThreeDsFileReader::ToolkitFailed()
{
    if (!ThreeDsErrorsPending())
        return false;
    if (mStatus->GetCode() == 0)
        mStatus->SetCodeText(ZevStatus::kUnknownError, ThreeDsLastErrorText());
    return true;
}

bool ThreeDsFileReader::Read(ZevDocument* document)
{
    // The error list and the notes belong to the toolkit, not to one reader, so leftovers of
    // earlier work would count against this read.
    ThreeDsClearErrors();
    ThreeDsClearReadNotes();
    ThreeDsSetStatus(mStatus);
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    if (!mFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mScene = scene;
    FreeRecords();
    mAnimStack = nullptr;
    mAnimLayer = nullptr;
    mReferenceNodeObject = nullptr;

    // Entry i of flags belongs to entry i of names, and the loop's 11 must match both lengths. A
    // missing option, or a reader without settings, counts as true.
    bool* const flags[] = {&mTexture, &mMaterial, &mAnimation,    &mMesh,          &mLight,         &mCamera,
                           &mFilter,  &mAmbientLight, &mSmoothGroups, &mReferenceNode, &mRescaling};
    const char* const names[] = {"Texture", "Material",     "Animation",   "Mesh",          "Light",    "Camera",
                                 "Filter",  "AmbientLight", "Smoothgroup", "ReferenceNode", "Rescaling"};
    // The options' group is found once; each option is its child by name,
    // as the whole path would find it.
    const ZevProperty group = mIOSettings ? mIOSettings->GetProperty(kThreeDsImportOptions) : ZevProperty();
    for (int i = 0; i < 11; ++i) {
        const ZevProperty option = mIOSettings ? mIOSettings->GetProperty(group, names[i]) : ZevProperty();
        *flags[i] = option.IsValid() ? option.Get<bool>() : true;
    }
    // Set afresh on each read because GatherRecords multiplies the file's master scale into it.
    // With rescaling on, a master scale of 0.393700787, the writer's figure, gives 2.54 *
    // 0.393700787, about 1.0.
    mScaleFactor = mRescaling ? 2.54 : 1.0;

    bool built = GatherRecords();
    if (built) {
        // The records hold all the build needs: the chunk tree and the file
        // go before the scene grows. An error the background left pending
        // fails the read at the end, as before.
        mBackground = ThreeDsSolidBackground(mDatabase);
        ReleaseDatabase();
        built = BuildScene(scene);
    }
    // Must come before FreeRecords, which empties these arrays without destroying what they point
    // to.
    DestroyUnheldAttributes();
    if (built) {
        ZevMaterialConverter converter(mManager, nullptr);
        converter.ConnectTexturesToMaterials(scene);
    }
    // Released on every path, so a failed read leaves nothing open.
    if (!ReleaseDatabase())
        built = false;
    FreeRecords();
    // Puts the text of an error still pending, one from the releases included, into the status;
    // ReleaseDatabase only answers false for it.
    if (ToolkitFailed())
        built = false;
    SayReadNotes();
    return built && mStatus->GetCode() == 0;
}

// The count can exceed the notes that are stored: the loop stops at the first missing text, and
// the excess is told in one line. Five notes over the limit end in "... and 5 more things the read
// noted".
void ThreeDsFileReader::SayReadNotes()
{
    const int count = ThreeDsReadNoteCount();
    for (int i = 0; i < count && ThreeDsReadNoteAt(i); ++i)
        ZevAddFileNotification(*mManager, (ZevString(ThreeDsReadNoteAt(i)) + "\n").Buffer());
    if (count > kThreeDsReadNoteLimit) {
        char more[96];
        std::snprintf(more, sizeof(more), "... and %d more things the read noted\n",
                      count - kThreeDsReadNoteLimit);
        ZevAddFileNotification(*mManager, more);
    }
    ThreeDsClearReadNotes();
}

// Node records come last because, for a kind the keyframer has no nodes of, they are made from the
// mesh, light or camera records gathered before them. An early return leaves what was gathered in
// the arrays, and Read frees it.
bool ThreeDsFileReader::GatherRecords()
{
    ThreeDsInitDatabase(&mDatabase);
    if (ToolkitFailed())
        return false;
    ThreeDsLoadDatabase(mFile, mDatabase);
    if (ToolkitFailed())
        return false;
    ThreeDsInitMeshSettings(&mMeshSettings);
    if (ToolkitFailed())
        return false;
    ThreeDsGetMeshSettings(mDatabase, &mMeshSettings);
    if (ToolkitFailed())
        return false;
    // A zero or negative master scale is ignored, as it would flatten or mirror the scene.
    if (mMeshSettings->masterScale > 0.0f)
        mScaleFactor *= mMeshSettings->masterScale;
    mAmbientColor[0] = mMeshSettings->ambientLight.red;
    mAmbientColor[1] = mMeshSettings->ambientLight.green;
    mAmbientColor[2] = mMeshSettings->ambientLight.blue;

    // Meshes are gathered even with the mesh option off, since the object node records below may
    // have to be made from them.
    const uint32_t meshCount = ThreeDsMeshCount(mDatabase);
    if (!ReadRecords(mMeshRecords, meshCount, ThreeDsGetMeshByIndex))
        return false;
    mMeshes.Resize(mMeshRecords.GetCount());
    mFaceArrayPlaces.Resize(mMeshRecords.GetCount());
    for (int i = 0; i < mMeshRecords.GetCount(); ++i) {
        // Goes from the named object to its N_TRI_OBJECT child and on to that one's FACE_ARRAY; a
        // missing link gives the next search a null start. Only the position is kept, because the
        // chunk goes with the database.
        ThreeDsChunk* object = ThreeDsNamedObjectOfKind(mDatabase, N_TRI_OBJECT, uint32_t(i));
        ThreeDsChunk* triObject = nullptr;
        ThreeDsFindSibling(object ? object->child : nullptr, N_TRI_OBJECT, &triObject);
        ThreeDsChunk* faces = nullptr;
        ThreeDsFindSibling(triObject ? triObject->child : nullptr, FACE_ARRAY, &faces);
        mFaceArrayPlaces[i] = faces ? faces->position : kNoFaceArray;
        if (faces && mMeshRecords[i])
            SayGroupEntriesPastFaces(faces, *mMeshRecords[i]);
    }

    if (mLight) {
        if (!ReadRecords(mOmniLightRecords, ThreeDsOmniLightCount(mDatabase), ThreeDsGetOmniLightByIndex) ||
            !ReadRecords(mSpotLightRecords, ThreeDsSpotLightCount(mDatabase), ThreeDsGetSpotLightByIndex))
            return false;
        // Sized to match the records, so that index i means the same light in each array.
        mOmniLights.Resize(mOmniLightRecords.GetCount());
        mSpotLights.Resize(mSpotLightRecords.GetCount());
        mSpotLightTargets.Resize(mSpotLightRecords.GetCount());
    }
    if (mCamera) {
        if (!ReadRecords(mCameraRecords, ThreeDsCameraCount(mDatabase), ThreeDsGetCameraByIndex))
            return false;
        mCameras.Resize(mCameraRecords.GetCount());
        mCameraTargets.Resize(mCameraRecords.GetCount());
    }
    if (!ReadRecords(mMaterials, ThreeDsMaterialCount(mDatabase), ThreeDsGetMaterialByIndex))
        return false;
    ThreeDsSayNodesOfNoObjectOfTheirKind(mDatabase);
    if (ToolkitFailed())
        return false;

    // A keyframer without nodes of a kind still gives one node per mesh,
    // light or camera, named after it.
    const uint32_t objectNodeCount = ThreeDsObjectMotionCount(mDatabase);
    // Remembered because record i stands for mesh i only when the records were made here. Three
    // meshes and no object nodes give three records, one per mesh; three meshes and one object
    // node give a single record, to be matched by name.
    mObjectNodesFromKeyframer = objectNodeCount > 0;
    if (objectNodeCount ? !ReadRecords(mObjectNodeRecords, objectNodeCount, ThreeDsGetObjectMotionByIndex)
                        : !MakeNodeRecords(mObjectNodeRecords, mMeshRecords, [](ThreeDsObjectMotion** record) {
                              ThreeDsInitObjectMotion(record, 0, 0, 0, 0, 0);
                          }))
        return false;
    mObjectNodes.Resize(mObjectNodeRecords.GetCount());

    if (mLight) {
        // Every light node is read, as many as there are: each meets its
        // light by name.
        const uint32_t omniNodes = ThreeDsOmniLightMotionCount(mDatabase);
        mOmniLightNodesFromKeyframer = omniNodes > 0;
        if (omniNodes ? !ReadRecords(mOmniLightNodeRecords, omniNodes, ThreeDsGetOmniLightMotionByIndex)
                      : !MakeNodeRecords(mOmniLightNodeRecords, mOmniLightRecords, [](ThreeDsOmniLightMotion** record) {
                            ThreeDsInitOmniLightMotion(record, 0, 0);
                        }))
            return false;
        mOmniLightNodes.Resize(mOmniLightNodeRecords.GetCount());

        const uint32_t spotNodes = ThreeDsSpotLightMotionCount(mDatabase);
        mSpotLightNodesFromKeyframer = spotNodes > 0;
        if (spotNodes ? !ReadRecords(mSpotLightNodeRecords, spotNodes, ThreeDsGetSpotLightMotionByIndex)
                      : !MakeNodeRecords(mSpotLightNodeRecords, mSpotLightRecords, [](ThreeDsSpotLightMotion** record) {
                            ThreeDsInitSpotLightMotion(record, 0, 0, 0, 0, 0, 0);
                        }))
            return false;
        mSpotLightNodes.Resize(mSpotLightNodeRecords.GetCount());
        mSpotLightTargetNodes.Resize(mSpotLightNodeRecords.GetCount());
    }

    if (mCamera) {
        const uint32_t cameraNodes = ThreeDsCameraMotionCount(mDatabase);
        mCameraNodesFromKeyframer = cameraNodes > 0;
        if (cameraNodes ? !ReadRecords(mCameraNodeRecords, cameraNodes, ThreeDsGetCameraMotionByIndex)
                        : !MakeNodeRecords(mCameraNodeRecords, mCameraRecords, [](ThreeDsCameraMotion** record) {
                              ThreeDsInitCameraMotion(record, 0, 0, 0, 0);
                          }))
            return false;
        mCameraNodes.Resize(mCameraNodeRecords.GetCount());
        mCameraTargetNodes.Resize(mCameraNodeRecords.GetCount());
    }
    return true;
}

// Reads record i into place i and stops at the first toolkit error. Records read up to then stay
// in the array for FreeRecords.
template <typename Record>
bool ThreeDsFileReader::ReadRecords(ZevArray<Record*>& records, uint32_t count,
                                    void (*get)(ThreeDsDatabase*, uint32_t, Record**))
{
    records.Resize(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        get(mDatabase, i, &records[int(i)]);
        if (ToolkitFailed())
            return false;
    }
    return true;
}

// Makes record i for source i, adding the source's name to what init sets. The error check
// precedes the name copy, since a failed init may leave no record to write to. A null source still
// gets a record, which keeps the indexes aligned.
template <typename Motion, typename Source, typename Init>
bool ThreeDsFileReader::MakeNodeRecords(ZevArray<Motion*>& records, const ZevArray<Source*>& sources, Init init)
{
    records.Resize(sources.GetCount());
    for (int i = 0; i < sources.GetCount(); ++i) {
        init(&records[i]);
        if (ToolkitFailed())
            return false;
        if (sources[i])
            CopyThreeDsRecordName(records[i]->name, sources[i]->name);
    }
    return true;
}

// Read calls this before the build, to drop the chunk tree, and again at the end for the material
// names and texture pairs, which GatherRecords does not make. Closing all toolkit files includes
// this reader's, so mFile is simply reset.
bool ThreeDsFileReader::ReleaseDatabase()
{
    ThreeDsReleaseMeshSettings(&mMeshSettings);
    ThreeDsReleaseDatabase(&mDatabase);
    delete mMaterialNames;
    mMaterialNames = nullptr;
    FreeTexturePairs();
    ThreeDsCloseAllFiles();
    mFile = nullptr;
    return !ThreeDsErrorsPending();
}

void ThreeDsFileReader::DestroyUnheldAttributes()
{
    // Attributes no node took (the mesh, light or camera flag off, or no
    // node of the name) would stay with the manager after the scene goes.
    auto destroy = [](auto& objects) {
        for (auto*& object : objects) {
            // No first node means no node holds the attribute. The place is nulled either way, so
            // the array never points at a destroyed object.
            if (object && !object->GetNode(0))
                object->Destroy();
            object = nullptr;
        }
    };
    destroy(mMeshes);
    destroy(mOmniLights);
    destroy(mSpotLights);
    destroy(mSpotLightTargets);
    destroy(mCameras);
    destroy(mCameraTargets);
}

void ThreeDsFileReader::FreeTexturePairs()
{
    for (ThreeDsTexturePair* pair : mTexturePairs)
        ZevFree(pair);
    mTexturePairs.Clear();
}

// Runs at both ends of Read and in the destructor. Toolkit records and material lists are owned
// and freed here, while meshes, lights, cameras and nodes are only forgotten: by the end of a read
// nodes hold the attributes, or DestroyUnheldAttributes has removed them.
void ThreeDsFileReader::FreeRecords()
{
    ReleaseThreeDsRecords(mMeshRecords, ThreeDsFreeMeshObject);
    ReleaseThreeDsRecords(mObjectNodeRecords, ThreeDsReleaseObjectMotion);
    ReleaseThreeDsRecords(mMaterials, ThreeDsReleaseMaterial);
    ReleaseThreeDsRecords(mOmniLightRecords, ThreeDsReleaseLight);
    ReleaseThreeDsRecords(mOmniLightNodeRecords, ThreeDsReleaseOmniLightMotion);
    ReleaseThreeDsRecords(mSpotLightRecords, ThreeDsReleaseLight);
    ReleaseThreeDsRecords(mSpotLightNodeRecords, ThreeDsReleaseSpotLightMotion);
    ReleaseThreeDsRecords(mCameraRecords, ThreeDsReleaseCamera);
    ReleaseThreeDsRecords(mCameraNodeRecords, ThreeDsReleaseCameraMotion);
    // Reset with the records, so a kind skipped by the next read does not keep the last file's
    // answer.
    mObjectNodesFromKeyframer = false;
    mOmniLightNodesFromKeyframer = false;
    mSpotLightNodesFromKeyframer = false;
    mCameraNodesFromKeyframer = false;
    for (ZevArray<ZevSurfaceMaterial*>* list : mMeshMaterials)
        delete list;
    mMeshMaterials.Clear();
    mPivotCopies.Clear();
    mPivotCopiesOfMesh.clear();
    mTrackCurveNodes.Clear();
    mMeshes.Clear();
    mFaceArrayPlaces.Clear();
    mObjectNodes.Clear();
    mKeptMeshNodes.Clear();
    mOmniLights.Clear();
    mOmniLightNodes.Clear();
    mOmniLightOfNode.clear();
    mSpotLights.Clear();
    mSpotLightTargets.Clear();
    mSpotLightNodes.Clear();
    mSpotLightTargetNodes.Clear();
    mSpotLightOfNode.clear();
    mCameras.Clear();
    mCameraTargets.Clear();
    mCameraNodes.Clear();
    mCameraTargetNodes.Clear();
    FreeTexturePairs();
}
