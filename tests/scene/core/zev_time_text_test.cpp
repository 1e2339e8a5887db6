/*
 * Checks the text side of ZevTime in both directions: GetTimeString and GetTimeStringElements
 * write, SetTimeString reads. The same ticks are tried as frame counts and as SMPTE time codes,
 * under several modes and with the global defaults. Writing is held to the caller's buffer size,
 * and a text that is refused must leave the time as it was. Tests that change the global mode or
 * protocol hold a TimeSettingsGuard.
 */
#include "scene/core/zev_time.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "time_settings_guard.h"

namespace {

constexpr int64_t kFrame30 = 1539538600;
// 46186158000 * 1001 / 30000 is 1541078138.6; the fraction is dropped.
constexpr int64_t kNtscFrame = 1541078138;
constexpr int64_t kPalFrame = 1847446320;
constexpr int64_t kSecond = ZevTime::kTicksPerSecond;

// The buffer starts without a terminator, so the text ends where GetTimeString ended it.
std::string Text(int64_t ticks, int element, int mode, int protocol)
{
    char buffer[64];
    std::memset(buffer, 'X', sizeof(buffer));
    return ZevTime(ticks).GetTimeString(buffer, sizeof(buffer), element, mode, protocol);
}

TEST(ZevTimeText, TimeCodeStrings)
{
    struct Case {
        int64_t ticks;
        int element, mode;
        const char* text;
    };
    const int64_t minuteOne = 1800 * kNtscFrame; // 0:01:00;02 in drop frame
    // Element 6 prints the percentage even when it is 00, while element 5 adds a star only for a
    // partial frame. Drop-frame modes keep the semicolon before the frames, also in the dashes for
    // infinity.
    const Case cases[] = {
        {-kFrame30, 4, eZevFrames30, "-01:59:59:29"},
        {-kFrame30, 1, eZevFrames30, "-01"},
        {minuteOne, 4, eZevNtscDropFrame, "000:01:00;02"},
        {minuteOne, 3, eZevNtscDropFrame, "000:01:00"},
        {minuteOne + kNtscFrame / 2, 5, eZevNtscDropFrame, "000:01:00;02*"},
        {minuteOne + kNtscFrame / 2, 6, eZevNtscDropFrame, "000:01:00;02 (50)"},
        {minuteOne, 6, eZevNtscDropFrame, "000:01:00;02 (00)"},
        {kSecond + 3 * kPalFrame, 5, eZevPal, "000:00:01:03"},
        {kSecond + 3 * kFrame30, 5, eZevDefaultMode, "000:00:01:03"}, // the global 30 fps
        {ZevTime::kInfinite, 5, eZevNtscDropFrame, "---:--:--;--"},
        {ZevTime::kMinusInfinite, 5, eZevFrames30, "- ---:--:--:--"},
        {ZevTime::kInfinite, 6, eZevFrames30, "---:--:--:-- (--)"},
        {ZevTime::kMinusInfinite, 6, eZevFrames30, "- ---:--:--:-- (--)"},
        {kFrame30, 0, eZevFrames30, ""},
        {kFrame30, 7, eZevFrames30, ""},
        {kFrame30, 5, eZevFrames30Drop, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.ticks, c.element, c.mode, eZevTimeSmpte), c.text) << c.ticks << " element " << c.element;
}

TEST(ZevTimeText, FrameCountStrings)
{
    struct Case {
        int64_t ticks;
        int element;
        const char* text;
    };
    // Minus half a frame shows as "- 0 (50)": the sign is kept although the count is zero.
    // Elements 1 and 3 write both infinities as bare dashes, without a sign.
    const Case cases[] = {
        {12 * kFrame30, 1, "12"},
        {12 * kFrame30, 4, "12"},
        {-2 * kFrame30, 5, "- 2"},
        {-kFrame30 / 2, 6, "- 0 (50)"},
        {2 * kFrame30 + kFrame30 / 4, 5, "2*"},
        {2 * kFrame30 + kFrame30 / 4, 6, "2 (25)"},
        {ZevTime::kInfinite, 1, "---"},
        {ZevTime::kMinusInfinite, 3, "---"},
        {ZevTime::kInfinite, 5, "  ---"},
        {ZevTime::kMinusInfinite, 6, "- --- (--)"},
        {kFrame30, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.ticks, c.element, eZevFrames30, eZevTimeFrameCount), c.text) << c.ticks;
    // A mode without frames gives no text in either protocol.
    EXPECT_EQ(Text(kFrame30, 5, eZevFrames30Drop, eZevTimeFrameCount), "");
}

TEST(ZevTimeText, DefaultProtocolFollowsTheGlobalOne)
{
    TimeSettingsGuard guard;
    EXPECT_EQ(Text(kSecond, 5, eZevFrames30, eZevTimeDefaultProtocol), "30");
    // The mode is still 30 fps here, so the change from "30" to a time code comes from the
    // protocol alone.
    ZevSetGlobalTimeProtocol(eZevTimeSmpte);
    EXPECT_EQ(Text(kSecond, 5, eZevFrames30, eZevTimeDefaultProtocol), "000:00:01:00");
    ZevSetGlobalTimeMode(eZevNtscDropFrame);
    EXPECT_EQ(Text(1800 * kNtscFrame, 4, eZevDefaultMode, eZevTimeDefaultProtocol), "000:01:00;02");
}

TEST(ZevTimeText, StringsAreCutToTheCallersSize)
{
    // One and a half frames before zero rounds down to frame -2, which is -1 hour plus 59:59:28,
    // and half a frame remains.
    const int64_t time = -kFrame30 - kFrame30 / 2; // "-01:59:59:28 (50)"
    // The full text has 17 characters, so sizes from 18 up hold all of it and smaller ones cut it.
    // Size 0 returns the buffer untouched.
    for (size_t size = 0; size <= 20; ++size) {
        char buffer[32];
        std::memset(buffer, 'X', sizeof(buffer));
        const char* text = ZevTime(time).GetTimeString(buffer, size, 6, eZevFrames30, eZevTimeSmpte);
        EXPECT_EQ(text, buffer);
        for (size_t i = size; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], 'X') << "size " << size << " wrote byte " << i;
        if (size > 0) {
            EXPECT_LT(std::strlen(buffer), size);
            EXPECT_EQ(std::string(buffer), std::string("-01:59:59:28 (50)").substr(0, size - 1));
        }
    }
    // A null buffer gives null back, even with a size of 10.
    EXPECT_EQ(ZevTime(time).GetTimeString(nullptr, 10, 6, eZevFrames30, eZevTimeSmpte), nullptr);

