/*
 * Isolates the inflate work of a binary scene file in two steps. The first loads the file, checks
 * its header, picks the record word size from the version and walks the record tree, noting where
 * deflated arrays lie without inflating them. The second reads those byte ranges from the file
 * again and inflates them one after another. The list holds plain offsets and sizes, so it
 * outlives the walker's copy of the file but fits only while the file is unchanged.
 */
#include "compressed_arrays.h"

#include "bench/zev_array_element_size.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace peers_bench {

namespace {

// The parts add up to 20 + 2 + 1 + 4, and the first record starts right after them.
constexpr int kHeaderBytes = 27; // magic (20), 0x00 0x1A, byte order, version

// Goes from the highest byte down, so bytes 4C 1D with width 2 give 0x1D4C on a host of either
// byte order. The caller makes sure that width bytes are there.
uint64_t Load(const uint8_t* bytes, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// wordBytes must be set before Records runs, since it decides where each header field lies. Found
// arrays are appended in file order.
struct Walker {
    std::vector<uint8_t> file;
    int wordBytes = 4;
    std::vector<CompressedArray> arrays;

    // Three words (end offset, value count, value length) and one byte of name length: 13 bytes
    // with 4-byte words, 25 with 8-byte ones.
    int RecordHeaderBytes() const { return 3 * wordBytes + 1; }

    // The values of one record; false on bytes that make no sense.
    bool Values(uint64_t position, uint64_t count, uint64_t end)
    {
        for (uint64_t v = 0; v < count; ++v) {
            if (position + 1 > end)
                return false;
            const char code = static_cast<char>(file[position++]);
            // Bytes that follow the type code; the bounds test after the switch covers them for
            // every kind of value.
            uint64_t size = 0;
            switch (code) {
            case 'C':
            case 'Z':
                size = 1;
                break;
            case 'Y':
                size = 2;
                break;
            case 'I':
            case 'F':
                size = 4;
                break;
            case 'L':
            case 'D':
                size = 8;
                break;
            case 'S':
            case 'R':
                // The 4-byte length must itself lie inside the record before it can be read.
                if (position + 4 > end)
                    return false;
                size = 4 + Load(&file[position], 4);
                break;
            default: {
                // An element size of 0 is taken as an unknown code and ends the walk. Otherwise 12
                // bytes follow: element count, encoding and stored length.
                const int element = ZevArrayElementBytes(code);
                if (element == 0 || position + 12 > end)
                    return false;
                const uint64_t elements = Load(&file[position], 4);
                const uint32_t encoding = static_cast<uint32_t>(Load(&file[position + 4], 4));
                const uint32_t stored = static_cast<uint32_t>(Load(&file[position + 8], 4));
                if (encoding == 1 && stored > 0)
                    arrays.push_back({static_cast<int64_t>(position + 12), stored, elements * element});
                // Arrays in another encoding are not noted but are still stepped over by their
                // stored length.
                size = 12 + static_cast<uint64_t>(stored);
            }
            }
            position += size;
            if (position > end)
                return false;
        }
        return true;
    }

    // Records from position up to limit or a null record.
    bool Records(uint64_t position, uint64_t limit, int depth)
    {
        // Bounds the recursion, so deeply nested input cannot exhaust the stack.
        if (depth > 200)
            return false;
        const int header = RecordHeaderBytes();
        while (position + header <= limit) {
            const uint8_t* bytes = &file[position];
            const uint64_t end = Load(bytes, wordBytes);
            const uint64_t count = Load(bytes + wordBytes, wordBytes);
            const uint64_t length = Load(bytes + 2 * wordBytes, wordBytes);
            const uint8_t nameLength = bytes[3 * wordBytes];
            // The null record closes a list of nested records. It has to be caught before the
            // range test below, which would refuse an end of 0.
            if (end == 0)
                return true;
            const uint64_t values = position + header + nameLength;
            // An end past position makes each pass move forward, and an end within limit keeps a
            // nested record inside its parent.
            if (end <= position || end > limit || values + length > end)
                return false;
            if (!Values(values, count, values + length))
                return false;
            // What lies between the values and the record's end is nested records, walked with
            // that end as their limit.
            if (values + length < end && !Records(values + length, end, depth + 1))
                return false;
            position = end;
        }
        return true;
    }
};

} // namespace

std::vector<CompressedArray> FindCompressedArrays(const std::string& path)
{
    Walker walker;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return {};
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    // A size that could not be told leaves the buffer empty, and the header test below then
    // returns no arrays.
    walker.file.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const bool read = std::fread(walker.file.data(), 1, walker.file.size(), in) == walker.file.size();
    std::fclose(in);
    // The size test stands first, so the byte tests and the version load stay within the buffer.
    if (!read || walker.file.size() < kHeaderBytes || !memmem(walker.file.data(), 20, "ZEV Binary", 10) ||
        walker.file[20] != 0x00 || walker.file[21] != 0x1A || walker.file[22] != 0)
        return {};
    const uint32_t version = static_cast<uint32_t>(Load(&walker.file[23], 4));
    // Version 7400 has 4-byte words and 7500 has 8-byte ones.
    walker.wordBytes = version >= 7500 ? 8 : 4;
    // A walk that stops early keeps the arrays noted up to that point.
    walker.Records(kHeaderBytes, walker.file.size(), 0);
    return walker.arrays;
}

bool InflateArrays(const std::string& path, const std::vector<CompressedArray>& arrays, uint64_t& bytes)
{
    bytes = 0;
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        close(file);
        return false;
    }
    // The floor is the inflating alone: zlib skips its check value.
    inflateValidate(&stream, 0);
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    bool ok = true;
    for (const CompressedArray& array : arrays) {
        if (input.size() < array.stored)
            input.resize(array.stored);
        if (output.size() < array.inflated)
            output.resize(array.inflated);
        // Reads at an absolute offset, so no seek is needed; a short read counts as failure.
        if (pread(file, input.data(), array.stored, array.offset) != static_cast<ssize_t>(array.stored)) {
            ok = false;
            break;
        }
        // Also sets total_out back to 0, so the test below compares one array's size and not a
        // running sum.
        inflateReset(&stream);
        inflateValidate(&stream, 0);
        stream.next_in = input.data();
        stream.avail_in = array.stored;
        stream.next_out = output.data();
        // The array's own size, not the buffer's, which may be larger from an earlier array: data
        // that runs over its declared size then fails.
        stream.avail_out = static_cast<uInt>(array.inflated);
        // The whole stream must end in this one call and fill exactly the declared size.
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out != array.inflated) {
            ok = false;
            break;
        }
        bytes += array.inflated;
    }
    inflateEnd(&stream);
    close(file);
    return ok;
}

} // namespace peers_bench
