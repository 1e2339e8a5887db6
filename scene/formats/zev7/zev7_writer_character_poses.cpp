// Character pose records on writing: from version 7300 on the pose
// scene's nodes below its root with their local transforms, depth first,
// then the pose character's content; before, the whole pose scene in the
// older field form, written nested.

#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_nested_pose_scene.h"
#include "scene/formats/zev7/zev7_property_block_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <vector>

bool Zev7FileWriter::WriteCharacterPoses(ZevScene* scene)
{
    if (!scene)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    for (int i = 0; i < scene->GetCharacterPoseCount() && !mState->cancelled; ++i) {
        ZevCharacterPose* characterPose = scene->GetCharacterPose(i);
        if (!characterPose || !WriteObjectHeader(characterPose, "Pose", "CharacterPose"))
            continue;
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("PoseScene");
        file.FieldWriteBlockBegin();
        WriteCharacterPoseContent(characterPose, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

void Zev7FileWriter::WriteCharacterPoseContent(ZevCharacterPose* characterPose, ZevScene*)
{
    ZevScene* poseScene = characterPose->GetPoseScene();
    if (GetFileVersion() < 7300) {
        ZevStatus nested;
        // A pose scene that cannot be written fails the write: its block
        // would be left half written.
        if (poseScene && !Zev7ExportNestedPoseScene(*mManager, mIOSettings, *poseScene, *mState->fieldFile, nested))
            mStatus->SetCode(nested.IsError() ? nested.GetCode() : int(ZevStatus::kUnknownError),
                             "Character pose %s not written: %s", characterPose->GetName(), nested.GetErrorText());
        return;
    }
    ZevCharacter* character = characterPose->GetCharacter();
    ZevNode* root = poseScene ? poseScene->GetRootNode() : nullptr;
    if (!character || !root)
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    if (poseScene->GetNodeCount() >= 2) {
        file.FieldWriteNamedInt("NbPoseNodes", poseScene->GetNodeCount() - 1);
        for (int i = 0; i < root->GetChildCount(); ++i)
            WritePoseSceneNode(root->GetChild(i), root);
    }
    WriteCharacter(character, poseScene);
}

void Zev7FileWriter::WritePoseSceneNode(ZevNode* node, ZevNode* parent)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    Zev7PropertyBlockWriter properties(file, Zev7RawChunkSizeOf(file));
    // A work list rather than recursion: deep hierarchies stay off the stack.
    std::vector<std::pair<ZevNode*, ZevNode*>> pending{{node, parent}};
    while (!pending.empty()) {
        const auto [current, currentParent] = pending.back();
        pending.pop_back();
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Node", current->GetName());
        file.FieldWriteNamedString("Parent", currentParent->GetName());
        properties.WriteProperty(current->LclTranslation);
        properties.WriteProperty(current->LclRotation);
        properties.WriteProperty(current->LclScaling);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        for (int i = current->GetChildCount() - 1; i >= 0; --i)
            pending.emplace_back(current->GetChild(i), current);
    }
}
