/*
 * Turns properties into text or binary records through the field file. An object's walk drops what
 * its template already says, then each remaining property goes through WriteProperty to
 * WritePropertyRecord, which writes names, flag letters, the value and, for user-defined
 * properties, limits or enum entries. Class templates use the same record path, starting from the
 * class root property instead of an object. Blob values leave through WriteBinaryData, which
 * splits them by the raw chunk size given to the constructor. Every field or block begun has to be
 * ended in reverse order, as the file position is the only shared state.
 */
#include "scene/formats/zev7/zev7_property_block_writer.h"

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_field_file.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/zev7/zev7_property_flags.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Two separate grounds for leaving a property out. A match with the object's own template object
// is enough by itself, whatever typeHasTemplate says. Otherwise the type must have a template and
// the property be unmodified with no member locked or muted: those bits are written as "L" and "M"
// letters, so an unmodified property with one locked member still gets its record.
bool Zev7PropertyLeftOut(const ZevObject* object, const ZevProperty& property, bool typeHasTemplate)
{
    const ZevObject* templateObject = object->GetPropertyTemplateObject();
    if (templateObject && Zev7PropertyMatchesTemplate(templateObject, property))
        return true;
    return typeHasTemplate && !property.IsModified() &&
           (property.GetFlags() & (kZev7PropertyLockedMembers | kZev7PropertyMutedMembers)) == 0;
}

// Get writes through an untyped pointer, so T must be the C++ type that valueType stands for; a
// mismatch would write the wrong number of bytes. The value starts zeroed, so a Get that writes
// nothing yields zero and not stack contents.
template <typename T>
T Zev7PropertyValueAs(const ZevProperty& property, int valueType)
{
    T value{};
    property.Get(&value, valueType);
    return value;
}

// The first test is a range over the enumerators, so it depends on their order: a type inserted
// between eZevTypeByte and eZevTypeHalfFloat would start to write limits.
bool Zev7WritesLimits(int valueType)
{
    return (valueType >= eZevTypeByte && valueType <= eZevTypeHalfFloat) || valueType == eZevTypeInteger ||
           valueType == eZevTypeDouble;
}

// Limits are held as doubles but written in the field type of the value, so that all numbers of a
// record have one type. The casts cut toward zero: a limit of 2.7 on an integer property is
// written as 2. Half floats take the default branch and get double limits, though their value is
// written as a float.
void Zev7WriteLimitValue(ZevFieldFile& file, int valueType, double limit)
{
    switch (valueType) {
    case eZevTypeByte: file.FieldWriteByte(static_cast<int8_t>(limit)); break;
    case eZevTypeUByte: file.FieldWriteUByte(static_cast<uint8_t>(limit)); break;
    case eZevTypeShort: file.FieldWriteShort(static_cast<int16_t>(limit)); break;
    case eZevTypeUShort: file.FieldWriteUShort(static_cast<uint16_t>(limit)); break;
    case eZevTypeUInteger: file.FieldWriteUInt(static_cast<uint32_t>(limit)); break;
    case eZevTypeLongLong: file.FieldWriteInt64(static_cast<int64_t>(limit)); break;
    case eZevTypeULongLong: file.FieldWriteUInt64(static_cast<uint64_t>(limit)); break;
    case eZevTypeInteger: file.FieldWriteInt(static_cast<int32_t>(limit)); break;
    default: file.FieldWriteDouble(limit); break;
    }
}

double Zev7PropertyValueAsDouble(const ZevProperty& property)
{
    double value = 0.0;
    property.Get(&value, eZevTypeDouble);
    return value;
}

} // namespace

// Walks the template's properties from the start on each call. A candidate of the same name but
// another value does not end the search, so a later one of that name can still match.
bool Zev7PropertyMatchesTemplate(const ZevObject* templateObject, const ZevProperty& property)
{
    const ZevString name = property.GetName();
    for (ZevProperty candidate = templateObject->GetFirstProperty(); candidate.IsValid();
         candidate = templateObject->GetNextProperty(candidate)) {
        if (candidate.GetName() == name && candidate.CompareValue(property))
            return true;
    }
    return false;
}

// A stream field file states its own limit. For other files, binary gets the largest int, which in
// effect means one chunk, and ASCII gets 2688 bytes per chunk.
int Zev7RawChunkSizeOf(ZevFieldFile& file)
{
    if (auto* streamFile = dynamic_cast<ZevStreamFieldFile*>(&file))
        return static_cast<int>(streamFile->GetRawChunkSize());
    return file.IsBinary() ? 2147483647 : 2688;
}

