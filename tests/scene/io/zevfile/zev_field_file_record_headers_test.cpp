// Binary record headers that disagree with the bytes they head: a null
// record is all zeros, and ends its block only where the block ends (a
// header of zeros elsewhere is a record read back from its bytes, or the
// place named); an end offset of 0 under a name or values is a
// damaged record, read to where the block's bounds put its end (and said)
// or refused with the place named; a value count or an array's element
// count of 0 over values that are there reads those values, and says so.
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where the record named name starts in a file of the given record width.
size_t RecordAt(const std::string& bytes, const std::string& name, bool wide)
{
    const size_t at = bytes.find(std::string(1, static_cast<char>(name.size())) + name);
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : at - (wide ? 24 : 12);
}

void SetWord(std::string& bytes, size_t at, uint64_t value, bool wide)
{
    std::memcpy(&bytes[at], &value, wide ? 8 : 4);
}

// Top level: Before, Parent { ChildA, Holder { Inner }, Values, Ints, Last },
// After and Tail { Leaf }; Values holds three ints, Ints an int array.
std::string WriteSample(const ScratchFolder& scratch, bool wide)
{
    ZevTestFileForm form;
    form.wide = wide;
    form.version = wide ? 7500 : 7400;
    const std::string path = scratch.Sub(wide ? "wide.zev" : "narrow.zev");
    const std::string written = WriteZevTestFile(path, form, [](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Before", 1);
        file.FieldWriteBegin("Parent");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("ChildA", 2);
        file.FieldWriteBegin("Holder");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Inner", 3);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBegin("Values");
        file.FieldWriteInt(4);
        file.FieldWriteInt(5);
        file.FieldWriteInt(6);
        file.FieldWriteEnd();
        const int32_t ints[] = {7, 8, 9};
        file.FieldWriteBegin("Ints");
        file.FieldWriteArrayInt(3, ints);
        file.FieldWriteEnd();
        file.FieldWriteNamedInt("Last", 10);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteNamedInt("After", 11);
        // A block last at the top level: its null record ends a few bytes
        // before the section's, and leads to the same footer block.
        file.FieldWriteBegin("Tail");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Leaf", 12);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    EXPECT_EQ(written, "");
    return ScratchFolder::ReadFile(path);
}

// Everything the sample holds, as read; "refused: <status>" when the file
// does not open.
std::string ReadSample(const std::string& bytes, bool wide, std::vector<std::string>* notes = nullptr)
{
    ZevStreamFieldFile file(wide);
    file.SetZev7Mode(true);
    if (!file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
        return std::string("refused: ") + file.GetStatus().GetErrorText();
    std::string read = std::to_string(file.FieldReadNamedInt("Before", -1));
    if (file.FieldReadBegin("Parent") && file.FieldReadBlockBegin()) {
        read += " " + std::to_string(file.FieldReadNamedInt("ChildA", -1));
        if (file.FieldReadBegin("Holder") && file.FieldReadBlockBegin()) {
            read += " " + std::to_string(file.FieldReadNamedInt("Inner", -1));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        if (file.FieldReadBegin("Values")) {
            read += " [";
            for (int i = 0; i < file.FieldReadGetValueCount(); ++i)
                read += (i ? " " : "") + std::to_string(file.FieldReadInt());
            read += "]";
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("Ints")) {
            int count = 0;
            const int32_t* ints = file.FieldReadArrayInt(count);
            read += " {";
            for (int i = 0; i < count; ++i)
                read += (i ? " " : "") + std::to_string(ints[i]);
            read += "}";
            file.FieldReadEnd();
        }
        read += " " + std::to_string(file.FieldReadNamedInt("Last", -1));
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    read += " " + std::to_string(file.FieldReadNamedInt("After", -1));
    if (file.FieldReadBegin("Tail") && file.FieldReadBlockBegin()) {
        read += " " + std::to_string(file.FieldReadNamedInt("Leaf", -1));
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    if (file.GetStatus().IsError())
        read += std::string(" status: ") + file.GetStatus().GetErrorText();
    ZevStringList said;
    file.TakeRecountedArrays(said);
    for (int i = 0; notes && i < said.GetCount(); ++i)
        notes->push_back(said.GetStringAt(i));
    return read;
}

const char kWhole[] = "1 2 3 [4 5 6] {7 8 9} 10 11 12";

TEST(ZevFieldFileRecordHeaders, DamagedHeadersReadWhatTheBytesHoldAndSaySoOrNameThePlace)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string good = WriteSample(scratch, wide);
        std::vector<std::string> wholeNotes;
        ASSERT_EQ(ReadSample(good, wide, &wholeNotes), kWhole);
        EXPECT_TRUE(wholeNotes.empty());
        const int word = wide ? 8 : 4;

        struct Case {
            const char* record;
            int word;         // 0 end offset, 1 value count; -1 the array's element count
            const char* read; // what the sample reads as
            const char* said; // the note, with @ for the record's position; "" none
        };
        const Case cases[] = {
            // End offsets of 0 inside a block: the block's own bounds say
            // where each record ends.
            {"ChildA", 0, kWhole, "\"ChildA\" at byte @ gives its end offset as 0: read to the end of its values at byte #"},
            {"Holder", 0, kWhole, "\"Holder\" at byte @ gives its end offset as 0: read to the end of its block at byte #"},
            {"Inner", 0, kWhole, "\"Inner\" at byte @ gives its end offset as 0: read to the end of its values at byte #"},
            {"Last", 0, kWhole, "\"Last\" at byte @ gives its end offset as 0: read to the end of its values at byte #"},
            // At a section's top level nothing bounds it: refused, named.
            {"Before", 0, "refused: File is corrupted : the record \"Before\" at byte @ gives its end offset as 0 and is no null record", ""},
            {"FileId", 0, "refused: File is corrupted : the record \"FileId\" at byte @ gives its end offset as 0 and is no null record", ""},
            // Value counts: the value list's length holds the values.
            {"Values", 1, kWhole, "\"Values\" at byte @ announces 0 values and holds 3: the 3 held read"},
            {"Before", 1, kWhole, "\"Before\" at byte @ announces 0 values and holds 1: the 1 held read"},
            // An int array of count 0 whose elements are there.
            {"Ints", -1, kWhole, "Ints: *0 announced, 3 held and read"},
        };
        for (const Case& c : cases) {
            std::string bytes = good;
            const size_t at = RecordAt(bytes, c.record, wide);
            if (c.word >= 0)
                SetWord(bytes, at + static_cast<size_t>(c.word * word), 0, wide);
            else
                SetWord(bytes, at + 3 * word + 1 + std::strlen(c.record) + 1, 0, false);
            std::vector<std::string> notes;
            const std::string read = ReadSample(bytes, wide, &notes);
            std::string expected = c.read;
            if (const size_t mark = expected.find('@'); mark != std::string::npos)
                expected.replace(mark, 1, std::to_string(at));
            EXPECT_EQ(read, expected) << c.record << " word " << c.word;
            if (!*c.said) {
                EXPECT_TRUE(notes.empty()) << c.record;
                continue;
            }
            ASSERT_EQ(notes.size(), 1u) << c.record << " word " << c.word;
            std::string said = c.said;
            if (const size_t mark = said.find('@'); mark != std::string::npos)
                said.replace(mark, 1, std::to_string(at));
            if (const size_t end = said.find('#'); end != std::string::npos) {
                // Where the record ended before its end offset was lost.
                uint64_t original = 0;
                std::memcpy(&original, good.data() + at, static_cast<size_t>(word));
                said.replace(end, 1, std::to_string(original));
            }
            EXPECT_EQ(notes[0], said) << c.record << " word " << c.word;
        }
    }
}

uint64_t Word(const std::string& bytes, size_t at, bool wide)
{
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, wide ? 8 : 4);
    return value;
}

// A note shows a name as a refusal does: bytes outside printable ASCII as
// \xNN, never raw (a line end or a control byte in a reader's message).
TEST(ZevFieldFileRecordHeaders, NotesShowANamesControlBytesAsRefusalsDo)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const ZevTestFileForm form = ZevTestFileFormOfWidth(wide);
        const std::string path = scratch.Sub(wide ? "control64.zev" : "control32.zev");
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [](ZevStreamFieldFile& file) {
                                       file.FieldWriteBegin("Holder");
                                       file.FieldWriteBlockBegin();
                                       file.FieldWriteNamedInt("Child\x01" "A", 2);
                                       file.FieldWriteBegin("Sub\tBlock");
                                       file.FieldWriteBlockBegin();
                                       file.FieldWriteNamedInt("Inner", 3);
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                       file.FieldWriteBegin("Count\ns");
                                       file.FieldWriteInt(4);
                                       file.FieldWriteInt(5);
                                       file.FieldWriteInt(6);
                                       file.FieldWriteEnd();
                                       file.FieldWriteBegin("Tail\x7f");
                                       file.FieldWriteInt(7);
                                       file.FieldWriteInt(8);
                                       file.FieldWriteEnd();
                                       const int32_t ints[] = {10, 11, 12};
                                       file.FieldWriteBegin("In\x1bts");
                                       file.FieldWriteArrayInt(3, ints);
                                       file.FieldWriteEnd();
                                       file.FieldWriteNamedInt("Last", 9);
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                   }),
                  "");
        const std::string good = ScratchFolder::ReadFile(path);
        const int word = wide ? 8 : 4;

        struct Case {
            std::string record;
            int word; // 0 end offset, 1 value count; -1 the array's element count
            uint64_t value;
            std::string said; // @ the record's position, # its end; ! the refusal
        };
        const Case cases[] = {
            {"Child\x01" "A", 0, 0, "\"Child\\x01A\" at byte @ gives its end offset as 0: read to the end of its values at byte #"},
            {"Sub\tBlock", 0, 0, "\"Sub\\x09Block\" at byte @ gives its end offset as 0: read to the end of its block at byte #"},
            {"Count\ns", 1, 0, "\"Count\\x0as\" at byte @ announces 0 values and holds 3: the 3 held read"},
            {"Tail\x7f", 1, 1, "\"Tail\\x7f\" at byte @ holds bytes past its 1 values that are no values: the 1 read"},
            {"In\x1bts", -1, 0, "In\\x1bts: *0 announced, 3 held and read"},
            {"In\x1bts", -1, 4, "!File is corrupted : the array of the record \"In\\x1bts\" at byte @ does not hold the "
                                "elements its header announces"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.said);
            std::string bytes = good;
            const size_t at = RecordAt(bytes, c.record, wide);
            const size_t valuesStart = at + 3 * word + 1 + c.record.size();
            if (c.word >= 0)
                SetWord(bytes, at + static_cast<size_t>(c.word * word), c.value, wide);
            else
                SetWord(bytes, valuesStart + 1, c.value, false);
            // The second value's code made no code: bytes past the first.
            if (c.word == 1 && c.value == 1)
                bytes[valuesStart + 5] = 'q';
            ZevStreamFieldFile file(wide);
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
                << file.GetStatus().GetErrorText();
            ASSERT_TRUE(file.FieldReadBegin("Holder"));
            ASSERT_TRUE(file.FieldReadBlockBegin());
            EXPECT_EQ(file.FieldReadNamedInt("Last", -1), 9);
            if (file.FieldReadBegin(c.record.c_str())) {
                int count = 0;
                file.FieldReadArrayInt(count);
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
            std::string expected = c.said;
            if (const size_t mark = expected.find('@'); mark != std::string::npos)
                expected.replace(mark, 1, std::to_string(at));
            if (const size_t end = expected.find('#'); end != std::string::npos)
                expected.replace(end, 1, std::to_string(Word(good, at, wide)));
            if (expected[0] == '!') {
                EXPECT_EQ(std::string(file.GetStatus().GetErrorText()), expected.substr(1));
                continue;
            }
            ZevStringList said;
            file.TakeRecountedArrays(said);
            ASSERT_EQ(said.GetCount(), 1);
            EXPECT_EQ(std::string(said.GetStringAt(0)), expected);
        }
    }
}


