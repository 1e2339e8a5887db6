/*
 * Loads the project's own asset files through the factory, over a null device that records calls
 * and misuse in place of drawing. The first test takes shader effects, an input layout, a texture
 * and a font from the asset folder and checks a few facts of each. The second asks for files that
 * are absent or of the wrong kind and looks for the file's name in the error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/device_asset_factory.h"

namespace platform::gfx {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(PROJECT_DATA_DIR) / "Assets";

const std::vector<InputElement> kMeshElements = {{"SV_Position", VertexFormat::R32G32B32_FLOAT},
                                                 {"NORMAL", VertexFormat::R32G32B32_FLOAT},
                                                 {"TANGENT", VertexFormat::R32G32B32A32_FLOAT},
                                                 {"COLOR", VertexFormat::R8G8B8A8_UNORM},
                                                 {"TEXCOORD", VertexFormat::R32G32_FLOAT}};

TEST(DeviceAssetFactory, LoadsTheShippedPresetsTexturesAndFonts) {
  auto device = CreateNullDevice();
  DeviceAssetFactory factory(device, kAssets);
  for (const char* name : {"Terrain", "Water", "Wood", "Test"}) {
    auto effect = factory.CreateShaderEffect(name);
    for (int slot = 0; slot < 8; ++slot) EXPECT_NO_THROW(effect->SetTexture(slot, nullptr));
    EXPECT_THROW(effect->SetTexture(8, nullptr), std::out_of_range);
    auto layout = factory.CreateInputLayout(*effect, kMeshElements);
    // 12 + 12 + 16 + 4 + 8 bytes for the five elements; a change to kMeshElements changes this
    // sum.
    EXPECT_EQ(layout->Stride(), 52u);
  }
  auto texture = factory.LoadTexture(kAssets / "grass.DDS");
  EXPECT_EQ(texture.resource->Desc().width, 64);
  EXPECT_EQ(texture.view->Texture(), texture.resource);
  auto font = factory.LoadFont(kAssets / "impact_16.spritefont");
  EXPECT_TRUE(font->ContainsCharacter(u'\u20AC'));
  EXPECT_GT(font->MeasureString(u"Hello").x, 20);
  EXPECT_TRUE(std::dynamic_pointer_cast<MaterialEffectFactory>(factory.CreateEffectFactory(kAssets)));
  // Checked last, so that it covers the calls made by all the loads above.
  EXPECT_TRUE(device->Misuses().empty());
}

TEST(DeviceAssetFactory, MissingOrBrokenFilesNameTheFile) {
  auto device = CreateNullDevice();
  DeviceAssetFactory factory(device, kAssets);
  // Takes the load as a callable so that the throw happens inside the try. An exception of another
  // type is not caught here and fails the test.
  auto expectError = [](auto load, const std::string& part) {
    try {
      load();
      ADD_FAILURE() << "no error for " << part;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
  };
  expectError([&] { factory.CreateShaderEffect("Nothing"); }, "Nothing.frag: cannot open");
  expectError([&] { factory.LoadTexture(kAssets / "nothing.DDS"); }, "nothing.DDS: cannot open");
  // This file exists but is no DDS file, so the error comes from its contents; just the name
  // prefix is checked.
  expectError([&] { factory.LoadTexture(kAssets / "Effect.vert"); }, "Effect.vert: ");
  expectError([&] { factory.LoadFont(kAssets / "grass.DDS"); }, "grass.DDS: not a sprite font file");
}

}  // namespace
}  // namespace platform::gfx
