#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_components.h"
#include "geometry/cmf.h"

class AssetEntityManager;

// The things a world holds, built in code: what lies on the ground (loose
// stones, sticks, dirt), the fixed stone nodes, the item kinds of the item
// catalogue, and the fire pit that a stick turns into a campfire. Masses are
// those of real things of their size (kilograms, metres); strengths are in
// the resource system's units (see MaterialRecords).
namespace asset_writer {

// Model paths the world's code looks up.
inline constexpr const char* kStoneNode = "StoneNode";
inline constexpr const char* kStone = "Stone";
inline constexpr const char* kStick = "stick";
inline constexpr const char* kDirt = "Dirt";
inline constexpr const char* kFirePit = "fire_pit";
inline constexpr const char* kCampfire = "campfire";

// Every model above plus the catalogue's item models. Each collides as
// convex hulls of a material that has a record in MaterialRecords.
std::vector<std::shared_ptr<geometry::CMF>> WorldThingModels();

// A material record: the asset path collision volumes and terrain layers
// name, with its density and strengths.
struct MaterialRecord {
  std::string path;
  MaterialAsset values;
};
// The terrain's layers ("snow", "grass", "dirt", "stone"), the plants'
// "wood" and "leaves", food's "Fruit", the player's "skin", the agents'
// "hide" and the materials of the models above. The tools' "ash" is not among them.
std::vector<MaterialRecord> MaterialRecords();

// An item kind: the model asset it is drawn and collides as, and its Item.
struct ItemRecord {
  std::string path;
  std::string name;
  std::string description;
};
// "Stone", "Stick", "Dirt" and the seven kinds the catalogue groups name.
std::vector<ItemRecord> ItemRecords();

// Gives the models' asset entities in `assets` (made already) their Item and
// Construct components, and adds a material asset per record; entities that
// have them keep theirs.
void WriteWorldThingRecords(AssetEntityManager& assets);

}  // namespace asset_writer
