// Array values: when they are compressed, how strided and big-endian data
// is written, and which stored arrays read as empty.
#include "scene/io/zevfile/zev_array_item_source.h"
#include "scene/io/zevfile/zev_compressed_array_stream.h"
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "tests/scene/core/failing_hooks.h"
#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The array header that follows the code byte of the value of the named
// field: count, encoding byte, stored length.
struct StoredArrayHeader {
    uint32_t count = 0;
    // Neither of the two encodings the tests expect (0 raw, 1 deflated), so a field that was not
    // found cannot pass for a raw array.
    uint8_t encoding = 0xFF;
    uint32_t length = 0;
    size_t dataAt = 0;
};

// Finds a field by its stored name, which is preceded by a byte with its length: "Raw255" is
// searched as 06 and then the six letters. The first match counts, so a name must not turn up
// earlier in the file in that form. The numbers are copied in the byte order of the host. If
// nothing matches, the defaults come back.
StoredArrayHeader FindArrayHeader(const std::string& bytes, const std::string& name, bool wide)
{
    StoredArrayHeader header;
    const size_t at = bytes.find(std::string(1, static_cast<char>(name.size())) + name);
    if (at == std::string::npos)
        return header;
    (void)wide;
    // Skips the length byte, the name and the code byte. From there the count is at 0, the
    // encoding at 4, the length at 8 and the data at 12; bytes 5 to 7 are not looked at.
    const size_t value = at + 1 + name.size() + 1;
    std::memcpy(&header.count, bytes.data() + value, 4);
    header.encoding = static_cast<uint8_t>(bytes[value + 4]);
    std::memcpy(&header.length, bytes.data() + value + 8, 4);
    header.dataAt = value + 12;
    return header;
}

TEST(ZevFieldFileArrays, CompressionStartsAtTheMinimumSize)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("arrays.zev");
    // One element makes the difference: 255 ints are 1020 bytes and stay raw, 256 ints are 1024
    // bytes and are deflated.
    std::vector<int32_t> values(256);
    for (int i = 0; i < 256; ++i)
        values[static_cast<size_t>(i)] = i * 3;
    ZevTestFileForm form;
    form.compression = true;
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [&](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Raw255");
                                   file.FieldWriteArrayInt(255, values.data());
                                   file.FieldWriteEnd();
                                   file.FieldWriteBegin("Packed256");
                                   file.FieldWriteArrayInt(256, values.data());
                                   file.FieldWriteEnd();
                               }),
              "");
    const std::string bytes = ScratchFolder::ReadFile(path);
    const StoredArrayHeader raw = FindArrayHeader(bytes, "Raw255", false);
    EXPECT_EQ(raw.count, 255u);
    EXPECT_EQ(raw.encoding, 0);
    EXPECT_EQ(raw.length, 1020u);
    const StoredArrayHeader packed = FindArrayHeader(bytes, "Packed256", false);
    EXPECT_EQ(packed.count, 256u);
    EXPECT_EQ(packed.encoding, 1);
    ASSERT_LT(packed.length, 1024u);
    // The stored length is the whole deflate stream.
    std::vector<int32_t> inflated(256);
    // On input this is the room in the output, on return the size written. Z_OK needs a complete
    // stream, so a stored length that is too short would fail here.
    uLongf size = 1024;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(bytes.data() + packed.dataAt), packed.length),
              Z_OK);
    EXPECT_EQ(inflated, values);

    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    for (const char* name : {"Raw255", "Packed256"}) {
        ASSERT_TRUE(file.FieldReadBegin(name));
        int count = 0;
        const int32_t* data = file.FieldReadArrayInt(count);
        ASSERT_EQ(count, name[0] == 'R' ? 255 : 256);
        EXPECT_EQ(std::vector<int32_t>(data, data + count),
                  std::vector<int32_t>(values.begin(), values.begin() + count));
        file.FieldReadEnd();
    }
}

