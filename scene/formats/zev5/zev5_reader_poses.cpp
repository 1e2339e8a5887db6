// ZEV 5 bind and rest poses, and character poses: whole scenes nested in
// the file, read through a temporary importer.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>

namespace {

// Depth of character-pose scenes being read on this thread.
thread_local int tZev5ReadPoseDepth = 0;

// The options a nested pose scene is read without.
const char* const kZev5PoseSceneOptions[] = {
    "Import|AdvOptGrp|FileFormat|Zev|Model",   "Import|AdvOptGrp|FileFormat|Zev|Material",
    "Import|AdvOptGrp|FileFormat|Zev|Texture", "Import|AdvOptGrp|FileFormat|Zev|Shape",
    "Import|AdvOptGrp|FileFormat|Zev|Gobo",    "Import|AdvOptGrp|FileFormat|Zev|Pivot",
    "Import|AdvOptGrp|FileFormat|Zev|Animation", "Import|AdvOptGrp|FileFormat|Zev|Global_Settings"};
// Derived from the table, so an option added there is also saved, switched off and restored by
// ReadCharacterPose.
constexpr int kZev5PoseSceneOptionCount = sizeof(kZev5PoseSceneOptions) / sizeof(kZev5PoseSceneOptions[0]);

} // namespace

// Tries the key as written in mObjectMap first. A key that is mapped to something other than a
// node gives nullptr at once, with no second search by name.
ZevNode* Zev5ContentReader::FindPoseNode(const char* key)
{
    const auto found = mObjectMap.find(key);
    if (found != mObjectMap.end()) {
        ZevObject* object = static_cast<ZevObject*>(found->second);
        return ZevIsOf(object, ZevNode::ClassId) ? static_cast<ZevNode*>(object) : nullptr;
    }
    // Legacy models are known by their bare names while poses may name
    // them with the class prefix.
    return IsLegacy() ? FindModel(StripPrefix(key)) : nullptr;
}

