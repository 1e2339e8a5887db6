// ZEV 5 object-layout "Properties" blocks: fields named like the object's
// properties (and then its node attribute's) set their values.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node_attribute.h"

namespace {

// The named field's values set as the property's value type; false when
// the field is absent or the type is not one the files store.
bool Zev5ReadPropertyValue(ZevStreamFieldFile& file, ZevProperty& property)
{
    const int type = property.GetPropertyDataType().GetType();
    // The type is checked before the field is opened, so an unsupported one returns with no field
    // left to close.
    switch (type) {
    case eZevTypeBool: case eZevTypeInteger: case eZevTypeFloat: case eZevTypeDouble: case eZevTypeDouble3:
    case eZevTypeDouble4: case eZevTypeDouble4x4: case eZevTypeEnum: case eZevTypeString: case eZevTypeTime:
    case eZevTypeDistance:
        break;
    default:
        return false;
    }
    if (!file.FieldReadBegin(property.GetNameAsCStr()))
        return false;
    switch (type) {
    case eZevTypeBool: {
        const bool value = file.FieldReadBool();
        property.Set(&value, eZevTypeBool);
        break;
    }
    case eZevTypeInteger:
    case eZevTypeEnum: {
        // Enums are stored as plain integers. Passing type on, not a fixed constant, lets one
        // branch serve both kinds.
        const int32_t value = file.FieldReadInt();
        property.Set(&value, type);
        break;
    }
    case eZevTypeFloat: {
        const float value = file.FieldReadFloat();
        property.Set(&value, eZevTypeFloat);
        break;
    }
    case eZevTypeDouble: {
        const double value = file.FieldReadDouble();
        property.Set(&value, eZevTypeDouble);
        break;
    }
    case eZevTypeDouble3: {
        ZevDouble3 value;
        for (int i = 0; i < 3; ++i)
            value[i] = file.FieldReadDouble();
        property.Set(&value, eZevTypeDouble3);
        break;
    }
    case eZevTypeDouble4: {
        ZevDouble4 value;
        for (int i = 0; i < 4; ++i)
            value[i] = file.FieldReadDouble();
        property.Set(&value, eZevTypeDouble4);
        break;
    }
    case eZevTypeDouble4x4: {
        ZevDouble4x4 value;
        // Sixteen numbers, row by row: the sixth one read becomes value[1][1].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                value[row][column] = file.FieldReadDouble();
        property.Set(&value, eZevTypeDouble4x4);
        break;
    }
    case eZevTypeString: {
        // Set receives a bare address plus a type code, so the text must first become the
        // ZevString object that the code announces.
        const ZevString value(file.FieldReadString());
        property.Set(&value, eZevTypeString);
        break;
    }
    case eZevTypeTime: {
        const ZevTime value = file.FieldReadTime();
        property.Set(&value, eZevTypeTime);
        break;
    }
    case eZevTypeDistance: {
        // The amount is read in its own statement because C++ does not fix the order in which
        // arguments are evaluated, and the file holds the number before the unit text.
        const float amount = file.FieldReadFloat();
        const ZevDistance value(amount, file.FieldReadString());
        property.Set(&value, eZevTypeDistance);
        break;
    }
    }
    // Pairs with the FieldReadBegin above, so a new case has to leave the switch with break and
    // not return.
    file.FieldReadEnd();
    return true;
}

// Goes through the object's properties and looks for a field with each name, so a field that
// matches no property is ignored.
void Zev5ReadObjectPropertyFields(ZevStreamFieldFile& file, ZevObject& object)
{
    for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        // Bit 2 marks properties the files never set.
        if (property.GetFlag(2))
            continue;
        // The result is dropped on purpose: a property without a field keeps the value it had.
        Zev5ReadPropertyValue(file, property);
        // Each search starts from the top of the block, so the fields may be stored in a different
        // order from the properties.
        file.FieldReadRewind();
    }
}

} // namespace

// Legacy files and objects without the block count as success, and the object keeps its values.
bool Zev5ContentReader::ReadPropertiesBlock(ZevObject& object)
{
    // The first block of the name, even when an attribute body read it.
    if (IsLegacy() || !mFile.FieldReadBeginInstance("Properties", 0))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        // A missing version counts as 0, so such a block is skipped; 100 is the lowest version
        // read.
        if (mFile.FieldReadNamedInt("Version", 0) > 99) {
            mFile.FieldReadRewind();
            Zev5ReadObjectPropertyFields(mFile, object);
            // The attribute is matched against the same fields after the object, so a name that
            // both of them have sets both.
            if (ZevNodeAttribute* attribute = object.GetSrcObject<ZevNodeAttribute>())
                Zev5ReadObjectPropertyFields(mFile, *attribute);
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}
