#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/effects.h"
#include "platform/gfxkit/shader_sources.h"

namespace platform::gfx {
namespace {

using math::float4x4;

EffectConstants ConstantsOf(const NullDraw& draw) {
  EffectConstants constants;
  EXPECT_EQ(draw.constants.size(), sizeof constants);
  std::memcpy(&constants, draw.constants.data(), sizeof constants);
  return constants;
}

std::shared_ptr<ShaderResourceView> OnePixelTexture(Device& device) {
  Texture2DDesc desc;
  desc.width = desc.height = 1;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.shaderResource = true;
  std::uint8_t pixel[4] = {1, 2, 3, 4};
  SubresourceData data{pixel, 4};
  return device.CreateShaderResourceView(*device.CreateTexture2D(desc, &data));
}

class EffectsTest : public ::testing::Test {
 protected:
  std::shared_ptr<MaterialEffect> Material() {
    auto vertex = device->CreateShader(ShaderStage::Vertex, shaders::EffectVertexStage(), "Effect.vert");
    auto pixel = device->CreateShader(ShaderStage::Pixel, shaders::MaterialPixelStage("Lambert"), "Lambert.frag");
    return std::make_shared<MaterialEffect>(*device, vertex, pixel);
  }

  std::shared_ptr<NullDevice> device = CreateNullDevice();
};

TEST_F(EffectsTest, MaterialEffectHasEightSlotsAndRefusesTheNinth) {
  auto effect = Material();
  auto texture = OnePixelTexture(*device);
  for (int slot = 0; slot < 8; ++slot) EXPECT_NO_THROW(effect->SetTexture(slot, texture));
  for (int slot : {8, 9, -1}) {
    try {
      effect->SetTexture(slot, texture);
      ADD_FAILURE() << "slot " << slot << " accepted";
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "whichTexture parameter out of range");
    }
  }
  BasicEffect basic(*device);
  EXPECT_NO_THROW(basic.SetTexture(0, texture));
  EXPECT_THROW(basic.SetTexture(1, texture), std::out_of_range);
}

TEST_F(EffectsTest, ApplyUploadsMatricesFlagsAndTextures) {
  auto effect = Material();
  auto texture = OnePixelTexture(*device);
  effect->SetTexture(2, texture);
  effect->SetTextureEnabled(true);
  effect->SetVertexColorEnabled(true);
  effect->SetAlpha(0.25f);
  float4x4 world = float4x4::Translation({10, 0, 0});
  float4x4 view = float4x4::LookAtRH({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  float4x4 projection = float4x4::PerspectiveFovRH(1.0f, 1.5f, 0.1f, 100);
  effect->SetMatrices(world, view, projection);
  auto context = device->GetImmediateContext();
  effect->Apply(*context);
  context->Draw(3, 0);

  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 1u);
  EffectConstants constants = ConstantsOf(draws[0]);
  EXPECT_EQ(constants.world, world);
  EXPECT_EQ(constants.worldViewProj, world * view * projection);
  EXPECT_NEAR(constants.eyePosition.z, 5, 1e-5);
  EXPECT_EQ(constants.diffuseColor.w, 0.25f);
  EXPECT_EQ(constants.flags[0], 1);
  EXPECT_EQ(constants.flags[1], 1);
  EXPECT_EQ(constants.flags[2], 0);  // no lighting until asked
  EXPECT_EQ(draws[0].textures[0], "null");
  EXPECT_EQ(draws[0].textures[2].rfind("ShaderResourceView#", 0), 0u);
  EXPECT_NE(draws[0].program.find("Lambert.frag"), std::string::npos);
  EXPECT_TRUE(device->Misuses().empty()) << device->Misuses()[0];
}

TEST_F(EffectsTest, DefaultLightingLightsFromAboveWithAmbient) {
  BasicEffect effect(*device);
  effect.EnableDefaultLighting();
  EffectConstants constants = effect.Constants();
  EXPECT_EQ(constants.flags[2], 1);
  EXPECT_LT(constants.lightDirection[0].y, 0);  // the key light shines downwards
  EXPECT_NEAR(math::Length(math::XYZ(constants.lightDirection[1])), 1, 1e-5);
  EXPECT_GT(constants.ambientColor.x, 0);
  effect.SetLightingEnabled(false);
  EXPECT_EQ(effect.Constants().flags[2], 0);
}

TEST(CommonStatesTest, NamedStatesMeanWhatTheirNamesSay) {
  EXPECT_FALSE(CommonStates::OpaqueDesc().enable);
  EXPECT_EQ(CommonStates::AlphaBlendDesc().src, Blend::One);
  EXPECT_EQ(CommonStates::AlphaBlendDesc().dest, Blend::InvSrcAlpha);
  EXPECT_EQ(CommonStates::NonPremultipliedDesc().src, Blend::SrcAlpha);
  EXPECT_EQ(CommonStates::NonPremultipliedDesc().dest, Blend::InvSrcAlpha);
  EXPECT_FALSE(CommonStates::DepthNoneDesc().depthEnable);
  EXPECT_TRUE(CommonStates::DepthDefaultDesc().depthWrite);
  EXPECT_TRUE(CommonStates::DepthReadDesc().depthEnable);
  EXPECT_FALSE(CommonStates::DepthReadDesc().depthWrite);
  // Front faces run clockwise: culling clockwise triangles culls front faces.
  EXPECT_EQ(CommonStates::CullClockwiseDesc().cull, CullMode::Front);
  EXPECT_EQ(CommonStates::CullCounterClockwiseDesc().cull, CullMode::Back);
  EXPECT_FALSE(CommonStates::CullCounterClockwiseDesc().frontCounterClockwise);
  EXPECT_EQ(CommonStates::WireframeDesc().fill, FillMode::Wireframe);
  SamplerDesc linearWrap = CommonStates::SamplerDescOf(Filter::Linear, AddressMode::Wrap);
  EXPECT_EQ(linearWrap.addressV, AddressMode::Wrap);
}

TEST(CommonStatesTest, EachStateIsMadeOnceOnFirstUse) {
  auto device = CreateNullDevice();
  CommonStates states(device);
  EXPECT_TRUE(device->CallsNamed("CreateSamplerState").empty());
  SamplerState* first = states.LinearWrap();
  EXPECT_EQ(states.LinearWrap(), first);
  EXPECT_EQ(device->CallsNamed("CreateSamplerState").size(), 1u);
  EXPECT_EQ(states.Wireframe()->Desc().fill, FillMode::Wireframe);
}

}  // namespace
}  // namespace platform::gfx