TEST(ZevFieldFileArrays, StridedItemsWriteTheirComponentsOnly)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("strided.zev");
    // Four floats per item, of which three are written; 40000 items fill the
    // write buffer more than once, so items are gathered across its flushes.
    for (const int itemCount : {500, 40000}) {
        std::vector<float> items;
        // Item 2 is 20, 21, 22, -99. No expected value is negative, so a fourth component that
        // slipped into the file shows up as wrong. The largest value, 399992, is exact in a float,
        // which permits comparing with !=.
        for (int i = 0; i < itemCount; ++i)
            for (int c = 0; c < 4; ++c)
                items.push_back(c == 3 ? -99.0f : static_cast<float>(i * 10 + c));
        for (const bool compression : {false, true}) {
            ZevTestFileForm form;
            form.compression = compression;
            ASSERT_EQ(WriteZevTestFile(path, form,
                                       [&](ZevStreamFieldFile& file) {
                                           file.FieldWriteBegin("Points");
                                           // Three components are taken from each item, and items
                                           // begin 16 bytes apart.
                                           file.FieldWriteArrayFloat(itemCount, items.data(), 3, 16);
                                           file.FieldWriteEnd();
                                       }),
                      "");
            const StoredArrayHeader header = FindArrayHeader(ScratchFolder::ReadFile(path), "Points", false);
            // The stored count is in elements, not items: 500 items give 1500 elements and, when
            // raw, 6000 bytes.
            EXPECT_EQ(header.count, 3u * itemCount);
            EXPECT_EQ(header.encoding, compression ? 1 : 0);
            if (!compression) {
                EXPECT_EQ(header.length, 12u * itemCount);
            }
            ZevStreamFieldFile file;
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenFile(path.c_str()));
            ASSERT_TRUE(file.FieldReadBegin("Points"));
            int count = 0;
            const float* data = file.FieldReadArrayFloat(count);
            ASSERT_EQ(count, 3 * itemCount);
            int wrong = 0;
            // What is read back is packed, so component c of item i is at 3 * i + c and no longer
            // at 4 * i + c.
            for (int i = 0; i < itemCount; ++i)
                for (int c = 0; c < 3; ++c)
                    wrong += data[3 * i + c] != static_cast<float>(i * 10 + c) ? 1 : 0;
            EXPECT_EQ(wrong, 0) << itemCount << (compression ? " compressed" : " raw");
        }
    }
}

// Ints i * 7 - 3, every fifth one complemented, handed out in runs; each
// run must begin where the last ended.
class ComplementingIntSourceForTest : public ZevArrayItemSource {
public:
    // Item 4 is 4 * 7 - 3 = 25, complemented to -26. The writer can only get such values by
    // calling the source, as no array with them exists.
    static int32_t ValueAt(int64_t i)
    {
        const int32_t value = static_cast<int32_t>(i * 7 - 3);
        return i % 5 == 4 ? ~value : value;
    }
    void Gather(void* to, int64_t first, int64_t count) override
    {
        // Once false, this stays false, so a gap, an overlap or a second pass over the items is
        // still visible after the last run. The first run has to begin at 0, where next starts.
        inOrder = inOrder && first == next;
        next = first + count;
        ++runs;
        for (int64_t i = 0; i < count; ++i) {
            const int32_t value = ValueAt(first + i);
            // Offsets count from the beginning of this run, not of the array, and memcpy makes no
            // demand on the alignment of the target.
            std::memcpy(static_cast<uint8_t*>(to) + i * 4, &value, 4);
        }
    }
    int64_t next = 0;
    int runs = 0;
    bool inOrder = true;
};

