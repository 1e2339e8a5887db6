// Blocks built to be costly to open: long lines of words, many escapes,
// many distinct names, many sections. Each is read back whole at two sizes
// (n and 4n); how long that takes is the benchmark's business.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {5000, 20000};

// The banner line is the one piece of header these in-memory texts carry: its 7.5.0 is read as
// version 7500, and the fields follow on the next line.
const char* const kAsciiBanner = "; ZEV 7.5.0 project file\n";

// The helper hands over a pointer and a length and makes no copy of the text. Both callers declare
// the text before the reader, so it outlives the reader; keep that order. ZEV 7 mode has to be set
// before the open.
bool OpenText(ZevStreamFieldFile& file, const std::string& text)
{
    file.SetZev7Mode(true);
    return file.OpenMemory(text.data(), static_cast<int64_t>(text.size()));
}

TEST(ZevFieldFileLargeBlocks, ALineOfManyWordsGivesEachWordAsAValue)
{
    for (int n : kSizes) {
        SCOPED_TRACE(n);
        // Words apart by blanks, then a name holding blanks on the next line:
        // only that line's colon makes a name of its words.
        std::string text = kAsciiBanner;
        text += "Words: ";
        // Words 3, 10, 17 and so on are followed by a tab and the others by a space, so both kinds
        // of blank have to split words.
        for (int i = 0; i < n; ++i)
            text += "w" + std::to_string(i) + (i % 7 == 3 ? "\t" : " ");
        // The tail holds four values, x, y, z and 9: the blank, comma and blank between z and 9
        // part two values and do not add an empty one.
        text += "\nName with blanks: 5\nTail: x y z , 9\n";
        ZevStreamFieldFile file;
        ASSERT_TRUE(OpenText(file, text)) << file.GetStatus().GetErrorText();
        ASSERT_TRUE(file.FieldReadBegin("Words"));
        ASSERT_EQ(file.FieldReadGetValueCount(), n);
        EXPECT_STREQ(file.FieldReadString(), "w0");
        // Each call takes the next value, so the n - 2 words between the first and the last are
        // read and dropped. For n = 5000 the read after this loop must give w4999; a word split or
        // lost on the way would shift it.
        for (int i = 1; i < n - 1; ++i)
            file.FieldReadString();
        EXPECT_EQ(file.FieldReadString(), "w" + std::to_string(n - 1));
        file.FieldReadEnd();
        EXPECT_EQ(file.FieldReadNamedInt("Name with blanks", 0), 5);
        ASSERT_TRUE(file.FieldReadBegin("Tail"));
        EXPECT_EQ(file.FieldReadGetValueCount(), 4);
        EXPECT_FALSE(file.GetStatus().IsError());
    }
}

TEST(ZevFieldFileLargeBlocks, EveryEscapeOfALongValueIsReplaced)
{
    struct Case {
        const char* escape;
        char character;
    };
    const Case cases[] = {{"&quot;", '"'}, {"&lf;", '\n'}, {"&cr;", '\r'}};
    for (int n : kSizes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(n) + " " + c.escape);
            std::string value;
            std::string expected;
            // Each round adds an escape and two plain letters, so the text shrinks when read:
            // eight characters of "&quot;ab" become three. At n = 20000 that is 160000 characters
            // turning into 60000.
            for (int i = 0; i < n; ++i) {
                value += c.escape;
                value += "ab";
                expected += c.character;
                expected += "ab";
            }
            // An escape cut short at the end stays as it is.
            value += "&quo";
            expected += "&quo";
            const std::string text = std::string(kAsciiBanner) + "Text: \"" + value + "\"\n";
            ZevStreamFieldFile file;
            ASSERT_TRUE(OpenText(file, text)) << file.GetStatus().GetErrorText();
            ASSERT_TRUE(file.FieldReadBegin("Text"));
            EXPECT_EQ(std::string(file.FieldReadString()), expected);
        }
    }
}

