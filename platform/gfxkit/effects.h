#pragma once

#include <array>
#include <memory>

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

// An effect over the toolkit's vertex stage and one pixel stage, with
// `textureSlots` texture slots from 0.
class ShaderEffect : public Effect {
 public:
  ShaderEffect(Device& device, std::shared_ptr<Shader> vertexStage, std::shared_ptr<Shader> pixelStage,
               int textureSlots);

  void Apply(DeviceContext& context) override;
  Shader& GetVertexShaderBytecode() override { return *vertexStage_; }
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
  const ShaderProgram& Program() const { return *program_; }

 private:
  std::shared_ptr<Shader> vertexStage_;
  std::shared_ptr<ShaderProgram> program_;
  std::shared_ptr<Buffer> constantBuffer_;
  int textureSlots_;
  std::array<std::shared_ptr<ShaderResourceView>, kTextureSlots> textures_;
  math::float3 ambientMaterial_{1, 1, 1};
  math::float3 ambientLight_{0, 0, 0};
  math::float4x4 world_, view_, projection_;
  EffectConstants constants_;
};

// The effect for parts without a material: the built-in lit stage, one texture.
class BasicEffect final : public ShaderEffect {
 public:
  explicit BasicEffect(Device& device);
};

// The effect of a material: a material pixel stage with eight texture slots.
class MaterialEffect final : public ShaderEffect {
 public:
  MaterialEffect(Device& device, std::shared_ptr<Shader> vertexStage, std::shared_ptr<Shader> pixelStage);
};

}  // namespace platform::gfx
