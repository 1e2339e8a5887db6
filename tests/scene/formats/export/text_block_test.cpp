#include "scene/formats/export/number_text.h"
#include "scene/formats/export/text_block.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string PrintedFixed(double value)
{
    char text[512];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

std::string FormattedFixed(double value)
{
    char text[ZevNumberText::kLongestFixed];
    return std::string(text, ZevNumberText::Fixed(text, value));
}

// Values near a tie of the sixth decimal, signs of zero, tiny and huge ones
// and non-finite ones, then random ones of every size.
std::vector<double> FixedCases()
{
    std::vector<double> values = {0.0, -0.0, 1e-9, -1e-9, 5e-7, -5e-7, 4.9999999e-7, 1.5e-6, 2.5e-6, -2.5e-6,
                                  0.1234565, 0.5, -1.0, 123456.789, 8.7e6, 9e6, 8796093.022208, 8796093.0222085,
                                  1e13, -1e13, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
    std::mt19937_64 random(104);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 20) - 8));
        const double tie = static_cast<double>(static_cast<long long>(random() % 2000000000)) / 1e6 + 5e-7;
        for (double value : {tie, std::nextafter(tie, 1e12), std::nextafter(tie, -1e12)}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    return values;
}

TEST(ZevNumberText, FixedIsTheLibrarysPercentF)
{
    for (double value : FixedCases()) {
        ASSERT_EQ(FormattedFixed(value), PrintedFixed(value)) << value;
    }
}

TEST(ZevNumberText, IntIsTheLibrarysPercentD)
{
    for (int value : {0, 1, -1, 9, 10, -10, 99999, 1000000, INT_MAX, INT_MIN, INT_MIN + 1}) {
        char text[ZevNumberText::kLongestInt];
        EXPECT_EQ(std::string(text, ZevNumberText::Int(text, value)), std::to_string(value));
    }
}

std::string SinglePrecisionText(double value, double readScale = 1.0)
{
    char text[ZevNumberText::kLongestSinglePrecision];
    return std::string(text, ZevNumberText::SinglePrecision(text, value, readScale));
}

// A value sampled from single-precision keys prints as the key was read,
// in the file's unit; non-finite values print as the library names them.
TEST(ZevNumberText, SinglePrecisionPrintsTheKeysOwnText)
{
    const struct {
        double value;
        double readScale;
        const char* text;
    } cases[] = {
        {static_cast<float>(-0.273 * 100.0) * 10.0, 0.1, "-273"}, // m read as cm, written in mm
        {static_cast<float>(-27.3), 1.0, "-27.3"},
        {static_cast<float>(1.0 / 3.0), 1.0, "0.33333334"},
        {-2e-06 + 5e-16, 1.0, "-2e-06"},
        {0.0, 1.0, "0"},
        {1e300, 1.0, "1e+300"},
        {std::numeric_limits<double>::infinity(), 1.0, "inf"},
        {-std::numeric_limits<double>::infinity(), 1.0, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SinglePrecisionText(c.value, c.readScale), c.text) << c.value;
}

// Whatever the value and the reader's unit, the text reads back to the
// number the reader keeps, no longer than nine significant digits (all a
// single-precision number needs) would be.
TEST(ZevNumberText, SinglePrecisionReadsBackToTheKeptNumber)
{
    std::mt19937_64 random(121);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const double readScale : {1.0, 0.1, 2.54, 1.0 / 2.54, 100.0}) {
        for (int i = 0; i < 20000; ++i) {
            const double value = unit(random) * std::pow(10.0, static_cast<int>(random() % 24) - 12);
            const std::string text = SinglePrecisionText(value, readScale);
            const float kept = static_cast<float>(value * readScale);
            ASSERT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr) * readScale), kept) << text;
            // "-1.23456789e-10": a sign, nine digits, a point, an exponent.
            ASSERT_LE(text.size(), 15u) << text << " for " << value << " read times " << readScale;
        }
    }
}

class ZevTextBlockTest : public ::testing::Test {
protected:
    std::string Written(bool commit = true)
    {
        if (commit) {
            EXPECT_TRUE(file.Commit());
        }
        return test_support::ReadFileBytes(path);
    }

    test_support::ScratchFolder folder;
    std::string path = (folder / "out.txt").string();
    ZevAtomicTextFile file;
};

// Lines of numbers and texts over many blocks, a text longer than a block
// and a print straight to the file after a flush: the file holds what the
// formatted prints would have written, in order.
TEST_F(ZevTextBlockTest, WritesWhatFormattedPrintsWouldInOrder)
{
    ASSERT_TRUE(file.Open(path.c_str()));
    std::string expected;
    const std::string longName(200000, 'n');
    {
        ZevTextBlock block(file);
        block.Add("g ");
        block.Add(longName.c_str());
        block.Add('\n');
        expected += "g " + longName + "\n";
        int i = 0;
        for (double value : FixedCases()) {
            block.Add("v ");
            block.AddFixed(value);
            block.Add(' ');
            block.AddInt(i - 50000);
            block.Add('\n');
            char line[600];
            std::snprintf(line, sizeof(line), "v %f %d\n", value, i - 50000);
            expected += line;
            ++i;
        }
        EXPECT_TRUE(block.Flush());
        file.Print("mtllib %s\n", "x.mtl");
        expected += "mtllib x.mtl\n";
        block.Add("end\n", 4);
        expected += "end\n";
    }
    EXPECT_GT(expected.size(), size_t{4} << 16);
    EXPECT_EQ(Written(), expected);
}

TEST_F(ZevTextBlockTest, FlushReportsAFailedFile)
{
    ZevTextBlock block(file);
    block.Add("lost");
    EXPECT_FALSE(block.Flush());
    EXPECT_TRUE(file.HasFailed());
}

} // namespace
