/*
 * Holds an effect's state on the CPU and puts it on a context when a draw needs it. Setters only
 * change fields; Apply builds the constants from them with the current matrices, and Bind uploads
 * the block and sets program, constant buffer and textures. A setter therefore has to run before
 * the Apply whose draw it is meant for. The instanced path shares the pixel stage and Bind but
 * takes each world from an InstanceRecord in the per-instance buffer.
 */
#include "platform/gfxkit/effects.h"

#include <stdexcept>
#include <utility>

#include "platform/gfxkit/shader_sources.h"

namespace platform::gfx {
namespace {

using math::float3;
using math::float4;

float4 Colour(float3 rgb, float w = 0) { return {rgb.x, rgb.y, rgb.z, w}; }

float4 Direction(float3 direction) {
  float3 unit = math::Normalize(direction);
  return {unit.x, unit.y, unit.z, 0};
}

std::shared_ptr<Shader> RequireStage(std::shared_ptr<Shader> stage, const char* which) {
  if (!stage) throw std::invalid_argument(std::string("an effect needs a ") + which + " stage");
  return stage;
}

}  // namespace

Effect::~Effect() = default;

void Effect::ApplyInstanced(DeviceContext&) { throw std::logic_error("this effect does not draw instanced"); }

Shader& Effect::GetInstancedVertexShaderBytecode() { throw std::logic_error("this effect does not draw instanced"); }

InstanceRecord InstanceRecord::Of(const math::float4x4& world) {
  InstanceRecord record;
  record.world = world;
  // Normals need the inverse transpose to stay perpendicular under uneven scale: with x doubled,
  // normal (1, 1, 0) becomes (0.5, 1, 0), still at right angles to the edge (1, -1, 0), now (2,
  // -1, 0). Only x, y and z of the rows matter for normals; a world moved by 5 along x leaves -5
  // in the w of row 0.
  const math::float4x4 normals = math::Transpose(math::Inverse(world));
  for (int row = 0; row < 3; ++row) record.normalRows[row] = normals.Row(row);
  return record;
}

// The order must follow InstanceRecord: four world rows, then three normal rows, 7 x 16 = 112
// bytes. The list is built on the first call and lives until the program ends, so the reference
// stays valid.
const std::vector<InputElement>& InstanceRecordElements() {
  static const std::vector<InputElement> elements = {
      {"INSTANCE_WORLD", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
      {"INSTANCE_WORLD", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
      {"INSTANCE_WORLD", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
      {"INSTANCE_WORLD", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
      {"INSTANCE_NORMAL", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
      {"INSTANCE_NORMAL", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
      {"INSTANCE_NORMAL", VertexFormat::R32G32B32A32_FLOAT, kInstanceSlot},
  };
  return elements;
}

void Effect::SetMatrices(const math::float4x4& world, const math::float4x4& view, const math::float4x4& projection) {
  SetWorld(world);
  SetView(view);
  SetProjection(projection);
}

ShaderEffect::ShaderEffect(Device& device, std::shared_ptr<Shader> vertexStage, std::shared_ptr<Shader> pixelStage,
                           int textureSlots, std::shared_ptr<Shader> instancedVertexStage)
    : vertexStage_(RequireStage(std::move(vertexStage), "vertex")),
      instancedVertexStage_(std::move(instancedVertexStage)),
      textureSlots_(textureSlots) {
  RequireStage(pixelStage, "pixel");
  program_ = device.CreateShaderProgram(*vertexStage_, *pixelStage);
  if (instancedVertexStage_) instancedProgram_ = device.CreateShaderProgram(*instancedVertexStage_, *pixelStage);
  constantBuffer_ = device.CreateBuffer({sizeof(EffectConstants), BufferKind::Constant, true}, nullptr);
}

Shader& ShaderEffect::GetInstancedVertexShaderBytecode() {
  if (!instancedVertexStage_) return Effect::GetInstancedVertexShaderBytecode();
  return *instancedVertexStage_;
}

void ShaderEffect::SetTexture(int slot, std::shared_ptr<ShaderResourceView> texture) {
  if (slot < 0 || slot >= textureSlots_) throw std::out_of_range("whichTexture parameter out of range");
  textures_[slot] = std::move(texture);
}

const std::shared_ptr<ShaderResourceView>& ShaderEffect::Texture(int slot) const {
  if (slot < 0 || slot >= textureSlots_) throw std::out_of_range("whichTexture parameter out of range");
  return textures_[slot];
}

// Directions point the way the light travels, hence the negative y of the light from above. The
// ambient light is kept outside constants_, because Constants still has to multiply it by the
// material's ambient colour.
void ShaderEffect::EnableDefaultLighting() {
  // A warm key light from above, a cool fill from the side and a faint bounce from below.
  constants_.lightDirection[0] = Direction({-0.4f, -0.8f, 0.45f});
  constants_.lightDiffuseColor[0] = {0.9f, 0.86f, 0.78f, 0};
  constants_.lightSpecularColor[0] = {0.6f, 0.6f, 0.55f, 0};
  constants_.lightDirection[1] = Direction({0.7f, -0.3f, -0.6f});
  constants_.lightDiffuseColor[1] = {0.3f, 0.33f, 0.42f, 0};
  constants_.lightSpecularColor[1] = {0.1f, 0.1f, 0.12f, 0};
  constants_.lightDirection[2] = Direction({0.1f, 0.95f, 0.2f});
  constants_.lightDiffuseColor[2] = {0.12f, 0.11f, 0.1f, 0};
  constants_.lightSpecularColor[2] = {0, 0, 0, 0};
  ambientLight_ = {0.22f, 0.22f, 0.25f};
  constants_.flags[2] = 1;
}

// Alpha lives in w and survives a colour change: after SetAlpha(0.5), setting (1, 0, 0) stores (1,
// 0, 0, 0.5). SetSpecularColor keeps the specular power in the same way.
void ShaderEffect::SetDiffuseColor(float3 color) { constants_.diffuseColor = Colour(color, constants_.diffuseColor.w); }
void ShaderEffect::SetAmbientColor(float3 color) { ambientMaterial_ = color; }
void ShaderEffect::SetSpecularColor(float3 color) {
  constants_.specularColor = Colour(color, constants_.specularColor.w);
}
void ShaderEffect::SetEmissiveColor(float3 color) { constants_.emissiveColor = Colour(color); }

EffectConstants ShaderEffect::Constants() const {
  EffectConstants constants = constants_;
  constants.world = world_;
  // Row vectors meet the matrices from left to right, so world comes first and projection last.
  constants.worldViewProj = world_ * view_ * projection_;
  constants.worldInverseTranspose = math::Transpose(math::Inverse(world_));
  math::float4x4 camera = math::Inverse(view_);
  // The last row of the inverse view is the camera's place in the world: a view that moves points
  // by (0, 0, -5) puts the eye at (0, 0, 5).
  constants.eyePosition = {camera.m[3][0], camera.m[3][1], camera.m[3][2], 1};
  // Black until EnableDefaultLighting sets the light; a material ambient of 0.5 in each channel
  // then gives (0.11, 0.11, 0.125).
  constants.ambientColor = Colour(ambientMaterial_ * ambientLight_);
  return constants;
}

EffectConstants ShaderEffect::InstancedConstants() const {
  EffectConstants constants = Constants();
  constants.world = math::float4x4::Identity();
  constants.worldViewProj = view_ * projection_;
  constants.worldInverseTranspose = math::float4x4::Identity();
  return constants;
}

void ShaderEffect::Apply(DeviceContext& context) { Bind(context, Constants(), *program_); }

void ShaderEffect::ApplyInstanced(DeviceContext& context) {
  // The base version throws, so the line below never sees an empty program.
  if (!instancedProgram_) Effect::ApplyInstanced(context);
  Bind(context, InstancedConstants(), *instancedProgram_);
}

void ShaderEffect::Bind(DeviceContext& context, const EffectConstants& constants, ShaderProgram& program) {
  context.UpdateBuffer(*constantBuffer_, &constants, sizeof constants);
  context.SetShaderProgram(&program);
  context.SetConstantBuffer(constantBuffer_.get());
  // Starts as all nulls and is passed in full, so slots this effect lacks are unbound rather than
  // left with the previous effect's textures.
  std::array<ShaderResourceView*, kTextureSlots> views{};
  for (int slot = 0; slot < textureSlots_; ++slot) views[slot] = textures_[slot].get();
  context.PSSetShaderResources(0, kTextureSlots, views.data());
}

// Without instancing the last argument is null, which leaves instancedProgram_ empty and
// SupportsInstancing false.
BasicEffect::BasicEffect(Device& device)
    : ShaderEffect(device, device.CreateShader(ShaderStage::Vertex, shaders::EffectVertexStage(), "Effect.vert"),
                   device.CreateShader(ShaderStage::Pixel, shaders::MaterialPixelStage("Phong"), "Phong.frag"), 1,
                   device.SupportsInstancing() ? device.CreateShader(ShaderStage::Vertex,
                                                                     shaders::InstancedEffectVertexStage(),
                                                                     "EffectInstanced.vert")
                                               : nullptr) {}

MaterialEffect::MaterialEffect(Device& device, std::shared_ptr<Shader> vertexStage, std::shared_ptr<Shader> pixelStage,
                               std::shared_ptr<Shader> instancedVertexStage)
    : ShaderEffect(device, std::move(vertexStage), std::move(pixelStage), kTextureSlots,
                   std::move(instancedVertexStage)) {}

}  // namespace platform::gfx
