#pragma once

// Reads "Properties70" blocks (one "P" record per property) into an
// object's properties, and binary data ("BinaryData" chunks under a
// count) into a sink.

#include "scene/formats/zev7/zev7_binary_data.h"

#include "scene/core/zev_data_type.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class ZevFieldFile;
class ZevObject;
class ZevProperty;
class ZevStatus;

// The data types one file's records name, looked up once each: a file
// names a few types over and over (every property record), and the
// registry's search folds every letter of every name it compares. Kept for
// one read only, and emptied when a type is registered.
class Zev7DataTypeCache {
public:
    ZevDataType Find(const char* typeName, const char* dataTypeName);
    void Clear();

private:
    // The last pairs answered, searched before the table: a file names
    // the same few pairs record after record, and a pair compared letter
    // by letter costs less than a key made and hashed.
    struct Recent {
        std::string typeName;
        std::string dataTypeName;
        ZevDataType type;
    };
    static constexpr int kRecentCount = 8;

    int mTypeCount = -1;
    std::unordered_map<std::string, ZevDataType> mTypes;
    Recent mRecent[kRecentCount];
    int mRecentUsed = 0;
    int mRecentNext = 0;
};

class Zev7PropertyBlockReader {
public:
    Zev7PropertyBlockReader(ZevFieldFile& file, ZevStatus& status, Zev7DataTypeCache* types = nullptr)
        : mFile(file), mStatus(status), mTypes(types)
    {
    }

    // Reads the "Properties70" block of the current block, if any. Always
    // true: a missing block or a bad record never stops the caller.
    bool ReadProperties(ZevObject* object);
    // The byte count of the current field, then its "BinaryData" chunks.
    bool ReadBinaryData(Zev7BinaryDataSink& sink);
    // The "BinaryData" chunks of a count already read (0 or more).
    bool ReadBinaryChunks(Zev7BinaryDataSink& sink, int32_t count);

private:
    void ReadPropertyRecord(ZevObject* object);

    ZevFieldFile& mFile;
    ZevStatus& mStatus;
    Zev7DataTypeCache* mTypes;
};

// The data type a record names: by its data type name when that is known,
// else by its type name.
ZevDataType Zev7RecordDataType(const char* typeName, const char* dataTypeName);
// The same through a cache when there is one.
ZevDataType Zev7RecordDataType(const char* typeName, const char* dataTypeName, Zev7DataTypeCache* types);
// Records of these types carry no value.
bool Zev7RecordCarriesNoValue(const char* typeName, const char* dataTypeName);

// Reads the values of one record of the value type into the property
// (blobs excepted: they need the block reader); the enum index read for
// enum types, else 0.
int32_t Zev7ReadPropertyValues(ZevFieldFile& file, ZevProperty& property, int valueType);

// The messages of a failed blob read.
extern const char* const kZev7BlobCannotWriteMessage;
extern const char* const kZev7BlobCorruptMessage;
