// The bulk corner reading against the per-corner one: the same bytes for
// every mapping, reference mode and broken index the mesh may hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scene/core/zev_time.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_mesh_corners.h"

namespace {

using converter_test::TestScene;
using LE = ZevLayerElement;

// Both readers get this one global placement, taken from the first node holding the mesh, so the
// mesh must hang on a node before it is read.
ZevAffineMatrix PlacementOf(ZevMesh* mesh) {
  ZevNode* node = mesh->GetNode(0);
  return node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot, false, false);
}

int CornerCount(ZevMesh* mesh) {
  int corners = 0;
  for (int i = 0; i < mesh->GetPolygonCount(); ++i) corners += std::max(0, mesh->GetPolygonSize(i));
  return corners;
}

// The mesh's corners read one way, polygon by polygon in three calls (the
// working vertex carried between them, as between mesh parts).
std::vector<MeshVertex> ReadCorners(ZevMesh* mesh, ZevMeshCornerReader::Access access, bool* bulk = nullptr) {
  ZevMeshCornerReader reader(mesh, PlacementOf(mesh), access);
  if (bulk) *bulk = reader.IsBulk();
  std::vector<MeshVertex> corners;
  MeshVertex working{};
  const int polygons = mesh->GetPolygonCount();
  // Three ranges that meet end to end. With 8 polygons they are 0-2, 2-5 and 5-8; with 2 they are
  // 0-0, 0-1 and 1-2, so short meshes also try the empty range.
  const int cuts[] = {0, polygons / 3, 2 * polygons / 3, polygons};
  for (int c = 0; c < 3; ++c) reader.Read(cuts[c], cuts[c + 1], corners, working);
  EXPECT_EQ(corners.size(), static_cast<std::size_t>(CornerCount(mesh)));
  return corners;
}

// Bulk and per-corner reads give the same bytes, and the bulk one was used.
void ExpectSameCorners(ZevMesh* mesh, bool expectBulk = true) {
  bool bulk = false;
  const std::vector<MeshVertex> fast = ReadCorners(mesh, ZevMeshCornerReader::Access::kBulk, &bulk);
  const std::vector<MeshVertex> general = ReadCorners(mesh, ZevMeshCornerReader::Access::kPerCorner);
  // Without this check a reader that fell back to single corners would be compared with itself and
  // pass.
  EXPECT_EQ(bulk, expectBulk);
  ASSERT_EQ(fast.size(), general.size());
  for (std::size_t k = 0; k < fast.size(); ++k) {
    // Comparing bytes is stricter than comparing floats in one way and looser in another: 0 and -0
    // differ, while two NaNs with the same bits are equal.
    ASSERT_EQ(std::memcmp(&fast[k], &general[k], sizeof(MeshVertex)), 0)
        << "corner " << k << ": position " << fast[k].position.x << " vs " << general[k].position.x << ", normal "
        << fast[k].normal.x << " vs " << general[k].normal.x << ", uv " << fast[k].textureCoordinate.x << " vs "
        << general[k].textureCoordinate.x;
  }
}

// Values and indices are stored as given, with no check that they fit the mesh, which lets the
// tests build indices that are too short or point nowhere. The -1 that stands for an absent
// element must be sorted out by the caller.
ZevLayerElementNormal* AddNormalElement(ZevMesh* mesh, int mapping, int reference, const std::vector<ZevVector4>& values,
                                        const std::vector<int>& indices) {
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  ZevLayerElementNormal* element = ZevLayerElementNormal::Create(mesh, "");
  element->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
  element->SetReferenceMode(static_cast<LE::EReferenceMode>(reference));
  for (const ZevVector4& value : values) element->GetDirectArray().Add(value);
  for (int index : indices) element->GetIndexArray().Add(index);
  mesh->GetLayer(0)->SetNormals(element);
  return element;
}

// Layers are added until the wanted one exists, so asking for layer 1 on a mesh without layers
// makes layers 0 and 1. As with the normals, nothing checks the indices against the values.
ZevLayerElementUV* AddUVElement(ZevMesh* mesh, int layer, int channel, int mapping, int reference,
                                const std::vector<ZevVector2>& values, const std::vector<int>& indices) {
  while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
  ZevLayerElementUV* element = ZevLayerElementUV::Create(mesh, ("uv" + std::to_string(layer)).c_str());
  element->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
  element->SetReferenceMode(static_cast<LE::EReferenceMode>(reference));
  for (const ZevVector2& value : values) element->GetDirectArray().Add(value);
  for (int index : indices) element->GetIndexArray().Add(index);
  mesh->GetLayer(layer)->SetUVs(element, channel);
  return element;
}

