// Damaged and hostile files: clear errors, never a crash or a read outside
// the bytes present.
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_field_dump.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"
#include "zev_field_sample.h"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds small field files in memory or in a scratch folder, damages chosen bytes, and checks how
// ZevStreamFieldFile and the dump functions react. The files come either from the real writer,
// through WriteZevTestFile, or from bytes laid out by hand where the writer is not used, as for
// big-endian data or extreme nesting. The binary tests rest on one record layout: three words (end
// offset, value count, value list length), a name length byte, the name, the values, then child
// records. Checks cover the status code, the wording of the error, and what can still be read
// afterwards. The list below is shared state: the free handler fills it and the ownership test
// clears and searches it.
std::vector<void*> gBadInputFreedBlocks;

// Stands in for the library's free handler: it notes the address and then really frees the block,
// so a test that installs it does not leak.
void RecordBadInputFree(void* block)
{
    gBadInputFreedBlocks.push_back(block);
    ZevFreeDefault(block);
}

// Opens the bytes in both widths and lists every field of every section.
void OpenAndWalkEverything(const std::string& bytes)
{
    // One of the two widths does not match the form the bytes were written in, so a reader set up
    // for the wrong record size is exercised as well.
    for (const bool wide : {false, true}) {
        ZevStreamFieldFile file(wide);
        file.SetZev7Mode(true);
        if (!file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()), false, false))
            continue;
        // The bound is inclusive because section 0 is the main one and the extra sections follow
        // it: with 2 extra sections, 0, 1 and 2 are visited.
        for (int section = 0; section <= file.GetExtraSectionCount(); ++section) {
            if (!file.OpenSection(section))
                continue;
            // The listing is thrown away; only the walk matters, since it makes the reader decode
            // what the damage left.
            std::string listing;
            ZevDumpFields(file, listing);
            file.CloseSection();
        }
    }
}

// Returns the bytes of a freshly written sample, or an empty string when writing fails, which the
// caller has to check. WriteZevTestFile answers with an error text, so an empty answer means
// success. Each call writes the same path again.
std::string SampleFileBytes(const ScratchFolder& scratch, const ZevTestFileForm& form)
{
    const std::string path = scratch.Sub("sample.zev");
    const ZevFieldSample sample = ZevFieldSample::Make(form.zev7);
    if (WriteZevTestFile(path, form, [&](ZevStreamFieldFile& file) { sample.Write(file); }) != "")
        return "";
    return ScratchFolder::ReadFile(path);
}

TEST(ZevFieldFileBadInput, TruncatedAndFlippedFilesNeverCrash)
{
    ScratchFolder scratch;
    const ZevTestFileForm forms[] = {
        {false, true, false, 7400, true, true},
        {true, true, false, 7500, true, true},
        {false, true, true, 7400, true, true},
        {false, false, false, 7500, true, false},
    };
    for (const ZevTestFileForm& form : forms) {
        const std::string bytes = SampleFileBytes(scratch, form);
        ASSERT_FALSE(bytes.empty());
        // Keeps the work bounded whatever the file size: at most 400 positions are tried. A file
        // of 10000 bytes gives a step of 26 and 385 positions, while one under 400 bytes is tried
        // at each byte.
        const size_t step = bytes.size() / 400 + 1;
        // Starts at length 0, so an empty input is covered, and stays below the full size, so each
        // input really is cut.
        for (size_t length = 0; length < bytes.size(); length += step)
            OpenAndWalkEverything(bytes.substr(0, length));
        for (size_t at = 0; at < bytes.size(); at += step) {
            std::string flipped = bytes;
            // The mask is not zero, so the byte is sure to change; it inverts four of the eight
            // bits.
            flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
            OpenAndWalkEverything(flipped);
        }
    }
}

// Offsets of the 32-bit record named name: its end offset word.
size_t RecordStart(const std::string& bytes, const std::string& name)
{
    // Searching for the length byte together with the name avoids a hit inside a longer name. The
    // match is the length byte, and the three 4-byte words before it make up the 12 subtracted
    // below. The first match in the file wins, so a name used here must not occur earlier as
    // another record's name.
    const size_t at = bytes.find(std::string(1, static_cast<char>(name.size())) + name);
    return at == std::string::npos ? at : at - 12;
}

