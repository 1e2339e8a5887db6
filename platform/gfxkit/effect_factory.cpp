/*
 * Turns material descriptions into effects, loading pixel stages and textures from one folder and
 * keeping what it has made. CreateMaterialEffect gets its stages from VertexStage,
 * InstancedVertexStage and PixelStage and its textures from CreateTexture, then copies colours and
 * flags into a new MaterialEffect. The caches and the record of reported problems share one mutex
 * that is not recursive, so a method must release it before calling another that locks.
 * SetDirectory comes before loading, because file names are joined to the folder it sets.
 */
#include "platform/gfxkit/effect_factory.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/debug_output.h"
#include "platform/gfxkit/dds_reader.h"
#include "platform/gfxkit/shader_sources.h"
#include "platform/gfxkit/texture_file.h"

namespace platform::gfx {
namespace {

math::float3 Colour(const std::array<float, 3>& rgb) { return {rgb[0], rgb[1], rgb[2]}; }

// Names come from material files: each must be one file of the folder.
const std::string& InsideFolder(const std::string& name, const char* what) {
  // Both kinds of slash are refused on every platform, and so is a colon, which on Windows can
  // introduce a drive or a stream. A NUL would cut the name short in system calls that take C
  // strings. "Phong.cso" passes; "../Phong.cso" and "" do not.
  bool bad = name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
             name.find('\0') != std::string::npos || name.find(':') != std::string::npos;
  if (bad) throw std::runtime_error(std::string(what) + " name \"" + name + "\" is not a file of the asset folder");
  return name;
}

}  // namespace

EffectFactory::~EffectFactory() = default;

// Insertion and test happen in one step under the lock, so of several threads reporting the same
// pair one writes the line; the lock is released before the output.
void FolderEffectFactory::NoteUnusable(const std::string& material, const std::string& what, const std::string& why,
                                       const std::string& instead) {
  {
    std::lock_guard lock(mutex_);
    if (!unusable_.insert(material + "\n" + what).second) return;
  }
  WriteDebugOutput("Material " + material + ": its " + what + " cannot be used (" + why + "); drawn " +
                   (instead.empty() ? "without it" : "with " + instead) + "\n");
}

std::string ReadShaderFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error(file.string() + ": cannot read");
  return text.str();
}

FolderEffectFactory::FolderEffectFactory(std::shared_ptr<Device> device) : device_(std::move(device)) {
  if (!device_) throw std::invalid_argument("FolderEffectFactory needs a device");
}

void FolderEffectFactory::SetDirectory(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

// Examples: "" gives Lambert.frag, "Phong" and "Phong.cso" give Phong.frag, and "Phong.glsl" is
// kept as it is.
std::filesystem::path FolderEffectFactory::PixelStageFile(const std::string& shaderName) {
  std::filesystem::path file = shaderName.empty() ? std::filesystem::path("Lambert.frag") : std::filesystem::path(shaderName);
  if (file.extension() == ".cso" || file.extension().empty()) file.replace_extension(".frag");
  return file;
}

std::shared_ptr<Shader> FolderEffectFactory::VertexStage() {
  std::lock_guard lock(mutex_);
  // Creation runs under the lock, so the stage is made once and shared; if CreateShader throws,
  // the pointer stays empty and the next call tries again.
  if (!vertexStage_) {
    vertexStage_ = device_->CreateShader(ShaderStage::Vertex, shaders::EffectVertexStage(), "Effect.vert");
  }
  return vertexStage_;
}

std::shared_ptr<Shader> FolderEffectFactory::InstancedVertexStage() {
  if (!device_->SupportsInstancing()) return nullptr;
  std::lock_guard lock(mutex_);
  if (!instancedVertexStage_) {
    instancedVertexStage_ =
        device_->CreateShader(ShaderStage::Vertex, shaders::InstancedEffectVertexStage(), "EffectInstanced.vert");
  }
  return instancedVertexStage_;
}

std::shared_ptr<Shader> FolderEffectFactory::PixelStage(const std::string& shaderName) {
  // An empty name skips InsideFolder, which would refuse it, and becomes Lambert.frag. The key is
  // the full path, so "Phong" and "Phong.cso" share one stage.
  std::filesystem::path file = folder_ / PixelStageFile(shaderName.empty() ? shaderName : InsideFolder(shaderName, "shader"));
  std::string key = file.string();
  {
    std::lock_guard lock(mutex_);
    auto found = pixelStages_.find(key);
    if (found != pixelStages_.end()) return found->second;
  }
  auto stage = device_->CreateShader(ShaderStage::Pixel, ReadShaderFile(file), key);
  std::lock_guard lock(mutex_);
  // Reading and creating ran without the lock, so another thread may have stored the same stage
  // meanwhile; emplace then keeps the first and both callers get that one.
  return pixelStages_.emplace(key, stage).first->second;
}

std::shared_ptr<ShaderResourceView> FolderEffectFactory::CreateTexture(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    auto found = textures_.find(name);
    if (found != textures_.end()) return found->second;
  }
  if (!IsTextureNameInsideFolder(name)) {
    throw std::runtime_error("texture name \"" + name + "\" is not a file of the asset folder");
  }
  auto view = CreateTextureFromFile(*device_, folder_ / name).view;
  std::lock_guard lock(mutex_);
  return textures_.emplace(name, view).first->second;
}

