/*
 * Draws small shapes into a 32 by 32 offscreen OpenGL target through the Device and DeviceContext
 * interfaces and reads pixels back to check the result. The fixture builds the target, a vertex
 * stage, a layout, an index buffer and a default program before a test body runs. Tests then swap
 * the program or bind states and call the draw helpers, which upload the vertices and bind what
 * the draw needs. States bound on the context stay in force for later draws in the same test, so
 * the order of draws and state changes matters. Expected colours encode the conventions under
 * test: winding, depth range, and top-left origins.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/opengl_device.h"
#include "tests/support/offscreen_gl.h"

namespace platform::gfx {
namespace {

using test_support::Rgba;

// Positions pass through as clip coordinates with w = 1, so a test's z value is not altered by any
// projection. Locations 0 to 2 follow the order of kElements.
constexpr const char* kVertexStage = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 1) in vec4 Color;
layout(location = 2) in vec2 TexCoord;
out vec4 color;
out vec2 texCoord;
void main() {
  gl_Position = vec4(Position, 1.0);
  color = Color;
  texCoord = TexCoord;
}
)";

constexpr const char* kColourStage = R"(#version 330 core
in vec4 color;
out vec4 FragColor;
void main() { FragColor = color; }
)";

// No test assigns Texture0. A sampler uniform starts at unit 0 in GLSL, and the tests bind their
// view and sampler at slot 0.
constexpr const char* kTextureStage = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D Texture0;
out vec4 FragColor;
void main() { FragColor = texture(Texture0, texCoord); }
)";

// Ignores the interpolated colour, so the output can come only from the block. One std140 vec4
// takes 16 bytes, the size of four floats.
constexpr const char* kConstantStage = R"(#version 330 core
layout(std140) uniform Constants { vec4 Tint; };
out vec4 FragColor;
void main() { FragColor = Tint; }
)";

// Uploaded byte for byte: 12 bytes of position, 4 of colour and 8 of texture coordinates, 24 in
// all. Member order must match kElements, which gives formats but no offsets.
struct Vertex {
  float x, y, z;
  std::uint8_t r, g, b, a;
  float u, v;
};

const InputElement kElements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT},
                                  {"COLOR", VertexFormat::R8G8B8A8_UNORM},
                                  {"TEXCOORD", VertexFormat::R32G32_FLOAT}};

// Corners in game order: top-left, top-right, bottom-left, bottom-right (y up in clip space).
std::vector<Vertex> Quad(float left, float top, float right, float bottom, float z, Rgba c) {
  auto at = [&](float x, float y, float u, float v) {
    return Vertex{x, y, z, std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), std::uint8_t(c[3]), u, v};
  };
  // v is 0 along the top edge and 1 along the bottom, so the first texture row belongs at the top
  // of the quad.
  return {at(left, top, 0, 0), at(right, top, 1, 0), at(left, bottom, 0, 1), at(right, bottom, 1, 1)};
}

class OpenGLPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A non-empty string is the reason video could not start. GTEST_SKIP returns from here, so the
    // pointers below stay null and the test body is not run.
    std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    screen = std::make_unique<test_support::OffscreenTarget>(kSize, kSize);
    device = screen->device;
    context = screen->context;
    // Must exist before the next two steps: the layout is created against this stage, and
    // UseProgram links with it.
    vertexStage = device->CreateShader(ShaderStage::Vertex, kVertexStage, "test.vert");
    layout = device->CreateInputLayout(kElements, 3, *vertexStage);
    UseProgram(kColourStage);
    // Both triangles run clockwise on screen, top-left, top-right, bottom-left and then
    // bottom-left, top-right, bottom-right, so back-face culling keeps the whole quad.
    std::uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    indexBuffer = device->CreateBuffer({sizeof indices, BufferKind::Index, false}, indices);
  }

  // Only replaces the stored program. It reaches the context at the next DrawQuad or DrawTriangle,
  // so call it before the draw it is meant for.
  void UseProgram(const char* pixelSource) {
    auto pixel = device->CreateShader(ShaderStage::Pixel, pixelSource, "test.frag");
    program = device->CreateShaderProgram(*vertexStage, *pixel);
  }

  // Draws the vertices as triangles (0,1,2) and (2,1,3) with whatever states are bound.
  void DrawQuad(const std::vector<Vertex>& vertices) {
    // The local owner goes when the function returns, so a later draw has to bind a vertex buffer
    // of its own, as both helpers do.
    auto buffer = device->CreateBuffer({vertices.size() * sizeof(Vertex), BufferKind::Vertex, false}, vertices.data());
    context->IASetInputLayout(layout.get());
    context->IASetVertexBuffer(buffer.get(), sizeof(Vertex), 0);
    context->IASetIndexBuffer(indexBuffer.get(), IndexFormat::R16_UINT, 0);
    context->IASetPrimitiveTopology(PrimitiveTopology::TriangleList);
    context->SetShaderProgram(program.get());
    context->DrawIndexed(6, 0, 0);
  }

  // Sets no topology and relies on the one already in force being a triangle list. Needs at least
  // three vertices, since the draw count is fixed.
  void DrawTriangle(const std::vector<Vertex>& vertices) {
    auto buffer = device->CreateBuffer({vertices.size() * sizeof(Vertex), BufferKind::Vertex, false}, vertices.data());
    context->IASetInputLayout(layout.get());
    context->IASetVertexBuffer(buffer.get(), sizeof(Vertex), 0);
    context->SetShaderProgram(program.get());
    context->Draw(3, 0);
  }

  // Coordinates count from the top-left corner, so Pixel(2, 2) is near the top of the screen.
  Rgba Pixel(int x, int y) { return screen->Pixel(x, y); }

  // One clip-space unit spans 16 pixels. The tests also halve and quarter this value, so keep it
  // divisible by four.
  static constexpr int kSize = 32;
  // Declared first, so the device goes before the video subsystem.
  test_support::SdlVideo video;
  // Members are destroyed in reverse order, so the buffer, layout, program and stage references
  // below are dropped before the context, the device and this target.
  std::unique_ptr<test_support::OffscreenTarget> screen;
  std::shared_ptr<Device> device;
  std::shared_ptr<DeviceContext> context;
  std::shared_ptr<Shader> vertexStage;
  std::shared_ptr<ShaderProgram> program;
  std::shared_ptr<InputLayout> layout;
  std::shared_ptr<Buffer> indexBuffer;
};

// Channels of 0 and 255 convert to exactly 0.0 and 1.0 and back, which permits exact comparison.
// Black doubles as the expected background where nothing was drawn.
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

TEST_F(OpenGLPipelineTest, ClockwiseOnScreenIsTheFrontFace) {
  // Top-left, top-right, bottom-left runs clockwise on screen: drawn with back faces culled.
  DrawTriangle({{-1, 1, 0.5f, 255, 0, 0, 255, 0, 0}, {1, 1, 0.5f, 255, 0, 0, 255, 0, 0}, {-1, -1, 0.5f, 255, 0, 0, 255, 0, 0}});
  EXPECT_EQ(Pixel(2, 2), kRed);
  // The same corners the other way round are culled.
  DrawTriangle({{1, -1, 0.5f, 0, 255, 0, 255, 0, 0}, {1, 1, 0.5f, 0, 255, 0, 255, 0, 0}, {-1, -1, 0.5f, 0, 255, 0, 255, 0, 0}});
  // Pixel (29, 29) lies in the bottom-right half, which the first triangle does not cover, so only
  // the second could have coloured it.
  EXPECT_EQ(Pixel(kSize - 3, kSize - 3), kBlack);

  // The last field makes counter-clockwise the front. Back faces are still culled, so the triangle
  // rejected above should now appear.
  auto frontCounterClockwise = device->CreateRasterizerState({FillMode::Solid, CullMode::Back, true});
  context->RSSetState(frontCounterClockwise.get());
  DrawTriangle({{1, -1, 0.5f, 0, 255, 0, 255, 0, 0}, {1, 1, 0.5f, 0, 255, 0, 255, 0, 0}, {-1, -1, 0.5f, 0, 255, 0, 255, 0, 0}});
  EXPECT_EQ(Pixel(kSize - 3, kSize - 3), kGreen);
}

TEST_F(OpenGLPipelineTest, DepthRunsFromZeroToOneAndNegativeDepthIsClipped) {
  // The far quad goes first, so red at 0.2 must win by being nearer. Green at 0.5 then has to
  // lose, although it is drawn last.
  DrawQuad(Quad(-1, 1, 1, -1, 0.8f, kGreen));
  DrawQuad(Quad(-1, 1, 1, -1, 0.2f, kRed));
  EXPECT_EQ(Pixel(16, 16), kRed);
  DrawQuad(Quad(-1, 1, 1, -1, 0.5f, kGreen));
  EXPECT_EQ(Pixel(16, 16), kRed);

  // With the comparison always passing, the depth test cannot reject a quad. Red surviving the
  // draw at -0.5 must therefore come from clipping; OpenGL's default volume, from -1 to 1, would
  // have let that quad through.
  auto always = device->CreateDepthStencilState({true, true, Comparison::AlwaysPass});
  context->OMSetDepthStencilState(always.get(), 0);
  // In front of the near plane: outside the volume in the game's convention.
  DrawQuad(Quad(-1, 1, 1, -1, -0.5f, kGreen));
  EXPECT_EQ(Pixel(16, 16), kRed);
  // The control case: the same state with a depth just inside the volume does draw.
  DrawQuad(Quad(-1, 1, 1, -1, 0.01f, kGreen));
  EXPECT_EQ(Pixel(16, 16), kGreen);
}

TEST_F(OpenGLPipelineTest, ScissorRectangleIsMeasuredFromTheTopLeft) {
  RasterizerDesc desc;
  desc.scissor = true;
  auto scissored = device->CreateRasterizerState(desc);
  context->RSSetState(scissored.get());
  // Covers columns 0 to 15 and rows 0 to 7. The probes are (2, 2) inside, (2, 10) below and (18,
  // 2) to the right. OpenGL's own scissor box is measured from the lower left, so the origin needs
  // converting.
  Rect rect{0, 0, kSize / 2, kSize / 4};
  context->RSSetScissorRects(1, &rect);
  DrawQuad(Quad(-1, 1, 1, -1, 0.5f, kRed));
  EXPECT_EQ(Pixel(2, 2), kRed);
  EXPECT_EQ(Pixel(2, kSize / 4 + 2), kBlack);
  EXPECT_EQ(Pixel(kSize / 2 + 2, 2), kBlack);
}

TEST_F(OpenGLPipelineTest, TextureRowZeroIsTheTopAndBlendingMixes) {
  // Top row red, bottom row green.
  std::uint8_t pixels[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  Texture2DDesc desc;
  desc.width = desc.height = 2;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.shaderResource = true;
  // The row pitch is 8 bytes: two texels of four bytes.
  SubresourceData data{pixels, 8};
  auto texture = device->CreateTexture2D(desc, &data);
  auto view = device->CreateShaderResourceView(*texture);
  // Point sampling keeps red and green from mixing, so the exact comparisons hold. Pixel row 4 has
  // v of about 0.14 and reads the first row; row 28 has about 0.89 and reads the second.
  auto point = device->CreateSamplerState({Filter::Point});
  ShaderResourceView* views[] = {view.get()};
  SamplerState* samplers[] = {point.get()};
  context->PSSetShaderResources(0, 1, views);
  context->PSSetSamplers(0, 1, samplers);
  UseProgram(kTextureStage);
  DrawQuad(Quad(-1, 1, 1, -1, 0.5f, kBlack));
  EXPECT_EQ(Pixel(4, 4), kRed);
  EXPECT_EQ(Pixel(4, kSize - 4), kGreen);

  BlendDesc blendDesc;
  blendDesc.enable = true;
  blendDesc.src = Blend::SrcAlpha;
  blendDesc.dest = Blend::InvSrcAlpha;
  auto blend = device->CreateBlendState(blendDesc);
  context->OMSetBlendState(blend.get(), nullptr, 0xFFFFFFFF);
  // The blended quad has the same depth as the textured one, so the depth test is turned off to
  // keep it from deciding the result.
  auto noDepth = device->CreateDepthStencilState({false, false});
  context->OMSetDepthStencilState(noDepth.get(), 0);
  UseProgram(kColourStage);
  DrawQuad(Quad(-1, 1, 1, -1, 0.5f, {0, 0, 255, 128}));
  Rgba mixed = Pixel(4, 4);
  // Alpha 128/255 is about 0.502: red keeps 255 * 0.498, about 127, and blue gains 255 * 0.502,
  // about 128. The tolerance absorbs rounding.
  EXPECT_NEAR(mixed[0], 127, 2);
  EXPECT_NEAR(mixed[2], 128, 2);
}

TEST_F(OpenGLPipelineTest, ConstantsReachTheUniformBlock) {
  float tint[4] = {0, 0, 1, 1};
  // Starts without data, so the blue expected below can come only from the UpdateBuffer call.
  auto constants = device->CreateBuffer({sizeof tint, BufferKind::Constant, true}, nullptr);
  context->UpdateBuffer(*constants, tint, sizeof tint);
  context->SetConstantBuffer(constants.get());
  UseProgram(kConstantStage);
  DrawQuad(Quad(-1, 1, 1, -1, 0.5f, kBlack));
  EXPECT_EQ(Pixel(16, 16), (Rgba{0, 0, 255, 255}));
}

TEST_F(OpenGLPipelineTest, CompileAndLinkErrorsNameTheFilesWithTheLog) {
  try {
    device->CreateShader(ShaderStage::Pixel, "void main() { undeclared = 1.0; }", "Broken.frag");
    // FAIL returns from the test rather than throwing, so the handler below does not catch it.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    std::string message = error.what();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file name.
    EXPECT_EQ(message.rfind("Broken.frag: ", 0), 0u) << message;
    EXPECT_NE(message.find("undeclared"), std::string::npos) << message;
  }
  // Declared but never defined: only the linker notices.
  auto pixel = device->CreateShader(ShaderStage::Pixel, "vec4 Helper(); out vec4 c; void main() { c = Helper(); }",
                                    "Odd.frag");
  try {
    device->CreateShaderProgram(*vertexStage, *pixel);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("test.vert with Odd.frag: "), std::string::npos) << error.what();
  }
}

TEST_F(OpenGLPipelineTest, ObjectsMadeOnAnotherThreadAreUsableOnTheContextsThread) {
  std::shared_ptr<Buffer> vertices;
  std::shared_ptr<ShaderProgram> textured;
  std::shared_ptr<ShaderResourceView> view;
  std::shared_ptr<SamplerState> sampler;
  std::shared_ptr<Shader> broken;
  // The worker fills the locals through references. The join below comes before their first use
  // here, so the two threads do not touch them at once.
  std::thread worker([&] {
    auto quad = Quad(-1, 1, 1, -1, 0.5f, kBlack);
    vertices = device->CreateBuffer({quad.size() * sizeof(Vertex), BufferKind::Vertex, false}, quad.data());
    auto pixel = device->CreateShader(ShaderStage::Pixel, kTextureStage, "worker.frag");
    auto vertex = device->CreateShader(ShaderStage::Vertex, kVertexStage, "worker.vert");
    textured = device->CreateShaderProgram(*vertex, *pixel);
    std::uint8_t green[] = {0, 255, 0, 255};
    Texture2DDesc desc;
    desc.width = desc.height = 1;
    desc.format = Format::R8G8B8A8_UNORM;
    desc.shaderResource = true;
    SubresourceData data{green, 4};
    // Only the view is kept. The texture's own pointer is a temporary, so the view has to keep the
    // texels available for the later draw.
    view = device->CreateShaderResourceView(*device->CreateTexture2D(desc, &data));
    sampler = device->CreateSamplerState({Filter::Point});
    // This must not throw here: an exception leaving the thread function would end the process
    // through std::terminate.
    broken = device->CreateShader(ShaderStage::Pixel, "void main() { nonsense; }", "late.frag");
  });
  worker.join();
  ShaderResourceView* views[] = {view.get()};
  SamplerState* samplers[] = {sampler.get()};
  context->PSSetShaderResources(0, 1, views);
  context->PSSetSamplers(0, 1, samplers);
  context->IASetInputLayout(layout.get());
  context->IASetVertexBuffer(vertices.get(), sizeof(Vertex), 0);
  context->IASetIndexBuffer(indexBuffer.get(), IndexFormat::R16_UINT, 0);
  context->SetShaderProgram(textured.get());
  context->DrawIndexed(6, 0, 0);
  EXPECT_EQ(Pixel(16, 16), kGreen);

  // A compile error of a stage made elsewhere shows at its first use here.
  try {
    device->CreateShaderProgram(*vertexStage, *broken);
    // Unlike FAIL, this records the failure and carries on, so the release check below still runs.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("late.frag: ", 0), 0u) << error.what();
  }
  // Released on another thread, deleted here without harm.
  std::thread([released = std::move(vertices)]() mutable { released.reset(); }).join();
  // Comes after the join, so the buffer reference has already been dropped on the other thread
  // when this call is made.
  context->Flush();
}

// Offset moves the quad in clip space and Tint replaces the vertex colour, so both position and
// colour show which record an instance read.
constexpr const char* kInstancedVertexStage = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 1) in vec4 Color;
layout(location = 2) in vec2 TexCoord;
layout(location = 3) in vec2 Offset;
layout(location = 4) in vec4 Tint;
out vec4 color;
void main() {
  gl_Position = vec4(Position.xy + Offset, Position.z, 1.0);
  color = Tint;
}
)";

// Per-instance elements advance once per instance, from the record the
// buffer offset names; a plain draw afterwards reads per-vertex data again.
TEST_F(OpenGLPipelineTest, InstancesReadTheirOwnRecordsFromTheInstanceBuffer) {
  ASSERT_TRUE(device->SupportsInstancing());
  // Twelve bytes, in the order of the OFFSET and TINT elements below.
  struct Record {
    float dx, dy;
    std::uint8_t r, g, b, a;
  };
  const InputElement elements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT},
                                   {"COLOR", VertexFormat::R8G8B8A8_UNORM},
                                   {"TEXCOORD", VertexFormat::R32G32_FLOAT},
                                   {"OFFSET", VertexFormat::R32G32_FLOAT, kInstanceSlot},
                                   {"TINT", VertexFormat::R8G8B8A8_UNORM, kInstanceSlot}};
  auto instancedStage = device->CreateShader(ShaderStage::Vertex, kInstancedVertexStage, "instanced.vert");
  auto instancedLayout = device->CreateInputLayout(elements, 5, *instancedStage);
  // Strides are counted per slot: 24 bytes for the vertex elements and 12 for the instance
  // elements, not 36 for both.
  EXPECT_EQ(instancedLayout->Stride(kVertexSlot), sizeof(Vertex));
  EXPECT_EQ(instancedLayout->Stride(kInstanceSlot), sizeof(Record));
  auto pixel = device->CreateShader(ShaderStage::Pixel, kColourStage, "colour.frag");
  auto instancedProgram = device->CreateShaderProgram(*instancedStage, *pixel);

  // A quarter-screen quad in the top-left quarter; the records move it to
  // the other quarters. The first record is skipped by the offset.
  const std::vector<Vertex> corner = Quad(-1, 1, 0, 0, 0.5f, kBlack);
  auto vertices = device->CreateBuffer({corner.size() * sizeof(Vertex), BufferKind::Vertex, false}, corner.data());
  // Clip-space y points up, so dy of -1 moves the quad down by 16 pixels. Red lands top-right,
  // green bottom-left and blue bottom-right.
  const Record records[] = {{0, 0, 255, 255, 255, 255}, {1, 0, 255, 0, 0, 255}, {0, -1, 0, 255, 0, 255},
                            {1, -1, 0, 0, 255, 255}};
  auto instances = device->CreateBuffer({sizeof records, BufferKind::Vertex, true}, nullptr);
  context->UpdateBuffer(*instances, records, sizeof records);
  context->IASetInputLayout(instancedLayout.get());
  context->IASetVertexBuffer(vertices.get(), sizeof(Vertex), 0);
  // The stride and the byte offset are both one record, so reading starts at the second of the
  // four.
  context->IASetInstanceBuffer(instances.get(), sizeof(Record), sizeof(Record));
  context->IASetIndexBuffer(indexBuffer.get(), IndexFormat::R16_UINT, 0);
  context->IASetPrimitiveTopology(PrimitiveTopology::TriangleList);
  context->SetShaderProgram(instancedProgram.get());
  context->DrawIndexedInstanced(6, 3, 0, 0);
  // The white first record has no offset and would paint this quarter if the buffer offset were
  // ignored.
  EXPECT_EQ(Pixel(8, 8), kBlack) << "the first record was not read";
  EXPECT_EQ(Pixel(kSize - 8, 8), kRed);
  EXPECT_EQ(Pixel(8, kSize - 8), kGreen);
  EXPECT_EQ(Pixel(kSize - 8, kSize - 8), (Rgba{0, 0, 255, 255}));

  // The plain layout and draw afterwards: every vertex its own colour.
  screen->Clear();
  // DrawQuad leaves the instance buffer bound, so the plain layout must take its colour from the
  // vertices regardless.
  DrawQuad(Quad(-1, 1, 0, 0, 0.5f, kGreen));
  EXPECT_EQ(Pixel(8, 8), kGreen);
  // This quarter was red before the clear. Black shows that the plain draw produced no shifted
  // copy here.
  EXPECT_EQ(Pixel(kSize - 8, 8), kBlack);
}

}  // namespace
}  // namespace platform::gfx
