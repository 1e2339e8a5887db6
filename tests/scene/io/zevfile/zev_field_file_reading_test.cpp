// The reading interface: instances, cursors, conversions and defaults.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include "scene/core/zev_string_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

namespace {

// In order: a binary file with narrow records, one with wide records, and ASCII.
// FieldsNameTheirPlaces takes entry 1 by its index and opens it with a wide reader, so the wide
// binary form must stay second.
const ZevTestFileForm kReadingForms[] = {
    {false, true, false, 7400, true, false},
    {true, true, false, 7500, true, false},
    {false, false, false, 7500, true, false},
};

void WriteReadingSample(ZevStreamFieldFile& file)
{
    for (int i = 0; i < 3; ++i)
        file.FieldWriteNamedInt("Item", i + 10);
    // The lower-case spelling is deliberate: it must count as the fourth instance of "Item", after
    // 10, 11 and 12.
    file.FieldWriteNamedInt("item", 13);
    file.FieldWriteNamedFloat("Single", 1.25f);
    // 0.1 has no exact float or double form, so reading it back as a float shows whether the
    // narrowing rounds to the same value as the literal 0.1f.
    file.FieldWriteNamedDouble("Double", 0.1);
    // 2^-1022 is the smallest normal double. The test expects 0.0 back for it, while 1e-300, also
    // tiny but well above that limit, must survive unchanged.
    file.FieldWriteNamedDouble("Tiny", std::ldexp(1.0, -1022));
    file.FieldWriteNamedDouble("Small", 1e-300);
    file.FieldWriteBegin("NoValues");
    file.FieldWriteEnd();
    // 46186158000 time units are one second, which is what the reading test asks for through
    // GetSeconds.
    file.FieldWriteNamedTime("When", ZevTime(46186158000LL));
}

// Runs the same expectations over all three forms, so a difference between binary and ASCII
// reading shows up under the form's trace name. The steps depend on each other: every begin and
// end pair or named read uses up an instance, and only a rewind brings it back.
TEST(ZevFieldFileReading, InstancesCursorsAndDefaults)
{
    ScratchFolder scratch;
    for (const ZevTestFileForm& form : kReadingForms) {
        SCOPED_TRACE(form.binary ? (form.wide ? "binary64" : "binary32") : "ascii");
        const std::string path = scratch.Sub("reading.zev");
        ASSERT_EQ(WriteZevTestFile(path, form, WriteReadingSample), "");
        // The reader is built with the width the file was written in.
        ZevStreamFieldFile file(form.wide);
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        // Names match without regard to case: four instances in all.
        EXPECT_EQ(file.FieldGetInstanceCount("ITEM"), 4);
        ASSERT_TRUE(file.FieldReadBegin("Item"));
        EXPECT_EQ(file.FieldReadInt(), 10);
        // Without an end, the same instance again.
        ASSERT_TRUE(file.FieldReadBegin("Item"));
        EXPECT_EQ(file.FieldReadInt(), 10);
        // The field holds one value. Reading past it gives 0 and is no failure, and the end call
        // below still moves on to the next instance.
        EXPECT_EQ(file.FieldReadInt(), 0);
        file.FieldReadEnd();
        // Each FieldReadEnd moves the name on by one instance. The 13 comes from the field written
        // as "item", so matching without regard to case holds for reading as well as for counting.
        for (int expected : {11, 12, 13}) {
            ASSERT_TRUE(file.FieldReadBegin("Item"));
            EXPECT_EQ(file.FieldReadInt(), expected);
            file.FieldReadEnd();
        }
        // All four instances are used up: a begin now fails, and a named read falls back to the
        // default it is given.
        EXPECT_FALSE(file.FieldReadBegin("Item"));
        EXPECT_EQ(file.FieldReadNamedInt("Item", -1), -1);
        file.FieldReadRewind();
        EXPECT_EQ(file.FieldReadNamedInt("Item", -1), 10);

        EXPECT_EQ(file.FieldReadNamedDouble("Single", 0), 1.25);
        EXPECT_EQ(file.FieldReadNamedFloat("Double", 0), 0.1f);
        // The default is -1, so a result of 0.0 proves that the field was found and its value read
        // as zero, not that the name was missing.
        EXPECT_EQ(file.FieldReadNamedDouble("Tiny", -1), 0.0);
        EXPECT_EQ(file.FieldReadNamedDouble("Small", -1), 1e-300);
        // Each named read takes the next instance: back to the first ones.
        file.FieldReadRewind();
        EXPECT_EQ(file.FieldReadNamedFloat("Small", -1), 0.0f);
        // A field without values gives zero, an absent one the default.
        EXPECT_EQ(file.FieldReadNamedInt("NoValues", 7), 0);
        // The int read above used up the only "NoValues". Without this rewind the string read
        // would return its default "x" instead of the empty string.
        file.FieldReadRewind();
        EXPECT_STREQ(file.FieldReadNamedString("NoValues", "x"), "");
        EXPECT_EQ(file.FieldReadNamedInt("Absent", 7), 7);
        EXPECT_EQ(file.FieldReadNamedTime("When").GetSeconds(), 1.0);
        file.FieldReadRewind();
        ASSERT_TRUE(file.FieldReadBegin("NoValues"));
        // A field with no values still reports the type 'S', so the type alone does not prove that
        // there is a string to read; the value count does.
        EXPECT_EQ(file.FieldReadGetValueType(), 'S');
        EXPECT_EQ(file.FieldReadGetValueCount(), 0);
        EXPECT_FALSE(file.FieldReadIsBlock());
        EXPECT_FALSE(file.FieldReadBlockBegin());
        file.FieldReadEnd();
    }
}

// The same instant is written two ways: version 1000 gives times in seconds, version 6100 in time
// units. Both must come out as 46186158000 units, so the reader has to pick the conversion from
// the version in the header line.
TEST(ZevFieldFileReading, AsciiTimesFollowTheSectionVersion)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("times.zev");
    for (const int version : {1000, 6100}) {
        const std::string text = version == 1000 ? "; ZEV 1.0.0 project file\nTime: 1\n"
                                                 : "; ZEV 6.1.0 project file\nTime: 46186158000\n";
        ScratchFolder::WriteFile(path, text);
        ZevStreamFieldFile file;
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        // The version number is built from the header's digits: 6.1.0 becomes 6100 and 1.0.0
        // becomes 1000.
        EXPECT_EQ(file.GetFileVersion(), version);
        EXPECT_EQ(file.FieldReadNamedTime("Time").Get(), 46186158000LL);
    }
}

