/*
 * Checks how a channel keeps its sample times and buffers sample data. Times are held either as a
 * regular grid of start, end and rate or as a sorted list, and AddTime moves from the first to the
 * second when a time does not fit. Lookups of previous, next and indexed times must work in both
 * forms. The buffer is a separate store, sorted by time, whose entries may be copies or borrowed
 * pointers.
 */
#include "scene/formats/cache/cache_channel.h"

#include "scene/core/zev_alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CacheChannel MakeFloatChannel() { return CacheChannel(CacheWideString(u"c"), CacheWideString(u"Points"), 5); }

// Copies into a std::vector so that gtest can compare and print the list. The result of GetTimes
// is dropped, so use this for irregular channels; a regular one gives no times.
std::vector<int32_t> ChannelTimes(const CacheChannel& channel)
{
    ZevArray<int32_t> times;
    channel.GetTimes(times);
    return std::vector<int32_t>(times.begin(), times.end());
}

// Adds one at a time in the given order, which matters: the first two times set the rate of the
// grid.
void AddChannelTimes(CacheChannel& channel, std::initializer_list<int32_t> times)
{
    for (int32_t time : times)
        channel.AddTime(time);
}

} // namespace

TEST(CacheChannel, ConstructionPicksInterpolationByType)
{
    for (int32_t type = 0; type <= 6; ++type) {
        CacheChannel channel(CacheWideString(u"c"), CacheWideString(u"i"), type);
        EXPECT_EQ(channel.GetInterpolation(), type == 0 || type == 4 ? 1 : 3) << type;
        EXPECT_TRUE(channel.IsEmpty());
        EXPECT_EQ(channel.SampleCount(), 0u);
    }
    // Type 3 is an array of double vectors: 3 components * 8 bytes = 24.
    EXPECT_EQ(CacheChannel::ElementSize(3), 24);
    EXPECT_EQ(CacheChannel::ElementSize(1), 0);
}

TEST(CacheChannel, RegularTimesTurnIrregularOffTheGrid)
{
    CacheChannel channel = MakeFloatChannel();
    // 0 and 10 set the rate to 10; 20 is the end plus one rate, so the grid just grows.
    AddChannelTimes(channel, {0, 10, 20});
    EXPECT_TRUE(channel.IsRegular());
    EXPECT_EQ(channel.GetStartTime(), 0);
    EXPECT_EQ(channel.GetEndTime(), 20);
    EXPECT_EQ(channel.GetSamplingRate(), 10);
    EXPECT_EQ(channel.SampleCount(), 3u);
    channel.AddTime(10);
    EXPECT_TRUE(channel.IsRegular());
    // 15 falls between the grid points 10 and 20, so the grid is written out as a list and 15 is
    // put in its sorted place.
    channel.AddTime(15);
    EXPECT_FALSE(channel.IsRegular());
    EXPECT_EQ(ChannelTimes(channel), (std::vector<int32_t>{0, 10, 15, 20}));

    CacheChannel extended = MakeFloatChannel();
    // -10 is the start minus one rate, so a grid can grow at the front as well.
    AddChannelTimes(extended, {0, 10, 20, 30, -10});
    EXPECT_TRUE(extended.IsRegular());
    EXPECT_EQ(extended.GetStartTime(), -10);
    EXPECT_EQ(extended.GetEndTime(), 30);
    CacheChannel gap = MakeFloatChannel();
    // 40 skips 30. Moving the end to 40 would claim a sample at 30 that was never added, so the
    // channel turns into a list.
    AddChannelTimes(gap, {0, 10, 20, 40});
    EXPECT_EQ(ChannelTimes(gap), (std::vector<int32_t>{0, 10, 20, 40}));
    EXPECT_EQ(gap.GetEndTime(), 40);

    CacheChannel backwards = MakeFloatChannel();
    // An earlier second time becomes the start, and the rate stays positive: 20 - 0 = 20.
    AddChannelTimes(backwards, {20, 0});
    EXPECT_EQ(backwards.GetStartTime(), 0);
    EXPECT_EQ(backwards.GetSamplingRate(), 20);

    // Back to regular: the times go, the range stays.
    gap.SetSamplingType(CacheChannel::kRegular);
    ZevArray<int32_t> none;
    EXPECT_FALSE(gap.GetTimes(none));
    EXPECT_EQ(gap.GetEndTime(), 40);
    // The list starts out empty; it is not rebuilt from the range that was kept.
    gap.SetSamplingType(CacheChannel::kIrregular);
    EXPECT_TRUE(gap.IsEmpty());
}

