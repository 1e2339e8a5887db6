/*
 * Checks the conversion between tick counts and time codes of hours, minutes, seconds, frames,
 * fields and residual in many frame-rate modes. Make builds a time from a code and Split takes it
 * apart again, so most tests compare exact ticks or a round trip through both. The expected values
 * pin down how fractions of a tick are handled, how drop-frame numbers are skipped and how
 * negative times are split. Other tests cover refused modes, snapping to the frames of the global
 * mode and arithmetic that saturates.
 */
#include "scene/core/zev_time.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "time_settings_guard.h"

namespace {

constexpr int64_t kSecond = ZevTime::kTicksPerSecond;
constexpr int64_t kFrame30 = 1539538600;
// A second lasts 1001/1000 as long at this rate, which gives 1541078138.6 ticks a frame; the
// constant drops the fraction. The expected values below add it back where the conversion does,
// for instance 17 ticks for 29 frames (29 * 0.6 = 17.4).
constexpr int64_t kNtscFrame = 1541078138;
constexpr int64_t kPalFrame = 1847446320;

struct TimeCode {
    int hours, minutes, seconds;
    int64_t frames;
    int field, residual;
};

TimeCode Split(const ZevTime& time, int mode, bool* ok = nullptr)
{
    // Zeroed first, so the parts have defined values even if GetTime fails without writing them.
    TimeCode code{};
    const bool result = time.GetTime(code.hours, code.minutes, code.seconds, code.frames, code.field, code.residual,
                                     mode);
    if (ok)
        *ok = result;
    return code;
}

ZevTime Make(int mode, int h, int m, int s, int64_t f, int fields = 0)
{
    ZevTime time;
    time.SetTime(h, m, s, f, fields, mode);
    return time;
}

TEST(ZevTimeCode, SecondsRoundToTheNearestTick)
{
    struct Case {
        double seconds;
        int64_t ticks;
    };
    const Case cases[] = {
        {1.0, kSecond},
        {-2.0, -2 * kSecond},
        {0.5, kSecond / 2},
        {-1e-12, 0}, // smaller than one tick
        {1e30, ZevTime::kInfinite},
        {-1e30, ZevTime::kMinusInfinite},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        // The start value 77 shows that SetSeconds overwrites the time even for NaN, which becomes
        // 0 and does not leave the old ticks.
        ZevTime time(77);
        time.SetSeconds(c.seconds);
        EXPECT_EQ(time.Get(), c.ticks) << c.seconds;
    }
    EXPECT_DOUBLE_EQ(ZevTime(-3 * kSecond / 2).GetSeconds(), -1.5);
    const ZevTime back(-(ZevTime::kTicksPerHour + ZevTime::kTicksPerHour / 2));
    // Each count is the whole time in that unit, not the remainder below the next larger one, and
    // is cut toward zero: -1.5 hours gives -1 hour, -90 minutes and -5400 seconds.
    EXPECT_EQ(back.GetHourCount(), -1);
    EXPECT_EQ(back.GetMinuteCount(), -90);
    EXPECT_EQ(back.GetSecondCount(), -5400);
}

TEST(ZevTimeCode, WholeUnitsInEveryMode)
{
    // One time-code second and hour in each mode with a rate.
    struct Case {
        int mode;
        int64_t second; // ticks of 0:00:01:00
    };
    const Case cases[] = {
        {eZevFrames120, kSecond}, {eZevFrames100, kSecond}, {eZevFrames60, kSecond},  {eZevFrames50, kSecond},
        {eZevFrames48, kSecond},  {eZevFrames30, kSecond},  {eZevPal, kSecond},       {eZevFrames24, kSecond},
        {eZevFrames1000, kSecond}, {eZevCustom, kSecond},   {eZevFrames96, kSecond},  {eZevFrames72, kSecond},
        // Time-code seconds of the 1000/1001 rates are slightly longer.
        {eZevNtscFullFrame, 46232344140}, {eZevFrames5994, 46232344140}, {eZevFilmFullFrame, 46232344152},
        {eZevNtscDropFrame, 46232344140},
    };
    // Whole seconds in the 1000/1001 modes are built from truncated frame lengths: 30 * 1541078138
    // = 46232344140, and for film 24 * 1926347673 = 46232344152. The lost fractions are not added
    // for seconds, only for the frames inside one.
    for (const Case& c : cases) {
        EXPECT_EQ(Make(c.mode, 0, 0, 1, 0).Get(), c.second) << "mode " << c.mode;
        const TimeCode code = Split(Make(c.mode, 2, 0, 0, 0), c.mode);
        EXPECT_EQ(code.hours, 2) << "mode " << c.mode;
        EXPECT_EQ(code.minutes + code.seconds + code.frames + code.field + code.residual, 0) << "mode " << c.mode;
    }
}

TEST(ZevTimeCode, TruncatedFrameLengthsGetTheirFractionsBack)
{
    // 96 frames per second: 481105812.5 ticks a frame.
    EXPECT_EQ(Make(eZevFrames96, 0, 0, 0, 1).Get(), 481105812);
    // Two frames are 962211625 ticks, one more than twice the truncated single frame, so the
    // fraction is applied to the frame number as a whole and not to each frame.
    EXPECT_EQ(Make(eZevFrames96, 0, 0, 0, 2).Get(), 962211625);
    EXPECT_EQ(Make(eZevFrames96, 0, 0, 0, 96).Get(), kSecond);
    // 72 frames per second: 641474416.67 ticks a frame.
    EXPECT_EQ(Make(eZevFrames72, 0, 0, 0, 3).Get(), 1924423250);
    EXPECT_EQ(Make(eZevFrames72, 0, 0, 0, 72).Get(), kSecond);
    // The 1000/1001 rates: 30 (24, 60) true frames plus the small correction.
    EXPECT_EQ(Make(eZevNtscFullFrame, 0, 0, 0, 30).Get(), 46232344158);
    // The film frame is 1926347673.25 ticks, so 24 frames regain 24 * 0.25 = 6 ticks over the
    // time-code second, and the 30 frames above regain 30 * 0.6 = 18.
    EXPECT_EQ(Make(eZevFilmFullFrame, 0, 0, 0, 24).Get(), 46232344158);
    EXPECT_EQ(Make(eZevFrames5994, 0, 0, 0, 60).Get(), 46232344158);
}

TEST(ZevTimeCode, RoundTripThroughTimeCodes)
{
    const int modes[] = {eZevFrames120, eZevFrames100, eZevFrames60,  eZevFrames50,  eZevFrames48,
                         eZevFrames30,  eZevNtscFullFrame, eZevPal,  eZevFrames24,  eZevFrames1000,
                         eZevFilmFullFrame, eZevCustom, eZevFrames96, eZevFrames72,  eZevFrames5994};
    const TimeCode codes[] = {
        {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 11, 0, 0}, {1, 2, 3, 4, 0, 0},
        {12, 59, 59, 9, 0, 0}, {-1, 30, 15, 7, 0, 0}, {-3, 0, 0, 0, 0, 0},
    };
    for (int mode : modes) {
        const double rate = ZevGetFrameRateOfMode(mode);
        for (const TimeCode& code : codes) {
            // A frame number at or above the rate would carry into the seconds and could not come
            // back unchanged.
            if (code.frames >= rate)
                continue;
            const TimeCode back = Split(Make(mode, code.hours, code.minutes, code.seconds, code.frames), mode);
            EXPECT_EQ(back.hours, code.hours) << "mode " << mode;
            EXPECT_EQ(back.minutes, code.minutes) << "mode " << mode;
            EXPECT_EQ(back.seconds, code.seconds) << "mode " << mode;
            EXPECT_EQ(back.frames, code.frames) << "mode " << mode;
            EXPECT_EQ(back.field, 0) << "mode " << mode;
            EXPECT_EQ(back.residual, 0) << "mode " << mode;
        }
    }
}

TEST(ZevTimeCode, FieldsInFieldModes)
{
    const int modes[] = {eZevFrames30, eZevNtscFullFrame, eZevPal, eZevFilmFullFrame, eZevFrames5994};
    for (int mode : modes) {
        const TimeCode code = Split(Make(mode, 0, 0, 5, 7, 1), mode);
        EXPECT_EQ(code.seconds, 5) << "mode " << mode;
        EXPECT_EQ(code.frames, 7) << "mode " << mode;
        EXPECT_EQ(code.field, 1) << "mode " << mode;
        EXPECT_EQ(code.residual, 50) << "mode " << mode; // the second field is half a frame
    }
    // Modes without fields ignore them.
    EXPECT_EQ(Make(eZevFrames24, 0, 0, 0, 3, 1).Get(), Make(eZevFrames24, 0, 0, 0, 3).Get());
    // This time is half a frame at 100 frames per second, yet the field stays 0 because the mode
    // has no fields.
    EXPECT_EQ(Split(ZevTime(kSecond / 200), eZevFrames100).field, 0);
}

TEST(ZevTimeCode, NegativeTimesHaveANegativeHourAndAPositiveRest)
{
    // Only the hour carries the sign, so one frame before zero is hour -1 plus 59:59 and frame 29,
    // the last frame of that hour.
    const TimeCode code = Split(ZevTime(-kFrame30), eZevFrames30);
    EXPECT_EQ(code.hours, -1);
    EXPECT_EQ(code.minutes, 59);
    EXPECT_EQ(code.seconds, 59);
    EXPECT_EQ(code.frames, 29);
    EXPECT_EQ(code.field, 0);
    EXPECT_EQ(code.residual, 0);

    const TimeCode half = Split(ZevTime(-kFrame30 / 2), eZevFrames30);
    // Half a frame before zero lies in the middle of frame 29, hence the second field and a
    // residual of 50.
    EXPECT_EQ(half.frames, 29);
    EXPECT_EQ(half.field, 1);
    EXPECT_EQ(half.residual, 50);

    // The most negative times do not overflow while splitting.
    bool ok = false;
    const TimeCode lowest = Split(ZevTime(INT64_MIN), eZevFrames30, &ok);
    EXPECT_TRUE(ok);
    EXPECT_LT(lowest.hours, 0);
    EXPECT_GE(lowest.minutes, 0);
    EXPECT_TRUE(Split(ZevTime(INT64_MIN), eZevNtscDropFrame, &ok).hours < 0 && ok);
}

TEST(ZevTimeCode, DropFrameSkipsTwoNumbersMostMinutes)
{
    // The first existing frame of minute 1 is frame 2.
    EXPECT_EQ(Make(eZevNtscDropFrame, 0, 1, 0, 2).Get(), 1800 * kNtscFrame);
    // Numbers up to 0:00:59;29 have skipped nothing, so this is frame 59 * 30 + 29 = 1799. The
    // next line has passed the two skipped numbers of minute 1: 61 * 30 - 2 = 1828.
    EXPECT_EQ(Make(eZevNtscDropFrame, 0, 0, 59, 29).Get(), 1799 * kNtscFrame + 17);
    EXPECT_EQ(Make(eZevNtscDropFrame, 0, 1, 1, 0).Get(), 1828 * kNtscFrame + 16);
    EXPECT_EQ(Make(eZevNtscDropFrame, 0, 10, 0, 0, 1).Get(), 17982 * kNtscFrame + 770539069);
    // Ten minutes hold 17982 frames, an hour 107892.
    EXPECT_EQ(Make(eZevNtscDropFrame, 0, 10, 0, 0).GetFrameCount(eZevNtscDropFrame), 17982);
    // Nine of every ten minutes skip two numbers: 10 * 1800 - 9 * 2 = 17982 frames, and six such
    // blocks make 107892 an hour.
    EXPECT_EQ(Make(eZevNtscDropFrame, 1, 0, 0, 0).GetFrameCount(eZevNtscDropFrame), 107892);

    const TimeCode codes[] = {
        {0, 0, 0, 0, 0, 0},    {0, 0, 59, 29, 0, 0}, {0, 1, 0, 2, 0, 0},  {0, 1, 0, 29, 0, 0},
        {0, 1, 1, 0, 0, 0},    {0, 9, 59, 29, 0, 0}, {0, 10, 0, 0, 0, 0}, {0, 10, 0, 1, 0, 0},
        {0, 11, 0, 2, 0, 0},   {1, 23, 45, 12, 0, 0}, {2, 59, 59, 29, 0, 0}, {-1, 59, 0, 2, 0, 0},
    };
    for (const TimeCode& code : codes) {
        const TimeCode back =
            Split(Make(eZevNtscDropFrame, code.hours, code.minutes, code.seconds, code.frames), eZevNtscDropFrame);
        EXPECT_EQ(back.hours, code.hours) << code.minutes << ":" << code.seconds << ";" << code.frames;
        EXPECT_EQ(back.minutes, code.minutes) << code.minutes << ":" << code.seconds << ";" << code.frames;
        EXPECT_EQ(back.seconds, code.seconds) << code.minutes << ":" << code.seconds << ";" << code.frames;
        EXPECT_EQ(back.frames, code.frames) << code.minutes << ":" << code.seconds << ";" << code.frames;
        EXPECT_EQ(back.residual, 0) << code.minutes << ":" << code.seconds << ";" << code.frames;
    }

    // One frame after 0:00:59;29 is 0:01:00;02, after 0:09:59;29 is 0:10:00;00.
    const TimeCode next = Split(Make(eZevNtscDropFrame, 0, 0, 59, 29) + ZevTime(kNtscFrame), eZevNtscDropFrame);
    EXPECT_EQ(next.minutes, 1);
    EXPECT_EQ(next.seconds, 0);
    EXPECT_EQ(next.frames, 2);
    const TimeCode tenth = Split(Make(eZevNtscDropFrame, 0, 9, 59, 29) + ZevTime(kNtscFrame), eZevNtscDropFrame);
    EXPECT_EQ(tenth.minutes, 10);
    EXPECT_EQ(tenth.frames, 0);
}

TEST(ZevTimeCode, UnusableModesFailOrLeaveTheTime)
{
    // The first mode is a named one that still has no usable rate; the others lie outside the
    // valid modes. Reading such a mode fails or counts 0, and SetTime leaves the old ticks alone.
    const int modes[] = {eZevFrames30Drop, eZevTimeModeCount, -1, 99};
    for (int mode : modes) {
        bool ok = true;
        const TimeCode code = Split(ZevTime(12345678901), mode, &ok);
        EXPECT_FALSE(ok) << mode;
        EXPECT_EQ(code.hours + code.minutes + code.seconds + code.frames + code.residual, 0) << mode;
        ZevTime time(42);
        time.SetTime(1, 2, 3, 4, 0, mode);
        EXPECT_EQ(time.Get(), 42) << mode;
        EXPECT_EQ(time.GetFrameCount(mode), 0) << mode;
        EXPECT_EQ(time.GetFieldCount(mode), 0) << mode;
        EXPECT_EQ(time.GetFrameCountPrecise(mode), 0.0) << mode;
    }
}

TEST(ZevTimeCode, CountsAndResidual)
{
    const ZevTime time(5 * kFrame30 + kFrame30 / 4);
    EXPECT_EQ(time.GetFrameCount(eZevFrames30), 5);
    EXPECT_DOUBLE_EQ(time.GetFrameCountPrecise(eZevFrames30), 5.25);
    // The time is 5.25 frames, or 10.5 fields, which is cut to 10; the quarter frame left over
    // shows as a residual of 25 percent.
    EXPECT_EQ(time.GetFieldCount(eZevFrames30), 10);
    EXPECT_EQ(time.GetResidual(eZevFrames30), 25);
    EXPECT_EQ(ZevTime(-kFrame30 * 3 / 2).GetFrameCount(eZevFrames30), -1); // truncated toward zero
    EXPECT_EQ(time.GetFrameCount(), 5); // mode 0: the global 30 frames per second

    ZevTime precise;
    precise.SetFramePrecise(2.5, eZevPal);
    EXPECT_EQ(precise.Get(), 4618615800);
    ZevTime frames;
    frames.SetFrame(-3, eZevPal);
    EXPECT_EQ(frames.Get(), -3 * kPalFrame);

    EXPECT_TRUE(ZevTime::IsDropFrame(eZevNtscDropFrame));
    EXPECT_FALSE(ZevTime::IsDropFrame(eZevNtscFullFrame));
    EXPECT_EQ(ZevTime::GetFrameSeparator(eZevNtscDropFrame), ';');
    EXPECT_EQ(ZevTime::GetFrameSeparator(eZevFrames30), ':');
}

TEST(ZevTimeCode, ResidualRoundsUp)
{
    ZevTime time;
    time.SetTimeWithResidual(0, 0, 1, 2, 0, 25, eZevFrames30);
    EXPECT_EQ(time.Get(), kSecond + 2 * kFrame30 + kFrame30 / 4);
    // 1% of a 24 fps frame is 19244232.5 ticks: rounded up.
    time.SetTimeWithResidual(0, 0, 0, 0, 0, 1, eZevFrames24);
    // The residual is rounded up to a whole tick, while the fractional frame lengths of the 96 and
    // 72 modes are cut down.
    EXPECT_EQ(time.Get(), 19244233);
    time.SetTimeWithResidual(0, 0, 0, 3, 0, 0, eZevFrames24);
    EXPECT_EQ(time.Get(), 3 * int64_t{1924423250});
}

TEST(ZevTimeCode, SnapToFrameOfTheGlobalMode)
{
    TimeSettingsGuard guard;
    // SnapToFrame takes no mode, so the frame length comes from this global setting.
    // CountsAndResidual reads the same setting when it passes no mode and expects 30 frames per
    // second.
    ZevSetGlobalTimeMode(eZevFrames30);
    struct Case {
        double frames;
        int64_t down, nearest; // in frames
    };
    // Without rounding to the nearest, snapping goes toward minus infinity, so -0.3 frames becomes
    // -1 and not 0. To the nearest, the tie at 2.5 goes up to 3.
    const Case cases[] = {
        {2.0, 2, 2}, {2.4, 2, 2}, {2.5, 2, 3}, {2.6, 2, 3}, {-0.3, -1, 0}, {-0.7, -1, -1}, {-2.0, -2, -2},
    };
    for (const Case& c : cases) {
        const ZevTime time(static_cast<int64_t>(std::llround(c.frames * kFrame30)));
        EXPECT_EQ(time.SnapToFrame(false).Get(), c.down * kFrame30) << c.frames;
        EXPECT_EQ(time.SnapToFrame(true).Get(), c.nearest * kFrame30) << c.frames;
    }
    ZevSetGlobalTimeMode(eZevFrames30Drop);
    EXPECT_EQ(ZevTime(12345).SnapToFrame(true).Get(), 12345); // no frame to snap to
}

TEST(ZevTimeCode, ArithmeticSaturates)
{
    const ZevTime a(5 * kSecond), b(2 * kSecond);
    EXPECT_EQ((a + b).Get(), 7 * kSecond);
    EXPECT_EQ((a - b).Get(), 3 * kSecond);
    EXPECT_EQ((b * 3).Get(), 6 * kSecond);
    // Multiplying and dividing work on the raw ticks, so 5 seconds by 2 seconds is the integer 2,
    // and dividing by zero gives 0 where a plain integer division would be undefined.
    EXPECT_EQ((a / b).Get(), 2);
    EXPECT_EQ((ZevTime(6) * ZevTime(7)).Get(), 42);
    EXPECT_EQ((a / ZevTime(0)).Get(), 0);
    EXPECT_EQ((ZevTime(ZevTime::kInfinite) + b).Get(), ZevTime::kInfinite);
    EXPECT_EQ((ZevTime(INT64_MIN) - b).Get(), INT64_MIN);
    EXPECT_EQ((a * a).Get(), INT64_MAX);
    // The lowest 64-bit value has no positive counterpart, so its negation stops at the highest
    // value.
    EXPECT_EQ((-ZevTime(INT64_MIN)).Get(), INT64_MAX);
    EXPECT_TRUE(b < a && a > b && a >= a && b <= b && a != b);
    EXPECT_TRUE(ZevTime(ZevTime::kInfinite).IsInfinite());
    EXPECT_TRUE(ZevTime(INT64_MIN).IsMinusInfinite());
}

} // namespace
