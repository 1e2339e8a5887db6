// What a damaged binary file costs to read back or refuse, counted in the
// bytes read from its stream rather than in time: a top-level record whose
// bytes do not fit its name length is tried at every length, and over a
// block too large to be read in one piece each try would read the file
// again unless the tries share their walks.
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "support/scene_samples/zev_one_byte_values.h"

#include "string_user_stream.h"
#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ReadCountingStream : public StringUserStream {
public:
    int64_t read = 0;
    uint64_t Read(void* buffer, uint64_t size) override
    {
        const uint64_t got = StringUserStream::Read(buffer, size);
        read += static_cast<int64_t>(got);
        return got;
    }
};

// The record of one-byte values larger than a block read in one piece.
std::string WriteOneByteValues(const ScratchFolder& scratch, bool wide)
{
    const std::string path = scratch.Sub(wide ? "values64.zev" : "values32.zev");
    const int count = static_cast<int>(ZevFieldList::kOnePieceLimit / 2) + 4096;
    EXPECT_EQ(WriteZevTestFile(path, ZevTestFileFormOfWidth(wide),
                               [count](ZevStreamFieldFile& file) { WriteOneByteValuesRecord(file, count); }),
              "");
    return ScratchFolder::ReadFile(path);
}

struct OpenedBytes {
    bool opened = false;
    std::string status;
    std::string notes;
    int64_t read = 0;
};

OpenedBytes OpenCountingReads(const std::string& bytes, bool wide)
{
    ReadCountingStream stream;
    stream.bytes = bytes;
    ZevStreamFieldFile file(wide);
    file.SetZev7Mode(true);
    OpenedBytes result;
    result.opened = file.OpenStream(&stream, nullptr);
    result.status = file.GetStatus().GetErrorText();
    result.read = stream.read;
    ZevStringList said;
    file.TakeRecountedArrays(said);
    for (int i = 0; i < said.GetCount(); ++i)
        result.notes += std::string(said.GetStringAt(i)) + "\n";
    return result;
}

} // namespace

// The record's name length is made 255, running its name into its values:
// every length up to 255 starts a walk over megabytes of values. With its
// block as written the bytes fit its own name; with the block's bytes
// overwritten no length fits and the file is refused.
TEST(ZevFieldFileRefusalCosts, ATopLevelNameLengthIsTriedAtEveryLengthReadingTheFileAFewTimesAtMost)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string good = WriteOneByteValues(scratch, wide);
        const OpenedBytes valid = OpenCountingReads(good, wide);
        ASSERT_TRUE(valid.opened) << valid.status;

        const OneByteValuesPlaces places = FindOneByteValuesRecord(good, wide);
        ASSERT_NE(places.record, std::string::npos);
        const size_t at = places.record;
        const size_t blockStart = places.block;
        for (const bool blockKept : {true, false}) {
            SCOPED_TRACE(blockKept ? "block as written" : "block overwritten");
            std::string bytes = good;
            bytes[places.nameLength] = static_cast<char>(0xFF);
            if (!blockKept)
                std::memset(&bytes[blockStart], 1, places.end - blockStart);
            const OpenedBytes opened = OpenCountingReads(bytes, wide);
            if (blockKept) {
                EXPECT_TRUE(opened.opened) << opened.status;
                EXPECT_EQ(opened.notes.rfind("the record at byte " + std::to_string(at) +
                                                 " gives its name length as 255 (\"ValuesCCC",
                                             0),
                          0u)
                    << opened.notes;
                EXPECT_NE(opened.notes.find(": its bytes fit \"Values\" and are read as it"), std::string::npos)
                    << opened.notes;
            } else {
                EXPECT_FALSE(opened.opened);
                EXPECT_NE(opened.status.find("the record \"ValuesCCC"), std::string::npos) << opened.status;
                EXPECT_NE(opened.status.find("holds no whole value at byte " + std::to_string(blockStart + 1)),
                          std::string::npos)
                    << opened.status;
            }
            EXPECT_LE(opened.read, 4 * static_cast<int64_t>(bytes.size()))
                << "a valid file of this size reads " << valid.read << " bytes";
        }
    }
}

// A header written as zeros over millions of values: every name length
// walks them, together, and the one reading is taken (once past a fixed
// number of values the record was refused however well it read).
TEST(ZevFieldFileRefusalCosts, AHeaderOfZerosOverMillionsOfValuesIsReadBack)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string path = scratch.Sub(wide ? "zeros64.zev" : "zeros32.zev");
        // Values 'C' 0: from an odd byte they read as no value.
        const int count = 4200000;
        ASSERT_EQ(WriteZevTestFile(path, ZevTestFileFormOfWidth(wide),
                                   [count](ZevStreamFieldFile& file) {
                                       file.FieldWriteBegin("Values");
                                       for (int i = 0; i < count; ++i)
                                           file.FieldWriteCharacter(0);
                                       file.FieldWriteEnd();
                                       file.FieldWriteNamedInt("After", 7);
                                   }),
                  "");
        std::string bytes = ScratchFolder::ReadFile(path);
        const size_t headerSize = wide ? 25 : 13;
        const size_t at = bytes.find(std::string("\x06Values", 7)) + 1 - headerSize;
        uint64_t end = 0;
        std::memcpy(&end, &bytes[at], wide ? 8 : 4);
        std::memset(&bytes[at], 0, headerSize);

        ReadCountingStream stream;
        stream.bytes = bytes;
        ZevStreamFieldFile file(wide);
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenStream(&stream, nullptr)) << file.GetStatus().GetErrorText();
        ASSERT_TRUE(file.FieldReadBegin("Values"));
        EXPECT_EQ(file.FieldReadGetValueCount(), count);
        file.FieldReadEnd();
        EXPECT_EQ(file.FieldReadNamedInt("After", -1), 7);
        ZevStringList said;
        file.TakeRecountedArrays(said);
        ASSERT_EQ(said.GetCount(), 1);
        EXPECT_EQ(std::string(said.GetStringAt(0)),
                  "a null record at byte " + std::to_string(at) +
                      " stands where its section goes on: its bytes read as \"Values\" (" + std::to_string(count) +
                      " values, to byte " + std::to_string(end) + ") and the records after it");
        EXPECT_LE(stream.read, 4 * static_cast<int64_t>(bytes.size()));
    }
}
