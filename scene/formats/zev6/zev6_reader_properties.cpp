// Reading ZEV 6 property blocks: "Properties70" when present, else
// "Properties60", one "Property" record each. Records marked "N" belong to
// the node's attribute; a child whose parent is missing keeps its whole
// name; user-defined enum lists keep their empty items.

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev7/zev7_binary_data.h"
#include "scene/formats/zev7/zev7_property_block_reader.h"
#include "scene/formats/zev7/zev7_property_flags.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"

#include <cstring>
#include <string>

namespace {

// The target's property of the record, created when missing: under its
// parent when that exists, else under the root with the whole name.
ZevProperty Zev6FindOrCreateProperty(ZevObject* target, const char* name, const ZevDataType& type)
{
    ZevProperty created;
    // The last "|" splits parent from child: "A|B|C" gives the parent "A|B" and the child "C".
    // When "A|B" is not found, no level of it is created here.
    const char* bar = std::strrchr(name, '|');
    if (bar) {
        const std::string parentName(name, static_cast<size_t>(bar - name));
        const ZevProperty parent = target->FindPropertyHierarchical(parentName.c_str(), true);
        if (parent.IsValid())
            created = ZevProperty::Create(parent, type, bar + 1, "", false);
    }
    // Reached by a name without "|", by a child whose parent is missing, and also when creation
    // under the parent failed. The name is passed whole, so "A|B" becomes one property at the root
    // with the bar in its name.
    if (!created.IsValid())
        created = ZevProperty::Create(target, type, name, "", false);
    // Marks just the properties made here; one that the lookup in ReadPropertyRecord found never
    // gets this flag from the reader.
    if (created.IsValid())
        created.ModifyFlag(kZev7PropertyCreatedOnRead, true);
    return created;
}

// Every "~" ends an item, empty ones included; the text after the last
// "~" is an item when it is not empty.
void Zev6SplitEnumList(ZevProperty& property, const char* list)
{
    const char* at = list;
    while (true) {
        const char* end = std::strchr(at, '~');
        if (!end) {
            // "a~~b" gives "a", "" and "b", while "a~b~" gives "a" and "b", since nothing follows
            // the last "~". An empty list adds no items.
            if (*at != '\0')
                property.AddEnumValue(at);
            return;
        }
        property.AddEnumValue(std::string(at, static_cast<size_t>(end - at)).c_str());
        at = end + 1;
    }
}

// Reads minimum then maximum from the fields that follow the value, so it must run after the value
// has been consumed. The value type picks the read call, and both limits end up as doubles.
void Zev6ReadLimits(ZevFieldFile& file, ZevProperty& property, int valueType)
{
    // Only when the record holds them: a record without them must not pin
    // the property to 0..0.
    if (file.FieldReadGetRemainingCount() < 2)
        return;
    double minimum = 0.0;
    double maximum = 0.0;
    switch (valueType) {
    case eZevTypeLongLong:
        minimum = static_cast<double>(file.FieldReadInt64());
        maximum = static_cast<double>(file.FieldReadInt64());
        break;
    case eZevTypeULongLong:
        minimum = static_cast<double>(file.FieldReadUInt64());
        maximum = static_cast<double>(file.FieldReadUInt64());
        break;
    case eZevTypeHalfFloat:
    case eZevTypeFloat:
        minimum = file.FieldReadFloat();
        maximum = file.FieldReadFloat();
        break;
    case eZevTypeBool:
        minimum = file.FieldReadBool() ? 1.0 : 0.0;
        maximum = file.FieldReadBool() ? 1.0 : 0.0;
        break;
    // Each type without its own case, such as the byte type that starts the caller's range, has
    // its limits read as doubles.
    default:
        minimum = file.FieldReadDouble();
        maximum = file.FieldReadDouble();
        break;
    }
    property.SetMinLimit(minimum);
    property.SetMaxLimit(maximum);
}

} // namespace

// Properties60 is tried only when Properties70 is absent, so a file holding both has just the 70
// block applied. A null object or a missing block still counts as success, as the result is always
// true.
bool Zev6FileReader::ReadProperties(ZevObject* object, ZevFieldFile& file, bool nodeAttributeRecords)
{
    if (!object)
        return true;
    if (!ReadPropertyBlock(object, file, "Properties70", nodeAttributeRecords))
        ReadPropertyBlock(object, file, "Properties60", nodeAttributeRecords);
    return true;
}

void Zev6FileReader::ReadObjectProperties(ZevObject* object, ZevFieldFile& file, bool nodeAttributeRecords)
{
    // Progress is reported just for a real object and while it is not suppressed; the properties
    // are read either way. Callers that want no progress step use ReadProperties directly.
    if (object && mProgress && !mProgressSuppressed)
        mProgress->Update(1.0f, object->GetName());
    ReadProperties(object, file, nodeAttributeRecords);
}

