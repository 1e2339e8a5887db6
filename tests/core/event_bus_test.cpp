/*
 * Exercises an event bus whose listeners are stored by event id together with the exact parameter
 * list, and checks which of them a raise reaches and in what order. A listener is registered with
 * a world generation and a flag: with false it runs only when the raise's key equals that
 * generation, with true it runs for any key. Raise takes the current generation as its key when it
 * starts, while Invoke is handed one. Since registrations outlive a test and many listeners
 * capture locals by reference, tests other than the CallScript one draw fresh ids to stay out of
 * each other's way.
 */
#include "core/event_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/event_ids.h"
#include "core/json_parser.h"

namespace {

// The tables are process-wide, so every test takes ids nobody else uses.
std::int32_t FreshId() {
  // The atomic increment hands each caller a different number, starting with 100000, even if tests
  // were to ask from several threads.
  static std::atomic<std::int32_t> next{100000};
  return next++;
}

std::int32_t Generation() { return EventBus::worldGeneration.load(); }

TEST(EventBus, RaiseWithoutListenersCreatesNoEntry) {
  const auto id = FreshId();
  // Raising comes before the checks because the point is that a raise only looks up: raising ids
  // nobody listens to must not make the tables grow.
  EventBus::Raise<>(id);
  EventBus::Raise<std::string>(id, "x");
  EXPECT_FALSE(EventBus::HasEntry<>(id));
  EXPECT_FALSE(EventBus::HasEntry<std::string>(id));

  EventBus::AddListener<std::string>(
      id, [](std::string) {}, Generation(), true);
  EXPECT_TRUE(EventBus::HasEntry<std::string>(id));
  EXPECT_FALSE(EventBus::HasEntry<>(id)) << "an entry belongs to one parameter list";
}

TEST(EventBus, ListenersRunInRegistrationOrderAndDuplicatesRunTwice) {
  const auto id = FreshId();
  std::vector<std::string> calls;
  const auto gen = Generation();
  auto twice = [&calls] { calls.push_back("twice"); };
  // Keyed and persistent listeners alternate so that storing them in two separate lists would
  // show: running the keyed ones first would give keyed1, twice, twice, persistent instead of the
  // order expected below.
  EventBus::AddListener<>(
      id, [&calls] { calls.push_back("keyed1"); }, gen, false);
  EventBus::AddListener<>(id, twice, gen, true);
  EventBus::AddListener<>(
      id, [&calls] { calls.push_back("persistent"); }, gen, true);
  EventBus::AddListener<>(id, twice, gen, false);

  EventBus::Raise<>(id);
  EXPECT_EQ(calls, (std::vector<std::string>{"keyed1", "twice", "persistent", "twice"}));
}

TEST(EventBus, KeyedListenersFallSilentWhenTheGenerationAdvances) {
  const auto id = FreshId();
  std::vector<std::string> calls;
  const auto before = Generation();
  EventBus::AddListener<std::int32_t>(
      id, [&calls](std::int32_t) { calls.push_back("old world"); }, before, false);
  EventBus::AddListener<std::int32_t>(
      id, [&calls](std::int32_t) { calls.push_back("process"); }, before, true);

  // Two steps leave a gap between the old and the new key, and the listener of the old world must
  // stay silent for the new one without having been removed.
  EventBus::NextWorldGeneration();
  EventBus::NextWorldGeneration();
  const auto after = Generation();
  ASSERT_EQ(after, before + 2);
  EventBus::AddListener<std::int32_t>(
      id, [&calls](std::int32_t) { calls.push_back("new world"); }, after, false);

  struct Case {
    const char* what;
    std::int32_t key;
    std::vector<std::string> expected;
  };
  // "process" is registered before "new world" and after "old world", so its place in each
  // expected list again follows registration order and not the kind of listener.
  const Case cases[] = {
      {"current generation", after, {"process", "new world"}},
      {"key of the torn-down world", before, {"old world", "process"}},
      {"a key nobody registered under", after + 7, {"process"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    EventBus::Invoke<std::int32_t>(id, 1, c.key);
    EXPECT_EQ(calls, c.expected) << c.what;
  }

  calls.clear();
  // Raise without a key must behave like Invoke with the current generation, so the result equals
  // the first case above.
  EventBus::Raise<std::int32_t>(id, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"process", "new world"}));
}

TEST(EventBus, RaiseKeepsItsKeyWhenAListenerAdvancesTheGeneration) {
  const auto id = FreshId();
  const auto gen = Generation();
  std::vector<std::string> calls;
  EventBus::AddListener<>(
      id,
      [&calls] {
        calls.push_back("teardown");
        // The raise has already fixed its key at gen, so the second listener still matches it. The
        // next raise starts with gen + 1 and matches neither of the two.
        EventBus::NextWorldGeneration();
      },
      gen, false);
  EventBus::AddListener<>(
      id, [&calls] { calls.push_back("same world, later"); }, gen, false);

  EventBus::Raise<>(id);
  EXPECT_EQ(calls, (std::vector<std::string>{"teardown", "same world, later"}));
  calls.clear();
  EventBus::Raise<>(id);
  EXPECT_TRUE(calls.empty()) << "both listeners belong to the torn-down world";
}

TEST(EventBus, ListenerAddedDuringARaiseRunsFromTheNextRaise) {
  const auto id = FreshId();
  const auto gen = Generation();
  int lateCalls = 0;
  int firstCalls = 0;
  bool added = false;
  EventBus::AddListener<>(
      id,
      [&] {
        ++firstCalls;
        // Without this guard the second raise would register another 64 listeners each time it
        // reaches this one, and the test could no longer tell the two batches apart.
        if (added) return;
        added = true;
        // Enough registrations to force the storage to grow mid-raise.
        for (int i = 0; i < 64; ++i) {
          EventBus::AddListener<>(
              id, [&lateCalls] { ++lateCalls; }, gen, true);
        }
      },
      gen, true);
  int secondCalls = 0;
  EventBus::AddListener<>(
      id, [&secondCalls] { ++secondCalls; }, gen, true);

  EventBus::Raise<>(id);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 1) << "the raise in progress must still reach its own listeners";
  // The raise works on the listeners present when it began, so the 64 new ones wait although they
  // were added before it ended.
  EXPECT_EQ(lateCalls, 0);

