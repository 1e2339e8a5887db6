/*
 * Checks the COLLADA text parsers in two ways: small tables pin down the value, the result flag
 * and the stopping point, and long random runs compare the parsers with a slow reference written
 * here. The reference does its arithmetic in one fixed order, so a scanner agrees with it only if
 * its rounding is the same to the last bit. The parser that reads to the terminator is held
 * against the reference first, then the bounded scanners, which take an end pointer, and then the
 * short scanner, which may decline a number. Random texts come from fixed seeds, so a failing
 * round can be repeated.
 */
#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_affine_matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// One row of the table: a text, the number and result flag it must give, and how many characters
// from its start the parser must pass, leading blanks included.
struct ColladaDoubleCase {
    const char* text;
    double value;
    bool ok;
    int endOffset;
};

// A failed parse still reports a value and an end. A lone point is passed over, giving 0 and
// offset 1, while an exponent out of range gives infinity or zero with the end after its last
// digit.
TEST(ColladaParse, DoubleTable)
{
    const double inf = INFINITY;
    const ColladaDoubleCase cases[] = {
        {"  -1.5e+2xyz", -150.0, true, 9},
        {".", 0.0, false, 1},
        {"1e2000", inf, false, 6},
        {"-1e2000", -inf, false, 7},
        {"1e-2000", 0.0, false, 7},
        {"0.5", 0.5, true, 3},
        {"+7", 7.0, true, 2},
        {"abc", 0.0, false, 0},
        {"2E-1", 0.2, true, 4},
    };
    for (const ColladaDoubleCase& c : cases) {
        // Starts at a number no row expects, so a parser that leaves the value alone on failure is
        // caught by "abc", which must give 0.
        double value = 42.0;
        const char* end = nullptr;
        EXPECT_EQ(ColladaSupport::ParseDouble(c.text, value, &end), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        // The first row shows the count: two blanks and the seven characters of "-1.5e+2" make 9,
        // and "xyz" is left unread.
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
}

TEST(ColladaParse, DoubleIgnoresTheNumericLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string saved = previous ? previous : "C";
    // A null result leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    double value = 0.0;
    // German writes the decimal point as a comma, so a parser that followed the locale would stop
    // after "0". EXPECT rather than ASSERT keeps the test running to the line that puts the old
    // locale back, which later tests in the process rely on.
    EXPECT_TRUE(ColladaSupport::ParseDouble("0.5", value));
    EXPECT_EQ(value, 0.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Failure comes in two kinds: no digits at all writes 0, and a number out of range writes the
// nearest limit. Both return false, so a caller can't tell them apart by the flag alone.
TEST(ColladaParse, IntSaturatesOnOverflow)
{
    int value = 5;
    EXPECT_FALSE(ColladaSupport::ParseInt("+", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ColladaSupport::ParseInt(" -12x", value));
    EXPECT_EQ(value, -12);
    EXPECT_FALSE(ColladaSupport::ParseInt("99999999999", value));
    EXPECT_EQ(value, INT_MAX);
    EXPECT_FALSE(ColladaSupport::ParseInt("-99999999999", value));
    EXPECT_EQ(value, INT_MIN);
}

TEST(ColladaParse, VectorStopsAtTheMissingNumber)
{
    // Filled with nines so that components the parser writes can be told from those it leaves
    // alone.
    ZevVector4 v(9, 9, 9, 9);
    EXPECT_FALSE(ColladaSupport::ParseVectorXYZ("1 2", v));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
    // The missing third number is written as 0, but the fourth component keeps its 9, since it is
    // set to 1 only once three numbers were read.
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 9.0);
    EXPECT_TRUE(ColladaSupport::ParseVectorXYZ("1 2 3", v));
    EXPECT_EQ(v[3], 1.0);
}

// The text holds the matrix row by row with the translation at the end of each row, and the parser
// stores it transposed: the number at place 4 * c + r goes to m[r].mData[c]. So the 5 at place 3
// lands in m[3].mData[0].
TEST(ColladaParse, MatrixTranslationLandsInTheFourthRow)
{
    ZevDouble4x4 m;
    ASSERT_TRUE(ColladaSupport::ParseMatrix("1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1", m));
    EXPECT_EQ(m[3].mData[0], 5.0);
    EXPECT_EQ(m[3].mData[1], 6.0);
    EXPECT_EQ(m[3].mData[2], 7.0);
    EXPECT_EQ(m[3].mData[3], 1.0);
    EXPECT_EQ(m[0].mData[3], 0.0);
}

TEST(ColladaParse, TokensAndStringArrays)
{
    // Blank text must fail without touching the string, unlike the number parsers, which write a
    // value on failure.
    ZevString token("kept");
    const char* end = nullptr;
    EXPECT_FALSE(ColladaSupport::ParseToken("   ", token, &end));
    EXPECT_EQ(token, "kept");
    EXPECT_TRUE(ColladaSupport::ParseToken("  Z_UP extra", token, &end));
    EXPECT_EQ(token, "Z_UP");
    // The end stays on the blank after the token, so the next parse starts there.
    EXPECT_STREQ(end, " extra");
    ZevString names[2];
    EXPECT_EQ(ColladaSupport::ParseStringArray("LINEAR BEZIER", names, 2), 2);
    EXPECT_EQ(names[1], "BEZIER");
    // The count must match exactly: a third word makes the whole call give 0, not the two that
    // fit.
    EXPECT_EQ(ColladaSupport::ParseStringArray("A B C", names, 2), 0);
}

// One bad escape empties the whole result, not just the escape. That covers digits that are not
// hexadecimal, an escape cut short by the end of the text, and an encoded zero byte, which would
// end a C string early.
TEST(ColladaParse, UrlEscapes)
{
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%20b"), "a b");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%zz"), "");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%2"), "");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("a%00b"), "");
    EXPECT_EQ(ColladaSupport::DecodeUrlEscapes("plain"), "plain");
}

// Pins the layout of the text: six decimals, single spaces, and a newline after a matrix but none
// after a vector. The identity is its own transpose, so this says nothing about the order of rows
// and columns.
TEST(ColladaTextForms, MatrixIdentity)
{
    ZevAffineMatrix identity;
    EXPECT_EQ(ColladaSupport::MatrixToText(identity),
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n");
    EXPECT_EQ(ColladaSupport::VectorToText(ZevVector4(1, 2, 3, 4)), "1.000000 2.000000 3.000000 4.000000");
}

} // namespace

namespace {

// The number parser's rules written out step by step, digit by digit in a
// double: the reference every faster path must equal bit for bit.
bool ReferenceColladaDouble(const char* p, double& value, const char*& end)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char sign = *p;
    if (sign == '+' || sign == '-')
        ++p;
    // Digits gather in a double, so past 2^53 each step rounds. A faster path that gathers them in
    // an integer must give the same result for long digit strings too.
    double mantissa = 0.0;
    int digits = 0, exponent = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10.0 + (*p - '0');
    if (*p == '.') {
        // Each digit after the point lowers the exponent by one: "1.25" becomes 125 with exponent
        // -2.
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, --exponent)
            mantissa = mantissa * 10.0 + (*p - '0');
    }
    // Set before the exponent is looked at, so a text without digits ends after its sign and
    // point: "-." ends at 2, and the "e" of ".e5" is not passed over.
    end = p;
    if (digits == 0) {
        value = 0.0;
        return false;
    }
    // Negated before scaling, so "-0" gives negative zero, which the byte comparison tells from
    // zero.
    if (sign == '-')
        mantissa = -mantissa;
    if (*p == 'e' || *p == 'E') {
        // The letter is passed over even when no digits follow, so "7e" ends at 2 and "7e+" at 3,
        // both with the value 7.
        const char expSign = *++p;
        if (expSign == '+' || expSign == '-')
            ++p;
        int k = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            k = k < 100000000 ? k * 10 + (*p - '0') : k;
        exponent += expSign == '-' ? -k : k;
        end = p;
    }
    // Looks at the exponent after the fraction digits are counted in, not at the value.
    // "9.99e-1021" comes to -1023 and is refused with 0, while "1e309" passes, becomes infinity in
    // the scaling and returns true.
    if (exponent > 1024 || exponent < -1021) {
        value = exponent > 0 ? (sign == '-' ? -INFINITY : INFINITY) : (sign == '-' ? -0.0 : 0.0);
        return false;
    }
    // Scales by repeated squaring: exponent 5 is binary 101, so the mantissa is multiplied by 10
    // and then by 10000. Negative exponents divide, because 0.1 has no exact double and
    // multiplying by it would round differently.
    double power = 10.0;
    for (unsigned m = static_cast<unsigned>(exponent < 0 ? -exponent : exponent); m; m >>= 1, power *= power) {
        if (m & 1u)
            mantissa = exponent < 0 ? mantissa / power : mantissa * power;
    }
    value = mantissa;
    return true;
}

// Must be a void function, as the ASSERT macros return from it. They leave this helper alone, so a
// loop calling it has to ask HasFatalFailure if it wants to stop.
void ExpectDoubleLikeReference(const char* text)
{
    double expected = 0.0, value = 0.0;
    const char* expectedEnd = nullptr;
    const char* end = nullptr;
    const bool expectedOk = ReferenceColladaDouble(text, expected, expectedEnd);
    ASSERT_EQ(ColladaSupport::ParseDouble(text, value, &end), expectedOk) << text;
    // Compared as bytes because == takes 0.0 and -0.0 for equal.
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << text << ": " << value << " vs " << expected;
    ASSERT_EQ(end, expectedEnd) << text;
}

} // namespace

