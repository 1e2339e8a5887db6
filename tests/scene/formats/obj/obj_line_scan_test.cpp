/*
 * Checks the scanners that take OBJ text apart: one for runs of doubles, one for a single integer,
 * and one that finds the first of three wanted bytes. Doubles are held against std::strtod bit for
 * bit, on chosen edge cases and on generated decimals. The integer and byte searches are checked
 * by where they stop as well as by what they find, since a caller continues from that place.
 */
#include "scene/formats/obj/obj_line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// What "%lf" gives for the first number of text (the reader's reference).
double ScanLikeStrtod(const char* text) { return std::strtod(text, nullptr); }

TEST(ObjLineScan, NumbersEqualTheFullParserBitForBit)
{
    const char* cases[] = {"0",           "-0",          "0.000000",       "-0.000000",          "1.5",
                           "0.1",         "0.3",         "123456.789012",  "999999999999999",    "1234567890123456",
                           "0.12345678901234567", "-7.25", "5.",           ".5",                 "+1.25",
                           "1e5",         "1.5E-3",      "0x10",           "inf",                "-nan",
                           "00000000000000000001.5", "3.141592653589793", "2.2250738585072014e-308"};
    for (const char* text : cases) {
        // A start value that none of the cases spells, so a result left unwritten shows up.
        double value = -99.0;
        ASSERT_EQ(ObjScanDoubles(text, &value, 1), 1) << text;
        const double expected = ScanLikeStrtod(text);
        // Only NaN differs from itself. Its bits may vary, so any NaN is accepted here.
        if (expected != expected) {
            EXPECT_NE(value, value) << text;
            continue;
        }
        // Comparing bytes tells -0 from 0, which == would call equal.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << text << " read " << value;
    }
}

TEST(ObjLineScan, WrittenDecimalsReadBackAsTheFullParserReadsThem)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        // Precision runs from 0 to 11 digits and the divisor from 1 to 1000, which varies both
        // length and magnitude. The " 2" shows that scanning resumes correctly after the first
        // number.
        std::snprintf(text, sizeof(text), "%.*f 2", static_cast<int>(i % 12), spread(random) / (1 + i % 1000));
        double values[3] = {};
        // Three places are offered but two numbers are there: the result counts numbers read, not
        // places.
        ASSERT_EQ(ObjScanDoubles(text, values, 3), 2) << text;
        const double expected = ScanLikeStrtod(text);
        ASSERT_EQ(std::memcmp(&values[0], &expected, sizeof(double)), 0) << text;
        EXPECT_EQ(values[1], 2.0);
    }
}

TEST(ObjLineScan, NumbersStopAtTheFirstThatDoesNotParse)
{
    double values[4] = {};
    EXPECT_EQ(ObjScanDoubles("  1 2.5\t-3 ", values, 4), 3);
    EXPECT_EQ(values[2], -3.0);
    // The 3 after the x is not reached, so the count is 1.
    EXPECT_EQ(ObjScanDoubles("1 x 3", values, 4), 1);
    EXPECT_EQ(ObjScanDoubles("", values, 4), 0);
    // Trailing letters end the number where "%lf" would.
    EXPECT_EQ(ObjScanDoubles("1.5abc", values, 4), 1);
    EXPECT_EQ(values[0], 1.5);
}

TEST(ObjLineScan, IntegersInTheIntRangeOnly)
{
    struct Case {
        const char* text;
        bool read;
        int value;
        int consumed;
    };
    // An out-of-range number is refused, yet its digits are still passed over: "2147483648", one
    // above INT_MAX, consumes all 10. A lone sign or a slash consumes nothing.
    const Case cases[] = {{"42/7", true, 42, 2},          {" -3", true, -3, 3},     {"+5", true, 5, 2},
                          {"2147483647", true, 2147483647, 10}, {"-2147483648", true, INT_MIN, 11},
                          {"2147483648", false, 0, 10},   {"99999999999999999999", false, 0, 20},
                          {"/5", false, 0, 0},            {"-", false, 0, 0}};
    for (const Case& c : cases) {
        int value = 0;
        const char* end = c.text;
        EXPECT_EQ(ObjScanInt(c.text, value, &end), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

TEST(ObjLineScan, FindAnyOfFindsTheFirstWantedByteAtEveryPlace)
{
    // Every length and position around the word and vector widths.
    std::vector<unsigned char> bytes(80);
    for (int length = 0; length <= 70; ++length) {
        for (int at = 0; at <= length; ++at) {
            for (unsigned char wanted : {'\n', '\r', '\\'}) {
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<unsigned char>('a' + i % 26);
                bytes[length] = '\n'; // past the end: must not be seen
                // When at equals length no wanted byte lies in the range, and the end pointer is
                // expected. Otherwise a second match follows directly where there is room, so
                // returning a later one fails.
                if (at < length) {
                    bytes[at] = wanted;
                    if (at + 1 < length)
                        bytes[at + 1] = '\r';
                }
                const unsigned char* found = ObjFindAnyOf(bytes.data(), bytes.data() + length, '\n', '\r', '\\');
                ASSERT_EQ(found - bytes.data(), at) << "length " << length << " wanted " << int(wanted);
            }
        }
    }
    // High bytes are not taken for the wanted ones.
    std::vector<unsigned char> high(40, 0x8A);
    // 0x8A is '\n' (0x0A) with the top bit set, so a search that dropped that bit would stop at
    // the first byte instead of reaching the end.
    EXPECT_EQ(ObjFindAnyOf(high.data(), high.data() + high.size(), '\n', '\r', '\\'), high.data() + high.size());
}

} // namespace
