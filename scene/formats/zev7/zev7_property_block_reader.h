#pragma once

// Reads "Properties70" blocks (one "P" record per property) into an
// object's properties, and binary data ("BinaryData" chunks under a
// count) into a sink.

#include "scene/formats/zev7/zev7_binary_data.h"

class ZevFieldFile;
class ZevObject;
class ZevStatus;

class Zev7PropertyBlockReader {
public:
    Zev7PropertyBlockReader(ZevFieldFile& file, ZevStatus& status) : mFile(file), mStatus(status) {}

    // Reads the "Properties70" block of the current block, if any. Always
    // true: a missing block or a bad record never stops the caller.
    bool ReadProperties(ZevObject* object);
    // The byte count of the current field, then its "BinaryData" chunks.
    bool ReadBinaryData(Zev7BinaryDataSink& sink);

private:
    void ReadPropertyRecord(ZevObject* object);

    ZevFieldFile& mFile;
    ZevStatus& mStatus;
};

// The messages of a failed blob read.
extern const char* const kZev7BlobCannotWriteMessage;
extern const char* const kZev7BlobCorruptMessage;
