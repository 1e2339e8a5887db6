// Instances of one model drawn together, and far ones with their detail
// simplified, as the recording device sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/quaternion.h"
#include "tests/render/render_world_fixture.h"

namespace {

using namespace render_test;

// Two quads of their own parts, both opaque.
std::shared_ptr<geometry::CMF> TwoPartModel(const std::string& name, float threshold = 1000) {
  auto model = std::make_shared<geometry::CMF>(name);
  geometry::Mesh mesh;
  mesh.AddPart(Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}));
  mesh.AddPart(Quad({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}));
  model->AddMesh(mesh, model->AddLodGroup(threshold));
  return model;
}

// A box from `low` to `high` as twelve separate triangles, each face with
// its own normal.
void AddBox(geometry::MeshPart& part, math::float3 low, math::float3 high) {
  const math::float3 c[8] = {{low.x, low.y, low.z},   {high.x, low.y, low.z},  {high.x, high.y, low.z},
                             {low.x, high.y, low.z},  {low.x, low.y, high.z},  {high.x, low.y, high.z},
                             {high.x, high.y, high.z}, {low.x, high.y, high.z}};
  const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
  const math::float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    for (int corner : {0, 1, 2, 0, 2, 3}) {
      MeshVertex vertex;
      vertex.position = c[faces[f][corner]];
      vertex.normal = normals[f];
      part.AddVertex(vertex);
    }
  }
}

// A board two metres wide and half a metre thick with forty pebbles of a
// centimetre on it, each part its own material name.
std::shared_ptr<geometry::CMF> BoardWithPebbles() {
  auto model = std::make_shared<geometry::CMF>("board");
  auto board = std::make_shared<geometry::MeshPart>();
  board->materialName = "board";
  AddBox(*board, {-1, 0, -1}, {1, 0.5f, 1});
  auto pebbles = std::make_shared<geometry::MeshPart>();
  pebbles->materialName = "pebble";
  for (int i = 0; i < 40; ++i) {
    const math::float3 at{-0.9f + 0.045f * float(i), 0.5f, 0.3f};
    AddBox(*pebbles, at, at + math::float3{0.01f, 0.01f, 0.01f});
  }
  geometry::Mesh mesh;
  mesh.AddPart(board);
  mesh.AddPart(pebbles);
  model->AddMesh(mesh, model->AddLodGroup(1000));
  return model;
}

class InstancedDrawingTest : public RenderWorldTest {
 protected:
  uint32_t AddPlaced(world::Position position, int32_t modelId) {
    world::Model model(modelId, 0);
    return regions->CreateEntity(position, model);
  }

  std::vector<gfx::NullDraw> Instanced() const {
    std::vector<gfx::NullDraw> draws;
    for (const auto& draw : device->Draws()) {
      if (draw.call.rfind("DrawIndexedInstanced", 0) == 0) draws.push_back(draw);
    }
    return draws;
  }
};

// Each instance's record holds its own world matrix and the inverse
// transpose that turns its normals, whatever its turn and scale, and moving
// and still instances of a model share the draws.
TEST_F(InstancedDrawingTest, InstancesOfAModelShareOneDrawPerPartEachWithItsOwnPlacement) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  const int32_t crate = Register(TwoPartModel("crate"));
  std::vector<world::Position> placed;
  for (int i = 0; i < 4; ++i) {
    const auto turn = platform::math::quaternion::RotationRollPitchYaw(0.3f * float(i), 0.7f * float(i), 0.1f);
    placed.emplace_back(math::float3{14.0f + float(i), 0.5f * float(i), 9.0f + float(i)},
                        math::float4{turn.x, turn.y, turn.z, turn.w}, math::float3{1, 1.0f + float(i), 0.5f});
    AddPlaced(placed.back(), crate);
  }
  AddMoving({19, 0, 10}, crate);
  placed.emplace_back(math::float3{19, 0, 10}, math::float4{0, 0, 0, 1}, math::float3{1, 1, 1});
  Frame();

  const auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u) << "one draw per part";
  EXPECT_TRUE(device->Misuses().empty());
  std::vector<std::string> vertexBuffers;
  for (const auto& draw : draws) {
    EXPECT_EQ(draw.instances, placed.size()) << draw.call;
    const auto records = DrawnRecords(draw);
    ASSERT_EQ(records.size(), placed.size());
    for (const world::Position& position : placed) {
      const math::float4x4 world = position.GetWorldMatrix();
      const math::float4x4 normals = math::Transpose(math::Inverse(world));
      const auto found = std::find_if(records.begin(), records.end(), [&](const gfx::InstanceRecord& record) {
        return record.world == world;
      });
      ASSERT_NE(found, records.end()) << "an instance at " << position.position.x << " is missing";
      for (int row = 0; row < 3; ++row) {
        const math::float4 expected = normals.Row(row);
        EXPECT_NEAR(found->normalRows[row].x, expected.x, 1e-5f);
        EXPECT_NEAR(found->normalRows[row].y, expected.y, 1e-5f);
        EXPECT_NEAR(found->normalRows[row].z, expected.z, 1e-5f);
      }
    }
    vertexBuffers.push_back(draw.vertexBuffer);
  }
  EXPECT_NE(vertexBuffers[0], vertexBuffers[1]) << "each part its own vertices";
}

