// Constraint records on reading: the character's content (single-node and
// group blocks of links with offsets and rotation spaces), and the other
// constraint kinds with the old single offset of parent-child records.

#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_character_blocks.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"

#include <cstring>
#include <string>

namespace {

// The text after the first "::" (the class prefix), else the whole text.
const char* Zev7StripLinkPrefix(const char* value)
{
    if (!value)
        return "";
    const char* separator = std::strstr(value, "::");
    return separator ? separator + 2 : value;
}

// Sets a bool property from the named field when both exist; the value
// read overrides the one of the property block.
void Zev7ReadCharacterLockField(ZevStreamFieldFile& file, ZevCharacter* character, const char* field,
                                const char* propertyName)
{
    ZevProperty property = character->FindProperty(propertyName);
    const bool current = property.IsValid() && property.Get<bool>();
    const bool value = file.FieldReadNamedBool(field, current);
    if (property.IsValid())
        property.Set<bool>(value);
}

ZevVector4 Zev7ReadLinkOffset(ZevStreamFieldFile& file, const char* prefix, double defaultValue)
{
    ZevVector4 offset(defaultValue, defaultValue, defaultValue);
    const char* const axes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        offset[axis] = file.FieldReadNamedDouble((std::string(prefix) + axes[axis]).c_str(), defaultValue);
    return offset;
}

void Zev7SetOffsetProperty(ZevProperty& property, const ZevVector4& offset)
{
    if (property.IsValid())
        property.Set<ZevDouble3>(ZevDouble3(offset[0], offset[1], offset[2]));
}

} // namespace

