// The motion text file: content lines, growing line buffer, keyword
// tables, token readers, messages and printing.
#include "tests/support/scratch_folder.h"

#include "scene/formats/motion/zev_motion_line_block.h"
#include "scene/formats/motion/zev_motion_line_cursor.h"
#include "scene/formats/motion/zev_motion_text_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Each TextFile call writes the same text.txt in the scratch folder, so a test that needs a second
// text has to be done with reading the first.
class MotionTextFileTest : public ::testing::Test {
protected:
    std::string TextFile(const std::string& text)
    {
        const std::string path = (scratch / "text.txt").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    test_support::ScratchFolder scratch;
};

// The message callback is a plain function pointer with no place for context, so the texts go to
// one list that outlives each test. A test has to clear it before it counts messages.
std::vector<std::string>& CollectedMotionMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

void CollectMotionMessage(const char* text) { CollectedMotionMessages().push_back(text); }

} // namespace

TEST_F(MotionTextFileTest, SkipsBlankCommentAndDelimiterLinesAndKeepsLateNumberSigns)
{
    // Comma and parentheses are delimiters here along with the blanks, so the third line, a blank,
    // a tab and a comma, has no content and is skipped. Skipped lines still count, which makes the
    // first content line number 4. A number sign starts a comment only at the front of a line, so
    // the later one stays in the text.
    ZevMotionTextFile file("ASF", " \t, ()\r\n", "#", true, false);
    ASSERT_TRUE(file.Open(TextFile("\n   # comment\n \t,\nword # kept\n").c_str(), "r"));
    EXPECT_STREQ(file.GetCursor(), "word # kept");
    EXPECT_EQ(file.GetLineNumber(), 4);
    EXPECT_FALSE(file.IsEndOfFile());
    EXPECT_FALSE(file.NextLine());
    EXPECT_TRUE(file.IsEndOfFile());
    // Past the end the line is an empty string and not null, so a caller may still look at it.
    EXPECT_STREQ(file.GetLine(), "");

    ZevMotionTextFile empty("ASF", " \t\r\n", "#", true, false);
    // A file without content opens successfully; only the end-of-file state tells that there is
    // nothing to read.
    EXPECT_TRUE(empty.Open(TextFile("# only\n\n  \n").c_str(), "r"));
    EXPECT_TRUE(empty.IsEndOfFile());
    EXPECT_STREQ(empty.GetLine(), "");
}

TEST_F(MotionTextFileTest, ReadsALongLineWholeGrowingTheBufferInSteps)
{
    const std::string longLine(25000, 'a');
    ZevMotionTextFile file("AOA", " \t\r\n", "", true, false);
    ASSERT_TRUE(file.Open(TextFile(longLine + "\nnext\n").c_str(), "r"));
    EXPECT_EQ(std::string(file.GetCursor()), longLine);
    // The 25000 characters come back as one line, not in pieces. The size is checked again after
    // the short line that follows: the buffer keeps what it has grown to.
    EXPECT_EQ(file.GetLineBufferSize(), 30718);
    ASSERT_TRUE(file.NextLine());
    EXPECT_STREQ(file.GetCursor(), "next");
    EXPECT_EQ(file.GetLineBufferSize(), 30718);

    // A last line without a line feed comes back like any other.
    ZevMotionTextFile last("AOA", " \t\r\n", "", true, false);
    ASSERT_TRUE(last.Open(TextFile(longLine).c_str(), "r"));
    EXPECT_EQ(std::string(last.GetCursor()), longLine);
}

TEST_F(MotionTextFileTest, KeywordsMatchAsCaseInsensitivePrefixesInTableOrder)
{
    // The order matters, because the first entry that is a prefix of the line wins. The lone colon
    // is a prefix of each keyword before it, so placed earlier it would hide them.
    ZevMotionKeyword table[] = {{":version", 0}, {":name", 0}, {":", 0}, {"", 0}};
    ZevMotionTextFile file("ASF", " \t\r\n", "#", true, false);
    ASSERT_TRUE(file.Open(TextFile(":namesake x\n:other\n:VERSION 1\n").c_str(), "r"));
    // ":namesake" matches ":name" although the word goes on. Peeking changes neither the count nor
    // the cursor, so the match that follows finds the same entry, counts it and leaves the cursor
    // right behind the keyword, at "sake x".
    EXPECT_EQ(file.PeekKeyword(table), 1);
    EXPECT_EQ(table[1].count, 0);
    EXPECT_EQ(file.MatchKeyword(table), 1);
    EXPECT_STREQ(file.GetCursor(), "sake x");
    ASSERT_TRUE(file.NextLine());
    // ":other" fits neither longer keyword and falls through to the lone colon.
    EXPECT_EQ(file.MatchKeyword(table), 2);
    ASSERT_TRUE(file.NextLine());
    EXPECT_EQ(file.MatchKeyword(table), 0);
    // The blank after the keyword is skipped too, so the cursor is on the value itself.
    EXPECT_STREQ(file.GetCursor(), "1");
    EXPECT_EQ(table[0].count + table[1].count + table[2].count, 3);
    ZevMotionTextFile::ResetKeywordCounts(table);
    EXPECT_EQ(table[0].count + table[1].count + table[2].count, 0);
}