TEST(ZevFieldFileReading, AsciiBlocksBracesAndComments)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("braces.zev");
    // No blank line opens the inner blocks: the depth is kept on every
    // line all the same; braces in quotes and comment lines do not count.
    ScratchFolder::WriteFile(path,
                             "; ZEV 7.5.0 project file\n"
                             "Outer: \"a{b}\" {\n"
                             "\tInner: 1 {\n"
                             "\t\tDeep: 2\n"
                             "\t}\n"
                             "\t; a comment }\n"
                             "\tAfter: 3, \"\", \"}\"\n"
                             "\tName with space: 4\n"
                             "}\n"
                             "Last: 5\n");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    // "Last" is read first because it is at the top level only if the depth is back at zero after
    // "Outer". Counting the brace in the comment line or the quoted one in "After" would close
    // "Outer" too early.
    EXPECT_EQ(file.FieldReadNamedInt("Last", 0), 5);
    ASSERT_TRUE(file.FieldReadBegin("Outer"));
    EXPECT_STREQ(file.FieldReadString(), "a{b}");
    ASSERT_TRUE(file.FieldReadBlockBegin());
    // The three are "Inner", "After" and "Name with space". "Deep" belongs to the block of
    // "Inner", and neither this count nor the instance count below looks into nested blocks.
    EXPECT_EQ(file.FieldGetCount(), 3);
    EXPECT_EQ(file.FieldGetInstanceCount("Deep"), 0);
    // Fields are found by name, not by position: this one is the last in the block and is read
    // before "After" and "Inner".
    EXPECT_EQ(file.FieldReadNamedInt("Name with space", 0), 4);
    ASSERT_TRUE(file.FieldReadBegin("After"));
    // The empty quoted string counts as a value of its own, so the list is 3, "" and "}".
    EXPECT_EQ(file.FieldReadGetValueCount(), 3);
    EXPECT_EQ(file.FieldReadInt(), 3);
    EXPECT_STREQ(file.FieldReadString(), "");
    EXPECT_STREQ(file.FieldReadString(), "}");
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Inner"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    EXPECT_EQ(file.FieldReadNamedInt("Deep", 0), 2);
    // Ends mirror the begins, innermost first: the block of "Inner", the field "Inner", the block
    // of "Outer", the field "Outer".
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
}