// Copies with memcpy because a record can start at any byte, so the word may be unaligned. The
// value goes in as the host stores it, and the caller must keep at + 4 within the string.
void SetWord(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

uint32_t GetWord(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The damage of EndOffsetsMustIncrease, in a file whose top block and
// child block start with the padding array.
void ExpectEndOffsetDamageRefused(const std::vector<int32_t>* padding)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("offsets.zev");
    ZevTestFileForm form;
    // An empty padding writes no field at all, so the same file builder serves both the small and
    // the large case. The pointer itself must not be null.
    auto pad = [padding](ZevStreamFieldFile& file) {
        if (padding->empty())
            return;
        file.FieldWriteBegin("Padding");
        file.FieldWriteArrayInt(static_cast<int>(padding->size()), padding->data());
        file.FieldWriteEnd();
    };
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [&pad](ZevStreamFieldFile& file) {
                                   pad(file);
                                   file.FieldWriteNamedInt("First", 1);
                                   file.FieldWriteNamedInt("Second", 2);
                                   file.FieldWriteBegin("Parent");
                                   file.FieldWriteBlockBegin();
                                   pad(file);
                                   file.FieldWriteNamedInt("ChildA", 3);
                                   file.FieldWriteNamedInt("ChildB", 4);
                                   file.FieldWriteBlockEnd();
                                   file.FieldWriteEnd();
                               }),
              "");
    const std::string good = ScratchFolder::ReadFile(path);
    // A child whose end does not pass its sibling's: the block is refused.
    std::string child = good;
    // ChildB now claims to end where ChildA ends, so the end offsets of the two siblings no longer
    // increase.
    SetWord(child, RecordStart(child, "ChildB"), GetWord(child, RecordStart(child, "ChildA")));
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    // Opening still succeeds: the damage sits inside Parent, whose children are checked only when
    // its block is entered.
    ASSERT_TRUE(file.OpenMemory(child.data(), static_cast<int64_t>(child.size())));
    ASSERT_TRUE(file.FieldReadBegin("Parent"));
    EXPECT_FALSE(file.FieldReadBlockBegin());
    EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
    // Calling rfind with position 0 can match only at the start, so this tests for a prefix; the
    // rest of the message is left free.
    EXPECT_EQ(std::string(file.GetStatus().GetErrorText()).rfind("File is corrupted", 0), 0u);
    // The reader stays in the parent block.
    file.FieldReadEnd();
    // The default is 0, so getting 1 shows that the value was really read after the refusal.
    EXPECT_EQ(file.FieldReadNamedInt("First", 0), 1);

    // At the top level the section does not open.
    std::string top = good;
    // The same damage one level up: First and Second are records of the section itself, which is
    // checked while the file opens.
    SetWord(top, RecordStart(top, "Second"), GetWord(top, RecordStart(top, "First")));
    ZevStreamFieldFile topFile;
    topFile.SetZev7Mode(true);
    EXPECT_FALSE(topFile.OpenMemory(top.data(), static_cast<int64_t>(top.size())));
    EXPECT_EQ(topFile.GetStatus().GetCode(), ZevStatus::kInvalidFile);

    // A value count beyond what the value list holds: the list's length
    // bounds the values, so the one value held is read, and noted.
    std::string counts = good;
    const size_t first = RecordStart(counts, "First");
    // The value count is the second word of the record, 4 bytes after the end offset. The list
    // length, 8 bytes in, keeps its true value and is what limits the reading.
    SetWord(counts, first + 4, 1000);
    ZevStreamFieldFile countFile;
    countFile.SetZev7Mode(true);
    ASSERT_TRUE(countFile.OpenMemory(counts.data(), static_cast<int64_t>(counts.size())));
    EXPECT_EQ(countFile.FieldReadNamedInt("First", 0), 1);
    // The wrong count is tolerated: the status stays at success and the mismatch is reported only
    // through the notes taken below.
    EXPECT_EQ(countFile.GetStatus().GetCode(), ZevStatus::kSuccess);
    ZevStringList notes;
    countFile.TakeRecountedArrays(notes);
    ASSERT_EQ(notes.GetCount(), 1);
    EXPECT_STREQ(notes.GetStringAt(0), ("\"First\" at byte " + std::to_string(first) +
                                        " announces 1000 values and holds 1: the 1 held read")
                                           .c_str());
}