// A record header written as zeros reads like the null record that ends a
// block. Where the block goes on (inside a block that ends further, or at
// the top level before the section's footer) the record is read back from
// its bytes and said; where the bytes do not lead to the block's end, the
// file is refused with the null record named.
TEST(ZevFieldFileRecordHeaders, AHeaderOfZerosWhereTheBlockGoesOnIsReadBackAndSaidOrRefusedWithThePlace)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string good = WriteSample(scratch, wide);
        const size_t header = wide ? 25 : 13;

        struct Case {
            const char* record;
            const char* parent; // the record whose block holds it; "" at the top level
            int values;
        };
        const Case cases[] = {
            {"ChildA", "Parent", 1}, {"Holder", "Parent", 0}, {"Inner", "Holder", 1}, {"Values", "Parent", 3},
            {"Ints", "Parent", 1},   {"Last", "Parent", 1},   {"Before", "", 1},      {"After", "", 1},
            {"FileId", "", 1},       {"ZEVHeaderExtension", "", 0}, {"Tail", "", 0},
            {"Leaf", "Tail", 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.record);
            std::string bytes = good;
            const size_t at = RecordAt(bytes, c.record, wide);
            const uint64_t end = Word(good, at, wide);
            std::memset(&bytes[at], 0, header);
            std::vector<std::string> notes;
            EXPECT_EQ(ReadSample(bytes, wide, &notes), kWhole);
            std::string where = "where its section goes on";
            if (*c.parent)
                where = "inside a block that ends at byte " + std::to_string(Word(good, RecordAt(good, c.parent, wide), wide));
            const std::string said = "a null record at byte " + std::to_string(at) + " stands " + where +
                                     ": its bytes read as \"" + c.record + "\" (" + std::to_string(c.values) +
                                     (c.values == 1 ? " value" : " values") + ", to byte " + std::to_string(end) +
                                     ") and the records after it";
            EXPECT_EQ(notes, std::vector<std::string>{said});
        }

        // Two headers of zeros side by side: the bytes after the first lead
        // to no end of its block.
        struct Refusal {
            const char* first;
            const char* second;
            const char* read; // @: the first record's position; #: its block's end
        };
        const Refusal refusals[] = {
            {"ChildA", "Holder",
             "1 11 12 status: File is corrupted : a null record at byte @ stands inside a block that ends at byte #, and "
             "its bytes are no record leading to the block's end"},
            {"Before", "Parent",
             "refused: File is corrupted : a null record at byte @ stands where its section goes on, and its bytes are "
             "no record leading to the block's end"},
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::string(r.first) + " and " + r.second);
            std::string bytes = good;
            const size_t at = RecordAt(bytes, r.first, wide);
            std::memset(&bytes[at], 0, header);
            std::memset(&bytes[RecordAt(good, r.second, wide)], 0, header);
            std::string expected = r.read;
            expected.replace(expected.find('@'), 1, std::to_string(at));
            if (const size_t mark = expected.find('#'); mark != std::string::npos)
                expected.replace(mark, 1, std::to_string(Word(good, RecordAt(good, "Parent", wide), wide)));
            std::vector<std::string> notes;
            EXPECT_EQ(ReadSample(bytes, wide, &notes), expected);
            EXPECT_TRUE(notes.empty());
        }
    }
}

