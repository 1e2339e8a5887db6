/*
 * Checks which fonts, textures, effects and input layouts the asset manager makes for a graphics
 * device, and when it reuses them. A null device stands in for the graphics card, and a fake
 * factory logs its calls as text, so a missing log entry shows that something came from the cache.
 * The fixture loads the game folder and then sets device and factory; the plain tests at the end
 * leave one or both out. Cached objects belong to the device they were made for.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "assets/manager/asset_manager.h"
#include "platform/gfx/null_device.h"
#include "tests/assets/manager/fake_asset_factory.h"
#include "tests/support/scratch_folder.h"

namespace {

using asset_test::FakeAssetFactory;

class AssetGraphicsTest : public ::testing::Test {
 protected:
  // The folder is loaded before the factory is handed over, and the call logs below accordingly
  // start with CreateEffectFactory and that folder.
  void SetUp() override {
    manager.LoadGameAssets(scratch.path);
    manager.SetDevice(platform::gfx::CreateNullDevice(), factory);
  }
  // Builds a path as the log shows it, with forward slashes.
  std::string Game(const std::string& name) const { return (scratch.path / name).generic_string(); }

  test_support::ScratchFolder scratch;
  std::shared_ptr<FakeAssetFactory> factory = std::make_shared<FakeAssetFactory>();
  AssetManager manager;
};

TEST_F(AssetGraphicsTest, FontFallsBackToImpact16AndIsCachedUnderItsKey) {
  // The only font file in the folder. Size -3 finds it, while Impact 24 and Arial 12 have no file
  // of their own and fall back.
  std::ofstream(scratch.path / "Impact_-3.spritefont") << "font";
  auto impact = manager.GetFont("Impact", 24);
  EXPECT_EQ(manager.GetFont("Impact", 24), impact);
  auto small = manager.GetFont("Impact", -3);
  manager.GetFont("Arial", 12);
  // The cache goes by the font asked for, not by the file used: the second request for Impact 24
  // adds no entry, but Arial 12 loads impact_16 once more.
  EXPECT_EQ(factory->calls, (std::vector<std::string>{
                                "CreateEffectFactory " + scratch.path.generic_string(),
                                "LoadFont " + Game("impact_16.spritefont"),
                                "LoadFont " + Game("Impact_-3.spritefont"),
                                "LoadFont " + Game("impact_16.spritefont"),
                            }));
  EXPECT_NE(small, impact);
  // A name that leads out of the folder is refused before it can become a file path.
  EXPECT_THROW(manager.GetFont("../Impact", 16), std::invalid_argument);
}

// Textures are cached by name across both sources. Water is therefore loaded once for three
// requests, and dirt, asked for only as a resource, adds the second load.
TEST_F(AssetGraphicsTest, TextureOfOneSourceServesTheOther) {
  auto water = manager.GetTexture("water", AssetManager::kGameSource);
  EXPECT_EQ(manager.GetTexture("water", AssetManager::kWorldSource), water);
  EXPECT_NE(manager.GetTextureResource("water"), nullptr);
  EXPECT_NE(manager.GetTextureResource("dirt"), nullptr);
  EXPECT_EQ(factory->calls, (std::vector<std::string>{"CreateEffectFactory " + scratch.path.generic_string(), "LoadTexture " + Game("water.DDS"),
                                                       "LoadTexture " + Game("dirt.DDS")}));
  EXPECT_THROW(manager.GetTexture("../water", 0), std::invalid_argument);
}

TEST_F(AssetGraphicsTest, PresetEffectsGetTheirTexturesInSlotOrderAndALayout) {
  manager.LoadPresetEffects();
  for (const char* name : {"Terrain", "Water", "Wood", "Test"}) {
    EXPECT_NE(manager.GetEffect(name), nullptr) << name;
    EXPECT_NE(manager.GetInputLayout(name), nullptr) << name;
  }
  auto terrain = std::dynamic_pointer_cast<FakeAssetFactory::FakeEffect>(manager.GetEffect("Terrain"));
  ASSERT_EQ(terrain->slots.size(), 4u);
  // Each slot entry pairs the slot number with its texture, so the third entry must be slot 2
  // holding stone.
  EXPECT_EQ(terrain->slots[2].first, 2);
  EXPECT_EQ(terrain->slots[2].second, manager.GetTexture("stone", 0));
  EXPECT_TRUE(terrain->textureEnabled && terrain->vertexColorEnabled && terrain->defaultLighting);
  // One layout is made for each of the four preset names.
  EXPECT_EQ(std::count(factory->calls.begin(), factory->calls.end(), "CreateInputLayout 5"), 4);

  // A name already loaded keeps its first effect.
  auto water = manager.GetEffect("Water");
  // This call passes no textures, so an effect that replaced the first would be a different
  // object.
  manager.LoadEffect("Water", {}, platform::gfx::MeshVertexInputElements());
  EXPECT_EQ(manager.GetEffect("Water"), water);
  // Nine textures are more than one effect accepts.
  EXPECT_THROW(manager.LoadEffect("Nine", std::vector<std::string>(9, "water"), {}), std::out_of_range);
}

// Textures and fonts are loaded again when next asked for, but effects are not: GetEffect returns
// null until they are loaded anew. Code that changes the device must therefore load the preset
// effects again.
TEST_F(AssetGraphicsTest, ANewDeviceDropsWhatWasMadeForTheOld) {
  auto texture = manager.GetTexture("water", 0);
  auto font = manager.GetFont("Impact", 16);
  manager.LoadPresetEffects();
  const auto device = manager.GetDevice();
  manager.SetDevice(device, factory);  // the same device keeps them
  EXPECT_EQ(manager.GetTexture("water", 0), texture);

  manager.SetDevice(platform::gfx::CreateNullDevice(), factory);
  EXPECT_EQ(manager.GetEffect("Water"), nullptr);
  EXPECT_NE(manager.GetTexture("water", 0), texture);
  EXPECT_NE(manager.GetFont("Impact", 16), font);
}

TEST(AssetGraphics, WithoutDeviceLoadsNothingAndWithoutFactorySkipsPresetEffects) {
  test_support::ScratchFolder scratch;
  AssetManager manager;
  manager.LoadGameAssets(scratch.path);
  // EXPECT_THROW checks the type alone; the message is compared here, so the exception is caught
  // by hand.
  try {
    manager.GetFont("Impact", 16);
    FAIL() << "a font was made without a device";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "AssetManager device not set");
  }
  EXPECT_THROW(manager.GetTexture("water", 0), std::runtime_error);

  // With a device but no factory, loading the preset effects passes quietly, whereas a direct
  // request for a texture still throws.
  manager.SetDevice(platform::gfx::CreateNullDevice());
  EXPECT_NO_THROW(manager.LoadPresetEffects());
  EXPECT_EQ(manager.GetEffect("Terrain"), nullptr);
  EXPECT_EQ(manager.GetEffectFactory(), nullptr);
  EXPECT_THROW(manager.GetTexture("water", 0), std::runtime_error);
}

// A caller that needs a tangent or a colour has to set it afterwards; both start at zero, not at
// leftover memory.
TEST(AssetGraphics, MakeVertexLeavesTangentAndColourZero) {
  MeshVertex vertex = AssetManager::MakeVertex({1, 2, 3}, {0, 1, 0}, {0.5f, 0.25f});
  EXPECT_EQ(vertex.position, (platform::math::float3{1, 2, 3}));
  EXPECT_EQ(vertex.normal, (platform::math::float3{0, 1, 0}));
  EXPECT_EQ(vertex.tangent, (platform::math::float4{0, 0, 0, 0}));
  EXPECT_EQ(vertex.color, 0u);
  EXPECT_EQ(vertex.textureCoordinate, (platform::math::float2{0.5f, 0.25f}));
}

}  // namespace
