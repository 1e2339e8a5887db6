#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "geometry/plane_cut.h"

namespace {

using geometry::CutEdgeMap;
using geometry::CutPlane;
using geometry::float3;
using Triangle = std::array<float3, 3>;

// The unit cube [0, 1]^3, wound clockwise seen from outside like every
// model of the game (the cut loops run the way the cap filling expects).
std::vector<Triangle> UnitCube() {
  const float3 p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<Triangle> triangles;
  for (const auto& q : quads) {
    triangles.push_back({p[q[0]], p[q[2]], p[q[1]]});
    triangles.push_back({p[q[0]], p[q[3]], p[q[2]]});
  }
  return triangles;
}

// The cube's faces divided into steps x steps quads and pushed out onto
// the unit sphere, wound like the cube.
std::vector<Triangle> CubeSphere(int steps) {
  const float3 p[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<Triangle> triangles;
  for (const auto& q : quads) {
    auto at = [&](int i, int j) {
      const float u = static_cast<float>(i) / static_cast<float>(steps);
      const float v = static_cast<float>(j) / static_cast<float>(steps);
      const float3 side = p[q[0]] + (p[q[1]] - p[q[0]]) * u;
      const float3 across = p[q[3]] + (p[q[2]] - p[q[3]]) * u;
      return platform::math::Normalize(side + (across - side) * v);
    };
    for (int i = 0; i < steps; ++i)
      for (int j = 0; j < steps; ++j) {
        triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      }
  }
  return triangles;
}

struct Halves {
  std::vector<Triangle> first, second;  // side +1, side -1
  std::vector<Triangle> caps;
};

Halves Cut(const std::vector<Triangle>& triangles, const CutPlane& plane) {
  Halves halves;
  CutEdgeMap edges;
  for (const Triangle& t : triangles) {
    const auto cut = geometry::CutTriangleByPlane(t, plane, edges);
    for (int i = 0; i < cut.count; ++i) {
      const auto& out = cut.triangles[i];
      Triangle corners{out.corners[0].position, out.corners[1].position, out.corners[2].position};
      (out.side > 0 ? halves.first : halves.second).push_back(corners);
    }
  }
  halves.caps = geometry::FillCutFace(edges, plane.normal);
  for (const Triangle& cap : halves.caps) {
    halves.second.push_back(cap);
    halves.first.push_back({cap[2], cap[1], cap[0]});
  }
  return halves;
}

float SignedVolume(const std::vector<Triangle>& triangles) {
  double volume = 0;
  for (const Triangle& t : triangles) volume += platform::math::Dot(t[0], platform::math::Cross(t[1], t[2])) / 6.0;
  return static_cast<float>(volume);
}

struct PointOrder {
  bool operator()(float3 a, float3 b) const { return geometry::PointLess()(a, b); }
};

// Every directed edge is matched by the same edge the other way, once.
bool ClosedAndConsistent(const std::vector<Triangle>& triangles) {
  std::map<std::pair<float3, float3>, int, bool (*)(const std::pair<float3, float3>&, const std::pair<float3, float3>&)>
      directed([](const std::pair<float3, float3>& a, const std::pair<float3, float3>& b) {
        PointOrder less;
        if (less(a.first, b.first)) return true;
        if (less(b.first, a.first)) return false;
        return less(a.second, b.second);
      });
  for (const Triangle& t : triangles)
    for (int i = 0; i < 3; ++i) ++directed[{t[i], t[(i + 1) % 3]}];
  for (const auto& [edge, count] : directed) {
    if (count != 1) return false;
    const auto reverse = directed.find({edge.second, edge.first});
    if (reverse == directed.end() || reverse->second != 1) return false;
  }
  return true;
}

TEST(PlaneCut, CubeSplitThroughItsMiddleGivesTwoClosedHalves) {
  // Along each axis, and with the plane through a layer of vertices.
  const struct {
    CutPlane plane;
  } cases[] = {{{{0.5f, 0, 0}, {1, 0, 0}}}, {{{0, 0.5f, 0}, {0, 1, 0}}}, {{{0, 0, 0.25f}, {0, 0, -1}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plane.normal.x + 2 * c.plane.normal.y + 3 * c.plane.normal.z);
    const Halves halves = Cut(UnitCube(), c.plane);
    ASSERT_FALSE(halves.caps.empty());
    EXPECT_TRUE(ClosedAndConsistent(halves.first));
    EXPECT_TRUE(ClosedAndConsistent(halves.second));
    const float offset = platform::math::Dot(c.plane.point, c.plane.normal);
    const float firstVolume = c.plane.normal.z < 0 ? 0.25f : 1 - offset;
    EXPECT_NEAR(std::fabs(SignedVolume(halves.first)), firstVolume, 1e-4f);
    EXPECT_NEAR(std::fabs(SignedVolume(halves.second)), 1 - firstVolume, 1e-4f);
  }
}

TEST(PlaneCut, TiltedCutThroughASphereIsCappedExactlyOnce) {
  const CutPlane plane{{0, 0.1f, 0}, platform::math::Normalize(float3{0.3f, 1, 0.2f})};
  const Halves halves = Cut(CubeSphere(24), plane);
  // Overlapping caps (an ear clipped over another cut point) would cover
  // more than the section; missing ones less.
  float area = 0;
  for (const Triangle& cap : halves.caps)
    area += platform::math::Length(platform::math::Cross(cap[1] - cap[0], cap[2] - cap[0])) / 2;
  const float distance = platform::math::Dot(plane.point, plane.normal);
  const float disc = 3.14159265f * (1 - distance * distance);
  EXPECT_LT(area, disc);
  EXPECT_GT(area, 0.98f * disc);
  EXPECT_TRUE(ClosedAndConsistent(halves.first));
  EXPECT_TRUE(ClosedAndConsistent(halves.second));
}

TEST(PlaneCut, DistanceRoundsToTwoDecimals) {
  const CutPlane plane{{0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(geometry::SideOf({0.004f, 5, 5}, plane), 0);
  EXPECT_EQ(geometry::SideOf({-0.004f, 5, 5}, plane), 0);
  EXPECT_EQ(geometry::SideOf({0.006f, 5, 5}, plane), 1);
  EXPECT_EQ(geometry::SideOf({-0.006f, 5, 5}, plane), -1);
}

TEST(PlaneCut, TrianglesAreSortedByTheirSides) {
  const CutPlane plane{{0, 0, 0}, {0, 1, 0}};
  CutEdgeMap edges;
  // Wholly above, rounded to four decimals.
  auto cut = geometry::CutTriangleByPlane({{{0, 1, 0}, {1, 1.00004f, 0}, {0, 2, 1}}}, plane, edges);
  ASSERT_EQ(cut.count, 1);
  EXPECT_EQ(cut.triangles[0].side, 1);
  EXPECT_EQ(cut.triangles[0].corners[1].position, (float3{1, 1, 0}));
  // One vertex on the plane, the others below: whole, below.
  cut = geometry::CutTriangleByPlane({{{0, 0, 0}, {1, -1, 0}, {0, -1, 1}}}, plane, edges);
  ASSERT_EQ(cut.count, 1);
  EXPECT_EQ(cut.triangles[0].side, -1);
  // Lying in the plane: nowhere.
  cut = geometry::CutTriangleByPlane({{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}, plane, edges);
  EXPECT_EQ(cut.count, 0);
  EXPECT_TRUE(edges.empty());
}

TEST(PlaneCut, LoneVertexTakesItsOwnAttributesAndTheOthersTheirs) {
  const CutPlane plane{{0, 0, 0}, {0, 1, 0}};
  CutEdgeMap edges;
  // Vertex 1 is alone above the plane.
  const auto cut = geometry::CutTriangleByPlane({{{0, -1, 0}, {1, 1, 0}, {2, -1, 0}}}, plane, edges);
  ASSERT_EQ(cut.count, 3);
  const int expectedSources[3] = {1, 2, 0};  // a; b, b, b; c, c, c
  const int expectedSides[3] = {1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cut.triangles[i].side, expectedSides[i]);
    for (const auto& corner : cut.triangles[i].corners) EXPECT_EQ(corner.source, expectedSources[i]);
  }
  // The cut edge runs from the cut on a-b to the cut on a-c.
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges.begin()->first, (float3{1.5f, 0, 0}));
  EXPECT_EQ(edges.begin()->second, (float3{0.5f, 0, 0}));
}

TEST(PlaneCut, VertexOnThePlaneBetweenTheSidesSplitsTheOppositeEdge) {
  const CutPlane plane{{0, 0, 0}, {1, 0, 0}};
  CutEdgeMap edges;
  const auto cut = geometry::CutTriangleByPlane({{{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}}}, plane, edges);
  // Found at vertex 1: b = vertex 2 (above), c = vertex 0 (below).
  ASSERT_EQ(cut.count, 2);
  EXPECT_EQ(cut.triangles[0].side, 1);
  EXPECT_EQ(cut.triangles[1].side, -1);
  for (int i = 0; i < cut.count; ++i)
    for (const auto& corner : cut.triangles[i].corners) EXPECT_EQ(corner.source, 0);  // the first vertex's
  ASSERT_EQ(edges.size(), 1u);
  // b is above: map[p] = a, with p the cut on b-c.
  EXPECT_EQ(edges.begin()->first, (float3{0, 0, 0}));
  EXPECT_EQ(edges.begin()->second, (float3{0, 1, 0}));
}

TEST(PlaneCut, FillingEndsOnLoopsThatNeverCloseOrPassTheStart) {
  // Collinear points: no ear anywhere.
  CutEdgeMap line{{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {0, 0, 0}}};
  EXPECT_TRUE(geometry::FillCutFace(line, {0, 0, 1}).empty());
  // The start leads into a loop of collinear points that does not hold it.
  CutEdgeMap detour{{{-1, 0, 0}, {0, 0, 0}},
                    {{0, 0, 0}, {1, 0, 0}},
                    {{1, 0, 0}, {2, 0, 0}},
                    {{2, 0, 0}, {3, 0, 0}},
                    {{3, 0, 0}, {0, 0, 0}}};
  EXPECT_TRUE(geometry::FillCutFace(detour, {0, 0, 1}).empty());
}

TEST(PlaneCut, OpenChainsAreJoinedToTheNearestCutPoint) {
  // A square whose last corner missed the first after rounding.
  CutEdgeMap square{{{0, 0, 0}, {0, 1, 0}},
                    {{0, 1, 0}, {1, 1, 0}},
                    {{1, 1, 0}, {1, 0, 0}},
                    {{1, 0, 0}, {0.0001f, 0, 0}}};
  const auto caps = geometry::FillCutFace(square, {0, 0, 1});
  float area = 0;
  for (const auto& cap : caps) area += platform::math::Length(platform::math::Cross(cap[1] - cap[0], cap[2] - cap[0])) / 2;
  EXPECT_NEAR(area, 1.0f, 1e-3f);
}

}  // namespace