bool Zev7PropertyBlockWriter::WriteObjectProperties(ZevObject* object, bool typeHasTemplate)
{
    if (!object)
        return true;
    bool opened = false;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (Zev7PropertyLeftOut(object, property, typeHasTemplate))
            continue;
        // Tested before the block is opened: an object whose remaining properties are all not
        // savable must not leave an empty "Properties70" behind.
        if (!property.IsValid() || property.GetFlag(ZevPropertyFlags::kNotSavable))
            continue;
        // Opened at the first property that qualifies, and closed below only if it was opened.
        if (!opened) {
            mFile.FieldWriteBegin("Properties70");
            mFile.FieldWriteBlockBegin();
            opened = true;
        }
        WriteProperty(property);
    }
    if (opened) {
        mFile.FieldWriteBlockEnd();
        mFile.FieldWriteEnd();
    }
    return true;
}

void Zev7PropertyBlockWriter::WriteProperty(const ZevProperty& property)
{
    if (!property.IsValid())
        return;
    WritePropertyRecord(property, "P", true, Zev7EncodePropertyFlagLetters(Zev7PropertyFlagLettersOf(property)));
}

// The order of the fields is the format: record name, hierarchical name, type name, optional data
// type name, flag letters, values. The savable test is repeated here because WritePropertyTemplate
// hands over descendants without checking each one.
void Zev7PropertyBlockWriter::WritePropertyRecord(const ZevProperty& property, const char* recordName,
                                                  bool withDataTypeName, const ZevString& flagLetters)
{
    if (!property.IsValid() || property.GetFlag(ZevPropertyFlags::kNotSavable))
        return;
    const ZevDataType type = property.GetPropertyDataType();
    const Zev7PropertyFlagLetters letters = Zev7PropertyFlagLettersOf(property);
    // An animatable property is written under its data type's own name, others under the legacy
    // file name of the type. The data type name is then needed only where the two differ, ignoring
    // case; it is written as an empty string otherwise, so the field count stays the same.
    // Animatable properties therefore always get the empty one.
    const char* typeName = letters.animatable ? type.GetName() : type.GetLegacyFileTypeName();
    const char* dataTypeName = strcasecmp(type.GetName(), typeName) == 0 ? "" : type.GetName();

    mFile.FieldWriteBegin(recordName);
    mFile.FieldWriteZevString(property.GetHierarchicalName());
    mFile.FieldWriteString(typeName);
    if (withDataTypeName)
        mFile.FieldWriteString(dataTypeName);
    mFile.FieldWriteZevString(flagLetters);

    const int valueType = type.GetType();
    switch (valueType) {
    case eZevTypeByte: mFile.FieldWriteByte(Zev7PropertyValueAs<int8_t>(property, valueType)); break;
    case eZevTypeUByte: mFile.FieldWriteUByte(Zev7PropertyValueAs<uint8_t>(property, valueType)); break;
    case eZevTypeShort: mFile.FieldWriteShort(Zev7PropertyValueAs<int16_t>(property, valueType)); break;
    case eZevTypeUShort: mFile.FieldWriteUShort(Zev7PropertyValueAs<uint16_t>(property, valueType)); break;
    case eZevTypeUInteger: mFile.FieldWriteUInt(Zev7PropertyValueAs<uint32_t>(property, valueType)); break;
    case eZevTypeLongLong: mFile.FieldWriteInt64(Zev7PropertyValueAs<int64_t>(property, valueType)); break;
    case eZevTypeULongLong: mFile.FieldWriteUInt64(Zev7PropertyValueAs<uint64_t>(property, valueType)); break;
    // There is no half float field, so the value is widened to float.
    case eZevTypeHalfFloat:
        mFile.FieldWriteFloat(Zev7PropertyValueAs<ZevHalfFloat>(property, valueType).ToFloat());
        break;
    case eZevTypeBool: mFile.FieldWriteBool(Zev7PropertyValueAs<bool>(property, valueType)); break;
    case eZevTypeInteger: mFile.FieldWriteInt(Zev7PropertyValueAs<int32_t>(property, valueType)); break;
    case eZevTypeFloat: mFile.FieldWriteFloat(Zev7PropertyValueAs<float>(property, valueType)); break;
    case eZevTypeDouble: mFile.FieldWriteDouble(Zev7PropertyValueAs<double>(property, valueType)); break;
    case eZevTypeDouble2: mFile.FieldWriteDoubleValues(2, Zev7PropertyValueAs<ZevDouble2>(property, valueType).mData); break;
    case eZevTypeDouble3: mFile.FieldWriteDouble3(Zev7PropertyValueAs<ZevDouble3>(property, valueType).mData); break;
    case eZevTypeDouble4: mFile.FieldWriteDouble4(Zev7PropertyValueAs<ZevDouble4>(property, valueType).mData); break;
    // Sixteen doubles in a row, one row of four after another.
    case eZevTypeDouble4x4: {
        const ZevDouble4x4 matrix = Zev7PropertyValueAs<ZevDouble4x4>(property, valueType);
        for (const ZevDouble4& row : matrix.mRows)
            mFile.FieldWriteDouble4(row.mData);
        break;
    }
    // Enums are fetched as integers, hence eZevTypeInteger here instead of the property's own
    // type: what is written is the index, not the entry's text.
    case eZevTypeEnum:
    case eZevTypeEnumList: mFile.FieldWriteInt(Zev7PropertyValueAs<int32_t>(property, eZevTypeInteger)); break;
    case eZevTypeString: mFile.FieldWriteZevString(Zev7PropertyValueAs<ZevString>(property, valueType)); break;
    case eZevTypeTime: mFile.FieldWriteTime(Zev7PropertyValueAs<ZevTime>(property, valueType)); break;
    // The blob's count, block and chunks are nested inside the still open record, which is ended
    // at the bottom as for other types.
    case eZevTypeBlob: {
        ZevBlobChunkSource source(Zev7PropertyValueAs<ZevBlob>(property, valueType));
        WriteBinaryData(source);
        break;
    }
    // Takes two fields: the number and then the name of its unit.
    case eZevTypeDistance: {
        const ZevDistance distance = Zev7PropertyValueAs<ZevDistance>(property, valueType);
        mFile.FieldWriteFloat(distance.GetValue());
        mFile.FieldWriteZevString(distance.GetUnitName());
        break;
    }
    case eZevTypeDateTime: mFile.FieldWriteZevString(Zev7PropertyValueAs<ZevDateTime>(property, valueType).ToString()); break;
    // A type without a case still gets a record with its names and flag letters, but no value.
    default: break;
    }

    if (Zev7WritesLimits(valueType) && letters.animatable && letters.userDefined) {
        // A property without limits writes its value as both; the property
        // itself is left as it was.
        double minimum = property.HasMinLimit() ? property.GetMinLimit() : -INFINITY;
        double maximum = property.HasMaxLimit() ? property.GetMaxLimit() : INFINITY;
        // Limits explicitly set to both infinities count as none too. An integer property at 5
        // without limits ends its record with 5, 5, 5: value, minimum, maximum.
        if (std::isinf(minimum) && minimum < 0 && std::isinf(maximum) && maximum > 0) {
            minimum = Zev7PropertyValueAsDouble(property);
            maximum = minimum;
        }
        Zev7WriteLimitValue(mFile, valueType, minimum);
        Zev7WriteLimitValue(mFile, valueType, maximum);
    }
    // The entries follow the index as one string joined by "~", in index order: three entries X, Y
    // and Z give "X~Y~Z", and index 1 means Y. With no entries an empty string is written, so the
    // field is still there.
    if ((valueType == eZevTypeEnum || valueType == eZevTypeEnumList) && letters.userDefined) {
        ZevString list;
        for (int i = 0; i < property.GetEnumCount(); ++i) {
            if (i > 0)
                list += "~";
            list += property.GetEnumValue(i);
        }
        mFile.FieldWriteZevString(list);
    }
    mFile.FieldWriteEnd();
}

