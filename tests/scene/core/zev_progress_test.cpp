/*
 * Checks how a progress reporter turns added amounts into a percentage, when it calls back, and
 * how cancelling stops it. Update adds to the amount and stores a status text. The callback runs
 * once the percentage has moved by more than the threshold since the last report, and its answer
 * of false cancels further updates until Reset. Most tests use Record to log those calls into a
 * Calls object; the last one reads progress from a second thread while updates run.
 */
#include "scene/core/zev_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Log of the callback's calls, with one entry in both vectors for each call. answer is what the
// callback returns, and false asks the reporter to cancel.
struct Calls {
    std::vector<float> percents;
    std::vector<std::string> texts;
    bool answer = true;
};

bool Record(void* data, float percent, const char* status)
{
    auto* calls = static_cast<Calls*>(data);
    calls->percents.push_back(percent);
    // Copied into a string, so the log does not depend on how long the status pointer stays valid.
    calls->texts.push_back(status);
    return calls->answer;
}

TEST(ZevProgressReporter, StartsEmptyWithDefaults)
{
    ZevProgressReporter reporter;
    // Starts with text, so that an empty result proves GetProgress wrote to it.
    ZevString status("untouched");
    EXPECT_FLOAT_EQ(reporter.GetProgress(&status), 0.0f);
    EXPECT_TRUE(status.IsEmpty());
    // The threshold is given in percent and returned as a fraction, so 1.0 comes back as 0.01.
    EXPECT_FLOAT_EQ(reporter.SetThreshold(1.0f), 0.01f);
}

TEST(ZevProgressReporter, AmountStaysWithinZeroAndTotal)
{
    struct Case {
        float start;
        float step;
        float percent;
    };
    // With the default total of 100 the percentage equals the amount: 0 + 150 is held at 100, 5 -
    // 10 at 0, and 20 + 30.5 passes unchanged.
    for (const Case& c : {Case{0, 150, 100}, Case{5, -10, 0}, Case{20, 30.5f, 50.5f}}) {
        ZevProgressReporter reporter;
        reporter.Update(c.start, "start");
        reporter.Update(c.step, "step");
        ZevString status;
        EXPECT_FLOAT_EQ(reporter.GetProgress(&status), c.percent) << c.start << " + " << c.step;
        EXPECT_EQ(status, "step");
    }
}

TEST(ZevProgressReporter, TotalAndThresholdAreLimited)
{
    ZevProgressReporter reporter;
    reporter.SetTotal(-5);
    EXPECT_FLOAT_EQ(reporter.GetPercent(), 100.0f) << "an empty task reads as complete";
    reporter.SetTotal(200);
    reporter.Update(50, "");
    EXPECT_FLOAT_EQ(reporter.GetPercent(), 25.0f);
    // The input is limited to 0 to 100 percent before it becomes a fraction: 250 gives 1.0, -3
    // gives 0 and 40 gives 0.4.
    EXPECT_FLOAT_EQ(reporter.SetThreshold(250), 1.0f);
    EXPECT_FLOAT_EQ(reporter.SetThreshold(-3), 0.0f);
    EXPECT_FLOAT_EQ(reporter.SetThreshold(40), 0.4f);
}

TEST(ZevProgressReporter, CallbackRunsOncePassedTheThreshold)
{
    ZevProgressReporter reporter;
    Calls calls;
    reporter.SetCallback(Record, &calls);
    // The sums run 0.5, 1.0, 1.5, and only 1.5 exceeds the threshold. From there 2.5 is just 1.0
    // further and stays silent, while 2.6 reports.
    reporter.Update(0.5f, "a");
    reporter.Update(0.5f, "b");
    EXPECT_TRUE(calls.percents.empty()) << "1.0 is not more than the threshold of 1.0";
    reporter.Update(0.5f, "c");
    ASSERT_EQ(calls.percents.size(), 1u);
    EXPECT_FLOAT_EQ(calls.percents[0], 1.5f);
    EXPECT_EQ(calls.texts[0], "c");
    reporter.Update(1.0f, "d");
    EXPECT_EQ(calls.percents.size(), 1u) << "measured from the last report at 1.5";
    reporter.Update(0.1f, "e");
    EXPECT_EQ(calls.percents.size(), 2u);
}

TEST(ZevProgressReporter, CancelFromTheCallbackStopsUpdatesUntilReset)
{
    ZevProgressReporter reporter;
    Calls calls;
    calls.answer = false;
    reporter.SetCallback(Record, &calls);
    reporter.Update(10, "working");
    ASSERT_EQ(calls.percents.size(), 1u);
    EXPECT_TRUE(reporter.IsCancelled());

    // Neither the amount nor the text of an ignored update is stored.
    reporter.Update(30, "ignored");
    ZevString status;
    EXPECT_FLOAT_EQ(reporter.GetProgress(&status), 10.0f);
    EXPECT_EQ(status, "working");
    EXPECT_EQ(calls.percents.size(), 1u);

    // Complete still reports, whatever the cancel flag says.
    EXPECT_FALSE(reporter.Complete("done"));
    ASSERT_EQ(calls.percents.size(), 2u);
    EXPECT_FLOAT_EQ(calls.percents[1], 100.0f);
    EXPECT_EQ(calls.texts[1], "done");

    reporter.Reset();
    EXPECT_FALSE(reporter.IsCancelled());
    EXPECT_FLOAT_EQ(reporter.GetPercent(), 0.0f);
    calls.answer = true;
    // The third call shows that Reset lets updates and callbacks work again.
    reporter.Update(5, "again");
    EXPECT_EQ(calls.percents.size(), 3u);
}

TEST(ZevProgressReporter, CancelWithoutCallbackIgnoresUpdates)
{
    ZevProgressReporter reporter;
    reporter.Update(10, "a");
    reporter.Cancel();
    reporter.Update(10, "b");
    EXPECT_FLOAT_EQ(reporter.GetPercent(), 10.0f);
    EXPECT_TRUE(reporter.Complete("end")) << "no callback: complete reports true";
    EXPECT_FLOAT_EQ(reporter.GetPercent(), 100.0f);
}

TEST(ZevProgressReporter, PollingThreadSeesConsistentProgress)
{
    ZevProgressReporter reporter;
    reporter.SetTotal(1000);
    // Both flags are atomic because the two threads share them.
    std::atomic<bool> done{false};
    std::atomic<bool> consistent{true};
    std::thread poller([&] {
        float last = 0;
        while (!done) {
            ZevString status;
            const float percent = reporter.GetProgress(&status);
            // Each update writes the amount and its matching text together.
            if (percent < last || (!status.IsEmpty() && std::stol(status.Buffer()) != std::lround(percent * 10)))
                consistent = false;
            last = percent;
        }
    });
    // Step i stores i of 1000 with the text i, so percent times 10 gives the text back: step 37
    // reads as 3.7 and rounds to 37. Rounding absorbs the float error.
    for (int i = 1; i <= 1000; ++i)
        reporter.Update(1, std::to_string(i).c_str());
    done = true;
    // The poller uses this function's locals by reference, so it must end before they do.
    poller.join();
    EXPECT_TRUE(consistent);
    EXPECT_FLOAT_EQ(reporter.GetPercent(), 100.0f);
}

}  // namespace
