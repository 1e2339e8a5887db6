/*
 * Fills an object's properties from the "Properties70" block of a field file. For each "P" record
 * the reader takes the name, two type names and flag letters, resolves the type, finds or creates
 * the property and then reads as many values as the property's own type asks for. All of this
 * moves one shared position in the file, so the reads must follow the order in which a record
 * stores its fields. Binary values take a separate path, where the chunks are collected and
 * checked against the declared size before the sink receives them.
 */
#include "scene/formats/zev7/zev7_property_block_reader.h"

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/zev7/zev7_property_flags.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The first message goes with a negative size or a sink that refuses to begin, the second with
// missing or short chunks and with a failed write to the sink.
const char* const kZev7BlobCannotWriteMessage = "Error decoding binary data chunk. Cannot write data.";
const char* const kZev7BlobCorruptMessage = "Error decoding binary data chunk. The file may be corrupted.";

namespace {

// The object's property of that hierarchical name, created (and marked
// created-on-read) when missing and its parent exists. It gets no label: a
// new property has none, and the empty label it would be given reads the
// same, at the cost of a symbol look-up for every property a file adds.
ZevProperty Zev7FindOrCreateRecordProperty(ZevObject* object, const char* name, const ZevDataType& type)
{
    ZevProperty found = object->FindPropertyHierarchical(name, true);
    if (found.IsValid())
        return found;
    ZevProperty created;
    const char* bar = std::strrchr(name, '|');
    if (!bar) {
        created = ZevProperty::Create(object, type, name, nullptr, false);
    } else {
        // For "A|B|C" the parent is "A|B" and the new property is named "C". Parents are not
        // created on the way, so their records have to come before those of their children.
        const std::string parentName(name, static_cast<size_t>(bar - name));
        const ZevProperty parent = object->FindPropertyHierarchical(parentName.c_str(), true);
        if (!parent.IsValid())
            return ZevProperty();
        created = ZevProperty::Create(parent, type, bar + 1, nullptr, false);
    }
    // The mark separates properties that exist only because the file named them from those the
    // object already had.
    if (created.IsValid())
        created.ModifyFlag(kZev7PropertyCreatedOnRead, true);
    return created;
}

// The property gets the address of the value and reads it as valueType, so T has to be the
// in-memory type that valueType stands for.
template <typename T>
void Zev7SetPropertyValue(ZevProperty& property, T value, int valueType)
{
    property.Set(&value, valueType, true);
}

// Empty pieces are skipped, so "Red~Green~~Blue~" adds three entries, and Blue gets index 2.
void Zev7SplitEnumList(ZevProperty& property, const char* list)
{
    const char* at = list;
    while (*at != '\0') {
        const char* end = std::strchr(at, '~');
        const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
        if (length > 0)
            property.AddEnumValue(std::string(at, length).c_str());
        if (!end)
            break;
        at = end + 1;
    }
}

} // namespace

// The data type name is the more specific one and is tried first. When it is empty or unknown the
// type name decides, and the result is invalid if that is unknown as well.
ZevDataType Zev7RecordDataType(const char* typeName, const char* dataTypeName)
{
    if (dataTypeName[0] != '\0') {
        const ZevDataType& byDataTypeName = ZevManager::GetDataTypeFromName(dataTypeName);
        if (byDataTypeName.IsValid())
            return byDataTypeName;
    }
    return ZevManager::GetDataTypeFromName(typeName);
}

// The cache is optional; without one each record pays for the full look-up.
ZevDataType Zev7RecordDataType(const char* typeName, const char* dataTypeName, Zev7DataTypeCache* types)
{
    return types ? types->Find(typeName, dataTypeName) : Zev7RecordDataType(typeName, dataTypeName);
}

