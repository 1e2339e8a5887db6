/*
 * Checks how a model's bounding box is measured, when that box counts as badly placed or badly
 * sized, and the exact wording given for it. Small meshes are built in memory from corner points,
 * wrapped in a model and measured by PlacementOf. The resulting MeshPlacement then goes, with a
 * name and perhaps a shipped model's record, to the functions that judge it and to the two that
 * phrase it. The shipped measures come from the project's own data folder, so the expected lengths
 * and ratios change when that record does.
 */
#include "tools/converter/mesh_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::math::float3;
using platform::math::float4x4;

// A mesh of one part holding the points, placed by `transform`.
geometry::Mesh MeshOf(const std::vector<float3>& points, const float4x4& transform = float4x4::Identity()) {
  // Only positions are set and no indices are added: the measure is taken from vertices, so a mesh
  // needs no triangles here. The transform stays on the mesh instead of being applied to the
  // points, which leaves that work to PlacementOf.
  auto part = std::make_shared<geometry::MeshPart>();
  for (const float3& point : points) {
    MeshVertex vertex;
    vertex.position = point;
    part->vertices.push_back(vertex);
  }
  geometry::Mesh mesh;
  mesh.AddPart(part);
  mesh.SetTransform(transform);
  return mesh;
}

// The corners of a box between the two points.
std::vector<float3> BoxCorners(float3 low, float3 high) {
  std::vector<float3> corners;
  // Eight corners, z varying fastest: (low, low, low), then (low, low, high), and so on. They are
  // enough, as points between the extremes would not alter the box.
  for (float x : {low.x, high.x})
    for (float y : {low.y, high.y})
      for (float z : {low.z, high.z}) corners.push_back({x, y, z});
  return corners;
}

// The game's record of its shipped models' measures.
const ShippedModels& Shipped() {
  // Read once, on first use, and kept for the process, so the tests share one record. It is the
  // real data: the 0.91 m expected for the pickaxe below has to match that file.
  static const ShippedModels shipped =
      ShippedModels::ReadFrom(std::filesystem::path(PROJECT_DATA_DIR) / "Assets" / "Models");
  return shipped;
}

// One level of detail holding the meshes. The tests pass the name to look up or print separately,
// so a model made here can stand in for a pickaxe.
geometry::CMF ModelOf(const std::vector<geometry::Mesh>& meshes) {
  geometry::CMF model("thing");
  model.GetLodGroups().emplace_back(meshes, 0.0f);
  return model;
}

// A box given by two opposite corners in metres, and whether it must count as far from its origin;
// `what` labels a failure.
struct PlacementCase {
  const char* what;
  float3 low, high;
  bool far;
};

// The rule takes half the size from the middle's distance and allows one metre. For the agent's
// head the middle is (0, 1.54, 0.08), 1.54 m off, and half its longest side is 0.57 m: 0.97 m
// remain, just within. The stone at 1.5 m has half a side of 0.05 m, so 1.45 m remain and it is
// far. The tree's middle is 12.5 m up, but half its height is 12.5 m too, which leaves nothing.
TEST(MeshPlacement, AModelIsFarFromItsOriginWhenItsMiddleLiesBeyondHalfItsSizeByMoreThanAMetre) {
  const std::vector<PlacementCase> cases{
      {"centred on its origin", {-0.2f, -0.05f, -0.4f}, {0.2f, 0.05f, 0.4f}, false},
      {"a corner at its origin", {0, 0, -2.54f}, {2.54f, 2.54f, 0}, false},
      {"a head above its origin, as the agent's", {-0.42f, 1.1f, -0.49f}, {0.42f, 1.98f, 0.65f}, false},
      {"a tall tree resting on its origin", {-3, 0, -3}, {3, 25, 3}, false},
      {"a small stone 0.9 m off", {0.85f, 0, 0}, {0.95f, 0.1f, 0.1f}, false},
      {"a small stone 1.5 m off", {1.45f, 0, 0}, {1.55f, 0.1f, 0.1f}, true},
      {"a 3DS cube 146 units behind and 14 below", {-1.27f, -36.83f, -372.11f}, {1.27f, -34.29f, -369.57f}, true},
      // Its nearest point (83 m) is nearer than its side (127 m), yet the
      // origin lies far outside it: nothing of it is near where it lies.
      {"a 127 m cube beside its origin within its own size", {-127, -77.57f, -209.85f}, {0, 49.43f, -82.85f}, true},
      {"a huge cube that holds its origin", {-80, -10, -70}, {90, 125, 90}, false},
  };
  for (const PlacementCase& c : cases) {
    const MeshPlacement placement = PlacementOf(ModelOf({MeshOf(BoxCorners(c.low, c.high))}));
    ASSERT_TRUE(placement.hasMesh) << c.what;
    EXPECT_EQ(placement.FarFromOrigin(), c.far) << c.what;
    // "thing" is no model the game ships: only where it lies is weighed.
    EXPECT_EQ(PlacementNote("thing", placement, std::nullopt, false).empty(), !c.far) << c.what;
  }
}