// Plain decimals take a quicker conversion than the rest: both must read
// the same value and stop at the same character as the C conversion.
TEST_F(MotionTextFileTest, NumbersReadAsTheCConversionReadsThem)
{
    // The list goes for the places where a quick decimal conversion could differ: hexadecimal,
    // exponents without digits, overflow to infinity, values near and below the smallest double,
    // more digits than a double holds, and negative zero. For example "1e" is the number 1 with
    // the cursor left on "e", and "1-2" is 1 with "-2" left over.
    const char* const texts[] = {"0.1",   "-12.375", "0x1p3",    "-0x10", "1e",     "1e+",  "-.5",  ".5e-3",
                                 "1.5abc", "+2",     "1e999",    "-1e999", "4.9e-324", "1-2", "007",  "1.e2",
                                 "123456789012345678901234567890", "2.2250738585072011e-308", "-0", "9e-400"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ZevMotionTextFile file("BVH", " \t\r\n", "#", true, false);
        ASSERT_TRUE(file.Open(TextFile(std::string(text) + "\n").c_str(), "r"));
        char* expectedEnd = nullptr;
        const double expected = std::strtod(text, &expectedEnd);
        double value = 0.0;
        ASSERT_TRUE(file.ReadDouble(value));
        // Compared apart from the value, because -0 and 0 are equal to the comparison below.
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
        EXPECT_EQ(value, expected);
        EXPECT_STREQ(file.GetCursor(), expectedEnd);
    }
}

// The values of a vector follow blanks, which the quicker conversion skips
// as the C one does: each value and where the reading stops must agree.
TEST_F(MotionTextFileTest, VectorValuesAfterBlanksReadAsTheCConversionReadsThem)
{
    const char* const texts[] = {"0.1 -12.375\t.5e-3", "1\t\t 0x1p3 +2", "7 \v1e999 -1e999", "3 4.9e-324 1e",
                                 "\t-0 007 1.5abc", "5  -.5 9e-400"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Only line ends are delimiters here, so the file doesn't step over blanks between the
        // values and the number conversion itself has to. That includes the vertical tab in one of
        // the texts.
        ZevMotionTextFile file("HTR", "\r\n", "#", true, false);
        ASSERT_TRUE(file.Open(TextFile(std::string(text) + "\n").c_str(), "r"));
        double expected[3];
        const char* at = text;
        // Each value starts where the last one stopped, so a wrong stop would also spoil the
        // values after it. In "3 4.9e-324 1e" the third value is 1 and reading ends on the "e".
        for (double& value : expected) {
            char* end = nullptr;
            value = std::strtod(at, &end);
            at = end;
        }
        ZevVector4 vector(0.0, 0.0, 0.0, 0.0);
        ASSERT_TRUE(file.ReadVector(vector, 1.0));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(std::signbit(vector[i]), std::signbit(expected[i])) << i;
            EXPECT_EQ(vector[i], expected[i]) << i;
        }
        EXPECT_STREQ(file.GetCursor(), at);
    }
}

