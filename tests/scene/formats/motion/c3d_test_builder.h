/*
 * Assembles complete C3D files in memory, so that a test can set or damage single bytes before
 * writing them to disk. Records come from the record functions as strings, are joined by the test
 * and stored in C3dTestFile, whose Bytes places them between header and point data and works out
 * the block numbers. Nothing checks the pieces against each other: the counts in the struct have
 * to match the data the test supplies.
 */
#pragma once

// Small Intel-format C3D files built byte by byte for the tests: a header
// block, a parameter section from records, and a data section.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Low byte first. Only the low 16 bits are kept, so negative values come out in two's complement.
inline void AppendC3dWord(std::string& bytes, int value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// Copies the float as it lies in memory, which is Intel order on a little-endian host.
inline void AppendC3dFloat(std::string& bytes, float value)
{
    char raw[4];
    std::memcpy(raw, &value, 4);
    bytes.append(raw, 4);
}

// One record: dimensions in file order (first the fastest varying).
inline std::string C3dRecord(const std::string& name, int group, int type, const std::vector<int>& dimensions,
                             const std::string& data)
{
    std::string body;
    body += static_cast<char>(type);
    body += static_cast<char>(dimensions.size());
    for (int dimension : dimensions)
        body += static_cast<char>(dimension);
    body += data;
    // An empty description: its length byte alone.
    body += '\0';
    std::string record;
    record += static_cast<char>(name.size());
    record += static_cast<char>(group);
    record += name;
    // The offset counts from its own first byte, hence the 2. A scalar word has a body of 1 + 1 +
    // 2 + 1 = 5 bytes and an offset of 7.
    AppendC3dWord(record, static_cast<int>(body.size()) + 2);
    return record + body;
}

inline std::string C3dGroupRecord(const std::string& name, int number)
{
    std::string record;
    record += static_cast<char>(name.size());
    // A negative number marks a group; parameters carry the same number as a positive value.
    record += static_cast<char>(-number);
    record += name;
    AppendC3dWord(record, 3);
    record += '\0';
    return record;
}

inline std::string C3dTextRecord(const std::string& name, int group, const std::vector<std::string>& rows, int length)
{
    std::string data;
    // Rows are padded with spaces or cut to exactly the given length.
    for (const std::string& row : rows)
        data += (row + std::string(static_cast<size_t>(length), ' ')).substr(0, static_cast<size_t>(length));
    // A single row is written as a plain string with one dimension, without a row count.
    if (rows.size() == 1)
        return C3dRecord(name, group, -1 & 0xFF, {length}, data);
    return C3dRecord(name, group, 0xFF, {length, static_cast<int>(rows.size())}, data);
}

struct C3dTestFile {
    int points = 1;
    int analog = 0;
    int first = 1;
    int last = 1;
    float scale = 0.1f;
    float rate = 30.0f;
    std::string records;
    std::string data;

    std::string Bytes() const
    {
        std::string section;
        section += '\x01';
        section += '\x50';
        std::string body = records;
        body += '\0';
        body += '\0';
        // Rounds up to whole blocks, counting the four leading bytes: with no records, (4 + 2 +
        // 511) / 512 = 1.
        const int parameterBlocks = static_cast<int>((4 + body.size() + 511) / 512);
        section += static_cast<char>(parameterBlocks);
        section += static_cast<char>(84);
        section += body;
        section.resize(static_cast<size_t>(parameterBlocks) * 512, '\0');
        // Blocks count from 1 and the header is block 1, so one parameter block puts the data at
        // block 3.
        const int dataStart = 2 + parameterBlocks;

        std::string header;
        header += '\x02';
        header += '\x50';
        AppendC3dWord(header, points);
        AppendC3dWord(header, analog);
        AppendC3dWord(header, first);
        AppendC3dWord(header, last);
        AppendC3dWord(header, 0);
        AppendC3dFloat(header, scale);
        AppendC3dWord(header, dataStart);
        AppendC3dWord(header, 1);
        AppendC3dFloat(header, rate);
        header.resize(298, '\0');
        AppendC3dWord(header, 12345);
        AppendC3dWord(header, 0);
        header.resize(512, '\0');
        return header + section + data;
    }
};

// One integer point: x, y, z and the residual/camera word.
inline std::string C3dIntegerPoint(int x, int y, int z, bool valid = true)
{
    std::string bytes;
    AppendC3dWord(bytes, x);
    AppendC3dWord(bytes, y);
    AppendC3dWord(bytes, z);
    // 0x8000 sets the word's sign bit, and a negative fourth word marks the point invalid.
    AppendC3dWord(bytes, valid ? 0 : 0x8000);
    return bytes;
}
