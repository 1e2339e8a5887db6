/*
 * Builds small creature, seed and leaf models entirely from code. The shapes come down to two
 * kinds of part, ellipsoids and flat blades; LivingModel puts each part in a mesh of its own
 * inside a single detail group and attaches the materials. A part refers to its material only by
 * name, so that string has to match the name of a material passed along with it. Only the agent
 * carries a collision model.
 */
#include "tools/asset_writer/living_models.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>

#include "geometry/collision_model.h"
#include "geometry/material.h"
#include "geometry/mesh_vertex.h"
#include "geometry/sphere.h"

namespace asset_writer {

namespace {

using platform::math::float3;

// All living models draw at any distance.
constexpr float kLivingThreshold = 1000.0f;

// The agent's collision sphere.
constexpr float kAgentRadius = 0.4f;
constexpr float kAgentBodyHeight = 1.5f;  // the collision sphere's centre above the origin

MeshVertex LivingVertex(float3 position, float3 normal, float u, float v) {
  MeshVertex vertex;
  vertex.position = position;
  vertex.normal = normal;
  vertex.textureCoordinate = {u, v};
  return vertex;
}

std::shared_ptr<geometry::Material> Coloured(const std::string& name, float r, float g, float b) {
  auto material = std::make_shared<geometry::Material>(name);
  material->diffuseColor = {r, g, b};
  return material;
}

// A closed ellipsoid about `centre` with the given radii along x, y and z.
std::shared_ptr<geometry::MeshPart> RoundPart(float3 centre, float3 radii, const std::string& material) {
  // With kSides these give 11 * 15 = 165 vertices, so the largest index, 164, fits 16 bits; more
  // than 65536 vertices would make the cast below wrap.
  constexpr int kRings = 10;
  constexpr int kSides = 14;
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
    // Runs to kSides inclusive: the last column repeats the first one's positions with u = 1
    // instead of 0, so the texture does not run backwards across the seam.
    for (int side = 0; side <= kSides; ++side) {
      const float around = 2 * std::numbers::pi_v<float> * static_cast<float>(side) / kSides;
      const float3 unit{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
      const float3 at{centre.x + unit.x * radii.x, centre.y + unit.y * radii.y, centre.z + unit.z * radii.z};
      // The normal of an ellipsoid leans towards its flatter sides.
      const float3 normal = platform::math::Normalize(float3{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z});
      part->vertices.push_back(LivingVertex(at, normal, static_cast<float>(side) / kSides,
                                            static_cast<float>(ring) / kRings));
    }
  }
  const auto at = [](int r, int s) { return static_cast<std::uint16_t>(r * (kSides + 1) + s); };
  for (int ring = 0; ring < kRings; ++ring) {
    for (int side = 0; side < kSides; ++side) {
      // Two triangles fill each quad; in the first and last ring one of them has two corners at a
      // pole and covers no area.
      part->indices.insert(part->indices.end(), {at(ring, side), at(ring, side + 1), at(ring + 1, side),
                                                 at(ring + 1, side), at(ring, side + 1), at(ring + 1, side + 1)});
    }
  }
  return part;
}

// A flat, pointed blade from `base` along `along` (its length) with the
// given half width across it, lying in the plane of `along` and `across`
// (unit vectors); seen from both sides.
std::shared_ptr<geometry::MeshPart> BladePart(float3 base, float3 along, float3 across, float length, float halfWidth,
                                              const std::string& material) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  // The two directions must not be parallel, or the cross product is zero and gives no normal.
  const float3 normal = platform::math::Normalize(platform::math::Cross(along, across));
  const float3 tip = base + along * length;
  // The widest point sits at 0.4 of the length, the same 0.4 used as v, so the texture is not
  // stretched along the blade.
  const float3 middle = base + along * (length * 0.4f);
  // The order is base, one side, tip, other side; both faces reuse these four vertices and so
  // carry the same normal.
  part->vertices = {LivingVertex(base, normal, 0.5f, 0), LivingVertex(middle + across * halfWidth, normal, 1, 0.4f),
                    LivingVertex(tip, normal, 0.5f, 1), LivingVertex(middle - across * halfWidth, normal, 0, 0.4f)};
  // Both windings: a leaf shows from above and from below.
  part->indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  return part;
}

// A model of one group, one mesh per part, with the materials named.
std::shared_ptr<geometry::CMF> LivingModel(const std::string& name,
                                           const std::vector<std::shared_ptr<geometry::MeshPart>>& parts,
                                           const std::vector<std::shared_ptr<geometry::Material>>& materials) {
  auto model = std::make_shared<geometry::CMF>(name);
  geometry::LodGroup* group = model->GetLodGroup(model->AddLodGroup(kLivingThreshold));
  for (const auto& part : parts) {
    geometry::Mesh mesh;
    mesh.AddPart(part);
    group->AddMesh(mesh);
  }
  for (const auto& material : materials) model->GetMaterials().emplace(material->name, material);
  return model;
}

// The same values as the plant material "leaves" that tree models share.
std::shared_ptr<geometry::Material> LeafMaterial() { return Coloured("leaves", 0.25f, 0.55f, 0.2f); }

}  // namespace

