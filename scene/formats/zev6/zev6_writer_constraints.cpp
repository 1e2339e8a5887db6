// Constraint and control-set plug records: characters with their flags
// from their properties and without leaf-roll links, parent-child
// constraints with the offsets of their first source. The character
// blocks are the ZEV 7 writer's.

#include "scene/core/zev_property.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev6/zev6_savable_members.h"
#include "scene/formats/zev7/zev7_character_fields.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_record_writers.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_scene.h"

namespace {

// Only source 0 is considered. A constraint without one gets neither "Version" nor "Offset", but
// WriteConstraint still closes its record as usual.
void Zev6WriteParentChildOffset(ZevStreamFieldFile& file, ZevConstraintParent& constraint)
{
    const ZevObject* source = constraint.GetConstraintSource(0);
    if (!source)
        return;
    const ZevVector4 rotation = constraint.GetRotationOffset(source);
    const ZevVector4 translation = constraint.GetTranslationOffset(source);
    file.FieldWriteNamedInt("Version", 101);
    // Three rotation values, three translation values, then three constant zeros: rotation (0, 90,
    // 0) with translation (1, 2, 3) writes 0, 90, 0, 1, 2, 3, 0, 0, 0.
    const double values[9] = {rotation[0], rotation[1], rotation[2], translation[0], translation[1],
                              translation[2], 0.0, 0.0, 0.0};
    file.FieldWriteNamedDoubleValues("Offset", 9, values);
}

} // namespace

bool Zev6FileWriter::WriteConstraints(ZevScene* scene)
{
    if (!scene)
        return false;
    // Both options default to on and are read once, before the loop. They are independent: with
    // characters off and constraints on, a parent constraint is still written and a character is
    // skipped.
    const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
    const bool others = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Constraint", true);
    for (ZevConstraint* constraint : Zev6SavableMembersOf<ZevConstraint>(scene)) {
        // The comparison binds tighter than the conditional, so this picks characters for a
        // character and others for the remaining types. The result of WriteConstraint is not
        // looked at, so one record that fails does not stop the rest.
        if (constraint->GetConstraintType() == ZevConstraint::eCharacter ? characters : others)
            WriteConstraint(constraint, scene);
    }
    return true;
}

bool Zev6FileWriter::WriteConstraint(ZevConstraint* constraint, ZevScene* scene)
{
    // The null test must come first, as the header call uses the pointer. When the header returns
    // false no block has been opened here, so there is nothing to close.
    if (!constraint || !WriteObjectHeader(constraint, "Constraint"))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", constraint->GetTypeName());
    file.FieldWriteNamedInt("MultiLayer", 0);
    WriteObjectPropertiesReportingProgress(constraint);
    // The type test is what justifies the static_cast in either branch. Other constraint types get
    // only the common fields and their properties.
    if (constraint->GetConstraintType() == ZevConstraint::eCharacter) {
        auto& character = static_cast<ZevCharacter&>(*constraint);
        file.FieldWriteNamedBool("CHARACTERIZE", Zev7CharacterBoolProperty(character, "Characterize"));
        file.FieldWriteNamedBool("LOCK_XFORM", Zev7CharacterBoolProperty(character, "LockXForm"));
        file.FieldWriteNamedBool("LOCK_PICK", Zev7CharacterBoolProperty(character, "LockPick"));
        Zev7WriteCharacterBlocks(file, character, scene, true);
    } else if (constraint->GetConstraintType() == ZevConstraint::eParent) {
        Zev6WriteParentChildOffset(file, static_cast<ZevConstraintParent&>(*constraint));
    }
    // Ends the block opened above, then the field that the object header began; the order mirrors
    // the nesting.
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

void Zev6FileWriter::WriteCharacterGroup(ZevCharacter* character, int group, ZevScene* scene)
{
    if (character)
        Zev7WriteCharacterGroupLinks(*mFieldFile, *character, group, scene, true);
}

void Zev6FileWriter::WriteCharacterLink(ZevCharacter* character, int nodeId)
{
    if (character)
        Zev7WriteCharacterLinkFields(*mFieldFile, *character, nodeId);
}

void Zev6FileWriter::WriteCharacterLinkRotationSpace(const ZevCharacterLink& link)
{
    Zev7WriteCharacterRotationSpaceFields(*mFieldFile, link);
}

bool Zev6FileWriter::WriteControlSetPlugs(ZevScene* scene)
{
    if (!scene)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < scene->GetControlSetPlugCount(); ++i) {
        // The savable test also rejects null, so the plug can be dereferenced below it.
        ZevControlSetPlug* plug = scene->GetControlSetPlug(i);
        if (Zev6IsSavableObject(plug))
            Zev7WriteControlSetPlugRecord(*this, file, *plug);
    }
    return true;
}
