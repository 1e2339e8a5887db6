#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/effects.h"
#include "platform/gfxkit/filtered_context.h"
#include "platform/gfxkit/model.h"

namespace platform::gfx {
namespace {

using math::float4x4;

// Two meshes of three parts, each mesh of its own effect, made alike on a
// device, so that the objects of two recording devices bear the same names.
struct Scene {
  explicit Scene(const std::shared_ptr<NullDevice>& on) : device(on), states(on) {
    for (int i = 0; i < 2; ++i) effects.push_back(std::make_shared<BasicEffect>(*device));
    for (int m = 0; m < 2; ++m) {
      auto mesh = std::make_shared<ModelMesh>();
      mesh->ccw = m == 0;
      for (int p = 0; p < 3; ++p) mesh->meshParts.push_back(Part(*effects[static_cast<std::size_t>(m)], 3 + 3 * p));
      meshes.push_back(mesh);
    }
  }

  std::shared_ptr<ModelMeshPart> Part(Effect& effect, std::uint32_t indexCount) {
    auto part = std::make_shared<ModelMeshPart>();
    std::vector<std::uint8_t> vertices(52 * 6);
    std::vector<std::uint16_t> indices(indexCount);
    part->vertexBuffer = device->CreateBuffer({vertices.size(), BufferKind::Vertex, false}, vertices.data());
    part->indexBuffer = device->CreateBuffer({indices.size() * 2, BufferKind::Index, false}, indices.data());
    part->effect = std::shared_ptr<Effect>(&effect, [](Effect*) {});
    const InputElement elements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT}};
    part->inputLayout = device->CreateInputLayout(elements, 1, effect.GetVertexShaderBytecode());
    part->indexCount = indexCount;
    part->vertexStride = 52;
    return part;
  }

  // A frame as the game draws one: every mesh at a few places, some twice
  // at the same place, opaque then blended, a texture slot changed between.
  void Draw(DeviceContext& context) {
    const float4x4 view = float4x4::Translation({0, 0, -5});
    const float4x4 projection = float4x4::Identity();
    for (const bool alpha : {false, true}) {
      for (const float x : {0.0f, 0.0f, 1.0f, 2.0f, 2.0f}) {
        for (const auto& mesh : meshes) {
          mesh->PrepareForRendering(context, states, alpha, false);
          for (const auto& part : mesh->meshParts) part->isAlpha = alpha;
          mesh->Draw(context, float4x4::Translation({x, 0, 0}), view, projection, alpha);
        }
      }
      ShaderResourceView* none[1] = {nullptr};
      context.PSSetShaderResources(3, 1, none);
    }
  }

  std::shared_ptr<NullDevice> device;
  CommonStates states;
  std::vector<std::shared_ptr<BasicEffect>> effects;
  std::vector<std::shared_ptr<ModelMesh>> meshes;
};

// Everything a draw is made with, as the recording device saw it.
std::vector<std::string> Describe(const std::vector<NullDraw>& draws) {
  std::vector<std::string> lines;
  for (const NullDraw& draw : draws) {
    std::string line = draw.call + " " + draw.program + " " + draw.inputLayout + " " + draw.vertexBuffer + " " +
                       draw.indexBuffer + " " + draw.constantBuffer + " " + draw.blendState + " " +
                       draw.depthStencilState + " " + draw.rasterizerState + " " + std::to_string(draw.stride) +
                       " " + std::to_string(int(draw.topology));
    for (const std::string& texture : draw.textures) line += " " + texture;
    for (const std::string& sampler : draw.samplers) line += " " + sampler;
    line += " constants";
    for (const std::uint8_t byte : draw.constants) line += " " + std::to_string(byte);
    lines.push_back(line);
  }
  return lines;
}

