/*
 * Writes a record holding a nested one, then finds both in the raw bytes by their length-prefixed
 * names, so the names written and searched for must change together.
 */
#include "support/scene_samples/zev_one_byte_values.h"

#include "scene/core/zev_field_file.h"

#include <cstring>

void WriteOneByteValuesRecord(ZevFieldFile& file, int count)
{
    file.FieldWriteBegin("Values");
    for (int i = 0; i < count; ++i)
        file.FieldWriteCharacter('C');
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Tail");
    file.FieldWriteString(std::string(400, 't').c_str());
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

OneByteValuesPlaces FindOneByteValuesRecord(const std::string& bytes, bool wide)
{
    OneByteValuesPlaces places;
    const size_t headerSize = wide ? 25 : 13;
    const size_t name = bytes.find(std::string("\x06Values", 7));
    const size_t tail = bytes.find("\x04Tail");
    // A match too near the start would make the unsigned subtractions below wrap.
    if (name == std::string::npos || tail == std::string::npos || name + 1 < headerSize || tail + 1 < headerSize)
        return places;
    // The name length byte ends the header: found at 39 with 13-byte headers, the record starts at
    // 27.
    places.record = name + 1 - headerSize;
    places.nameLength = name;
    places.block = tail + 1 - headerSize;
    // The end offset comes first in the header; a 4-byte one leaves the upper half of the zeroed
    // field untouched.
    std::memcpy(&places.end, &bytes[places.record], wide ? 8 : 4);
    return places;
}