// A field names its place for a reader that says something of it: the line
// of its name in an ASCII file (whatever its line ends, comment lines, the
// lines of a long list and colons in quotes counted, asked in any order),
// the byte of its record in a binary one.
TEST(ZevFieldFileReading, FieldsNameTheirPlaces)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("places.zev");
    ScratchFolder::WriteFile(path,
                             "; ZEV 7.5.0 project file\r\n"
                             "First: 1\r\n"
                             "\r\n"
                             "; a comment: not a name\r"
                             "Block:  {\n"
                             "\tList: 1,2,\n"
                             "\t3,4\n"
                             "\tC: \"OO\",4,0\n"
                             "\t\"Odd: name\": \"a:b\"\n"
                             "\tC: \"OO\",6,0\n"
                             "}\n"
                             "Last: 5\n");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    // With no field begun there is no place to name, and the text is empty.
    EXPECT_EQ(file.FieldReadPlace(), ZevString());
    // Starting with the last field and going back to "First" makes sure that line numbers do not
    // depend on reading forward.
    ASSERT_TRUE(file.FieldReadBegin("Last"));
    EXPECT_EQ(file.FieldReadPlace(), ZevString("line 12"));
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("First"));
    EXPECT_EQ(file.FieldReadPlace(), ZevString("line 2"));
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Block"));
    EXPECT_EQ(file.FieldReadPlace(), ZevString("line 5"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    std::vector<std::string> connections;
    while (file.FieldReadBegin("C")) {
        connections.push_back(file.FieldReadPlace().Buffer());
        file.FieldReadEnd();
    }
    EXPECT_EQ(connections, (std::vector<std::string>{"line 8", "line 10"}));
    // The name is asked for without its quotes, and the colon inside them is part of the name
    // instead of its end.
    ASSERT_TRUE(file.FieldReadBegin("Odd: name"));
    EXPECT_EQ(file.FieldReadPlace(), ZevString("line 9"));
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("List"));
    EXPECT_EQ(file.FieldReadPlace(), ZevString("line 6"));
    file.FieldReadEnd();
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    file.Close();

    const std::string binary = scratch.Sub("places_binary.zev");
    ASSERT_EQ(WriteZevTestFile(binary, kReadingForms[1], WriteReadingSample), "");
    ZevStreamFieldFile binaryFile(true);
    binaryFile.SetZev7Mode(true);
    ASSERT_TRUE(binaryFile.OpenFile(binary.c_str())) << binaryFile.GetStatus().GetErrorText();
    ASSERT_TRUE(binaryFile.FieldReadBegin("Double"));
    // Checked first so that the text below is compared with a real position and not with a zero on
    // both sides.
    ASSERT_GT(binaryFile.FieldReadRecordPosition(), 0);
    EXPECT_EQ(std::string(binaryFile.FieldReadPlace().Buffer()),
              "byte " + std::to_string(binaryFile.FieldReadRecordPosition()));
}

