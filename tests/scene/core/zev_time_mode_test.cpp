/*
 * Checks how frame-rate modes are found from a rate, a text or a legacy code, and how the global
 * mode, its custom rate and the name list behave. The free functions and the static ZevTime
 * members work on the same global settings, so a change made through one shows through the other.
 * Tests that alter those settings hold a TimeSettingsGuard. Tests without one, such as
 * ModeFromRate, count on the starting values: a 30 fps global mode and a custom rate of 12.5.
 */
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_mode.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "time_settings_guard.h"

namespace {

// Names are joined by a tilde, with none after the last. The rate-less eZevFrames30Drop, whose
// name is null, has no entry. Adding or renaming a named mode means changing this text too.
const char* const kFullList = "120 fps~100 fps~60 fps~50 fps~48 fps~30 fps~NTSC Drop~NTSC Full~PAL~24 fps~1000 fps~"
                              "23.976 fps~Custom~96 fps~72 fps~59.94 fps";

TEST(ZevTimeMode, ModeFromRate)
{
    struct Case {
        double rate, precision;
        int mode;
    };
    // A mode matches when its rate lies within the precision. 30000/1001 is about 29.97003, so
    // 29.97 with 0.01 fits both NTSC modes and table order decides. 31.0 with 0.5 is a full 1.0
    // away from 30 and ends as eZevDefaultMode.
    const Case cases[] = {
        {29.97, 0.01, eZevNtscDropFrame}, // drop frame comes first in the table
        {25.0, 0.0, eZevPal},
        {24.0, 0.0, eZevFrames24},
        {23.976, 0.001, eZevFilmFullFrame},
        {59.94, 0.01, eZevFrames5994},
        {12.5, 0.0, eZevCustom},
        {31.0, 0.5, eZevDefaultMode},
        {0.0, 0.001, eZevDefaultMode}, // the rate-less mode 7 never matches
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevGetTimeModeFromFrameRate(c.rate, c.precision), c.mode) << c.rate;
}

TEST(ZevTimeMode, ModeFromText)
{
    TimeSettingsGuard guard;
    struct Case {
        const char* text;
        int mode;
    };
    // A text may be a mode name, a bare rate or a rate with a suffix. "29.97 full" picks one of
    // the two modes that share a rate.
    const Case cases[] = {
        {"PAL", eZevPal},        {"25", eZevPal},           {"50", eZevFrames50},   {"NTSC Drop", eZevNtscDropFrame},
        {"29.97 full", eZevNtscFullFrame}, {"59.94 fps", eZevFrames5994}, {"Custom", eZevCustom},
        {"pal", eZevCustom}, // byte-wise comparison
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevGetTimeModeFromFrameRateString(c.text), c.mode) << c.text;

    // An unknown valid rate becomes the custom rate; an invalid one does not.
    EXPECT_EQ(ZevGetTimeModeFromFrameRateString("17.5"), eZevCustom);
    // 46186158000 ticks per second / 17.5 is about 2639209028.57, not a whole frame length, so the
    // rate is still 12.5. The returned mode is eZevCustom either way; reading the rate is what
    // tells the outcomes apart.
    EXPECT_EQ(ZevGetFrameRateOfMode(eZevCustom), 12.5);
    EXPECT_EQ(ZevGetTimeModeFromFrameRateString("15"), eZevCustom);
    EXPECT_EQ(ZevGetFrameRateOfMode(eZevCustom), 15.0);
    EXPECT_STREQ(ZevGetFrameRateString(eZevCustom), "15");
    // 46186158000 / 15, so the frame length follows the new custom rate.
    EXPECT_EQ(ZevTime::GetTicksPerFrame(eZevCustom), 3079077200);
    EXPECT_EQ(ZevGetTimeModeFromFrameRateString("15"), eZevCustom); // now by its short name
    EXPECT_EQ(ZevGetTimeModeFromFrameRateString(nullptr), eZevCustom);
}

TEST(ZevTimeMode, NamesRatesAndLegacyCodes)
{
    EXPECT_STREQ(ZevGetFrameRateString(eZevNtscDropFrame), "29.97 drop");
    EXPECT_STREQ(ZevGetTimeModeName(eZevNtscDropFrame), "NTSC Drop");
    EXPECT_STREQ(ZevGetTimeModeName(eZevPal), "PAL");
    EXPECT_EQ(ZevGetFrameRateString(eZevDefaultMode), nullptr);
    EXPECT_EQ(ZevGetTimeModeName(eZevFrames30Drop), nullptr);
    EXPECT_EQ(ZevGetTimeModeName(eZevTimeModeCount), nullptr);

    EXPECT_DOUBLE_EQ(ZevGetFrameRate(eZevNtscFullFrame), 30000.0 / 1001.0);
    // The two rate lookups differ here: this one resolves eZevDefaultMode to the global mode,
    // while ZevGetFrameRateOfMode takes it literally and gives 0.0.
    EXPECT_EQ(ZevGetFrameRate(eZevDefaultMode), 30.0); // the global mode
    EXPECT_EQ(ZevGetFrameRateOfMode(eZevDefaultMode), 0.0);
    EXPECT_EQ(ZevGetFrameRate(eZevFrames30Drop), 0.0);
    EXPECT_EQ(ZevGetFrameRate(-4), 0.0);

    struct Case {
        int mode, code;
    };
    const Case codes[] = {{eZevFrames24, 1}, {eZevPal, 2}, {eZevFrames30, 3}, {eZevNtscDropFrame, 4},
                          {eZevFrames120, 8}, {eZevNtscFullFrame, 9}, {eZevFrames1000, 11}};
    for (const Case& c : codes) {
        EXPECT_EQ(ZevGetTimeModeLegacyCode(c.mode), c.code);
        EXPECT_EQ(ZevGetTimeModeFromLegacyCode(c.code), c.mode);
    }
    // Codes need not round-trip: a mode without one gives 0, which reads back as eZevDefaultMode,
    // and the unknown 42 falls back to 30 fps.
    EXPECT_EQ(ZevGetTimeModeLegacyCode(eZevFrames96), 0);
    EXPECT_EQ(ZevGetTimeModeFromLegacyCode(0), eZevDefaultMode);
    EXPECT_EQ(ZevGetTimeModeFromLegacyCode(42), eZevFrames30);
}

// The steps build on one another: later expectations rely on the mode and rate left by earlier
// calls, so their order matters.
TEST(ZevTimeMode, GlobalModeSetters)
{
    TimeSettingsGuard guard;
    EXPECT_EQ(ZevGetGlobalTimeMode(), eZevFrames30);
    EXPECT_EQ(ZevGetGlobalTimeProtocol(), eZevTimeFrameCount);

    ZevSetGlobalTimeMode(eZevPal);
    EXPECT_EQ(ZevTime::GetGlobalTimeMode(), eZevPal);
    EXPECT_EQ(ZevTime::GetTicksPerFrame(eZevDefaultMode), 1847446320);

    ZevSetGlobalTimeMode(eZevCustom, 7.5);
    EXPECT_EQ(ZevGetGlobalTimeMode(), eZevCustom);
    EXPECT_EQ(ZevGetFrameRate(eZevDefaultMode), 7.5);
    EXPECT_STREQ(ZevGetFrameRateString(eZevCustom), "7.5");
    // The free setter ignores the mode it already has; the member takes the new rate.
    ZevSetGlobalTimeMode(eZevCustom, 10.0);
    EXPECT_EQ(ZevGetFrameRate(eZevDefaultMode), 7.5);
    ZevTime::SetGlobalTimeMode(eZevCustom, 10.0);
    EXPECT_EQ(ZevGetFrameRate(eZevDefaultMode), 10.0);
    // An invalid rate keeps the old one.
    ZevTime::SetGlobalTimeMode(eZevCustom, 17.5);
    EXPECT_EQ(ZevGetFrameRate(eZevDefaultMode), 10.0);

    // eZevDefaultMode, the mode count and -1 cannot be made the global mode; these calls leave the
    // custom mode in place.
    ZevTime::SetGlobalTimeMode(eZevDefaultMode);
    EXPECT_EQ(ZevGetGlobalTimeMode(), eZevCustom);
    ZevSetGlobalTimeMode(eZevTimeModeCount);
    ZevSetGlobalTimeMode(-1);
    EXPECT_EQ(ZevGetGlobalTimeMode(), eZevCustom);

    ZevTime::SetGlobalTimeProtocol(eZevTimeSmpte);
    EXPECT_EQ(ZevGetGlobalTimeProtocol(), eZevTimeSmpte);
    ZevTime::InitGlobalTimeMode(); // a mode is already set: nothing changes
    EXPECT_EQ(ZevGetGlobalTimeMode(), eZevCustom);
}

TEST(ZevTimeMode, CustomRates)
{
    struct Case {
        double rate;
        bool valid;
        bool found;
        double nearest;
    };
    // The valid rates here give a whole number of ticks per frame: 12.5 gives 3694892640, 17.5
    // does not. 0.5 would divide evenly too but lies below 1.0, the lowest rate the search
    // returns. Validity and search have different ranges: 46186158000 is valid, yet no nearest
    // rate is found for it.
    const Case cases[] = {
        {12.5, true, true, 12.5}, {20.0, true, true, 20.0}, {17.5, false, true, 20.0},
        {0.5, false, true, 1.0},  {-3.0, false, true, 1.0}, {5999.5, false, false, 0.0},
        {7000.0, false, false, 0.0},
        // The highest rate has frames of one tick; nothing faster, nothing infinite.
        {46186158000.0, true, false, 0.0}, {92372316000.0, false, false, 0.0},
        {INFINITY, false, false, 0.0},     {-INFINITY, false, true, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevTime::IsValidCustomFrameRate(c.rate), c.valid) << c.rate;
        double nearest = 0.0;
        EXPECT_EQ(ZevTime::GetNearestCustomFrameRate(c.rate, nearest), c.found) << c.rate;
        EXPECT_EQ(nearest, c.nearest) << c.rate;
    }
}

TEST(ZevTimeMode, RatesAsFractions)
{
    TimeSettingsGuard guard;
    struct Case {
        int mode;
        uint32_t numerator, denominator;
    };
    // Fractional rates are scaled by 10^8 and not reduced, so 12.5 is 1250000000/100000000. 59.94
    // would need 5994005994, above the 32-bit limit of 4294967295, so both parts are halved. A
    // mode without a rate succeeds with 0/1.
    const Case cases[] = {
        {eZevNtscDropFrame, 2997002997u, 100000000u}, {eZevNtscFullFrame, 2997002997u, 100000000u},
        {eZevFilmFullFrame, 2397602397u, 100000000u}, {eZevFrames5994, 2997002997u, 50000000u},
        {eZevPal, 25u, 1u},                           {eZevCustom, 1250000000u, 100000000u},
        {eZevFrames30Drop, 0u, 1u},
    };
    for (const Case& c : cases) {
        // Starting at 7 shows that both outputs are written, even for the 0/1 case.
        uint32_t numerator = 7, denominator = 7;
        EXPECT_TRUE(ZevFrameRateTable::GetRateAsFraction(c.mode, numerator, denominator)) << c.mode;
        EXPECT_EQ(numerator, c.numerator) << c.mode;
        EXPECT_EQ(denominator, c.denominator) << c.mode;
    }
    // 62.5 * 10^8 does not fit 32 bits: fewer decimals keep the value exact.
    ZevTime::SetGlobalTimeMode(eZevCustom, 62.5);
    uint32_t numerator = 0, denominator = 0;
    EXPECT_TRUE(ZevFrameRateTable::GetRateAsFraction(eZevCustom, numerator, denominator));
    // Compares the quotient, so the test does not fix which scale is chosen.
    EXPECT_EQ(static_cast<double>(numerator) / denominator, 62.5);
    EXPECT_FALSE(ZevFrameRateTable::GetRateAsFraction(eZevTimeModeCount, numerator, denominator));
}

TEST(ZevTimeMode, NameListIsCutToTheCallersSize)
{
    char buffer[256];
    std::memset(buffer, 'X', sizeof(buffer));
    const size_t length = ZevGetTimeModeNameList(buffer, sizeof(buffer), 0);
    EXPECT_STREQ(buffer, kFullList);
    EXPECT_EQ(length, std::strlen(kFullList));
    ZevGetTimeModeNameList(buffer, sizeof(buffer), 1);
    EXPECT_STREQ(buffer, kFullList);
    ZevGetTimeModeNameList(buffer, sizeof(buffer), 2);
    EXPECT_STREQ(buffer, "");

    // Size 5 leaves room for "120 " and the terminator, size 16 for "120 fps~100 fps". The return
    // value is the full length whatever the cut, so a caller can detect truncation.
    for (size_t size : {size_t{0}, size_t{1}, size_t{5}, size_t{16}}) {
        char small[32];
        std::memset(small, 'X', sizeof(small));
        EXPECT_EQ(ZevGetTimeModeNameList(small, size, 0), std::strlen(kFullList));
        for (size_t i = size; i < sizeof(small); ++i)
            ASSERT_EQ(small[i], 'X') << "size " << size << " wrote byte " << i;
        // With size 0 not even a terminator is written, so the buffer cannot be read as a string.
        if (size > 0) {
            EXPECT_EQ(std::string(small), std::string(kFullList).substr(0, size - 1));
        }
    }
    // A null buffer of size 0 just measures the list.
    EXPECT_EQ(ZevGetTimeModeNameList(nullptr, 0, 0), std::strlen(kFullList));
}

} // namespace