// Blocks read in one piece and blocks past that size (read value list by
// value list) refuse the same damage.
TEST(ZevFieldFileBadInput, EndOffsetsMustIncrease)
{
    const std::vector<int32_t> noPadding;
    ExpectEndOffsetDamageRefused(&noPadding);
    // Each int takes 4 bytes, so dividing the limit by 4 gives about enough to fill one piece, and
    // 16 more ints pass it even after the division rounds down. For a limit of 1000 that is 266
    // ints, or 1064 bytes of raw values.
    const std::vector<int32_t> bigPadding(ZevFieldList::kOnePieceLimit / 4 + 16, 0);
    // Set after the first call, so a failure carrying this trace comes from the padded file and
    // one without it from the small file.
    SCOPED_TRACE("blocks past one piece");
    ExpectEndOffsetDamageRefused(&bigPadding);
}

TEST(ZevFieldFileBadInput, BigEndianFilesAreReadSwapped)
{
    // The length is given because the literal holds zero bytes, which would otherwise end the
    // string early. The 1 after \x1A marks big-endian data, where DeeplyNestedFileBytes has 0, and
    // the last four bytes are the version: 0x1BBC is 7100.
    std::string bytes("Divirod ZEV Binary  \x00\x1A\x01\x00\x00\x1B\xBC", 27);
    // The words say: end at 72 (0x48), 3 values, 31 bytes of values (0x1F). Those 31 are 5 for the
    // int, 17 for the array of one int (code, three words, 4 bytes of data) and 9 for the double.
    // With 12 bytes of words and 2 of name the record takes 45, which is 72 less the 27 of the
    // header. The literal is split before D because D is a hex digit and would be drawn into the
    // escape before it.
    const std::string record("\x00\x00\x00\x48" "\x00\x00\x00\x03" "\x00\x00\x00\x1F" "\x01V"
                             "I\x00\x00\x00\x01"
                             "i\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x01"
                             "D\x3F\xF8\x00\x00\x00\x00\x00\x00",
                             72 - 27);
    bytes += record;
    // Thirteen zero bytes, three zero words and an empty name, form the null record that ends a
    // list of records.
    bytes += std::string(13, '\0');
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
        << file.GetStatus().GetErrorText();
    EXPECT_EQ(file.GetFileVersion(), 7100);
    ASSERT_TRUE(file.FieldReadBegin("V"));
    // Values are consumed in the order they are stored, so the int, the array and the double must
    // be read in this order.
    EXPECT_EQ(file.FieldReadInt(), 1);
    int count = 0;
    const int32_t* array = file.FieldReadArrayInt(count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(file.FieldReadDouble(), 1.5);
}

TEST(ZevFieldFileBadInput, FileIdsMustMatchTheFooter)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("id.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), [](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("A", 1); }),
              "");
    std::string bytes = ScratchFolder::ReadFile(path);
    // The literal is split because F is a hex digit: written together, the escape would take it in
    // and the length byte would be wrong.
    const size_t id = bytes.find("\x06" "FileIdR");
    ASSERT_NE(id, std::string::npos);
    // Counted from the name length byte: 1 byte of length, 6 of name, the type code R and a 4-byte
    // size make 12, so this is the first byte of the id itself. The layout of the file stays
    // intact and only the id disagrees with the footer.
    bytes[id + 12] = static_cast<char>(bytes[id + 12] ^ 1);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    EXPECT_FALSE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
    // Not a scene file at all.
    const std::string text = "hello world\n";
    ZevStreamFieldFile other;
    EXPECT_FALSE(other.OpenMemory(text.data(), static_cast<int64_t>(text.size())));
    // A different code from the damaged file above, so a caller can tell a foreign file from a
    // corrupted one.
    EXPECT_EQ(other.GetStatus().GetCode(), ZevStatus::kUnknownError);
}