// A top-level record whose name length was changed reads its name into its
// values or its block, where the reader finds no section of that name: the
// record is read back at the one name length its bytes fit and said, or the
// file is refused naming the record.
TEST(ZevFieldFileRecordHeaders, ATopLevelNameLengthItsBytesDoNotFitIsReadBackAndSaidOrRefusedWithThePlace)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string good = WriteSample(scratch, wide);
        const size_t nameLength = wide ? 24 : 12;

        struct Case {
            const char* record;
            int length; // the name length set
            const char* misfit;
        };
        const Case cases[] = {
            {"Parent", 7, "its block from byte"},
            {"Parent", 0xFF, "), where its "}, // its name runs past its block or into it
            {"Parent", 5, "its block from byte"},
            {"Tail", 5, "its block from byte"},
            {"Before", 7, "bytes of values from byte"},
            {"After", 4, "its block from byte"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.record) + " " + std::to_string(c.length));
            std::string bytes = good;
            const size_t at = RecordAt(bytes, c.record, wide);
            bytes[at + nameLength] = static_cast<char>(c.length);
            std::vector<std::string> notes;
            EXPECT_EQ(ReadSample(bytes, wide, &notes), kWhole);
            ASSERT_EQ(notes.size(), 1u);
            const std::string given = std::string(c.record).substr(0, std::min<size_t>(c.length, 6));
            EXPECT_EQ(notes[0].rfind("the record at byte " + std::to_string(at) + " gives its name length as " +
                                         std::to_string(c.length) + " (\"" + given,
                                     0),
                      0u)
                << notes[0];
            EXPECT_NE(notes[0].find(c.misfit), std::string::npos) << notes[0];
            EXPECT_NE(notes[0].find(std::string(": its bytes fit \"") + c.record + "\" and are read as it"),
                      std::string::npos)
                << notes[0];
        }

        // Another length of the values moves the block as a name length
        // would, and no other name length fits the bytes. A printable name
        // is read on as given, the walk naming the damage past it; one that
        // runs into unprintable bytes is refused, the record named.
        const size_t at = RecordAt(good, "Parent", wide);
        const std::string position = std::to_string(at);
        std::string bytes = good;
        SetWord(bytes, at + 2 * (wide ? 8 : 4), 1, wide);
        const size_t valuesStart = at + nameLength + 1 + 6;
        char code[8];
        std::snprintf(code, sizeof(code), "0x%02x", static_cast<unsigned char>(good[valuesStart]));
        EXPECT_EQ(ReadSample(bytes, wide), "refused: File is corrupted : the record \"Parent\" at byte " + position +
                                               " holds no whole value at byte " + std::to_string(valuesStart) +
                                               " (code " + code + ") of its values from byte " +
                                               std::to_string(valuesStart));
        const auto after = static_cast<unsigned char>(good[valuesStart]);
        ASSERT_TRUE(after < 0x20 || after > 0x7E);
        bytes[at + nameLength] = 7;
        char shown[8];
        std::snprintf(shown, sizeof(shown), "\\x%02x", after);
        EXPECT_EQ(ReadSample(bytes, wide), "refused: File is corrupted : the record \"Parent" + std::string(shown) +
                                               "\" at byte " + position + " (name length 7): its block from byte " +
                                               std::to_string(valuesStart + 2) +
                                               " starts with no record, and its bytes fit no other name length");
    }
}