// Writes count items the source gathers, raw, deflated and as text, and
// reads them back through check(data, elements): the raw form gathers
// them run by run across the write buffer's flushes (counts past
// manyRuns), the others whole.
template <typename Source, typename Write, typename Read>
void ExpectGatheredArrays(const char* fileName, std::initializer_list<int> counts, int manyRuns, int components,
                          Write write, Read read)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub(fileName);
    struct Form {
        const char* name;
        bool binary;
        bool compression;
        bool gatheredInRuns;
    };
    for (const Form& shape : {Form{"raw", true, false, true}, Form{"deflated", true, true, false},
                              Form{"ascii", false, false, false}}) {
        for (const int count : counts) {
            ZevTestFileForm form;
            form.binary = shape.binary;
            form.compression = shape.compression;
            // A new source for every file, since its run counter and expected position must start
            // from zero.
            Source source;
            ASSERT_EQ(WriteZevTestFile(path, form,
                                       [&](ZevStreamFieldFile& file) {
                                           // The fields on either side show that the array leaves
                                           // the file in step: After is found only if the length
                                           // stored for the gathered field is right.
                                           file.FieldWriteNamedInt("Before", 5);
                                           file.FieldWriteBegin("Gathered");
                                           write(file, count, source);
                                           file.FieldWriteEnd();
                                           file.FieldWriteNamedInt("After", 6);
                                       }),
                      "");
            const std::string where = std::string(shape.name) + " " + std::to_string(count);
            // Together these two show that each item was asked for exactly once: runs that join up
            // from 0 and end at count leave nothing out.
            EXPECT_TRUE(source.inOrder) << where;
            EXPECT_EQ(source.next, count) << where;
            // A small array may fit in one run, so more than one is demanded only past manyRuns,
            // and only of the raw form.
            if (shape.gatheredInRuns && count > manyRuns) {
                EXPECT_GT(source.runs, 1) << where;
            }
            ZevStreamFieldFile file;
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenFile(path.c_str())) << where;
            ASSERT_TRUE(file.FieldReadBegin("Gathered")) << where;
            // The callback returns how many elements are wrong. It is given elements, not items:
            // 100000 triples are 300000 doubles.
            EXPECT_EQ(read(file, count * components), 0) << where;
            file.FieldReadEnd();
            EXPECT_EQ(file.FieldReadNamedInt("After", 0), 6) << where;
        }
    }
}

TEST(ZevFieldFileArrays, GatheredIntsComeOutAsTheSourceGivesThem)
{
    // 300000 ints fill the write buffer several times over.
    ExpectGatheredArrays<ComplementingIntSourceForTest>(
        "gathered.zev", {3, 300000}, 100000, 1,
        [](ZevStreamFieldFile& file, int count, ZevArrayItemSource& source) {
            file.FieldWriteArrayIntGathered(count, source);
        },
        [](ZevStreamFieldFile& file, int elements) {
            int read = 0;
            const int32_t* data = file.FieldReadArrayInt(read);
            // A wrong count is an error by itself, or a short array whose elements all match would
            // pass. The loop runs to the count the file reported, so it does not read past the
            // data.
            int wrong = read == elements ? 0 : 1;
            for (int i = 0; i < read; ++i)
                wrong += data[i] != ComplementingIntSourceForTest::ValueAt(i) ? 1 : 0;
            return wrong;
        });
}

// Triples of doubles (item i holds i / 2, -i, c), gathered run by run.
class TripleSourceForTest : public ZevArrayItemSource {
public:
    // Item 3 is 1.5, -3, 2. The three components follow different rules, so exchanged components
    // or items are noticed.
    static double ValueAt(int64_t i, int c) { return c == 0 ? i * 0.5 : c == 1 ? -static_cast<double>(i) : c; }
    // Here first and count are in triples. Component 2 of the second item in a run goes to byte (1
    // * 3 + 2) * 8 = 40.
    void Gather(void* to, int64_t first, int64_t count) override
    {
        inOrder = inOrder && first == next;
        next = first + count;
        ++runs;
        for (int64_t i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                const double value = ValueAt(first + i, c);
                std::memcpy(static_cast<uint8_t*>(to) + (i * 3 + c) * 8, &value, 8);
            }
        }
    }
    int64_t next = 0;
    int runs = 0;
    bool inOrder = true;
};

TEST(ZevFieldFileArrays, GatheredDoubleTriplesComeOutAsTheSourceGivesThem)
{
    ExpectGatheredArrays<TripleSourceForTest>(
        "gathered_doubles.zev", {1, 100000}, 50000, 3,
        [](ZevStreamFieldFile& file, int count, ZevArrayItemSource& source) {
            file.FieldWriteArrayDoubleGathered(count, 3, source);
        },
        [](ZevStreamFieldFile& file, int elements) {
            int read = 0;
            const double* data = file.FieldReadArrayDouble(read);
            int wrong = read == elements ? 0 : 1;
            for (int i = 0; i < read; ++i)
                wrong += data[i] != TripleSourceForTest::ValueAt(i / 3, i % 3) ? 1 : 0;
            return wrong;
        });
}