// Looks in a small ring of recent pairs, then in the table, and only then asks the manager. The
// result is the same as without the cache, as long as a change in the registered types shows in
// their count.
ZevDataType Zev7DataTypeCache::Find(const char* typeName, const char* dataTypeName)
{
    // A hostile file naming ever new types gets no ever growing table.
    constexpr size_t kMostKept = 256;
    const int typeCount = ZevManager::GetDataTypeCount();
    // A changed count means that types came or went, so stored answers may be out of date,
    // including those for names that were unknown. The ring is emptied along with the table.
    if (mTypeCount != typeCount || mTypes.size() >= kMostKept) {
        mTypes.clear();
        mRecentUsed = 0;
        mRecentNext = 0;
        mTypeCount = typeCount;
    }
    for (int i = 0; i < mRecentUsed; ++i) {
        const Recent& recent = mRecent[i];
        // Comparing first letters settles most mismatches cheaply. It also works for empty names,
        // whose first character is the terminator.
        if (recent.typeName[0] == typeName[0] && recent.dataTypeName[0] == dataTypeName[0] &&
            std::strcmp(recent.typeName.c_str(), typeName) == 0 &&
            std::strcmp(recent.dataTypeName.c_str(), dataTypeName) == 0)
            return recent.type;
    }
    std::string key(typeName);
    // The zero byte keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc". Neither name can contain one itself.
    key.push_back('\0');
    key.append(dataTypeName);
    const auto found = mTypes.find(key);
    ZevDataType type;
    if (found != mTypes.end()) {
        type = found->second;
    } else {
        type = Zev7RecordDataType(typeName, dataTypeName);
        // Invalid types are stored too, so an unknown name repeated over many records is looked up
        // only once.
        mTypes.emplace(std::move(key), type);
    }
    // The ring overwrites its oldest entry. A hit does not move an entry, so age counts from
    // insertion and not from last use.
    Recent& recent = mRecent[mRecentNext];
    recent.typeName = typeName;
    recent.dataTypeName = dataTypeName;
    recent.type = type;
    mRecentNext = (mRecentNext + 1) % kRecentCount;
    if (mRecentUsed < kRecentCount)
        ++mRecentUsed;
    return type;
}

void Zev7DataTypeCache::Clear()
{
    mTypes.clear();
    mRecentUsed = 0;
    mRecentNext = 0;
    // No real count is -1, so the next Find starts afresh.
    mTypeCount = -1;
}

// Either name is enough. For such a record ReadPropertyRecord stops after the flags and reads
// neither value nor limits.
bool Zev7RecordCarriesNoValue(const char* typeName, const char* dataTypeName)
{
    // The first letter rules out nearly every record before a comparison.
    for (const char* name : {typeName, dataTypeName}) {
        if ((name[0] == 'e' && std::strcmp(name, "event") == 0) || (name[0] == 'A' && std::strcmp(name, "Action") == 0) ||
            (name[0] == 'C' && std::strcmp(name, "Compound") == 0))
            return true;
    }
    return false;
}

// Consumes exactly the fields the type needs, 16 for a 4x4 matrix, so that limits or enum names
// stored after the value can be read next. The result is the index for enum types and 0 for
// others; an unlisted type reads nothing and leaves the property unchanged.
int32_t Zev7ReadPropertyValues(ZevFieldFile& file, ZevProperty& property, int valueType)
{
    int32_t enumIndex = 0;
    switch (valueType) {
    case eZevTypeByte: Zev7SetPropertyValue(property, file.FieldReadByte(), valueType); break;
    case eZevTypeUByte: Zev7SetPropertyValue(property, file.FieldReadUByte(), valueType); break;
    case eZevTypeShort: Zev7SetPropertyValue(property, file.FieldReadShort(), valueType); break;
    case eZevTypeUShort: Zev7SetPropertyValue(property, file.FieldReadUShort(), valueType); break;
    case eZevTypeUInteger: Zev7SetPropertyValue(property, file.FieldReadUInt(), valueType); break;
    case eZevTypeLongLong: Zev7SetPropertyValue(property, file.FieldReadInt64(), valueType); break;
    case eZevTypeULongLong: Zev7SetPropertyValue(property, file.FieldReadUInt64(), valueType); break;
    case eZevTypeHalfFloat: Zev7SetPropertyValue(property, ZevHalfFloat(file.FieldReadFloat()), valueType); break;
    case eZevTypeBool: Zev7SetPropertyValue(property, file.FieldReadBool(), valueType); break;
    case eZevTypeInteger: Zev7SetPropertyValue(property, file.FieldReadInt(), valueType); break;
    case eZevTypeFloat: Zev7SetPropertyValue(property, file.FieldReadFloat(), valueType); break;
    case eZevTypeDouble: Zev7SetPropertyValue(property, file.FieldReadDouble(), valueType); break;
    case eZevTypeDouble2: {
        ZevDouble2 value;
        file.FieldReadDoubleValues(value.mData, 2);
        Zev7SetPropertyValue(property, value, valueType);
        break;
    }
    case eZevTypeDouble3: {
        ZevDouble3 value;
        file.FieldReadDouble3(value.mData);
        Zev7SetPropertyValue(property, value, valueType);
        break;
    }
    case eZevTypeDouble4: {
        ZevDouble4 value;
        file.FieldReadDouble4(value.mData);
        Zev7SetPropertyValue(property, value, valueType);
        break;
    }
    case eZevTypeDouble4x4: {
        ZevDouble4x4 value;
        for (ZevDouble4& row : value.mRows)
            file.FieldReadDouble4(row.mData);
        Zev7SetPropertyValue(property, value, valueType);
        break;
    }
    case eZevTypeEnum:
    case eZevTypeEnumList:
        enumIndex = file.FieldReadInt();
        // Enums are set as plain integers. The index is also returned because ReadPropertyRecord
        // sets it again once the names are known.
        Zev7SetPropertyValue(property, enumIndex, eZevTypeInteger);
        break;
    case eZevTypeString: Zev7SetPropertyValue(property, ZevString(file.FieldReadString()), valueType); break;
    case eZevTypeTime: Zev7SetPropertyValue(property, file.FieldReadTime(), valueType); break;
    case eZevTypeDistance: {
        // The number is read in a statement of its own: as two arguments of one call, the number
        // and the unit could be read in either order.
        const float value = file.FieldReadFloat();
        const ZevDistance distance(value, file.FieldReadString());
        Zev7SetPropertyValue(property, distance, valueType);
        break;
    }
    case eZevTypeDateTime: {
        const char* text = file.FieldReadString();
        ZevDateTime dateTime;
        // Empty or unreadable text leaves the property with the value it had.
        if (text[0] != '\0' && dateTime.FromString(text))
            Zev7SetPropertyValue(property, dateTime, valueType);
        break;
    }
    default: break;
    }
    return enumIndex;
}