// The levels of detail of the model's data are batches of their own, each
// instance in the level its distance asks for.
TEST_F(InstancedDrawingTest, EachLevelOfDetailIsABatchOfItsOwn) {
  Build();
  render->SetDetailTolerance(0);
  AddPlayer({10, 0, 10}, {1, 0, 0});
  auto model = TwoPartModel("near", 8);
  geometry::Mesh coarse;
  coarse.AddPart(Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}));
  model->AddMesh(coarse, model->AddLodGroup(1000));
  const int32_t id = Register(model);
  for (float distance : {3.0f, 20.0f, 6.0f, 30.0f, 40.0f}) AddStatic({10 + distance, 0, 10}, id);
  Frame();

  std::vector<std::vector<float>> batches;
  for (const auto& draw : Instanced()) {
    std::vector<float> distances;
    for (const math::float3 at : DrawnPositions(draw)) distances.push_back(at.x - 10);
    std::sort(distances.begin(), distances.end());
    batches.push_back(distances);
  }
  EXPECT_EQ(batches, (std::vector<std::vector<float>>{{3, 6}, {3, 6}, {20, 30, 40}}));
  EXPECT_EQ(device->Draws().size(), 3u);
}

// A board with `pebbles` pebbles, for levels of detail of known triangles
// (12 for the board, 12 for each pebble).
geometry::Mesh BoardMesh(int pebbles) {
  auto board = std::make_shared<geometry::MeshPart>();
  board->materialName = "none";
  AddBox(*board, {-1, 0, -1}, {1, 0.5f, 1});
  for (int i = 0; i < pebbles; ++i) {
    const math::float3 at{-0.9f + 0.045f * float(i), 0.5f, 0.3f};
    AddBox(*board, at, at + math::float3{0.01f, 0.01f, 0.01f});
  }
  geometry::Mesh mesh;
  mesh.AddPart(board);
  return mesh;
}

// A coarser level that leaves out too little to pay for a draw of its own is
// drawn as the nearer level; one that leaves out enough keeps its own.
TEST_F(InstancedDrawingTest, ALevelNearlyAsFineAsTheNearerOneIsDrawnAsIt) {
  Build();
  render->SetDetailTolerance(0);
  AddPlayer({10, 0, 10}, {1, 0, 0});
  auto model = std::make_shared<geometry::CMF>("board");
  model->AddMesh(BoardMesh(10), model->AddLodGroup(8));   // 132 triangles
  model->AddMesh(BoardMesh(9), model->AddLodGroup(16));   // 120: over four fifths of 132
  model->AddMesh(BoardMesh(2), model->AddLodGroup(1000)); // 36
  const int32_t id = Register(model);
  for (float distance : {3.0f, 12.0f, 30.0f, 6.0f}) AddStatic({10 + distance, 0, 10}, id);
  Frame();

  std::vector<std::pair<std::uint32_t, std::vector<float>>> batches;
  for (const auto& draw : Instanced()) {
    std::vector<float> distances;
    for (const math::float3 at : DrawnPositions(draw)) distances.push_back(at.x - 10);
    std::sort(distances.begin(), distances.end());
    batches.emplace_back(draw.count / 3, distances);
  }
  std::sort(batches.begin(), batches.end());
  EXPECT_EQ(batches, (std::vector<std::pair<std::uint32_t, std::vector<float>>>{{36, {30}}, {132, {3, 6, 12}}}));
}

