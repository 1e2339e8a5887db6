#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "assets/component.h"
#include "core/map.h"
#include "platform/gfxkit/asset_objects.h"
#include "platform/math/bounding_volumes.h"

// The nine asset component kinds. An asset entity manager registers them in
// this order, which gives their type bits: ModelAsset 1, CollisionAsset 2,
// PathID 4, Item 8, HeightMapAsset 16, NormalMapAsset 32, Resource 64,
// Construct 128, MaterialAsset 256. Each is stored in its own file as its
// JSON text.

// A kind whose stored record is its JSON text (Import of the parsed file,
// Write of Export).
class JsonStoredComponent : public Components::Component {
 public:
  void Read(std::istream& in) override { ReadJsonText(in); }
  void Write(std::ostream& out) const override { WriteJsonText(out); }
};

// An asset's path relative to its asset folder, without extension; stored
// as {"Path": "..."}.
class PathID : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "PathID";

  PathID() = default;
  explicit PathID(std::string path) : path(std::move(path)) {}

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  std::string path;
};

// A model asset's rendering settings: "LodSpacing", "LodCount", "Effect".
class ModelAsset : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "ModelAsset";
  using LodModel = std::pair<int, std::shared_ptr<platform::gfx::Model>>;

  ModelAsset(int lodSpacing, int lodCount, std::string effect);

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  int lodSpacing;
  int lodCount;
  std::string effect;
  // Kept for the drawing code; neither exported nor stored.
  std::vector<std::shared_ptr<Components::Component>> list;
  Map<LodModel> lodModels;
};

// Physical properties of a material; the density gives collision volumes their mass.
class MaterialAsset : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "MaterialAsset";

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  double staticFriction = 0;
  double dynamicFriction = 0;
  double compressiveStrength = 0;
  double tensileStrength = 0;
  double density = 0;
};

// A stored height map's dimensions (the ".map" file belongs to the terrain).
class HeightMapAsset : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "HeightMapAsset";

  HeightMapAsset() = default;
  HeightMapAsset(std::uint32_t xSize, std::uint32_t ySize, float scaleFactor, std::uint32_t vertexSize)
      : xSize(xSize), ySize(ySize), scaleFactor(scaleFactor), vertexSize(vertexSize) {}

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  std::uint32_t xSize = 0;
  std::uint32_t ySize = 0;
  float scaleFactor = 1.0f;
  std::uint32_t vertexSize = 2;
};

// A normal map's dimensions, stored as its JSON text like the other kinds
// (an empty stored file, as older saves hold, reads as 0 x 0).
class NormalMapAsset : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "NormalMapAsset";

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  std::uint32_t xSize = 0;
  std::uint32_t ySize = 0;
};

// An item type that agents and the player carry; found by name.
class Item : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "Item";

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  std::string name;
  std::string description;
  float mass = 0;
  std::string sprite;
};

// Simple collision shapes of an asset. Import appends to the lists.
class CollisionAsset : public JsonStoredComponent {
 public:
  static constexpr const char* kName = "CollisionAsset";

  std::string GetName() const override { return kName; }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  std::vector<platform::math::BoundingSphere> boundingSpheres;
  std::vector<platform::math::BoundingBox> axisAlignedBoxes;
  std::vector<platform::math::BoundingOrientedBox> orientedBoxes;
};

// What a resource in the world yields and what replaces it. Stored as its
// own JSON text; its JSON form (for scripts) is an empty object.
class Resource : public Components::Component {
 public:
  static constexpr const char* kName = "Resource";

  struct Product {
    std::uint32_t item = 0;
    int type = 0;
    std::uint32_t quantity = 0;
  };

  std::string GetName() const override { return kName; }
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  std::vector<Product> products;
  float durability = 0;
  bool directDeposit = false;
  int successorType = 0;
  int successor = 0;
};

// What a construction accepts and what it turns into. Stored as the compact
// JSON text {"Requisites":[{"Item":..,"Quantity":..,"Type":..}, ...],
// "Successor":..,"SuccessorType":..}; its JSON form (for scripts) is an
// empty object.
class Construct : public Components::Component {
 public:
  static constexpr const char* kName = "Construct";

  struct Requisite {
    std::uint32_t item = 0;  // asset entity id of the item that must touch
    std::int32_t type = 0;
    std::uint32_t quantity = 0;
  };

  std::string GetName() const override { return kName; }
  // Appends the stored requisites; a missing or non-numeric member reads
  // as 0, a number in quotes as the number.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  std::vector<Requisite> requisites;
  std::uint32_t successor = 0;     // asset entity id of the next stage's model
  std::int32_t successorType = 0;  // its asset source: 0 game, 1 world
};
