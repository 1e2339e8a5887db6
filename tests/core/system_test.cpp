/*
 * Checks System, which reads an enabled flag and an update period from a JSON file and turns ticks
 * into updates, and SystemManager, which registers, initialises and ticks systems. An enabled
 * system adds up the time of its ticks; when the period's number of ticks is reached, Update
 * receives the sum and the count starts again. The tests write a small config file, drive a
 * RecordingSystem by Tick or through the manager, and read back the times it received. For the
 * order of calls across systems, they compare a shared journal.
 */
#include "core/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/system_manager.h"
#include "tests/core/tasks_test_support.h"

namespace {

// Records every update and every initialisation.
class RecordingSystem : public System {
 public:
  // The journal is not owned and may be null. Several systems can write to one, which puts their
  // calls in a single order.
  RecordingSystem(std::filesystem::path config, std::string name, std::vector<std::string>* journal = nullptr)
      : System(std::move(config)), name(std::move(name)), journal(journal) {}

  std::string GetName() override { return name; }
  void Initialize() override {
    if (journal) journal->push_back("init " + name);
  }
  void Update(const double& elapsed) override {
    // Concurrent ticks can bring several threads here at once. The mutex belongs to this one
    // system, so it guards `updates` but not a journal shared with others; tests that use a
    // journal tick from one thread.
    std::lock_guard lock(mutex);
    updates.push_back(elapsed);
    if (journal) journal->push_back("update " + name);
  }

  std::vector<double> Updates() {
    std::lock_guard lock(mutex);
    return updates;
  }
  std::string Key(const std::string& key) const { return JsonParser::Unquote(config.Get(key).text); }

 private:
  std::string name;
  std::vector<std::string>* journal;
  std::mutex mutex;
  std::vector<double> updates;
};

// A second class, so that a lookup can find the right name with the wrong type.
class OtherSystem : public System {
 public:
  using System::System;
  std::string GetName() override { return "Other"; }
  void Update(const double&) override {}
};

class SystemTest : public ::testing::Test {
 protected:
  std::filesystem::path Config(const std::string& json) {
    // The counter gives each config its own file, so systems in one test do not overwrite each
    // other's settings.
    const auto path = folder / ("system_" + std::to_string(files++) + ".json");
    tasks_test::WriteText(path, json);
    return path;
  }

  tasks_test::ScratchFolder folder;
  int files = 0;
};

TEST_F(SystemTest, ReadsEnabledAndPeriodFromItsFile) {
  struct Case {
    std::string json;
    bool enabled;
    uint16_t period;
  };
  // Quotes make no difference, so "true" and "2" are accepted, but the word must match exactly: 1
  // and TRUE leave the system disabled. A missing key, or an empty file, gives false and 0.
  const std::vector<Case> cases = {
      {R"({"enabled": true, "updatePeriod": 3})", true, 3},
      {R"({"enabled": 1, "updatePeriod": 3})", false, 3},  // only the word true
      {R"({"enabled": "true", "updatePeriod": "2"})", true, 2},
      {R"({"enabled": TRUE, "updatePeriod": 1})", false, 1},
      {R"({"updatePeriod": 5})", false, 5},
      {R"({"enabled": true})", true, 0},
      {R"(// a comment line
          {"enabled": false, "updatePeriod": 60, "radius": 4.5})",
       false, 60},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    RecordingSystem system(Config(c.json), "S");
    EXPECT_EQ(system.IsEnabled(), c.enabled) << c.json;
    EXPECT_EQ(system.GetUpdatePeriod(), c.period) << c.json;
  }
}

TEST_F(SystemTest, MissingFileMakesADisabledSystemThatNeverUpdates) {
  RecordingSystem system(folder / "absent.json", "S");
  EXPECT_FALSE(system.IsEnabled());
  EXPECT_EQ(system.GetUpdatePeriod(), 0);
  // Enabling is not enough: with a period of 0, ticks neither update nor gather time.
  system.Enable();
  for (int i = 0; i < 5; ++i) system.Tick(1.0);
  EXPECT_TRUE(system.Updates().empty());
  EXPECT_EQ(system.GetAccumulated(), 0.0);
}

TEST_F(SystemTest, SubclassReadsItsOwnKeys) {
  RecordingSystem system(Config(R"({"enabled": true, "updatePeriod": 1, "mode": "fast"})"), "S");
  EXPECT_EQ(system.Key("mode"), "fast");
}

TEST_F(SystemTest, PeriodThreeUpdatesEveryThirdTickWithTheSum) {
  RecordingSystem system(Config(R"({"enabled": true, "updatePeriod": 3})"), "S");
  // Tick n passes n as its time, so the sums show which ticks went in: 1 + 2 + 3 = 6, then 4 + 5 +
  // 6 = 15, with 7 + 8 still waiting.
  for (int tick = 1; tick <= 8; ++tick) system.Tick(tick);
  EXPECT_EQ(system.Updates(), (std::vector<double>{1 + 2 + 3, 4 + 5 + 6}));
  EXPECT_EQ(system.GetAccumulated(), 7.0 + 8.0);
  system.Tick(9);
  EXPECT_EQ(system.Updates().back(), 7.0 + 8.0 + 9.0);
  EXPECT_EQ(system.GetAccumulated(), 0.0);
}

