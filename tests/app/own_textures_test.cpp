// A player's own model whose picture stays where it was at conversion, on
// the README's road: zevconvert into the repository's data/Assets/Models
// (from the repository, and from inside the model's own folder), a game
// folder made from data/ as scripts/run.sh makes it, and the built game
// started there. With the game's folder in the default place and under a
// GAME_HOME elsewhere, the game copies each picture into its asset folder
// and decodes it at start-up as it does to draw it; a picture that is
// really gone is named with the places it was looked for and what to do.
// Needs a display (xvfb-run is enough); skipped without one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/game_harness.h"
#include "tests/app/game_process.h"
#include "tests/app/own_model_sources.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether a material file of the asset folder names the texture.
bool AMaterialNames(const fs::path& assets, const std::string& texture) {
  for (const auto& entry : fs::directory_iterator(assets)) {
    if (entry.path().extension() != ".mat") continue;
    if (own_model::ReadBytes(entry.path()).find(texture + '\0') != std::string::npos) return true;
  }
  return false;
}

TEST(OwnTextures, APictureLeftWhereItWasIsDrawnWhereverTheGamesFolderIs) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TempFolder scratch;
  // The player's home: the repository and the downloaded models in it.
  const fs::path home = scratch.path() / "home";
  const fs::path repo = home / "repo";
  const fs::path models = repo / "data" / "Assets" / "Models";
  fs::create_directories(repo);
  fs::copy(PROJECT_DATA_DIR, repo / "data", fs::copy_options::recursive);

  // From the repository, as the README writes it.
  own_model::WriteTexturedObj(home / "tk" / "chair", "chair", "drkwood2.jpg");
  ASSERT_EQ(own_model::Zevconvert(repo, "../tk/chair/chair.obj data/Assets/Models/chair.zev"), 0);
  // From inside the model's own folder.
  own_model::WriteTexturedObj(home / "tk" / "f7", "goodtex", "goodtex.jpg");
  ASSERT_EQ(own_model::Zevconvert(home / "tk" / "f7", "goodtex.obj ../../repo/data/Assets/Models/goodtex.zev"), 0);
  // As an earlier zevconvert wrote it, from the repository: relative names
  // only, one from the folder it ran in and one from the .zev's.
  ASSERT_EQ(own_model::Zevconvert(repo, "--form ascii ../tk/chair/chair.obj data/Assets/Models/oldchair.zev"), 0);
  own_model::AsWrittenBefore(models / "oldchair.zev", (home / "tk/chair/drkwood2.jpg").string(),
                             "../tk/chair/drkwood2.jpg");
  ASSERT_EQ(own_model::ReadBytes(models / "oldchair.zev").find(home.string()), std::string::npos);
  // Its picture deleted after the conversion.
  own_model::WriteTexturedObj(home / "tk" / "gone", "gone", "lost.jpg");
  ASSERT_EQ(own_model::Zevconvert(repo, "../tk/gone/gone.obj data/Assets/Models/gone.zev"), 0);
  fs::remove(home / "tk" / "gone" / "lost.jpg");

  const std::string picture = own_model::ReadBytes(own_model::TestPicture());
  for (const fs::path& game : {home / ".local/share/kirel-zerore", scratch.path() / "elsewhere/games/zerore"}) {
    SCOPED_TRACE(game.string());
    ASSERT_EQ(own_model::MakeGameFolder(repo / "data", game), 0);
    const fs::path log = scratch.path() / "stderr.txt";
    {
      GameProcess run(game, {"GAME_QUIT_AFTER_FRAMES=3", "HOME=" + home.string()}, {"HOME"}, log);
      ASSERT_TRUE(run.started());
      ASSERT_EQ(run.WaitForExit(), 0) << own_model::ReadBytes(log);
    }
    const std::string printed = own_model::ReadBytes(log);
    const struct {
      const char* model;
      const char* picture;
    } found[] = {{"chair", "drkwood2.jpg"}, {"goodtex", "goodtex.jpg"}, {"oldchair", "drkwood2.jpg"}};
    for (const auto& own : found) {
      SCOPED_TRACE(own.model);
      // Nothing said of it: found, copied, and decoded by the start-up's
      // check of every material's texture.
      const std::string texture = std::string("Textures/") + own.model + "/" + own.picture;
      EXPECT_EQ(printed.find(std::string(" of ") + own.model + " "), std::string::npos) << printed;
      EXPECT_EQ(printed.find(texture), std::string::npos) << printed;
      EXPECT_EQ(own_model::ReadBytes(game / "Assets" / texture), picture);
      EXPECT_TRUE(AMaterialNames(game / "Assets", texture));
    }
    // Where the lost one was looked for, in the player's and the game
    // folder's terms, and what to do: one line, without "; " inside.
    const std::string lost =
        "Model source Assets/Models/gone.zev: texture lost.jpg of gone was not found at ~/tk/gone/lost.jpg, "
        "../../../../tk/gone/lost.jpg from Assets/Models/ or Assets/Models/lost.jpg: put it beside gone.zev in "
        "data/Assets/Models/";
    EXPECT_NE(printed.find(lost), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(game / "Assets" / "Textures" / "gone"));
  }
}

}  // namespace