// A record in a block whose name length reads 0 takes its name's bytes
// for values, and those may parse (a name starting with a value's code):
// its bytes are read back at the one name length they fit and said.
TEST(ZevFieldFileRecordHeaders, ARecordInABlockWhoseNameLengthReadsZeroIsReadBackAndSaid)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string good = WriteSample(scratch, wide);
        for (const char* record : {"ChildA", "Holder", "Inner", "Values", "Ints", "Last"}) {
            SCOPED_TRACE(record);
            std::string bytes = good;
            const size_t at = RecordAt(bytes, record, wide);
            bytes[at + (wide ? 24 : 12)] = 0;
            std::vector<std::string> notes;
            EXPECT_EQ(ReadSample(bytes, wide, &notes), kWhole);
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].rfind("the record at byte " + std::to_string(at) +
                                         " gives its name length as 0 (\"\"), where ",
                                     0),
                      0u)
                << notes[0];
            EXPECT_NE(notes[0].find(std::string(": its bytes fit \"") + record + "\" and are read as it"),
                      std::string::npos)
                << notes[0];
        }
    }
}

// A reason past 160 or 192 characters (a long name as given, numbers of
// many digits) reaches the status and GetCorruptionReason whole.
TEST(ZevFieldFileRecordHeaders, ALongRefusalReasonIsKeptWhole)
{
    ScratchFolder scratch;
    const std::string name = "ARecordWhoseNameRunsOnForThirtyEightCh";
    ASSERT_EQ(name.size(), 38u);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const ZevTestFileForm form = ZevTestFileFormOfWidth(wide);
        const std::string path = scratch.Sub(wide ? "long64.zev" : "long32.zev");
        ASSERT_EQ(WriteZevTestFile(path, form,
                                   [&name](ZevStreamFieldFile& file) {
                                       file.FieldWriteBegin(name.c_str());
                                       file.FieldWriteBlockBegin();
                                       file.FieldWriteNamedInt("Inner", 3);
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                   }),
                  "");
        const std::string good = ScratchFolder::ReadFile(path);
        const size_t at = RecordAt(good, name, wide);
        const size_t nameStart = at + (wide ? 25 : 13);
        const size_t valueLengthWord = at + 2 * (wide ? 8 : 4);
        const uint64_t end = Word(good, at, wide);
        const auto after = static_cast<unsigned char>(good[nameStart + name.size()]);
        ASSERT_TRUE(after < 0x20 || after > 0x7E);
        char shown[8];
        std::snprintf(shown, sizeof(shown), "\\x%02x", after);
        const uint64_t mostBytes = wide ? UINT64_MAX : UINT32_MAX;

        // Values of one byte move the block as a name one longer would, and
        // no name length fits: the record is refused, its name as given
        // running into its block's first header. Values longer than the
        // record are refused alike, the name as given.
        std::string movedBlock = good;
        SetWord(movedBlock, valueLengthWord, 1, wide);
        movedBlock[nameStart - 1] = static_cast<char>(name.size() + 1);
        std::string longValues = good;
        SetWord(longValues, valueLengthWord, mostBytes, wide);
        const std::pair<std::string, std::string> cases[] = {
            {movedBlock, "the record \"" + name + shown + "\" at byte " + std::to_string(at) +
                             " (name length 39): its block from byte " + std::to_string(nameStart + name.size() + 2) +
                             " starts with no record, and its bytes fit no other name length"},
            {longValues, "the record \"" + name + "\" at byte " + std::to_string(at) + " (name length 38): its " +
                             std::to_string(mostBytes) + " bytes of values from byte " +
                             std::to_string(nameStart + name.size()) + " pass its end at byte " + std::to_string(end) +
                             ", and its bytes fit no other name length"},
        };
        for (const auto& [bytes, reason] : cases) {
            ASSERT_GT(reason.size(), 160u);
            ZevStreamFieldFile file(wide);
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()), false, false));
            EXPECT_FALSE(file.OpenMainSection());
            EXPECT_EQ(std::string(file.GetStatus().GetErrorText()), "File is corrupted : " + reason);
            EXPECT_EQ(std::string(file.GetCorruptionReason()), reason);
        }
    }
}

