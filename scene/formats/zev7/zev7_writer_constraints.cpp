// Constraint and control-set plug records on writing: every constraint's
// header and properties, and a character's links by single-node and group
// blocks with their offsets and rotation spaces.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_character_fields.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_record_writers.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

bool Zev7FileWriter::WriteConstraints(ZevScene* scene)
{
    if (!scene)
        return false;
    // Both options count as on when they are not set.
    const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
    const bool others = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Constraint", true);
    const ZevCriteria constraints = ZevCriteria::ObjectType(ZevConstraint::ClassId);
    const ZevProperty& root = scene->GetRootProperty();
    // Cancelling is checked before each constraint, so one already begun is finished with its
    // block closed. A cancelled walk still returns true; the caller has to look at the state's
    // cancelled flag.
    for (int i = 0; i < root.GetSrcObjectCount(constraints) && !mState->cancelled; ++i) {
        ZevConstraint* constraint = ZevConstraint::Cast(root.GetSrcObject(constraints, i));
        if (!constraint || !constraint->GetObjectFlags(ZevObject::eZevObjectSavable))
            continue;
        // A character is itself a constraint but obeys only its own option. With Character off and
        // Constraint on, characters are left out and all other savable constraints are written.
        const bool isCharacter = constraint->GetConstraintType() == ZevConstraint::eCharacter;
        if (isCharacter ? characters : others)
            WriteConstraint(constraint, scene);
    }
    return true;
}

bool Zev7FileWriter::WriteConstraint(ZevConstraint* constraint, ZevScene* scene)
{
    if (!WriteObjectHeader(constraint, "Constraint"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", constraint->GetTypeName());
    file.FieldWriteNamedInt("MultiLayer", 0);
    // The type test is what makes the static cast valid. From here on a null pointer means an
    // ordinary constraint, which gets neither a version nor the character content.
    ZevCharacter* character =
        constraint->GetConstraintType() == ZevConstraint::eCharacter ? static_cast<ZevCharacter*>(constraint) : nullptr;
    // Characters below this version get no "Version" field at all, so its absence also carries
    // information.
    if (character && character->GetVersion() >= ZevCharacter::kRollConventionVersion)
        file.FieldWriteNamedInt("Version", character->GetVersion());
    WriteObjectPropertiesReportingProgress(constraint);
    // The links go after the properties but inside the constraint's block, as WriteCharacter opens
    // no record of its own.
    if (character)
        WriteCharacter(character, scene);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Character poses use this too, passing their pose scene in place of the written scene. The caller
// must already have opened the enclosing block and must close it afterwards.
void Zev7FileWriter::WriteCharacter(ZevCharacter* character, ZevScene* scene)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedBool("CHARACTERIZE", true);
    // The lock settings travel here too: a reader takes these over the
    // property block.
    file.FieldWriteNamedBool("LOCK_XFORM", Zev7CharacterBoolProperty(*character, "LockXForm"));
    file.FieldWriteNamedBool("LOCK_PICK", Zev7CharacterBoolProperty(*character, "LockPick"));
    // The blocks get the scene given by the caller, so for a pose it is the pose scene and not the
    // one in the write state.
    Zev7WriteCharacterBlocks(file, *character, scene, false);
}

void Zev7FileWriter::WriteCharacterGroup(ZevCharacter* character, int group, ZevScene* scene)
{
    Zev7WriteCharacterGroupLinks(*mState->fieldFile, *character, group, scene, false);
}

// The scene is not used: the link's fields are written from the character and the node id alone.
void Zev7FileWriter::WriteCharacterLink(ZevCharacter* character, int nodeId, ZevScene*)
{
    Zev7WriteCharacterLinkFields(*mState->fieldFile, *character, nodeId);
}

void Zev7FileWriter::WriteCharacterLinkRotationSpace(const ZevCharacterLink& link)
{
    Zev7WriteCharacterRotationSpaceFields(*mState->fieldFile, link);
}

bool Zev7FileWriter::WriteControlSetPlugs(ZevScene* scene)
{
    if (!scene)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    // As with constraints, cancelling stops between plugs and still returns true. Null plugs are
    // passed over.
    for (int i = 0; i < scene->GetControlSetPlugCount() && !mState->cancelled; ++i) {
        if (ZevControlSetPlug* plug = scene->GetControlSetPlug(i))
            Zev7WriteControlSetPlugRecord(*this, file, *plug);
    }
    return true;
}
