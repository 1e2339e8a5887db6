/*
 * Checks the drawing side of the null device: shaders, input layouts, buffers, state objects and
 * draws. The fixture creates a small indexed mesh, BindGeometry binds it, and each draw stores a
 * snapshot of what is bound at that moment. Tests read the snapshots through Draws and the
 * complaints through Misuses. A faulty draw or binding is recorded and execution goes on, while
 * malformed requests throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/null_device.h"

namespace platform::gfx {
namespace {

// The order counts: offsets are derived from the sizes of the elements before, and tests address
// elements by index. The length 5 is written out where this array is passed.
const InputElement kMeshElements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT},
                                      {"NORMAL", VertexFormat::R32G32B32_FLOAT},
                                      {"TANGENT", VertexFormat::R32G32B32A32_FLOAT},
                                      {"COLOR", VertexFormat::R8G8B8A8_UNORM},
                                      {"TEXCOORD", VertexFormat::R32G32_FLOAT}};

class NullPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vertexStage = device->CreateShader(ShaderStage::Vertex, "void main() {}", "a.vert");
    pixelStage = device->CreateShader(ShaderStage::Pixel, "void main() {}", "a.frag");
    program = device->CreateShaderProgram(*vertexStage, *pixelStage);
    layout = device->CreateInputLayout(kMeshElements, 5, *vertexStage);
    std::uint16_t indices[] = {0, 1, 2};
    // Not updatable, so its contents must be given now; the array is needed only for this call.
    indexBuffer = device->CreateBuffer({sizeof indices, BufferKind::Index, false}, indices);
    // Room for three vertices of 52 bytes, 156 in all. It is updatable and may therefore be
    // created without data.
    vertexBuffer = device->CreateBuffer({52 * 3, BufferKind::Vertex, true}, nullptr);
    context = device->GetImmediateContext();
  }

  // Binds the layout, both buffers and the program, which a draw needs to count as complete. It
  // sets the plain mesh layout, so tests with another layout must bind theirs after this call.
  void BindGeometry() {
    context->IASetInputLayout(layout.get());
    context->IASetVertexBuffer(vertexBuffer.get(), 52, 0);
    context->IASetIndexBuffer(indexBuffer.get(), IndexFormat::R16_UINT, 0);
    context->SetShaderProgram(program.get());
  }

  std::shared_ptr<NullDevice> device = CreateNullDevice();
  std::shared_ptr<DeviceContext> context;
  std::shared_ptr<Shader> vertexStage, pixelStage;
  std::shared_ptr<ShaderProgram> program;
  std::shared_ptr<InputLayout> layout;
  std::shared_ptr<Buffer> indexBuffer, vertexBuffer;
};

// The sizes are 12, 12, 16, 4 and 8 bytes. Adding them up gives the offsets 0, 12, 24, 40 and 44
// and the stride 52, with no padding.
TEST_F(NullPipelineTest, MeshVertexLayoutIsPackedToFiftyTwoBytes) {
  const auto& elements = layout->Elements();
  ASSERT_EQ(elements.size(), 5u);
  std::vector<std::size_t> offsets;
  for (const auto& element : elements) offsets.push_back(element.offset);
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 12, 24, 40, 44}));
  EXPECT_EQ(layout->Stride(), 52u);
  EXPECT_EQ(elements[3].semantic, "COLOR");
}

// State, constants and textures change between the two draws, and the first record must keep its
// old values.
TEST_F(NullPipelineTest, DrawRecordsWhatWasBoundAtThatMoment) {
  BindGeometry();
  auto wireframe = device->CreateRasterizerState({FillMode::Wireframe, CullMode::Off});
  context->RSSetState(wireframe.get());
  auto constants = device->CreateBuffer({16, BufferKind::Constant, true}, nullptr);
  float first[4] = {1, 2, 3, 4};
  context->UpdateBuffer(*constants, first, sizeof first);
  context->SetConstantBuffer(constants.get());
  Texture2DDesc desc;
  desc.width = desc.height = 1;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.shaderResource = true;
  std::uint8_t pixel[4] = {};
  SubresourceData data{pixel, 4};
  // The texture has no handle of its own here and stays alive through the view.
  auto view = device->CreateShaderResourceView(*device->CreateTexture2D(desc, &data));
  ShaderResourceView* views[] = {nullptr, view.get()};
  // Fills slots 2 and 3 from the array, so slot 2 is explicitly empty and slot 3 holds the view.
  context->PSSetShaderResources(2, 2, views);
  context->DrawIndexed(3, 0, 0);
  float second[4] = {5, 6, 7, 8};
  // Overwrites the same buffer after the first draw. The first record still starts with 1, so a
  // draw has to copy the bytes and not refer to the buffer.
  context->UpdateBuffer(*constants, second, sizeof second);
  context->RSSetState(nullptr);
  context->DrawIndexed(3, 0, 0);

  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].call, "DrawIndexed(3, 0, 0)");
  EXPECT_EQ(draws[0].rasterizer.fill, FillMode::Wireframe);
  EXPECT_EQ(draws[0].textures[2], "null");
  // Found at position 0 means that the name starts with this text; the number after it is left
  // open.
  EXPECT_EQ(draws[0].textures[3].rfind("ShaderResourceView#", 0), 0u);
  float recorded[4];
  std::memcpy(recorded, draws[0].constants.data(), sizeof recorded);
  EXPECT_EQ(recorded[0], 1);
  EXPECT_EQ(draws[1].rasterizerState, "null");
  // Without a state object the default applies, which fills solid.
  EXPECT_EQ(draws[1].rasterizer.fill, FillMode::Solid);
  std::memcpy(recorded, draws[1].constants.data(), sizeof recorded);
  EXPECT_EQ(recorded[0], 5);
  // The full 156 bytes of the vertex buffer are recorded, though it was never given data.
  EXPECT_EQ(draws[0].vertices.size(), 156u);
  EXPECT_TRUE(device->Misuses().empty());
}

// The instanced layout: the mesh vertex, then a world matrix by rows per instance.
std::vector<InputElement> InstancedElements() {
  std::vector<InputElement> elements(std::begin(kMeshElements), std::end(kMeshElements));
  // Four rows of 16 bytes make a record of 64 bytes per instance. They follow the mesh elements at
  // indices 5 to 8.
  for (int row = 0; row < 4; ++row) elements.push_back({"INSTANCE", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot});
  return elements;
}

TEST_F(NullPipelineTest, PerInstanceElementsArePackedInTheirOwnSlot) {
  const std::vector<InputElement> elements = InstancedElements();
  auto instanced = device->CreateInputLayout(elements.data(), elements.size(), *vertexStage);
  EXPECT_EQ(instanced->Stride(kVertexSlot), 52u);
  EXPECT_EQ(instanced->Stride(kInstanceSlot), 64u);
  EXPECT_TRUE(instanced->HasInstanceElements());
  EXPECT_FALSE(layout->HasInstanceElements());
  // Offsets start again at 0 in the second slot and do not continue from the mesh's 52; the fourth
  // row lies at 3 * 16 = 48.
  EXPECT_EQ(instanced->Elements()[5].offset, 0u);
  EXPECT_EQ(instanced->Elements()[8].offset, 48u);
  const InputElement badSlot[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT, 2}};
  EXPECT_THROW(device->CreateInputLayout(badSlot, 1, *vertexStage), std::runtime_error);
}

// An instanced draw records its instance count, buffer and the records it
// read from the offset on, so tests see where each instance went.
TEST_F(NullPipelineTest, InstancedDrawRecordsTheRecordsItRead) {
  ASSERT_TRUE(device->SupportsInstancing());
  const std::vector<InputElement> elements = InstancedElements();
  auto instanced = device->CreateInputLayout(elements.data(), elements.size(), *vertexStage);
  // Three records of 16 floats, numbered through, so the first float of record n is 16 * n and
  // shows where reading began.
  std::vector<float> records(3 * 16);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = float(i);
  auto instances = device->CreateBuffer({records.size() * sizeof(float), BufferKind::Vertex, true}, nullptr);
  context->UpdateBuffer(*instances, records.data(), records.size() * sizeof(float));
  BindGeometry();
  // Replaces the plain layout that BindGeometry has just set.
  context->IASetInputLayout(instanced.get());
  // Stride 64 and offset 64 skip the first record. Two instances then read 128 bytes, the rest of
  // the buffer.
  context->IASetInstanceBuffer(instances.get(), 64, 64);
  context->DrawIndexedInstanced(3, 2, 0, 0);
  // The instance buffer stays bound, but a plain draw with the plain layout ignores it and counts
  // one instance.
  context->IASetInputLayout(layout.get());
  context->DrawIndexed(3, 0, 0);

  const auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].call, "DrawIndexedInstanced(3, 2, 0, 0)");
  EXPECT_EQ(draws[0].instances, 2u);
  EXPECT_EQ(draws[0].instanceStride, 64u);
  EXPECT_EQ(draws[0].instanceOffset, 64u);
  ASSERT_EQ(draws[0].instanceData.size(), 128u);
  float first;
  std::memcpy(&first, draws[0].instanceData.data(), sizeof first);
  EXPECT_EQ(first, 16.0f) << "read from the second record on";
  EXPECT_EQ(draws[1].instances, 1u);
  EXPECT_TRUE(device->Misuses().empty());
  EXPECT_EQ(device->CallsNamed("IASetInstanceBuffer").size(), 1u);
}

// Each of the four draws breaks one rule and adds exactly one entry, so the entries can be checked
// by position.
TEST_F(NullPipelineTest, InstancedDrawsWithoutRecordsOrSupportAreMisuse) {
  const std::vector<InputElement> elements = InstancedElements();
  auto instanced = device->CreateInputLayout(elements.data(), elements.size(), *vertexStage);
  auto instances = device->CreateBuffer({128, BufferKind::Vertex, true}, nullptr);
  BindGeometry();
  context->IASetInputLayout(instanced.get());
  context->DrawIndexedInstanced(3, 2, 0, 0);  // no instance buffer
  context->IASetInstanceBuffer(instances.get(), 64, 64);
  // The buffer has 128 bytes. From offset 64 only one record remains, while two instances ask for
  // two.
  context->DrawIndexedInstanced(3, 2, 0, 0);  // one record past the end
  context->IASetInstanceBuffer(instances.get(), 32, 0);
  context->DrawIndexedInstanced(3, 2, 0, 0);  // records shorter than the elements
  device->SetInstancingSupported(false);
  EXPECT_FALSE(device->SupportsInstancing());
  // Stride and offset are right this time, which leaves the lack of support as the only complaint.
  context->IASetInstanceBuffer(instances.get(), 64, 0);
  context->DrawIndexedInstanced(3, 2, 0, 0);
  EXPECT_THROW(device->CreateInputLayout(elements.data(), elements.size(), *vertexStage), std::runtime_error);

  const auto misuses = device->Misuses();
  ASSERT_EQ(misuses.size(), 4u);
  EXPECT_NE(misuses[0].find("no instance buffer"), std::string::npos) << misuses[0];
  EXPECT_NE(misuses[1].find("reads past the end"), std::string::npos) << misuses[1];
  EXPECT_NE(misuses[2].find("shorter than the layout"), std::string::npos) << misuses[2];
  EXPECT_NE(misuses[3].find("offers no instanced drawing"), std::string::npos) << misuses[3];
}

TEST_F(NullPipelineTest, ForeignReleasedAndIncompleteBindingsAreMisuse) {
  auto other = CreateNullDevice();
  auto foreign = other->CreateBlendState({});
  context->OMSetBlendState(foreign.get(), nullptr, 0xFFFFFFFF);
  context->IASetVertexBuffer(indexBuffer.get(), 2, 0);
  // This draw alone adds two entries, one for the missing program and one for the incomplete
  // input. Together with the two bad bindings that makes four.
  context->DrawIndexed(3, 0, 0);
  auto misuses = device->Misuses();
  ASSERT_EQ(misuses.size(), 4u);
  EXPECT_NE(misuses[0].find("OMSetBlendState"), std::string::npos);
  EXPECT_NE(misuses[1].find("is not a vertex buffer"), std::string::npos);
  EXPECT_NE(misuses[2].find("no shader program"), std::string::npos);
  EXPECT_NE(misuses[3].find("input assembly incomplete"), std::string::npos);
}

TEST_F(NullPipelineTest, BadRequestsAreRefused) {
  // The start slot is within range, but two slots from there run past the end. Slots are checked
  // before the array is read, so null can be passed.
  EXPECT_THROW(context->PSSetSamplers(15, 2, nullptr), std::out_of_range);
  EXPECT_THROW(context->PSSetShaderResources(-1, 1, nullptr), std::out_of_range);
  std::uint8_t bytes[200] = {};
  // Refused for the buffer's kind and not its size, since 2 bytes would fit.
  EXPECT_THROW(context->UpdateBuffer(*indexBuffer, bytes, 2), std::invalid_argument);
  // One byte more than the 156 the buffer holds; the source array is larger, so only the target's
  // size is at issue.
  EXPECT_THROW(context->UpdateBuffer(*vertexBuffer, bytes, 157), std::invalid_argument);
  // A buffer that can't be updated later and gets no data now would never have contents.
  EXPECT_THROW(device->CreateBuffer({16, BufferKind::Vertex, false}, nullptr), std::runtime_error);
  // Constant buffers come in multiples of 16 bytes, and 20 is none.
  EXPECT_THROW(device->CreateBuffer({20, BufferKind::Constant, true}, nullptr), std::runtime_error);
  EXPECT_THROW(device->CreateShaderProgram(*pixelStage, *vertexStage), std::runtime_error);
  EXPECT_THROW(device->CreateInputLayout(kMeshElements, 5, *pixelStage), std::runtime_error);
  EXPECT_THROW(device->CreateShader(ShaderStage::Pixel, "", "empty.frag"), std::runtime_error);
  DepthStencilDesc stencil;
  stencil.stencilEnable = true;
  EXPECT_THROW(device->CreateDepthStencilState(stencil), std::runtime_error);
  Texture2DDesc desc;
  desc.width = desc.height = 4;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.shaderResource = true;
  // A row of four pixels at 4 bytes each takes 16 bytes, so a pitch of 12 is too short.
  SubresourceData shortRows{bytes, 12};
  EXPECT_THROW(device->CreateTexture2D(desc, &shortRows), std::runtime_error);
  // Creating the texture is still fine without this flag; only a shader view of it is refused.
  desc.shaderResource = false;
  auto plain = device->CreateTexture2D(desc);
  EXPECT_THROW(device->CreateShaderResourceView(*plain), std::runtime_error);
}

}  // namespace
}  // namespace platform::gfx
