// Character record content on reading, for the ZEV 7 and ZEV 6 readers:
// link offsets, rotation spaces, group links by name or position, and the
// single-node and group blocks in file order.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_character_blocks.h"
#include "scene/formats/zev7/zev7_character_fields.h"
#include "scene/model/zev_character.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>
#include <string>

namespace {

// The text after the first "::" (the class prefix), else the whole text.
const char* Zev7StripLinkPrefix(const char* value)
{
    // Null becomes an empty text, so callers can dereference the result at once. "Model::Hips"
    // gives "Hips", and "A::B::C" gives "B::C".
    if (!value)
        return "";
    const char* separator = std::strstr(value, "::");
    return separator ? separator + 2 : value;
}

// Builds the field names by adding the axis letter, so "TOFFSET" reads "TOFFSETX", "TOFFSETY" and
// "TOFFSETZ". Each axis falls back to the default on its own.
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
    // The link's plain member holds the offset in any case; the property is only a second place
    // for it and is skipped when it is not valid.
    if (property.IsValid())
        property.Set<ZevDouble3>(ZevDouble3(offset[0], offset[1], offset[2]));
}

// Runs read inside the named field's block, when both are there.
template <typename Read>
void Zev7InCharacterBlock(ZevStreamFieldFile& file, const char* name, Read read)
{
    // Each successful begin is matched by its end, and a field without a block is still ended, so
    // the reader is back at the outer level whatever read does.
    if (!file.FieldReadBegin(name))
        return;
    if (file.FieldReadBlockBegin()) {
        read();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

} // namespace

void Zev7ReadCharacterLinkFields(ZevStreamFieldFile& file, ZevCharacter& character, int nodeId,
                                 const Zev7CharacterReadForm& form)
{
    ZevCharacterLink* link = character.GetCharacterLinkPtr(nodeId);
    // Returning without reading is fine here, because the callers close the block and the field
    // themselves.
    if (!link)
        return;
    const char* read = file.FieldReadNamedString("NAME", "");
    const char* templateName = form.stripNamePrefix ? Zev7StripLinkPrefix(read) : read;
    // An empty name, or one that is empty once its prefix is stripped, keeps the template name the
    // link already has.
    if (templateName && *templateName) {
        link->templateName = templateName;
        if (link->propertyTemplateName.IsValid())
            link->propertyTemplateName.Set<ZevString>(ZevString(templateName));
    }
    link->offsetT = Zev7ReadLinkOffset(file, "TOFFSET", 0.0);
    link->offsetR = Zev7ReadLinkOffset(file, "ROFFSET", 0.0);
    // Scale falls back to 1, which changes nothing, where the other offsets fall back to 0.
    link->offsetS = Zev7ReadLinkOffset(file, "SOFFSET", 1.0);
    link->parentROffset = Zev7ReadLinkOffset(file, "PARENTROFFSET", 0.0);
    // The properties are set from the members just read, so both hold the same offsets, defaults
    // included.
    Zev7SetOffsetProperty(link->propertyOffsetT, link->offsetT);
    Zev7SetOffsetProperty(link->propertyOffsetR, link->offsetR);
    Zev7SetOffsetProperty(link->propertyOffsetS, link->offsetS);
    Zev7SetOffsetProperty(link->propertyParentROffset, link->parentROffset);
    Zev7ReadCharacterRotationSpace(file, *link, form);
}

void Zev7ReadCharacterRotationSpace(ZevStreamFieldFile& file, ZevCharacterLink& link, const Zev7CharacterReadForm& form)
{
    if (!file.FieldReadBegin("ROTATIONSPACE")) {
        // Only the flag is cleared; the rotations and limits the link already holds stay as they
        // are.
        link.hasRotationSpace = false;
        return;
    }
    // The presence of the field alone sets the flag. Without a block inside it, the rotation
    // values are not changed.
    link.hasRotationSpace = true;
    if (file.FieldReadBlockBegin()) {
        Zev7ReadCharacterRotationSpaceFields(file, link, form);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

void Zev7ReadCharacterRotationSpaceFields(ZevStreamFieldFile& file, ZevCharacterLink& link,
                                          const Zev7CharacterReadForm& form)
{
    const double zero[3] = {0.0, 0.0, 0.0};
    const auto readVector = [&](const char* name, ZevVector4& vector) {
        // The link's present value is copied first, since it serves as the default unless the form
        // wants absent vectors to be zero. With a PRE of 10, 0, 0 in the link and none in the
        // file, the result is 10, 0, 0 or all zeros, depending on the form.
        const double current[3] = {vector[0], vector[1], vector[2]};
        double values[3];
        file.FieldReadNamedDouble3(name, values, form.absentVectorsAreZero ? zero : current);
        vector = ZevVector4(values[0], values[1], values[2]);
    };
    readVector("PRE", link.preRotation);
    readVector("POST", link.postRotation);
    // The single numbers do not depend on the form: an absent one becomes 0, and an absent enable
    // field turns its limit off.
    link.axisLength = file.FieldReadNamedDouble("AXISLEN", 0.0);
    link.rotationOrder = file.FieldReadNamedInt("ORDER", 0);
    ZevLimits& limits = link.rotationLimits;
    limits.SetMinXActive(file.FieldReadNamedInt("XMINENABLE", 0) != 0);
    limits.SetMinYActive(file.FieldReadNamedInt("YMINENABLE", 0) != 0);
    limits.SetMinZActive(file.FieldReadNamedInt("ZMINENABLE", 0) != 0);
    limits.SetMaxXActive(file.FieldReadNamedInt("XMAXENABLE", 0) != 0);
    limits.SetMaxYActive(file.FieldReadNamedInt("YMAXENABLE", 0) != 0);
    limits.SetMaxZActive(file.FieldReadNamedInt("ZMAXENABLE", 0) != 0);
    double minimum[3];
    file.FieldReadNamedDouble3("MIN", minimum, zero);
    limits.SetMin(ZevDouble3(minimum[0], minimum[1], minimum[2]));
    double maximum[3];
    // MAX falls back to the minimum just read unless the form asks for zeros, so MIN has to be
    // read first. With a MIN of 5, 5, 5 and no MAX, both limits become 5, 5, 5.
    file.FieldReadNamedDouble3("MAX", maximum, form.absentVectorsAreZero ? zero : minimum);
    limits.SetMax(ZevDouble3(maximum[0], maximum[1], maximum[2]));
}

void Zev7ReadCharacterGroupLinks(ZevStreamFieldFile& file, ZevCharacter& character, int group,
                                 const Zev7CharacterReadForm& form)
{
    bool named = false;
    // The first "LINK" decides for the whole group whether links are found by name or by position.
    // The rewind lets the loop below meet that same field again.
    if (file.FieldReadBegin("LINK")) {
        named = *Zev7StripLinkPrefix(file.FieldReadString()) != '\0';
        file.FieldReadEnd();
        file.FieldReadRewind();
    }
    // Only the fields present are visited: each pass consumes one "LINK".
    for (int position = 0; file.FieldReadBegin("LINK"); ++position) {
        int nodeId = -1;
        if (named) {
            // The lookup may change foundGroup, so the node id is taken from that variable and not
            // from the group passed in. A name that is not found leaves nodeId at -1.
            int foundGroup = group;
            int index = -1;
            if (ZevCharacter::FindCharacterGroupIndexByName(Zev7StripLinkPrefix(file.FieldReadString()), true,
                                                            &foundGroup, &index))
                nodeId = ZevCharacter::GetGroupElementNodeId(foundGroup, index);
        } else if (position < ZevCharacter::GetGroupElementCount(group)) {
            nodeId = ZevCharacter::GetGroupElementNodeId(group, position);
        }
        if (nodeId >= 0 && file.FieldReadBlockBegin()) {
            Zev7ReadCharacterLinkFields(file, character, nodeId, form);
            file.FieldReadBlockEnd();
        }
        // Ended for skipped links too; otherwise the next pass would start inside this field.
        file.FieldReadEnd();
    }
}

void Zev7ReadCharacterBlocks(ZevStreamFieldFile& file, ZevCharacter& character, const Zev7CharacterReadForm& form)
{
    // Blocks are asked for in table order, and one that is absent is simply skipped. The lambda
    // may capture by reference because it runs before the helper returns.
    for (const Zev7CharacterSingleBlock& single : kZev7CharacterSingleBlocks)
        Zev7InCharacterBlock(file, single.field,
                             [&] { Zev7ReadCharacterLinkFields(file, character, single.nodeId, form); });
    // The group number comes from the table and not from the loop position: "NECK" is the fourth
    // entry but stands for group 9.
    for (const Zev7CharacterGroupBlock& group : kZev7CharacterGroupBlocks)
        Zev7InCharacterBlock(file, group.field,
                             [&] { Zev7ReadCharacterGroupLinks(file, character, group.group, form); });
}