// A field file implementation writing to memory, for the forms the public
// writer never takes (big-endian files).
struct MemoryWriterForTest {
    // impl keeps a pointer to this status, so it is declared first and thereby destroyed last.
    ZevStatus status;
    ZevFieldFileImpl32 impl;
    uint8_t* block = nullptr;
    MemoryWriterForTest(bool bigEndian, bool compression)
    {
        // The stream starts empty on a small block and has to grow as arrays are written. The
        // block may move then, so Bytes and the destructor ask the stream for its present buffer
        // and do not use this pointer.
        block = static_cast<uint8_t*>(ZevMalloc(16));
        impl.mStatus = &status;
        impl.mOwnStream = new ZevFieldStream();
        impl.mOwnStream->OpenMemory(block, 0);
        impl.mStream = impl.mOwnStream;
        // No file is opened here, so the state the writer needs is set by hand; the byte order is
        // the one thing that goes beyond the public writer.
        impl.mOpenMode = ZevFieldFileImpl::eWrite;
        impl.mBigEndian = bigEndian;
        impl.mZev7Mode = true;
        impl.mCompression = compression;
        impl.mValueCounter = 1;
    }
    std::string Bytes()
    {
        void* buffer = nullptr;
        impl.mOwnStream->GetMemoryBuffer(&buffer);
        return std::string(static_cast<const char*>(buffer), static_cast<size_t>(impl.mOwnStream->GetSize()));
    }
    ~MemoryWriterForTest()
    {
        // The pointer is fetched while the stream is still open, and the memory is freed only
        // after Close, so the stream never holds a freed buffer.
        void* buffer = nullptr;
        impl.mOwnStream->GetMemoryBuffer(&buffer);
        impl.mOwnStream->Close();
        ZevFree(buffer);
    }
};

TEST(ZevFieldFileArrays, BigEndianArraysSwapEveryElement)
{
    MemoryWriterForTest writer(true, false);
    const int16_t values[2] = {1, 2};
    writer.impl.WriteArray(2, values, 1, 0, 0);
    // In order: the code byte h, count 2, encoding 0 with three zero bytes, length 4, then the
    // shorts 1 and 2, each number with its highest byte first. The explicit 17 is needed because
    // the literal contains zero bytes.
    EXPECT_EQ(writer.Bytes(), std::string("h\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x04\x00\x01\x00\x02", 17));

    MemoryWriterForTest packed(true, true);
    std::vector<int32_t> triples(3000);
    for (int i = 0; i < 3000; ++i)
        triples[static_cast<size_t>(i)] = i;
    packed.impl.WriteArray(1000, triples.data(), 3, 0, 0);
    const std::string bytes = packed.Bytes();
    ASSERT_GT(bytes.size(), 13u);
    // The count is 1000 items times 3 components, 3000 or 0x0BB8, followed by encoding 1 and three
    // zero bytes.
    EXPECT_EQ(bytes.substr(1, 8), std::string("\x00\x00\x0B\xB8\x01\x00\x00\x00", 8));
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 9, 4);
    length = __builtin_bswap32(length);
    // All that follows the 13 bytes of code and header is the deflate stream.
    EXPECT_EQ(length, bytes.size() - 13);
    std::vector<int32_t> inflated(3000);
    uLongf size = 12000;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(bytes.data() + 13), length),
              Z_OK);
    EXPECT_EQ(size, 12000u);
    // The elements are swapped before they are deflated, so inflating gives them still in
    // big-endian order: 2999 is 0x00000BB7 and reads as 0xB70B0000 on a little-endian host.
    EXPECT_EQ(inflated[2999], static_cast<int32_t>(__builtin_bswap32(2999)));
}

