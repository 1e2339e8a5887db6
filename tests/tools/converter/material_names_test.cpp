// Material files are one namespace shared by every model the game converts:
// no model's material may take the file of another's.
#include "tools/converter/material_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

struct Named {
  std::string material;
  float red;
};

// A model of one mesh part per material, each material of its own colour.
RoundModel Model(const std::string& name, const std::vector<Named>& materials, bool shared = false) {
  auto model = std::make_shared<geometry::CMF>(name);
  geometry::LodGroup* group = model->GetLodGroup(model->AddLodGroup(10));
  for (const Named& named : materials) {
    auto material = std::make_shared<geometry::Material>(named.material);
    material->diffuseColor = {named.red, 0.5f, 0.5f};
    model->GetMaterials().emplace(named.material, material);
    auto part = std::make_shared<geometry::MeshPart>();
    part->materialName = named.material;
    geometry::Mesh mesh;
    mesh.AddPart(part);
    group->AddMesh(mesh);
  }
  return {model, shared};
}

// Material file name -> the model and colour it holds; each part's material
// must be one of its model's.
std::map<std::string, std::pair<std::string, float>> Files(const std::vector<RoundModel>& round) {
  std::map<std::string, std::pair<std::string, float>> files;
  for (const RoundModel& entry : round) {
    for (const auto& [key, material] : entry.model->GetMaterials()) {
      EXPECT_EQ(key, material->name);
      const auto [at, fresh] = files.emplace(material->name, std::make_pair(entry.model->GetName(), material->diffuseColor[0]));
      // Two models may share a file only with the same values.
      if (!fresh) {
        EXPECT_EQ(at->second.second, material->diffuseColor[0]) << material->name;
      }
    }
    for (const auto& mesh : entry.model->GetLodGroups().at(0).GetMeshes()) {
      EXPECT_EQ(entry.model->GetMaterials().count(mesh.GetParts().at(0)->materialName), 1u);
    }
  }
  return files;
}

std::string PartMaterial(const RoundModel& entry, std::size_t mesh) {
  return entry.model->GetLodGroups().at(0).GetMeshes().at(mesh).GetParts().at(0)->materialName;
}

TEST(MaterialNames, AlikeMaterialsOfSeveralModelsKeepTheirNames) {
  // The shipped rock and pickaxe both carry the same "stone".
  std::vector<RoundModel> round{Model("materials", {{"wood", 0.45f}, {"leaves", 0.25f}}, true),
                                Model("rock", {{"stone", 0.5f}}), Model("pickaxe", {{"ash", 0.63f}, {"stone", 0.5f}})};
  EXPECT_TRUE(SeparateMaterialNames(round).empty());
  EXPECT_EQ(PartMaterial(round[2], 1), "stone");
  EXPECT_EQ(Files(round).size(), 4u);
}

TEST(MaterialNames, AModelsMaterialNamedLikeASharedOneGetsAFileOfItsOwn) {
  std::vector<RoundModel> round{Model("chair", {{"wood", 0.9f}}),
                                Model("materials", {{"wood", 0.45f}, {"leaves", 0.25f}}, true)};
  const std::vector<MaterialRename> renames = SeparateMaterialNames(round);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].model, "chair");
  EXPECT_EQ(renames[0].from, "wood");
  EXPECT_EQ(renames[0].to, "chair.wood");
  EXPECT_EQ(PartMaterial(round[0], 0), "chair.wood");
  const auto files = Files(round);
  EXPECT_EQ(files.at("wood"), std::make_pair(std::string("materials"), 0.45f));
  EXPECT_EQ(files.at("chair.wood"), std::make_pair(std::string("chair"), 0.9f));
}

TEST(MaterialNames, TheValuesMostModelsAgreeOnKeepTheName) {
  std::vector<RoundModel> round{Model("anvil", {{"stone", 0.2f}}), Model("rock", {{"stone", 0.5f}}),
                                Model("pickaxe", {{"ash", 0.63f}, {"stone", 0.5f}})};
  const std::vector<MaterialRename> renames = SeparateMaterialNames(round);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].to, "anvil.stone");
  const auto files = Files(round);
  EXPECT_EQ(files.at("stone").second, 0.5f);
  EXPECT_EQ(files.at("anvil.stone"), std::make_pair(std::string("anvil"), 0.2f));
}

TEST(MaterialNames, TwoModelsNamingAMaterialAlikeWithOtherValuesEachKeepTheirOwnWhateverTheOrder) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    std::vector<RoundModel> round{Model("spider", {{"BeinTex", 0.1f}}), Model("spider2", {{"BeinTex", 0.2f}}),
                                  // The name a rename would take is another model's material already.
                                  Model("web", {{"spider.BeinTex", 0.3f}})};
    if (reversed) std::reverse(round.begin(), round.end());
    EXPECT_EQ(SeparateMaterialNames(round).size(), 2u);
    const auto files = Files(round);
    EXPECT_EQ(files.count("BeinTex"), 0u);
    EXPECT_EQ(files.at("spider.BeinTex.2"), std::make_pair(std::string("spider"), 0.1f));
    EXPECT_EQ(files.at("spider2.BeinTex"), std::make_pair(std::string("spider2"), 0.2f));
    EXPECT_EQ(files.at("spider.BeinTex"), std::make_pair(std::string("web"), 0.3f));
  }
}

}  // namespace