TEST(ColladaParse, DoublesEqualTheStepByStepRulesBitForBit)
{
    // Picked for the edges of the rules: zeros with signs, missing digits on either side of the
    // point, 15 to 20 digits around the limit of exact doubles, empty exponents, values near the
    // ends of the range, and texts that stop early, such as "0x10", which reads as 0.
    const char* cases[] = {"0", "-0", "+0.0", "0.000000", "-0.000000", ".5", "5.", "-.5e1", "1.", "-", "+", ".", "-.",
                           "0.1", "0.3", "0.7", "1.23456", "-98765.4321", "123456.789012", "0.010000 1",
                           "999999999999999", "9999999999999999", "1234567890123456", "12345678901234567890",
                           "0.123456789012345", "0.1234567890123456", "0.12345678901234567", "3.141592653589793",
                           "1e5", "1.5E-3", "7e", "7e+", "7.25e-", "2E-1x", "1.5e308", "1e309", "1e-300",
                           "9.99e-1021", "1.7976931348623157e308", "2.2250738585072014e-308",
                           "00000000000000000001.5", "1.5x", "-1.5 2", "\t\n 42", "0.0000000000000001",
                           "4503599627370497.5", "0x10", "inf", "1,5"};
    for (const char* text : cases)
        ExpectDoubleLikeReference(text);
}