TEST(ZevFieldFileArrays, RefusedArraysWriteNothing)
{
    struct Case {
        bool zev7;
        int count;
        bool data;
        int components;
        const char* message;
    };
    // The last case has 1073741824 items of two components, 2147483648 elements, one more than an
    // int can hold. Only three doubles stand behind the pointer, so the refusal has to come before
    // the data is read.
    const Case cases[] = {
        {false, 3, true, 1, "Write field error : Arrays are not supported in ZEV files versions prior to 7.0"},
        {true, -1, true, 1, "Write Array Count : negative count"},
        {true, 3, false, 1, "Write Field Error : NULL pointer received"},
        {true, 3, true, 0, "Write Array Error : Size must be at least one"},
        {true, 1073741824, true, 2, "Write Array Error : Attempt to write too many entries in the array"},
    };
    const double values[3] = {1, 2, 3};
    for (const Case& c : cases) {
        MemoryWriterForTest writer(false, false);
        // Set after construction, because the constructor turns this mode on.
        writer.impl.mZev7Mode = c.zev7;
        writer.impl.WriteArray(c.count, c.data ? values : nullptr, c.components, 0, 0);
        EXPECT_EQ(writer.status.GetCode(), ZevStatus::kInvalidParameter) << c.message;
        EXPECT_STREQ(writer.status.GetErrorText(), c.message);
        EXPECT_EQ(writer.Bytes(), "");
    }
}

TEST(ZevFieldFileArrays, AnArrayStaysRawWhenNoCompressorStarts)
{
    MemoryWriterForTest writer(false, true);
    // 512 doubles are 4096 bytes, more than the size at which the arrays above were deflated, so
    // without the failure this one would be compressed too.
    std::vector<double> values(512, 1.5);
    // Room for the array first: only the compressor is refused memory.
    const std::vector<char> room(5000);
    writer.impl.mStream->Write(room.data(), room.size());
    // The 5000 bytes stay in the stream and the array of 13 + 4096 bytes overwrites their
    // beginning, so the stream need not grow while allocations fail. It also means that Tell, and
    // not the size, shows where the array ended.
    writer.impl.mStream->Seek(0, 0);
    {
        // Allocations fail only within these braces; reading the result afterwards needs memory
        // again.
        FailingHooks noMore(0);
        writer.impl.WriteArray(512, values.data(), 1, 0, 0);
    }
    EXPECT_EQ(writer.impl.mStream->Tell(), 13 + 4096);
    const std::string bytes = writer.Bytes();
    // Little-endian count 512, encoding 0 and length 4096: the header is that of a raw array, with
    // no trace of the attempt to compress.
    EXPECT_EQ(bytes.substr(1, 12), std::string("\x00\x02\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00", 12));
    EXPECT_FALSE(writer.status.IsError());
}

TEST(ZevFieldFileArrays, CompressorLevelsAndStridedBatches)
{
    CompressedArrayStream arrays;
    arrays.SetLevel(12);
    // 12 is above zlib's highest level, 9. The result is level 3 and not the nearest valid one.
    EXPECT_EQ(arrays.GetLevel(), 3);
    arrays.SetLevel(9);
    EXPECT_EQ(arrays.GetLevel(), 9);
    // 3-component doubles, strided and contiguous, give the same stream.
    std::vector<double> strided, contiguous;
    for (int i = 0; i < 1000; ++i)
        for (int c = 0; c < 4; ++c) {
            strided.push_back(i * 4 + c);
            if (c < 3)
                contiguous.push_back(i * 4 + c);
        }
    std::vector<uint8_t> a(40000), b(40000);
    CompressedArrayStream::MemorySink sinkA(a.data(), 40000), sinkB(b.data(), 40000);
    CompressedArrayStream first, second;
    // Items 32 bytes apart against a stride of 0, which stands for packed items. Each call has a
    // compressor of its own, so neither stream can depend on what the other left behind.
    const int64_t sizeA = first.Compress(sinkA, strided.data(), 1000, 3, 32, 8);
    const int64_t sizeB = second.Compress(sinkB, contiguous.data(), 1000, 3, 0, 8);
    ASSERT_GT(sizeA, 0);
    EXPECT_EQ(sizeA, sizeB);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(sizeA)), 0);
}