    char small[4];
    EXPECT_STREQ(ZevTime(ZevTime::kMinusInfinite).GetTimeString(small, sizeof(small), 6, 6, eZevTimeFrameCount),
                 "- -");
}

TEST(ZevTimeText, Elements)
{
    const int64_t minuteOne = 1800 * kNtscFrame;
    struct Case {
        int64_t ticks;
        int start, end, mode, protocol;
        const char* text;
    };
    // Start and end pick a range of parts: 0 hours, 1 minutes, 2 seconds, 3 frames, 4 the
    // partial-frame star, 5 the percentage. Separators appear only between parts that are written,
    // so 5..5 gives "(50)" without a space. Frame counts stop at the star even when the end is 5,
    // and have no space after a minus sign. Protocol 7 is unknown and gives no text.
    const Case cases[] = {
        {minuteOne, 0, 3, eZevNtscDropFrame, eZevTimeSmpte, "000:01:00;02"},
        {minuteOne, 1, 2, eZevNtscDropFrame, eZevTimeSmpte, "01:00"},
        {minuteOne, 3, 3, eZevNtscDropFrame, eZevTimeSmpte, "02"},
        {minuteOne, 2, 0, eZevNtscDropFrame, eZevTimeSmpte, "00"}, // end raised to start
        {minuteOne, 4, 4, eZevNtscDropFrame, eZevTimeSmpte, ""},
        {minuteOne + kNtscFrame / 2, 0, 5, eZevNtscDropFrame, eZevTimeSmpte, "000:01:00;02* (50)"},
        {minuteOne + kNtscFrame / 2, 5, 5, eZevNtscDropFrame, eZevTimeSmpte, "(50)"},
        // The hours of a negative time already carry the sign.
        {-kFrame30, 0, 3, eZevFrames30, eZevTimeSmpte, "-01:59:59:29"},
        {-kFrame30, 1, 3, eZevFrames30, eZevTimeSmpte, "-59:59:29"},
        {kFrame30, 0, 3, eZevFrames30Drop, eZevTimeSmpte, ""},
        {5 * kFrame30 / 2, 0, 5, eZevFrames30, eZevTimeFrameCount, "2*"},
        {-2 * kFrame30, 0, 5, eZevFrames30, eZevTimeFrameCount, "-2"},
        {kFrame30, 0, 5, eZevFrames30, 7, ""},
    };
    for (const Case& c : cases) {
        const ZevString text = ZevTime(c.ticks).GetTimeStringElements(c.start, c.end, c.mode, c.protocol);
        EXPECT_STREQ(text.Buffer(), c.text) << c.ticks << " " << c.start << ".." << c.end;
    }
}

