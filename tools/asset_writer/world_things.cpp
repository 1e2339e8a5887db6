#include "tools/asset_writer/world_things.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "geometry/material.h"
#include "geometry/mesh.h"
#include "geometry/mesh_part.h"
#include "geometry/mesh_vertex.h"
#include "tools/asset_writer/sample_assets.h"
#include "world/asset_entity_manager.h"

namespace asset_writer {

namespace {

using platform::math::float3;

constexpr float kTurn = 2 * std::numbers::pi_v<float>;

MaterialAsset Values(double density, double compressive, double tensile, double staticFriction,
                     double dynamicFriction) {
  MaterialAsset values;
  values.density = density;
  values.compressiveStrength = compressive;
  values.tensileStrength = tensile;
  values.staticFriction = staticFriction;
  values.dynamicFriction = dynamicFriction;
  return values;
}

std::shared_ptr<geometry::Material> Colour(const std::string& name, std::array<float, 3> diffuse,
                                           const std::string& texture) {
  auto material = std::make_shared<geometry::Material>(name);
  material->diffuseColor = diffuse;
  if (!texture.empty()) material->textures = {texture};
  return material;
}

// The render materials the things are drawn with; "stone" and "wood" are the
// rock's and the plants' own, so that no material file replaces another.
std::shared_ptr<geometry::Material> RenderMaterial(const std::string& name) {
  if (name == "stone") return MakeRock()->GetMaterials().at("stone");
  if (name == "wood") return PlantMaterials().front();
  static const std::map<std::string, std::pair<std::array<float, 3>, std::string>> kinds = {
      {"dirt", {{0.42f, 0.3f, 0.2f}, "dirt.DDS"}},   {"coal", {{0.1f, 0.1f, 0.1f}, ""}},
      {"charcoal", {{0.16f, 0.14f, 0.12f}, ""}},     {"iron_ore", {{0.45f, 0.25f, 0.2f}, ""}},
      {"limestone", {{0.85f, 0.83f, 0.75f}, ""}},    {"wicker", {{0.75f, 0.6f, 0.35f}, ""}},
      {"earthenware", {{0.7f, 0.4f, 0.25f}, ""}},
  };
  const auto& [diffuse, texture] = kinds.at(name);
  return Colour(name, diffuse, texture);
}

// Builds one part of flat-shaded triangles about a centre, each wound as
// the game's models are (clockwise seen from outside), and keeps the corners
// for the part's convex hull.
class PartBuilder {
 public:
  PartBuilder(const std::string& material, float3 centre) : centre(centre) {
    part->materialName = material;
  }

  void Triangle(float3 a, float3 b, float3 c) {
    float3 turning = platform::math::Cross(b - a, c - a);
    if (platform::math::Dot(turning, (a + b + c) * (1.0f / 3.0f) - centre) > 0) {
      std::swap(b, c);
      turning = -turning;
    }
    const float3 outward = platform::math::Normalize(-turning);
    for (const float3& corner : {a, b, c}) {
      MeshVertex vertex;
      vertex.position = corner;
      vertex.normal = outward;
      vertex.textureCoordinate = {corner.x + corner.z, corner.y + corner.z};
      part->indices.push_back(static_cast<std::uint16_t>(part->vertices.size()));
      part->vertices.push_back(vertex);
    }
  }

  void Quad(float3 a, float3 b, float3 c, float3 d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }

  std::shared_ptr<geometry::MeshPart> part = std::make_shared<geometry::MeshPart>();
  float3 centre;
};

// A stone-like lump: a ring of `sides` points of uneven radius about
// `centre`, closed above and below by a point `halfHeight` away.
std::vector<float3> LumpCorners(float3 centre, float radius, float halfHeight, int sides) {
  std::vector<float3> corners = {centre + float3{0, halfHeight, 0}, centre - float3{0, halfHeight, 0}};
  for (int i = 0; i < sides; ++i) {
    const float angle = kTurn * static_cast<float>(i) / static_cast<float>(sides);
    // Uneven, but the same at every build.
    const float r = radius * (0.8f + 0.05f * static_cast<float>((i * 7) % 5));
    const float lift = halfHeight * 0.2f * static_cast<float>((i * 3) % 3 - 1);
    corners.push_back(centre + float3{r * std::cos(angle), lift, r * std::sin(angle)});
  }
  return corners;
}

void AddLump(PartBuilder& builder, const std::vector<float3>& corners) {
  const std::size_t sides = corners.size() - 2;
  for (std::size_t i = 0; i < sides; ++i) {
    const float3& here = corners[2 + i];
    const float3& next = corners[2 + (i + 1) % sides];
    builder.Triangle(corners[0], here, next);
    builder.Triangle(corners[1], here, next);
  }
}

// A prism of `sides` faces round the segment from `from` to `to`.
std::vector<float3> PrismCorners(float3 from, float3 to, float radius, int sides) {
  const float3 axis = platform::math::Normalize(to - from);
  const float3 helper = std::abs(axis.y) < 0.9f ? float3{0, 1, 0} : float3{1, 0, 0};
  const float3 u = platform::math::Normalize(platform::math::Cross(axis, helper));
  const float3 v = platform::math::Cross(axis, u);
  std::vector<float3> corners;
  for (const float3& end : {from, to}) {
    for (int i = 0; i < sides; ++i) {
      const float angle = kTurn * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
      corners.push_back(end + (u * std::cos(angle) + v * std::sin(angle)) * radius);
    }
  }
  return corners;
}

void AddPrism(PartBuilder& builder, const std::vector<float3>& corners) {
  const std::size_t sides = corners.size() / 2;
  const float3 centre = builder.centre;
  for (std::size_t i = 0; i < sides; ++i) {
    const std::size_t j = (i + 1) % sides;
    builder.Quad(corners[i], corners[j], corners[sides + j], corners[sides + i]);
  }
  // The caps as fans, wound about the prism's own middle.
  float3 middle{0, 0, 0};
  for (const float3& corner : corners) middle += corner;
  builder.centre = middle * (1.0f / static_cast<float>(corners.size()));
  for (std::size_t i = 1; i + 1 < sides; ++i) {
    builder.Triangle(corners[0], corners[i], corners[i + 1]);
    builder.Triangle(corners[sides], corners[sides + i], corners[sides + i + 1]);
  }
  builder.centre = centre;
}

// A model of the given parts, colliding as the hull of `hullCorners`, of
// the material `bodyMaterial`.
std::shared_ptr<geometry::CMF> Thing(const std::string& name, float threshold,
                                     const std::vector<std::shared_ptr<geometry::MeshPart>>& parts,
                                     const std::vector<float3>& hullCorners, const std::string& bodyMaterial) {
  auto model = std::make_shared<geometry::CMF>(name);
  geometry::LodGroup* group = model->GetLodGroup(model->AddLodGroup(threshold));
  for (const auto& part : parts) {
    geometry::Mesh mesh;
    mesh.AddPart(part);
    group->AddMesh(mesh);
    auto material = RenderMaterial(part->materialName);
    model->GetMaterials().emplace(material->name, material);
  }
  auto body = RenderMaterial(bodyMaterial);
  model->GetMaterials().emplace(body->name, body);
  auto collision = std::make_shared<geometry::CollisionModel>();
  collision->volumes.push_back(std::make_shared<geometry::ConvexHull>(bodyMaterial, hullCorners));
  model->SetCollisionModel(std::move(collision));
  return model;
}

std::shared_ptr<geometry::CMF> Lump(const std::string& name, float threshold, const std::string& material,
                                    float3 centre, float radius, float halfHeight, int sides) {
  const std::vector<float3> corners = LumpCorners(centre, radius, halfHeight, sides);
  PartBuilder builder(material, centre);
  AddLump(builder, corners);
  return Thing(name, threshold, {builder.part}, corners, material);
}

std::shared_ptr<geometry::CMF> Prism(const std::string& name, float threshold, const std::string& material, float3 from,
                                     float3 to, float radius, int sides) {
  const std::vector<float3> corners = PrismCorners(from, to, radius, sides);
  PartBuilder builder(material, (from + to) * 0.5f);
  AddPrism(builder, corners);
  return Thing(name, threshold, {builder.part}, corners, material);
}

// The fire pit's ring of stones about the origin, resting on y = 0.
std::shared_ptr<geometry::MeshPart> StoneRing() {
  PartBuilder builder("stone", {0, 0, 0});
  constexpr int kStones = 9;
  for (int i = 0; i < kStones; ++i) {
    const float angle = kTurn * static_cast<float>(i) / kStones;
    const float3 at{0.4f * std::cos(angle), 0.09f, 0.4f * std::sin(angle)};
    builder.centre = at;
    AddLump(builder, LumpCorners(at, 0.11f, 0.09f, 6));
  }
  return builder.part;
}

// A flat disc of radius 0.5 from y = 0 up to `height`: the body of the pit.
std::vector<float3> PitBody(float height) { return PrismCorners({0, 0, 0}, {0, height, 0}, 0.5f, 10); }

std::shared_ptr<geometry::CMF> FirePit() {
  return Thing(kFirePit, 200, {StoneRing()}, PitBody(0.2f), "stone");
}

// The pit with sticks leant together over its middle.
std::shared_ptr<geometry::CMF> Campfire() {
  PartBuilder sticks("wood", {0, 0.3f, 0});
  constexpr int kSticks = 5;
  for (int i = 0; i < kSticks; ++i) {
    const float angle = kTurn * static_cast<float>(i) / kSticks;
    const float3 foot{0.3f * std::cos(angle), 0.02f, 0.3f * std::sin(angle)};
    const std::vector<float3> stick = PrismCorners(foot, {0, 0.5f, 0}, 0.02f, 5);
    sticks.centre = (foot + float3{0, 0.5f, 0}) * 0.5f;
    AddPrism(sticks, stick);
  }
  return Thing(kCampfire, 200, {StoneRing(), sticks.part}, PitBody(0.5f), "stone");
}

}  // namespace

std::vector<std::shared_ptr<geometry::CMF>> WorldThingModels() {
  return {
      // A boulder set half a metre into the ground: its lower half stays buried.
      Lump(kStoneNode, 300, "stone", {0, 0.5f, 0}, 0.5f, 0.45f, 9),
      Lump(kStone, 100, "stone", {0, 0, 0}, 0.07f, 0.05f, 7),
      // Lies along x, so the placement's turn about x only rolls it.
      Prism(kStick, 100, "wood", {-0.45f, 0, 0}, {0.45f, 0, 0}, 0.02f, 6),
      Lump(kDirt, 100, "dirt", {0, 0, 0}, 0.08f, 0.06f, 6),
      FirePit(),
      Campfire(),
      Prism("log", 100, "wood", {-0.3f, 0, 0}, {0.3f, 0, 0}, 0.08f, 8),
      Lump("coal_lump", 100, "coal", {0, 0, 0}, 0.06f, 0.045f, 6),
      Prism("charcoal_stick", 100, "charcoal", {-0.075f, 0, 0}, {0.075f, 0, 0}, 0.03f, 6),
      Lump("iron_ore_lump", 100, "iron_ore", {0, 0, 0}, 0.06f, 0.05f, 5),
      Prism("limestone_block", 100, "limestone", {-0.1f, 0, 0}, {0.1f, 0, 0}, 0.08f, 4),
      Prism("basket", 100, "wicker", {0, 0, 0}, {0, 0.25f, 0}, 0.2f, 10),
      Prism("clay_pot", 100, "earthenware", {0, 0, 0}, {0, 0.25f, 0}, 0.14f, 10),
  };
}

std::vector<MaterialRecord> MaterialRecords() {
  // Density in kg per cubic metre. Compressive plus tensile strength times
  // density is a body's toughness per cubic metre and a terrain layer's
  // resistance to one blow: a blow of force F (tool mass times the resource
  // system's pressure) digs F / that of the ground, at most one unit.
  return {
      {"snow", Values(300, 1.0, 0.5, 0.1, 0.05)},
      {"grass", Values(1300, 1.5, 0.7, 0.6, 0.5)},
      {"dirt", Values(1500, 0.8, 0.2, 0.6, 0.5)},
      {"stone", Values(2600, 180, 20, 0.7, 0.6)},
      {"wood", Values(600, 50, 30, 0.5, 0.4)},
      {"leaves", Values(300, 1, 1, 0.5, 0.4)},
      {"Fruit", Values(950, 2, 1, 0.5, 0.4)},
      {"skin", Values(1000, 10, 10, 0.6, 0.5)},
      {"hide", Values(1000, 15, 20, 0.6, 0.5)},
      {"coal", Values(1350, 20, 5, 0.5, 0.4)},
      {"charcoal", Values(250, 5, 1, 0.5, 0.4)},
      {"iron_ore", Values(5000, 250, 30, 0.7, 0.6)},
      {"limestone", Values(2500, 100, 10, 0.7, 0.6)},
      // Hollow things: their hull's mass is the thing's, so the density is
      // the thing's weight over the space it fills.
      {"wicker", Values(40, 30, 30, 0.5, 0.4)},
      {"earthenware", Values(120, 100, 10, 0.6, 0.5)},
  };
}

std::vector<ItemRecord> ItemRecords() {
  return {
      {kStone, "Stone", "A loose stone, the size of a fist."},
      {kStick, "Stick", "A dry stick. A fire pit takes one."},
      {kDirt, "Dirt", "A clod of earth; left lying, it becomes ground again."},
      {"log", "Logs", "A short length of trunk."},
      {"coal_lump", "Coal", "A lump of coal."},
      {"charcoal_stick", "Charcoal", "Burnt wood."},
      {"iron_ore_lump", "Iron Ore", "Heavy, rust-red rock."},
      {"limestone_block", "Cut Limestone", "A squared block of limestone."},
      {"basket", "Basket", "Woven from withies."},
      {"clay_pot", "Clay Pot", "A fired pot."},
  };
}

namespace {

std::shared_ptr<Entity> Require(AssetEntityManager& assets, const std::string& path) {
  std::shared_ptr<Entity> entity;
  if (!assets.FindByPath(path, entity) || !entity) throw std::runtime_error("no asset entity holds " + path);
  return entity;
}

template <typename Component>
bool Has(Entity& entity) {
  return entity.GetComponent<Component>(Component::kName) != nullptr;
}

}  // namespace

void WriteWorldThingRecords(AssetEntityManager& assets) {
  std::map<std::string, double> densities;
  for (const MaterialRecord& record : MaterialRecords()) {
    densities[record.path] = record.values.density;
    std::shared_ptr<Entity> entity;
    if (!assets.FindByPath(record.path, entity)) entity = assets.CreateAsset(record.path);
    if (!Has<MaterialAsset>(*entity)) entity->AdoptComponent(new MaterialAsset(record.values));
  }
  std::map<std::string, std::shared_ptr<geometry::CMF>> models;
  for (const auto& model : WorldThingModels()) models[model->GetName()] = model;
  for (const ItemRecord& record : ItemRecords()) {
    std::shared_ptr<Entity> entity = Require(assets, record.path);
    if (Has<Item>(*entity)) continue;
    auto* item = new Item();
    item->name = record.name;
    item->description = record.description;
    for (const auto& volume : models.at(record.path)->GetCollisionModel()->volumes) {
      item->mass += static_cast<float>(volume->GetVolume() * densities.at(volume->materialPath));
    }
    entity->AdoptComponent(item);
  }
  std::shared_ptr<Entity> pit = Require(assets, kFirePit);
  if (!Has<Construct>(*pit)) {
    auto* construct = new Construct();
    construct->requisites.push_back({static_cast<std::uint32_t>(Require(assets, kStick)->GetId()), 0, 1});
    construct->successor = static_cast<std::uint32_t>(Require(assets, kCampfire)->GetId());
    construct->successorType = 0;
    pit->AdoptComponent(construct);
  }
}

}  // namespace asset_writer