  EventBus::Raise<>(id);
  EXPECT_EQ(secondCalls, 2);
  EXPECT_EQ(lateCalls, 64);
}

TEST(EventBus, ListenersMayRaiseTheirOwnIdAgain) {
  const auto id = FreshId();
  std::vector<int> depths;
  EventBus::AddListener<int>(
      id,
      [&depths, id](int depth) {
        depths.push_back(depth);
        // Nested raises run to their end before the outer listener goes on, so depths 1, 2, 3 are
        // entered first and then left as -3, -2, -1. A bus holding a plain mutex while it calls
        // listeners would hang here.
        if (depth < 3) EventBus::Raise<int>(id, depth + 1);
        depths.push_back(-depth);
      },
      Generation(), true);

  EventBus::Raise<int>(id, 1);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, -3, -2, -1}));
}

TEST(EventBus, ByValueArgumentsAreFreshCopiesAndReferencesAreShared) {
  const auto id = FreshId();
  const auto gen = Generation();
  std::vector<std::string> seen;
  // Two identical listeners are needed: if the argument were moved into the first or shared
  // between them, the second would see an empty or changed text instead of "menu".
  for (int i = 0; i < 2; ++i) {
    EventBus::AddListener<std::string>(
        id,
        [&seen](std::string text) {
          seen.push_back(text);
          text = "changed by a listener";
        },
        gen, true);
  }
  std::string original = "menu";
  EventBus::Raise<std::string>(id, original);
  EXPECT_EQ(seen, (std::vector<std::string>{"menu", "menu"}));
  EXPECT_EQ(original, "menu");

  EventBus::AddListener<bool&, int&>(
      id,
      [](bool& hit, int& count) {
        hit = true;
        ++count;
      },
      gen, true);
  // Order matters for the result: 1 is incremented to 2 and then multiplied to 20, whereas the
  // reverse order would give 11.
  EventBus::AddListener<bool&, int&>(
      id, [](bool&, int& count) { count *= 10; }, gen, true);
  bool hit = false;
  int count = 1;
  EventBus::Raise<bool&, int&>(id, hit, count);
  EXPECT_TRUE(hit);
  EXPECT_EQ(count, 20) << "the second listener must see the first one's write";
}