// A binary value list holding one array value.
std::vector<uint8_t> ArrayValue(char code, uint32_t count, uint8_t encoding, const std::vector<uint8_t>& data)
{
    // All 13 bytes start as zero, and 6 to 8 stay so. The layout is code at 0, count at 1,
    // encoding at 5, length at 9, then the data; the length comes from the data, while the count
    // is free to contradict it.
    std::vector<uint8_t> bytes(13);
    bytes[0] = static_cast<uint8_t>(code);
    const uint32_t length = static_cast<uint32_t>(data.size());
    std::memcpy(bytes.data() + 1, &count, 4);
    bytes[5] = encoding;
    std::memcpy(bytes.data() + 9, &length, 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Tells two kinds of failure apart: -1 means the value list itself was refused, 0 that the list
// was indexed but the array in it reads as empty.
int ReadStoredIntArray(const std::vector<uint8_t>& list)
{
    ZevField field;
    if (!field.ParseBinaryValues(1, static_cast<uint32_t>(list.size()), list.data(), false, false))
        return -1;
    int count = -1;
    const void* data = nullptr;
    // The callback does nothing, so the count is the only sign of a damaged array; 4 is the size
    // of an int element.
    field.GetArray(0, false, nullptr, 4, [](const char*, void*) {}, count, data);
    return count;
}

TEST(ZevFieldFileArrays, DamagedStoredArraysReadAsEmpty)
{
    std::vector<uint8_t> plain(4000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i / 4);
    std::vector<uint8_t> deflated(compressBound(4000));
    uLongf size = deflated.size();
    ASSERT_EQ(compress(deflated.data(), &size, plain.data(), 4000), Z_OK);
    deflated.resize(size);
    // A zlib stream ends with a four-byte checksum, so dropping six bytes also removes two bytes
    // of the compressed data.
    std::vector<uint8_t> cut(deflated.begin(), deflated.end() - 6);

    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 1000, 1, deflated)), 1000);
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 1000, 1, cut)), 0);
    // More elements than the stream gives, or than it could give.
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 1001, 1, deflated)), 0);
    // Too few elements are refused as well: 999 ints are 3996 bytes and the stream gives 4000, so
    // the array is not simply cut short.
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 999, 1, deflated)), 0);
    // This asks for 4000000000 bytes. Deflate expands by about 1032 to 1 at most, so a stream of
    // at most a few thousand bytes can give only some four million.
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 1000000000, 1, deflated)), 0);
    // The data would fit as a raw array, but 2 is not a known encoding.
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 1000, 2, plain)), 0);
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 1000, 0, plain)), 1000);
    // A raw array needs a length of exactly count times element size, here 3996 against the stored
    // 4000.
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 999, 0, plain)), 0);
    EXPECT_EQ(ReadStoredIntArray(ArrayValue('i', 0, 0, {})), 0);
    // A length word past the value list does not index at all.
    std::vector<uint8_t> overlong = ArrayValue('i', 1000, 0, plain);
    // The header still says 4000 bytes while only 3999 follow it.
    overlong.resize(overlong.size() - 1);
    EXPECT_EQ(ReadStoredIntArray(overlong), -1);
}

TEST(ZevFieldFileArrays, WrongTypeLeavesTheCursorAndNeverGivesNull)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("types.zev");
    const double values[2] = {1.5, 2.5};
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [&](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Doubles");
                                   file.FieldWriteArrayDouble(2, values);
                                   file.FieldWriteEnd();
                               }),
              "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("Doubles"));
    // Starts at -1, so the 0 expected below must have been set by the call.
    int count = -1;
    const int32_t* ints = file.FieldReadArrayInt(count);
    EXPECT_NE(ints, nullptr);
    EXPECT_EQ(count, 0);
    // The refused read did not use up the value, so the read with the right type still finds it.
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 1);
    const double* doubles = file.FieldReadArrayDouble(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(doubles[1], 2.5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(doubles) % 16, 0u);
}

