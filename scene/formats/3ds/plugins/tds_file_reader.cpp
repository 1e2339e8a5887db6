#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/core/zev_status.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/formats/export/scene_document.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <cstring>

namespace {

constexpr char kThreeDsImportOptions[] = "Import|AdvOptGrp|FileFormat|Max_3ds|";

// Keyframer names hold 10 characters and the terminator.
void CopyThreeDsRecordName(char* destination, const char* source)
{
    std::memset(destination, 0, 11);
    std::memcpy(destination, source, strnlen(source, 10));
}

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
        mStatus->SetCode(ZevStatus::kUnknownError, ThreeDsLastErrorText());
        return false;
    }
    return true;
}

bool ThreeDsFileReader::FileOpenRecord(ThreeDsFile* record, const char* fileName)
{
    FileClose();
    ThreeDsClearErrors();
    mFileName = fileName ? fileName : "";
    mFile = record;
    return mFile != nullptr;
}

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

bool ThreeDsFileReader::ToolkitFailed()
{
    if (!ThreeDsErrorsPending())
        return false;
    if (mStatus->GetCode() == 0)
        mStatus->SetCode(ZevStatus::kUnknownError, ThreeDsLastErrorText());
    return true;
}

bool ThreeDsFileReader::Read(ZevDocument* document)
{
    ThreeDsClearErrors();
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

    bool* const flags[] = {&mTexture, &mMaterial, &mAnimation,    &mMesh,          &mLight,         &mCamera,
                           &mFilter,  &mAmbientLight, &mSmoothGroups, &mReferenceNode, &mRescaling};
    const char* const names[] = {"Texture", "Material",     "Animation",   "Mesh",          "Light",    "Camera",
                                 "Filter",  "AmbientLight", "Smoothgroup", "ReferenceNode", "Rescaling"};
    for (int i = 0; i < 11; ++i) {
        ZevString path(kThreeDsImportOptions);
        path += names[i];
        *flags[i] = mIOSettings ? mIOSettings->GetBoolProp(path.Buffer(), true) : true;
    }
    mScaleFactor = mRescaling ? 2.54 : 1.0;

    bool built = GatherRecords() && BuildScene(scene);
    if (built) {
        ZevMaterialConverter converter(mManager, nullptr);
        converter.ConnectTexturesToMaterials(scene);
    }
    // Released on every path, so a failed read leaves nothing open.
    if (!ReleaseDatabase())
        built = false;
    FreeRecords();
    if (ToolkitFailed())
        built = false;
    return built && mStatus->GetCode() == 0;
}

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
    if (mMeshSettings->masterScale > 0.0f)
        mScaleFactor *= mMeshSettings->masterScale;
    mAmbientColor[0] = mMeshSettings->ambientLight.red;
    mAmbientColor[1] = mMeshSettings->ambientLight.green;
    mAmbientColor[2] = mMeshSettings->ambientLight.blue;

    const uint32_t meshCount = ThreeDsMeshCount(mDatabase);
    if (meshCount) {
        mMeshRecords.Resize(int(meshCount));
        mMeshes.Resize(int(meshCount));
        for (uint32_t i = 0; i < meshCount; ++i) {
            ThreeDsGetMeshByIndex(mDatabase, i, &mMeshRecords[int(i)]);
            if (ToolkitFailed())
                return false;
        }
    }

    if (mLight) {
        const uint32_t omniCount = ThreeDsOmniLightCount(mDatabase);
        mOmniLightRecords.Resize(int(omniCount));
        mOmniLights.Resize(int(omniCount));
        for (uint32_t i = 0; i < omniCount; ++i) {
            ThreeDsGetOmniLightByIndex(mDatabase, i, &mOmniLightRecords[int(i)]);
            if (ToolkitFailed())
                return false;
        }
        const uint32_t spotCount = ThreeDsSpotLightCount(mDatabase);
        mSpotLightRecords.Resize(int(spotCount));
        mSpotLights.Resize(int(spotCount));
        mSpotLightTargets.Resize(int(spotCount));
        for (uint32_t i = 0; i < spotCount; ++i) {
            ThreeDsGetSpotLightByIndex(mDatabase, i, &mSpotLightRecords[int(i)]);
            if (ToolkitFailed())
                return false;
        }
    }

    if (mCamera) {
        const uint32_t cameraCount = ThreeDsCameraCount(mDatabase);
        mCameraRecords.Resize(int(cameraCount));
        mCameras.Resize(int(cameraCount));
        mCameraTargets.Resize(int(cameraCount));
        for (uint32_t i = 0; i < cameraCount; ++i) {
            ThreeDsGetCameraByIndex(mDatabase, i, &mCameraRecords[int(i)]);
            if (ToolkitFailed())
                return false;
        }
    }

    const uint32_t materialCount = ThreeDsMaterialCount(mDatabase);
    mMaterials.Resize(int(materialCount));
    for (uint32_t i = 0; i < materialCount; ++i) {
        ThreeDsGetMaterialByIndex(mDatabase, i, &mMaterials[int(i)]);
        if (ToolkitFailed())
            return false;
    }

    // A keyframer without object nodes still gives one node per mesh.
    const uint32_t objectNodeCount = ThreeDsObjectMotionCount(mDatabase);
    if (objectNodeCount) {
        mObjectNodeRecords.Resize(int(objectNodeCount));
        for (uint32_t i = 0; i < objectNodeCount; ++i) {
            ThreeDsGetObjectMotionByIndex(mDatabase, i, &mObjectNodeRecords[int(i)]);
            if (ToolkitFailed())
                return false;
        }
    } else if (meshCount) {
        mObjectNodeRecords.Resize(int(meshCount));
        for (uint32_t i = 0; i < meshCount; ++i) {
            ThreeDsInitObjectMotion(&mObjectNodeRecords[int(i)], 0, 0, 0, 0, 0);
            if (ToolkitFailed())
                return false;
            if (mMeshRecords[int(i)])
                CopyThreeDsRecordName(mObjectNodeRecords[int(i)]->name, mMeshRecords[int(i)]->name);
        }
    }
    mObjectNodes.Resize(mObjectNodeRecords.GetCount());

    if (mLight) {
        uint32_t count = ThreeDsOmniLightMotionCount(mDatabase);
        const uint32_t omniCount = uint32_t(mOmniLightRecords.GetCount());
        if (count > omniCount)
            count = omniCount;
        if (count) {
            mOmniLightNodeRecords.Resize(int(count));
            for (uint32_t i = 0; i < count; ++i) {
                ThreeDsGetOmniLightMotionByIndex(mDatabase, i, &mOmniLightNodeRecords[int(i)]);
                if (ToolkitFailed())
                    return false;
            }
        } else if (omniCount) {
            mOmniLightNodeRecords.Resize(int(omniCount));
            for (uint32_t i = 0; i < omniCount; ++i) {
                ThreeDsInitOmniLightMotion(&mOmniLightNodeRecords[int(i)], 0, 0);
                if (ToolkitFailed())
                    return false;
                if (mOmniLightRecords[int(i)])
                    CopyThreeDsRecordName(mOmniLightNodeRecords[int(i)]->name, mOmniLightRecords[int(i)]->name);
            }
        }
        mOmniLightNodes.Resize(mOmniLightNodeRecords.GetCount());

        count = ThreeDsSpotLightMotionCount(mDatabase);
        const uint32_t spotCount = uint32_t(mSpotLightRecords.GetCount());
        if (count > spotCount)
            count = spotCount;
        if (count) {
            mSpotLightNodeRecords.Resize(int(count));
            for (uint32_t i = 0; i < count; ++i) {
                ThreeDsGetSpotLightMotionByIndex(mDatabase, i, &mSpotLightNodeRecords[int(i)]);
                if (ToolkitFailed())
                    return false;
            }
        } else if (spotCount) {
            mSpotLightNodeRecords.Resize(int(spotCount));
            for (uint32_t i = 0; i < spotCount; ++i) {
                ThreeDsInitSpotLightMotion(&mSpotLightNodeRecords[int(i)], 0, 0, 0, 0, 0, 0);
                if (ToolkitFailed())
                    return false;
                if (mSpotLightRecords[int(i)])
                    CopyThreeDsRecordName(mSpotLightNodeRecords[int(i)]->name, mSpotLightRecords[int(i)]->name);
            }
        }
        mSpotLightNodes.Resize(mSpotLightNodeRecords.GetCount());
        mSpotLightTargetNodes.Resize(mSpotLightNodeRecords.GetCount());
    }

    if (mCamera) {
        const uint32_t count = ThreeDsCameraMotionCount(mDatabase);
        const uint32_t cameraCount = uint32_t(mCameraRecords.GetCount());
        if (count) {
            mCameraNodeRecords.Resize(int(count));
            for (uint32_t i = 0; i < count; ++i) {
                ThreeDsGetCameraMotionByIndex(mDatabase, i, &mCameraNodeRecords[int(i)]);
                if (ToolkitFailed())
                    return false;
            }
        } else if (cameraCount) {
            mCameraNodeRecords.Resize(int(cameraCount));
            for (uint32_t i = 0; i < cameraCount; ++i) {
                ThreeDsInitCameraMotion(&mCameraNodeRecords[int(i)], 0, 0, 0, 0);
                if (ToolkitFailed())
                    return false;
                if (mCameraRecords[int(i)])
                    CopyThreeDsRecordName(mCameraNodeRecords[int(i)]->name, mCameraRecords[int(i)]->name);
            }
        }
        mCameraNodes.Resize(mCameraNodeRecords.GetCount());
        mCameraTargetNodes.Resize(mCameraNodeRecords.GetCount());
    }
    return true;
}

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

void ThreeDsFileReader::FreeTexturePairs()
{
    for (ThreeDsTexturePair* pair : mTexturePairs)
        ZevFree(pair);
    mTexturePairs.Clear();
}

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
    for (ZevArray<ZevSurfaceMaterial*>* list : mMeshMaterials)
        delete list;
    mMeshMaterials.Clear();
    mPivotCopies.Clear();
    mMeshes.Clear();
    mObjectNodes.Clear();
    mOmniLights.Clear();
    mOmniLightNodes.Clear();
    mSpotLights.Clear();
    mSpotLightTargets.Clear();
    mSpotLightNodes.Clear();
    mSpotLightTargetNodes.Clear();
    mCameras.Clear();
    mCameraTargets.Clear();
    mCameraNodes.Clear();
    mCameraTargetNodes.Clear();
    FreeTexturePairs();
}
