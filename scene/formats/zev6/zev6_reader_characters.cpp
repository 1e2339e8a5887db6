// The ZEV 6 reader's characters (their flags, links and rotation spaces, in
// the record form the ZEV 7 reader shares), character poses (whole scenes
// nested in the older layout, read through the ZEV 5 reader), and what the
// read driver settles for characters and constraints once the scene is read.

#include "scene/core/zev_property.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_character_fields.h"
#include "scene/formats/zev7/zev7_nested_pose_scene.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_scene.h"

namespace {

// Link names may carry a class prefix; absent vectors are zero.
constexpr Zev7CharacterReadForm kZev6CharacterForm{true, true};

} // namespace

void Zev6FileReader::ReadCharacter(ZevCharacter* character)
{
    if (!character || !mFieldFile)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    ReadObjectProperties(character, file, true);
    const char* const flags[3][2] = {
        {"CHARACTERIZE", "Characterize"}, {"LOCK_XFORM", "LockXForm"}, {"LOCK_PICK", "LockPick"}};
    for (const auto& flag : flags) {
        const bool value = file.FieldReadNamedBool(flag[0], false);
        ZevProperty property = character->FindProperty(flag[1]);
        if (property.IsValid())
            property.Set<bool>(value);
    }
    Zev7ReadCharacterBlocks(file, *character, kZev6CharacterForm);
}

void Zev6FileReader::ReadCharacterRecord(ZevScene* scene, const char* name, const char* fullName)
{
    if (!scene)
        return;
    const int charactersBefore = scene->GetCharacterCount();
    const int index = scene->CreateCharacter(name);
    ZevCharacter* character = index >= charactersBefore ? scene->GetCharacter(index) : nullptr;
    if (!character)
        return;
    ReadCharacter(character);
    EnterObject(fullName, character);
}

void Zev6FileReader::ReadCharacterLinkGroup(ZevCharacter* character, int group)
{
    if (character && mFieldFile)
        Zev7ReadCharacterGroupLinks(*mFieldFile, *character, group, kZev6CharacterForm);
}

void Zev6FileReader::ReadCharacterLink(ZevCharacter* character, int nodeId)
{
    if (character && mFieldFile)
        Zev7ReadCharacterLinkFields(*mFieldFile, *character, nodeId, kZev6CharacterForm);
}

void Zev6FileReader::ReadCharacterLinkRotationSpace(ZevCharacterLink* link)
{
    if (link && mFieldFile)
        Zev7ReadCharacterRotationSpace(*mFieldFile, *link, kZev6CharacterForm);
}

bool Zev6FileReader::ReadCharacterPose(ZevCharacterPose* characterPose)
{
    if (!characterPose || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBegin("PoseScene"))
        return false;
    bool result = false;
    if (file.FieldReadBlockBegin()) {
        ZevScene* poseScene = characterPose->GetPoseScene();
        ZevStatus nested;
        result = poseScene && Zev7ImportNestedPoseScene(*mManager, mIOSettings, *poseScene, file, nested);
        // The pose goes; the read goes on and says why.
        if (!result)
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Character pose %s not read: %s",
                             characterPose->GetName(), nested.GetErrorText());
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return result;
}

void Zev6FileReader::ResetCharacters(ZevScene* scene)
{
    if (!scene)
        return;
    // Every character runs the conversions of its older data again: the
    // files hold it in the older form.
    for (int i = 0; i < scene->GetCharacterCount(); ++i) {
        ZevCharacter* character = scene->GetCharacter(i);
        character->SetVersion(0);
        character->RestoreCurrentVersion();
    }
}

void Zev6FileReader::TurnConstrainedObjectConnections(ZevScene* scene)
{
    if (scene)
        Zev7TurnConstrainedObjectConnectionsOf(*scene);
}
