#pragma once

// How the data of each chunk id is laid out: the record kind, and for value
// records the fields in file order with their place in the record.

#include <cstddef>
#include <cstdint>

enum class ThreeDsLayoutKind : uint8_t {
    Container,
    Values,
    Text,
    XDataText,
    ParentName,
    RawBlock,
    PointArray,
    PointFlagArray,
    FaceArray,
    MatGroup,
    TexVerts,
    SmoothGroup,
    BoxMap,
    Viewport,
    KfHdr,
    NodeHdr,
    Track,
    Unlisted,
};

enum class ThreeDsFieldType : uint8_t { U8, I16, U16, I32, U32, F32 };

struct ThreeDsLayoutField {
    ThreeDsFieldType type;
    uint16_t offset;
};

struct ThreeDsLayout {
    ThreeDsLayoutKind kind;
    // Record bytes (value records and fixed records).
    uint16_t recordSize;
    uint8_t fieldCount;
    const ThreeDsLayoutField* fields;
};

const ThreeDsLayout& ThreeDsLayoutOf(uint32_t id);
uint32_t ThreeDsFieldSize(ThreeDsFieldType type);