TEST_F(SystemTest, DisabledSystemKeepsItsCountdownAndTime) {
  RecordingSystem system(Config(R"({"enabled": false, "updatePeriod": 2})"), "S");
  // A tick while disabled is dropped whole, so this 5 must not turn up in a later sum.
  system.Tick(5);
  EXPECT_EQ(system.GetAccumulated(), 0.0);

  system.Enable();
  // The first of the two ticks in the period. The two of 100 that follow add neither time nor
  // count, so the tick of 2 completes the period with 1 + 2 = 3.
  system.Tick(1);
  system.Disable();
  system.Tick(100);
  system.Tick(100);
  EXPECT_TRUE(system.Updates().empty());
  system.Enable();
  system.Tick(2);
  EXPECT_EQ(system.Updates(), (std::vector<double>{3}));
}

TEST_F(SystemTest, ConcurrentTicksAreEachCountedOnce) {
  struct Case {
    int period;
    int threads;
    int ticksEach;
  };
  // Both totals divide evenly by the period, so nothing may be left over: 8 * 20000 / 1 = 160000
  // updates, and 8 * 9000 / 3 = 24000.
  for (const Case c : {Case{1, 8, 20000}, Case{3, 8, 9000}}) {
    RecordingSystem system(Config(R"({"enabled": true, "updatePeriod": )" + std::to_string(c.period) + "}"), "S");
    std::vector<std::thread> tickers;
    for (int t = 0; t < c.threads; ++t) {
      tickers.emplace_back([&] {
        for (int i = 0; i < c.ticksEach; ++i) system.Tick(1.0);
      });
    }
    for (auto& ticker : tickers) ticker.join();

    const std::vector<double> updates = system.Updates();
    EXPECT_EQ(updates.size(), size_t(c.threads * c.ticksEach / c.period)) << "period " << c.period;
    size_t wrongSums = 0;
    // Each tick adds 1.0, so every sum must equal the period. A lost tick, or one counted in two
    // periods, gives another number; doubles hold such small whole numbers exactly, so != is a
    // fair test.
    for (double sum : updates) wrongSums += sum != c.period;
    EXPECT_EQ(wrongSums, 0u) << "period " << c.period;
    EXPECT_EQ(system.GetAccumulated(), 0.0);
  }
}

class SystemManagerTest : public SystemTest {
 protected:
  std::shared_ptr<RecordingSystem> Make(const std::string& name) {
    return std::make_shared<RecordingSystem>(enabledEveryTick, name, &journal);
  }

  // The base fixture is built first, so its folder and file counter are ready for this
  // initialiser.
  std::filesystem::path enabledEveryTick = Config(R"({"enabled": true, "updatePeriod": 1})");
  // Declared before the manager, so that it outlives the systems the manager holds, which point to
  // it.
  std::vector<std::string> journal;
  SystemManager manager;
};

TEST_F(SystemManagerTest, InitialisesInNameOrderAndTicksInRegistrationOrder) {
  // Added out of alphabetical order, so that the order of initialising and the order of ticking
  // can be told apart.
  manager.AddSystem("PlantSystem", Make("plant"));
  manager.AddSystem("ActionSystem", Make("action"));
  manager.AddSystem("AtmosphereSystem", Make("atmosphere"));

  manager.InitializeAll();
  manager.UpdateAll(0.5);
  EXPECT_EQ(journal, (std::vector<std::string>{"init action", "init atmosphere", "init plant", "update plant",
                                               "update action", "update atmosphere"}));
}

TEST_F(SystemManagerTest, SecondSystemUnderATakenNameIsTickedButNotRegistered) {
  auto first = manager.AddSystem("TerrainSystem", Make("first"));
  auto second = manager.AddSystem("TerrainSystem", Make("second"));
  EXPECT_EQ(second->GetName(), "second");  // AddSystem hands back what it was given

  // The first system keeps the name. Lookup and InitializeAll go by name and reach only that one,
  // while UpdateAll goes through everything added, so the second is updated without having been
  // initialised.
  EXPECT_EQ(manager.GetSystem<RecordingSystem>("TerrainSystem"), first);
  manager.InitializeAll();
  manager.UpdateAll(1.0);
  EXPECT_EQ(journal, (std::vector<std::string>{"init first", "update first", "update second"}));
}

TEST_F(SystemManagerTest, LookupMissesLeaveTheRegistryUsable) {
  auto plant = manager.AddSystem("PlantSystem", Make("plant"));
  manager.AddSystem("Other", std::make_shared<OtherSystem>(enabledEveryTick));

  EXPECT_EQ(manager.GetSystem<RecordingSystem>("PlantSystem"), plant);
  EXPECT_EQ(manager.GetSystem<RecordingSystem>("AtmosphereSystem"), nullptr);  // not registered
  EXPECT_EQ(manager.GetSystem<RecordingSystem>("Other"), nullptr);             // another class
  EXPECT_NE(manager.GetSystem<System>("Other"), nullptr);

  // A miss must not have left an empty entry for InitializeAll to call.
  manager.InitializeAll();
  EXPECT_EQ(journal, (std::vector<std::string>{"init plant"}));
}

TEST_F(SystemManagerTest, NullSystemIsNotRegistered) {
  // The null is handed back as given, and the two calls that follow must not come across it.
  EXPECT_EQ(manager.AddSystem<RecordingSystem>("GuiSystem", nullptr), nullptr);
  manager.InitializeAll();
  manager.UpdateAll(1.0);
  EXPECT_EQ(manager.GetSystem<System>("GuiSystem"), nullptr);
}

}  // namespace
