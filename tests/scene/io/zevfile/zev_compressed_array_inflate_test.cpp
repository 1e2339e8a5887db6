// The one-call inflate of a stored array into its own memory, checked
// against the general staged inflate (what it accepts and what it gives,
// byte for byte), and the check value it compares against zlib's; streams
// kept from array to array give what new ones give, failures included.
#include "scene/io/zevfile/zev_adler32.h"
#include "scene/io/zevfile/zev_compressed_array_stream.h"
#include "scene/io/zevfile/zev_field_values.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& plain, int level)
{
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(plain.size())));
    uLongf size = out.size();
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// What the staged path accepts (the whole input, exactly `size` bytes out)
// and what it gives.
struct InflateOutcome {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

InflateOutcome StagedInflate(const std::vector<uint8_t>& stored, int64_t size)
{
    InflateOutcome outcome;
    outcome.bytes.assign(static_cast<size_t>(size), 0xA5);
    CompressedArrayStream inflater;
    CompressedArrayStream::MemorySink sink(outcome.bytes.data(), size);
    const int64_t consumed =
        inflater.Inflate(sink, stored.data(), static_cast<int64_t>(stored.size()));
    outcome.ok = consumed == static_cast<int64_t>(stored.size()) && sink.GetWritten() == size;
    return outcome;
}

InflateOutcome OneCallInflate(const std::vector<uint8_t>& stored, int64_t size)
{
    InflateOutcome outcome;
    outcome.bytes.assign(static_cast<size_t>(size), 0xA5);
    CompressedArrayStream inflater;
    outcome.ok = inflater.InflateExactly(outcome.bytes.data(), size, stored.data(),
                                         static_cast<int64_t>(stored.size()));
    return outcome;
}

// Both paths agree on acceptance, and on every byte when they accept.
void ExpectSameInflate(const std::vector<uint8_t>& stored, int64_t size, const char* what)
{
    const InflateOutcome staged = StagedInflate(stored, size);
    const InflateOutcome direct = OneCallInflate(stored, size);
    EXPECT_EQ(direct.ok, staged.ok) << what << " (" << stored.size() << " stored, " << size << " out)";
    if (staged.ok && direct.ok) {
        EXPECT_EQ(direct.bytes, staged.bytes) << what;
    }
}

// Array contents of several kinds: random bytes, repeated vectors (the long
// matches of a mesh's normals), and small ramps.
std::vector<uint8_t> ArrayBytes(size_t size, int kind, std::mt19937& random)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        if (kind == 0)
            bytes[i] = static_cast<uint8_t>(random());
        else if (kind == 1)
            bytes[i] = static_cast<uint8_t>((i % 24) < 16 ? 0 : 0x3F + (i % 3));
        else
            bytes[i] = static_cast<uint8_t>((i / 4) ^ (i % 7 == 0 ? random() & 3 : 0));
    }
    return bytes;
}

TEST(ZevCompressedArrayInflate, CheckValueMatchesZlibAcrossRunAndBlockEdges)
{
    std::mt19937 random(41);
    const size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 5535, 5536, 5537, 5551, 5552, 5553, 5567, 5568,
                            11072, 11104, 11105, 65536, 100003};
    for (size_t size : sizes) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        EXPECT_EQ(ZevAdler32(1, bytes.data(), size), adler32_z(1, bytes.data(), size)) << size;
        EXPECT_EQ(ZevAdler32Narrow(1, bytes.data(), size), adler32_z(1, bytes.data(), size)) << size;
        // Continued from any reachable value, and in pieces.
        const uint32_t start = ((random() % 65521) << 16) | (random() % 65521);
        EXPECT_EQ(ZevAdler32(start, bytes.data(), size), adler32_z(start, bytes.data(), size)) << size;
        const size_t half = size / 3;
        EXPECT_EQ(ZevAdler32(ZevAdler32(1, bytes.data(), half), bytes.data() + half, size - half),
                  adler32_z(1, bytes.data(), size))
            << size;
    }
    // The largest sums a run can reach: every byte 0xFF, from the largest
    // starting sums.
    const std::vector<uint8_t> full(1 << 20, 0xFF);
    const uint32_t largest = (65520u << 16) | 65520u;
    for (size_t size : {size_t(5536), size_t(5552), size_t(5552 * 2 + 7), size_t(5536 * 3 + 31), full.size()}) {
        EXPECT_EQ(ZevAdler32(largest, full.data(), size), adler32_z(largest, full.data(), size)) << size;
        EXPECT_EQ(ZevAdler32Narrow(largest, full.data(), size), adler32_z(largest, full.data(), size)) << size;
    }
    // A value zlib itself never gives is still reduced as zlib does.
    EXPECT_EQ(ZevAdler32(0xFFFFFFFFu, full.data(), 100), adler32_z(0xFFFFFFFFu, full.data(), 100));
}