TEST(ColladaParse, RandomDoublesEqualTheStepByStepRulesBitForBit)
{
    std::mt19937_64 random(78);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::uniform_int_distribution<int> digits(1, 19);
    char text[96];
    for (int i = 0; i < 200000; ++i) {
        // Dividing by 1 up to 10^8 spreads the sizes from about a million down to hundredths.
        const double x = spread(random) / std::pow(10.0, i % 9);
        // The form goes by i % 5 and the precision by i % 16 or i % 17. These share no factor, so
        // each form meets each of its precisions.
        switch (i % 5) {
        case 0: std::snprintf(text, sizeof(text), "%.*f ", i % 16, x); break;
        case 1: std::snprintf(text, sizeof(text), "%.*g", 1 + i % 17, x); break;
        case 2: std::snprintf(text, sizeof(text), "%.*e", i % 17, x); break;
        case 3: std::snprintf(text, sizeof(text), " %d", static_cast<int>(x)); break;
        default: {
            // Plain digit strings around the 15-digit boundary, point anywhere.
            const int n = digits(random);
            int at = 0;
            if (random() & 1)
                text[at++] = '-';
            // Can equal n, a place the loop never reaches, and then the text has no point at all.
            const int point = static_cast<int>(random() % static_cast<unsigned>(n + 1));
            for (int d = 0; d < n; ++d) {
                if (d == point)
                    text[at++] = '.';
                text[at++] = static_cast<char>('0' + random() % 10);
            }
            text[at] = '\0';
        }
        }
        ExpectDoubleLikeReference(text);
        // Ends the run at the first mismatch instead of printing one for each later text.
        if (HasFatalFailure())
            return;
    }
}

