/*
 * Checks ZevTimeSpan's half-open range arithmetic in both directions, and that ZevLocalTime::Now
 * reads the local wall clock. A span runs from start to stop and counts as backward when the stop
 * is the earlier one. Membership, intersection and union are compared on tiny tick values, so each
 * result can be worked out by hand.
 */
#include "scene/core/zev_local_time.h"
#include "scene/core/zev_time_span.h"

#include <ctime>

#include <gtest/gtest.h>

namespace {

ZevTimeSpan Span(int64_t start, int64_t stop) { return ZevTimeSpan(ZevTime(start), ZevTime(stop)); }

TEST(ZevTimeSpan, InsideIncludesStartExcludesStop)
{
    struct Case {
        ZevTimeSpan span;
        int64_t time;
        bool inside;
    };
    const Case cases[] = {
        {Span(10, 20), 10, true}, {Span(10, 20), 19, true}, {Span(10, 20), 20, false}, {Span(10, 20), 9, false},
        // Backward: from the stop up to, not including, the start.
        {Span(20, 10), 10, true}, {Span(20, 10), 19, true}, {Span(20, 10), 20, false},
        {Span(5, 5), 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.span.IsInside(ZevTime(c.time)), c.inside)
            << c.span.GetStart().Get() << ".." << c.span.GetStop().Get() << " at " << c.time;
}

TEST(ZevTimeSpan, Intersect)
{
    struct Case {
        ZevTimeSpan a, b, common;
    };
    // Two spans meet only when they run the same way. For 20..5 and 10..0 the later stop, 5, and
    // the earlier start, 10, give 10..5, still backward. Touching spans keep their common point as
    // an empty span, while spans that are apart give 0..0.
    const Case cases[] = {
        {Span(0, 10), Span(5, 20), Span(5, 10)},
        {Span(5, 20), Span(0, 10), Span(5, 10)},
        {Span(0, 10), Span(10, 20), Span(10, 10)}, // touching
        {Span(0, 10), Span(11, 20), Span(0, 0)},   // apart
        {Span(20, 5), Span(10, 0), Span(10, 5)},   // both backward
        {Span(20, 15), Span(10, 0), Span(0, 0)},
        {Span(0, 10), Span(10, 0), Span(0, 0)},    // opposite directions
    };
    for (const Case& c : cases) {
        const ZevTimeSpan common = c.a.Intersect(c.b);
        EXPECT_EQ(common, c.common) << common.GetStart().Get() << ".." << common.GetStop().Get();
    }
}

TEST(ZevTimeSpan, UnionAssignment)
{
    ZevTimeSpan span = Span(5, 10);
    // A second argument of 1 joins the spans: 5..10 with 0..7 gives 0..10. With 0 the argument
    // replaces the span, or the next result would stay 0..10.
    span.UnionAssignment(Span(0, 7), 1);
    EXPECT_EQ(span, Span(0, 10));
    span.UnionAssignment(Span(3, 8), 0);
    EXPECT_EQ(span, Span(3, 8));
    EXPECT_NE(span, Span(3, 9));
    EXPECT_EQ(Span(3, 8).GetDuration().Get(), 5);
    EXPECT_TRUE(Span(8, 3).IsBackward());
}

TEST(ZevLocalTime, NowIsTheLocalWallClock)
{
    const ZevLocalTime zero;
    EXPECT_EQ(zero.mYear + zero.mMonth + zero.mDay + zero.mHour + zero.mMinute + zero.mSecond + zero.mMillisecond, 0);

    // The clock may move on during the call, so it is read before and after, and each calendar
    // field may match either reading.
    const std::time_t before = std::time(nullptr);
    const ZevLocalTime now = ZevLocalTime::Now();
    const std::time_t after = std::time(nullptr);
    std::tm first{}, last{};
    localtime_r(&before, &first);
    localtime_r(&after, &last);
    // std::tm counts years from 1900 and months from 0; ZevLocalTime holds the full year and
    // months from 1.
    EXPECT_TRUE(now.mYear == first.tm_year + 1900 || now.mYear == last.tm_year + 1900);
    EXPECT_TRUE(now.mMonth == first.tm_mon + 1 || now.mMonth == last.tm_mon + 1);
    EXPECT_TRUE(now.mDay == first.tm_mday || now.mDay == last.tm_mday);
    EXPECT_TRUE(now.mHour == first.tm_hour || now.mHour == last.tm_hour);
    EXPECT_GE(now.mMillisecond, 0);
    EXPECT_LT(now.mMillisecond, 1000);
}

} // namespace
