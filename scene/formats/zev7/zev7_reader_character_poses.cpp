// Character pose records on reading: from version 7300 on the pose
// scene's nodes with their local transforms, then the pose character's
// content; before, a whole scene of the older field form, read nested.

#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_nested_pose_scene.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The pose's own properties come first, then the "PoseScene" field; without that field or its
// block the result is false. Past that point both version branches fall through to the closing
// calls at the end, so the file is left after the field even when the pose fails.
bool Zev7FileReader::ReadCharacterPose(ZevCharacterPose* characterPose)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    ReadObjectProperties(characterPose);
    if (!file.FieldReadBegin("PoseScene"))
        return false;
    if (!file.FieldReadBlockBegin()) {
        file.FieldReadEnd();
        return false;
    }
    bool result = false;
    ZevScene* poseScene = characterPose->GetPoseScene();
    if (file.GetFileVersion() < 7300) {
        // A status of its own keeps the nested read's error apart, so that its text can be put
        // into the message with the pose's name.
        ZevStatus nested;
        result = poseScene && Zev7ImportNestedPoseScene(*mManager, mIOSettings, *poseScene, file, nested);
        // The pose goes; the read goes on and says why.
        if (!result)
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Character pose %s not read: %s",
                             characterPose->GetName(), nested.GetErrorText());
    } else if (poseScene && poseScene->GetRootNode()) {
        std::vector<std::pair<std::string, ZevNode*>> made;
        const int count = file.FieldReadNamedInt("NbPoseNodes", 0);
        // Stops at the count or at the first missing "PoseNode", whichever comes first, so a count
        // that is too large does no harm.
        for (int i = 0; i < count && file.FieldReadBegin("PoseNode"); ++i) {
            if (file.FieldReadBlockBegin()) {
                const std::string name = file.FieldReadNamedString("Node", "");
                const std::string parentName = file.FieldReadNamedString("Parent", "");
                ZevNode* node = ZevNode::Create(poseScene, name.c_str());
                if (node) {
                    // The transforms are told apart by position only: the first "P" record is the
                    // translation, the second the rotation, the third the scaling.
                    ReadPoseNodeProperty(node->LclTranslation, 0);
                    ReadPoseNodeProperty(node->LclRotation, 1);
                    ReadPoseNodeProperty(node->LclScaling, 2);
                    ZevNode* parent = nullptr;
                    // The reserved name is tested first, so it means the scene's root even if a
                    // pose node has the same name.
                    if (parentName == "RootNode") {
                        parent = poseScene->GetRootNode();
                    } else {
                        // Searched from the newest back, so among nodes of one name the latest is
                        // the parent. Only nodes already read are found: a parent has to come
                        // before its children in the file.
                        for (auto earlier = made.rbegin(); earlier != made.rend() && !parent; ++earlier)
                            parent = earlier->first == parentName ? earlier->second : nullptr;
                    }
                    // An unknown parent leaves the node unattached.
                    if (parent)
                        parent->AddChild(node);
                    // Kept even when unattached, so that later nodes can still name it as their
                    // parent.
                    made.emplace_back(name, node);
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        // The character's content follows the nodes inside the same block, so it must be read
        // before the block is ended.
        ReadCharacter(characterPose->GetCharacter());
        result = true;
    }
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return result;
}

// Finds the record by counting "P" fields from the start of the current block, hence the rewind on
// each call. With too few records the property is left as it was.
void Zev7FileReader::ReadPoseNodeProperty(ZevProperty& property, int index)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadRewind();
    for (int skipped = 0; skipped < index; ++skipped) {
        if (!file.FieldReadBegin("P"))
            return;
        file.FieldReadEnd();
    }
    if (!file.FieldReadBegin("P"))
        return;
    // Read only to move past them; the names are not compared with the property.
    file.FieldReadString(); // name
    file.FieldReadString(); // type name
    file.FieldReadString(); // data-type name
    const std::string flags = file.FieldReadString();
    const std::pair<char, uint32_t> letters[] = {{'A', ZevPropertyFlags::kAnimatable},
                                                 {'U', ZevPropertyFlags::kUserDefined},
                                                 {'+', ZevPropertyFlags::kAnimated},
                                                 {'H', ZevPropertyFlags::kHidden}};
    for (const auto& [letter, flag] : letters) {
        // The letter may stand anywhere in the text, and an absent one clears its flag.
        const bool wanted = flags.find(letter) != std::string::npos;
        if (property.GetFlag(flag) != wanted)
            property.ModifyFlag(flag, wanted);
    }
    // The value needs a three-double property and at least three values left in the record.
    // Otherwise only the flags, already changed above, take effect.
    if (property.IsValid() && property.GetPropertyDataType().GetType() == eZevTypeDouble3 &&
        file.FieldReadGetRemainingValueCount() >= 3) {
        ZevDouble3 value;
        for (int i = 0; i < 3; ++i)
            value[i] = file.FieldReadDouble();
        property.Set<ZevDouble3>(value);
    }
    file.FieldReadEnd();
}