TEST(ZevCompressedArrayInflate, OneCallGivesTheStagedBytesAroundBufferEdges)
{
    std::mt19937 random(7);
    // Sizes around the staging buffer and zlib's window, for every element
    // width (the inflate does not see the type: its sizes do).
    const int64_t sizes[] = {1, 8, 1023, 1024, 32767, 32768, 32769, 65535, 65536, 65537, 131071, 131072, 131080,
                             1 << 20};
    for (int64_t size : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            const std::vector<uint8_t> plain = ArrayBytes(static_cast<size_t>(size), kind, random);
            for (int level : {0, 1, 6, 9}) {
                const std::vector<uint8_t> stored = Deflated(plain, level);
                const InflateOutcome direct = OneCallInflate(stored, size);
                ASSERT_TRUE(direct.ok) << size << " kind " << kind << " level " << level;
                EXPECT_EQ(direct.bytes, plain);
                ExpectSameInflate(stored, size, "whole");
                // A size off by one either way is refused by both.
                ExpectSameInflate(stored, size - 1, "one short");
                ExpectSameInflate(stored, size + 1, "one over");
            }
        }
    }
}

TEST(ZevCompressedArrayInflate, DamagedStreamsAreRefusedAsTheStagedPathRefusesThem)
{
    std::mt19937 random(3);
    const std::vector<uint8_t> plain = ArrayBytes(70000, 2, random);
    const std::vector<uint8_t> stored = Deflated(plain, 6);
    const int64_t size = static_cast<int64_t>(plain.size());
    // Cut anywhere: header, body, check value.
    for (size_t keep : {size_t(0), size_t(1), size_t(2), size_t(6), stored.size() / 2, stored.size() - 5,
                        stored.size() - 4, stored.size() - 1}) {
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(OneCallInflate(cut, size).ok) << keep;
        if (!cut.empty())
            ExpectSameInflate(cut, size, "cut");
    }
    // A byte too many after the stream.
    std::vector<uint8_t> longer = stored;
    longer.push_back(0);
    EXPECT_FALSE(OneCallInflate(longer, size).ok);
    ExpectSameInflate(longer, size, "trailing byte");
    // Any byte changed: the header check, the data, the check value.
    for (size_t at = 0; at < stored.size(); at += (at < 8 || at + 8 > stored.size()) ? 1 : 97) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> changed = stored;
            changed[at] ^= flip;
            ExpectSameInflate(changed, size, "changed byte");
        }
    }
    // Only the check value wrong: the data inflate, the array does not.
    std::vector<uint8_t> wrongCheck = stored;
    wrongCheck.back() ^= 1;
    EXPECT_FALSE(OneCallInflate(wrongCheck, size).ok);
    EXPECT_FALSE(StagedInflate(wrongCheck, size).ok);
    // The staged path reports a wrong check value as zlib did: everything
    // consumed, and failed.
    {
        std::vector<uint8_t> out(static_cast<size_t>(size));
        CompressedArrayStream inflater;
        CompressedArrayStream::MemorySink sink(out.data(), size);
        EXPECT_EQ(inflater.Inflate(sink, wrongCheck.data(), static_cast<int64_t>(wrongCheck.size())),
                  -static_cast<int64_t>(wrongCheck.size()) - 1);
        EXPECT_EQ(out, plain);
    }
    // A preset dictionary is asked for: refused.
    std::vector<uint8_t> withDictionary = stored;
    const unsigned flags = (withDictionary[1] | 0x20u) & 0xE0u;
    withDictionary[1] = static_cast<uint8_t>(flags + (31 - (withDictionary[0] * 256u + flags) % 31) % 31);
    EXPECT_FALSE(OneCallInflate(withDictionary, size).ok);
    ExpectSameInflate(withDictionary, size, "dictionary");
}

// A stored array value of the given element width, plain or deflated, read
// through the field: the bytes it hands out, or nothing.
std::vector<uint8_t> ReadStoredArray(const std::vector<uint8_t>& plain, int elementSize, bool deflate,
                                     uint32_t count)
{
    const std::vector<uint8_t> data = deflate ? Deflated(plain, 6) : plain;
    std::vector<uint8_t> list(13);
    list[0] = elementSize == 8 ? 'd' : elementSize == 4 ? 'i' : elementSize == 2 ? 'h' : 'b';
    const uint32_t length = static_cast<uint32_t>(data.size());
    std::memcpy(list.data() + 1, &count, 4);
    list[5] = deflate ? 1 : 0;
    std::memcpy(list.data() + 9, &length, 4);
    list.insert(list.end(), data.begin(), data.end());
    ZevField field;
    if (!field.ParseBinaryValues(1, static_cast<uint32_t>(list.size()), list.data(), false, false))
        return {};
    int read = 0;
    const void* values = nullptr;
    if (!field.GetArray(0, false, nullptr, elementSize, [](const char*, void*) {}, read, values) || read <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(values);
    return std::vector<uint8_t>(bytes, bytes + static_cast<size_t>(read) * static_cast<size_t>(elementSize));
}

TEST(ZevCompressedArrayInflate, DeflatedArraysOfEveryWidthReadAsTheirPlainForm)
{
    std::mt19937 random(11);
    for (int elementSize : {1, 2, 4, 8}) {
        for (uint32_t count : {1u, 255u, 8192u, 65536u / elementSize + 1, 300000u / elementSize}) {
            const std::vector<uint8_t> plain =
                ArrayBytes(static_cast<size_t>(count) * elementSize, static_cast<int>(count % 3), random);
            const std::vector<uint8_t> read = ReadStoredArray(plain, elementSize, true, count);
            EXPECT_EQ(read, plain) << elementSize << " x " << count;
            EXPECT_EQ(ReadStoredArray(plain, elementSize, false, count), plain);
            // One element more or fewer than the stream holds: nothing.
            EXPECT_TRUE(ReadStoredArray(plain, elementSize, true, count + 1).empty());
            if (count > 1) {
                EXPECT_TRUE(ReadStoredArray(plain, elementSize, true, count - 1).empty());
            }
        }
    }
}

// A sink that takes only so many bytes.
class ShortSink : public CompressedArrayStream::Sink {
public:
    explicit ShortSink(int64_t room) : mRoom(room) {}
    int64_t Write(const void*, int64_t n) override
    {
        const int64_t taken = n < mRoom ? n : mRoom;
        mRoom -= taken;
        return taken;
    }

private:
    int64_t mRoom;
};

std::vector<uint8_t> Compressed(CompressedArrayStream& arrays, const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(plain.size())) + 64);
    CompressedArrayStream::MemorySink sink(out.data(), static_cast<int64_t>(out.size()));
    const int64_t size = arrays.Compress(sink, plain.data(), static_cast<int64_t>(plain.size()), 1, 0, 1);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return out;
}