TEST(ZevFieldFileBadInput, TheDumpListsHeaderSectionsAndFields)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("listed.zev");
    ZevTestFileForm form;
    form.wide = true;
    form.version = 7500;
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [](ZevStreamFieldFile& file) {
                                   file.FieldWriteObjectBegin("Model", "Model::Cube", "Mesh");
                                   const double points[3] = {1, 2, 3};
                                   file.FieldWriteBegin("Points");
                                   file.FieldWriteArrayDouble(3, points);
                                   file.FieldWriteEnd();
                                   const bool flags[2] = {true, false};
                                   file.FieldWriteBegin("Flags");
                                   file.FieldWriteArrayBool(2, flags);
                                   file.FieldWriteEnd();
                                   file.FieldWriteObjectEnd();
                               }),
              "");
    std::string listing;
    ASSERT_TRUE(ZevDumpFieldFile(path.c_str(), listing));
    const std::string& text = listing;
    EXPECT_NE(text.find("form: binary, 64-bit records\n"), std::string::npos) << text;
    EXPECT_NE(text.find("version: 7500 (7.5.0)\n"), std::string::npos);
    EXPECT_NE(text.find("section 0: version 7500\n"), std::string::npos);
    // Points was written before Flags but is listed after it, so the expected text does not follow
    // the writing order. Bools appear as 1 and 0, the number after the star is the element count,
    // and the object's third argument, Mesh, shows up as the Type field.
    EXPECT_NE(text.find("Model: \"Model::Cube\" {\n  Flags: *2 [1,0]\n  Points: *3 [1,2,3]\n  Type: \"Mesh\"\n}\n"), std::string::npos)
        << text;
    std::string missing;
    // On failure the output string carries the reason in place of a listing.
    EXPECT_FALSE(ZevDumpFieldFile(scratch.Sub("absent.zev").c_str(), missing));
    EXPECT_NE(missing.find("Unable to open file"), std::string::npos);

    // A file of another kind is named as such; a ZEV file that fails its
    // checks is a damaged ZEV file.
    const std::string other = scratch.Sub("box.obj");
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before the dump opens it.
    std::ofstream(other, std::ios::binary) << "# a Wavefront file\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::string notZev;
    EXPECT_FALSE(ZevDumpFieldFile(other.c_str(), notZev));
    EXPECT_EQ(notZev, "not a ZEV file (no ZEV header at its start)");
    std::string bytes = ScratchFolder::ReadFile(path);
    const size_t id = bytes.find("\x06" "FileIdR");
    ASSERT_NE(id, std::string::npos);
    // The offset of 12 holds for this 64-bit file too: it is counted from the name, and the wider
    // record words all lie before the name.
    bytes[id + 12] = static_cast<char>(bytes[id + 12] ^ 1);
    const std::string damaged = scratch.Sub("damaged.zev");
    std::ofstream(damaged, std::ios::binary) << bytes;
    std::string corrupted;
    EXPECT_FALSE(ZevDumpFieldFile(damaged.c_str(), corrupted));
    EXPECT_EQ(corrupted.rfind("File is corrupted", 0), 0u) << corrupted;
}

