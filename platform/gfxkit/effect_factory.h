#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfxkit/effects.h"

namespace platform::gfx {

// What a material asks of an effect factory; names are UTF-8.
struct MaterialEffectDesc {
  std::string name;
  bool perVertexColor = false;
  bool enableSkinning = false;
  float specularPower = 0;
  float alpha = 0;
  std::array<float, 3> ambientColor{};
  std::array<float, 3> diffuseColor{};
  std::array<float, 3> specularColor{};
  std::array<float, 3> emissiveColor{};
  std::string diffuseTexture;
  std::string specularTexture;
  std::string normalTexture;
  std::string emissiveTexture;
  std::array<std::string, 4> extraTextures;
  std::string pixelShader;
};

// Makes effects for device models. Only a material-effect factory turns
// materials into effects; other factories leave parts to a default effect.
class EffectFactory {
 public:
  virtual ~EffectFactory();
};

class MaterialEffectFactory : public EffectFactory {
 public:
  // Effects are shared by name; shader and textures come from the factory's folder.
  virtual std::shared_ptr<Effect> CreateMaterialEffect(const MaterialEffectDesc& desc) = 0;
};

// Loads material pixel stages ("<name>.cso" is read as "<name>.frag") and
// textures (DDS, or the pictures models bring: JPEG, PNG, TGA, BMP; a name
// may reach into a subfolder) from one folder, sharing effects by name and
// stages and textures by file. Errors are std::runtime_error naming the
// file; a material effect whose texture or shader cannot be used is made
// without that texture (with "Lambert.frag" for the shader), logged once.
class FolderEffectFactory final : public MaterialEffectFactory {
 public:
  explicit FolderEffectFactory(std::shared_ptr<Device> device);

  void SetDirectory(const std::filesystem::path& folder);
  const std::filesystem::path& GetDirectory() const { return folder_; }

  std::shared_ptr<Effect> CreateMaterialEffect(const MaterialEffectDesc& desc) override;
  // A new effect over the folder's pixel stage "<shaderName>.frag" with
  // default material values (white, opaque) and no textures.
  std::shared_ptr<MaterialEffect> CreateShaderEffect(const std::string& shaderName);
  // The shader file a material's shader name stands for.
  static std::filesystem::path PixelStageFile(const std::string& shaderName);
  std::shared_ptr<ShaderResourceView> CreateTexture(const std::string& name);
  std::shared_ptr<Shader> PixelStage(const std::string& shaderName);
  std::shared_ptr<Shader> VertexStage();
  // The instanced vertex stage, or none where the device offers no instancing.
  std::shared_ptr<Shader> InstancedVertexStage();

 private:
  // Logs, once per material and file, what a material names but cannot have.
  void NoteUnusable(const std::string& material, const std::string& what, const std::string& why,
                    const std::string& instead);

  std::shared_ptr<Device> device_;
  std::filesystem::path folder_;
  std::set<std::string> unusable_;
  std::mutex mutex_;
  std::shared_ptr<Shader> vertexStage_;
  std::shared_ptr<Shader> instancedVertexStage_;
  std::map<std::string, std::shared_ptr<Effect>> effects_;
  std::map<std::string, std::shared_ptr<Shader>> pixelStages_;
  std::map<std::string, std::shared_ptr<ShaderResourceView>> textures_;
};

// A shader file's text; errors name the file.
std::string ReadShaderFile(const std::filesystem::path& file);

}  // namespace platform::gfx