// The "a:" list is the array; "*N" only repeats its length. A list of
// another length is read as it stands and the reader is told.
TEST(ZevFieldFileReading, AsciiArraysAreTheirListsWhateverTheyAnnounce)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("arrays.zev");
    // "Good" breaks its list over two lines and still holds four. "Bad" holds one more than it
    // announces. "Huge" announces a number too large for a 32-bit int and holds a single element,
    // so the announced length cannot serve as the count.
    ScratchFolder::WriteFile(path,
                             "; ZEV 7.5.0 project file\n"
                             "Good: *4 {\n\ta: 1,2,\n3,4\n} \n"
                             "Bad: *4 {\n\ta: 1,2,3,4,5\n} \n"
                             "Huge: *99999999999 {\n\ta: 1\n} \n");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    int count = -1;
    ASSERT_TRUE(file.FieldReadBegin("Good"));
    EXPECT_EQ(file.FieldReadGetValueType(), 'a');
    const int32_t* good = file.FieldReadArrayInt(count);
    // Must stop the test on a mismatch, because the next line indexes the fourth element.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(good[3], 4);
    file.FieldReadEnd();
    ZevStringList recounted;
    file.TakeRecountedArrays(recounted);
    EXPECT_EQ(recounted.GetCount(), 0);
    for (const auto& [name, held] : {std::pair<const char*, int>{"Bad", 5}, {"Huge", 1}}) {
        ASSERT_TRUE(file.FieldReadBegin(name));
        // The lists carry no element type in the text: "Good" was read as ints, and these are read
        // as doubles through the same kind of field.
        const double* bad = file.FieldReadArrayDouble(count);
        EXPECT_EQ(count, held) << name;
        EXPECT_EQ(bad[held - 1], held == 5 ? 5.0 : 1.0) << name;
        file.FieldReadEnd();
    }
    file.TakeRecountedArrays(recounted);
    // One note for each mismatched array, in the order they were read. Each repeats the announced
    // length as the file has it, even where it would not fit an int.
    ASSERT_EQ(recounted.GetCount(), 2);
    EXPECT_STREQ(recounted.GetStringAt(0), "Bad: *4 announced, 5 held and read");
    EXPECT_STREQ(recounted.GetStringAt(1), "Huge: *99999999999 announced, 1 held and read");
}

// Walks one field holding an int array, an int, a character and a string, partly with reads of the
// wrong type. Each read uses up exactly one value whatever its type, so the expectations only hold
// in this order.
TEST(ZevFieldFileReading, ParsedValuesConvertAsBinaryFilesStoreThem)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("mixed.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Mixed");
                                   const int32_t ints[2] = {5, 6};
                                   file.FieldWriteArrayInt(2, ints);
                                   file.FieldWriteInt(77);
                                   file.FieldWriteCharacter('q');
                                   file.FieldWriteString("text");
                                   file.FieldWriteEnd();
                               }),
              "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("Mixed"));
    EXPECT_EQ(file.FieldReadGetValueType(), 'i');
    int count = 0;
    file.FieldReadArrayInt(count);
    EXPECT_EQ(count, 2);
    // The type is that of the next value and asking for it does not move the cursor. The whole
    // array counted as one value, so the single int, upper-case 'I', comes next.
    EXPECT_EQ(file.FieldReadGetValueType(), 'I');
    EXPECT_EQ(file.FieldReadInt(), 77);
    // Reads of other types: a character read gives 0 on a string; an
    // integer read takes the payload bytes that are there.
    EXPECT_EQ(file.FieldReadGetValueType(), 'C');
    // A double read on a character gives 0.0 and still steps over it, which is why the character
    // read below meets the string.
    EXPECT_EQ(file.FieldReadDouble(), 0.0);
    EXPECT_EQ(file.FieldReadCharacter(), '\0');
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 0);
    EXPECT_EQ(file.FieldReadInt(), 0);
}

} // namespace

namespace {

// Values of every kind a double read meets: doubles (a subnormal among
// them), floats, an int, a string, then a long run of doubles.
void WriteMixedValues(ZevStreamFieldFile& file)
{
    file.FieldWriteDouble(0.1);
    // 2^-1060 is below the smallest normal double, 2^-1022, so it is subnormal; the tests expect
    // it to read as 0.0.
    file.FieldWriteDouble(std::ldexp(1.0, -1060));
    file.FieldWriteFloat(1.25f);
    file.FieldWriteInt(7);
    file.FieldWriteString("text");
    file.FieldWriteDouble(-3.5e300);
    // With the six values above, the field holds 1006. kValues in the test below must be changed
    // together with this function.
    for (int i = 0; i < 1000; ++i)
        file.FieldWriteDouble(i * 0.37 - 11.0);
}

// The values of the next "Mixed" field read as lists of chunk values; the
// cursor must end past the last.
template <typename T>
std::vector<T> ReadListInChunks(ZevStreamFieldFile& file, size_t size, int chunk,
                                void (ZevStreamFieldFile::*readList)(T*, int))
{
    // Filled with -1 so that slots a list read leaves untouched past the field's end differ from
    // the zeros that single reads give there.
    std::vector<T> read(size, T(-1));
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so the failure
    // is recorded and the full-sized list returned, which callers can still index safely.
    if (!file.FieldReadBegin("Mixed")) {
        ADD_FAILURE() << "no field";
        return read;
    }
    // The last chunk is cut to what is left: 1010 slots in chunks of 768 are read as 768 and then
    // 242.
    for (size_t at = 0; at < read.size(); at += static_cast<size_t>(chunk))
        (file.*readList)(read.data() + at, static_cast<int>(std::min(read.size() - at, size_t(chunk))));
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 0);
    file.FieldReadEnd();
    return read;
}

} // namespace