// A record the walk cannot read names where it lies, whatever the level.
TEST(ZevFieldFileRecordHeaders, ARefusedRecordIsNamedWithItsByte)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit records" : "32-bit records");
        const std::string good = WriteSample(scratch, wide);
        const int word = wide ? 8 : 4;
        const size_t parent = RecordAt(good, "Parent", wide);
        const size_t values = RecordAt(good, "Values", wide);
        const uint64_t valuesEnd = Word(good, values, wide);
        const uint64_t parentEnd = Word(good, parent, wide);

        struct Case {
            const char* record;
            int word; // 0 end offset, 2 the values' length; 3: the first value's code; 4: an array's count
            uint64_t value;
            std::string read;
        };
        const std::string at = std::to_string(values);
        const std::string valuesStart = std::to_string(values + 3 * word + 1 + 6);
        const Case cases[] = {
            {"Values", 2, 16,
             "1 11 12 status: File is corrupted : the record \"Values\" at byte " + at +
                 " gives its values as 16 bytes from byte " + valuesStart + ", past its end at byte " +
                 std::to_string(valuesEnd)},
            {"Values", 0, parentEnd + 1,
             "1 11 12 status: File is corrupted : the record \"Values\" at byte " + at + " gives its end offset as " +
                 std::to_string(parentEnd + 1) + ", outside its block's bytes " + at + " to " +
                 std::to_string(parentEnd)},
            {"Values", 0, parentEnd - 5,
             "1 11 12 status: File is corrupted : the record \"Values\" at byte " + at + " ends at byte " +
                 std::to_string(parentEnd - 5) + ", where no record header fits before byte " +
                 std::to_string(parentEnd)},
            {"Values", 3, 'q',
             "1 11 12 status: File is corrupted : the record \"Values\" at byte " + at +
                 " holds no whole value at byte " + valuesStart + " (code 0x71) of its values from byte " + valuesStart},
            {"Ints", 4, 4,
             "1 2 3 [4 5 6] {} 10 11 12 status: File is corrupted : the array of the record \"Ints\" at byte " +
                 std::to_string(RecordAt(good, "Ints", wide)) + " does not hold the elements its header announces"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.read);
            std::string bytes = good;
            const size_t place = RecordAt(bytes, c.record, wide);
            if (c.word == 3)
                bytes[place + 3 * word + 1 + std::strlen(c.record)] = static_cast<char>(c.value);
            else if (c.word == 4)
                SetWord(bytes, place + 3 * word + 1 + std::strlen(c.record) + 1, c.value, false);
            else
                SetWord(bytes, place + static_cast<size_t>(c.word * word), c.value, wide);
            EXPECT_EQ(ReadSample(bytes, wide), c.read);
        }

        // The section as a whole: its FileId against the code after its
        // records, and bytes past its footer that no footer ends.
        const size_t section = RecordAt(good, "FileId", wide);
        size_t null = section;
        while (Word(good, null, wide) != 0)
            null = static_cast<size_t>(Word(good, null, wide));
        const std::string blockEnd = std::to_string(null + (wide ? 25 : 13));
        std::string otherId = good;
        otherId[section + 3 * word + 1 + 6 + 1 + 4] ^= 0x20;
        EXPECT_EQ(ReadSample(otherId, wide),
                  "refused: File is corrupted : the section at byte " + std::to_string(section) +
                      " gives a \"FileId\" and \"CreationTime\" that the code after its records at byte " + blockEnd +
                      " does not match");
        EXPECT_EQ(ReadSample(good + "tail!", wide),
                  "refused: File is corrupted : the main section ends at byte " + blockEnd +
                      " and the file goes on to byte " + std::to_string(good.size() + 5) +
                      " without a section footer at its end");
    }
}

