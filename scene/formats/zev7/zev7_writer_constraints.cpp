// Constraint and control-set plug records on writing: every constraint's
// header and properties, and a character's links by single-node and group
// blocks with their offsets and rotation spaces.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_character_blocks.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

// A link is written when its node is in the scene being written or it
// names a template.
bool Zev7LinkIsWritten(const ZevCharacter& character, int nodeId, const ZevScene* scene)
{
    ZevCharacterLink link;
    if (!character.GetCharacterLink(nodeId, &link))
        return false;
    return (link.node && link.node->GetScene() == scene) || !link.templateName.IsEmpty();
}

void Zev7RefreshOffset(const ZevProperty& property, ZevVector4& offset)
{
    if (!property.IsValid())
        return;
    const ZevDouble3 value = property.Get<ZevDouble3>();
    offset = ZevVector4(value[0], value[1], value[2]);
}

void Zev7WriteLinkOffset(ZevStreamFieldFile& file, const char* const names[3], const ZevVector4& offset)
{
    for (int axis = 0; axis < 3; ++axis)
        file.FieldWriteNamedDouble(names[axis], offset[axis]);
}

bool Zev7LockValue(const ZevCharacter& character, const char* propertyName)
{
    const ZevProperty property = character.FindProperty(propertyName);
    return property.IsValid() && property.Get<bool>();
}

} // namespace