// The result tells whether the block field exists, not whether records were read: a field without
// a block still returns true, which keeps ReadProperties from trying the older block name.
bool Zev6FileReader::ReadPropertyBlock(ZevObject* object, ZevFieldFile& file, const char* blockName,
                                       bool nodeAttributeRecords)
{
    if (!file.FieldReadBegin(blockName))
        return false;
    if (file.FieldReadBlockBegin()) {
        // Records in Properties70 carry one more string, the data type name, than those in
        // Properties60.
        const bool withDataTypeName = std::strcmp(blockName, "Properties70") == 0;
        const int count = file.FieldGetInstanceCount("Property");
        // Names are looked up once per record: index them for the block.
        const ZevPropertyHandle& table = object->GetRootProperty().GetHandle();
        table.BeginNameIndex();
        // The guard lives to the end of this scope, so it spans the whole record loop. The index
        // covers the object's own table; a node's attribute has a separate one.
        const ZevPropertyNameIndexGuard indexed(table);
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin("Property"))
                break;
            ReadPropertyRecord(object, file, withDataTypeName, nodeAttributeRecords);
            // Closes the record however much of it was consumed, because ReadPropertyRecord
            // returns early for records it skips.
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// Reads one record strictly in field order: name, type, data type name (Properties70), flags,
// value, then limits or an enum list. The property is looked up first and created only when
// missing, then gets its flags, and last its value.
void Zev6FileReader::ReadPropertyRecord(ZevObject* object, ZevFieldFile& file, bool withDataTypeName,
                                        bool nodeAttributeRecords)
{
    const std::string name = file.FieldReadString();
    const std::string typeName = file.FieldReadString();
    // Read only when the block has this string; otherwise the flags would be taken as the data
    // type name and the later fields would all shift by one.
    const std::string dataTypeName = withDataTypeName ? file.FieldReadString() : "";
    const std::string flagText = file.FieldReadString();
    if (name.empty())
        return;
    Zev7PropertyFlagLetters letters = Zev7DecodePropertyFlagLetters(flagText.c_str());
    const ZevDataType recordType = Zev7RecordDataType(typeName.c_str(), dataTypeName.c_str(), &mDataTypes);
    // A type that cannot be resolved skips the record before any property is looked up or created.
    if (!recordType.IsValid())
        return;

    ZevObject* target = object;
    ZevNode* node = ZevNode::Cast(object);
    ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    ZevProperty property;
    // An "N" record goes to the attribute alone, and a missing property is created there. If the
    // node has no attribute yet, the record falls to the other branch and lands on the node
    // itself.
    if (nodeAttributeRecords && attribute && flagText.find('N') != std::string::npos) {
        target = attribute;
        property = attribute->FindPropertyHierarchical(name.c_str(), true);
    } else {
        property = object->FindPropertyHierarchical(name.c_str(), true);
        // A record not routed by "N" may still name a property of the attribute. The object is
        // searched first, and if neither has the name, the property is created on the object.
        if (!property.IsValid() && attribute)
            property = attribute->FindPropertyHierarchical(name.c_str(), true);
    }
    if (!property.IsValid())
        property = Zev6FindOrCreateProperty(target, name.c_str(), recordType);
    if (!property.IsValid())
        return;
    // The locked and muted bits have no letters here: they stay as they are.
    const Zev7PropertyFlagLetters present = Zev7PropertyFlagLettersOf(property);
    letters.lockedMembers = present.lockedMembers;
    letters.mutedMembers = present.mutedMembers;
    Zev7ApplyPropertyFlagLetters(property, letters);
    // Flags are already applied here, so a record of a type without a value still updates them.
    if (Zev7RecordCarriesNoValue(typeName.c_str(), dataTypeName.c_str()))
        return;

    // The property's own type decides how the value is read. The record's type matters only for
    // creation, so a property found by name keeps the type it had.
    const int valueType = property.GetPropertyDataType().GetType();
    int32_t enumIndex = 0;
    if (valueType == eZevTypeBlob) {
        const int32_t count = file.FieldReadInt();
        Zev7BlobSink sink;
        Zev7PropertyBlockReader blocks(file, *mStatus);
        // A blob is a byte count followed by chunks. With a count of 0 or below, or a failed chunk
        // read, the property keeps its earlier value.
        if (count > 0 && blocks.ReadBinaryChunks(sink, count))
            property.Set(&sink.GetBlob(), valueType, true);
    } else {
        enumIndex = Zev7ReadPropertyValues(file, property, valueType);
    }
    if (!letters.userDefined)
        return;
    // The test relies on the order of the type enumerators: types from byte through double may be
    // followed by limits, while the enum types may be followed by their item list.
    if ((valueType >= eZevTypeByte && valueType <= eZevTypeDouble)) {
        Zev6ReadLimits(file, property, valueType);
    } else if (valueType == eZevTypeEnum || valueType == eZevTypeEnumList) {
        if (file.FieldReadGetRemainingCount() < 1)
            return;
        const std::string list = file.FieldReadString();
        Zev6SplitEnumList(property, list.c_str());
        // The index read with the value is set again once the items of the list have been added.
        property.Set(&enumIndex, eZevTypeInteger, true);
    }
}