TEST(EventBus, ARaiseReachesOnlyItsExactParameterList) {
  const auto id = FreshId();
  const auto gen = Generation();
  std::vector<std::string> heard;
  // All six listeners share one id, so only the parameter list can keep them apart.
  EventBus::AddListener<>(
      id, [&] { heard.push_back("()"); }, gen, true);
  EventBus::AddListener<std::string>(
      id, [&](std::string) { heard.push_back("string"); }, gen, true);
  EventBus::AddListener<const std::string&>(
      id, [&](const std::string&) { heard.push_back("const string&"); }, gen, true);
  EventBus::AddListener<const char*>(
      id, [&](const char*) { heard.push_back("const char*"); }, gen, true);
  EventBus::AddListener<float>(
      id, [&](float) { heard.push_back("float"); }, gen, true);
  EventBus::AddListener<int&>(
      id, [&](int&) { heard.push_back("int&"); }, gen, true);

  struct Case {
    const char* what;
    std::function<void()> raise;
    std::vector<std::string> expected;
  };
  int number = 3;
  const std::string text = "x";
  // The template arguments are spelled out because they select the listeners. Nothing is converted
  // to find a match: a double does not reach the float listener, nor does an int by value reach
  // the one taking int&, and such a raise is silently unheard.
  const Case cases[] = {
      {"no arguments", [&] { EventBus::Raise<>(id); }, {"()"}},
      {"string by value", [&] { EventBus::Raise<std::string>(id, text); }, {"string"}},
      {"string by reference",
       [&] { EventBus::Raise<const std::string&>(id, text); },
       {"const string&"}},
      {"C string", [&] { EventBus::Raise<const char*>(id, "x"); }, {"const char*"}},
      {"float", [&] { EventBus::Raise<float>(id, 0.5f); }, {"float"}},
      {"double, as scripts pass numbers", [&] { EventBus::Raise<double>(id, 0.5); }, {}},
      {"int by reference", [&] { EventBus::Raise<int&>(id, number); }, {"int&"}},
      {"int by value", [&] { EventBus::Raise<int>(id, number); }, {}},
  };
  for (const auto& c : cases) {
    heard.clear();
    c.raise();
    EXPECT_EQ(heard, c.expected) << c.what;
  }
}

TEST(EventBus, CallScriptHasThreeIndependentParameterLists) {
  // This id is a fixed one and not a fresh one, so the listeners are registered as keyed and fall
  // silent once the generation advances.
  const auto id = event_id::CallScript;
  const auto gen = Generation();
  std::vector<std::string> heard;
  EventBus::AddListener<const char*, std::vector<std::string>>(
      id,
      [&](const char* name, std::vector<std::string> texts) {
        heard.push_back(std::string(name) + " texts " + std::to_string(texts.size()));
      },
      gen, false);
  EventBus::AddListener<const char*, JsonParser>(
      id,
      [&](const char* name, JsonParser value) {
        heard.push_back(std::string(name) + " value " + value.ToString());
      },
      gen, false);
  EventBus::AddListener<const char*, std::vector<JsonParser>>(
      id,
      [&](const char* name, std::vector<JsonParser> values) {
        heard.push_back(std::string(name) + " values " + std::to_string(values.size()));
      },
      gen, false);

  // The braced list can become a vector only because the parameter types are given explicitly.
  EventBus::Raise<const char*, std::vector<std::string>>(id, "LoadingProgress", {"Loading", "0"});
  EventBus::Raise<const char*, JsonParser>(id, "UpdateInventory", JsonParser("[1,2]"));
  EventBus::Raise<const char*, std::vector<JsonParser>>(id, "Other",
                                                        {JsonParser(), JsonParser(), JsonParser()});
  EXPECT_EQ(heard, (std::vector<std::string>{"LoadingProgress texts 2",
                                             "UpdateInventory value [1,2]", "Other values 3"}));
}