TEST(CacheChannel, PreviousAndNextTimes)
{
    CacheChannel regular = MakeFloatChannel();
    AddChannelTimes(regular, {0, 10, 20, 30});
    // Where a has-flag is false, the time beside it is a filler and is not compared. A time
    // outside the grid is answered from its nearer end: 100 has 30 before it, and -5 has 0 after
    // it.
    struct Case {
        int32_t time;
        bool hasPrevious;
        int32_t previous;
        bool hasNext;
        int32_t next;
    };
    for (const Case& c : {Case{20, true, 10, true, 30}, Case{25, true, 20, true, 30}, Case{100, true, 30, false, 0},
                          Case{0, false, 0, true, 10}, Case{-5, false, 0, true, 0}, Case{30, true, 20, false, 0}}) {
        // No grid time equals -99, so a lookup that reports success without writing its output
        // fails the comparison.
        int32_t found = -99;
        EXPECT_EQ(regular.PreviousTime(c.time, found), c.hasPrevious) << c.time;
        if (c.hasPrevious) {
            EXPECT_EQ(found, c.previous) << c.time;
        }
        EXPECT_EQ(regular.NextTime(c.time, found), c.hasNext) << c.time;
        if (c.hasNext) {
            EXPECT_EQ(found, c.next) << c.time;
        }
    }
    CacheChannel irregular = MakeFloatChannel();
    AddChannelTimes(irregular, {0, 10, 15, 20});
    int32_t found = 0;
    EXPECT_TRUE(irregular.PreviousTime(15, found));
    EXPECT_EQ(found, 10);
    EXPECT_TRUE(irregular.NextTime(15, found));
    EXPECT_EQ(found, 20);
    EXPECT_TRUE(irregular.HasTime(15));
    EXPECT_FALSE(irregular.HasTime(5));
    int32_t time = 0;
    EXPECT_TRUE(irregular.SampleTime(2, time));
    EXPECT_EQ(time, 15);
    // The four times have indexes 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(irregular.SampleTime(4, time));
}

TEST(CacheChannel, RatesOfZeroHaveNoGrid)
{
    CacheChannel single = MakeFloatChannel();
    // One time gives a start equal to the end and no rate, which still counts as one sample.
    single.AddTime(7);
    EXPECT_EQ(single.SampleCount(), 1u);
    EXPECT_TRUE(single.HasTime(7));
    CacheChannel flat = MakeFloatChannel();
    // A range without a rate has no steps to count or to look up, so even its start time is not a
    // sample.
    flat.SetStartTime(0);
    flat.SetEndTime(100);
    EXPECT_EQ(flat.SampleCount(), 0u);
    EXPECT_FALSE(flat.HasTime(0));
    int32_t found = 0;
    EXPECT_FALSE(flat.PreviousTime(50, found));
    EXPECT_FALSE(flat.NextTime(50, found));
    // A time before the start needs no rate: the answer is the start itself.
    EXPECT_TRUE(flat.NextTime(-1, found));
    // The range set by hand does not count as samples, so only the added 50 is listed.
    flat.AddTime(50);
    EXPECT_EQ(ChannelTimes(flat), (std::vector<int32_t>{50}));
}

TEST(CacheChannel, BufferKeepsSortedSamplesAndFreesOnlyItsCopies)
{
    CacheChannel channel = MakeFloatChannel();
    float first[2] = {1, 2};
    float second[2] = {3, 4};
    float borrowed[1] = {9};
    // Stored as 20 and then 10, so index 0 for time 10 below proves that the buffer sorts by time.
    ASSERT_TRUE(channel.StoreSample(first, 2, true, 20, true));
    ASSERT_TRUE(channel.StoreSample(second, 2, true, 10, true));
    // Borrowed data next to copies: only the copies are freed (the
    // sanitizer run catches a free of the borrowed block).
    ASSERT_TRUE(channel.StoreSample(borrowed, 1, false, 30, false));
    EXPECT_EQ(channel.BufferedCount(), 3);
    int index = -1;
    ASSERT_TRUE(channel.FindBuffered(10, index));
    EXPECT_EQ(index, 0);
    // A sample at a time already buffered replaces the old one: the count stays 3 and the copy at
    // 20 now starts with 3.
    ASSERT_TRUE(channel.StoreSample(second, 2, true, 20, false));
    EXPECT_EQ(channel.BufferedCount(), 3);
    float out[2] = {};
    // The count must match the stored 2 exactly; 1 is refused although the buffer could take it.
    EXPECT_FALSE(channel.CopyBufferedData(out, 1, 20));
    ASSERT_TRUE(channel.CopyBufferedData(out, 2, 20));
    EXPECT_EQ(out[0], 3.0f);
    void* data = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(channel.BufferedData(30, data, count));
    // The same address comes back, so borrowed data is handed out as it is and must outlive its
    // use in the channel.
    EXPECT_EQ(data, borrowed);
    EXPECT_FALSE(channel.BufferedData(40, data, count));

    ZevArray<int32_t> keep;
    keep.Add(10);
    // With 10, 20 and 30 buffered and only 10 to be kept, 20 is the one that goes.
    channel.EvictOneNotIn(keep);
    EXPECT_FALSE(channel.FindBuffered(20, index));
    EXPECT_TRUE(channel.FindBuffered(10, index));
    channel.StoreValue(0.5, 40);
    double value = 0;
    ASSERT_TRUE(channel.BufferedValue(40, value));
    EXPECT_EQ(value, 0.5);
    channel.ClearBuffer();
    EXPECT_EQ(channel.BufferedCount(), 0);
}

TEST(CacheChannel, CopyTimesNeedsTwoIrregularChannels)
{
    CacheChannel from = MakeFloatChannel();
    // The step from 3 to 10 breaks the rate of 3, so this channel is irregular, while the empty
    // target is still regular and refuses the copy.
    AddChannelTimes(from, {0, 3, 10});
    CacheChannel to = MakeFloatChannel();
    EXPECT_FALSE(to.CopyTimes(from));
    to.SetSamplingType(CacheChannel::kIrregular);
    ASSERT_TRUE(to.CopyTimes(from));
    EXPECT_EQ(ChannelTimes(to), (std::vector<int32_t>{0, 3, 10}));
}