TEST_F(MotionTextFileTest, NumberReaders)
{
    ZevMotionTextFile file("ASF", " \t, ()\r\n", "#", true, false);
    ASSERT_TRUE(file.Open(TextFile("1 2 3\n1,2,3\n-inf\n-inf 5\n(-inf, 12.5)\ninf -inf\n42 x\n").c_str(), "r"));

    // The fourth component is set to 9 to show that a vector read fills only the first three. The
    // second argument scales each of them: 1, 2 and 3 become 2.54, 5.08 and 7.62.
    ZevVector4 vector(0.0, 0.0, 0.0, 9.0);
    ASSERT_TRUE(file.ReadVector(vector, 2.54));
    EXPECT_DOUBLE_EQ(vector[0], 2.54);
    EXPECT_DOUBLE_EQ(vector[1], 5.08);
    EXPECT_DOUBLE_EQ(vector[2], 7.62);
    EXPECT_EQ(vector[3], 9.0);

    ASSERT_TRUE(file.NextLine());
    // A vector's values have to be parted by blanks. The commas are refused even though this file
    // counts them as delimiters, and the cursor goes back to the start of the line, so another
    // reader could still try it.
    EXPECT_FALSE(file.ReadVector(vector, 1.0));
    EXPECT_STREQ(file.GetCursor(), "1,2,3");

    double value = 0.0;
    ASSERT_TRUE(file.NextLine());
    ASSERT_TRUE(file.ReadDouble(value, 10.0));
    EXPECT_EQ(value, -INFINITY);

    // Not alone on the line: the conversion reads it, and scales the number.
    ASSERT_TRUE(file.NextLine());
    ASSERT_TRUE(file.ReadDouble(value, 10.0));
    EXPECT_EQ(value, -INFINITY);
    ASSERT_TRUE(file.ReadDouble(value, 10.0));
    EXPECT_EQ(value, 50.0);

    double range[2] = {0.0, 0.0};
    ASSERT_TRUE(file.NextLine());
    // A range does accept the parentheses and the comma, as delimiters around its two numbers.
    ASSERT_TRUE(file.ReadRange(range, 1.0));
    EXPECT_EQ(range[0], -INFINITY);
    EXPECT_EQ(range[1], 12.5);

    ASSERT_TRUE(file.NextLine());
    ASSERT_TRUE(file.ReadRange(range, 1.0));
    EXPECT_EQ(range[0], INFINITY);
    EXPECT_EQ(range[1], -INFINITY);

    int integer = 0;
    ASSERT_TRUE(file.NextLine());
    ASSERT_TRUE(file.ReadInt(integer));
    EXPECT_EQ(integer, 42);
    // A refused integer leaves the cursor where it was, so the same text can be read as a word
    // next.
    EXPECT_FALSE(file.ReadInt(integer));
    EXPECT_STREQ(file.GetCursor(), "x");
    ZevString word;
    ASSERT_TRUE(file.ReadWord(word));
    EXPECT_STREQ(word.Buffer(), "x");
    EXPECT_FALSE(file.ReadWord(word));
}

TEST_F(MotionTextFileTest, NumbersReadAndPrintWithAPointWhateverTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text that the pointer
    // shows.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The first of the two locales that is installed becomes the current one. Both write a decimal
    // comma, so a conversion that followed the locale would print "1,5" and would stop reading
    // "1.5" at the point.
    const bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    const std::string path = (scratch / "printed.txt").string();
    {
        ZevMotionTextFile writer("AOA", " \t\r\n", "", true, false);
        ASSERT_TRUE(writer.Open(path.c_str(), "w"));
        // The result counts the formatted text only: "1.5" and the line feed make 4. The level of
        // 2 puts four blanks in front, which the file shows but the count leaves out.
        EXPECT_EQ(writer.Print(2, "%g\n", 1.5), 4);
        // Closed before the reader opens the same path, so that the printed text has reached the
        // file.
        writer.Close();
    }
    ZevMotionTextFile reader("AOA", " \t\r\n", "", true, false);
    ASSERT_TRUE(reader.Open(path.c_str(), "r"));
    double value = 0.0;
    EXPECT_TRUE(reader.ReadDouble(value));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(test_support::ReadFileBytes(path), "    1.5\n");
    EXPECT_EQ(value, 1.5);
    if (!commaLocale)
        GTEST_LOG_(INFO) << "no comma locale installed: checked in the current locale only";
}