std::shared_ptr<geometry::CMF> MakeAgent() {
  const float y = kAgentBodyHeight;
  // The body's lowest point, 1.46 - 0.36 = 1.10, matches the bottom of the collision sphere, 1.5 -
  // 0.4. The eyes reach z = 0.65, beyond the sphere's 0.4, so the front of the head lies outside
  // the collision volume.
  auto agent = LivingModel("agent",
                           {RoundPart({0, y - 0.04f, 0}, {0.42f, 0.36f, 0.5f}, "hide"),
                            RoundPart({0, y + 0.28f, 0.42f}, {0.22f, 0.2f, 0.22f}, "hide"),
                            RoundPart({0.1f, y + 0.34f, 0.6f}, {0.06f, 0.06f, 0.05f}, "eye"),
                            RoundPart({-0.1f, y + 0.34f, 0.6f}, {0.06f, 0.06f, 0.05f}, "eye")},
                           {Coloured("hide", 0.72f, 0.33f, 0.14f), Coloured("eye", 0.05f, 0.05f, 0.05f)});
  auto collision = std::make_shared<geometry::CollisionModel>();
  collision->volumes.push_back(std::make_shared<geometry::Sphere>(float3{0, y, 0}, kAgentRadius, "hide"));
  agent->SetCollisionModel(std::move(collision));
  return agent;
}

// The pod spans y from 0 to 0.32 and the stalk from 0.29 to 0.39, so they overlap by 0.03 and
// leave no gap.
std::shared_ptr<geometry::CMF> MakeHangingSeed() {
  return LivingModel("hanging_seed",
                     {RoundPart({0, 0.16f, 0}, {0.1f, 0.16f, 0.1f}, "seed_pod"),
                      RoundPart({0, 0.34f, 0}, {0.02f, 0.05f, 0.02f}, "stalk")},
                     {Coloured("seed_pod", 0.62f, 0.18f, 0.12f), Coloured("stalk", 0.45f, 0.3f, 0.18f)});
}

// The larger lump spans y from -0.07 to 0.17, so the model dips below its origin.
std::shared_ptr<geometry::CMF> MakeTuberSeed() {
  return LivingModel("tuber_seed",
                     {RoundPart({0, 0.05f, 0}, {0.2f, 0.12f, 0.15f}, "tuber"),
                      RoundPart({0.14f, 0.04f, 0.06f}, {0.1f, 0.08f, 0.09f}, "tuber")},
                     {Coloured("tuber", 0.78f, 0.66f, 0.42f)});
}

// The wing starts inside the seed's body and rises at 30 degrees towards +z; its direction already
// has unit length (0.25 + 0.75 = 1), as BladePart expects.
std::shared_ptr<geometry::CMF> MakeAirbornSeed() {
  return LivingModel("airborn_seed",
                     {RoundPart({0, 0.05f, 0}, {0.05f, 0.05f, 0.08f}, "seed_wing"),
                      BladePart({0, 0.06f, 0.04f}, {0, 0.5f, 0.866f}, {1, 0, 0}, 0.3f, 0.07f, "seed_wing")},
                     {Coloured("seed_wing", 0.82f, 0.74f, 0.5f)});
}

std::shared_ptr<geometry::CMF> MakeNeedles() {
  std::vector<std::shared_ptr<geometry::MeshPart>> needles;
  // A fan of five about the twig's line, each needle a thin blade.
  for (int k = -2; k <= 2; ++k) {
    // The needles turn from -0.7 to 0.7 radians about the y axis, with the middle one pointing
    // towards -z.
    const float turn = 0.35f * static_cast<float>(k);
    const float3 along{std::sin(turn), 0.15f, -std::cos(turn)};
    // The rise of 0.15 makes the direction about 1.01 long, so it is normalised to keep each
    // needle at 0.25.
    needles.push_back(BladePart({0, 0, 0}, platform::math::Normalize(along), {0, 1, 0}, 0.25f, 0.012f, "needles"));
  }
  return LivingModel("needles", needles, {Coloured("needles", 0.1f, 0.32f, 0.16f)});
}

std::shared_ptr<geometry::CMF> MakeLargeLeaf() {
  return LivingModel("large_leaf", {BladePart({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 0.35f, 0.11f, "leaves")},
                     {LeafMaterial()});
}

std::shared_ptr<geometry::CMF> MakeSmallLeaves() {
  std::vector<std::shared_ptr<geometry::MeshPart>> leaves;
  for (int k = -1; k <= 1; ++k) {
    const float turn = 0.6f * static_cast<float>(k);
    const float3 along{std::sin(turn), 0, -std::cos(turn)};
    // Perpendicular to the leaf's direction at any turn, since sin * cos - cos * sin = 0; both
    // vectors have unit length without normalising.
    const float3 across{std::cos(turn), 0, std::sin(turn)};
    // Starting 0.05 out keeps the three bases from meeting in one point and puts the tips 0.2 from
    // the origin.
    leaves.push_back(BladePart(along * 0.05f, along, across, 0.15f, 0.05f, "leaves"));
  }
  return LivingModel("small_leaves", leaves, {LeafMaterial()});
}

std::vector<std::shared_ptr<geometry::CMF>> LivingModels() {
  return {MakeAgent(),   MakeHangingSeed(), MakeTuberSeed(),   MakeAirbornSeed(),
          MakeNeedles(), MakeLargeLeaf(),   MakeSmallLeaves()};
}

}  // namespace asset_writer
