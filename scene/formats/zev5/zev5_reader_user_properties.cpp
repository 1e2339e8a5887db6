// ZEV 5 legacy user properties, the default values of a model's channel
// trees, and the constraint objects of the object layout.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"

#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

namespace {

// The three doubles of "Value", when it is there.
bool Zev5ReadUserVector(ZevStreamFieldFile& file, ZevDouble3& value)
{
    // Without a "Value" field this returns false before touching value, so the caller leaves the
    // property as it was created.
    if (!file.FieldReadBegin("Value"))
        return false;
    for (int i = 0; i < 3; ++i)
        value[i] = file.FieldReadDouble();
    file.FieldReadEnd();
    return true;
}

// Colours are told apart by type name before the switch, since a colour and a plain vector can
// share the same enum value. The type passed to Set names the local buffer handed over, which is
// why a float property is given eZevTypeDouble.
void Zev5ReadUserValue(ZevStreamFieldFile& file, ZevProperty& property, const ZevDataType& type)
{
    const char* typeName = type.GetName();
    if (std::strcmp(typeName, "Color") == 0 || std::strcmp(typeName, "ColorAndAlpha") == 0) {
        ZevDouble3 rgb;
        if (!Zev5ReadUserVector(file, rgb))
            return;
        // The file holds three numbers even for a four-part colour, so the last part is filled in
        // as 1.0: 0.2, 0.4, 0.6 becomes (0.2, 0.4, 0.6, 1.0). A four-part type that is not a
        // colour gets 0.0 there instead.
        if (type.GetType() == eZevTypeDouble4) {
            const ZevDouble4 color(rgb[0], rgb[1], rgb[2], 1.0);
            property.Set(&color, eZevTypeDouble4);
        } else {
            property.Set(&rgb, eZevTypeDouble3);
        }
        return;
    }
    // A scalar without "Value" is still set, to false or zero, while a vector without it is left
    // alone. Types not listed here keep whatever value the new property has.
    switch (type.GetType()) {
    case eZevTypeBool: {
        const bool value = file.FieldReadNamedBool("Value", false);
        property.Set(&value, eZevTypeBool);
        break;
    }
    case eZevTypeInteger: {
        const int32_t value = file.FieldReadNamedInt("Value", 0);
        property.Set(&value, eZevTypeInteger);
        break;
    }
    case eZevTypeFloat:
    case eZevTypeDouble: {
        const double value = file.FieldReadNamedDouble("Value", 0.0);
        property.Set(&value, eZevTypeDouble);
        break;
    }
    case eZevTypeDouble3: {
        ZevDouble3 value;
        if (Zev5ReadUserVector(file, value))
            property.Set(&value, eZevTypeDouble3);
        break;
    }
    case eZevTypeDouble4: {
        ZevDouble3 value;
        if (Zev5ReadUserVector(file, value)) {
            const ZevDouble4 four(value[0], value[1], value[2], 0.0);
            property.Set(&four, eZevTypeDouble4);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// The result is the position in the table plus one, so reordering the names changes what is
// returned: "Parent-Child" at index 3 gives 4. Null and unmatched names give 0, and the match is
// case-sensitive.
int Zev5ConstraintTypeFromName(const char* name)
{
    static const char* const kNames[] = {"Position From Positions", "Rotation From Rotations", "Scale From Scales",
                                         "Parent-Child",            "Single Chain IK",         "Aim",
                                         "Character"};
    for (int i = 0; name && i < 7; ++i) {
        if (std::strcmp(name, kNames[i]) == 0)
            return i + 1;
    }
    return 0;
}

bool Zev5ContentReader::ReadUserProperties(ZevNode& node)
{
    if (!IsLegacy())
        return true;
    // Each pass takes the next "UserProperty" until none is left. A field that opens but has no
    // block is still ended, which keeps begin and end paired.
    while (mFile.FieldReadBegin("UserProperty")) {
        if (mFile.FieldReadBlockBegin()) {
            const std::string name = mFile.FieldReadNamedString("Name", "UserProp");
            const std::string typeName = mFile.FieldReadNamedString("Type", "");
            const std::string label = mFile.FieldReadNamedString("Label", "");
            // The type becomes part of the name, so "Speed" of type "Integer" is created as "Speed
            // (Integer)". "Vector", in whatever letter case, keeps the bare name.
            const std::string fullName =
                strcasecmp(typeName.c_str(), "Vector") == 0 ? name : name + " (" + typeName + ")";
            const ZevDataType& type = ZevManager::GetDataTypeFromName(typeName.c_str());
            bool found = false;
            // An unknown type gives an invalid property, and the rest of the block is skipped.
            // When found comes back true the node already had this property, and its flags, value
            // and limits stay as they are.
            ZevProperty property =
                type.IsValid() ? ZevProperty::Create(&node, type, fullName.c_str(), label.c_str(), true, &found)
                               : ZevProperty();
            if (property.IsValid() && !found) {
                for (uint32_t flag : {16u, 2u, 8u})
                    property.ModifyFlag(flag, true);
                Zev5ReadUserValue(mFile, property, type);
                // A missing "Min" or "Max" becomes minus or plus infinity, which leaves that side
                // unbounded.
                property.SetMinLimit(mFile.FieldReadNamedDouble("Min", -std::numeric_limits<double>::infinity()));
                property.SetMaxLimit(mFile.FieldReadNamedDouble("Max", std::numeric_limits<double>::infinity()));
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    return true;
}

void Zev5ContentReader::ReadModelDefaultValues(ZevNode& node) { ReadChannelTrees(mFile, node, true); }

bool Zev5ContentReader::ReadConstraint(ZevConstraint& constraint)
{
    // False here means the import option is off and nothing was read; every later exit returns
    // true.
    if (!Option("Import|AdvOptGrp|FileFormat|Zev|Constraint", true))
        return false;
    // This has to come first, because the loop below searches the properties the constraint holds
    // after it.
    ReadPropertiesBlock(constraint);
    // Only type 4 at version 101 goes on to the "Offset" field. A missing "Version" reads as 0 and
    // ends here with success.
    if (constraint.GetConstraintType() != 4 || mFile.FieldReadNamedInt("Version", 0) != 101)
        return true;
    for (ZevProperty property = constraint.GetFirstProperty(); property.IsValid();
         property = constraint.GetNextProperty(property)) {
        const std::string name = property.GetNameAsCStr();
        // The text before ".Offset R" is the key to the matching translation: for "Hand.Offset R"
        // at is 4, and "Hand.Offset T" is looked up below. Only the first property that matches is
        // handled, whether or not an "Offset" field exists.
        const size_t at = name.find(".Offset R");
        if (at == std::string::npos)
            continue;
        if (mFile.FieldReadBegin("Offset")) {
            ZevDouble3 rotation;
            ZevDouble3 translation;
            // The field holds six numbers, rotation first and then translation, so these two loops
            // cannot change places.
            for (int i = 0; i < 3; ++i)
                rotation[i] = mFile.FieldReadDouble();
            for (int i = 0; i < 3; ++i)
                translation[i] = mFile.FieldReadDouble();
            mFile.FieldReadEnd();
            property.Set(&rotation, eZevTypeDouble3);
            ZevProperty other = constraint.FindProperty((name.substr(0, at) + ".Offset T").c_str());
            if (other.IsValid())
                other.Set(&translation, eZevTypeDouble3);
        }
        break;
    }
    return true;
}
