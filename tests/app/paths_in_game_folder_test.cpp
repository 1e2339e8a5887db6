/*
 * Checks that PathsInGameFolder shortens the paths in a message that lie inside the given folder
 * and leaves the rest of the text alone. Whole messages are passed rather than bare paths, so a
 * path has to be told from the words and punctuation around it. Two of the tests make a real
 * folder, one of them reached through a symbolic link, and the last uses the working folder.
 */
#include "app/paths_in_game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/game_harness.h"

namespace fs = std::filesystem;

namespace {

TEST(PathsInGameFolder, PathsInsideBecomeRelativeAndOthersStay) {
  const TempFolder scratch;
  const fs::path home = scratch.path() / "home";
  fs::create_directories(home / "Assets");
  const std::string at = home.string();
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"texture x.png of a lies outside the asset root " + at + "/Assets and was not found; dropped",
       "texture x.png of a lies outside the asset root Assets and was not found; dropped"},
      {"model source a.zev was not converted: " + at + "/Assets/Models/a.zev holds no mesh",
       "model source a.zev was not converted: Assets/Models/a.zev holds no mesh"},
      {"(" + at + "/Assets/Textures/a/b.png: not a picture)", "(Assets/Textures/a/b.png: not a picture)"},
      {"missing asset files in " + at + ": a, b", "missing asset files in the game's folder: a, b"},
      {at + "//Assets and " + at + "/Assets", "/Assets and Assets"},
      // Neighbours of the folder and paths that merely end like it.
      {at + "2/Assets", at + "2/Assets"},
      {"/elsewhere" + at + "/Assets", "/elsewhere" + at + "/Assets"},
      {"../tk/chair/drkwood2.jpg and Assets/Models", "../tk/chair/drkwood2.jpg and Assets/Models"},
  };
  // The folder goes together with one separator, so "//Assets" keeps its second slash; the folder
  // named alone becomes words instead of vanishing.
  for (const auto& c : cases) EXPECT_EQ(PathsInGameFolder(c.text, home), c.shown) << c.text;
  // The folder given with a separator at its end or a dot in it.
  EXPECT_EQ(PathsInGameFolder(at + "/Assets/a.zev", home / ""), "Assets/a.zev");
  EXPECT_EQ(PathsInGameFolder(at + "/Assets/a.zev", home / "." / "Assets" / ".."), "Assets/a.zev");
}

TEST(PathsInGameFolder, TheFolderIsKnownThroughALinkToo) {
  const TempFolder scratch;
  const fs::path real = scratch.path() / "real";
  fs::create_directories(real / "Assets");
  fs::create_directory_symlink(real, scratch.path() / "link");
  // The scratch folder may itself lie behind a link, so its resolved spelling is asked for, not
  // assumed. The text holds both spellings and both must be shortened.
  const std::string resolved = fs::weakly_canonical(real).string();
  EXPECT_EQ(PathsInGameFolder("root " + resolved + "/Assets; " + (scratch.path() / "link").string() + "/Assets",
                              scratch.path() / "link"),
            "root Assets; Assets");
}

TEST(PathsInGameFolder, AnEmptyFolderIsTheWorkingFolder) {
  const std::string working = fs::current_path().string();
  EXPECT_EQ(PathsInGameFolder(working + "/Assets/a.zev", ""), "Assets/a.zev");
}

}  // namespace
