// A player's model in place of a shipped tool whose parts name no material
// of the game is named with how to give it one where it was made: an OBJ
// file without a material gives its parts a made-up one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/manager/material_strength_check.h"
#include "tests/assets/manager/asset_test_support.h"
#include "tools/converter/shipped_models.h"

namespace {

TEST(WeakMaterialNote, APickaxeWhosePartsNameNoMaterialOfTheGameIsToldHowToNameOne) {
  const auto pickaxe = asset_test::Model("pickaxe", "defaultMat");
  const std::vector<std::string> materials{"ash", "stone", "wood"};
  const auto known = [&](const std::string& name) { return name == "ash" || name == "stone" || name == "wood"; };
  const ShippedModels shipped = ShippedModels::ReadFrom(std::filesystem::path(PROJECT_DATA_DIR) / "Assets/Models");
  EXPECT_EQ(WeakMaterialNote(*pickaxe, known, materials, shipped),
            "its parts name \"defaultMat\", no material of the game, so it has no strength: as a tool it breaks at "
            "its first strike. Name them after one of the game's materials: ash, stone, wood (in your modelling "
            "program, or in an OBJ file by a line \"usemtl ash\" before its faces and a line \"mtllib pickaxe.mtl\" "
            "naming an MTL file beside it that holds \"newmtl ash\"), then convert it again");
  EXPECT_EQ(WeakMaterialNote(*asset_test::Model("pickaxe", "ash"), known, materials, shipped), "");
}

}  // namespace
