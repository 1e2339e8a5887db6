/*
 * Checks that a FolderLock refuses a second one on the same folder until the first is destroyed,
 * and that Problem() gives the reason.
 */
#include "app/folder_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/game_harness.h"

namespace {

TEST(FolderLock, ASecondCopyOnTheFolderIsToldItIsInUse) {
  TempFolder folder;
  {
    FolderLock first(folder.path());
    ASSERT_TRUE(first.IsHeld()) << first.Problem();
    FolderLock second(folder.path());
    EXPECT_FALSE(second.IsHeld());
    EXPECT_NE(second.Problem().find("in use"), std::string::npos) << second.Problem();
  }
  // Released with its holder.
  FolderLock again(folder.path());
  EXPECT_TRUE(again.IsHeld()) << again.Problem();
}

TEST(FolderLock, AFolderThatCannotHoldTheLockFileSaysWhy) {
  TempFolder folder;
  // The folder "missing" was never created, so the lock file has nowhere to go.
  FolderLock lock(folder.path() / "missing");
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_NE(lock.Problem().find("game.lock"), std::string::npos) << lock.Problem();
}

}  // namespace
