// Each conversion sends a line with the model's size and where its mesh
// lies from its origin, in the game's units after the file's reader placed
// it; a mesh far from its origin is also a conversion note.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/three_ds_cube.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

const std::filesystem::path kRealThreeDsFiles = std::filesystem::path(TEST_SOURCE_DIR) / "../../../data/models/3ds";

struct PlacementLogCase {
  std::filesystem::path source;
  std::string line;  // the whole placement line sent
  std::string note;  // the start of its placement note; empty for none
  // Whether the note names the 3DS reader's units as the likely cause.
  bool threeDsUnits = false;
};

bool IsPlacementNote(const std::string& note) {
  return note.rfind("the game lays a model by its origin", 0) == 0 || note.rfind("it is ", 0) == 0;
}

TEST(MeshPlacementLog, EachConversionSaysTheModelsSizeAndWhereItsMeshLiesFromItsOrigin) {
  test_support::ScratchFolder scratch;
  // A cube of 1 unit whose points lie 146 units behind and 14 below the
  // file's origin; the 3DS reader scales its units by 2.54 and stands it
  // up (its z up is the game's y, its y behind the game's -z).
  test_support::WriteThreeDsCube(scratch / "far_cube.3ds", 0, 146, -14, 0.5f);
  // Eight nodes holding one cube mesh, put in place of the game's pickaxe:
  // the size of all eight copies is far beyond a pickaxe's.
  std::filesystem::copy_file(kRealThreeDsFiles / "cube_hierarchy.3ds", scratch / "pickaxe.3ds");
  // The same in a scene of another kind: a box 20 m long.
  std::filesystem::create_directories(scratch / "made");
  ASSERT_TRUE(converter_test::WriteBareBox((scratch / "made" / "pickaxe.zev").string(), 20));
  // A player's pickaxe is weighed by the record beside the game's sources.
  for (const char* folder : {".", "made"}) {
    std::filesystem::copy_file(std::filesystem::path(PROJECT_DATA_DIR) / "Assets/Models/shipped_models.json",
                               scratch / folder / "shipped_models.json");
  }
  const std::vector<PlacementLogCase> cases{
      // Its cube of 2 units at eight places 3 units apart: 5 units a side.
      {kRealThreeDsFiles / "cube_hierarchy.3ds",
       "Model cube_hierarchy: 12.70 x 12.70 x 12.70 m (x, y up, z), the middle of its mesh at x 3.81, y 3.81, z "
       "-3.81 from its origin",
       ""},
      {scratch / "pickaxe.3ds",
       "Model pickaxe: 12.70 x 12.70 x 12.70 m (x, y up, z), the middle of its mesh at x 3.81, y 3.81, z -3.81 from "
       "its origin, 14.0 times the size of the game's own pickaxe (0.91 m long)",
       "it is 12.70 m long, 14.0 times the size of the game's own pickaxe it replaces (0.91 m)", true},
      {scratch / "made" / "pickaxe.zev",
       "Model pickaxe: 0.20 x 0.20 x 20.00 m (x, y up, z), the middle of its mesh at x 0.00, y 0.10, z 0.00 from "
       "its origin, 22 times the size of the game's own pickaxe (0.91 m long)",
       "it is 20.00 m long, 22 times the size of the game's own pickaxe it replaces (0.91 m)", false},
      // Its units make it huge, which the size shows; its origin lies inside it.
      {kRealThreeDsFiles / "RotatingCube.3DS",
       "Model RotatingCube: 169.33 x 135.37 x 161.14 m (x, y up, z), the middle of its mesh at x 10.13, y 57.31, z "
       "6.25 from its origin",
       ""},
      {scratch / "far_cube.3ds",
       "Model far_cube: 2.54 x 2.54 x 2.54 m (x, y up, z), the middle of its mesh at x 0.00, y -35.56, z -370.84 "
       "from its origin, 372.54 m away: its mesh does not hold its origin, so it is drawn apart from where the game "
       "places it",
       "the game lays a model by its origin"},
  };
  for (const PlacementLogCase& c : cases) {
    SCOPED_TRACE(c.source.filename().string());
    ZevModelConverter converter(scratch / "Assets");
    std::vector<std::string> sent;
    converter.SetDumpOutput([&](std::string_view text) { sent.emplace_back(text); });
    const auto model = converter.ImportZev(c.source, nullptr);
    ASSERT_TRUE(model);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.line), 1) << ::testing::PrintToString(sent);
    const std::vector<std::string> notes = converter.TakeConversionNotes(model->GetName());
    const auto placed = std::find_if(notes.begin(), notes.end(), IsPlacementNote);
    if (c.note.empty()) {
      EXPECT_EQ(placed, notes.end()) << ::testing::PrintToString(notes);
    } else {
      ASSERT_NE(placed, notes.end()) << ::testing::PrintToString(notes);
      EXPECT_EQ(placed->rfind(c.note, 0), 0u) << *placed;
      EXPECT_EQ(placed->find("Rescaling=false") != std::string::npos, c.threeDsUnits) << *placed;
    }
  }
}

}  // namespace