// Where a name's last letters also read as values ("PolygonVertexIndex" as
// "PolygonVertex" and the int "ndex"; "TypeFlags" as "Type" and the float
// "lags"), the record read back keeps its whole name; a character value
// after a name ("Shading" and 'Y') stays a value.
TEST(ZevFieldFileRecordHeaders, ARecordReadBackKeepsItsWholeNameAndItsValues)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("names.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Node");
                                   file.FieldWriteBlockBegin();
                                   file.FieldWriteNamedCharacter("Shading", 'Y');
                                   file.FieldWriteBegin("PolygonVertexIndex");
                                   file.FieldWriteInt(0);
                                   file.FieldWriteInt(1);
                                   file.FieldWriteInt(-3);
                                   file.FieldWriteEnd();
                                   file.FieldWriteNamedString("TypeFlags", "Skeleton");
                                   file.FieldWriteNamedInt("Last", 7);
                                   file.FieldWriteBlockEnd();
                                   file.FieldWriteEnd();
                               }),
              "");
    const std::string good = ScratchFolder::ReadFile(path);
    const auto read = [](const std::string& bytes, std::vector<std::string>& notes) {
        ZevStreamFieldFile file;
        file.SetZev7Mode(true);
        if (!file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
            return std::string("refused: ") + file.GetStatus().GetErrorText();
        std::string text;
        if (file.FieldReadBegin("Node") && file.FieldReadBlockBegin()) {
            if (file.FieldReadBegin("Shading")) {
                text += std::string("Shading ") + file.FieldReadCharacter() + " ";
                file.FieldReadEnd();
            }
            if (file.FieldReadBegin("PolygonVertexIndex")) {
                text += "PolygonVertexIndex";
                while (file.FieldReadGetRemainingCount() > 0)
                    text += " " + std::to_string(file.FieldReadInt());
                file.FieldReadEnd();
            }
            text += std::string(" TypeFlags ") + file.FieldReadNamedString("TypeFlags", "-");
            text += " Last " + std::to_string(file.FieldReadNamedInt("Last", -1));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        ZevStringList said;
        file.TakeRecountedArrays(said);
        for (int i = 0; i < said.GetCount(); ++i)
            notes.push_back(said.GetStringAt(i));
        return text;
    };
    const char kAll[] = "Shading Y PolygonVertexIndex 0 1 -3 TypeFlags Skeleton Last 7";
    std::vector<std::string> notes;
    ASSERT_EQ(read(good, notes), kAll);
    ASSERT_TRUE(notes.empty());
    for (const char* record : {"Shading", "PolygonVertexIndex", "TypeFlags"}) {
        SCOPED_TRACE(record);
        std::string bytes = good;
        std::memset(&bytes[RecordAt(bytes, record, false)], 0, 13);
        notes.clear();
        EXPECT_EQ(read(bytes, notes), kAll);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(std::string("read as \"") + record + "\""), std::string::npos) << notes[0];
    }
}

