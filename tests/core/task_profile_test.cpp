/*
 * Checks the JSON profile that TaskManager writes when it is destroyed, and the conversion of
 * clock ticks behind its times. The tests switch profiling on or off, run tasks or threads that
 * advance a manual clock by known amounts, then destroy the manager and compare the file with the
 * expected text or record counts. Nothing can be read earlier, because the file appears only on
 * destruction. The expected JSON is exact, so key order, omitted zero masks and the absence of
 * spaces are part of what is tested.
 */
#include "core/task_profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/json_parser.h"
#include "core/task_manager.h"
#include "platform/clock.h"
#include "tests/core/tasks_test_support.h"

namespace {

using tasks_test::ReadText;

class TaskProfileTest : public ::testing::Test {
 protected:
  std::filesystem::path ProfilePath() const { return folder / "task_profile.json"; }

  // Destroys the manager (which writes the profile) and reads the file back.
  JsonParser WrittenProfile() {
    // This leaves manager null, so a test that goes on afterwards has to make a new one first.
    manager.reset();
    return JsonParser(ReadText(ProfilePath()));
  }

  // Members are destroyed in reverse order, so the manager goes first and can still write into the
  // folder.
  tasks_test::ScratchFolder folder;
  // Tests that compute start times begin their own counter at this same 1000.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(1000);
  std::unique_ptr<TaskManager> manager = std::make_unique<TaskManager>(ProfilePath(), clock);
};

// Profiling is never enabled here, yet the file is still written: the old text is replaced as a
// whole and the three arrays are present though empty.
TEST_F(TaskProfileTest, RunWithoutRecordsWritesEmptyArraysOverAnOldFile) {
  tasks_test::WriteText(ProfilePath(), "old profile");
  manager->RunTask(Task("Unrecorded", LockSet(1, 1, {1}), [] {}));
  manager.reset();
  EXPECT_EQ(ReadText(ProfilePath()), R"({"locks":[],"tasks":[],"threads":[]})");
}

TEST_F(TaskProfileTest, UnwritableLocationIsSkippedSilently) {
  // The assignment also destroys the fixture's manager, which writes to its own valid path; only
  // the new one points into a folder that does not exist.
  manager = std::make_unique<TaskManager>(folder / "missing" / "task_profile.json", clock);
  EXPECT_NO_THROW(manager.reset());
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// One task more than the limit is run, so exactly the first must fall out of both lists while the
// rest stay in order.
TEST_F(TaskProfileTest, KeepsTheNewest3000TasksAndLockWaits) {
  manager->EnableProfiling();
  // RunTask runs the function on the calling thread, so the records carry the test's own thread
  // id.
  const std::string threadId = std::to_string(CallingThreadId());
  std::string tasks;
  std::string locks;
  int64_t counter = 1000;
  for (int i = 1; i <= 3001; ++i) {
    // The masks vary so that zero and non-zero values both occur: i = 2 gives read 2 and write 0,
    // i = 3 gives read 0 and write 4, and i = 6 gives 0 for both. A zero mask must be left out of
    // the record.
    const uint32_t read = i % 3;
    const uint32_t write = (i % 2) * 4;
    const std::string name = "Task_" + std::to_string(i);
    // Each task takes i microseconds on the manual clock (10 ticks each).
    manager->RunTask(Task(name, LockSet(read, write, {7}), [&] { clock->Advance(10 * i); }));
    if (i >= 2) {
      const std::string start = std::to_string(counter);
      if (!locks.empty()) locks += ",";
      // The clock moves only inside the task's function, so waiting for the lock takes 0
      // microseconds and starts at the same tick as the task.
      locks += R"({"elapsedMicroseconds":0,"start":)" + start + R"(,"threadID":)" + threadId + "}";
      if (!tasks.empty()) tasks += ",";
      tasks += R"({"details":")" + name + R"(","elapsedMicroseconds":)" + std::to_string(i);
      if (read != 0) tasks += R"(,"readMask":)" + std::to_string(read);
      tasks += R"(,"start":)" + start + R"(,"threadID":)" + threadId;
      if (write != 0) tasks += R"(,"writeMask":)" + std::to_string(write);
      tasks += "}";
    }
    // This runs for the dropped first task too, since its time passed as well: task 2 starts at
    // 1010 and task 3 at 1030.
    counter += 10 * i;
  }
  manager.reset();
  EXPECT_EQ(ReadText(ProfilePath()), R"({"locks":[)" + locks + R"(],"tasks":[)" + tasks + R"(],"threads":[]})");
}

TEST_F(TaskProfileTest, KeepsTheNewest3000Threads) {
  manager->EnableProfiling();
  std::string threads;
  int64_t counter = 1000;
  for (int i = 1; i <= 3001; ++i) {
    const std::string name = "Worker_" + std::to_string(i);
    const uint32_t id = manager->CreateThread(name, [&] { clock->Advance(10 * i); });
    // Joining before the next thread is created keeps the clock advances in sequence, so each
    // start time can be predicted. The finished thread can still be found because no task acquires
    // locks in between.
    manager->FindThread(id)->Join();
    if (i >= 2) {
      if (!threads.empty()) threads += ",";
      threads += R"({"details":")" + name + R"(","elapsedMicroseconds":)" + std::to_string(i) + R"(,"start":)" +
                 std::to_string(counter) + R"(,"threadID":)" + std::to_string(id) + "}";
    }
    counter += 10 * i;
  }
  manager.reset();
  EXPECT_EQ(ReadText(ProfilePath()), R"({"locks":[],"tasks":[],"threads":[)" + threads + "]}");
}

// One row for the two switching tests: the state before the start, whether the running function
// toggles it, and how many records must result.
struct SwitchCase {
  std::string label;
  bool onAtStart;
  bool toggleWhileRunning;
  size_t records;
};

TEST_F(TaskProfileTest, TaskIsRecordedWhenProfilingWasOnAsItStarted) {
  const std::vector<SwitchCase> cases = {
      {"off", false, false, 0},
      {"on", true, false, 1},
      {"switched off while running", true, true, 1},
      {"switched on while running", false, true, 0},
  };
  for (const SwitchCase& c : cases) {
    // On the first pass this also destroys the fixture's manager, which writes an empty profile to
    // the same path; the new manager replaces that file when it is destroyed.
    manager = std::make_unique<TaskManager>(ProfilePath(), clock);
    if (c.onAtStart) manager->EnableProfiling();
    manager->RunTask(Task("Switch", LockSet(1, 0, {1}), [&] {
      if (c.toggleWhileRunning) manager->ToggleProfiling();
    }));
    const JsonParser profile = WrittenProfile();
    EXPECT_EQ(profile.Get("tasks").Size(), c.records) << c.label;
    // The lock acquisition is over before the task's function runs.
    EXPECT_EQ(profile.Get("locks").Size(), c.records) << c.label;
  }
}

// Unlike a task, a thread that sees profiling switched off before it ends leaves no record, so the
// third row expects 0 here and 1 in the task test.
TEST_F(TaskProfileTest, ThreadIsRecordedOnlyWhenProfilingWasOnThroughout) {
  const std::vector<SwitchCase> cases = {
      {"off", false, false, 0},
      {"on", true, false, 1},
      {"switched off while running", true, true, 0},
      {"switched on while running", false, true, 0},
  };
  for (const SwitchCase& c : cases) {
    manager = std::make_unique<TaskManager>(ProfilePath(), clock);
    if (c.onAtStart) manager->EnableProfiling();
    TaskManager* m = manager.get();
    // Capturing c by reference is sound because the join below ends the thread before the loop
    // moves on.
    const uint32_t id = manager->CreateThread("World_Generation", [m, &c] {
      if (c.toggleWhileRunning) m->ToggleProfiling();
    });
    manager->FindThread(id)->Join();
    const JsonParser profile = WrittenProfile();
    // An assertion rather than an expectation, since At(0) below needs the record to exist.
    ASSERT_EQ(profile.Get("threads").Size(), c.records) << c.label;
    if (c.records == 1) {
      EXPECT_EQ(JsonParser::Unquote(profile.Get("threads").At(0).Get("details").text), "World_Generation");
    }
  }
}

TEST_F(TaskProfileTest, ToggleInvertsAndEnableSets) {
  EXPECT_FALSE(manager->IsProfiling());
  manager->ToggleProfiling();
  EXPECT_TRUE(manager->IsProfiling());
  manager->EnableProfiling();
  EXPECT_TRUE(manager->IsProfiling());
  manager->ToggleProfiling();
  EXPECT_FALSE(manager->IsProfiling());
}

// With no clock reading there is no start time to store, so both the task and its lock wait are
// left out even though profiling is on.
TEST_F(TaskProfileTest, UnavailableClockRecordsNothing) {
  clock->SetAvailable(false);
  manager->EnableProfiling();
  manager->RunTask(Task("NoClock", LockSet(1, 0, {1}), [] {}));
  const JsonParser profile = WrittenProfile();
  EXPECT_EQ(profile.Get("tasks").Size(), 0u);
  EXPECT_EQ(profile.Get("locks").Size(), 0u);
}

TEST(TaskProfileElapsedTest, ConvertsCounterTicksToWholeMicroseconds) {
  struct Case {
    int64_t start, end, frequency, micros;
  };
  // Neither simple order of arithmetic passes all rows. Multiplying first overflows for
  // 20'000'000'000'000 ticks, as times 1'000'000 that is 2e19 and int64_t ends near 9.2e18.
  // Dividing first turns 3 ticks at 1'000 per second into 0 instead of 3'000.
  const std::vector<Case> cases = {
      {0, 10'000'000, 10'000'000, 1'000'000},
      {100, 115, 10'000'000, 1},  // 1.5 microseconds truncate
      {5, 5, 10'000'000, 0},
      {0, 3, 1'000, 3'000},
      {0, 20'000'000'000'000, 10'000'000, 2'000'000'000'000},  // 23 days: no overflow
      {0, 10, 0, 0},                                           // no frequency: no division by zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskProfile::ElapsedMicroseconds(c.start, c.end, c.frequency), c.micros)
        << c.start << " .. " << c.end << " at " << c.frequency;
  }
}

}  // namespace