// Through the filter a frame draws with exactly the states, buffers and
// constants it draws with directly, in far fewer calls.
TEST(FilteredContextTest, DrawsWhatTheDirectCallsDrawInFewerCalls) {
  auto direct = CreateNullDevice();
  auto filteredDevice = CreateNullDevice();
  Scene directScene(direct), filteredScene(filteredDevice);
  FilteredContext filtered(filteredDevice->GetImmediateContext());

  for (int frame = 0; frame < 2; ++frame) {
    directScene.Draw(*direct->GetImmediateContext());
    filtered.Forget();
    filteredScene.Draw(filtered);
  }
  const auto expected = Describe(direct->Draws());
  ASSERT_EQ(expected.size(), 2u * 2 * 5 * 2 * 3);
  EXPECT_EQ(Describe(filteredDevice->Draws()), expected);
  EXPECT_TRUE(filteredDevice->Misuses().empty());
  EXPECT_LT(filteredDevice->Calls().size() * 3, direct->Calls().size() * 2)
      << filteredDevice->Calls().size() << " calls against " << direct->Calls().size();
  // A mesh's parts at one place: their effect's constants are not sent for each.
  EXPECT_LT(filteredDevice->CallsNamed("UpdateBuffer").size(), direct->CallsNamed("UpdateBuffer").size());
}

// What the other context was told behind the filter's back is set again
// once the filter forgets; until then the filter cannot know.
TEST(FilteredContextTest, ForgettingPassesEveryBindingAgain) {
  auto device = CreateNullDevice();
  Scene scene(device);
  auto target = device->GetImmediateContext();
  FilteredContext filtered(target);
  scene.Draw(filtered);
  target->SetShaderProgram(nullptr);
  target->RSSetState(nullptr);

  device->ClearDraws();
  filtered.Forget();
  scene.Draw(filtered);
  for (const NullDraw& draw : device->Draws()) {
    EXPECT_NE(draw.program, "null") << draw.call;
    EXPECT_NE(draw.rasterizerState, "null") << draw.call;
  }
}

// The constants of a buffer are skipped only while it stays bound; bound
// anew (or other bytes), they are sent.
TEST(FilteredContextTest, ConstantsAreSkippedOnlyForTheBoundBufferGivenTheSameBytes) {
  auto device = CreateNullDevice();
  FilteredContext filtered(device->GetImmediateContext());
  auto first = device->CreateBuffer({16, BufferKind::Constant, true}, nullptr);
  auto second = device->CreateBuffer({16, BufferKind::Constant, true}, nullptr);
  const std::uint8_t bytes[16] = {1, 2, 3};
  const std::uint8_t other[16] = {4, 5, 6};
  struct Step {
    Buffer* bind;  // null: none bound this step
    const std::uint8_t* data;
    Buffer* update;
    bool sent;
  };
  const Step steps[] = {
      {first.get(), bytes, first.get(), true},    // bound, first bytes
      {nullptr, bytes, first.get(), false},       // the same again
      {nullptr, other, first.get(), true},        // other bytes
      {nullptr, other, second.get(), true},       // a buffer not bound
      {second.get(), other, first.get(), true},   // the first no longer bound
      {first.get(), other, first.get(), true},    // bound again: not trusted
      {nullptr, other, first.get(), false},
  };
  for (const Step& step : steps) {
    if (step.bind) filtered.SetConstantBuffer(step.bind);
    const std::size_t before = device->CallsNamed("UpdateBuffer").size();
    filtered.UpdateBuffer(*step.update, step.data, 16);
    EXPECT_EQ(device->CallsNamed("UpdateBuffer").size() - before, step.sent ? 1u : 0u)
        << "step " << (&step - steps);
  }
}

// Slots outside the range are refused by the context behind, as without the filter.
TEST(FilteredContextTest, SlotsOutOfRangeAreRefusedAsBefore) {
  auto device = CreateNullDevice();
  FilteredContext filtered(device->GetImmediateContext());
  ShaderResourceView* views[2] = {nullptr, nullptr};
  EXPECT_THROW(filtered.PSSetShaderResources(kShaderSlots - 1, 2, views), std::out_of_range);
  EXPECT_THROW(filtered.PSSetShaderResources(-1, 1, views), std::out_of_range);
  EXPECT_NO_THROW(filtered.PSSetShaderResources(kShaderSlots - 2, 2, views));
}

}  // namespace
}  // namespace platform::gfx
