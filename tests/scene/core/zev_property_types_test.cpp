/*
 * Checks the value types a property can hold (colour, blob, date-time, distance) and then the
 * functions that size, create, delete and compare storage by type code. Most cases sit in small
 * tables, with the offending row streamed into the failure message where a bare mismatch would not
 * identify it. The tests that watch memory create a CountingHooks first and read its counters only
 * after the tested objects are gone, so a leak shows up as a live block. Expected values are
 * mostly exact, with separate tests pinning down how much difference the tolerant comparisons
 * accept.
 */
#include "scene/core/zev_property_types.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "counting_hooks.h"
#include "scene/core/zev_time.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares component by component with exact equality, because the colour's own operator accepts
// small differences and would hide a clamp that is slightly off.
void ExpectColor(const ZevColor& c, double r, double g, double b, double a)
{
    EXPECT_EQ(c[0], r);
    EXPECT_EQ(c[1], g);
    EXPECT_EQ(c[2], b);
    EXPECT_EQ(c[3], a);
}

TEST(ZevColor, EveryWriteClampsToTheUnitRange)
{
    ExpectColor(ZevColor(), 1, 1, 1, 1);
    // Each component is clamped on its own: 2 and 3 come down to 1, -1 goes up to 0, and 0.5
    // passes through unchanged.
    ExpectColor(ZevColor(2, -1, 0.5, 3), 1, 0, 0.5, 1);
    ExpectColor(ZevColor(ZevDouble3(-0.5, 0.25, 7), 0.5), 0, 0.25, 1, 0.5);
    ExpectColor(ZevColor(ZevDouble4(0.1, 0.2, 0.3, -4)), 0.1, 0.2, 0.3, 0);

    ZevColor c(0.1, 0.2, 0.3, 0.4);
    c = ZevDouble3(5, 0.6, -5);
    ExpectColor(c, 1, 0.6, 0, 0.4); // alpha kept
    c.Set(-1, 2, 0.5, 9);
    ExpectColor(c, 0, 1, 0.5, 1);
    EXPECT_TRUE(c.IsValid());
}

TEST(ZevColor, NaNIsStoredAndMakesTheColourInvalid)
{
    const ZevColor c(kNaN, 0.5, 0.5, 1);
    // NaN compares unequal to everything, itself included, so isnan is the way to see that it got
    // past the clamp.
    EXPECT_TRUE(std::isnan(c[0]));
    EXPECT_FALSE(c.IsValid());
}

TEST(ZevColor, EqualityTolerance)
{
    // The tolerance lies between these two differences: 5e-7 still counts as equal, 2e-6 does not.
    // The second pair differs in alpha alone, so alpha takes part in the comparison.
    EXPECT_EQ(ZevColor(0.5, 0.5, 0.5, 1), ZevColor(0.5 + 5e-7, 0.5, 0.5, 1));
    EXPECT_NE(ZevColor(0.5, 0.5, 0.5, 1), ZevColor(0.5, 0.5, 0.5, 1 - 2e-6));
}

