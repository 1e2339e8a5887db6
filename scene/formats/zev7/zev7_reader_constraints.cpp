// Constraint records on reading: the character's content (single-node and
// group blocks of links with offsets and rotation spaces), and the other
// constraint kinds with the old single offset of parent-child records.

#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_character_fields.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"

#include <cstring>
#include <string>

namespace {

// Sets a bool property from the named field when both exist; the value
// read overrides the one of the property block.
void Zev7ReadCharacterLockField(ZevStreamFieldFile& file, ZevCharacter* character, const char* field,
                                const char* propertyName)
{
    // The property's own value serves as the default of the read, so a record without the field
    // writes back what the property block gave. Without the property the default is false and the
    // value read is dropped.
    ZevProperty property = character->FindProperty(propertyName);
    const bool current = property.IsValid() && property.Get<bool>();
    const bool value = file.FieldReadNamedBool(field, current);
    if (property.IsValid())
        property.Set<bool>(value);
}

} // namespace

// Applies the property block first and the two lock fields after it, since each lock falls back on
// the value its property holds by then. The link blocks come last. Only a null character gives
// false; what the blocks hold does not change the result.
bool Zev7FileReader::ReadCharacter(ZevCharacter* character)
{
    if (!character)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    character->SetVersion(file.FieldReadNamedInt("Version", 0));
    ReadObjectProperties(character);
    Zev7ReadCharacterLockField(file, character, "LOCK_XFORM", "LockXForm");
    Zev7ReadCharacterLockField(file, character, "LOCK_PICK", "LockPick");
    Zev7ReadCharacterBlocks(file, *character, Zev7CharacterReadForm{});
    return true;
}

void Zev7FileReader::ReadCharacterGroup(ZevCharacter* character, int group)
{
    if (character)
        Zev7ReadCharacterGroupLinks(*mImpl->fieldFile, *character, group, Zev7CharacterReadForm{});
}

void Zev7FileReader::ReadCharacterLink(ZevCharacter* character, int nodeId)
{
    if (character)
        Zev7ReadCharacterLinkFields(*mImpl->fieldFile, *character, nodeId, Zev7CharacterReadForm{});
}

void Zev7FileReader::ReadCharacterLinkRotationSpace(ZevCharacterLink* link)
{
    if (link)
        Zev7ReadCharacterRotationSpace(*mImpl->fieldFile, *link, Zev7CharacterReadForm{});
}

// False means nothing was read: the constraint is null or the import option, which counts as on
// when it is not set, is off. Otherwise the properties are in place before the old offset is
// looked at, because that step searches the constraint's properties by name.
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
    // Only version 101 of a parent constraint goes on. A missing "Version" reads as 0 and so
    // leaves the offsets of the property block alone.
    if (constraint.GetConstraintType() != ZevConstraint::eParent || file.FieldReadNamedInt("Version", 0) != 101)
        return;
    // Old parent-child records keep one offset for the first source.
    static const char kRotationSuffix[] = ".Offset R";
    for (ZevProperty property = constraint.GetFirstProperty(); property.IsValid();
         property = constraint.GetNextProperty(property)) {
        const std::string name = property.GetName().Buffer();
        const size_t at = name.find(kRotationSuffix);
        // The suffix has to end the name. sizeof counts the closing zero, hence the - 1: in
        // "Cube.Offset R" the suffix starts at 4, and 4 + 10 - 1 = 13 is the length of the name,
        // so it matches.
        if (at == std::string::npos || at + sizeof(kRotationSuffix) - 1 != name.size())
            continue;
        if (file.FieldReadBegin("Offset")) {
            // The first three values are the rotation, the last three the translation. Missing
            // ones stay 0 and those past the sixth are not read: 10, 20, 30, 1 gives rotation (10,
            // 20, 30) and translation (1, 0, 0).
            double values[6] = {0, 0, 0, 0, 0, 0};
            const int count = file.FieldReadGetValueCount();
            for (int i = 0; i < 6 && i < count; ++i)
                values[i] = file.FieldReadDouble();
            property.Set<ZevDouble3>(ZevDouble3(values[0], values[1], values[2]));
            // The translation property shares the source's prefix: "Cube.Offset R" leads to
            // "Cube.Offset T". When it does not exist, only the rotation is set.
            ZevProperty translation = constraint.FindProperty((name.substr(0, at) + ".Offset T").c_str());
            if (translation.IsValid())
                translation.Set<ZevDouble3>(ZevDouble3(values[3], values[4], values[5]));
            file.FieldReadEnd();
        }
        // Stops at the first rotation offset found, whether or not the record had an "Offset"
        // field, so the offsets of further sources keep their values.
        break;
    }
}