TEST(ZevTimeText, ReadFrameCounts)
{
    struct Case {
        const char* text;
        int64_t ticks;
    };
    // A percentage on a negative count runs forward from the frame before: "-2 (70)" is -3 + 0.7 =
    // -2.3 frames, and "-(30)" is -1 + 0.3 = -0.7. A zero percentage steps back no frame, so
    // "-(0)" is 0. The negative literals with a fraction lie one tick nearer zero than the exact
    // product, -3540938780 for -2.3 frames.
    const Case cases[] = {
        {"12", 12 * kFrame30},
        {"2.5", 2 * kFrame30 + kFrame30 / 2},
        {"3 (25)", 3 * kFrame30 + kFrame30 / 4},
        {"   ", 0},
        {"(30)", 461861580},
        // Negative texts: "-2 (70)" is how -2.3 frames is shown, so both
        // forms read back as -2.3 frames.
        {"-2 (70)", -3540938779},
        {"-2.3", -3540938779},
        {"- 2 (70)", -3540938779}, // the written form, a space after the sign
        {"- 2", -2 * kFrame30},
        {"-(30)", -1077677019},
        {"-(0)", 0},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so a call that returns true without storing a time is caught,
        // even where 0 is expected.
        ZevTime time(99);
        EXPECT_TRUE(time.SetTimeString(c.text, eZevFrames30, eZevTimeFrameCount)) << c.text;
        EXPECT_EQ(time.Get(), c.ticks) << c.text;
    }
}

TEST(ZevTimeText, ReadTimeCodes)
{
    struct Case {
        const char* text;
        int mode;
        int64_t ticks;
    };
    // Fields fill from the hours down, so "12" is twelve hours and "1:30" is ninety minutes. 3723
    // seconds is 3600 + 2 * 60 + 3. A fraction after the frames is decimal: .5 is 50 percent of a
    // frame and .25 is 25 percent.
    const Case cases[] = {
        {"01:02:03:04", eZevFrames30, 3723 * kSecond + 4 * kFrame30},
        {"-01:59:59:29", eZevFrames30, -kFrame30},
        {"000:01:00;02", eZevNtscDropFrame, 1800 * kNtscFrame},
        {"0:0:1:2 (50)", eZevFrames30, kSecond + 2 * kFrame30 + kFrame30 / 2},
        {"0:0:1:2.5", eZevFrames30, kSecond + 2 * kFrame30 + kFrame30 / 2}, // a decimal tenth
        {"0:0:1:2.25", eZevFrames30, kSecond + 2 * kFrame30 + kFrame30 / 4},
        {"12", eZevFrames30, 12 * ZevTime::kTicksPerHour},
        {"1:30", eZevPal, 90 * ZevTime::kTicksPerMinute},
        {" 1 : 2 ", eZevFrames30, 62 * ZevTime::kTicksPerMinute},
    };
    for (const Case& c : cases) {
        ZevTime time(99);
        EXPECT_TRUE(time.SetTimeString(c.text, c.mode, eZevTimeSmpte)) << c.text;
        EXPECT_EQ(time.Get(), c.ticks) << c.text;
    }
}

