#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <utility>

#include "assets/component.h"

// The nine asset component kinds, as far as the entity managers use them:
// their names (type bits and storage folders) and default construction.
// Only PathID keeps its data yet; the other kinds' fields and stored forms
// come with the asset code.

// An asset's path relative to its asset folder; stored as {"Path": "..."}.
class PathID : public Components::Component {
 public:
  static constexpr const char* kName = "PathID";

  PathID() = default;
  explicit PathID(std::string path) : path(std::move(path)) {}

  std::string GetName() const override { return kName; }
  void Read(std::istream& in) override { ReadJsonText(in); }
  void Write(std::ostream& out) const override { WriteJsonText(out); }
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  std::string path;
};

class ModelAsset : public Components::Component {
 public:
  static constexpr const char* kName = "ModelAsset";

  ModelAsset(int lodSpacing, int lodCount, std::string effect)
      : lodSpacing(lodSpacing), lodCount(lodCount), effect(std::move(effect)) {}

  std::string GetName() const override { return kName; }

  int lodSpacing;
  int lodCount;
  std::string effect;
};

class CollisionAsset : public Components::Component {
 public:
  static constexpr const char* kName = "CollisionAsset";
  std::string GetName() const override { return kName; }
};

class Item : public Components::Component {
 public:
  static constexpr const char* kName = "Item";
  std::string GetName() const override { return kName; }
};

class HeightMapAsset : public Components::Component {
 public:
  static constexpr const char* kName = "HeightMapAsset";
  std::string GetName() const override { return kName; }
};

// Keeps nothing in its file: a stored normal map asset is an empty file.
class NormalMapAsset : public Components::Component {
 public:
  static constexpr const char* kName = "NormalMapAsset";
  std::string GetName() const override { return kName; }
};

class Resource : public Components::Component {
 public:
  static constexpr const char* kName = "Resource";
  std::string GetName() const override { return kName; }
};

class Construct : public Components::Component {
 public:
  static constexpr const char* kName = "Construct";
  std::string GetName() const override { return kName; }
};

class MaterialAsset : public Components::Component {
 public:
  static constexpr const char* kName = "MaterialAsset";
  std::string GetName() const override { return kName; }
};