TEST(ColladaParse, RandomIntsEqualTheLongRule)
{
    std::mt19937_64 random(79);
    char text[48];
    for (int i = 0; i < 100000; ++i) {
        // Shifting by a random amount gives numbers of very different lengths, so both sides of
        // the int limits are met. Odd rounds flip the sign.
        const long long n = static_cast<long long>(random() >> (random() % 64)) * ((i & 1) ? -1 : 1);
        std::snprintf(text, sizeof(text), "  %lld,", n);
        int value = 7;
        const char* end = nullptr;
        const bool fits = n >= INT_MIN && n <= INT_MAX;
        ASSERT_EQ(ColladaSupport::ParseInt(text, value, &end), fits) << text;
        ASSERT_EQ(value, fits ? static_cast<int>(n) : (n < 0 ? INT_MIN : INT_MAX)) << text;
        // Even a number too large for an int must be read to its last digit, so that the next one
        // in a list starts at the right place.
        ASSERT_EQ(*end, ',') << text;
    }
}

namespace {

// Numbers in the forms documents hold and a few they should not, joined by
// assorted blanks.
std::string RandomColladaNumberText(std::mt19937_64& random, int count)
{
    std::string text;
    char number[64];
    const char* blanks[] = {" ", "  ", "\n", "\t ", " \r\n"};
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(static_cast<long long>(random() % 2000001) - 1000000) /
                         std::pow(10.0, static_cast<double>(random() % 9));
        switch (random() % 8) {
        case 0: std::snprintf(number, sizeof(number), "%.*f", static_cast<int>(random() % 9), x); break;
        case 1: std::snprintf(number, sizeof(number), "%.*g", static_cast<int>(1 + random() % 17), x); break;
        case 2: std::snprintf(number, sizeof(number), "%d", static_cast<int>(random() % 100000000)); break;
        case 3: std::snprintf(number, sizeof(number), "-%d", static_cast<int>(random() % 1000)); break;
        case 4: std::snprintf(number, sizeof(number), "%.*e", static_cast<int>(random() % 6), x); break;
        // Up to 12 digits before the point and 11 after, more than a double holds exactly, so the
        // rounding of long mantissas is tested.
        case 5: std::snprintf(number, sizeof(number), "%lld.%lld", static_cast<long long>(random() % 1000000000000LL),
                              static_cast<long long>(random() % 100000000000LL)); break;
        case 6: std::snprintf(number, sizeof(number), "%s", random() % 2 ? "+.5" : "7."); break;
        default: std::snprintf(number, sizeof(number), "%u", static_cast<unsigned>(random() % 10)); break;
        }
        text += number;
        // A blank follows the last number too, so a scan never ends on a digit.
        text += blanks[random() % 5];
    }
    return text;
}

} // namespace