// A cube of `side` metres under the name of the model it would replace; `flagged` is whether its
// size must draw a warning.
struct SizeCase {
  const char* name;
  float side;  // of a cube resting on its origin
  bool flagged;
};

// The limit is about tenfold either way. Against 0.91 m that is 9.1 m and 0.091 m, so 9.0 and
// 0.095 pass while 9.2 and 0.089 do not; against 0.12 m it is 1.2 m. A name without a shipped
// counterpart, such as chair, is not flagged even at 500 m, as there is nothing to compare it
// with.
TEST(MeshPlacement, AModelFarFromTheSizeOfTheShippedOneItReplacesIsFlagged) {
  // The shipped pickaxe is 0.91 m long, the shipped stone 0.12 m.
  const std::vector<SizeCase> cases{
      {"pickaxe", 0.51f, false},  {"pickaxe", 9.0f, false},    {"pickaxe", 9.2f, true},   {"pickaxe", 127, true},
      {"pickaxe", 0.095f, false}, {"pickaxe", 0.089f, true},   {"Stone", 1.0f, false},    {"Stone", 1.3f, true},
      {"chair", 500, false},      {"pickaxe_of_mine", 127, false},
  };
  for (const SizeCase& c : cases) {
    // Standing on the origin puts the middle half a side above it, 63.5 m up for the 127 m cube,
    // which its own half size cancels. A note can then only come from the size.
    const float half = c.side / 2;
    const MeshPlacement placement = PlacementOf(ModelOf({MeshOf(BoxCorners({-half, 0, -half}, {half, c.side, half}))}));
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.side));
    EXPECT_FALSE(placement.FarFromOrigin());
    const std::optional<ShippedModel> shipped = Shipped().Find(c.name);
    // Three answers to one question must agree: the plain judgement, whether there is a note, and
    // whether the log line speaks of the game's own size.
    EXPECT_EQ(SizeFarFromShipped(shipped, placement), c.flagged);
    EXPECT_EQ(PlacementNote(c.name, placement, shipped, false).empty(), !c.flagged);
    EXPECT_EQ(DescribePlacement(c.name, placement, shipped).find("the size of the game's own") != std::string::npos,
              c.flagged);
  }
  // No ratio comes back when one side of it is missing: here the shipped size, in the next check a
  // mesh to measure.
  EXPECT_FALSE(TimesShippedSize(Shipped().Find("chair"), PlacementOf(ModelOf({MeshOf({{0, 0, 0}, {1, 1, 1}})}))));
  EXPECT_FALSE(TimesShippedSize(Shipped().Find("pickaxe"), PlacementOf(geometry::CMF("pickaxe"))));
}

