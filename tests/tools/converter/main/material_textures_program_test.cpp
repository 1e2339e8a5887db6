// model_converter on 3DS files: each written material names the texture map
// its 3DS material has, and a material without one names none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "geometry/material.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::filesystem::path kModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../../data/models/3ds";

// Runs the converter through the shell and returns its exit code, or -1 if it did not exit
// normally. The single quotes keep paths with spaces whole, so a path must not contain a single
// quote itself. Normal and error output both go to the output file.
int RunConverter(const std::filesystem::path& input, const std::filesystem::path& assets,
                 const std::filesystem::path& output) {
  const std::string command = std::string("'") + MODEL_CONVERTER_BINARY + "' '" + input.string() + "' '" +
                              assets.string() + "' >'" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each case runs in its own scratch folder, so the .mat files found belong to that model alone.
TEST(ModelConverterMaterialTextures, UntexturedThreeDsMaterialsNameNoTexture) {
  struct Case {
    const char* file;
    const char* image;
    std::map<std::string, std::vector<std::string>> textures;  // the file's materials, as its manifest lists them
  };
  const Case cases[] = {
      {"cube_with_materials.3ds", "texture.png",
       {{"tex", {"texture.png"}}, {"red", {}}, {"green", {}}, {"blue", {}}, {"white", {}}}},
      {"cube_hierarchy.3ds", "cube.png", {{"c_tex", {"cube.png"}}, {"c_red", {}}, {"c_blue", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::ScratchFolder scratch;
    // The model and its image in the asset folder, where the game finds textures.
    const std::filesystem::path assets = scratch / "Assets";
    std::filesystem::create_directories(assets / "Models");
    std::filesystem::copy_file(kModels / c.file, assets / "Models" / c.file);
    std::filesystem::copy_file(kModels / c.image, assets / "Models" / c.image);
    // On failure the converter's captured output is added to the message.
    ASSERT_EQ(RunConverter(assets / "Models" / c.file, assets, scratch / "said.txt"), 0)
        << test_support::ReadFileBytes(scratch / "said.txt");
    std::map<std::string, std::vector<std::string>> written;
    // Looks only at the top level of the asset folder, although the model lies in Models below it.
    for (const auto& entry : std::filesystem::directory_iterator(assets)) {
      if (entry.path().extension() != ".mat") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      geometry::Material material("");
      ASSERT_NO_THROW(material.Read(in)) << entry.path();
      // Indexing creates the entry even if the material names no texture, so "red" appears with an
      // empty list rather than being absent. Only file names are kept, so the folder part of a
      // texture path does not matter.
      std::vector<std::string>& names = written[material.name];
      for (const std::string& texture : material.textures)
        names.push_back(std::filesystem::path(texture).filename().string());
    }
    // Comparing whole maps also fails on a missing or extra material, and the order in which the
    // folder lists its files has no effect.
    EXPECT_EQ(written, c.textures);
  }
}

}  // namespace
