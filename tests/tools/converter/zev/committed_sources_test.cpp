/*
 * Holds the committed rock source to the scene that WriteRockScene builds in code. One converter
 * converts both, and the bytes of the model and of each material must match. Equal bytes would not
 * show a mistake made in both conversions, so chosen values are then checked against numbers
 * worked out from the scene.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "geometry/cylinder.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

const std::filesystem::path kRepositoryData = std::filesystem::path(TEST_SOURCE_DIR) / "../../../data";

template <class Record>
std::string RecordBytes(const Record& record) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  record.Write(out);
  return out.str();
}

TEST(CommittedSources, TheRockSourceConvertsAsTheSceneBuiltInCodeDoes) {
  test_support::ScratchFolder scratch;
  // Stored in binary, while the committed source is ASCII, so the two forms are also held to the
  // same result.
  ASSERT_TRUE(converter_test::WriteRockScene((scratch / "rock.zev").string(), true));
  ZevModelConverter converter(scratch.path);
  converter.SetDumpOutput({});
  const auto committed = converter.ImportZev(kRepositoryData / "converter" / "rock.zev", nullptr);
  const auto built = converter.ImportZev(scratch / "rock.zev", nullptr);
  EXPECT_EQ(RecordBytes(*committed), RecordBytes(*built));
  ASSERT_EQ(committed->GetMaterials().size(), 2u);
  for (const auto& [name, material] : committed->GetMaterials()) {
    EXPECT_EQ(RecordBytes(*material), RecordBytes(*built->GetMaterials().at(name))) << name;
  }

  const auto& groups = committed->GetLodGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].GetThreshold(), 10.0f);
  EXPECT_EQ(groups[1].GetThreshold(), 50.0f);
  EXPECT_EQ(groups[2].GetThreshold(), std::numeric_limits<float>::infinity());
  const geometry::MeshPart& quad = *groups[0].GetMeshes().at(0).GetParts().at(0);
  // The quad 0, 1, 2, 3 splits into 0, 1, 2 and 0, 2, 3, each with its order turned round.
  EXPECT_EQ(quad.indices, (std::vector<std::uint16_t>{2, 1, 0, 3, 2, 0}));
  // Corner (0, 1, 0) plus its node's translation (1, 2.5, 0).
  EXPECT_EQ(quad.vertices[3].position, (platform::math::float3{1, 3.5f, 0}));
  // The source's V of 0.75 comes out negated.
  EXPECT_EQ(quad.vertices[3].textureCoordinate, (platform::math::float2{0.25f, -0.75f}));
  // The bits of 20.0f, the shininess set on granite.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(committed->GetMaterials().at("granite")->specularPower), 0x41A00000u);

  ASSERT_NE(committed->GetCollisionModel(), nullptr);
  ASSERT_EQ(committed->GetCollisionModel()->volumes.size(), 2u);
  const auto* cylinder = dynamic_cast<const geometry::Cylinder*>(committed->GetCollisionModel()->volumes[0].get());
  ASSERT_NE(cylinder, nullptr);
  // The pillar's box runs from -1 to 1 and is scaled by 3: 6 high, with a radius of 3.
  EXPECT_EQ(cylinder->axis, (platform::math::float3{0, 6, 0}));
  EXPECT_EQ(cylinder->radius, 3.0f);
}

}  // namespace