// A player reads what is true of a model off its origin, however near, and
// of one whose points all lie at one spot.
TEST(MeshPlacement, TheNoteSaysHowFarAMeshLiesFromWhereItIsLaidAndThatAMeshOfNoSizeHasNone) {
  // A stick 0.9 m long whose middle lies 1.6 m beside its origin: in sight
  // of where it lies.
  const MeshPlacement beside = PlacementOf(ModelOf({MeshOf(BoxCorners({1.15f, 0, -0.02f}, {2.05f, 0.04f, 0.02f}))}));
  // The middle is 1.60 m off and half the length is 0.45 m, so 1.15 m remain, just over the metre
  // allowed.
  ASSERT_TRUE(beside.FarFromOrigin());
  EXPECT_EQ(PlacementNote("thing", beside, std::nullopt, false),
            "the game lays a model by its origin (its point 0, 0, 0), but the middle of this one's mesh is 1.60 m "
            "from it (at x 1.60, y 0.02, z 0.00), so it is drawn that far from where the game lays it or a player "
            "lets it go, and collides and is picked up there. Move the mesh onto its origin in your modelling "
            "program, resting on it, and convert it again");

  // Three vertices at one spot still make a mesh, so hasMesh holds while the longest side is 0. A
  // ratio to zero means nothing, so both texts have wording of their own for it.
  const MeshPlacement point = PlacementOf(ModelOf({MeshOf({{0, 0.1f, 0}, {0, 0.1f, 0}, {0, 0.1f, 0}})}));
  ASSERT_TRUE(point.hasMesh);
  EXPECT_EQ(DescribePlacement("pickaxe", point, Shipped().Find("pickaxe")),
            "Model pickaxe: 0.00 x 0.00 x 0.00 m (x, y up, z), the middle of its mesh at x 0.00, y 0.10, z 0.00 "
            "from its origin, of no size (all its points at one spot), unlike the game's own pickaxe (0.91 m long)");
  // The last argument tells that the source was a 3DS file; a mesh of no size gets no hint about
  // units even so.
  EXPECT_EQ(PlacementNote("pickaxe", point, Shipped().Find("pickaxe"), true),
            "it has no size: all the points of its mesh lie at one spot, where the game's own pickaxe it replaces "
            "is 0.91 m long. Give it about that size in your modelling program");
}

TEST(MeshPlacement, TheBoxTakesEveryMeshOfEveryLevelInItsPlaceAndSkipsBrokenVertices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  geometry::CMF model("thing");
  model.GetLodGroups().emplace_back(std::vector<geometry::Mesh>{MeshOf({{0, 0, 0}, {1, 1, 1}})}, 10.0f);
  // The second level's good vertex lands at (0, 0, -4) through its transform and stretches the box
  // to z -4. The broken vertex is dropped whole, its readable y of 5 included, so the top stays at
  // 1.
  model.GetLodGroups().emplace_back(
      std::vector<geometry::Mesh>{MeshOf({{0, 0, 0}, {nan, 5, 5}}, float4x4::Translation({0, 0, -4}))}, 20.0f);
  const MeshPlacement placement = PlacementOf(model);
  ASSERT_TRUE(placement.hasMesh);
  EXPECT_EQ(placement.lowest, (float3{0, 0, -4}));
  EXPECT_EQ(placement.highest, (float3{1, 1, 1}));
  // z runs from -4 to 1, which gives a size of 5 and a middle of -1.5.
  EXPECT_EQ(placement.Size(), (float3{1, 1, 5}));
  EXPECT_EQ(placement.Middle(), (float3{0.5f, 0.5f, -1.5f}));
  // Zero although the middle is 1.66 m off. The origin sits on the box's edge, where x and y are
  // lowest, and the edge counts as inside.
  EXPECT_EQ(placement.DistanceFromOrigin(), 0.0f) << "the origin lies inside";
}