// Names in descending order, each twice and apart: each name's values come
// back in file order, every name found.
TEST(ZevFieldFileLargeBlocks, ManyDistinctNamesAreAllFoundInFileOrder)
{
    ScratchFolder scratch;
    // The values are positional: the second chooses binary or ASCII and the fourth is the version.
    // Reordering the members of the form would change these cases without a compile error where
    // the types still fit.
    const ZevTestFileForm forms[] = {{false, true, false, 7400, true, false}, {false, false, false, 7500, true, false}};
    for (const ZevTestFileForm& form : forms) {
        for (int n : kSizes) {
            SCOPED_TRACE(std::string(form.binary ? "binary " : "ascii ") + std::to_string(n));
            const std::string path = scratch.Sub("names.zev");
            // Counts down from N1000000 for i = 0 to N980001 for i = 19999, so names arrive in
            // falling number order.
            auto name = [](int i) { return "N" + std::to_string(1000000 - i); };
            ASSERT_EQ(WriteZevTestFile(path, form,
                                       [&](ZevStreamFieldFile& file) {
                                           // Field i holds 2i in the first round and 2i + 1 in the
                                           // second, n fields later. Name 3 gives 6 and then 7, so
                                           // swapped instances or a neighbour's value show up as a
                                           // wrong number.
                                           for (int round = 0; round < 2; ++round)
                                               for (int i = 0; i < n; ++i)
                                                   file.FieldWriteNamedInt(name(i).c_str(), i * 2 + round);
                                           file.FieldWriteNamedInt("n1000000", -1);
                                       }),
                      "");
            ZevStreamFieldFile file;
            file.SetZev7Mode(true);
            ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
            // Failures are counted and checked once, so a broken lookup gives one message and not
            // thousands.
            int wrong = 0;
            // Walks the names from the last written to the first, so a reader that merely stepped
            // forward through the file would not find them. Name 0 is left out because its three
            // instances are checked on their own below.
            for (int i = n - 1; i >= 1; --i) {
                const std::string key = name(i);
                if (!file.FieldReadBegin(key.c_str()) || file.FieldReadInt() != i * 2) {
                    ++wrong;
                    continue;
                }
                file.FieldReadEnd();
                if (!file.FieldReadBegin(key.c_str()) || file.FieldReadInt() != i * 2 + 1)
                    ++wrong;
                file.FieldReadEnd();
            }
            EXPECT_EQ(wrong, 0);
            // Names differing in case only are one name: "N1000000" first.
            ASSERT_TRUE(file.FieldReadBegin("N1000000"));
            EXPECT_EQ(file.FieldReadInt(), 0);
            file.FieldReadEnd();
            // There is no rewind between these reads: each one takes the next instance, whichever
            // case is asked for, giving 0, 1 and then the -1 written last under the lower-case
            // name.
            ASSERT_TRUE(file.FieldReadBegin("N1000000"));
            EXPECT_EQ(file.FieldReadInt(), 1);
            file.FieldReadEnd();
            ASSERT_TRUE(file.FieldReadBegin("n1000000"));
            EXPECT_EQ(file.FieldReadInt(), -1);
        }
    }
}

TEST(ZevFieldFileLargeBlocks, ManySectionsAreFoundInFileOrder)
{
    ScratchFolder scratch;
    for (int n : {200, 800}) {
        SCOPED_TRACE(n);
        const std::string path = scratch.Sub("sections.zev");
        {
            ZevStreamFieldFile file;
            ZevFileHeaderInfo info;
            info.mFileVersion = 6100;
            ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info));
            file.FieldWriteNamedInt("Value", -1);
            // The main section is closed before the first extra one is created, and each extra one
            // before the next. The main section holds -1 and extra section i holds i, so a value
            // tells which section it came from.
            file.CloseSection();
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(file.CreateExtraSection(false));
                file.FieldWriteNamedInt("Value", i);
                file.CloseSection();
            }
            ASSERT_TRUE(file.Close()) << file.GetStatus().GetErrorText();
        }
        ZevStreamFieldFile file;
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        ASSERT_EQ(file.GetExtraSectionCount(), n);
        EXPECT_EQ(file.FieldReadNamedInt("Value", 0), -1);
        // An extra section cannot be opened while another section is open, so the main one is
        // closed first, as is each extra one in the loop.
        file.CloseSection();
        int wrong = 0;
        for (int i = 0; i < n; ++i) {
            // The default -2 is written nowhere, so a missing field cannot pass for a real value.
            // Section versions count the main section as 0, hence i + 1 for extra section i.
            if (!file.OpenExtraSection(i) || file.FieldReadNamedInt("Value", -2) != i ||
                file.GetSectionVersion(i + 1) != 6100)
                ++wrong;
            file.CloseSection();
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
