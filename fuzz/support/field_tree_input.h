#pragma once

// Field trees built from fuzz input for the targets that read curves and
// curve nodes out of field files. Records follow each other until the bytes
// end: a name byte (low 4 bits index the target's 15 names; 15 closes the
// open child block), a value-count byte (masked by the target), that many
// values each led by a type byte (bit 7 opens the field's child block after
// the values; the target writes the value itself). Missing bytes read as 0.

#include <cstddef>
#include <cstdint>

namespace fuzz {

class LittleEndianBytes {
public:
    LittleEndianBytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool More() const { return mAt < mSize; }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    uint64_t Word(int bytes)
    {
        uint64_t word = 0;
        for (int i = 0; i < bytes; ++i)
            word |= static_cast<uint64_t>(Byte()) << (8 * i);
        return word;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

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