// A file damaged throughout is said in a bounded number of lines, its
// values read all the same.
TEST(ZevFieldFileRecordHeaders, ManyDamagedHeadersAreSaidInBoundedLines)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("many.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [](ZevStreamFieldFile& file) {
                                   for (int i = 0; i < 100; ++i)
                                       file.FieldWriteNamedInt("Item", i);
                               }),
              "");
    std::string bytes = ScratchFolder::ReadFile(path);
    const std::string name = std::string(1, 4) + "Item";
    int changed = 0;
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1), ++changed)
        SetWord(bytes, at - 12 + 4, 0, false);
    ASSERT_EQ(changed, 100);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    ASSERT_EQ(file.FieldGetInstanceCount("Item"), 100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(file.FieldReadBeginInstance("Item", i));
        EXPECT_EQ(file.FieldReadInt(), i);
        file.FieldReadEnd();
    }
    ZevStringList notes;
    file.TakeRecountedArrays(notes);
    ASSERT_EQ(notes.GetCount(), 65);
    EXPECT_STREQ(notes.GetStringAt(64), "... and more records whose headers disagree with their bytes");
}

// A deflated array of count 0 cannot tell how much it inflates to: damage.
TEST(ZevFieldFileRecordHeaders, ADeflatedArrayOfCountZeroIsDamage)
{
    ScratchFolder scratch;
    ZevTestFileForm form;
    form.compression = true;
    const std::string path = scratch.Sub("deflated.zev");
    std::vector<int32_t> ints(4000);
    for (size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<int32_t>(i % 7);
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [&ints](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Ints");
                                   file.FieldWriteArrayInt(static_cast<int>(ints.size()), ints.data());
                                   file.FieldWriteEnd();
                               }),
              "");
    std::string bytes = ScratchFolder::ReadFile(path);
    const size_t at = RecordAt(bytes, "Ints", false);
    ASSERT_EQ(bytes[at + 12 + 1 + 4], 'i');
    ASSERT_EQ(bytes[at + 12 + 1 + 4 + 1 + 4], 1);
    SetWord(bytes, at + 12 + 1 + 4 + 1, 0, false);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    ASSERT_TRUE(file.FieldReadBegin("Ints"));
    int count = -1;
    file.FieldReadArrayInt(count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
}

} // namespace

// A name holding a 0 byte, read on as given inside a block where no other
// length fits its bytes, is found by the letters before the 0 byte, with
// its values and every record after it; a whole name is found whole.
TEST(ZevFieldFileRecordHeaders, ANameHoldingAZeroByteIsFoundByTheLettersBeforeIt)
{
    ScratchFolder scratch;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        const std::string good = WriteSample(scratch, wide);
        ASSERT_EQ(ReadSample(good, wide), kWhole);
        std::string bytes = good;
        const size_t name = RecordAt(bytes, "ChildA", wide) + (wide ? 25 : 13);
        bytes[name + 2] = 0;
        ZevStreamFieldFile file(wide);
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
            << file.GetStatus().GetErrorText();
        ASSERT_TRUE(file.FieldReadBegin("Parent"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        EXPECT_EQ(file.FieldReadNamedInt("Ch", -1), 2);
        EXPECT_EQ(file.FieldReadNamedInt("ChildA", -1), -1);
        EXPECT_EQ(file.FieldReadNamedInt("Last", -1), 10);
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        EXPECT_EQ(file.FieldReadNamedInt("After", -1), 11);
    }
}
