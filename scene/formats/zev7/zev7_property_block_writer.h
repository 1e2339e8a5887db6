#pragma once

// Writes objects' "Properties70" blocks, class "PropertyTemplate" blocks
// and binary data as "BinaryData" chunks.

#include "scene/formats/zev7/zev7_binary_data.h"

class ZevClassId;
class ZevFieldFile;
class ZevObject;
class ZevProperty;
class ZevString;

class Zev7PropertyBlockWriter {
public:
    // rawChunkSize: the largest raw value the file takes at once.
    Zev7PropertyBlockWriter(ZevFieldFile& file, int rawChunkSize) : mFile(file), mRawChunkSize(rawChunkSize) {}

    // typeHasTemplate: the object's type carries a PropertyTemplate in the
    // Definitions, so values never set on the object stay out. No
    // "Properties70" field at all when nothing qualifies. Always true.
    bool WriteObjectProperties(ZevObject* object, bool typeHasTemplate);
    void WriteProperty(const ZevProperty& property);
    // One record of the property under the record name: name, type name,
    // the data type name (when asked), the flag letters, the values.
    void WritePropertyRecord(const ZevProperty& property, const char* recordName, bool withDataTypeName,
                             const ZevString& flagLetters);
    void WritePropertyTemplate(const ZevClassId& classId);
    void WriteBinaryData(Zev7ChunkSource& source);

private:
    ZevFieldFile& mFile;
    int mRawChunkSize;
};

// Whether the template object has a property of the same name and value.
bool Zev7PropertyMatchesTemplate(const ZevObject* templateObject, const ZevProperty& property);

// The raw chunk size of a file: what the stream field file allows, else
// the binary or ASCII default.
int Zev7RawChunkSizeOf(ZevFieldFile& file);
