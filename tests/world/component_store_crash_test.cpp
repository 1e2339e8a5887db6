#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/world/store_test_support.h"
#include "world/component_store.h"

namespace {

using Content = std::map<uint64_t, std::string>;

// Everything a freshly opened store reports.
Content Load(const std::filesystem::path& folder) {
  ComponentStore store(folder / "4.index", folder / "4.dat");
  Content content;
  for (uint64_t mask : store.GetStoredMasks()) {
    std::string bytes;
    EXPECT_TRUE(store.Read(mask, bytes)) << "mask " << mask;
    content[mask] = bytes;
  }
  return content;
}

const Content kOld = {{1, std::string(40, 'a')}, {2, std::string(30, 'b')}, {3, std::string(25, 'c')}};
// Mask 1 is rewritten in place, 2 outgrows its chunk, 3 is erased, 4 is new.
const Content kNew = {{1, std::string(40, 'A')}, {2, std::string(100, 'B')}, {4, std::string(12, 'D')}};

bool Save(ComponentStore& store, const Content& from, const Content& to) {
  for (const auto& [mask, bytes] : from)
    if (!to.count(mask)) store.Erase(mask);
  for (const auto& [mask, bytes] : to)
    if (!store.Write(mask, bytes, 1.0f)) return false;
  return store.WriteIndex();
}

void MakeOldStore(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ComponentStore store(folder / "4.index", folder / "4.dat");
  Save(store, {}, kOld);
  // A second generation, so that the next save rewrites chunks in place.
  Save(store, kOld, kOld);
  ASSERT_EQ(Load(folder), kOld);
}

// A save that dies at any single file change, a write possibly torn in
// half, leaves a store that opens with either the old or the new content.
TEST(ComponentStoreCrash, InterruptedSaveLeavesOldOrNewContent) {
  store_test::ScratchFolder scratch;
  std::filesystem::path folder = scratch.path / "store";
  for (size_t torn : {size_t{0}, size_t{7}}) {
    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
      MakeOldStore(folder);
      bool crashed = false;
      {
        ComponentStore store(folder / "4.index", folder / "4.dat");
        store_test::CrashAfter crash(step, torn);
        Save(store, kOld, kNew);
        crashed = crash.fired;
      }
      Content after = Load(folder);
      EXPECT_TRUE(after == kOld || after == kNew) << "crash at step " << step << ", torn " << torn;
      sawOld = sawOld || after == kOld;
      sawNew = sawNew || after == kNew;
      EXPECT_FALSE(std::filesystem::exists(folder / "4.index.journal")) << "step " << step;
      // A second opening agrees with the first.
      EXPECT_EQ(Load(folder), after) << "step " << step;
      if (!crashed) break;
      ASSERT_LT(step, 100) << "the save never completed";
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
  }
}

// Finishing an interrupted save can itself be interrupted; the next opening
// finishes it.
TEST(ComponentStoreCrash, InterruptedRecoveryIsFinishedLater) {
  store_test::ScratchFolder scratch;
  std::filesystem::path folder = scratch.path / "store";
  for (int recoveryStep = 1;; ++recoveryStep) {
    MakeOldStore(folder);
    // Find the first crash point after which the journal is on disk.
    for (int step = 1; !std::filesystem::exists(folder / "4.index.journal"); ++step) {
      MakeOldStore(folder);
      ComponentStore store(folder / "4.index", folder / "4.dat");
      store_test::CrashAfter crash(step);
      Save(store, kOld, kNew);
      ASSERT_TRUE(crash.fired) << "the save finished without leaving a journal";
    }
    bool crashed = false;
    {
      store_test::CrashAfter crash(recoveryStep);
      try {
        ComponentStore store(folder / "4.index", folder / "4.dat");
      } catch (const std::runtime_error&) {
      }
      crashed = crash.fired;
    }
    EXPECT_EQ(Load(folder), kNew) << "recovery crashed at step " << recoveryStep;
    if (!crashed) break;
    ASSERT_LT(recoveryStep, 50);
  }
}

// A single failed file change (a full disk, say) is reported, and the same
// store completes the save when asked again.
TEST(ComponentStoreCrash, OneFailedStepIsRepairedByTryingAgain) {
  store_test::ScratchFolder scratch;
  std::filesystem::path folder = scratch.path / "store";
  for (int step = 1;; ++step) {
    MakeOldStore(folder);
    ComponentStore store(folder / "4.index", folder / "4.dat");
    bool fired = false, saved = false;
    {
      int steps = 0;
      SetFileFaultHook([&](FileOperation, const std::filesystem::path&) {
        bool fail = ++steps == step;
        fired = fired || fail;
        return FileFault{fail, 0};
      });
      saved = Save(store, kOld, kNew);
      SetFileFaultHook(nullptr);
    }
    EXPECT_EQ(saved, !fired) << "step " << step;
    if (!saved) {
      // Finish what was committed, then save once more.
      store.WriteIndex();
      EXPECT_TRUE(Save(store, kOld, kNew)) << "step " << step;
    }
    EXPECT_EQ(Load(folder), kNew) << "step " << step;
    if (!fired) break;
    ASSERT_LT(step, 100);
  }
}

}  // namespace