TEST(ColladaParse, BoundedScannersEqualTheParsersUpToTheEnd)
{
    std::mt19937_64 random(80);
    for (int round = 0; round < 40; ++round) {
        const std::string text = RandomColladaNumberText(random, 2000);
        // Also where the terminator stands, so the parsers that stop there and the scanners that
        // stop at the limit see the same text.
        const char* limit = text.c_str() + text.size();
        // Every number, and every position of the last bytes (reads close
        // to the end take the careful path).
        const char* cursor = text.c_str();
        while (*cursor) {
            double value = 0.0, expected = 0.0;
            const char* end = nullptr;
            const char* expectedEnd = nullptr;
            const bool expectedOk = ReferenceColladaDouble(cursor, expected, expectedEnd);
            ASSERT_EQ(ColladaNumberScan::ScanDoubleBefore(cursor, limit, value, end), expectedOk) << cursor;
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << cursor;
            ASSERT_EQ(end, expectedEnd) << cursor;
            int integer = 0, expectedInt = 0;
            const char* intEnd = nullptr;
            const char* expectedIntEnd = nullptr;
            ASSERT_EQ(ColladaNumberScan::ScanIntBefore(cursor, limit, integer, intEnd),
                      ColladaSupport::ParseInt(cursor, expectedInt, &expectedIntEnd)) << cursor;
            ASSERT_EQ(integer, expectedInt) << cursor;
            ASSERT_EQ(intEnd, expectedIntEnd) << cursor;
            // Far from the end the cursor jumps from number to number, or one byte if nothing was
            // read, so it always advances. In the last 40 bytes it goes byte by byte, which starts
            // scans at each distance from the limit.
            cursor = limit - cursor > 40 ? (end > cursor ? end : cursor + 1) : cursor + 1;
        }
    }
}

TEST(ColladaParse, ShortScannersEqualTheBoundedScanners)
{
    using namespace ColladaNumberScan;
    // The forms writers print take the short path; the rest must give what
    // the bounded scanners give wherever the short path takes them.
    const char* shortForms[] = {"0.010000", "-35.0226", "12345678", "1234567.", ".1234567", "+5", "-0", "7.", "-.5"};
    const char* otherForms[] = {"1.5e3", "2E1", "123456789", "0.1234567", "1.2.3", "1.5,", "-", ".", "+.", "x1", "--1"};
    // The short scanner is given no limit, so its caller must see to it that kShortReach bytes can
    // be read from the start. The blanks provide them.
    const std::string padding(kShortReach + 8, ' ');
    for (const char* form : shortForms) {
        const std::string text = std::string(form) + padding;
        double value = 0.0, expected = 0.0;
        const char *end = nullptr, *expectedEnd = nullptr;
        ASSERT_TRUE(ScanShortReal(text.c_str(), value, end)) << form;
        ASSERT_TRUE(ScanDoubleBefore(text.c_str(), text.c_str() + text.size(), expected, expectedEnd)) << form;
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << form;
        EXPECT_EQ(end, expectedEnd) << form;
    }
    for (const char* form : otherForms) {
        const std::string text = std::string(form) + padding;
        double value = 0.0;
        const char* end = nullptr;
        EXPECT_FALSE(ScanShortReal(text.c_str(), value, end)) << form;
    }
    std::mt19937_64 random(81);
    long long shortReals = 0;
    for (int round = 0; round < 20; ++round) {
        // The tail adds forms glued to other characters, such as "7-2", which the generator never
        // writes.
        const std::string text = RandomColladaNumberText(random, 2000) + "1.5x 7-2 .e5 -.e 99999999 +12345678 ";
        const char* limit = text.c_str() + text.size();
        // Moves one byte at a time, so scans also start inside numbers, and stops while
        // kShortReach bytes are still left to read.
        for (const char* cursor = text.c_str(); limit - cursor >= kShortReach; ++cursor) {
            if (IsSpace(*cursor))
                continue;
            double value = 0.0, expected = 0.0;
            const char *end = nullptr, *expectedEnd = nullptr;
            if (ScanShortReal(cursor, value, end)) {
                ++shortReals;
                ASSERT_TRUE(ScanDoubleBefore(cursor, limit, expected, expectedEnd)) << cursor;
                ASSERT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << cursor;
                ASSERT_EQ(end, expectedEnd) << cursor;
            }
        }
    }
    // Without this the test would pass if the short scanner refused everything.
    EXPECT_GT(shortReals, 0);
}