TEST_F(MotionTextFileTest, MessagesCarryTheirPrefixAndReturnFixedResults)
{
    ZevMotionTextFile quiet("ASF", " \t\r\n", "#", true, false);
    quiet.SetErrorCallback(&CollectMotionMessage);
    CollectedMotionMessages().clear();
    // The results are the same whether or not a callback hears the message: true for an error,
    // false for a warning or a debug note. Callers can therefore return the call's result
    // directly.
    EXPECT_TRUE(quiet.Error("bad %d\n", 1));
    EXPECT_FALSE(quiet.Warning("odd\n"));
    EXPECT_FALSE(quiet.Debug("note\n"));
    EXPECT_TRUE(CollectedMotionMessages().empty());

    ZevMotionTextFile loud("ASF", " \t\r\n", "#", true, true);
    loud.SetErrorCallback(&CollectMotionMessage);
    loud.SetWarningCallback(&CollectMotionMessage);
    ASSERT_TRUE(loud.Open(TextFile("a\nb\n").c_str(), "r"));
    // Moves to the second line, which is the line number the error has to name.
    ASSERT_TRUE(loud.NextLine());
    EXPECT_TRUE(loud.Error("bad %s\n", "thing"));
    EXPECT_FALSE(loud.Warning("%s", std::string(2000, 'w').c_str()));
    ASSERT_EQ(CollectedMotionMessages().size(), 2u);
    EXPECT_EQ(CollectedMotionMessages()[0], "ASF read error (line 2): bad thing\n");
    // The 2000 characters don't arrive whole: a message is cut to 1023 characters in total.
    EXPECT_EQ(CollectedMotionMessages()[1].size(), 1023u);
}

TEST_F(MotionTextFileTest, RewindDeliversTheFirstContentLineAgain)
{
    ZevMotionTextFile file("AOA", " \t\r\n", "#", true, false);
    ASSERT_TRUE(file.Open(TextFile("#c\nfirst\nsecond\n").c_str(), "r"));
    while (file.NextLine()) {
    }
    ASSERT_TRUE(file.IsEndOfFile());
    // Rewinding also loads the first content line, as opening does, so no NextLine is needed
    // before reading. The line number starts over as well and is 2, since the comment line counts.
    ASSERT_TRUE(file.Rewind());
    EXPECT_FALSE(file.IsEndOfFile());
    EXPECT_STREQ(file.GetCursor(), "first");
    EXPECT_EQ(file.GetLineNumber(), 2);
    EXPECT_TRUE(file.Close());
    // A second close is harmless but returns false, as there is no open file any more.
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.Open((scratch / "missing" / "x").string().c_str(), "r"));
    // A failed open leaves the object at end of file, so a loop that reads until the end stops at
    // once.
    EXPECT_TRUE(file.IsEndOfFile());
}

TEST(MotionCharTableTest, AnswersAsTheSetDoesWhereExactAndDeclinesSetsWithLettersOrHighBytes)
{
    struct Case {
        const char* set;
        bool exact;
    };
    // The last two sets hold letters and a byte above 127, for which the table says it is not
    // exact. A caller has to ask IsExact before it relies on Contains.
    const Case cases[] = {{" \t\r\n", true}, {",;:|", true}, {"", true}, {"xY ", false}, {" \xe9", false}};
    for (const Case& c : cases) {
        const ZevMotionCharTable table(c.set);
        EXPECT_EQ(table.IsExact(), c.exact) << c.set;
        if (!table.IsExact())
            continue;
        // Runs through all 256 byte values, so the zero byte and those that are negative as a
        // signed char are compared too.
        for (int byte = 0; byte < 256; ++byte) {
            const char character = static_cast<char>(byte);
            EXPECT_EQ(table.Contains(character), ZevMotionTextFile::IsInSet(character, c.set)) << c.set << byte;
        }
    }
    ZevMotionCharTable reassigned("xY");
    // Assigning replaces the old set and judges exactness anew: the table becomes exact and no
    // longer contains the "x".
    reassigned.Assign(" ");
    EXPECT_TRUE(reassigned.IsExact());
    EXPECT_TRUE(reassigned.Contains(' '));
    EXPECT_FALSE(reassigned.Contains('x'));
}