const std::vector<ZevVector4> kQuadPoints{{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};

// One mesh set-up. The reference and the indices of a kind are read only when its mapping is not
// -1, so the table fills them with 0 and an empty list otherwise.
struct CornerCase {
  const char* name;
  int normalMapping;  // -1: no normals
  int normalReference;
  std::vector<int> normalIndices;
  int uvMapping;  // -1: no UVs
  int uvReference;
  std::vector<int> uvIndices;
};

class CornerReading : public testing::TestWithParam<CornerCase> {};

// A quad and a triangle over four points, one of the triangle's corners
// naming a point that does not exist; three normals and three UVs, so
// some indices run past them.
TEST_P(CornerReading, BulkAndPerCornerGiveTheSameBytes) {
  const CornerCase& c = GetParam();
  TestScene test;
  ZevMesh* mesh = test.AddMesh(test.Root(), "shape", kQuadPoints, {{0, 1, 2, 3}, {3, 7, 0}});
  // A turn, an uneven scale and a shift together keep the placement far from the identity, so a
  // reader that skipped part of the matrix would differ from the other.
  mesh->GetNode(0)->LclRotation.Set(ZevDouble3(10, 20, 30));
  mesh->GetNode(0)->LclScaling.Set(ZevDouble3(1, 2, 0.5));
  mesh->GetNode(0)->LclTranslation.Set(ZevDouble3(0.1, 2.5, -3));
  if (c.normalMapping >= 0) {
    AddNormalElement(mesh, c.normalMapping, c.normalReference, {{0, 0, 1, 0}, {0.3, 0.4, 0.5, 0}, {0, -2, 0, 0}},
                     c.normalIndices);
  }
  if (c.uvMapping >= 0) {
    AddUVElement(mesh, 0, LE::TextureDiffuse, c.uvMapping, c.uvReference, {{0.25, 0.75}, {1, 0}, {0.5, 0.125}},
                 c.uvIndices);
  }
  ExpectSameCorners(mesh);
}

// The mesh has 4 + 3 = 7 corners, so a full corner index has seven entries; {1, 2} ends after the
// second corner. With three values the entries -1, 5 and 9 point at none of them. The point index
// has eight entries, which gives even the missing point 7 an entry, namely 1.
INSTANTIATE_TEST_SUITE_P(
    Mappings, CornerReading,
    testing::Values(
        CornerCase{"nothing", -1, 0, {}, -1, 0, {}},
        CornerCase{"cornerNormalsDirect", LE::ByPolygonVertex, LE::Direct, {}, -1, 0, {}},
        CornerCase{"cornerNormalsIndexed", LE::ByPolygonVertex, LE::IndexToDirect, {2, 1, 0, -1, 5, 1, 0}, -1, 0, {}},
        CornerCase{"cornerNormalsShortIndex", LE::ByPolygonVertex, LE::IndexToDirect, {1, 2}, -1, 0, {}},
        CornerCase{"pointNormalsDirect", LE::ByControlPoint, LE::Direct, {}, -1, 0, {}},
        CornerCase{"pointNormalsIndexed", LE::ByControlPoint, LE::IndexToDirect, {1, 0, 2, 2, 0, 0, 0, 1}, -1, 0, {}},
        CornerCase{"polygonNormals", LE::ByPolygon, LE::Direct, {}, -1, 0, {}},
        CornerCase{"polygonNormalsIndexOnly", LE::ByPolygon, LE::Index, {2, 0}, -1, 0, {}},
        CornerCase{"sameNormalsAreIgnored", LE::AllSame, LE::Direct, {}, -1, 0, {}},
        CornerCase{"edgeNormalsAreIgnored", LE::ByEdge, LE::Direct, {}, -1, 0, {}},
        CornerCase{"indexedUVs", -1, 0, {}, LE::ByPolygonVertex, LE::IndexToDirect, {0, 1, 2, 1, 0, 9, -1}},
        CornerCase{"shortUVIndex", -1, 0, {}, LE::ByPolygonVertex, LE::IndexToDirect, {2}},
        CornerCase{"directUVsReadNoIndex", -1, 0, {}, LE::ByPolygonVertex, LE::Direct, {0, 1, 2, 0, 1, 2, 0}},
        CornerCase{"pointUVsAreIgnored", -1, 0, {}, LE::ByControlPoint, LE::Direct, {}},
        CornerCase{"both", LE::ByPolygonVertex, LE::Direct, {}, LE::ByPolygonVertex, LE::IndexToDirect,
                   {2, 2, 1, 0, 0, 1, 2}}),
    [](const testing::TestParamInfo<CornerCase>& info) { return info.param.name; });

// Index and value come from different elements: corner 0 takes index 1 from layer 0 and looks it
// up in layer 1's values, giving (0.125, 2), and corner 1 takes index 0, giving (0.75, 1). The v
// is then negated.
TEST(CornerReading, TheLastUVElementGivesTheValueAtLayerZerosIndex) {
  TestScene test;
  ZevMesh* mesh = test.AddMesh(test.Root(), "shape", kQuadPoints, {{0, 1, 2, 3}});
  AddUVElement(mesh, 0, LE::TextureDiffuse, LE::ByPolygonVertex, LE::IndexToDirect, {{0.5, 0.5}, {0.25, 0.25}},
               {1, 0, 1, 0});
  AddUVElement(mesh, 1, LE::TextureNormalMap, LE::ByPolygonVertex, LE::Direct, {{0.75, 1}, {0.125, 2}, {3, 4}}, {});
  ExpectSameCorners(mesh);
  const std::vector<MeshVertex> corners = ReadCorners(mesh, ZevMeshCornerReader::Access::kBulk);
  EXPECT_EQ(corners[0].textureCoordinate, (platform::math::float2{0.125f, -2.0f}));
  EXPECT_EQ(corners[1].textureCoordinate, (platform::math::float2{0.75f, -1.0f}));
}

TEST(CornerReading, NormalsOfZeroAndInfiniteLengthMatch) {
  TestScene test;
  ZevMesh* mesh = test.AddMesh(test.Root(), "shape", kQuadPoints, {{0, 1, 2, 3}});
  // With two parts of this size even the true length, about 1.41 times the largest double,
  // overflows to infinity.
  const double huge = std::numeric_limits<double>::max();
  AddNormalElement(mesh, LE::ByPolygonVertex, LE::Direct, {{0, 0, 0, 0}, {huge, huge, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
                   {});
  ExpectSameCorners(mesh);
}

// Normals turned four at a step: every count around the step, with lengths
// of zero, infinity, overflow, NaN and subnormal among ordinary ones, by
// corner and through an index.
TEST(CornerReading, NormalsTurnedFourAtAStepMatchTheOneAtATimeBits) {
  const double huge = std::numeric_limits<double>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The values sit at different limits: 1e30 fits a float but its square, 1e60, does not; 1e-40 is
  // subnormal as a float; 1e-20 is ordinary but its square is subnormal there.
  const std::vector<ZevVector4> special{{0, 0, 0, 0},     {huge, huge, 0, 0}, {1e30, 1e30, 1e30, 0}, {nan, 0, 1, 0},
                                        {tiny, 0, 0, 0},  {1e-40, 0, 0, 0},   {-0.0, -0.0, -0.0, 0}, {0, 0, -1, 0},
                                        {0.3, -0.4, 0.5, 0}, {-huge, 0, 0, 0}, {1e-20, 1e-20, 0, 0}};
  std::mt19937 random(4);
  const auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  // Counts 1 to 13 give zero to three full steps of four with each remainder from 0 to 3; 13 is
  // three steps and one left over.
  for (int corners = 1; corners <= 13; ++corners) {
    for (int reference : {LE::Direct, LE::IndexToDirect}) {
      SCOPED_TRACE(std::to_string(corners) + " corners, reference " + std::to_string(reference));
      TestScene test;
      std::vector<int> polygon;
      for (int k = 0; k < corners; ++k) polygon.push_back(k % 4);
      ZevMesh* mesh = test.AddMesh(test.Root(), "shape", kQuadPoints, {polygon});
      mesh->GetNode(0)->LclRotation.Set(ZevDouble3(real(-180, 180), real(-180, 180), real(-180, 180)));
      // At five corners the z scale is 0, which leaves the placement without an inverse; five also
      // means one full step and one corner over.
      mesh->GetNode(0)->LclScaling.Set(ZevDouble3(real(-3, 3), real(-3, 3), corners == 5 ? 0.0 : real(-3, 3)));
      std::vector<ZevVector4> normals;
      std::vector<int> indices;
      for (int k = 0; k < corners; ++k) {
        // Adding the corner count shifts the pattern, so the special values meet different places
        // in the step as the count grows. With 4 corners the normals are special[4], special[5], a
        // random one and special[7].
        normals.push_back((k + corners) % 3 == 0 ? ZevVector4(real(-2, 2), real(-2, 2), real(-2, 2), 0)
                                                 : special[static_cast<std::size_t>(k + corners) % special.size()]);
        // The index runs backwards, for 4 corners 3, 2, 1, 0, so from two corners on it differs
        // from reading the values in order.
        indices.push_back(corners - 1 - k);
      }
      AddNormalElement(mesh, LE::ByPolygonVertex, reference, normals,
                       reference == LE::Direct ? std::vector<int>{} : indices);
      ExpectSameCorners(mesh);
    }
  }
}

TEST(CornerReading, AWriteLockedArrayIsReadPerCorner) {
  TestScene test;
  ZevMesh* mesh = test.AddMesh(test.Root(), "shape", kQuadPoints, {{0, 1, 2, 3}});
  ZevLayerElementNormal* normals =
      AddNormalElement(mesh, LE::ByPolygonVertex, LE::Direct, {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {});
  // The lock has to be held while both readers run, since it is what turns the bulk way off.
  ASSERT_TRUE(normals->GetDirectArray().WriteLock());
  ExpectSameCorners(mesh, false);
  normals->GetDirectArray().WriteUnlock();
  // The bulk read leaves no lock behind.
  ExpectSameCorners(mesh);
  EXPECT_FALSE(normals->GetDirectArray().IsInUse());
}

// Meshes of random shape, elements and broken indices, under random
// placements.
TEST(CornerReading, RandomMeshesGiveTheSameBytes) {
  std::mt19937 random(84);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  const int mappings[] = {LE::ByControlPoint, LE::ByPolygonVertex, LE::ByPolygon, LE::AllSame, LE::ByEdge};
  const int references[] = {LE::Direct, LE::Index, LE::IndexToDirect};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestScene test;
    // Zero points are allowed; the corners then run from -1 to 1 and none of them names a point.
    const int pointCount = pick(0, 12);
    std::vector<ZevVector4> points;
    for (int k = 0; k < pointCount; ++k) points.emplace_back(real(-10, 10), real(-10, 10), real(-10, 10), 1.0);
    std::vector<std::vector<int>> polygons(static_cast<std::size_t>(pick(0, 8)));
    int corners = 0;
    for (auto& polygon : polygons) {
      polygon.resize(static_cast<std::size_t>(pick(1, 6)));
      // With 4 points the range is -1 to 5, so -1, 4 and 5 name missing points.
      for (int& corner : polygon) corner = pick(-1, pointCount + 1);
      corners += static_cast<int>(polygon.size());
    }
    ZevMesh* mesh = test.AddMesh(test.Root(), "shape", points, polygons);
    ZevNode* node = mesh->GetNode(0);
    node->LclRotation.Set(ZevDouble3(real(-180, 180), real(-180, 180), real(-180, 180)));
    node->LclScaling.Set(ZevDouble3(real(-3, 3), real(-3, 3), pick(0, 4) == 0 ? 0.0 : real(-3, 3)));
    node->LclTranslation.Set(ZevDouble3(real(-5, 5), real(-5, 5), real(-5, 5)));

    const auto indices = [&](int count, int values) {
      std::vector<int> result(static_cast<std::size_t>(count));
      // The upper end is one past the last value, so both ends of the range miss: with 3 values,
      // -1 and 3.
      for (int& index : result) index = pick(-1, values);
      return result;
    };
    if (pick(0, 3) > 0) {
      std::vector<ZevVector4> values(static_cast<std::size_t>(pick(0, corners + 2)));
      for (ZevVector4& value : values) value = ZevVector4(real(-1, 1), real(-1, 1), real(-1, 1), 0.0);
      const int valueCount = static_cast<int>(values.size());
      // Mapping, reference and the two list lengths are drawn apart, so an indexed element may
      // have too few indices, or none, and a direct one may carry some it does not need.
      AddNormalElement(mesh, mappings[pick(0, 4)], references[pick(0, 2)], values, indices(pick(0, corners + 2), valueCount));
    }
    const int uvElements = pick(0, 3);
    for (int e = 0; e < uvElements; ++e) {
      std::vector<ZevVector2> values(static_cast<std::size_t>(pick(0, corners + 2)));
      for (ZevVector2& value : values) value = ZevVector2(real(-2, 2), real(-2, 2));
      const int valueCount = static_cast<int>(values.size());
      const int channel = pick(0, 1) == 0 ? LE::TextureDiffuse : LE::TextureSpecular;
      // Up to three elements share two layers, so two can fall on the same layer and even the same
      // channel. Only the first three mappings are drawn here.
      AddUVElement(mesh, pick(0, 1), channel, mappings[pick(0, 2)], references[pick(0, 2)], values,
                   indices(pick(0, corners + 2), valueCount));
    }
    ExpectSameCorners(mesh);
  }
}

}  // namespace