TEST(ZevCompressedArrayInflate, KeptStreamsGiveWhatNewOnesGiveAfterFailures)
{
    std::mt19937 random(29);
    CompressedArrayStream kept;
    kept.SetKeepStreams(true);
    for (int round = 0; round < 40; ++round) {
        const int64_t size = 1024 + static_cast<int64_t>(random() % 90000);
        const std::vector<uint8_t> plain = ArrayBytes(static_cast<size_t>(size), round % 3, random);
        const int level = round % 5 == 4 ? 9 : 3;

        // Deflate: the bytes of a new compressor, at the level asked for,
        // also after a compressor was dropped part way (its sink full).
        CompressedArrayStream fresh;
        fresh.SetLevel(level);
        kept.SetLevel(level);
        if (round % 4 == 1) {
            ShortSink full(static_cast<int64_t>(random() % 200));
            EXPECT_LE(kept.Compress(full, plain.data(), size, 1, 0, 1), 0);
        }
        const std::vector<uint8_t> stored = Compressed(kept, plain);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored, Compressed(fresh, plain)) << round;

        // Inflate, both ways, after damage of some kind left a stream in
        // the middle of a block, failed, or short of its end.
        std::vector<uint8_t> damaged = stored;
        switch (round % 4) {
        case 0:
            damaged[2] = 0x07;
            break;
        case 1:
            damaged[damaged.size() / 2] ^= 0x5A;
            break;
        case 2:
            damaged.resize(damaged.size() / 2);
            break;
        default:
            damaged.back() ^= 1;
            break;
        }
        // (A changed byte can still leave a stream that inflates to the
        // same bytes: whatever a new stream makes of it, a kept one does.)
        std::vector<uint8_t> out(static_cast<size_t>(size));
        const bool accepted = OneCallInflate(damaged, size).ok;
        EXPECT_TRUE(accepted == false || round % 4 == 1) << round;
        EXPECT_EQ(kept.InflateExactly(out.data(), size, damaged.data(), static_cast<int64_t>(damaged.size())),
                  accepted)
            << round;
        std::fill(out.begin(), out.end(), 0);
        ASSERT_TRUE(kept.InflateExactly(out.data(), size, stored.data(), static_cast<int64_t>(stored.size())))
            << round;
        EXPECT_EQ(out, plain);

        CompressedArrayStream::MemorySink refused(out.data(), size);
        EXPECT_EQ(kept.Inflate(refused, damaged.data(), static_cast<int64_t>(damaged.size())) > 0, accepted) << round;
        std::fill(out.begin(), out.end(), 0);
        CompressedArrayStream::MemorySink sink(out.data(), size);
        EXPECT_EQ(kept.Inflate(sink, stored.data(), static_cast<int64_t>(stored.size())),
                  static_cast<int64_t>(stored.size()))
            << round;
        EXPECT_EQ(out, plain);
        // An inflate that stopped at a full sink leaves nothing either.
        std::vector<uint8_t> small(100);
        CompressedArrayStream::MemorySink tooSmall(small.data(), 100);
        EXPECT_LT(kept.Inflate(tooSmall, stored.data(), static_cast<int64_t>(stored.size())), 0);
        if (round % 8 == 7)
            kept.ReleaseStreams();
    }
    // One begun by hand while another is open is still refused.
    CompressedArrayStream::Decompressor* open = kept.BeginInflate();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(kept.BeginInflate(), nullptr);
    kept.EndInflate(open);
    CompressedArrayStream::Compressor* writing = kept.BeginDeflate();
    ASSERT_NE(writing, nullptr);
    EXPECT_EQ(kept.BeginDeflate(), nullptr);
    kept.AbortDeflate(writing);
}

} // namespace
