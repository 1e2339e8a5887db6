// A player's model is weighed against the shipped model it replaces (its
// size, whether it collides by volumes), by the record kept beside the
// shipped sources, since the player's source usually overwrites the
// shipped one. The record must agree with what the shipped sources convert
// to, and no shipped model is flagged for its placement or its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json_parser.h"
#include "geometry/collision_model.h"

#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tests/tools/converter/zev/game_start_up.h"
#include "tools/converter/mesh_placement.h"
#include "tools/converter/shipped_models.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShippedSources = fs::path(PROJECT_DATA_DIR) / "Assets" / "Models";

// The record's entry for a model as converted, as its file holds it.
std::string RecordEntry(const std::string& name, float longestSide, bool volumes) {
  char side[32];
  std::snprintf(side, sizeof side, "%.2f", static_cast<double>(longestSide));
  return "\"" + name + "\": {\"longestSide\": " + side + ", \"collisionVolumes\": " + (volumes ? "true" : "false") +
         "}";
}

TEST(ShippedSizes, TheRecordHoldsEveryShippedModelAsItConvertsAndNoneIsFlagged) {
  test_support::ScratchFolder scratch;
  const ShippedModels record = ShippedModels::ReadFrom(kShippedSources);
  EXPECT_EQ(record.Problem(), "");
  std::set<std::string> measured;
  for (const fs::directory_entry& entry : fs::directory_iterator(kShippedSources)) {
    if (entry.path().extension() != ".zev") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ZevModelConverter converter(scratch / "Assets");
    converter.SetDumpOutput({});
    const auto model = converter.ImportZev(entry.path(), nullptr);
    ASSERT_TRUE(model);
    const MeshPlacement placement = PlacementOf(*model);
    const std::optional<ShippedModel> kept = record.Find(model->GetName());
    if (!placement.hasMesh) {
      EXPECT_FALSE(kept) << "a source without a mesh has no size to keep";
      continue;
    }
    const auto shape = model->GetCollisionModel();
    const bool volumes = shape && !shape->volumes.empty();
    const std::string entryText = RecordEntry(model->GetName(), placement.LongestSide(), volumes);
    ASSERT_TRUE(kept) << "no measures kept: " << kShippedModelsFile << " needs " << entryText;
    EXPECT_NEAR(kept->longestSide, placement.LongestSide(), 0.005f + placement.LongestSide() * 0.005f) << entryText;
    EXPECT_EQ(kept->hasVolumes, volumes) << entryText;
    EXPECT_FALSE(placement.FarFromOrigin());
    EXPECT_EQ(PlacementNote(model->GetName(), placement, kept, false), "");
    EXPECT_EQ(converter.TakeConversionNotes(model->GetName()), std::vector<std::string>{});
    measured.insert(model->GetName());
  }
  EXPECT_FALSE(measured.empty()) << "no shipped source found";
  // No entry outlives its source.
  const std::vector<std::string> entries =
      JsonParser(test_support::ReadFileBytes(kShippedSources / kShippedModelsFile)).GetKeys();
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), measured);
}

// A maintainer adds a shipped thing in the data folder alone: its source,
// and its measures in the record beside the sources. A player's model in
// its place is then weighed against it.
TEST(ShippedSizes, AShippedModelAddedToTheDataIsWhatAPlayersModelInItsPlaceIsWeighedAgainst) {
  test_support::ScratchFolder scratch;
  const fs::path assets = scratch / "Assets";
  fs::copy(kShippedSources.parent_path(), assets, fs::copy_options::recursive);
  const fs::path models = assets / "Models";
  // A twig: the shipped stick's source under a name of its own, 0.90 m long
  // and colliding by its volumes.
  fs::copy_file(models / "stick.zev", models / "twig.zev");
  JsonParser record(test_support::ReadFileBytes(models / kShippedModelsFile));
  record.Set("twig", JsonParser(R"({"longestSide": 0.90, "collisionVolumes": true})"));
  std::ofstream(models / kShippedModelsFile, std::ios::trunc) << record.ToString();
  EXPECT_EQ(converter_test::StartUpProblems(assets), std::vector<std::string>{});

  // The player's twig: a box 20 m long, without collision volumes.
  ASSERT_TRUE(converter_test::WriteBareBox((models / "twig.zev").string(), 20));
  const std::vector<std::string> problems = converter_test::StartUpProblems(assets);
  const std::string sized =
      "model source twig.zev: it is 20.00 m long, 22 times the size of the game's own twig it replaces (0.90 m)";
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                          [&](const std::string& problem) { return problem.rfind(sized, 0) == 0; }))
      << ::testing::PrintToString(problems);
  // Collides, and is taken, by its part's hull where the game lays a twig.
  std::ifstream written(assets / "twig.cmf", std::ios::binary);
  geometry::CMF twig("");
  twig.Read(written);
  ASSERT_TRUE(twig.GetCollisionModel()) << "no hull was given";
  EXPECT_EQ(twig.GetCollisionModel()->volumes.size(), 1u);
}

}  // namespace
