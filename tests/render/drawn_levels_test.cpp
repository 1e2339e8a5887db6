#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/cmf.h"
#include "render/drawn_levels.h"

namespace {

// A model whose levels hold these many triangles.
geometry::CMF ModelOfLevels(const std::vector<int>& triangles) {
  geometry::CMF model("levels");
  for (std::size_t level = 0; level < triangles.size(); ++level) {
    auto part = std::make_shared<geometry::MeshPart>();
    part->materialName = "none";
    part->vertices.resize(3);
    part->indices.assign(static_cast<std::size_t>(triangles[level]) * 3, 0);
    geometry::Mesh mesh;
    mesh.AddPart(part);
    model.AddMesh(mesh, model.AddLodGroup(16.0f * static_cast<float>(level + 1)));
  }
  return model;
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
    const geometry::CMF model = ModelOfLevels(c.triangles);
    EXPECT_EQ(render::DrawnLevels(model), c.drawn) << "levels starting " << c.triangles.front();
  }
}

TEST(DrawnLevelsTest, BeyondTheLastLevelNothingIsDrawn) {
  geometry::CMF model = ModelOfLevels({100, 95, 30});
  const auto drawn = render::DrawnLevels(model);
  EXPECT_EQ(render::DrawnLodGroupAt(model, drawn, 20), &model.GetLodGroups()[0]);
  EXPECT_EQ(render::DrawnLodGroupAt(model, drawn, 40), &model.GetLodGroups()[2]);
  EXPECT_EQ(render::DrawnLodGroupAt(model, drawn, 49), nullptr);
}

}  // namespace
