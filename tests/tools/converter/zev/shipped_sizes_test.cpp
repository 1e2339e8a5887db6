// A player's model is weighed against the shipped model it replaces (its
// size, whether it collides by volumes): kept with the converter, since
// the player's source usually overwrites the shipped one. It must agree
// with what the shipped sources convert to, and no shipped model is
// flagged for its placement or its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "geometry/collision_model.h"

#include "tests/support/scratch_folder.h"
#include "tools/converter/mesh_placement.h"
#include "tools/converter/shipped_models.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

namespace fs = std::filesystem;

TEST(ShippedSizes, EveryShippedModelHasItsConvertedLongestSideAndNoneIsFlagged) {
  test_support::ScratchFolder scratch;
  int measured = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PROJECT_DATA_DIR) / "Assets" / "Models")) {
    if (entry.path().extension() != ".zev") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ZevModelConverter converter(scratch / "Assets");
    converter.SetDumpOutput({});
    const auto model = converter.ImportZev(entry.path(), nullptr);
    ASSERT_TRUE(model);
    const MeshPlacement placement = PlacementOf(*model);
    const std::optional<ShippedModel> kept = FindShippedModel(model->GetName());
    if (!placement.hasMesh) {
      EXPECT_FALSE(kept) << "a source without a mesh has no size to keep";
      continue;
    }
    ASSERT_TRUE(kept) << "no size kept for " << model->GetName();
    EXPECT_NEAR(kept->longestSide, placement.LongestSide(), 0.005f + placement.LongestSide() * 0.005f);
    const auto shape = model->GetCollisionModel();
    EXPECT_EQ(kept->hasVolumes, shape && !shape->volumes.empty());
    EXPECT_FALSE(placement.FarFromOrigin());
    EXPECT_EQ(PlacementNote(model->GetName(), placement), "");
    EXPECT_EQ(converter.TakeConversionNotes(model->GetName()), std::vector<std::string>{});
    ++measured;
  }
  EXPECT_GT(measured, 0) << "no shipped source found";
}

}  // namespace