// A 32-bit file of depth records "N" nested one in the other, the innermost
// holding the int 7.
std::string DeeplyNestedFileBytes(int depth)
{
    std::string bytes("Divirod ZEV Binary  \x00\x1A\x00\xBC\x1B\x00\x00", 27);
    // Three words, a length byte with a one-letter name, and an int value of one code byte plus 4
    // bytes: 19 in all.
    const size_t innermost = 12 + 2 + 5;
    // What each outer record adds around its child: its own words and name, and the 13-byte null
    // record that ends its child list, 27 in all.
    const size_t perLevel = 12 + 2 + 13;
    size_t offset = bytes.size();
    for (int level = 0; level < depth; ++level) {
        const bool last = level == depth - 1;
        // A record's end offset must cover everything nested in it, so it is worked out before the
        // children are appended. For a depth of 2 the outer record starts at 27 and takes 27 + 19
        // = 46 bytes, ending at 73; the inner one starts at 41 and ends at 60, and the 13 bytes
        // that close the outer list lead to 73 again.
        const size_t size = last ? innermost : perLevel * static_cast<size_t>(depth - 1 - level) + innermost;
        // The outer records have no values, only a child; the innermost has one value of 5 bytes.
        const uint32_t words[3] = {static_cast<uint32_t>(offset + size), last ? 1u : 0u, last ? 5u : 0u};
        bytes.append(reinterpret_cast<const char*>(words), 12);
        bytes += "\x01N";
        offset += 14;
        if (last) {
            const int32_t seven = 7;
            bytes += 'I';
            bytes.append(reinterpret_cast<const char*>(&seven), 4);
            offset += 5;
        }
    }
    // The null records all come after the innermost record, because each list ends only once the
    // child in it is complete: depth - 1 of them here, and one more below for the top level.
    for (int level = 0; level + 1 < depth; ++level)
        bytes += std::string(13, '\0');
    bytes += std::string(13, '\0');
    return bytes;
}

TEST(ZevFieldFileBadInput, DeepNestingIsWalkedWithoutRecursion)
{
    // Deep enough that code calling itself once per level could run out of stack.
    const int depth = 20000;
    const std::string bytes = DeeplyNestedFileBytes(depth);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())))
        << file.GetStatus().GetErrorText();
    int reached = 0;
    // Goes down one level per turn without closing anything. The innermost record is recognised by
    // having a value to read, and leaving the loop there keeps its field open for FieldReadInt
    // below.
    while (file.FieldReadBegin("N")) {
        ++reached;
        if (file.FieldReadGetRemainingCount() > 0)
            break;
        if (!file.FieldReadBlockBegin())
            break;
    }
    EXPECT_EQ(reached, depth);
    EXPECT_EQ(file.FieldReadInt(), 7);
    std::string listing;
    // The dump gets a reader of its own, since the first one is left open at the deepest level.
    ZevStreamFieldFile walked;
    walked.SetZev7Mode(true);
    ASSERT_TRUE(walked.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    ZevDumpFields(walked, listing);
    EXPECT_NE(listing.find("N: 7\n"), std::string::npos);
}

TEST(ZevFieldFileBadInput, AsciiChildPositionsMustLieAfterTheirBlock)
{
    // "1@" in the text names a child block at position 1: inside the block
    // itself, which would hold the same field again, without end.
    const std::string text = "; ZEV 7.5.0 project file\nLoop: 1 1@\n";
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenMemory(text.data(), static_cast<int64_t>(text.size())))
        << file.GetStatus().GetErrorText();
    // The cap of 10 makes a reader that follows the loop fail the check below instead of hanging
    // the test. Entering the outer block once is still accepted, so levels may end at 0 or 1.
    int levels = 0;
    while (levels < 10 && file.FieldReadBegin("Loop") && file.FieldReadBlockBegin())
        ++levels;
    EXPECT_LT(levels, 2);
    EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
    std::string listing;
    ZevStreamFieldFile walked;
    walked.SetZev7Mode(true);
    ASSERT_TRUE(walked.OpenMemory(text.data(), static_cast<int64_t>(text.size())));
    ZevDumpFields(walked, listing);
    EXPECT_LT(CountZevTestBytes(listing, "Loop"), 3u) << listing;
}

} // namespace