TEST_F(MotionTextFileTest, IntegersReadAsTheCConversionReadsThem)
{
    struct Case {
        const char* text;
        bool read;
        int value;
        const char* rest;
    };
    // The cases stand on both sides of the int limits: 2147483647 is read, while 2147483648 is
    // refused and not wrapped or clamped. After a refusal the rest is the whole text, so the
    // cursor hasn't moved, not even past the sign in "-x". After a success a following blank is
    // skipped, which is why "-12 4" leaves "4". The smallest int is written as a subtraction
    // because 2147483648 alone doesn't fit an int.
    const Case cases[] = {{"7", true, 7, ""},
                          {"-12 4", true, -12, "4"},
                          {"007", true, 7, ""},
                          {"2147483647", true, 2147483647, ""},
                          {"-2147483648", true, -2147483647 - 1, ""},
                          {"2147483648", false, 0, "2147483648"},
                          {"99999999999999999999", false, 0, "99999999999999999999"},
                          {"+5", true, 5, ""},
                          {"12abc", true, 12, "abc"},
                          {"1.5", true, 1, ".5"},
                          {"-x", false, 0, "-x"}};
    for (const Case& c : cases) {
        ZevMotionTextFile file("HTR", " \t\r\n", "#", true, false);
        ASSERT_TRUE(file.Open(TextFile(std::string(c.text) + "\n").c_str(), "r")) << c.text;
        int value = 0;
        EXPECT_EQ(file.ReadInt(value), c.read) << c.text;
        // Only a successful read promises a value, so a refused one is checked by its result and
        // cursor alone.
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_STREQ(file.GetCursor(), c.rest) << c.text;
    }
}

// Lines copied out for other threads read exactly as the file reads them:
// same values (bit for bit), same stops, same line numbers.
TEST_F(MotionTextFileTest, CopiedLinesReadAsTheFileReadsThem)
{
    std::string text = "# header comment\n\n  1.5 -2 inf\n-inf\n\t0x1p3 1e999 -0 .5e-3 7abc\n \n"
                       "INF\n42 -inf 5\n";
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    const char* const formats[] = {"%.17g", "%.4f", "%e", "%.9g"};
    char number[64];
    for (int line = 0; line < 300; ++line) {
        for (int v = 0; v < 5; ++v) {
            // Line and column together choose the format, so each of the four turns up in each
            // column, and short decimals, exponents and 17-digit values stand side by side on a
            // line.
            std::snprintf(number, sizeof number, formats[(line + v) % 4], spread(random) / (v + 1));
            text += std::string(number) + (v < 4 ? " " : "\n");
        }
    }
    const std::string path = TextFile(text);
    // Both files get the same flag in each round, so the copy is compared with a file of its own
    // kind.
    for (bool exactWords : {true, false}) {
        ZevMotionTextFile direct("BVH", " \t\r\n", "#", exactWords, false);
        ZevMotionTextFile copied("BVH", " \t\r\n", "#", exactWords, false);
        ASSERT_TRUE(direct.Open(path.c_str(), "r"));
        ASSERT_TRUE(copied.Open(path.c_str(), "r"));
        ZevMotionLineBlock block;
        // Opening loads the first content line; the block takes the ones
        // after it, as frame lines follow a header line.
        ASSERT_EQ(copied.ReadLines(block, 1000), 304);
        // The file opened for direct reading also starts on its first content line, so it moves on
        // by one to stand level with the block. The count of 304 comes from the five handwritten
        // content lines plus 300 random ones, less the one already loaded.
        ASSERT_TRUE(direct.NextLine());
        for (int i = 0; i < block.GetCount(); ++i) {
            SCOPED_TRACE(block.GetLine(i));
            EXPECT_EQ(block.GetLineNumber(i), direct.GetLineNumber());
            EXPECT_STREQ(block.GetLine(i), direct.GetCursor());
            ZevMotionLineCursor cursor(copied, block.GetLine(i));
            // Reads until both refuse, so they must also agree on where the numbers end. On "7abc"
            // each gives 14, which is 7 times the scale of 2, and then stops at "abc".
            for (;;) {
                double fromFile = 0.0, fromCopy = 0.0;
                const bool fileRead = direct.ReadDouble(fromFile, 2.0);
                ASSERT_EQ(cursor.ReadDouble(fromCopy, 2.0), fileRead);
                if (!fileRead)
                    break;
                // Comparing bytes tells -0 from 0, which a comparison of the values would not.
                EXPECT_EQ(0, std::memcmp(&fromFile, &fromCopy, sizeof(double)));
                EXPECT_STREQ(cursor.Get(), direct.GetCursor());
            }
            // The result isn't checked here, since after the block's last line it is rightly
            // false.
            direct.NextLine();
        }
        EXPECT_TRUE(direct.IsEndOfFile());
        EXPECT_TRUE(copied.IsEndOfFile());
        // Asking for more lines at the end gives 0 and no error.
        EXPECT_EQ(copied.ReadLines(block, 3), 0);
    }
}