bool Zev7PropertyBlockReader::ReadProperties(ZevObject* object)
{
    // The null test comes first, so without an object the file position does not move. A missing
    // block is no error either.
    if (!object || !mFile.FieldReadBegin("Properties70"))
        return true;
    if (!mFile.FieldReadBlockBegin()) {
        mFile.FieldReadEnd();
        return true;
    }
    const int count = mFile.FieldGetInstanceCount("P");
    const ZevPropertyHandle& table = object->GetRootProperty().GetHandle();
    // The index serves the name look-ups of the records below. Leaving the loop early still
    // reaches EndNameIndex, so the pair stays matched.
    table.BeginNameIndex();
    for (int i = 0; i < count; ++i) {
        if (!mFile.FieldReadBegin("P"))
            break;
        ReadPropertyRecord(object);
        mFile.FieldReadEnd();
    }
    table.EndNameIndex();
    mFile.FieldReadBlockEnd();
    mFile.FieldReadEnd();
    return true;
}

void Zev7PropertyBlockReader::ReadPropertyRecord(ZevObject* object)
{
    // These names are copied because the next read may reuse the buffer that the returned pointer
    // leads into.
    const std::string name = mFile.FieldReadString();
    const std::string typeName = mFile.FieldReadString();
    const std::string dataTypeName = mFile.FieldReadString();
    // Decoded where it lies: nothing is read before its letters are taken.
    const Zev7PropertyFlagLetters letters = Zev7DecodePropertyFlagLetters(mFile.FieldReadString());

    const ZevDataType recordType = Zev7RecordDataType(typeName.c_str(), dataTypeName.c_str(), mTypes);
    // Returning early is harmless to the position in the file: the caller's FieldReadEnd closes
    // the record with whatever is left unread.
    if (!recordType.IsValid())
        return;
    ZevProperty property = Zev7FindOrCreateRecordProperty(object, name.c_str(), recordType);
    if (!property.IsValid())
        return;
    // The flags go on before the value, so records that carry no value still get theirs.
    Zev7ApplyPropertyFlagLetters(property, letters);
    if (Zev7RecordCarriesNoValue(typeName.c_str(), dataTypeName.c_str()))
        return;

    // The property's own type decides, not the record's: where an existing property is a double
    // and the record says integer, the field is read as a double.
    const int valueType = property.GetPropertyDataType().GetType();
    int32_t enumIndex = 0;
    if (valueType == eZevTypeBlob) {
        Zev7BlobSink sink;
        // When the data cannot be read the status holds the reason, the property keeps its value
        // and reading goes on with the next record.
        if (ReadBinaryData(sink))
            Zev7SetPropertyValue(property, sink.GetBlob(), valueType);
    } else {
        enumIndex = Zev7ReadPropertyValues(mFile, property, valueType);
    }

    if (!letters.userDefined)
        return;
    // Limits only when the record holds them: a record without them must
    // not pin the property to 0..0.
    switch (valueType) {
    case eZevTypeByte:
    case eZevTypeUByte:
    case eZevTypeShort:
    case eZevTypeUShort:
    case eZevTypeUInteger:
    case eZevTypeULongLong:
    case eZevTypeInteger:
    case eZevTypeHalfFloat:
    case eZevTypeBool:
    case eZevTypeFloat:
    case eZevTypeDouble: {
        if (mFile.FieldReadGetRemainingCount() < 2)
            break;
        double minimum = 0.0;
        double maximum = 0.0;
        // Read as integers first; as doubles, limits above 2^53 are rounded.
        if (valueType == eZevTypeULongLong) {
            minimum = static_cast<double>(mFile.FieldReadUInt64());
            maximum = static_cast<double>(mFile.FieldReadUInt64());
        } else {
            minimum = mFile.FieldReadDouble();
            maximum = mFile.FieldReadDouble();
        }
        property.SetMinLimit(minimum);
        property.SetMaxLimit(maximum);
        break;
    }
    case eZevTypeEnum:
    case eZevTypeEnumList: {
        const std::string list = mFile.FieldReadString();
        if (!list.empty())
            Zev7SplitEnumList(property, list.c_str());
        // The index was first set before the names existed, so it is set again now that they do.
        Zev7SetPropertyValue(property, enumIndex, eZevTypeInteger);
        break;
    }
    default: break;
    }
}

