#pragma once

// Field trees built from fuzz input for the targets that read curves and
// curve nodes out of field files. Records follow each other until the bytes
// end: a name byte (low 4 bits index the target's 15 names; 15 closes the
// open child block), a value-count byte (masked by the target), that many
// values each led by a type byte (bit 7 opens the field's child block after
// the values; the target writes the value itself). Missing bytes read as 0.

#include "fuzz/support/byte_reader.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Writes the records into the file; returns how many child blocks are still
// open (no more than depthLimit are opened).
template <typename FieldFile, typename WriteValue>
int WriteFieldTree(FieldFile& file, LittleEndianBytes& in, const char* const (&names)[15], int countMask,
                   int depthLimit, WriteValue writeValue)
{
    int depth = 0;
    while (in.More()) {
        const int name = in.Byte() % 16;
        if (name == 15) {
            if (depth > 0) {
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                --depth;
            }
            continue;
        }
        file.FieldWriteBegin(names[name]);
        const int count = in.Byte() & countMask;
        bool openBlock = false;
        for (int v = 0; v < count; ++v) {
            const uint8_t type = in.Byte();
            writeValue(type);
            openBlock = openBlock || (type & 0x80) != 0;
        }
        if (openBlock && depth < depthLimit) {
            file.FieldWriteBlockBegin();
            ++depth;
        } else {
            file.FieldWriteEnd();
        }
    }
    return depth;
}

}  // namespace fuzz
