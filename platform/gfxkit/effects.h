#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfxkit/effect_constants.h"
#include "platform/math/matrix.h"

namespace platform::gfx {

// What a mesh part is drawn with: a shader program, its constants and textures.
class Effect {
 public:
  static constexpr int kTextureSlots = 8;

  virtual ~Effect();
  // Binds program, constants and textures on the context.
  virtual void Apply(DeviceContext& context) = 0;
  // The vertex stage that input layouts for this effect are made against.
  virtual Shader& GetVertexShaderBytecode() = 0;

  // Whether the effect draws instances placed by per-instance records
  // (InstanceRecord) in one draw.
  virtual bool SupportsInstancing() const { return false; }
  // As Apply for an instanced draw: the instanced vertex stage with the
  // effect's pixel stage; the view and projection as set, the world of each
  // instance from its record. Throws std::logic_error without instancing.
  virtual void ApplyInstanced(DeviceContext& context);
  // The vertex stage instanced input layouts are made against; throws
  // std::logic_error without instancing.
  virtual Shader& GetInstancedVertexShaderBytecode();

  virtual void SetWorld(const math::float4x4&) = 0;
  virtual void SetView(const math::float4x4&) = 0;
  virtual void SetProjection(const math::float4x4&) = 0;
  void SetMatrices(const math::float4x4& world, const math::float4x4& view, const math::float4x4& projection);

  // Throws std::out_of_range("whichTexture parameter out of range") for a slot
  // the effect does not have.
  virtual void SetTexture(int slot, std::shared_ptr<ShaderResourceView> texture) = 0;
  virtual void SetTextureEnabled(bool enabled) = 0;
  virtual void SetVertexColorEnabled(bool enabled) = 0;
  // Three directional lights and an ambient term; turns lighting on.
  virtual void EnableDefaultLighting() = 0;
  virtual void SetLightingEnabled(bool enabled) = 0;
};

// One instance of an instanced draw as the instanced vertex stage reads it
// (input slot 1): its world matrix by rows, then the rows of the inverse
// transpose of the matrix's upper 3x3, which turns its normals.
struct InstanceRecord {
  math::float4x4 world;
  math::float4 normalRows[3];

  static InstanceRecord Of(const math::float4x4& world);
};
static_assert(sizeof(InstanceRecord) == 112, "InstanceRecord must match the per-instance elements");

// The per-instance elements of InstanceRecord, all in input slot 1.
const std::vector<InputElement>& InstanceRecordElements();

// An effect over the toolkit's vertex stage and one pixel stage, with
// `textureSlots` texture slots from 0; given the instanced vertex stage as
// well, it also draws instanced.
class ShaderEffect : public Effect {
 public:
  ShaderEffect(Device& device, std::shared_ptr<Shader> vertexStage, std::shared_ptr<Shader> pixelStage,
               int textureSlots, std::shared_ptr<Shader> instancedVertexStage = nullptr);

  void Apply(DeviceContext& context) override;
  Shader& GetVertexShaderBytecode() override { return *vertexStage_; }
  bool SupportsInstancing() const override { return instancedProgram_ != nullptr; }
  void ApplyInstanced(DeviceContext& context) override;
  Shader& GetInstancedVertexShaderBytecode() override;
  void SetWorld(const math::float4x4& world) override { world_ = world; }
  void SetView(const math::float4x4& view) override { view_ = view; }
  void SetProjection(const math::float4x4& projection) override { projection_ = projection; }
  void SetTexture(int slot, std::shared_ptr<ShaderResourceView> texture) override;
  void SetTextureEnabled(bool enabled) override { constants_.flags[0] = enabled; }
  void SetVertexColorEnabled(bool enabled) override { constants_.flags[1] = enabled; }
  void EnableDefaultLighting() override;
  void SetLightingEnabled(bool enabled) override { constants_.flags[2] = enabled; }

  void SetDiffuseColor(math::float3 color);
  void SetAlpha(float alpha) { constants_.diffuseColor.w = alpha; }
  void SetAmbientColor(math::float3 color);
  void SetSpecularColor(math::float3 color);
  void SetSpecularPower(float power) { constants_.specularColor.w = power; }
  void SetEmissiveColor(math::float3 color);

  int TextureSlots() const { return textureSlots_; }
  const std::shared_ptr<ShaderResourceView>& Texture(int slot) const;
  // The constants as the next Apply uploads them (matrices included).
  EffectConstants Constants() const;
  // The same for ApplyInstanced: World and WorldInverseTranspose the
  // identity, WorldViewProj view x projection.
  EffectConstants InstancedConstants() const;
  const ShaderProgram& Program() const { return *program_; }

 private:
  void Bind(DeviceContext& context, const EffectConstants& constants, ShaderProgram& program);

  std::shared_ptr<Shader> vertexStage_;
  std::shared_ptr<ShaderProgram> program_;
  std::shared_ptr<Shader> instancedVertexStage_;
  std::shared_ptr<ShaderProgram> instancedProgram_;
  std::shared_ptr<Buffer> constantBuffer_;
  int textureSlots_;
  std::array<std::shared_ptr<ShaderResourceView>, kTextureSlots> textures_;
  math::float3 ambientMaterial_{1, 1, 1};
  math::float3 ambientLight_{0, 0, 0};
  math::float4x4 world_, view_, projection_;
  EffectConstants constants_;
};

// The effect for parts without a material: the built-in lit stage, one
// texture; instanced too where the device offers it.
class BasicEffect final : public ShaderEffect {
 public:
  explicit BasicEffect(Device& device);
};

// The effect of a material: a material pixel stage with eight texture slots.
class MaterialEffect final : public ShaderEffect {
 public:
  MaterialEffect(Device& device, std::shared_ptr<Shader> vertexStage, std::shared_ptr<Shader> pixelStage,
                 std::shared_ptr<Shader> instancedVertexStage = nullptr);
};

}  // namespace platform::gfx