TEST(EventBus, AThrowingListenerStopsTheRaise) {
  const auto id = FreshId();
  const auto gen = Generation();
  std::vector<std::string> calls;
  EventBus::AddListener<>(
      id, [&] { calls.push_back("before"); }, gen, true);
  // The exception passes through the raise to its caller. Listeners that already ran keep their
  // effects, and those registered later are skipped.
  EventBus::AddListener<>(
      id, [&]() -> void { throw std::runtime_error("listener failed"); }, gen, true);
  EventBus::AddListener<>(
      id, [&] { calls.push_back("after"); }, gen, true);

  EXPECT_THROW(EventBus::Raise<>(id), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"before"}));
}

TEST(EventBus, EntityMaskChangedCarriesRegionIdAndMask) {
  struct Region {
    int cell = 0;
  };
  const auto id = FreshId();
  std::vector<std::tuple<int, std::uint32_t, std::uint64_t, long>> heard;
  EventBus::AddListener<std::shared_ptr<Region>, std::uint32_t, std::uint64_t>(
      id,
      [&](std::shared_ptr<Region> region, std::uint32_t entity, std::uint64_t mask) {
        // The use count is recorded while the listener runs, since it can only show the listener's
        // own reference at that moment.
        heard.emplace_back(region->cell, entity, mask, region.use_count());
      },
      Generation(), false);

  auto region = std::make_shared<Region>(Region{42});
  // Bit 40 lies above the low 32 bits, so a mask narrowed anywhere on the way would arrive as 0.
  EventBus::RaiseEntityMaskChanged(id, region, 7u, std::uint64_t{1} << 40);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(std::get<0>(heard[0]), 42);
  EXPECT_EQ(std::get<1>(heard[0]), 7u);
  EXPECT_EQ(std::get<2>(heard[0]), std::uint64_t{1} << 40);
  EXPECT_GT(std::get<3>(heard[0]), 1) << "the listener holds its own reference while it runs";
  EXPECT_EQ(region.use_count(), 1) << "no reference is kept after the raise";
}

TEST(EventBus, ConcurrentRegistrationAndRaisingSeeAConsistentPrefix) {
  const auto id = FreshId();
  const auto gen = Generation();
  constexpr int kListeners = 2000;
  std::atomic<int> calls{0};
  std::atomic<bool> done{false};

  std::thread registrar([&] {
    for (int i = 0; i < kListeners; ++i) {
      EventBus::AddListener<int>(
          id, [&calls](int) { ++calls; }, gen, true);
    }
    // Set after the last registration, so the loop below keeps raising while listeners are still
    // being added. If the registrar finishes first, the loop may not run at all and only the final
    // check counts.
    done = true;
  });
  std::vector<int> observed;
  while (!done) {
    // Only this thread invokes listeners, so the growth of the counter across one Invoke is
    // exactly the number of listeners that raise reached.
    const int before = calls.load();
    EventBus::Invoke<int>(id, 0, gen);
    observed.push_back(calls.load() - before);
  }
  registrar.join();

  // Listeners are only ever added here, so the counts may repeat or rise but not fall; a drop
  // would mean that a raise saw a half-updated list.
  for (std::size_t i = 1; i < observed.size(); ++i) {
    ASSERT_LE(observed[i - 1], observed[i]) << "a later raise saw fewer listeners";
  }
  const int before = calls.load();
  // After the join every registration is visible, so one raise must reach all 2000, with none lost
  // while the list grew.
  EventBus::Invoke<int>(id, 0, gen);
  EXPECT_EQ(calls.load() - before, kListeners);
}

}  // namespace
