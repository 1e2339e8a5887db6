/*
 * Declares a sample whose starting values are already a full set of scalar, text and object
 * fields, so a default one can be written as it stands. Make adds the raw bytes and, if asked, the
 * arrays; Write and Read move it through a field file, and operator== tells whether anything
 * changed.
 */
#pragma once

// A field tree using every write form of the field file, written and read
// back by schema, so a file can be rewritten from what was read.

#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZevFieldSample {
    char characters[3] = {'x', '"', '\n'};
    bool flag = true;
    int8_t byte = -5;
    uint8_t ubyte = 250;
    int16_t shortValue = -1234;
    uint16_t ushortValue = 60000;
    int32_t intValue = -7;
    // Above 2147483647, so handling it as signed would make it negative.
    uint32_t uintValue = 4000000000u;
    int64_t int64Value = -1000000000000LL;
    uint64_t uint64Value = 18000000000000000000ULL;
    float floats[3] = {0.5f, 3.0f, 0.00125f};
    double doubles[3] = {0.1, 1e300, -2.5};
    int64_t ticks = 46186158000LL * 3;
    char letter = 'q';
    int64_t spanStart = -46186158000LL;
    int64_t spanStop = 46186158000LL * 250;
    std::string label = "a \"label\"";
    float floatQuad[4] = {1.0f, -0.5f, 0.000244f, 3.25f};
    // The -0.0 equals 0.0 under ==, so only a comparison of bytes notices a lost sign.
    double doubleQuad[4] = {1e-300, -0.0, 123456789.125, 0.3};
    std::string strings[3] = {"plain", "Model::Cube", "quote\" and\nnewline\rcr"};
    std::vector<uint8_t> raw;
    std::vector<std::string> children = {"first", "second", "third"};
    // Arrays: ZEV 7 mode only.
    bool arrays = false;
    std::vector<int8_t> chars;
    std::vector<uint8_t> uchars;
    std::vector<int16_t> shorts;
    std::vector<uint16_t> ushorts;
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<int64_t> int64s;
    std::vector<uint64_t> uint64s;
    std::vector<float> floatArray;
    std::vector<double> doubleArray;
    // Bytes, because std::vector<bool> offers no pointer to its elements.
    std::vector<uint8_t> bools;

    static ZevFieldSample Make(bool withArrays);
    void Write(ZevStreamFieldFile& file) const;
    static ZevFieldSample Read(ZevStreamFieldFile& file, bool withArrays);
    bool operator==(const ZevFieldSample& other) const;
};
