/*
 * Checks effects by what reaches the device: an effect is set up, applied to the null device's
 * context and followed by a draw, and the recorded draw is read back for its constants, textures
 * and shader program. Apply has to come before Draw, because the draw records what is bound at
 * that moment. Other tests cover the per-instance record, the default lights, and the common
 * states, both their descriptions and their creation on first use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/effects.h"
#include "platform/gfxkit/shader_sources.h"
#include "platform/math/quaternion.h"

namespace platform::gfx {
namespace {

using math::float4x4;

// The draw keeps its constants as raw bytes, so they are copied into the struct before the fields
// are read. The size check ties the upload to the struct's exact layout.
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
  // The second value is the length of a row in bytes: one pixel of four channels.
  SubresourceData data{pixel, 4};
  return device.CreateShaderResourceView(*device.CreateTexture2D(desc, &data));
}

class EffectsTest : public ::testing::Test {
 protected:
  // Builds an effect straight from shader sources, without the factory. Unless instancing is asked
  // for, the third stage is null, and the effect then reports that it has no instancing.
  std::shared_ptr<MaterialEffect> Material(bool instanced = false) {
    auto vertex = device->CreateShader(ShaderStage::Vertex, shaders::EffectVertexStage(), "Effect.vert");
    auto pixel = device->CreateShader(ShaderStage::Pixel, shaders::MaterialPixelStage("Lambert"), "Lambert.frag");
    auto instancedVertex =
        instanced ? device->CreateShader(ShaderStage::Vertex, shaders::InstancedEffectVertexStage(), "EffectInstanced.vert")
                  : nullptr;
    return std::make_shared<MaterialEffect>(*device, vertex, pixel, instancedVertex);
  }

  std::shared_ptr<NullDevice> device = CreateNullDevice();
};

TEST_F(EffectsTest, MaterialEffectHasEightSlotsAndRefusesTheNinth) {
  auto effect = Material();
  auto texture = OnePixelTexture(*device);
  for (int slot = 0; slot < 8; ++slot) EXPECT_NO_THROW(effect->SetTexture(slot, texture));
  // 8 is the first index past the end, and -1 checks the lower bound.
  for (int slot : {8, 9, -1}) {
    try {
      effect->SetTexture(slot, texture);
      ADD_FAILURE() << "slot " << slot << " accepted";
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "whichTexture parameter out of range");
    }
  }
  // The basic effect has a single texture slot, so index 1 is already out of range.
  BasicEffect basic(*device);
  EXPECT_NO_THROW(basic.SetTexture(0, texture));
  EXPECT_THROW(basic.SetTexture(1, texture), std::out_of_range);
}

TEST_F(EffectsTest, ApplyUploadsMatricesFlagsAndTextures) {
  auto effect = Material();
  auto texture = OnePixelTexture(*device);
  // Slot 2 is filled and slot 0 left empty, so that a texture bound to the wrong slot would show
  // in the recorded draw.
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
  // Vectors are rows here, so the world comes first in the product. In the opposite order the
  // matrix would differ.
  EXPECT_EQ(constants.worldViewProj, world * view * projection);
  // The effect is given just the matrices; the eye at z = 5 has to be worked out from the view,
  // hence the tolerance.
  EXPECT_NEAR(constants.eyePosition.z, 5, 1e-5);
  EXPECT_EQ(constants.diffuseColor.w, 0.25f);
  EXPECT_EQ(constants.flags[0], 1);
  EXPECT_EQ(constants.flags[1], 1);
  EXPECT_EQ(constants.flags[2], 0);  // no lighting until asked
  EXPECT_EQ(draws[0].textures[0], "null");
  // The recorded name goes on with a number after the #, so just its start is compared.
  EXPECT_EQ(draws[0].textures[2].rfind("ShaderResourceView#", 0), 0u);
  EXPECT_NE(draws[0].program.find("Lambert.frag"), std::string::npos);
  // The message after << is evaluated only when the check fails, so [0] is not reached while the
  // list is empty.
  EXPECT_TRUE(device->Misuses().empty()) << device->Misuses()[0];
}

// Instanced, the world of each instance comes from its record: the
// constants hold view x projection where one world would go, and the
// instanced stage is linked with the same pixel stage.
TEST_F(EffectsTest, InstancedApplyUsesTheInstancedStageWithViewTimesProjection) {
  auto effect = Material(true);
  ASSERT_TRUE(effect->SupportsInstancing());
  EXPECT_EQ(effect->GetInstancedVertexShaderBytecode().Name(), "EffectInstanced.vert");
  const float4x4 world = float4x4::Translation({10, 0, 0});
  const float4x4 view = float4x4::LookAtRH({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  const float4x4 projection = float4x4::PerspectiveFovRH(1.0f, 1.5f, 0.1f, 100);
  effect->SetMatrices(world, view, projection);
  auto context = device->GetImmediateContext();
  // The instanced draw comes first and the plain one second, on the same effect. This shows that
  // ApplyInstanced does not overwrite the world kept by SetMatrices, which the second draw needs.
  effect->ApplyInstanced(*context);
  context->Draw(3, 0);
  effect->Apply(*context);
  context->Draw(3, 0);

  const auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u);
  const EffectConstants instanced = ConstantsOf(draws[0]);
  // The shader takes the world from the instance record, so the constants must hold the identity;
  // the translation by 10 would otherwise be applied on top of it.
  EXPECT_EQ(instanced.world, float4x4::Identity());
  EXPECT_EQ(instanced.worldViewProj, view * projection);
  EXPECT_EQ(instanced.worldInverseTranspose, float4x4::Identity());
  // The eye position depends on the view alone and is the same as in a plain draw.
  EXPECT_NEAR(instanced.eyePosition.z, 5, 1e-5);
  EXPECT_NE(draws[0].program.find("EffectInstanced.vert"), std::string::npos) << draws[0].program;
  EXPECT_NE(draws[0].program.find("Lambert.frag"), std::string::npos) << draws[0].program;
  EXPECT_EQ(ConstantsOf(draws[1]).worldViewProj, world * view * projection) << "the plain draw keeps its world";
  EXPECT_EQ(draws[1].program.find("EffectInstanced.vert"), std::string::npos);

  auto plain = Material(false);
  EXPECT_FALSE(plain->SupportsInstancing());
  // Without the third stage, both instanced calls throw std::logic_error; callers ask
  // SupportsInstancing first.
  EXPECT_THROW(plain->ApplyInstanced(*context), std::logic_error);
  EXPECT_THROW(plain->GetInstancedVertexShaderBytecode(), std::logic_error);
}

// The basic effect draws instanced where the device offers it.
TEST_F(EffectsTest, BasicEffectDrawsInstancedWhereTheDeviceOffersIt) {
  EXPECT_TRUE(BasicEffect(*device).SupportsInstancing());
  // Support is read from the device, so an effect made after this change reports none.
  device->SetInstancingSupported(false);
  EXPECT_FALSE(BasicEffect(*device).SupportsInstancing());
}

// A record turns normals by the inverse transpose: a turned, unevenly
// scaled surface keeps its normal square to its tangents.
TEST(InstanceRecordTest, HoldsTheWorldAndTheTurnOfItsNormals) {
  const auto turn = math::quaternion::RotationRollPitchYaw(0.4f, 1.1f, -0.3f);
  // The scale differs by axis (2, 0.5 and 3). Under an even scale the plain world matrix would
  // keep normals square to tangents too, and the test could not tell the two apart.
  const float4x4 world = float4x4::AffineTransformation({2, 0.5f, 3}, {0, 0, 0}, turn, {7, 8, 9});
  const InstanceRecord record = InstanceRecord::Of(world);
  EXPECT_EQ(record.world, world);
  const math::float3 normal = math::Normalize(math::float3{1, 2, 3});
  // A cross product is square to both its inputs, so normal and tangent start with a dot product
  // of 0.
  const math::float3 tangent = math::Normalize(math::Cross(normal, {0, 0, 1}));
  // Multiplies a row vector by three rows and leaves out the fourth, the translation, because
  // directions do not move with position.
  const auto turned = [](math::float3 v, const math::float4 rows[3]) {
    return math::float3{v.x * rows[0].x + v.y * rows[1].x + v.z * rows[2].x,
                        v.x * rows[0].y + v.y * rows[1].y + v.z * rows[2].y,
                        v.x * rows[0].z + v.y * rows[1].z + v.z * rows[2].z};
  };
  const math::float4 worldRows[3] = {world.Row(0), world.Row(1), world.Row(2)};
  // The normal goes through the record's rows and the tangent through the world's. With the
  // world's rows for both, the uneven scale would in general tilt the normal off the surface.
  EXPECT_NEAR(math::Dot(turned(normal, record.normalRows), turned(tangent, worldRows)), 0, 1e-5f);
  // 64 bytes of world matrix and three rows of 16 for the normals.
  EXPECT_EQ(sizeof(InstanceRecord), 112u);
  std::size_t bytes = 0;
  for (const InputElement& element : InstanceRecordElements()) {
    EXPECT_EQ(element.inputSlot, kInstanceSlot);
    bytes += SizeOf(element.format);
  }
  // The element sizes add up to the whole record, so the layout declared to the device covers it
  // with no bytes over. A field added to the record needs an element as well.
  EXPECT_EQ(bytes, sizeof(InstanceRecord));
}

TEST_F(EffectsTest, DefaultLightingLightsFromAboveWithAmbient) {
  BasicEffect effect(*device);
  effect.EnableDefaultLighting();
  EffectConstants constants = effect.Constants();
  EXPECT_EQ(constants.flags[2], 1);
  EXPECT_LT(constants.lightDirection[0].y, 0);  // the key light shines downwards
  // The second light's direction must have length 1; shading by dot product would otherwise scale
  // its brightness.
  EXPECT_NEAR(math::Length(math::XYZ(constants.lightDirection[1])), 1, 1e-5);
  EXPECT_GT(constants.ambientColor.x, 0);
  // Lighting can be turned off again after the defaults were set, and the flag follows.
  effect.SetLightingEnabled(false);
  EXPECT_EQ(effect.Constants().flags[2], 0);
}

TEST(CommonStatesTest, NamedStatesMeanWhatTheirNamesSay) {
  EXPECT_FALSE(CommonStates::OpaqueDesc().enable);
  // A source factor of One expects colours already multiplied by alpha; the non-premultiplied
  // state multiplies while blending. At alpha 0.25, a source of 1.0 adds 1.0 in the first and 0.25
  // in the second.
  EXPECT_EQ(CommonStates::AlphaBlendDesc().src, Blend::One);
  EXPECT_EQ(CommonStates::AlphaBlendDesc().dest, Blend::InvSrcAlpha);
  EXPECT_EQ(CommonStates::NonPremultipliedDesc().src, Blend::SrcAlpha);
  EXPECT_EQ(CommonStates::NonPremultipliedDesc().dest, Blend::InvSrcAlpha);
  EXPECT_FALSE(CommonStates::DepthNoneDesc().depthEnable);
  EXPECT_TRUE(CommonStates::DepthDefaultDesc().depthWrite);
  // Reading tests against the depth buffer without changing it, so surfaces drawn this way do not
  // hide later ones.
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
  // Building the set creates no samplers; the first request does.
  EXPECT_TRUE(device->CallsNamed("CreateSamplerState").empty());
  SamplerState* first = states.LinearWrap();
  // The second request returns the same pointer, and the count below confirms that no other
  // sampler was made.
  EXPECT_EQ(states.LinearWrap(), first);
  EXPECT_EQ(device->CallsNamed("CreateSamplerState").size(), 1u);
  EXPECT_EQ(states.Wireframe()->Desc().fill, FillMode::Wireframe);
}

}  // namespace
}  // namespace platform::gfx