// Blocks past the one-piece size read each value list by itself: a big
// array comes back equal and aligned (handed out where it was read), a
// second array of the same value list through the aligned copy, small
// fields and nested blocks around them as well; a cut file never gives
// the whole array.
TEST(ZevFieldFileArrays, ArraysOfBlocksPastTheOnePieceSizeReadBack)
{
    constexpr int kBigCount = 600000;
    // Keeps the test meaningful: if the limit were raised past 4800000 bytes, the array would no
    // longer take the path tested here, and the build stops.
    static_assert(int64_t{kBigCount} * 8 > ZevFieldList::kOnePieceLimit);
    std::vector<double> big(kBigCount);
    for (int i = 0; i < kBigCount; ++i)
        big[static_cast<size_t>(i)] = i * 0.5;
    const int32_t small[3] = {4, -5, 6};
    struct Case {
        const char* name;
        ZevTestFileForm form;
    };
    ZevTestFileForm wide;
    wide.wide = true;
    wide.version = 7500;
    ZevTestFileForm encrypted;
    encrypted.encrypted = true;
    const Case cases[] = {{"narrow", ZevTestFileForm()}, {"wide", wide}, {"encrypted", encrypted}};
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Sub(std::string(c.name) + ".zev");
        ASSERT_EQ(WriteZevTestFile(path, c.form,
                                   [&](ZevStreamFieldFile& file) {
                                       file.FieldWriteNamedInt("Before", 7);
                                       file.FieldWriteBegin("Mesh");
                                       file.FieldWriteBlockBegin();
                                       file.FieldWriteBegin("Pair");
                                       file.FieldWriteArrayDouble(kBigCount, big.data());
                                       file.FieldWriteArrayInt(3, small);
                                       file.FieldWriteEnd();
                                       file.FieldWriteBegin("Inner");
                                       file.FieldWriteBlockBegin();
                                       file.FieldWriteNamedInt("Deep", 9);
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                       file.FieldWriteNamedInt("After", 8);
                                   }),
                  "");
        {
            ZevStreamFieldFile file(c.form.wide);
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenFile(path.c_str()));
            EXPECT_EQ(file.FieldReadNamedInt("Before", 0), 7);
            // After lies behind the big block and is read before Mesh is entered, so looking it up
            // must not depend on reading the array.
            EXPECT_EQ(file.FieldReadNamedInt("After", 0), 8);
            ASSERT_TRUE(file.FieldReadBegin("Mesh"));
            ASSERT_TRUE(file.FieldReadBlockBegin());
            ASSERT_TRUE(file.FieldReadBegin("Pair"));
            int count = 0;
            const double* doubles = file.FieldReadArrayDouble(count);
            ASSERT_EQ(count, kBigCount);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(doubles) % 16, 0u);
            EXPECT_EQ(std::memcmp(doubles, big.data(), sizeof(double) * kBigCount), 0);
            // The second value of the same field; the reads go through its values in order.
            const int32_t* ints = file.FieldReadArrayInt(count);
            ASSERT_EQ(count, 3);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(ints) % 16, 0u);
            EXPECT_EQ(ints[1], -5);
            // The big array is still there after the copy of the small one.
            EXPECT_EQ(doubles[kBigCount - 1], (kBigCount - 1) * 0.5);
            file.FieldReadEnd();
            ASSERT_TRUE(file.FieldReadBegin("Inner"));
            ASSERT_TRUE(file.FieldReadBlockBegin());
            EXPECT_EQ(file.FieldReadNamedInt("Deep", 0), 9);
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        // The reader above is out of scope by now, so the file is not open in it while it is
        // rewritten.
        std::string bytes = ScratchFolder::ReadFile(path);
        // Proves that the array is stored raw, which makes the cut fall inside it: half of some
        // 4.8 million bytes ends well before its last element.
        ASSERT_GT(bytes.size(), sizeof(double) * kBigCount);
        bytes.resize(bytes.size() / 2);
        ScratchFolder::WriteFile(path, bytes);
        ZevStreamFieldFile cut(c.form.wide);
        cut.SetZev7Mode(true);
        // The cut may be noticed at any step, from opening to reading the array. Where an earlier
        // step fails, count keeps this 0; where all succeed, the read has to report 0 itself.
        int count = 0;
        if (cut.OpenFile(path.c_str(), nullptr, false) && cut.FieldReadBegin("Mesh") && cut.FieldReadBlockBegin() &&
            cut.FieldReadBegin("Pair"))
            cut.FieldReadArrayDouble(count);
        EXPECT_EQ(count, 0);
    }
}

} // namespace
