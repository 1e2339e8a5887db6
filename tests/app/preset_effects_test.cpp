/*
 * Starts the game through the harness with a device-backed asset factory, then asks the shared
 * asset manager for what start-up loaded. The fixture copies the assets and installs the factory
 * hook before starting, and the hook records the folder it was given. The test then checks
 * effects, textures, fonts and the device's misuse list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game.h"
#include "assets/manager/asset_manager.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "platform/gfxkit/effects.h"
#include "tests/app/game_harness.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = platform::gfx;

// The game's start-up with the toolkit's factory over copies of the shipped assets.
class PresetEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(PROJECT_DATA_DIR) / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
    // Set before Start, which is when the factory is wanted.
    harness.createAssetFactory = [this](std::shared_ptr<gfx::Device> device, const fs::path& shaders) {
      shaderFolder = shaders;
      return std::make_shared<gfx::DeviceAssetFactory>(std::move(device), shaders);
    };
    harness.Start();
  }

  GameHarness harness;
  fs::path shaderFolder;
};

TEST_F(PresetEffectsTest, StartUpLoadsThePresetEffectsWithTheirTextures) {
  EXPECT_EQ(shaderFolder, harness.folder.path() / "Assets");
  AssetManager* assets = AssetManager::Instance();
  for (const char* name : {"Terrain", "Water", "Wood", "Test"}) {
    auto effect = std::dynamic_pointer_cast<gfx::MaterialEffect>(assets->GetEffect(name));
    ASSERT_TRUE(effect) << name;
    EXPECT_TRUE(effect->Texture(0)) << name;
    EXPECT_EQ(assets->GetInputLayout(name)->Stride(), 52u) << name;
    gfx::EffectConstants constants = effect->Constants();
    EXPECT_EQ(constants.flags[0], 1) << name;  // textures on
    EXPECT_EQ(constants.flags[2], 1) << name;  // default lighting
  }
  // The loop's ASSERT has already ended the test if this effect was missing or of another type, so
  // the pointer is used unchecked.
  auto terrain = std::dynamic_pointer_cast<gfx::MaterialEffect>(assets->GetEffect("Terrain"));
  for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(terrain->Texture(slot)) << slot;
  EXPECT_EQ(terrain->Texture(0), assets->GetTexture("dirt", AssetManager::kGameSource));
  EXPECT_EQ(assets->GetTextureResource("snow")->Desc().mipLevels, 7);

  auto fallback = assets->GetFont("Impact", 22);  // no such size: the 16 pixel font
  auto sixteen = assets->GetFont("impact", 16);
  auto large = assets->GetFont("Impact", 48);
  EXPECT_NEAR(fallback->GetLineSpacing(), sixteen->GetLineSpacing(), 0);
  // 48 is three times 16, so more than double leaves room for rounding, while a fallback to 16
  // would give equal widths and fail.
  EXPECT_GT(large->MeasureString(u"Menu").x, 2 * fallback->MeasureString(u"Menu").x);
  EXPECT_TRUE(harness.LastDevice().Misuses().empty());
}

}  // namespace
