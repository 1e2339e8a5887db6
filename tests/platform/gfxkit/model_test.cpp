/*
 * Builds small mesh parts on a null device and reads back the draws it records, so drawing order,
 * bound states, matrices and instancing can be checked without a GPU. The fixture makes parts
 * whose index count serves as their fingerprint: a test gives its parts different counts, draws a
 * mesh or model, then recognises them in the recorded calls. A mesh is drawn one pass at a time,
 * opaque or alpha, with its states set beforehand, while a model goes through both passes itself.
 * Several tests end by asking the device for recorded misuses, which must be none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/asset_objects.h"
#include "platform/gfxkit/model.h"

namespace platform::gfx {
namespace {

using math::float4x4;

class ModelTest : public ::testing::Test {
 protected:
  // Makes a drawable part of three zeroed vertices, 52 bytes apart. The indices are zero as well,
  // so a part with 9 indices still refers to nothing beyond vertex 0.
  std::shared_ptr<ModelMeshPart> Part(bool alpha, std::uint32_t indexCount) {
    auto part = std::make_shared<ModelMeshPart>();
    std::vector<std::uint8_t> vertices(52 * 3);
    std::vector<std::uint16_t> indices(indexCount);
    part->vertexBuffer = device->CreateBuffer({vertices.size(), BufferKind::Vertex, false}, vertices.data());
    // Indices are 16 bits wide, hence two bytes apiece, which matches the R16_UINT format expected
    // of the recorded draw.
    part->indexBuffer = device->CreateBuffer({indices.size() * 2, BufferKind::Index, false}, indices.data());
    part->effect = std::make_shared<BasicEffect>(*device);
    const InputElement elements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT}};
    part->inputLayout = device->CreateInputLayout(elements, 1, part->effect->GetVertexShaderBytecode());
    part->indexCount = indexCount;
    part->vertexStride = 52;
    part->isAlpha = alpha;
    return part;
  }

  // Members are initialised in the order they are declared, so the device must stay first: the
  // context and the states are both made from it.
  std::shared_ptr<NullDevice> device = CreateNullDevice();
  std::shared_ptr<DeviceContext> context = device->GetImmediateContext();
  CommonStates states{device};
};

TEST_F(ModelTest, MeshDrawsOnlyThePartsOfThePassWithTheMatrices) {
  ModelMesh mesh;
  // The alpha part sits between the opaque ones, so plain list order would record 3, 6, 9. Two
  // passes, opaque then alpha, give 3, 9, 6.
  mesh.meshParts = {Part(false, 3), Part(true, 6), Part(false, 9)};
  float4x4 world = float4x4::Translation({1, 2, 3});
  mesh.Draw(*context, world, float4x4::Identity(), float4x4::Identity(), false);
  mesh.Draw(*context, world, float4x4::Identity(), float4x4::Identity(), true);
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].call, "DrawIndexed(3, 0, 0)");
  EXPECT_EQ(draws[1].call, "DrawIndexed(9, 0, 0)");
  EXPECT_EQ(draws[2].call, "DrawIndexed(6, 0, 0)");
  EffectConstants constants;
  // The constants are recorded as raw bytes and copied into the struct to be read. Draw 1 is the
  // second opaque part, which shows that the matrices reach parts after the first.
  std::memcpy(&constants, draws[1].constants.data(), sizeof constants);
  EXPECT_EQ(constants.world, world);
  EXPECT_EQ(draws[0].stride, 52u);
  EXPECT_EQ(draws[0].indexFormat, IndexFormat::R16_UINT);
  EXPECT_TRUE(device->Misuses().empty());
}

TEST_F(ModelTest, PrepareForRenderingPicksBlendDepthCullingAndSamplers) {
  ModelMesh mesh;
  mesh.meshParts = {Part(false, 3), Part(true, 3)};
  struct Case {
    bool alpha, wireframe, ccw, pmalpha;
    BlendDesc blend;
    DepthStencilDesc depth;
    RasterizerDesc rasterizer;
  };
  // The flags come in the order alpha, wireframe, ccw, pmalpha. Alpha with pmalpha expects
  // AlphaBlend, and without it NonPremultiplied; both read depth without the default state.
  // Wireframe takes the place of the culling state even though ccw is true.
  const Case cases[] = {
      {false, false, true, true, CommonStates::OpaqueDesc(), CommonStates::DepthDefaultDesc(),
       CommonStates::CullCounterClockwiseDesc()},
      {true, false, true, true, CommonStates::AlphaBlendDesc(), CommonStates::DepthReadDesc(),
       CommonStates::CullCounterClockwiseDesc()},
      {true, false, false, false, CommonStates::NonPremultipliedDesc(), CommonStates::DepthReadDesc(),
       CommonStates::CullClockwiseDesc()},
      {false, true, true, true, CommonStates::OpaqueDesc(), CommonStates::DepthDefaultDesc(),
       CommonStates::WireframeDesc()},
  };
  for (const Case& c : cases) {
    // Earlier draws are dropped because the mesh has one part per pass, so exactly one record must
    // remain for the case at hand.
    device->ClearDraws();
    mesh.ccw = c.ccw;
    mesh.pmalpha = c.pmalpha;
    mesh.PrepareForRendering(*context, states, c.alpha, c.wireframe);
    mesh.Draw(*context, float4x4::Identity(), float4x4::Identity(), float4x4::Identity(), c.alpha);
    auto draws = device->Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Describe(draws[0].blend), Describe(c.blend));
    EXPECT_EQ(Describe(draws[0].depth), Describe(c.depth));
    EXPECT_EQ(Describe(draws[0].rasterizer), Describe(c.rasterizer));
    // Both sampler slots must hold the same sampler. Two unset slots would also be equal, so the
    // next check rules out "null".
    EXPECT_EQ(draws[0].samplers[0], draws[0].samplers[1]);
    EXPECT_NE(draws[0].samplers[0], "null");
  }
}

TEST_F(ModelTest, ModelDrawsEveryOpaquePartBeforeAnyAlphaPart) {
  Model model;
  for (int i = 0; i < 2; ++i) {
    auto mesh = std::make_shared<ModelMesh>();
    // The alpha part comes first in both meshes. Finishing one mesh before the next would give 3,
    // 6, 3, 6 indices, while the model must give 3, 3, 6, 6.
    mesh->meshParts = {Part(true, 6), Part(false, 3)};
    model.meshes.push_back(mesh);
  }
  model.Draw(*context, states, float4x4::Identity(), float4x4::Identity(), float4x4::Identity(), true);
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[i].count, i < 2 ? 3u : 6u);
    EXPECT_EQ(draws[i].rasterizer.fill, FillMode::Wireframe);
  }
}

// A part of the mesh vertex draws instanced: its buffers, the instanced
// layout and the records from its first instance on.
TEST_F(ModelTest, PartDrawsInstancedFromTheRecordOfItsFirstInstance) {
  auto part = Part(false, 6);
  EXPECT_FALSE(part->CanDrawInstanced()) << "no vertex declaration";
  // The vertex declaration is the one thing the part still lacked: with it set, the same part and
  // effect can be drawn instanced.
  part->vbDecl = std::make_shared<const std::vector<InputElement>>(MeshVertexInputElements());
  ASSERT_TRUE(part->CanDrawInstanced());
  const std::vector<InputElement> elements = InstancedLayoutElements(*part);
  ASSERT_EQ(elements.size(), 12u);
  auto layout =
      device->CreateInputLayout(elements.data(), elements.size(), part->effect->GetInstancedVertexShaderBytecode());
  EXPECT_EQ(layout->Stride(kInstanceSlot), sizeof(InstanceRecord));
  // Room for five records: drawing 3 instances from record 2 on uses records 2, 3 and 4 and ends
  // exactly at the end of the buffer.
  auto records = device->CreateBuffer({5 * sizeof(InstanceRecord), BufferKind::Vertex, true}, nullptr);
  part->DrawInstanced(*context, *layout, *records, 2, 3);

  const auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].call, "DrawIndexedInstanced(6, 3, 0, 0)");
  // The first instance arrives as a byte offset of two records into the instance buffer, while the
  // trailing arguments of the draw call stay 0.
  EXPECT_EQ(draws[0].instanceOffset, 2 * sizeof(InstanceRecord));
  EXPECT_EQ(draws[0].instanceStride, sizeof(InstanceRecord));
  EXPECT_NE(draws[0].program.find("EffectInstanced.vert"), std::string::npos) << draws[0].program;
  EXPECT_TRUE(device->Misuses().empty()) << device->Misuses()[0];

  ModelMesh mesh;
  // The mesh answers for one pass at a time, so an alpha part without a declaration does not stop
  // the opaque pass from being instanced.
  mesh.meshParts = {part, Part(true, 3)};
  EXPECT_TRUE(mesh.CanDrawInstanced(false));
  EXPECT_FALSE(mesh.CanDrawInstanced(true)) << "the alpha part has no vertex declaration";
  // Support is switched off before the new effect is made, so this effect comes without an
  // instanced variant. The part keeps its vertex declaration, which leaves the effect as the
  // reason for the refusal.
  device->SetInstancingSupported(false);
  part->effect = std::make_shared<BasicEffect>(*device);
  EXPECT_FALSE(part->CanDrawInstanced()) << "an effect without instancing";
  EXPECT_THROW(part->DrawInstanced(*context, *layout, *records, 0, 1), std::logic_error);
}

}  // namespace
}  // namespace platform::gfx
