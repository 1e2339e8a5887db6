/*
 * Checks the basics of ZevTime: tick and second conversion, frame lengths by mode, and the text
 * GetTimeString writes as a frame count or as a time code. Modes are given as plain numbers here:
 * 6 is 30 fps, 7 has no rate, 8 is drop frame and 14 is the custom rate.
 */
#include "scene/core/zev_time.h"

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int64_t kFrame30 = 1539538600; // one frame at 30 per second

// "stale" is there so that an empty result must have been written, not left over. The std::string
// copies the text before the local buffer goes away.
std::string Text(int64_t ticks, int element, int mode, int protocol)
{
    char buffer[64] = "stale";
    return ZevTime(ticks).GetTimeString(buffer, sizeof(buffer), element, mode, protocol);
}

TEST(ZevTime, SecondsAndFrameLengths)
{
    EXPECT_DOUBLE_EQ(ZevTime(ZevTime::kTicksPerSecond).GetSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(ZevTime(-ZevTime::kTicksPerSecond / 2).GetSeconds(), -0.5);
    EXPECT_EQ(ZevTime::GetTicksPerFrame(6), kFrame30);
    EXPECT_EQ(ZevTime::GetTicksPerFrame(0), kFrame30); // the global mode
    EXPECT_EQ(ZevTime::GetTicksPerFrame(14), 3694892640); // custom rate 12.5
    EXPECT_EQ(ZevTime::GetTicksPerFrame(7), 0);
    EXPECT_EQ(ZevTime::GetTicksPerFrame(18), 0);
    EXPECT_TRUE(ZevTime::IsValidCustomFrameRate(12.5));
    EXPECT_FALSE(ZevTime::IsValidCustomFrameRate(0.5));
}

TEST(ZevTime, FrameCountText)
{
    struct Case {
        int64_t ticks;
        int element;
        const char* text;
    };
    // Element 5 marks a partial frame with a star and element 6 gives its percentage: half of
    // 1539538600 ticks is frame 0 and 50 percent. These two also put a space after the sign, and
    // pad infinity to match. Elements 0 and 7 are out of range and give no text.
    const Case cases[] = {
        {30 * kFrame30, 5, "30"},
        {kFrame30 / 2, 5, "0*"},          // half a frame
        {kFrame30 / 2, 6, "0 (50)"},
        {-2 * kFrame30, 5, "- 2"},
        {2 * kFrame30, 3, "2"},
        {ZevTime::kInfinite, 5, "  ---"},
        {ZevTime::kMinusInfinite, 5, "- ---"},
        {ZevTime::kInfinite, 1, "---"},
        {ZevTime::kInfinite, 6, "  --- (--)"},
        {kFrame30, 7, ""},
        {kFrame30, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.ticks, c.element, 6, eZevTimeFrameCount), c.text) << c.ticks << " element " << c.element;
}

TEST(ZevTime, SmpteText)
{
    const int64_t second = ZevTime::kTicksPerSecond;
    const int64_t time = 3600 * second + 2 * 60 * second + 3 * second + 4 * kFrame30;
    EXPECT_EQ(Text(time, 4, 6, eZevTimeSmpte), "001:02:03:04");
    EXPECT_EQ(Text(time, 5, 6, eZevTimeSmpte), "001:02:03:04");
    EXPECT_EQ(Text(time + 1000, 5, 6, eZevTimeSmpte), "001:02:03:04"); // residual under one percent
    EXPECT_EQ(Text(time + kFrame30 / 2, 5, 6, eZevTimeSmpte), "001:02:03:04*");
    EXPECT_EQ(Text(time + kFrame30 / 2, 6, 6, eZevTimeSmpte), "001:02:03:04 (50)");
    // The hours are rounded down and the rest counts forward: -1 hour plus 59:59:29 is one frame
    // before zero.
    EXPECT_EQ(Text(-kFrame30, 4, 6, eZevTimeSmpte), "-01:59:59:29");
    EXPECT_EQ(Text(time, 2, 6, eZevTimeSmpte), "001:02");
    EXPECT_EQ(Text(ZevTime::kInfinite, 5, 6, eZevTimeSmpte), "---:--:--:--");
    EXPECT_EQ(Text(time, 5, 7, eZevTimeSmpte), ""); // mode without a rate
}

TEST(ZevTime, DropFrameSplit)
{
    // The first existing frame of minute 1 is frame 2.
    const ZevTime time(1800LL * 1541078138LL);
    int hours, minutes, seconds, field, residual;
    int64_t frames;
    ASSERT_TRUE(time.GetTime(hours, minutes, seconds, frames, field, residual, 8));
    EXPECT_EQ(hours, 0);
    EXPECT_EQ(minutes, 1);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(frames, 2);
    char buffer[32];
    EXPECT_STREQ(time.GetTimeString(buffer, sizeof(buffer), 4, 8, eZevTimeSmpte), "000:01:00;02");
}

TEST(ZevTime, TextIsCutToTheBuffer)
{
    char buffer[4];
    EXPECT_STREQ(ZevTime(123456 * kFrame30).GetTimeString(buffer, sizeof(buffer), 5, 6, eZevTimeFrameCount), "123");
}

} // namespace
