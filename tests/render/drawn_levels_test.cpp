#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/cmf.h"
#include "geometry/material_groups.h"
#include "render/drawn_levels.h"

namespace {

// A part of `triangles` triangles of the material.
std::shared_ptr<geometry::MeshPart> PartOf(const std::string& material, int triangles) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  part->vertices.resize(3);
  part->indices.assign(static_cast<std::size_t>(triangles) * 3, 0);
  return part;
}

// A model whose levels, 16 apart, hold these many triangles of each
// material (one part each, none where 0).
std::shared_ptr<geometry::CMF> ModelOfLevels(const std::vector<std::string>& materials,
                                             const std::vector<std::vector<int>>& triangles) {
  auto model = std::make_shared<geometry::CMF>("levels");
  for (std::size_t level = 0; level < triangles.size(); ++level) {
    const int group = model->AddLodGroup(16.0f * static_cast<float>(level + 1));
    geometry::Mesh mesh;
    for (std::size_t m = 0; m < materials.size(); ++m) {
      if (triangles[level][m] > 0) mesh.AddPart(PartOf(materials[m], triangles[level][m]));
    }
    model->AddMesh(mesh, group);
  }
  return model;
}

// The level each level is drawn as: the index of the model's own group
// drawn at its distance.
std::vector<std::size_t> DrawnLevels(geometry::CMF& model) {
  std::vector<std::size_t> drawn;
  const auto& groups = model.GetLodGroups();
  for (std::size_t level = 0; level < groups.size(); ++level) {
    const geometry::LodGroup* group = render::DrawnLodGroupAt(model, 16.0f * static_cast<float>(level) + 8);
    drawn.push_back(static_cast<std::size_t>(group - groups.data()));
  }
  return drawn;
}

struct Case {
  std::vector<int> triangles;
  std::vector<std::size_t> drawn;
};

// Each level is weighed against the nearer level drawn in its place, not
// against its neighbour, so a slow fall still gets a coarser level once it
// leaves out a fifth; a level with more triangles, or none, is its own.
TEST(DrawnLevelsTest, ALevelIsDrawnAsTheNearerOneUnlessItLeavesOutAFifth) {
  const Case cases[] = {
      {{3252, 2419, 2293, 2227, 2203, 2161, 2161, 2137}, {0, 1, 1, 1, 1, 1, 1, 1}},
      {{1012, 494, 368, 302, 278, 236, 236, 212}, {0, 1, 2, 2, 4, 4, 4, 7}},
      {{100, 90, 81, 73, 66}, {0, 0, 0, 3, 3}},
      {{100, 120, 100}, {0, 1, 1}},
      {{100, 0, 90}, {0, 1, 2}},
      {{50}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int>> levels;
    for (int triangles : c.triangles) levels.push_back({triangles});
    const auto model = ModelOfLevels({"none"}, levels);
    EXPECT_EQ(DrawnLevels(*model), c.drawn) << "levels starting " << c.triangles.front();
  }
}

TEST(DrawnLevelsTest, BeyondTheLastLevelNothingIsDrawn) {
  const auto model = ModelOfLevels({"none"}, {{100}, {95}, {30}});
  EXPECT_EQ(render::DrawnLodGroupAt(*model, 20), &model->GetLodGroups()[0]);
  EXPECT_EQ(render::DrawnLodGroupAt(*model, 40), &model->GetLodGroups()[2]);
  EXPECT_EQ(render::DrawnLodGroupAt(*model, 49), nullptr);
}

// Each material is weighed on its own: leaves alike at every level and wood
// that coarsens a little are drawn as at the first level, whether or not
// seeds that coarsen a lot come with them; the seeds take their own levels.
TEST(DrawnLevelsTest, EachMaterialTakesItsLevelWhateverTheOthersDo) {
  const std::vector<std::vector<int>> plain = {{200, 100}, {200, 90}, {200, 85}, {200, 60}};
  std::vector<std::vector<int>> seeded = plain;
  const int seeds[] = {1000, 150, 140, 100};
  for (std::size_t level = 0; level < seeded.size(); ++level) seeded[level].push_back(seeds[level]);
  const auto bare = ModelOfLevels({"leaves", "wood"}, plain);
  const auto withSeeds = ModelOfLevels({"leaves", "wood", "seeds"}, seeded);

  const auto fromLevel = [](const geometry::LodGroup& group, const std::string& material) {
    const auto triangles = geometry::TrianglesByMaterial(group);
    const auto at = triangles.find({material, false});
    return at == triangles.end() ? 0 : static_cast<int>(at->second);
  };
  // Wood of 60 leaves out more than a fifth of 100: its own level from 48 on.
  const int wood[] = {100, 100, 100, 60};
  const int seedsDrawn[] = {1000, 150, 150, 100};
  for (std::size_t level = 0; level < 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const float distance = 16.0f * static_cast<float>(level) + 8;
    const geometry::LodGroup* withoutSeeds = render::DrawnLodGroupAt(*bare, distance);
    const geometry::LodGroup* seeded = render::DrawnLodGroupAt(*withSeeds, distance);
    ASSERT_NE(withoutSeeds, nullptr);
    ASSERT_NE(seeded, nullptr);
    EXPECT_EQ(fromLevel(*withoutSeeds, "leaves"), 200);
    EXPECT_EQ(fromLevel(*seeded, "leaves"), 200);
    EXPECT_EQ(fromLevel(*withoutSeeds, "wood"), wood[level]);
    EXPECT_EQ(fromLevel(*seeded, "wood"), wood[level]);
    EXPECT_EQ(fromLevel(*seeded, "seeds"), seedsDrawn[level]);
    EXPECT_EQ(geometry::MaterialsInOrder(*seeded),
              (std::vector<geometry::MaterialKey>{{"leaves", false}, {"wood", false}, {"seeds", false}}));
  }
  // Levels whose materials come from the same levels share one group, so
  // their instances share a draw.
  EXPECT_EQ(render::DrawnLodGroupAt(*withSeeds, 24), render::DrawnLodGroupAt(*withSeeds, 40));
  EXPECT_EQ(render::DrawnLodGroupAt(*bare, 8), &bare->GetLodGroups()[0]);
  EXPECT_EQ(render::DrawnLodGroupAt(*bare, 40), &bare->GetLodGroups()[0]);
}

}  // namespace