// A list of doubles or ints read in one call gives what value-by-value
// reads give, whatever the chunk, past the field's end too (zeros, the
// cursor at the end); items read a chunk at a time come whole and in order.
TEST(ZevFieldFileReading, ValueListsReadAsValueByValue)
{
    constexpr int kValues = 1006;
    ScratchFolder scratch;
    for (const ZevTestFileForm& form : kReadingForms) {
        SCOPED_TRACE(form.binary ? (form.wide ? "binary64" : "binary32") : "ascii");
        const std::string path = scratch.Sub("doubles.zev");
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [](ZevStreamFieldFile& file) {
                                       // Every pass below uses up one instance: one for the single
                                       // doubles, one for the single ints, two for each of the
                                       // four chunk sizes and one for the items, 11 in all. Adding
                                       // a pass or a chunk size needs more instances here.
                                       for (int instance = 0; instance < 11; ++instance) {
                                           file.FieldWriteBegin("Mixed");
                                           WriteMixedValues(file);
                                           file.FieldWriteEnd();
                                       }
                                   }),
                  "");
        ZevStreamFieldFile file(form.wide);
        file.SetZev7Mode(form.zev7);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        std::vector<double> expected;
        ASSERT_TRUE(file.FieldReadBegin("Mixed"));
        // Four reads more than the field holds, to record what reading past the end gives.
        for (int i = 0; i < kValues + 4; ++i)
            expected.push_back(file.FieldReadDouble());
        file.FieldReadEnd();
        EXPECT_EQ(expected[1], 0.0);
        EXPECT_EQ(expected[2], 1.25);
        EXPECT_EQ(expected[kValues + 3], 0.0);

        std::vector<int32_t> expectedInts;
        ASSERT_TRUE(file.FieldReadBegin("Mixed"));
        for (int i = 0; i < kValues + 4; ++i)
            expectedInts.push_back(file.FieldReadInt());
        file.FieldReadEnd();
        EXPECT_EQ(expectedInts[3], 7);

        // From one value a call to everything in one call. A chunk of 5 covers the double,
        // subnormal, float, int and string at the start in a single read.
        for (int chunk : {1, 5, 768, kValues + 4}) {
            SCOPED_TRACE(chunk);
            const std::vector<double> doubles =
                ReadListInChunks<double>(file, expected.size(), chunk, &ZevStreamFieldFile::FieldReadDoubleList);
            size_t differ = 0;
            for (size_t i = 0; i < doubles.size(); ++i)
                differ += std::memcmp(&doubles[i], &expected[i], sizeof(double)) != 0;
            EXPECT_EQ(differ, 0u);
            EXPECT_EQ(ReadListInChunks<int32_t>(file, expectedInts.size(), chunk, &ZevStreamFieldFile::FieldReadIntList),
                      expectedInts);
        }

        ASSERT_TRUE(file.FieldReadBegin("Mixed"));
        int next = 0;
        size_t differ = 0;
        // 1006 / 3 gives 335 items of three, 1005 values, so the last value of the field stays
        // unread. Item 1, for example, takes the values at 3, 4 and 5: the int, the string and
        // -3.5e300.
        file.FieldReadDoubleItems(kValues / 3, 3, [&](int item, const double* values) {
            differ += item != next++;
            for (int c = 0; c < 3; ++c)
                differ += values[c] != expected[static_cast<size_t>(item * 3 + c)];
        });
        file.FieldReadEnd();
        // Without this check a callback that never ran would pass, since no difference would have
        // been counted.
        EXPECT_EQ(next, kValues / 3);
        EXPECT_EQ(differ, 0u);
    }
}
