/*
 * Produces the complete asset folder: shader stages, preset textures as DDS files and one font
 * file per size. GenerateAssets does the writing, while GeneratedFileNames lists the same files
 * without touching the disk. Both walk the same name lists, so a new entry there reaches both, but
 * a file outside those lists has to be added to each function.
 */
#include "tools/asset_generator/generator.h"

#include "platform/gfxkit/shader_sources.h"
#include "platform/gfxkit/sprite_font_data.h"
#include "tools/asset_generator/asset_writer.h"
#include "tools/asset_generator/font_generator.h"
#include "tools/asset_generator/texture_generator.h"

namespace asset_generator {
namespace {

namespace shaders = platform::gfx::shaders;

std::string FontFileName(int size) { return "Impact_" + std::to_string(size) + ".spritefont"; }

}  // namespace

const std::vector<int>& FontSizes() {
  static const std::vector<int> sizes = {12, 14, 18, 20, 24, 28, 32, 48};
  return sizes;
}

std::vector<std::string> GeneratedFileNames() {
  std::vector<std::string> names = {"Effect.vert", "Sprite.vert", "Sprite.frag"};
  for (const std::string& stage : shaders::MaterialPixelStageNames()) names.push_back(stage + ".frag");
  for (const std::string& texture : PresetTextureNames()) names.push_back(texture + ".DDS");
  // Listed apart because its name starts in lower case and 16 is not in FontSizes. Adding 16 there
  // would give a second name that differs only in case, which is the same file on a
  // case-insensitive file system.
  names.push_back("impact_16.spritefont");
  for (int size : FontSizes()) names.push_back(FontFileName(size));
  return names;
}

// The first failure throws out of here, and files replaced before it stay replaced.
void GenerateAssets(const std::filesystem::path& assetsFolder, const std::filesystem::path& fontFile) {
  std::filesystem::create_directories(assetsFolder);
  WriteFileAtomically(assetsFolder / "Effect.vert", shaders::EffectVertexStage());
  WriteFileAtomically(assetsFolder / "Sprite.vert", shaders::SpriteVertexStage());
  WriteFileAtomically(assetsFolder / "Sprite.frag", shaders::SpritePixelStage());
  for (const std::string& stage : shaders::MaterialPixelStageNames()) {
    WriteFileAtomically(assetsFolder / (stage + ".frag"), shaders::MaterialPixelStage(stage));
  }
  for (const std::string& name : PresetTextureNames()) {
    std::vector<Image> chain = MipChain(MakePresetTexture(name));
    // The test pattern is block-compressed, so shipped data covers both paths of the reader.
    WriteFileAtomically(assetsFolder / (name + ".DDS"), name == "test" ? EncodeFlatBlocksBC1(chain) : EncodeDDS(chain));
  }
  WriteFileAtomically(assetsFolder / "impact_16.spritefont",
                      platform::gfx::WriteSpriteFontData(RasteriseFont(fontFile, 16)));
  for (int size : FontSizes()) {
    WriteFileAtomically(assetsFolder / FontFileName(size),
                        platform::gfx::WriteSpriteFontData(RasteriseFont(fontFile, size)));
  }
}

}  // namespace asset_generator