// The size comes before the chunks, and a negative one is refused before the block is opened.
bool Zev7PropertyBlockReader::ReadBinaryData(Zev7BinaryDataSink& sink)
{
    const int32_t count = mFile.FieldReadInt();
    if (count < 0) {
        mStatus.SetCode(ZevStatus::kUnknownError, "%s", kZev7BlobCannotWriteMessage);
        return false;
    }
    return ReadBinaryChunks(sink, count);
}

bool Zev7PropertyBlockReader::ReadBinaryChunks(Zev7BinaryDataSink& sink, int32_t count)
{
    // Without a block, a size of 0 only starts the sink empty and is no error in the status. The
    // result is still false, so ReadPropertyRecord sets no blob.
    if (!mFile.FieldReadIsBlock() || !mFile.FieldReadBlockBegin()) {
        if (count > 0)
            mStatus.SetCode(ZevStatus::kUnknownError, "%s", kZev7BlobCorruptMessage);
        else
            sink.Begin(0);
        return false;
    }
    // The chunks are gathered first so the count can be checked against
    // the bytes present before anything of that size is allocated.
    std::vector<std::string> chunks;
    int64_t present = 0;
    bool corrupt = false;
    const int fields = mFile.FieldGetInstanceCount("BinaryData");
    // With a size of 0 the loop does not run, and an empty blob is delivered as a success.
    for (int f = 0; f < fields && !corrupt && present < count; ++f) {
        if (!mFile.FieldReadBegin("BinaryData"))
            break;
        while (!corrupt && present < count && mFile.FieldReadGetRemainingCount() > 0) {
            int size = 0;
            const void* data = mFile.FieldReadRawData(size);
            if (!data || size <= 0) {
                corrupt = true;
                break;
            }
            // The last chunk is cut to the declared size: for 10 bytes stored in two chunks of 8,
            // the second gives 2.
            const int64_t used = std::min<int64_t>(size, count - present);
            chunks.emplace_back(static_cast<const char*>(data), static_cast<size_t>(used));
            present += used;
        }
        // Reached after a bad chunk too, so field and block are closed before the error is
        // reported.
        mFile.FieldReadEnd();
    }
    mFile.FieldReadBlockEnd();
    if (corrupt || present < count) {
        mStatus.SetCode(ZevStatus::kUnknownError, "%s", kZev7BlobCorruptMessage);
        return false;
    }
    if (!sink.Begin(count)) {
        mStatus.SetCode(ZevStatus::kUnknownError, "%s", kZev7BlobCannotWriteMessage);
        return false;
    }
    for (const std::string& chunk : chunks) {
        if (!sink.Write(chunk.data(), static_cast<int>(chunk.size()))) {
            mStatus.SetCode(ZevStatus::kUnknownError, "%s", kZev7BlobCorruptMessage);
            return false;
        }
    }
    return true;
}