TEST(ColladaParse, EveryFixedSixDecimalRealEqualsTheStepByStepRules)
{
    using namespace ColladaNumberScan;
    // Every text of one digit, the point and six digits ("%f" below 10),
    // with each sign and blank after it: the form most writers fill arrays
    // with, read by the short scanner as the full rules read it.
    const char* signs[] = {"", "-", "+"};
    const char* blanks[] = {" ", "\n", "\t", "\r"};
    char text[32];
    for (int n = 0; n < 10000000; ++n) {
        // Twelve variants are three signs times four blanks. Each digit text gets one of them, and
        // neighbouring texts get different ones.
        const int variant = n % 12;
        const int signLength = variant % 3 ? 1 : 0;
        // For the empty sign this copies its terminator, which the first digit then overwrites.
        std::memcpy(text, signs[variant % 3], 1);
        // Fills from the right, skipping the point at place 1: 1234567 becomes "1.234567".
        for (int d = 7, rest = n; d >= 0; --d) {
            if (d == 1) {
                text[signLength + d] = '.';
                continue;
            }
            text[signLength + d] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        std::memcpy(text + signLength + 8, blanks[variant / 3], 1);
        // Fourteen characters and the terminator. More numbers follow, as in a real array, so
        // reading ahead must not change the result.
        std::memcpy(text + signLength + 9, "0.5 1.25 2.125", 15);
        const char* start = text;
        double value = 0.0, expected = 0.0;
        const char *end = nullptr, *expectedEnd = nullptr;
        ASSERT_TRUE(ReferenceColladaDouble(start, expected, expectedEnd)) << text;
        ASSERT_TRUE(ScanShortReal(start, value, end)) << text;
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << text << ": " << value << " vs " << expected;
        ASSERT_EQ(end, expectedEnd) << text;
    }
    // Near misses of the form go the general way and still read as the rules do.
    const char* others[] = {"1.00000 ", "1.0000000 ", "12.000000 ", "1.000000x", "1.00000.0 ", "1,000000 ",
                            "-.0000000 ", "1.00a000 ", "0.000000e1 "};
    for (const char* form : others) {
        const std::string padded = std::string(form) + "                    ";
        double value = 0.0, expected = 0.0;
        const char *end = nullptr, *expectedEnd = nullptr;
        // The short scanner takes a number only when a blank follows, so "1.000000x" must be
        // refused though the rules read its number.
        const bool expectedOk = ReferenceColladaDouble(padded.c_str(), expected, expectedEnd) && IsSpace(*expectedEnd);
        // A refusal is always allowed here, as the caller then takes the general way. What is
        // checked is that an accepted text is right.
        if (ScanShortReal(padded.c_str(), value, end)) {
            EXPECT_TRUE(expectedOk) << form;
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof(double)), 0) << form;
            EXPECT_EQ(end, expectedEnd) << form;
        }
    }
}

TEST(ColladaParse, CopyRealsSpreadsStrideGroupsIntoElements)
{
    // Stride 3, the middle two of each group, one lead fill and one tail fill.
    const char* text = " 1 2.5 -3\n4 5e1 6.25 ";
    double out[8] = {};
    // Two groups of three numbers become two elements of four: "1 2.5 -3" gives 9, 2.5, -3, 9. The
    // result counts the numbers copied, two from each group, and not the fills.
    EXPECT_EQ(ColladaSupport::CopyReals(text, out, 8, 1, 2, 3, 1, 2, 4, 9.0), 4);
    const double expected[] = {9.0, 2.5, -3.0, 9.0, 9.0, 50.0, 6.25, 9.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    // One element more than there is room for fails.
    EXPECT_EQ(ColladaSupport::CopyReals(text, out, 7, 1, 2, 3, 1, 2, 4, 9.0), 0);
    // A word that is no number ends the copy.
    EXPECT_EQ(ColladaSupport::CopyReals("1 2 x 3", out, 8, 0, 1, 1, 0, 1, 1, 0.0), 2);
}
