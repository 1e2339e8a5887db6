// Character record content both writers give the same form.

#include "scene/formats/zev7/zev7_character_fields.h"

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_character_blocks.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

// Copies the property's three components over the link's own offset. When the property is invalid
// the offset stays as it was, so the link's stored value is what gets written.
void Zev7RefreshOffset(const ZevProperty& property, ZevVector4& offset)
{
    if (!property.IsValid())
        return;
    const ZevDouble3 value = property.Get<ZevDouble3>();
    offset = ZevVector4(value[0], value[1], value[2]);
}

// Pairs names[0..2] with offset components 0..2, so kTranslation puts offsetT[1] under TOFFSETY. A
// fourth component is not written.
void Zev7WriteLinkOffset(ZevFieldFile& file, const char* const names[3], const ZevVector4& offset)
{
    for (int axis = 0; axis < 3; ++axis)
        file.FieldWriteNamedDouble(names[axis], offset[axis]);
}

} // namespace

bool Zev7CharacterBoolProperty(const ZevCharacter& character, const char* propertyName)
{
    const ZevProperty property = character.FindProperty(propertyName);
    // The order matters: an absent property is invalid, and && then gives false before Get is
    // reached.
    return property.IsValid() && property.Get<bool>();
}

bool Zev7CharacterLinkIsWritten(const ZevCharacter& character, int nodeId, const ZevScene* scene)
{
    ZevCharacterLink link;
    if (!character.GetCharacterLink(nodeId, &link))
        return false;
    // A template name is enough on its own: a link whose node is null or in another scene still
    // passes when the name is set.
    return (link.node && link.node->GetScene() == scene) || !link.templateName.IsEmpty();
}

// Works on the character's own link through the pointer, not on a copy, so the refreshed offsets
// stay in the character after the write; hence the character is not const. The callers here test
// Zev7CharacterLinkIsWritten and open the surrounding block first. A missing link writes nothing.
void Zev7WriteCharacterLinkFields(ZevFieldFile& file, ZevCharacter& character, int nodeId)
{
    ZevCharacterLink* link = character.GetCharacterLinkPtr(nodeId);
    if (!link)
        return;
    if (!link->templateName.IsEmpty())
        file.FieldWriteNamedString("NAME", link->templateName.Buffer());
    // The refresh has to come before the writes below, or the file would get offsets older than
    // the properties.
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
        Zev7WriteCharacterRotationSpaceFields(file, *link);
}

void Zev7WriteCharacterRotationSpaceFields(ZevFieldFile& file, const ZevCharacterLink& link)
{
    file.FieldWriteBegin("ROTATIONSPACE");
    file.FieldWriteBlockBegin();
    const double pre[3] = {link.preRotation[0], link.preRotation[1], link.preRotation[2]};
    const double post[3] = {link.postRotation[0], link.postRotation[1], link.postRotation[2]};
    file.FieldWriteNamedDouble3("PRE", pre);
    file.FieldWriteNamedDouble3("POST", post);
    file.FieldWriteNamedDouble("AXISLEN", link.axisLength);
    file.FieldWriteNamedInt("ORDER", link.rotationOrder);
    const ZevLimits& limits = link.rotationLimits;
    // The flags say which sides are active, while MIN and MAX below are written in any case, so
    // the values of inactive sides are kept too.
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

void Zev7WriteCharacterGroupLinks(ZevFieldFile& file, ZevCharacter& character, int group, const ZevScene* scene,
                                  bool skipLeafRolls)
{
    for (int i = 0; i < ZevCharacter::GetGroupElementCount(group); ++i) {
        // With skipLeafRolls, version 2016500 is left out and 2016499 is kept. A skipped element
        // leaves no gap in the file, so the position of a LINK can differ from its element index;
        // the element name written with it tells which one it is.
        if (skipLeafRolls && ZevCharacter::GetGroupElementVersion(group, i) >= kZev7LeafRollElementVersion)
            continue;
        const int nodeId = ZevCharacter::GetGroupElementNodeId(group, i);
        if (!Zev7CharacterLinkIsWritten(character, nodeId, scene))
            continue;
        file.FieldWriteBegin("LINK");
        file.FieldWriteString(ZevCharacter::GetGroupElementName(group, i));
        file.FieldWriteBlockBegin();
        Zev7WriteCharacterLinkFields(file, character, nodeId);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void Zev7WriteCharacterBlocks(ZevFieldFile& file, ZevCharacter& character, const ZevScene* scene,
                              bool skipLeafRolls)
{
    for (const Zev7CharacterSingleBlock& single : kZev7CharacterSingleBlocks) {
        file.FieldWriteBegin(single.field);
        file.FieldWriteBlockBegin();
        // The test guards only the content: an unwritten link leaves an empty block under its
        // field name, whereas a group drops the whole LINK field.
        if (Zev7CharacterLinkIsWritten(character, single.nodeId, scene))
            Zev7WriteCharacterLinkFields(file, character, single.nodeId);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // skipLeafRolls takes effect only in these blocks; the single-node blocks above are not
    // filtered by version.
    for (const Zev7CharacterGroupBlock& group : kZev7CharacterGroupBlocks) {
        file.FieldWriteBegin(group.field);
        file.FieldWriteBlockBegin();
        Zev7WriteCharacterGroupLinks(file, character, group.group, scene, skipLeafRolls);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}
