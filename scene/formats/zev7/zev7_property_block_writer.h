#pragma once

// Writes objects' "Properties70" blocks, class "PropertyTemplate" blocks
// and binary data as "BinaryData" chunks.

#include "scene/formats/zev7/zev7_binary_data.h"

class ZevClassId;
class ZevFieldFile;
class ZevObject;
class ZevProperty;

class Zev7PropertyBlockWriter {
public:
    // rawChunkSize: the largest raw value the file takes at once.
    Zev7PropertyBlockWriter(ZevFieldFile& file, int rawChunkSize) : mFile(file), mRawChunkSize(rawChunkSize) {}

    // typeHasTemplate: the object's type carries a PropertyTemplate in the
    // Definitions, so values never set on the object stay out. No
    // "Properties70" field at all when nothing qualifies. Always true.
    bool WriteObjectProperties(ZevObject* object, bool typeHasTemplate);
    void WriteProperty(const ZevProperty& property);
    void WritePropertyTemplate(const ZevClassId& classId);
    void WriteBinaryData(Zev7ChunkSource& source);

private:
    ZevFieldFile& mFile;
    int mRawChunkSize;
};

// The raw chunk size of a file: what the stream field file allows, else
// the binary or ASCII default.
int Zev7RawChunkSizeOf(ZevFieldFile& file);