// Writes nothing at all when the class has no valid root property, no descendants, or a first
// descendant that is not savable. Later descendants that are not savable are dropped one by one in
// WritePropertyRecord.
void Zev7PropertyBlockWriter::WritePropertyTemplate(const ZevClassId& classId)
{
    const ZevPropertyHandle* rootHandle = classId.GetClassRootProperty();
    if (!rootHandle || !rootHandle->IsValid())
        return;
    const ZevProperty root(*rootHandle);
    const ZevProperty first = root.GetFirstDescendent();
    if (!first.IsValid() || first.GetFlag(ZevPropertyFlags::kNotSavable))
        return;
    mFile.FieldWriteBegin("PropertyTemplate");
    mFile.FieldWriteString(classId.GetName());
    mFile.FieldWriteBlockBegin();
    mFile.FieldWriteBegin("Properties70");
    mFile.FieldWriteBlockBegin();
    // Descendants are walked from the root, so nested properties are included, each as a flat
    // record under its hierarchical name.
    for (ZevProperty property = first; property.IsValid(); property = root.GetNextDescendent(property))
        WriteProperty(property);
    mFile.FieldWriteBlockEnd();
    mFile.FieldWriteEnd();
    mFile.FieldWriteBlockEnd();
    mFile.FieldWriteEnd();
}

// The count comes first, as the reader needs it before the chunks. The block is written even for a
// count of 0, but then holds no "BinaryData" field.
void Zev7PropertyBlockWriter::WriteBinaryData(Zev7ChunkSource& source)
{
    const int count = source.GetSize();
    mFile.FieldWriteInt(count);
    mFile.FieldWriteBlockBegin();
    if (count > 0) {
        mFile.FieldWriteBegin("BinaryData");
        const void* piece = nullptr;
        int length = 0;
        // The source moves on by itself and hands out pieces of at most mRawChunkSize bytes; all
        // of them become values of the one "BinaryData" field.
        while (source.NextChunk(piece, length, mRawChunkSize))
            mFile.FieldWriteRawData(piece, length);
        mFile.FieldWriteEnd();
    }
    mFile.FieldWriteBlockEnd();
}