TEST(MeshPlacement, TheLogLineGivesTheSizeAndWhereTheMeshLiesInMetres) {
  // The height is 0.101 m and the middle 0.0495 m up, rounded in the text to 0.10 and 0.05. At
  // 0.80 m against the shipped 0.91 m the size adds no words.
  const MeshPlacement centred = PlacementOf(ModelOf({MeshOf(BoxCorners({-0.2f, -0.001f, -0.4f}, {0.2f, 0.1f, 0.4f}))}));
  const std::optional<ShippedModel> pickaxe = Shipped().Find("pickaxe");
  EXPECT_EQ(DescribePlacement("pickaxe", centred, pickaxe),
            "Model pickaxe: 0.40 x 0.10 x 0.80 m (x, y up, z), the middle of its mesh at x 0.00, y 0.05, z 0.00 "
            "from its origin");

  const MeshPlacement far = PlacementOf(ModelOf({MeshOf(BoxCorners({-1, -15, -147}, {1, -13, -145}))}));
  // The distance told is that of the middle: the root of 14 squared plus 146 squared is 146.67,
  // where the nearest point would give 145.58.
  EXPECT_EQ(DescribePlacement("thing", far, std::nullopt),
            "Model thing: 2.00 x 2.00 x 2.00 m (x, y up, z), the middle of its mesh at x 0.00, y -14.00, z "
            "-146.00 from its origin, 146.67 m away: its mesh does not hold its origin, so it is drawn apart from "
            "where the game places it");
  // The source is said to be a 3DS file, yet no word of its units follows: without a shipped size
  // there is no ratio to explain.
  EXPECT_EQ(PlacementNote("thing", far, std::nullopt, true),
            "the game lays a model by its origin (its point 0, 0, 0), but the middle of this one's mesh is 146.67 m "
            "from it (at x 0.00, y -14.00, z -146.00), so it is drawn that far from where the game lays it or a "
            "player lets it go, and collides and is picked up there. Move the mesh onto its origin in your "
            "modelling program, resting on it, and convert it again");

  // The README's road with a 3DS cube of 50 units, 57.6 behind and 5.5
  // below its origin: both wrong, said in one note.
  const MeshPlacement both = PlacementOf(ModelOf({MeshOf(BoxCorners({-127, -77.57f, -209.85f}, {0, 49.43f, -82.85f}))}));
  // 127 / 0.91 is 139.6, told as 140 times. The log line and the note both give the place first
  // and then the size.
  EXPECT_EQ(DescribePlacement("pickaxe", both, pickaxe),
            "Model pickaxe: 127.00 x 127.00 x 127.00 m (x, y up, z), the middle of its mesh at x -63.50, y -14.07, z "
            "-146.35 from its origin, 160.15 m away: its mesh does not hold its origin, so it is drawn apart from "
            "where the game places it, 140 times the size of the game's own pickaxe (0.91 m long)");
  const std::string placed =
      "the game lays a model by its origin (its point 0, 0, 0), but the middle of this one's mesh is 160.15 m from "
      "it (at x -63.50, y -14.07, z -146.35), so it is drawn that far from where the game lays it or a player lets "
      "it go, and collides and is picked up there. Move the mesh onto its origin in your modelling program, resting "
      "on it, and convert it again. It is 127.00 m long, 140 times the size of the game's own pickaxe it replaces "
      "(0.91 m). Scale it to about that size in your modelling program";
  // The hint about units comes last, and only for a 3DS source whose model is too large.
  EXPECT_EQ(PlacementNote("pickaxe", both, pickaxe, true),
            placed + " (a 3DS file's units become 2.54 m each: zevconvert --opt "
                     "'Import|AdvOptGrp|FileFormat|Max_3ds|Rescaling=false' keeps them one metre each)");
  // From a file of another kind its units are no likely cause.
  EXPECT_EQ(PlacementNote("pickaxe", both, pickaxe, false), placed);
  EXPECT_EQ(PlacementNote("pickaxe", both, pickaxe, true).find("; "), std::string::npos)
      << "the game's separator between problems";

  // Too small: no word of the 3DS units, which would make it smaller still.
  const MeshPlacement tiny = PlacementOf(ModelOf({MeshOf(BoxCorners({-0.02f, 0, -0.02f}, {0.02f, 0.04f, 0.02f}))}));
  // Below the shipped size the ratio is turned over: 0.91 / 0.04 is 22.75, told as 1/23.
  EXPECT_EQ(PlacementNote("pickaxe", tiny, pickaxe, true),
            "it is 0.04 m long, 1/23 of the size of the game's own pickaxe it replaces (0.91 m). Scale it to "
            "about that size in your modelling program");

  // A model without levels has no box, so it cannot be far from its origin and the log line leaves
  // the measures out.
  const MeshPlacement none = PlacementOf(geometry::CMF("materials"));
  EXPECT_FALSE(none.hasMesh);
  EXPECT_FALSE(none.FarFromOrigin());
  EXPECT_EQ(DescribePlacement("materials", none, std::nullopt), "Model materials: no mesh");
}

}  // namespace
