/*
 * Turns material descriptions into effects through FolderEffectFactory and checks what was loaded,
 * what is shared and what is left out. The fixture points a factory at the asset folder before
 * each test, and its null device records the shaders created, so that sharing shows as a call
 * count that does not grow. Materials are shared by name and fall back when a file is missing,
 * while effects asked for by shader name are new each time and throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/effect_factory.h"

namespace platform::gfx {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(PROJECT_DATA_DIR) / "Assets";

// The terrain's material as the terrain makes it.
MaterialEffectDesc TerrainMaterial() {
  MaterialEffectDesc desc;
  desc.name = "terrain";
  desc.perVertexColor = true;
  desc.alpha = 1;
  desc.ambientColor = {0.5f, 0.5f, 0.5f};
  desc.diffuseColor = {1, 1, 1};
  desc.diffuseTexture = "dirt.DDS";
  desc.specularTexture = "grass.DDS";
  desc.normalTexture = "stone.DDS";
  desc.emissiveTexture = "snow.DDS";
  // The factory takes the compiled shader's name and opens the source beside it, here
  // Terrain.frag.
  desc.pixelShader = "Terrain.cso";
  return desc;
}

class EffectFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { factory.SetDirectory(kAssets); }
  // The device must be declared before the factory, whose initializer uses it: members are built
  // in the order they are declared.
  std::shared_ptr<NullDevice> device = CreateNullDevice();
  FolderEffectFactory factory{device};
};

TEST_F(EffectFactoryTest, MaterialBecomesAnEffectOverItsShaderFileAndTextures) {
  auto effect = std::dynamic_pointer_cast<MaterialEffect>(factory.CreateMaterialEffect(TerrainMaterial()));
  ASSERT_TRUE(effect);
  auto shaders = device->CallsNamed("CreateShader");
  ASSERT_EQ(shaders.size(), 3u) << "the vertex stage, the pixel stage and the instanced vertex stage";
  // The three recorded calls are joined before the search, so the test does not depend on the
  // order in which the stages are made.
  EXPECT_NE((shaders[0] + shaders[1] + shaders[2]).find("Pixel, " + (kAssets / "Terrain.frag").string()),
            std::string::npos);
  EXPECT_TRUE(effect->SupportsInstancing());
  for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(effect->Texture(slot)) << slot;
  for (int slot = 4; slot < 8; ++slot) EXPECT_FALSE(effect->Texture(slot)) << slot;
  EffectConstants constants = effect->Constants();
  // The flags stand for texture, vertex colour and lighting, in that order; the material turns all
  // three on.
  EXPECT_EQ(constants.flags[0], 1);
  EXPECT_EQ(constants.flags[1], 1);
  EXPECT_EQ(constants.flags[2], 1);
  EXPECT_EQ(constants.diffuseColor.w, 1);
  // Shared by name; textures and stages by file.
  EXPECT_EQ(factory.CreateMaterialEffect(TerrainMaterial()), effect);
  // A new name misses the shared effect, so a second one is built. Its texture is still the same
  // object, and the count of created shaders stays at 3.
  MaterialEffectDesc other = TerrainMaterial();
  other.name = "terrain2";
  auto second = std::dynamic_pointer_cast<MaterialEffect>(factory.CreateMaterialEffect(other));
  EXPECT_EQ(second->Texture(0), effect->Texture(0));
  EXPECT_EQ(device->CallsNamed("CreateShader").size(), 3u);
  EXPECT_EQ(&second->GetInstancedVertexShaderBytecode(), &effect->GetInstancedVertexShaderBytecode());
}

// Where the device offers no instancing, effects are made without the instanced stage.
TEST_F(EffectFactoryTest, WithoutInstancingNoInstancedStageIsMade) {
  // Must come before the effect is made, since the factory decides then whether to build the
  // instanced stage. That leaves two shaders in place of three.
  device->SetInstancingSupported(false);
  auto effect = factory.CreateMaterialEffect(TerrainMaterial());
  EXPECT_FALSE(effect->SupportsInstancing());
  EXPECT_FALSE(factory.InstancedVertexStage());
  EXPECT_EQ(device->CallsNamed("CreateShader").size(), 2u);
}

TEST_F(EffectFactoryTest, OneTextureFillsOnlyTheDiffuseSlot) {
  MaterialEffectDesc desc;
  desc.name = "water";
  desc.diffuseTexture = "water.DDS";
  desc.pixelShader = "Phong.cso";
  auto effect = std::dynamic_pointer_cast<MaterialEffect>(factory.CreateMaterialEffect(desc));
  EXPECT_TRUE(effect->Texture(0));
  // The other texture names were left empty, so slots 1 to 3 stay unset as well as the upper four.
  for (int slot = 1; slot < 8; ++slot) EXPECT_FALSE(effect->Texture(slot));
}

TEST_F(EffectFactoryTest, MissingFilesAndNamesLeavingTheFolderAreLeftOutOfTheMaterial) {
  // A material the game cannot have all of is still drawn: without the
  // texture, with "Lambert.frag" for the shader.
  struct Case {
    std::string shader, texture, stage;
  };
  // The first and third cases lose the shader, the second and fourth the texture. "../Phong.cso"
  // gets Lambert although Phong.frag is in the folder: a name that climbs out is not resolved to a
  // file of the same name inside.
  const Case cases[] = {{"Missing.cso", "", "Lambert.frag"},
                        {"Phong.cso", "nothing.DDS", "Phong.frag"},
                        {"../Phong.cso", "", "Lambert.frag"},
                        {"Phong.cso", "/etc/passwd", "Phong.frag"}};
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader + " " + c.texture);
    MaterialEffectDesc desc;
    // Each case needs its own name: effects are shared by name, so a repeated one would hand back
    // the effect of an earlier case.
    desc.name = "bad" + std::to_string(count++);
    desc.pixelShader = c.shader;
    desc.diffuseTexture = c.texture;
    std::shared_ptr<MaterialEffect> effect;
    // The effect is declared outside because the macro puts its statement in a block of its own.
    ASSERT_NO_THROW(effect = std::dynamic_pointer_cast<MaterialEffect>(factory.CreateMaterialEffect(desc)));
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->Texture(0));
    // With no diffuse texture the texture flag must be off too, or the shader would be told to
    // sample an empty slot.
    EXPECT_EQ(effect->Constants().flags[0], 0);
    EXPECT_NE(effect->Program().Name().find(c.stage), std::string::npos) << effect->Program().Name();
  }
  // The extension is swapped by name alone, with no folder set; an empty name means Lambert.
  EXPECT_EQ(FolderEffectFactory::PixelStageFile("Lambert.cso"), "Lambert.frag");
  EXPECT_EQ(FolderEffectFactory::PixelStageFile(""), "Lambert.frag");
}

TEST_F(EffectFactoryTest, ShaderEffectsAreNewEffectsOverTheNamedStage) {
  auto first = factory.CreateShaderEffect("Water");
  auto second = factory.CreateShaderEffect("Water");
  EXPECT_NE(first, second);
  // The effects differ but share one vertex stage: the addresses are compared, not the contents.
  EXPECT_EQ(&first->GetVertexShaderBytecode(), &second->GetVertexShaderBytecode());
  EXPECT_NE(first->Program().Name().find("Water.frag"), std::string::npos);
  EXPECT_EQ(first->Constants().diffuseColor.w, 1);
  // Unlike a material, a shader asked for by name has no fallback.
  EXPECT_THROW(factory.CreateShaderEffect("Nothing"), std::runtime_error);
}

}  // namespace
}  // namespace platform::gfx
