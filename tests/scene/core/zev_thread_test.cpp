/*
 * Checks the life of a thread object: start, suspension before the callback, cooperative stop,
 * join and priority. Each test shares a Probe with its callback, which counts its run there and
 * may then wait for a gate or a stop request, so the test decides when it ends. The tests poll the
 * probe before checking a running thread. The probe is declared before the thread and so outlives
 * it, which matters because destroying the thread still waits for the callback.
 */
#include "scene/core/zev_thread.h"

#include "scene/core/zev_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct Probe {
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};
    // Starts outside the Linux nice range of -20 to 19, so a value that was never recorded cannot
    // pass for a real one.
    std::atomic<int> nice{-100};
    ZevGate release;
};

void CountRun(void* data) { ++static_cast<Probe*>(data)->runs; }

void RunUntilReleased(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    ++probe->runs;
    // This wait does not watch for stop requests, so a test using this callback has to open the
    // gate before it joins or destroys the thread.
    probe->release.Wait();
}

void RunUntilStopRequested(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    ++probe->runs;
    while (!ZevThread::IsStopRequested())
        std::this_thread::sleep_for(1ms);
    probe->sawStop = true;
}

void RecordOwnNice(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    errno = 0;
    // On Linux niceness belongs to each thread, and passing the thread id reads that of the
    // calling thread.
    probe->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Counted after the niceness is stored, so a test that sees runs == 1 also sees the recorded
    // value.
    ++probe->runs;
    probe->release.Wait();
}

// Polls until the condition holds or two seconds pass.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last check catches a condition that came true during the final sleep.
    return condition();
}

TEST(ZevThread, AliveStatesFollowTheThread)
{
    Probe probe;
    ZevThread thread(RunUntilReleased, &probe, false);
    ASSERT_TRUE(Eventually([&] { return probe.runs == 1; }));
    EXPECT_EQ(thread.IsAlive(), ZevThread::kRunning);
    probe.release.Open();
    // A finished callback reads as kEnded until Join collects the thread; from then on the state
    // is kNoThread and further calls are refused.
    EXPECT_TRUE(Eventually([&] { return thread.IsAlive() == ZevThread::kEnded; }));
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(thread.IsAlive(), ZevThread::kNoThread);
    EXPECT_FALSE(thread.Join());
    EXPECT_FALSE(thread.Terminate());
    EXPECT_EQ(thread.GetPriority(), 0);
}

TEST(ZevThread, SuspendedThreadWaitsAtTheStartGate)
{
    Probe probe;
    ZevThread thread(CountRun, &probe, true);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.runs, 0);
    EXPECT_EQ(thread.IsAlive(), ZevThread::kRunning);

    // Suspensions are counted: creation makes one and this call a second, so the first Resume
    // leaves one and the callback starts only after the next.
    EXPECT_TRUE(thread.Suspend());
    EXPECT_TRUE(thread.Resume());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.runs, 0) << "one Resume cannot undo two suspensions";

    EXPECT_TRUE(thread.Resume());
    EXPECT_TRUE(Eventually([&] { return probe.runs == 1; }));
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(probe.runs, 1);
}

TEST(ZevThread, RunningCallbackCannotBeSuspended)
{
    Probe probe;
    ZevThread thread(RunUntilReleased, &probe, false);
    ASSERT_TRUE(Eventually([&] { return probe.runs == 1; }));
    // Suspension acts only at the start gate, so it is refused once the callback has begun.
    EXPECT_FALSE(thread.Suspend());
    probe.release.Open();
    EXPECT_TRUE(thread.Join());
}

TEST(ZevThread, TerminateAsksTheCallbackToStopAndWaits)
{
    Probe probe;
    ZevThread thread(RunUntilStopRequested, &probe, false);
    ASSERT_TRUE(Eventually([&] { return probe.runs == 1; }));
    EXPECT_TRUE(thread.Terminate());
    // No polling is needed here, because Terminate returns only after the callback has ended.
    EXPECT_TRUE(probe.sawStop) << "the callback ran to its end";
    EXPECT_EQ(thread.IsAlive(), ZevThread::kNoThread);
}

TEST(ZevThread, DestroyingARunningThreadStopsAndJoinsIt)
{
    Probe probe;
    {
        ZevThread thread(RunUntilStopRequested, &probe, false);
        ASSERT_TRUE(Eventually([&] { return probe.runs == 1; }));
    }
    EXPECT_TRUE(probe.sawStop);
}

TEST(ZevThread, TerminatingASuspendedThreadSkipsItsCallback)
{
    Probe probe;
    ZevThread thread(CountRun, &probe, true);
    EXPECT_TRUE(thread.Terminate());
    EXPECT_EQ(probe.runs, 0);
}

TEST(ZevThread, JoiningASuspendedThreadRunsItFirst)
{
    Probe probe;
    ZevThread thread(CountRun, &probe, true);
    // Join has to lift the suspension itself, or it would wait forever for a callback held at the
    // gate.
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(probe.runs, 1);
}

TEST(ZevThread, StopIsNeverRequestedOutsideAZevThread) { EXPECT_FALSE(ZevThread::IsStopRequested()); }

TEST(ZevThread, WithoutCallbackThereIsNoThread)
{
    ZevThread thread(nullptr, nullptr, false);
    EXPECT_EQ(thread.IsAlive(), ZevThread::kNoThread);
    EXPECT_FALSE(thread.Suspend());
    EXPECT_FALSE(thread.Resume());
    EXPECT_FALSE(thread.SetPriority(ZevThread::kNormal));
    EXPECT_FALSE(thread.Join());
}

TEST(ZevThread, PrioritiesOutsideOneToSevenAreRefused)
{
    Probe probe;
    ZevThread thread(RunUntilReleased, &probe, false);
    for (int priority : {-1, 0, 8, 100})
        EXPECT_FALSE(thread.SetPriority(priority)) << priority;
    probe.release.Open();
}

TEST(ZevThread, PriorityGivenAtCreationAppliesBeforeTheCallbackRuns)
{
    struct Case {
        int priority;
        int nice;
    };
    // Lowering is always allowed; raising needs privileges and is tested apart.
    for (const Case& c : {Case{ZevThread::kIdle, 19}, Case{ZevThread::kLowest, 2}, Case{ZevThread::kBelowNormal, 1}}) {
        Probe probe;
        ZevThread thread(RecordOwnNice, &probe, c.priority, false);
        ASSERT_TRUE(Eventually([&] { return probe.runs == 1; }));
        // A higher nice value means a lower priority, so kIdle gives 19 and kBelowNormal only 1.
        EXPECT_EQ(probe.nice, c.nice) << c.priority;
        EXPECT_EQ(thread.GetPriority(), c.priority);
        probe.release.Open();
        EXPECT_TRUE(thread.Join());
    }
}

TEST(ZevThread, RefusedRaiseKeepsTheLevel)
{
    Probe probe;
    ZevThread thread(RunUntilReleased, &probe, ZevThread::kLowest, false);
    ASSERT_EQ(thread.GetPriority(), ZevThread::kLowest);
    // Without the privilege to raise niceness the call fails and nothing changes.
    if (thread.SetPriority(ZevThread::kHighest))
        EXPECT_EQ(thread.GetPriority(), ZevThread::kHighest);
    else
        EXPECT_EQ(thread.GetPriority(), ZevThread::kLowest);
    probe.release.Open();
}

}  // namespace