// Far instances in different doublings of the distance whose simplified
// models would keep nearly every triangle share the draw of the finer one.
TEST_F(InstancedDrawingTest, SimplifyingThatLeavesOutTooLittleSharesTheFinerDraw) {
  Build(512, R"({"enabled":true,"updatePeriod":1,"staticDrawDistance":400,"clipNear":0.1,"clipFar":1000,"fov":60})");
  AddPlayer({10, 1, 10}, {1, 0, 0});
  auto model = std::make_shared<geometry::CMF>("board");
  model->AddMesh(BoardMesh(0), model->AddLodGroup(1000));
  const int32_t id = Register(model);
  for (float distance : {5.0f, 20.0f, 40.0f, 80.0f, 160.0f}) AddStatic({10 + distance, 0, 10}, id);
  Frame();

  const auto draws = Instanced();
  ASSERT_EQ(draws.size(), 1u) << "a plain box loses nothing at any distance";
  EXPECT_EQ(draws[0].instances, 5u);
  EXPECT_EQ(draws[0].count, 36u);
}

// Where the device offers no instanced drawing, or it is turned off, each
// instance is drawn alone with its world matrix in the constants, as before.
class OneByOneTest : public InstancedDrawingTest, public testing::WithParamInterface<bool> {};

TEST_P(OneByOneTest, WithoutInstancingEachInstanceIsDrawnAlone) {
  const bool deviceOffersIt = GetParam();
  device->SetInstancingSupported(deviceOffersIt);
  Build();
  render->SetInstancedDrawing(!deviceOffersIt);
  AddPlayer({10, 0, 10}, {1, 0, 0});
  const int32_t crate = Register(TwoPartModel("crate"));
  for (float x : {14.0f, 15.0f, 16.0f}) AddStatic({x, 0, 10}, crate);
  Frame();
  std::vector<float> drawnAt;
  for (const auto& draw : device->Draws()) {
    EXPECT_EQ(draw.call.rfind("DrawIndexed(", 0), 0u) << draw.call;
    drawnAt.push_back(DrawnAt(draw).x);
  }
  std::sort(drawnAt.begin(), drawnAt.end());
  EXPECT_EQ(drawnAt, (std::vector<float>{14, 14, 15, 15, 16, 16}));
  EXPECT_TRUE(device->Misuses().empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, OneByOneTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "TurnedOff" : "NotOffered"; });

// Far away, detail smaller than a pixel is left out: the board's pebbles go,
// the board stays; near, or scaled up so that it shows, all is drawn, and
// with no tolerance every distance draws all.
TEST_F(InstancedDrawingTest, FarInstancesLeaveOutDetailSmallerThanAPixel) {
  Build(512, R"({"enabled":true,"updatePeriod":1,"staticDrawDistance":400,"clipNear":0.1,"clipFar":1000,"fov":60})");
  AddPlayer({10, 1, 10}, {1, 0, 0});
  const int32_t board = Register(BoardWithPebbles());
  const auto indicesAt = [&](float distance, float scale, float tolerance) {
    render->SetDetailTolerance(tolerance);
    world::Position position({10 + distance, 0, 10}, {0, 0, 0, 1}, {scale, scale, scale});
    const uint32_t id = AddPlaced(position, board);
    Frame();
    regions->SetComponentMask(id, 0);
    std::uint32_t indices = 0;
    for (const auto& draw : device->Draws()) indices += draw.count;
    return indices;
  };
  const std::uint32_t whole = 36 + 40 * 36;
  EXPECT_EQ(indicesAt(5, 1, 1), whole);
  EXPECT_EQ(indicesAt(200, 1, 1), 36u) << "the pebbles are gone";
  EXPECT_EQ(indicesAt(200, 1, 0), whole);
  EXPECT_EQ(indicesAt(200, 50, 1), whole) << "as large as it is far, the pebbles show";
}

}  // namespace