bool Zev7FileWriter::WriteConstraints(ZevScene* scene)
{
    if (!scene)
        return false;
    const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
    const bool others = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Constraint", true);
    const ZevCriteria constraints = ZevCriteria::ObjectType(ZevConstraint::ClassId);
    const ZevProperty& root = scene->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(constraints) && !mState->cancelled; ++i) {
        ZevConstraint* constraint = ZevConstraint::Cast(root.GetSrcObject(constraints, i));
        if (!constraint || !constraint->GetObjectFlags(ZevObject::eZevObjectSavable))
            continue;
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
    ZevCharacter* character =
        constraint->GetConstraintType() == ZevConstraint::eCharacter ? static_cast<ZevCharacter*>(constraint) : nullptr;
    if (character && character->GetVersion() >= ZevCharacter::kRollConventionVersion)
        file.FieldWriteNamedInt("Version", character->GetVersion());
    WriteObjectPropertiesReportingProgress(constraint);
    if (character)
        WriteCharacter(character, scene);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

void Zev7FileWriter::WriteCharacter(ZevCharacter* character, ZevScene* scene)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedBool("CHARACTERIZE", true);
    // The lock settings travel here too: a reader takes these over the
    // property block.
    file.FieldWriteNamedBool("LOCK_XFORM", Zev7LockValue(*character, "LockXForm"));
    file.FieldWriteNamedBool("LOCK_PICK", Zev7LockValue(*character, "LockPick"));
    for (const Zev7CharacterSingleBlock& single : kZev7CharacterSingleBlocks) {
        file.FieldWriteBegin(single.field);
        file.FieldWriteBlockBegin();
        if (Zev7LinkIsWritten(*character, single.nodeId, scene))
            WriteCharacterLink(character, single.nodeId, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    for (const Zev7CharacterGroupBlock& group : kZev7CharacterGroupBlocks) {
        file.FieldWriteBegin(group.field);
        file.FieldWriteBlockBegin();
        WriteCharacterGroup(character, group.group, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void Zev7FileWriter::WriteCharacterGroup(ZevCharacter* character, int group, ZevScene* scene)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    for (int i = 0; i < ZevCharacter::GetGroupElementCount(group); ++i) {
        const int nodeId = ZevCharacter::GetGroupElementNodeId(group, i);
        if (!Zev7LinkIsWritten(*character, nodeId, scene))
            continue;
        file.FieldWriteBegin("LINK");
        file.FieldWriteString(ZevCharacter::GetGroupElementName(group, i));
        file.FieldWriteBlockBegin();
        WriteCharacterLink(character, nodeId, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void Zev7FileWriter::WriteCharacterLink(ZevCharacter* character, int nodeId, ZevScene*)
{
    ZevCharacterLink* link = character->GetCharacterLinkPtr(nodeId);
    if (!link)
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    if (!link->templateName.IsEmpty())
        file.FieldWriteNamedString("NAME", link->templateName.Buffer());
    Zev7RefreshOffset(link->propertyOffsetT, link->offsetT);
    Zev7RefreshOffset(link->propertyOffsetR, link->offsetR);
    Zev7RefreshOffset(link->propertyOffsetS, link->offsetS);
    Zev7RefreshOffset(link->propertyParentROffset, link->parentROffset);
    static const char* const kTranslation[] = {"TOFFSETX", "TOFFSETY", "TOFFSETZ"};
    static const char* const kRotation[] = {"ROFFSETX", "ROFFSETY", "ROFFSETZ"};
    static const char* const kScaling[] = {"SOFFSETX", "SOFFSETY", "SOFFSETZ"};
    static const char* const kParentRotation[] = {"PARENTROFFSETX", "PARENTROFFSETY", "PARENTROFFSETZ"};
    Zev7WriteLinkOffset(file, kTranslation, link->offsetT);
    Zev7WriteLinkOffset(file, kRotation, link->offsetR);
    Zev7WriteLinkOffset(file, kScaling, link->offsetS);
    Zev7WriteLinkOffset(file, kParentRotation, link->parentROffset);
    if (link->hasRotationSpace)
        WriteCharacterLinkRotationSpace(*link);
}

void Zev7FileWriter::WriteCharacterLinkRotationSpace(const ZevCharacterLink& link)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin("ROTATIONSPACE");
    file.FieldWriteBlockBegin();
    const double pre[3] = {link.preRotation[0], link.preRotation[1], link.preRotation[2]};
    const double post[3] = {link.postRotation[0], link.postRotation[1], link.postRotation[2]};
    file.FieldWriteNamedDouble3("PRE", pre);
    file.FieldWriteNamedDouble3("POST", post);
    file.FieldWriteNamedDouble("AXISLEN", link.axisLength);
    file.FieldWriteNamedInt("ORDER", link.rotationOrder);
    const ZevLimits& limits = link.rotationLimits;
    file.FieldWriteNamedInt("XMINENABLE", limits.GetMinXActive() ? 1 : 0);
    file.FieldWriteNamedInt("YMINENABLE", limits.GetMinYActive() ? 1 : 0);
    file.FieldWriteNamedInt("ZMINENABLE", limits.GetMinZActive() ? 1 : 0);
    file.FieldWriteNamedInt("XMAXENABLE", limits.GetMaxXActive() ? 1 : 0);
    file.FieldWriteNamedInt("YMAXENABLE", limits.GetMaxYActive() ? 1 : 0);
    file.FieldWriteNamedInt("ZMAXENABLE", limits.GetMaxZActive() ? 1 : 0);
    const ZevDouble3& minimum = limits.GetMin();
    const ZevDouble3& maximum = limits.GetMax();
    const double minimumValues[3] = {minimum[0], minimum[1], minimum[2]};
    const double maximumValues[3] = {maximum[0], maximum[1], maximum[2]};
    file.FieldWriteNamedDouble3("MIN", minimumValues);
    file.FieldWriteNamedDouble3("MAX", maximumValues);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

bool Zev7FileWriter::WriteControlSetPlugs(ZevScene* scene)
{
    if (!scene)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    for (int i = 0; i < scene->GetControlSetPlugCount() && !mState->cancelled; ++i) {
        ZevControlSetPlug* plug = scene->GetControlSetPlug(i);
        if (!plug || !WriteObjectHeader(plug, "ControlSetPlug"))
            continue;
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", plug->GetTypeName());
        file.FieldWriteNamedInt("MultiLayer", 0);
        WriteObjectPropertiesReportingProgress(plug);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}