// Adds one pose entry for each PoseNode block whose key resolves to a node. Unresolved nodes are
// dropped without failing the read, so the result is true even for a pose that ends up empty.
bool Zev5ContentReader::ReadPose(ZevPose& pose, bool bind)
{
    const int count = mFile.FieldReadNamedInt("NbPoseNodes", 0);
    // The count only bounds the "PoseNode" fields present.
    for (int i = 0; i < count && mFile.FieldReadBegin("PoseNode"); ++i) {
        if (mFile.FieldReadBlockBegin()) {
            const std::string key = mFile.FieldReadNamedString("Node", "");
            static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            double values[16];
            mFile.FieldReadNamedDoubleValues("Matrix", values, 16, kIdentity);
            // Bind-pose matrices are always global.
            const bool local = !bind && mFile.FieldReadNamedInt("Local", 0) != 0;
            // An unresolved node must still reach the two closing calls below, or the next
            // PoseNode would be looked for inside this one.
            if (ZevNode* node = FindPoseNode(key.c_str())) {
                ZevMatrix matrix;
                // The 16 values are stored row by row: value 13 lands at row 3, column 1, since 3
                // * 4 + 1 = 13.
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        matrix[row][column] = values[row * 4 + column];
                pose.Add(node, matrix, local, true);
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    return true;
}

// The caller must have the block with the pose's content open. A character pose is made by the
// scene and filled by a nested import, bind and rest poses are plain node lists, and other
// subtypes are ignored.
void Zev5ContentReader::ReadPoseObject(ZevScene& scene, const char* subtype, const char* name)
{
    if (std::strcmp(subtype, "CharacterPose") == 0) {
        const int before = scene.GetCharacterPoseCount();
        const int index = scene.CreateCharacterPose(name);
        // An index below the earlier count does not name a new pose. With 2 poses before the call,
        // index 2 is accepted, while -1 or 1 gives nullptr and no existing pose is filled or
        // destroyed.
        ZevCharacterPose* pose = index >= before ? scene.GetCharacterPose(index) : nullptr;
        if (pose && !ReadCharacterPose(*pose))
            scene.DestroyCharacterPose(index);
        return;
    }
    const bool bind = std::strcmp(subtype, "BindPose") == 0;
    if (!bind && std::strcmp(subtype, "RestPose") != 0)
        return;
    ZevPose* pose = ZevPose::Create(scene.GetManagerInterface(), name);
    if (!pose)
        return;
    pose->SetIsBindPose(bind);
    // The pose joins the scene after its nodes are read, so a failed one can be destroyed without
    // being taken out of the scene first.
    if (ReadPose(*pose, bind))
        scene.AddPose(pose);
    else
        pose->Destroy();
}

void Zev5ContentReader::ReadSceneGenericPersistence(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("SceneGenericPersistence"))
        return;
    if (!mFile.FieldReadBlockBegin()) {
        mFile.FieldReadEnd();
        return;
    }
    // Governs character poses alone; bind and rest poses are read whatever it says.
    const bool characters = Option("Import|AdvOptGrp|FileFormat|Zev|Character", true);
    while (mFile.FieldReadBegin("Pose")) {
        const std::string name = StripPrefix(mFile.FieldReadString());
        if (mFile.FieldReadBlockBegin()) {
            const std::string type = mFile.FieldReadNamedString("Type", "");
            if (type == "BindPose" || type == "RestPose") {
                ReadPoseObject(scene, type.c_str(), name.c_str());
            } else if (type == "CharacterPose" && characters && mFile.FieldReadBegin("PoseScene")) {
                // Character poses sit one level deeper than the other kinds, and the nested import
                // reads from the block that is open, so PoseScene has to be entered before the
                // call.
                if (mFile.FieldReadBlockBegin()) {
                    ReadPoseObject(scene, type.c_str(), name.c_str());
                    mFile.FieldReadBlockEnd();
                }
                mFile.FieldReadEnd();
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    // The search for Pose fields has moved through the block; going back to its start lets
    // SceneInfo be found even when it is stored ahead of the poses.
    mFile.FieldReadRewind();
    ZevManagerInterface* manager = scene.GetManagerInterface();
    scene.SetDocumentInfo(manager ? ReadSceneInfo(*manager, nullptr) : nullptr);
    mFile.FieldReadBlockEnd();
    mFile.FieldReadEnd();
}

// Imports a whole scene into the pose from the block now open in mFile, sharing that file object
// with the outer read. A false result makes ReadPoseObject destroy the pose.
bool Zev5ContentReader::ReadCharacterPose(ZevCharacterPose& pose)
{
    ZevScene* poseScene = pose.GetPoseScene();
    ZevManager* manager = poseScene ? poseScene->GetZevManager() : nullptr;
    if (!manager)
        return false;
    // The nested import can meet character poses of its own and come back here, so the depth is
    // bounded. Checking before the importer is created leaves nothing to clean up.
    if (tZev5ReadPoseDepth >= kMaxPoseNesting) {
        mStatus.SetCode(ZevStatus::kInvalidFile, "Character poses nested too deeply");
        return false;
    }
    ZevImporter* importer = ZevImporter::Create(poseScene->GetManagerInterface(), "");
    if (!importer)
        return false;
    // The manager's settings win over the reader's own. Either object outlives this call, which is
    // why the options changed below are put back.
    ZevIOSettings* settings = manager->GetIOSettings() ? manager->GetIOSettings() : mSettings;
    importer->AttachIOSettings(settings, false);
    ZevIOSettings* used = importer->GetIOSettings();

    bool saved[kZev5PoseSceneOptionCount];
    for (int i = 0; i < kZev5PoseSceneOptionCount; ++i) {
        saved[i] = used && used->GetBoolProp(kZev5PoseSceneOptions[i], false);
        if (used)
            used->SetBoolProp(kZev5PoseSceneOptions[i], false);
    }
    ++tZev5ReadPoseDepth;
    const bool read = importer->ImportFromFieldFile(poseScene, &mFile);
    --tZev5ReadPoseDepth;
    // Runs whether or not the import succeeded; otherwise later reads with these settings would go
    // on without models, materials and the rest.
    for (int i = 0; i < kZev5PoseSceneOptionCount; ++i) {
        if (used)
            used->SetBoolProp(kZev5PoseSceneOptions[i], saved[i]);
    }
    importer->Destroy();
    return read;
}
