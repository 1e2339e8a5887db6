#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace platform {
namespace {

// Each test runs in a process of its own: what it catches ends with it.
TEST(StopSignals, EachStopSignalIsTakenOnceAndTheProgramLivesOn) {
  CatchStopSignals();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(StopSignalName(signal));
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(TakeStopSignal(), signal);
    EXPECT_EQ(TakeStopSignal(), 0);
  }
}

TEST(StopSignals, ASignalBeforeTheWaitingOneIsTakenAsksNothingMore) {
  CatchStopSignals();
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(TakeStopSignal(), SIGHUP);
  EXPECT_EQ(TakeStopSignal(), 0);
}

// As under nohup: the program was started ignoring the hang-up.
TEST(StopSignals, ASignalIgnoredFromTheStartStaysIgnored) {
  ASSERT_NE(signal(SIGHUP, SIG_IGN), SIG_ERR);
  CatchStopSignals();
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(TakeStopSignal(), 0);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(TakeStopSignal(), SIGTERM);
}

}  // namespace
}  // namespace platform
