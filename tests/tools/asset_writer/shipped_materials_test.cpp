#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "geometry/material.h"

namespace {

namespace fs = std::filesystem;

// A material whose texture or shader file is missing makes every model that
// uses it fail to load, and with it the world that draws the model.
TEST(ShippedMaterials, NameTexturesAndShadersThatShipBesideThem) {
  const fs::path assets = fs::path(PROJECT_DATA_DIR) / "Assets";
  int materials = 0;
  for (const auto& entry : fs::directory_iterator(assets)) {
    if (entry.path().extension() != ".mat") continue;
    ++materials;
    geometry::Material material("");
    std::ifstream in(entry.path(), std::ios::binary);
    material.Read(in);
    for (const std::string& texture : material.textures)
      EXPECT_TRUE(fs::is_regular_file(assets / texture)) << entry.path().filename() << " names " << texture;
    fs::path shader = assets / material.pixelShader;
    shader.replace_extension(".frag");
    EXPECT_TRUE(fs::is_regular_file(shader)) << entry.path().filename() << " names " << material.pixelShader;
  }
  EXPECT_GT(materials, 0);
}

}  // namespace
