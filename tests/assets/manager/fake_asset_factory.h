#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/asset_objects.h"

namespace asset_test {

// Records every object it is asked for, as one line per call, and makes
// empty objects; files need not exist.
class FakeAssetFactory : public platform::gfx::AssetFactory {
 public:
  struct FakeEffect : platform::gfx::Effect {
    void SetTexture(int slot, std::shared_ptr<platform::gfx::ShaderResourceView> texture) override {
      if (slot < 0 || slot >= kTextureSlots) throw std::out_of_range("whichTexture parameter out of range");
      slots.emplace_back(slot, texture);
    }
    void SetTextureEnabled(bool enabled) override { textureEnabled = enabled; }
    void SetVertexColorEnabled(bool enabled) override { vertexColorEnabled = enabled; }
    void EnableDefaultLighting() override { defaultLighting = true; }

    std::vector<std::pair<int, std::shared_ptr<platform::gfx::ShaderResourceView>>> slots;
    bool textureEnabled = false;
    bool vertexColorEnabled = false;
    bool defaultLighting = false;
  };
  struct FakeMaterialEffectFactory : platform::gfx::MaterialEffectFactory {
    std::shared_ptr<platform::gfx::Effect> CreateMaterialEffect(const platform::gfx::MaterialEffectDesc&) override {
      return std::make_shared<FakeEffect>();
    }
  };

  Texture LoadTexture(const std::filesystem::path& file) override {
    calls.push_back("LoadTexture " + file.generic_string());
    return {std::make_shared<platform::gfx::ShaderResourceView>(), std::make_shared<platform::gfx::TextureResource>()};
  }
  std::shared_ptr<platform::gfx::SpriteFont> LoadFont(const std::filesystem::path& file) override {
    calls.push_back("LoadFont " + file.generic_string());
    return std::make_shared<platform::gfx::SpriteFont>();
  }
  std::shared_ptr<platform::gfx::Effect> CreateShaderEffect(const std::string& shaderName) override {
    calls.push_back("CreateShaderEffect " + shaderName);
    return std::make_shared<FakeEffect>();
  }
  std::shared_ptr<platform::gfx::InputLayout> CreateInputLayout(
      platform::gfx::Effect&, const std::vector<platform::gfx::InputElement>& elements) override {
    calls.push_back("CreateInputLayout " + std::to_string(elements.size()));
    return std::make_shared<platform::gfx::InputLayout>();
  }
  std::shared_ptr<platform::gfx::EffectFactory> CreateEffectFactory(const std::filesystem::path& folder) override {
    calls.push_back("CreateEffectFactory " + folder.generic_string());
    return std::make_shared<FakeMaterialEffectFactory>();
  }

  std::vector<std::string> calls;
};

}  // namespace asset_test