TEST(ZevBlob, CopiesShareUntilWritten)
{
    // Must exist before the first blob so that every block is counted. The inner scope then
    // destroys the blobs before the totals are read.
    CountingHooks hooks;
    {
        const char bytes[] = {1, 2, 3, 4};
        ZevBlob first(bytes, 4);
        ZevBlob copy = first;
        EXPECT_EQ(first.GetShareCount(), 2);
        EXPECT_EQ(copy.GetData(), first.GetData());

        // Asking for writable data is what separates the two: copy gets its own bytes before the 9
        // lands, so first still reads 1 and both share counts fall from 2 to 1.
        static_cast<char*>(copy.GetWritableData())[0] = 9;
        EXPECT_EQ(static_cast<const char*>(first.GetData())[0], 1);
        EXPECT_EQ(static_cast<const char*>(copy.GetData())[0], 9);
        EXPECT_EQ(first.GetShareCount(), 1);
        EXPECT_EQ(copy.GetShareCount(), 1);
        EXPECT_NE(first, copy);

        // Writing an unshared blob keeps its storage.
        const void* before = copy.GetData();
        EXPECT_EQ(copy.GetWritableData(), before);
    }
    // Without this check, the zero live count below would also pass if no allocation had reached
    // the hooks at all.
    EXPECT_GT(hooks.Allocations(), 0u);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

TEST(ZevBlob, AssignmentAndReset)
{
    CountingHooks hooks;
    {
        // The explicit size of 6 leaves out the literal's terminator, so contents are compared
        // with memcmp and not as C strings.
        ZevBlob a("abcdef", 6);
        ZevBlob b("xyz", 3);
        // c shares the storage of b, so the next assignment may only drop b's share. Freeing the
        // bytes there would leave c dangling.
        ZevBlob c = b;
        b = a; // c keeps "xyz" alone
        EXPECT_EQ(c.GetShareCount(), 1);
        EXPECT_EQ(a.GetShareCount(), 2);
        EXPECT_EQ(std::memcmp(c.GetData(), "xyz", 3), 0);

        // Going through a reference makes the next line a self-assignment. With a share count of
        // 1, releasing the old bytes before taking the new ones would destroy the only copy.
        ZevBlob& alias = c;
        c = alias;
        EXPECT_EQ(c.GetShareCount(), 1);

        // Assigning a blob its own bytes must not read freed storage, whether
        // the bytes are shared or not.
        a.Assign(static_cast<const char*>(a.GetData()) + 2, 3);
        // Offset 2 and length 3 of "abcdef" give "cde". The storage was shared with b at that
        // moment, so b must still hold all six bytes afterwards.
        EXPECT_EQ(a.GetSize(), 3);
        EXPECT_EQ(std::memcmp(a.GetData(), "cde", 3), 0);
        EXPECT_EQ(std::memcmp(b.GetData(), "abcdef", 6), 0);
        ZevBlob solo("0123456789", 10);
        // Here solo is the only owner, so the source range lies inside the very storage being
        // replaced. Offset 4 and length 6 select "456789".
        solo.Assign(static_cast<const char*>(solo.GetData()) + 4, 6);
        EXPECT_EQ(std::memcmp(solo.GetData(), "456789", 6), 0);

        b.Reset();
        EXPECT_EQ(b.GetSize(), 0);
        EXPECT_EQ(b.GetData(), nullptr);
        EXPECT_EQ(b, ZevBlob());
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevBlob, EmptyForms)
{
    struct Case {
        ZevBlob blob;
    };
    // Zero and negative sizes, a zero length with a valid pointer, and a null pointer with a
    // positive length all end in the same state: no data and a share count of 0, not 1.
    const Case cases[] = {{ZevBlob()}, {ZevBlob(0)}, {ZevBlob(-3)}, {ZevBlob("x", 0)}, {ZevBlob(nullptr, 4)}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.blob.GetSize(), 0);
        EXPECT_EQ(c.blob.GetData(), nullptr);
        EXPECT_EQ(c.blob.GetShareCount(), 0);
    }
    EXPECT_EQ(ZevBlob(16).GetSize(), 16);
    EXPECT_EQ(ZevBlob("ab", 2), ZevBlob("ab", 2));
    // The first byte matches, so only the size tells these two apart.
    EXPECT_NE(ZevBlob("ab", 2), ZevBlob("ab", 1));
}

TEST(ZevDateTime, Validation)
{
    struct Case {
        int day, month, year, hour, minute, second, millisecond;
        bool valid;
    };
    // Every invalid row breaks exactly one field, so a failure points at the check concerned. The
    // valid rows fix the accepted limits: year 0 and 23:59:59.999 pass. Month 257 is 256 + 1 and
    // would turn into 1 if it were narrowed to eight bits before the range check.
    const Case cases[] = {
        {31, 2, 2020, 0, 0, 0, 0, true}, // no per-month day check
        {1, 1, 0, 23, 59, 59, 999, true},
        {5, 11, 2019, 24, 0, 0, 0, false},
        {0, 1, 2000, 0, 0, 0, 0, false},
        {32, 1, 2000, 0, 0, 0, 0, false},
        {1, 13, 2000, 0, 0, 0, 0, false},
        {1, 257, 2000, 0, 0, 0, 0, false}, // must not wrap to month 1
        {1, 1, -1, 0, 0, 0, 0, false},
        {1, 1, 40000, 0, 0, 0, 0, false},  // does not fit the year field
        {1, 1, 2000, 0, 60, 0, 0, false},
        {1, 1, 2000, 0, 0, 60, 0, false},
        {1, 1, 2000, 0, 0, 0, 1000, false},
        {1, 1, 2000, -1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ZevDateTime d(c.day, c.month, c.year, c.hour, c.minute, c.second, c.millisecond);
        EXPECT_EQ(d.IsValid(), c.valid) << c.day << "/" << c.month << "/" << c.year << " " << c.hour;
        if (!c.valid) {
            EXPECT_EQ(d, ZevDateTime()); // every field cleared
        }
    }
}

TEST(ZevDateTime, TextForm)
{
    const ZevDateTime d(5, 11, 2019, 13, 45, 7, 250);
    EXPECT_STREQ(d.ToString().Buffer(), "05/11/2019 13:45:07.250");
    // Hour 24 makes the constructor clear every field, and an invalid date-time prints as an empty
    // string.
    EXPECT_STREQ(ZevDateTime(5, 11, 2019, 24, 0, 0, 0).ToString().Buffer(), "");

    ZevDateTime parsed;
    ASSERT_TRUE(parsed.FromString("05/11/2019 13:45:07.250"));
    EXPECT_EQ(parsed, d);
    EXPECT_EQ(parsed.GetDay(), 5);
    EXPECT_EQ(parsed.GetMonth(), 11);

    const char* refused[] = {
        "05/11/2019 13:45:07.1000", // millisecond out of range
        "05/11/2019 13:45:07",      // six fields only
        "05-11-2019 13:45:07.250",
        "31/13/2019 13:45:07.250",
        "",
        "garbage",
    };
    for (const char* text : refused) {
        // Starts from a valid value so that a parse which fails halfway and has already written
        // some fields is noticed. A refused text leaves the old value alone, whereas the
        // constructor and the setters clear it.
        ZevDateTime kept = d;
        EXPECT_FALSE(kept.FromString(text)) << text;
        EXPECT_EQ(kept, d) << text;
    }
    ZevDateTime kept = d;
    EXPECT_FALSE(kept.FromString(nullptr));
    EXPECT_EQ(kept, d);

    ZevDateTime loose;
    // Leading blanks, runs of blanks, short fields and trailing text are all accepted. The part
    // after the dot is a plain count of milliseconds and not a decimal fraction, so ".7" means 7
    // ms and prints as 007.
    EXPECT_TRUE(loose.FromString(" 1/2/3   4:5:6.7 and more"));
    EXPECT_STREQ(loose.ToString().Buffer(), "01/02/0003 04:05:06.007");
}

TEST(ZevDateTime, SetDateAndSetTimeClearAnInvalidWhole)
{
    ZevDateTime d;
    EXPECT_FALSE(d.SetTime(10, 0, 0, 0)); // no date yet
    EXPECT_EQ(d, ZevDateTime());
    // A date alone is enough for a valid value, since the cleared time fields read as midnight.
    // That is why the date has to be set before the time.
    EXPECT_TRUE(d.SetDate(1, 2, 2003));
    EXPECT_TRUE(d.SetTime(10, 20, 30, 40));
    EXPECT_STREQ(d.ToString().Buffer(), "01/02/2003 10:20:30.040");
    // Minute 61 wipes the date set earlier as well, so a caller cannot go on with the old date
    // after a failed SetTime.
    EXPECT_FALSE(d.SetTime(10, 61, 0, 0));
    EXPECT_EQ(d, ZevDateTime());
    EXPECT_FALSE(d.IsValid());
}

TEST(ZevDateTime, CurrentUtcIsValid)
{
    const ZevDateTime now = ZevDateTime::CurrentUtc();
    EXPECT_TRUE(now.IsValid());
    // Depends on the clock of the machine running the test; one set before 2024 fails here.
    EXPECT_GE(now.GetYear(), 2024);
}

TEST(ZevDistance, UnitNames)
{
    struct Case {
        const char* name;
        double scale;
        const char* abbreviation;
    };
    // Scales are centimetres per unit. Names match whatever their case, in singular or plural and
    // in the listed symbol forms, while unknown, empty and null names fall back to centimetres
    // with scale 1.
    const Case cases[] = {
        {"Feet", 30.48, "ft"},     {"'", 30.48, "ft"},          {"\"", 2.54, "in"},
        {"INCHES", 2.54, "in"},    {"mm", 0.1, "mm"},           {"Millimetres", 0.1, "mm"},
        {"decimeter", 10, "dm"},   {"metres", 100, "m"},        {"M", 100, "m"},
        {"kilometre", 100000, "km"}, {"yards", 91.44, "yd"},    {"Mile", 160934.4, "mi"},
        {"centimetre", 1, "cm"},   {"furlong", 1, "cm"},        {"", 1, "cm"},
        {nullptr, 1, "cm"},
    };
    for (const Case& c : cases) {
        const ZevDistance d(2.0f, c.name);
        EXPECT_DOUBLE_EQ(d.GetUnit().GetScaleFactor(), c.scale) << (c.name ? c.name : "null");
        EXPECT_EQ(d.GetUnit().GetMultiplier(), 1.0);
        EXPECT_STREQ(d.GetUnitName().Buffer(), c.abbreviation);
    }
    // A scale of 3 belongs to none of the named units, so there is no abbreviation to report.
    EXPECT_STREQ(ZevDistance(1.0f, ZevSystemUnit(3.0, 1.0)).GetUnitName().Buffer(), "custom unit");
}

TEST(ZevDistance, Conversions)
{
    // Conversion goes through centimetres: 1 ft is 30.48 cm, and 30.48 / 2.54 gives 12 inches. In
    // the same way 1 mi is 160934.4 cm, which divided by 100000 gives 1.609344.
    EXPECT_FLOAT_EQ(ZevDistance(1.0f, "ft").ValueInInches(), 12.0f);
    EXPECT_FLOAT_EQ(ZevDistance(2.54f, "cm").ValueInInches(), 1.0f);
    EXPECT_FLOAT_EQ(ZevDistance(250.0f, "cm").ValueAs(ZevSystemUnit(100.0, 1.0)), 2.5f);
    EXPECT_FLOAT_EQ(ZevDistance(1.0f, "mi").ValueAs(ZevSystemUnit(100000.0, 1.0)), 1.609344f);

    const ZevDistance d;
    EXPECT_EQ(d.GetValue(), 0.0f);
    EXPECT_STREQ(d.GetUnitName().Buffer(), "cm");

    // Unit scales are compared with a tolerance that covers 1e-7. The multiplier counts too: the
    // last pair below has equal scales and differs only in 1 against 2.
    EXPECT_EQ(ZevDistance(3.0f, "m"), ZevDistance(3.0f, ZevSystemUnit(100.0 + 1e-7, 1.0)));
    EXPECT_NE(ZevDistance(3.0f, "m"), ZevDistance(3.0f, "cm"));
    EXPECT_NE(ZevDistance(3.0f, "m"), ZevDistance(3.0f, ZevSystemUnit(100.0, 2.0)));
}

TEST(ZevValueType, SizesAndComponents)
{
    struct Case {
        int code;
        size_t size;
        int components;
    };
    // Codes 13 to 16 hold 2, 3, 4 and 16 components of 8 bytes each, hence 128 bytes for the last.
    // Codes 18 to 23 have storage but no numeric components, and -17 is the one negative code here
    // with a size.
    const Case cases[] = {
        {0, 0, 0},   {1, 1, 1},    {2, 1, 1},    {3, 2, 1},   {4, 2, 1},  {5, 4, 1},  {6, 8, 1},
        {7, 8, 1},   {8, 2, 1},    {9, 1, 1},    {10, 4, 1},  {11, 4, 1}, {12, 8, 1}, {13, 16, 2},
        {14, 24, 3}, {15, 32, 4},  {16, 128, 16}, {17, 4, 1}, {-17, 4, 1}, {18, 8, 0}, {19, 8, 0},
        {20, 8, 0},  {21, 24, 0},  {22, 24, 0},  {23, 10, 0}, {24, 0, 0}, {-1, 0, 0}, {-16, 0, 0},
    };
    for (const Case& c : cases) {
        const ZevValueType type = static_cast<ZevValueType>(c.code);
        EXPECT_EQ(ZevValueTypeSize(type), c.size) << c.code;
        EXPECT_EQ(ZevValueTypeComponents(type), c.components) << c.code;
    }
}

TEST(ZevValueType, NewStorageHoldsTheDefaultAndIsFreedThroughTheHooks)
{
    CountingHooks hooks;
    // Walks through the unused negative codes as well. A size of 0 must go with a null pointer,
    // and those codes are skipped because there is nothing to delete.
    for (int code = -17; code <= 23; ++code) {
        const ZevValueType type = static_cast<ZevValueType>(code);
        void* storage = ZevValueTypeNew(type);
        if (ZevValueTypeSize(type) == 0) {
            EXPECT_EQ(storage, nullptr) << code;
            continue;
        }
        ASSERT_NE(storage, nullptr) << code;
        // Class types are checked through their own interface, since a default object need not be
        // all zero bytes: a distance starts as 0 cm with a unit scale of 1. The remaining types
        // must be zero in every byte.
        switch (type) {
        case eZevTypeString: EXPECT_TRUE(static_cast<ZevString*>(storage)->IsEmpty()); break;
        case eZevTypeBlob: EXPECT_EQ(static_cast<ZevBlob*>(storage)->GetSize(), 0); break;
        case eZevTypeDistance: EXPECT_EQ(*static_cast<ZevDistance*>(storage), ZevDistance(0.0f, "cm")); break;
        case eZevTypeDateTime: EXPECT_FALSE(static_cast<ZevDateTime*>(storage)->IsValid()); break;
        case eZevTypeTime: EXPECT_EQ(static_cast<ZevTime*>(storage)->Get(), 0); break;
        case eZevTypeReference: EXPECT_EQ(*static_cast<void**>(storage), nullptr); break;
        default: {
            const unsigned char* bytes = static_cast<const unsigned char*>(storage);
            for (size_t i = 0; i < ZevValueTypeSize(type); ++i)
                ASSERT_EQ(bytes[i], 0) << code << " byte " << i;
        }
        }
        EXPECT_TRUE(ZevValueTypeDelete(type, storage)) << code;
    }

    // Strings and blobs that hold data give it back too.
    auto* text = static_cast<ZevString*>(ZevValueTypeNew(eZevTypeString));
    *text = "some text that needs a block";
    auto* blob = static_cast<ZevBlob*>(ZevValueTypeNew(eZevTypeBlob));
    blob->Assign("bytes", 5);
    // Delete has to destroy the object and not just free its outer storage, otherwise the blocks
    // held by the text and the blob would still be live below.
    EXPECT_TRUE(ZevValueTypeDelete(eZevTypeString, text));
    EXPECT_TRUE(ZevValueTypeDelete(eZevTypeBlob, blob));
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

TEST(ZevValueType, DeleteRefusesCodesWithoutStorage)
{
    struct Case {
        int code;
        bool accepted;
    };
    // The storage is null throughout, so the answer depends on the code alone. The rows sit on
    // both sides of each limit: -18 and -17, -16 and -1, 0 and 1, 23 and 24.
    const Case cases[] = {{-17, true}, {1, true}, {23, true}, {0, false}, {-1, false}, {-16, false},
                          {-18, false}, {24, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ZevValueTypeDelete(static_cast<ZevValueType>(c.code), nullptr), c.accepted) << c.code;
}

TEST(ZevValueType, EqualityByType)
{
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const float oneF = 1.0f;
    // Both arguments are the same address, so a pointer shortcut or a byte comparison would
    // wrongly report NaN as equal to itself.
    EXPECT_FALSE(ZevValueTypeEqual(&nanF, &nanF, eZevTypeFloat));
    EXPECT_TRUE(ZevValueTypeEqual(&oneF, &oneF, eZevTypeFloat));
    const double zero = 0.0, negativeZero = -0.0;
    // The two zeros differ in their sign bit but are equal as numbers. Half floats, checked next,
    // treat the same pair as different.
    EXPECT_TRUE(ZevValueTypeEqual(&zero, &negativeZero, eZevTypeDouble));

    const ZevHalfFloat h0(0.0f), h1(-0.0f);
    EXPECT_FALSE(ZevValueTypeEqual(&h0, &h1, eZevTypeHalfFloat)); // bit for bit

    const ZevDouble3 a(1, 2, 3), b(1, 2, 3), c(1, 2, 4);
    EXPECT_TRUE(ZevValueTypeEqual(&a, &b, eZevTypeDouble3));
    EXPECT_FALSE(ZevValueTypeEqual(&a, &c, eZevTypeDouble3));
    EXPECT_TRUE(ZevValueTypeEqual(&a, &c, eZevTypeDouble2)); // only the first two are compared

    const ZevString s1("same"), s2("same"), s3("other");
    EXPECT_TRUE(ZevValueTypeEqual(&s1, &s2, eZevTypeString));
    EXPECT_FALSE(ZevValueTypeEqual(&s1, &s3, eZevTypeString));

    const int32_t i1 = 7, i2 = 7;
    EXPECT_TRUE(ZevValueTypeEqual(&i1, &i2, eZevTypeEnumList));
    void* r = nullptr;
    // References are never reported equal here, even when a variable is compared with itself, so
    // false does not prove that two references differ.
    EXPECT_FALSE(ZevValueTypeEqual(&r, &r, eZevTypeReference));
    EXPECT_FALSE(ZevValueTypeEqual(&i1, &i1, eZevTypeUndefined));
    EXPECT_FALSE(ZevValueTypeEqual(&i1, &i1, static_cast<ZevValueType>(99)));

    const ZevDateTime d1(1, 2, 2003, 4, 5, 6, 7), d2(1, 2, 2003, 4, 5, 6, 8);
    EXPECT_FALSE(ZevValueTypeEqual(&d1, &d2, eZevTypeDateTime));
    // Built separately, so they share no storage and equality has to come from the bytes.
    const ZevBlob b1("ab", 2), b2("ab", 2);
    EXPECT_TRUE(ZevValueTypeEqual(&b1, &b2, eZevTypeBlob));
}

} // namespace