std::shared_ptr<MaterialEffect> FolderEffectFactory::CreateShaderEffect(const std::string& shaderName) {
  // InsideFolder is applied here as well because PixelStage accepts an empty name as Lambert.frag;
  // here an empty name throws.
  return std::make_shared<MaterialEffect>(*device_, VertexStage(), PixelStage(InsideFolder(shaderName, "shader")),
                                          InstancedVertexStage());
}

std::shared_ptr<Effect> FolderEffectFactory::CreateMaterialEffect(const MaterialEffectDesc& desc) {
  {
    std::lock_guard lock(mutex_);
    auto found = effects_.find(desc.name);
    // A name already known returns its first effect, and the other fields of desc are not looked
    // at.
    if (found != effects_.end()) return found->second;
  }
  std::shared_ptr<Shader> pixelStage;
  try {
    pixelStage = PixelStage(desc.pixelShader);
  } catch (const std::exception& error) {
    // A model's material naming a shader the game lacks is drawn plainly.
    if (desc.pixelShader.empty()) throw;
    NoteUnusable(desc.name, "shader " + desc.pixelShader, error.what(), "Lambert.frag");
    // If Lambert.frag fails as well, the exception leaves the handler and no effect is stored.
    pixelStage = PixelStage("");
  }
  auto effect = std::make_shared<MaterialEffect>(*device_, VertexStage(), std::move(pixelStage), InstancedVertexStage());
  effect->SetDiffuseColor(Colour(desc.diffuseColor));
  effect->SetAlpha(desc.alpha);
  effect->SetAmbientColor(Colour(desc.ambientColor));
  effect->SetSpecularColor(Colour(desc.specularColor));
  effect->SetSpecularPower(desc.specularPower);
  effect->SetEmissiveColor(Colour(desc.emissiveColor));
  effect->SetVertexColorEnabled(desc.perVertexColor);
  const std::string* slots[Effect::kTextureSlots] = {&desc.diffuseTexture,   &desc.specularTexture,
                                                     &desc.normalTexture,    &desc.emissiveTexture,
                                                     &desc.extraTextures[0], &desc.extraTextures[1],
                                                     &desc.extraTextures[2], &desc.extraTextures[3]};
  // Becomes true once one slot has loaded, so a material whose textures all failed is drawn with
  // texturing off.
  bool textured = false;
  for (int slot = 0; slot < Effect::kTextureSlots; ++slot) {
    if (slots[slot]->empty()) continue;
    std::shared_ptr<ShaderResourceView> texture;
    try {
      texture = CreateTexture(*slots[slot]);
    } catch (const std::exception& error) {
      // A texture that cannot be used leaves its slot empty; the rest of the material is drawn.
      NoteUnusable(desc.name, "texture " + *slots[slot], error.what(), "");
      continue;
    }
    effect->SetTexture(slot, std::move(texture));
    textured = true;
  }
  effect->SetTextureEnabled(textured);
  // Does not overwrite the material's ambient colour set above: material and light ambient are
  // separate fields, multiplied when the constants are built.
  effect->EnableDefaultLighting();
  std::lock_guard lock(mutex_);
  return effects_.emplace(desc.name, effect).first->second;
}

}  // namespace platform::gfx