bool Zev7FileReader::ReadCharacter(ZevCharacter* character)
{
    if (!character)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    character->SetVersion(file.FieldReadNamedInt("Version", 0));
    ReadObjectProperties(character);
    Zev7ReadCharacterLockField(file, character, "LOCK_XFORM", "LockXForm");
    Zev7ReadCharacterLockField(file, character, "LOCK_PICK", "LockPick");
    const auto inBlock = [&file](const char* name, const auto& read) {
        if (!file.FieldReadBegin(name))
            return;
        if (file.FieldReadBlockBegin()) {
            read();
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    };
    for (const Zev7CharacterSingleBlock& single : kZev7CharacterSingleBlocks)
        inBlock(single.field, [&] { ReadCharacterLink(character, single.nodeId); });
    for (const Zev7CharacterGroupBlock& group : kZev7CharacterGroupBlocks)
        inBlock(group.field, [&] { ReadCharacterGroup(character, group.group); });
    return true;
}

void Zev7FileReader::ReadCharacterGroup(ZevCharacter* character, int group)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    bool named = false;
    if (file.FieldReadBegin("LINK")) {
        named = *Zev7StripLinkPrefix(file.FieldReadString()) != '\0';
        file.FieldReadEnd();
        file.FieldReadRewind();
    }
    // Only the fields present are visited: each pass consumes one "LINK".
    for (int position = 0; file.FieldReadBegin("LINK"); ++position) {
        int nodeId = -1;
        if (named) {
            int foundGroup = group;
            int index = -1;
            if (ZevCharacter::FindCharacterGroupIndexByName(Zev7StripLinkPrefix(file.FieldReadString()), true,
                                                            &foundGroup, &index))
                nodeId = ZevCharacter::GetGroupElementNodeId(foundGroup, index);
        } else if (position < ZevCharacter::GetGroupElementCount(group)) {
            nodeId = ZevCharacter::GetGroupElementNodeId(group, position);
        }
        if (nodeId >= 0 && file.FieldReadBlockBegin()) {
            ReadCharacterLink(character, nodeId);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

void Zev7FileReader::ReadCharacterLink(ZevCharacter* character, int nodeId)
{
    ZevCharacterLink* link = character ? character->GetCharacterLinkPtr(nodeId) : nullptr;
    if (!link)
        return;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const char* templateName = file.FieldReadNamedString("NAME", "");
    if (templateName && *templateName) {
        link->templateName = templateName;
        if (link->propertyTemplateName.IsValid())
            link->propertyTemplateName.Set<ZevString>(ZevString(templateName));
    }
    link->offsetT = Zev7ReadLinkOffset(file, "TOFFSET", 0.0);
    link->offsetR = Zev7ReadLinkOffset(file, "ROFFSET", 0.0);
    link->offsetS = Zev7ReadLinkOffset(file, "SOFFSET", 1.0);
    link->parentROffset = Zev7ReadLinkOffset(file, "PARENTROFFSET", 0.0);
    Zev7SetOffsetProperty(link->propertyOffsetT, link->offsetT);
    Zev7SetOffsetProperty(link->propertyOffsetR, link->offsetR);
    Zev7SetOffsetProperty(link->propertyOffsetS, link->offsetS);
    Zev7SetOffsetProperty(link->propertyParentROffset, link->parentROffset);
    ReadCharacterLinkRotationSpace(link);
}

void Zev7FileReader::ReadCharacterLinkRotationSpace(ZevCharacterLink* link)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("ROTATIONSPACE")) {
        link->hasRotationSpace = false;
        return;
    }
    link->hasRotationSpace = true;
    if (file.FieldReadBlockBegin()) {
        const auto readVector = [&file](const char* name, ZevVector4& vector) {
            const double current[3] = {vector[0], vector[1], vector[2]};
            double values[3];
            file.FieldReadNamedDouble3(name, values, current);
            vector = ZevVector4(values[0], values[1], values[2]);
        };
        readVector("PRE", link->preRotation);
        readVector("POST", link->postRotation);
        link->axisLength = file.FieldReadNamedDouble("AXISLEN", 0.0);
        link->rotationOrder = file.FieldReadNamedInt("ORDER", 0);
        ZevLimits& limits = link->rotationLimits;
        limits.SetMinXActive(file.FieldReadNamedInt("XMINENABLE", 0) != 0);
        limits.SetMinYActive(file.FieldReadNamedInt("YMINENABLE", 0) != 0);
        limits.SetMinZActive(file.FieldReadNamedInt("ZMINENABLE", 0) != 0);
        limits.SetMaxXActive(file.FieldReadNamedInt("XMAXENABLE", 0) != 0);
        limits.SetMaxYActive(file.FieldReadNamedInt("YMAXENABLE", 0) != 0);
        limits.SetMaxZActive(file.FieldReadNamedInt("ZMAXENABLE", 0) != 0);
        // One vector for both: an absent maximum repeats the minimum.
        const double zero[3] = {0.0, 0.0, 0.0};
        double minimum[3];
        file.FieldReadNamedDouble3("MIN", minimum, zero);
        limits.SetMin(ZevDouble3(minimum[0], minimum[1], minimum[2]));
        double maximum[3];
        file.FieldReadNamedDouble3("MAX", maximum, minimum);
        limits.SetMax(ZevDouble3(maximum[0], maximum[1], maximum[2]));
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

bool Zev7FileReader::ReadConstraint(ZevConstraint* constraint)
{
    if (!constraint || !Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Constraint", true))
        return false;
    ReadObjectProperties(constraint);
    Zev7ReadParentChildOffset(*mImpl->fieldFile, *constraint);
    return true;
}

void Zev7ReadParentChildOffset(ZevFieldFile& file, ZevConstraint& constraint)
{
    if (constraint.GetConstraintType() != ZevConstraint::eParent || file.FieldReadNamedInt("Version", 0) != 101)
        return;
    // Old parent-child records keep one offset for the first source.
    static const char kRotationSuffix[] = ".Offset R";
    for (ZevProperty property = constraint.GetFirstProperty(); property.IsValid();
         property = constraint.GetNextProperty(property)) {
        const std::string name = property.GetName().Buffer();
        const size_t at = name.find(kRotationSuffix);
        if (at == std::string::npos || at + sizeof(kRotationSuffix) - 1 != name.size())
            continue;
        if (file.FieldReadBegin("Offset")) {
            double values[6] = {0, 0, 0, 0, 0, 0};
            const int count = file.FieldReadGetValueCount();
            for (int i = 0; i < 6 && i < count; ++i)
                values[i] = file.FieldReadDouble();
            property.Set<ZevDouble3>(ZevDouble3(values[0], values[1], values[2]));
            ZevProperty translation = constraint.FindProperty((name.substr(0, at) + ".Offset T").c_str());
            if (translation.IsValid())
                translation.Set<ZevDouble3>(ZevDouble3(values[3], values[4], values[5]));
            file.FieldReadEnd();
        }
        break;
    }
}
