// What a source cannot carry through a conversion is refused by name
// before any file is written.
#include "tools/model_sources/model_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "geometry/box.h"
#include "geometry/mesh_vertex.h"
#include "tests/support/scratch_folder.h"
#include "tools/model_sources/source_files.h"

namespace {

// Builds one small valid model, damages it in one way per table row, and passes it to
// AddModelToScene inside the callback of WriteSceneFile. A row passes when std::invalid_argument
// comes out with the row's fragment in its text and the target file does not exist. OneTriangle
// makes a new model for each row, so no damage carries over to the next. The second test writes
// the same model undamaged, which shows that the refusals come from the damage and not from the
// base model.
std::shared_ptr<geometry::CMF> OneTriangle() {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "paint";
  for (int i = 0; i < 3; ++i) part->AddVertex(MeshVertex{});
  geometry::Mesh mesh;
  mesh.AddPart(part);
  auto model = std::make_shared<geometry::CMF>("thing");
  model->GetLodGroup(model->AddLodGroup(5))->AddMesh(mesh);
  model->GetMaterials().emplace("paint", std::make_shared<geometry::Material>("paint"));
  return model;
}

// Indexes without any check, so it needs a first group with a first mesh and part, as OneTriangle
// builds them. After a row swaps the group for an empty one it must not be called.
geometry::MeshPart& PartOf(geometry::CMF& model) { return *model.GetLodGroups()[0].GetMeshes()[0].GetParts()[0]; }
geometry::Material& PaintOf(geometry::CMF& model) { return *model.GetMaterials().at("paint"); }

TEST(ModelScene, WhatAConversionCannotGiveBackIsRefusedByNameAndNothingIsWritten) {
  const struct {
    const char* what;
    std::function<void(geometry::CMF&)> spoil;
    // A fragment to be found anywhere in the exception's text, so the wording around it may change
    // without touching the table.
    const char* message;
  } cases[] = {
      {"part material outside the map", [](geometry::CMF& m) { PartOf(m).materialName = "gold"; }, "gold"},
      {"material never loaded", [](geometry::CMF& m) { m.GetMaterials()["paint"] = nullptr; }, "not loaded"},
      {"shader of no surface", [](geometry::CMF& m) { PaintOf(m).pixelShader = "Water.cso"; }, "Water.cso"},
      {"Lambert with a highlight", [](geometry::CMF& m) { PaintOf(m).specularPower = 8; }, "specular"},
      {"vertex colours on", [](geometry::CMF& m) { PaintOf(m).perVertexColor = true; }, "vertex colours"},
      {"more textures than slots", [](geometry::CMF& m) { PaintOf(m).textures = {"a", "b", "c"}; }, "3 textures"},
      {"broken triangle", [](geometry::CMF& m) { PartOf(m).indices.pop_back(); }, "not whole triangles"},
      {"index past the vertices", [](geometry::CMF& m) { PartOf(m).indices[1] = 7; }, "index 7"},
      {"transparent part", [](geometry::CMF& m) { PartOf(m).alpha = true; }, "transparent"},
      {"mesh transform",
       [](geometry::CMF& m) {
         m.GetLodGroups()[0].GetMeshes()[0].SetTransform(platform::math::float4x4::Translation({1, 0, 0}));
       },
       "transform"},
      {"endless threshold before the last",
       [](geometry::CMF& m) {
         // Puts an empty group with an infinite threshold in place of the only one, then adds a
         // threshold of 50 behind it, so the endless group is no longer the last.
         m.GetLodGroups()[0] = geometry::LodGroup(std::numeric_limits<float>::infinity());
         m.AddLodGroup(50);
       },
       "endless threshold"},
      {"box volume",
       [](geometry::CMF& m) {
         auto collision = std::make_shared<geometry::CollisionModel>();
         collision->volumes.push_back(
             std::make_shared<geometry::Box>(platform::math::float3{}, platform::math::quaternion{},
                                             platform::math::float3{1, 1, 1}));
         m.SetCollisionModel(collision);
       },
       "hull of its corners"},
  };
  for (const auto& c : cases) {
    test_support::ScratchFolder scratch;
    auto model = OneTriangle();
    c.spoil(*model);
    const auto file = scratch.path / "Models" / "thing.zev";
    try {
      // The model is added while WriteSceneFile runs, so the exception has to pass out through it
      // to reach the catch below.
      model_sources::WriteSceneFile([&model](ZevScene& scene) { model_sources::AddModelToScene(scene, *model); },
                                    file, scratch.path);
      // Reached only when nothing was thrown. It does not end the test, so the remaining rows
      // still run.
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
  }
}

TEST(ModelScene, AWellFormedModelIsWritten) {
  test_support::ScratchFolder scratch;
  auto model = OneTriangle();
  const auto file = scratch.path / "Models" / "thing.zev";
  model_sources::WriteSceneFile([&model](ZevScene& scene) { model_sources::AddModelToScene(scene, *model); }, file,
                                scratch.path);
  // file_size throws when the file is missing, so an absent file fails the test as an empty one
  // does.
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

}  // namespace