TEST(ZevTimeText, WrittenTextsReadBack)
{
    // These are whole frames, since element 4 writes no residual and a partial frame would be
    // lost. The last is -97 frames, written as -01:59:56:23: one hour back, then 3596 seconds and
    // 23 frames forward.
    const int64_t times[] = {0, kFrame30, 3723 * kSecond + 4 * kFrame30, -kFrame30, -3 * kSecond - 7 * kFrame30};
    for (int64_t ticks : times) {
        char text[32];
        ZevTime(ticks).GetTimeString(text, sizeof(text), 4, eZevFrames30, eZevTimeSmpte);
        ZevTime back;
        ASSERT_TRUE(back.SetTimeString(text, eZevFrames30, eZevTimeSmpte)) << text;
        EXPECT_EQ(back.Get(), ticks) << text;
        ZevTime(ticks).GetTimeString(text, sizeof(text), 1, eZevFrames30, eZevTimeFrameCount);
        // Only counts from zero up are required to read back here; negative ones are covered by
        // ReadFrameCounts.
        if (ticks >= 0) {
            ASSERT_TRUE(back.SetTimeString(text, eZevFrames30, eZevTimeFrameCount)) << text;
            EXPECT_EQ(back.Get(), ticks) << text;
        }
    }
}

TEST(ZevTimeText, RejectedTextsLeaveTheTime)
{
    struct Case {
        const char* text;
        int mode, protocol;
    };
    // The refusals fall into groups: empty, overlong or null text, characters that do not parse,
    // values too large, and modes without a frame length. "inf" is listed because C's strtod would
    // accept it as a number. The 18-digit count passes the length limit, but at 1539538600 ticks
    // per frame an int64_t holds only about six billion frames.
    const Case cases[] = {
        {"", eZevFrames30, eZevTimeFrameCount},
        {"1234567890123456789", eZevFrames30, eZevTimeFrameCount}, // 19 characters
        {"1234567890123456789", eZevFrames30, eZevTimeSmpte},
        {nullptr, eZevFrames30, eZevTimeFrameCount},
        {"abc", eZevFrames30, eZevTimeFrameCount},
        {"(x)", eZevFrames30, eZevTimeFrameCount},
        {"-x", eZevFrames30, eZevTimeFrameCount},
        {"inf", eZevFrames30, eZevTimeFrameCount},
        {"1:2:x", eZevFrames30, eZevTimeSmpte},
        {":5", eZevFrames30, eZevTimeSmpte},
        {"1/2", eZevFrames30, eZevTimeSmpte},
        {"99999999999", eZevFrames30, eZevTimeSmpte}, // beyond an int
        // Times past the tick range would saturate to an infinity.
        {"123456789012345678", eZevFrames30, eZevTimeFrameCount},
        {"-999999999999999999", eZevFrames30, eZevTimeFrameCount},
        {"2147483647:0:0:0", eZevFrames30, eZevTimeSmpte},
        {"12", eZevFrames30Drop, eZevTimeFrameCount},  // no frame length
        {"1:00", eZevFrames30Drop, eZevTimeSmpte},
    };
    for (const Case& c : cases) {
        ZevTime time(99);
        EXPECT_FALSE(time.SetTimeString(c.text, c.mode, c.protocol)) << (c.text ? c.text : "null");
        // The old value must survive, so a caller can go on using the time after a refused text.
        EXPECT_EQ(time.Get(), 99) << (c.text ? c.text : "null");
    }
}