// A value list read into memory of its own belongs to its field from the
// start: a list that cannot be indexed goes with the field.
TEST(ZevFieldFileBadInput, OwnedValuesThatCannotBeIndexedAreFreed)
{
    struct Case {
        const char* name;
        int32_t count;
        std::string bytes;
    };
    const Case cases[] = {
        {"negative count", -1, std::string("C\x01", 2)},
        {"more values than bytes allow", 3, std::string("C\x01C\x01", 4)},
        {"unknown type code", 1, std::string("Q\x01\x02\x03", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owned values start kOwnedValuesLead bytes into their block.
        auto* block = static_cast<uint8_t*>(ZevTryMalloc(ZevField::kOwnedValuesLead + c.bytes.size()));
        ASSERT_NE(block, nullptr);
        uint8_t* data = block + ZevField::kOwnedValuesLead;
        std::memcpy(data, c.bytes.data(), c.bytes.size());
        auto* field = new ZevField;
        EXPECT_FALSE(field->ParseBinaryValues(c.count, static_cast<uint32_t>(c.bytes.size()), data, false, true));
        // Recording is limited to the delete below, so a release during the failed parse would not
        // be recorded.
        gBadInputFreedBlocks.clear();
        // The handler is global to the library, so the previous one is kept and put back straight
        // after the delete.
        const ZevFreeHandler previous = ZevGetFreeHandler();
        ZevSetFreeHandler(&RecordBadInputFree);
        delete field;
        ZevSetFreeHandler(previous);
        // Searches the list instead of expecting a single entry, since deleting the field may free
        // other blocks as well.
        EXPECT_NE(std::find(gBadInputFreedBlocks.begin(), gBadInputFreedBlocks.end(), block), gBadInputFreedBlocks.end());
    }
}

// An ASCII file that stops inside a block or a quoted text was cut short:
// it does not open, as a cut binary file does not, and says where it ends
// and where what it ends inside was opened. A closing brace at the top
// level, which closes nothing, would end the file there: the file does not
// open either, and says the brace's line. A whole file opens, with or
// without a line end after its last brace.
TEST(ZevFieldFileBadInput, AsciiTextCutInsideABlockOrAQuoteIsCorrupted)
{
    const std::string banner = "; ZEV 7.5.0 project file\n";
    const struct {
        std::string text;
        bool whole;
        const char* reason;
    } cases[] = {
        {"A:  {\n\tB: 1\n", false, "line 3: the file ends inside the block opened on line 2"},
        {"A:  {\n\tB: 1\n\tC:  {\n\t\tD: 2\n\t}\n", false, "line 6: the file ends inside the block opened on line 2"},
        {"A:  {\n\tB: 1\n\tC:  {\n\t\tD: 2\n", false, "line 5: the file ends inside the block opened on line 4"},
        {"A:  {\r\n\tB: 1\r\n\tC:  {\r\n\t\tD: 2\r\n", false,
         "line 5: the file ends inside the block opened on line 4"},
        {"A:  {\r\tB: 1\r\tC:  {\r\t\tD: 2", false, "line 5: the file ends inside the block opened on line 4"},
        {"A:  {\n\tB: \"te", false, "line 3: the file ends inside the quoted text opened on line 3"},
        {"A: \"unclos", false, "line 2: the file ends inside the quoted text opened on line 2"},
        {"ZEVHeaderExtension:  {\n\tZEVHeaderVersion: 1003\n", false,
         "line 3: the file ends inside the block opened on line 2"},
        {"A:  {\n\tB: 1\n}\n}\nC: 2\n", false, "line 5: a closing brace closes no block"},
        {"A:  {\n\tB:  {\n\t}\n\t}\n}\nC: 2\n", false, "line 6: a closing brace closes no block"},
        {"}\nA:  {\n\tB: 1\n}\n", false, "line 2: a closing brace closes no block"},
        {"A:  {\n\tB: 1\n}", true, ""},
        {"A:  {\n\tB: \"a { b\"\n}\n", true, ""},
        {"A:  {\n\tB: \"a } b\"\n}\n", true, ""},
        {"A: \"text\"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = banner + c.text;
        ZevStreamFieldFile file;
        file.SetZev7Mode(true);
        EXPECT_EQ(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())), c.whole);
        if (!c.whole) {
            EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
            const std::string text = file.GetStatus().GetErrorText();
            EXPECT_EQ(text.rfind("File is corrupted", 0), 0u);
            const std::string reason = *c.reason ? std::string(": ") + c.reason : std::string();
            // Tests for a suffix. The min keeps the subtraction from wrapping round when the
            // message is shorter than the reason, which would make substr throw.
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), reason.size())), reason) << text;
        } else if (file.FieldReadBegin("A") && file.FieldReadBlockBegin()) {
            // Reached only where A holds a block. It shows that a brace inside quoted text neither
            // opens nor closes one, as B is still found in A.
            EXPECT_TRUE(file.FieldReadBegin("B"));
        }
    }
}
