/*
 * Stands in for the factory of textures, fonts, effects and input layouts, so that code can ask
 * for them without asset files. Each factory method first adds a line to a shared call list, then
 * builds a minimal object, on a null device where one is needed. A single vertex shader backs all
 * the effects, so an input layout can be made from any of them. Effects keep the textures and some
 * of the flags they are given, for tests to look at afterwards.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/asset_objects.h"

namespace asset_test {

// Records every object it is asked for, as one line per call, and makes
// stand-in objects on a recording device; files need not exist.
class FakeAssetFactory : public platform::gfx::AssetFactory {
 public:
  struct FakeEffect : platform::gfx::Effect {
    explicit FakeEffect(std::shared_ptr<platform::gfx::Shader> stage) : vertexStage(std::move(stage)) {}
    void Apply(platform::gfx::DeviceContext&) override {}
    platform::gfx::Shader& GetVertexShaderBytecode() override { return *vertexStage; }
    void SetWorld(const platform::math::float4x4&) override {}
    void SetView(const platform::math::float4x4&) override {}
    void SetProjection(const platform::math::float4x4&) override {}
    void SetLightingEnabled(bool) override {}
    void SetTexture(int slot, std::shared_ptr<platform::gfx::ShaderResourceView> texture) override {
      // Valid slots run from 0 to kTextureSlots - 1; any other number throws before anything is
      // recorded.
      if (slot < 0 || slot >= kTextureSlots) throw std::out_of_range("whichTexture parameter out of range");
      // Appended, not overwritten: setting slot 0 twice leaves two entries, in call order.
      slots.emplace_back(slot, texture);
    }
    void SetTextureEnabled(bool enabled) override { textureEnabled = enabled; }
    void SetVertexColorEnabled(bool enabled) override { vertexColorEnabled = enabled; }
    void EnableDefaultLighting() override { defaultLighting = true; }

    std::vector<std::pair<int, std::shared_ptr<platform::gfx::ShaderResourceView>>> slots;
    bool textureEnabled = false;
    bool vertexColorEnabled = false;
    bool defaultLighting = false;
    std::shared_ptr<platform::gfx::Shader> vertexStage;
  };
  struct FakeMaterialEffectFactory : platform::gfx::MaterialEffectFactory {
    explicit FakeMaterialEffectFactory(std::shared_ptr<platform::gfx::Shader> stage) : vertexStage(std::move(stage)) {}
    // Adds nothing to the call list, so an effect factory shows there as one line however many
    // material effects it makes.
    std::shared_ptr<platform::gfx::Effect> CreateMaterialEffect(const platform::gfx::MaterialEffectDesc&) override {
      return std::make_shared<FakeEffect>(vertexStage);
    }
    std::shared_ptr<platform::gfx::Shader> vertexStage;
  };

  Texture LoadTexture(const std::filesystem::path& file) override {
    // generic_string uses forward slashes on every platform, so a test can spell the expected line
    // one way.
    calls.push_back("LoadTexture " + file.generic_string());
    platform::gfx::Texture2DDesc desc;
    desc.width = desc.height = 1;
    desc.format = platform::gfx::Format::R8G8B8A8_UNORM;
    desc.shaderResource = true;
    auto texture = device->CreateTexture2D(desc);
    return {device->CreateShaderResourceView(*texture), texture};
  }
  std::shared_ptr<platform::gfx::SpriteFont> LoadFont(const std::filesystem::path& file) override {
    calls.push_back("LoadFont " + file.generic_string());
    platform::gfx::SpriteFontData font;
    font.atlasWidth = font.atlasHeight = 1;
    font.atlas = {0};
    return std::make_shared<platform::gfx::SpriteFont>(*device, font);
  }
  std::shared_ptr<platform::gfx::Effect> CreateShaderEffect(const std::string& shaderName) override {
    calls.push_back("CreateShaderEffect " + shaderName);
    return std::make_shared<FakeEffect>(vertexStage);
  }
  std::shared_ptr<platform::gfx::InputLayout> CreateInputLayout(
      platform::gfx::Effect& effect, const std::vector<platform::gfx::InputElement>& elements) override {
    // Only the number of elements is noted: two elements give "CreateInputLayout 2".
    calls.push_back("CreateInputLayout " + std::to_string(elements.size()));
    return device->CreateInputLayout(elements.data(), elements.size(), effect.GetVertexShaderBytecode());
  }
  std::shared_ptr<platform::gfx::EffectFactory> CreateEffectFactory(const std::filesystem::path& folder) override {
    calls.push_back("CreateEffectFactory " + folder.generic_string());
    return std::make_shared<FakeMaterialEffectFactory>(vertexStage);
  }

  // Must stay above vertexStage: members are initialised in the order of declaration, and
  // vertexStage's initialiser calls into the device.
  std::shared_ptr<platform::gfx::NullDevice> device = platform::gfx::CreateNullDevice();
  std::shared_ptr<platform::gfx::Shader> vertexStage =
      device->CreateShader(platform::gfx::ShaderStage::Vertex, "void main() {}", "fake.vert");
  std::vector<std::string> calls;
};

}  // namespace asset_test