TEST(ZevTimeText, ResidualsBeyondAnIntAreRefused)
{
    struct Case {
        const char* text;
        int protocol;
    };
    // A single digit after the point counts tenths, so it is scaled by ten: -214748365 becomes
    // -2147483650, below the int minimum of -2147483648. Negating -2147483648 would need
    // 2147483648, one above the int maximum.
    const Case cases[] = {
        {"0:0:0:0.-214748365", eZevTimeSmpte},  // ten times it leaves an int
        {"0:0:0:0.-999999999", eZevTimeSmpte},
        {"-1 (-2147483648)", eZevTimeFrameCount}, // its negation leaves an int
    };
    for (const Case& c : cases) {
        ZevTime time(99);
        EXPECT_FALSE(time.SetTimeString(c.text, eZevFrames30, c.protocol)) << c.text;
        EXPECT_EQ(time.Get(), 99) << c.text;
    }
    // The largest magnitudes that still fit are read.
    ZevTime time;
    // -214748364 * 10 is -2147483640, which still fits.
    EXPECT_TRUE(time.SetTimeString("0:0:0:0.-214748364", eZevFrames30, eZevTimeSmpte));
    EXPECT_TRUE(time.SetTimeString("-1 (-2147483647)", eZevFrames30, eZevTimeFrameCount));
    EXPECT_TRUE(time.SetTimeString("0:0:0:0.5", eZevFrames30, eZevTimeSmpte));
    EXPECT_EQ(time.Get(), kFrame30 / 2);
}

TEST(ZevTimeText, FrameCountsNearTheEndOfTheTickRangeKeepTheirSign)
{
    TimeSettingsGuard guard;
    // At 46186158000 frames per second a frame is one tick, so the text is the tick count itself
    // and a wrong digit shows.
    ZevTime::SetGlobalTimeMode(eZevCustom, 46186158000.0); // one tick per frame
    ASSERT_EQ(ZevTime::GetTicksPerFrame(eZevCustom), 1);
    struct Case {
        int64_t ticks;
        const char* text;
    };
    // Doubles this large are 1024 apart. INT64_MAX - 1 would round to 2^63, which an int64_t
    // cannot hold, and INT64_MAX - 512 would lose its last digits, so the count has to stay exact
    // in integers.
    const Case cases[] = {
        {INT64_MAX - 1, "9223372036854775806"},
        {INT64_MAX - 512, "9223372036854775295"},
        {INT64_MIN + 1, "-9223372036854775807"},
        {-5, "-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ZevTime(c.ticks).GetTimeStringElements(0, 0, eZevCustom, eZevTimeFrameCount).Buffer()),
                  c.text);
    // A partial frame is still marked when the count is exact.
    ZevTime::SetGlobalTimeMode(eZevCustom, 12.5);
    const int64_t frame = ZevTime::GetTicksPerFrame(eZevCustom);
    // One tick over three frames is far below one percent and still earns the star here.
    EXPECT_EQ(std::string(ZevTime(3 * frame + 1).GetTimeStringElements(0, 0, eZevCustom, eZevTimeFrameCount).Buffer()),
              "3*");
    EXPECT_EQ(std::string(ZevTime(-3 * frame).GetTimeStringElements(0, 0, eZevCustom, eZevTimeFrameCount).Buffer()),
              "-3");
}

TEST(ZevTimeText, DefaultModeAndProtocolAreTheGlobalOnes)
{
    TimeSettingsGuard guard;
    ZevTime time;
    ASSERT_TRUE(time.SetTimeString("12", eZevDefaultMode, eZevTimeDefaultProtocol));
    EXPECT_EQ(time.Get(), 12 * kFrame30);
    ZevSetGlobalTimeMode(eZevPal);
    ZevSetGlobalTimeProtocol(eZevTimeSmpte);
    // One second and five frames: the 5 is measured in PAL frames because the default mode now
    // resolves to PAL.
    ASSERT_TRUE(time.SetTimeString("0:0:1:5", eZevDefaultMode, eZevTimeDefaultProtocol));
    EXPECT_EQ(time.Get(), kSecond + 5 * kPalFrame);
}

} // namespace
