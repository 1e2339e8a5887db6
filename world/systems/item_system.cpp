/*
 * Keeps an inventory's entries, its selection and the world in step through events. The
 * constructor ties three listeners to the system through the shared slot `self` and then sorts the
 * game's item kinds into groups. A drop takes one unit from the inventory at once and leaves the
 * new entity to a deferred task. Both dropping and adding raise the selection event, which this
 * system itself answers in SelectItem, and then announce the change.
 */
#include "world/systems/item_system.h"

#include <array>
#include <cstdint>
#include <utility>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/said_once.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "world/asset_entity_manager.h"
#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"

namespace world {

namespace {

using platform::math::float3;
using platform::math::float4;

// Matched exactly against Item::name by FindItem, so a renamed asset drops out of its group.
constexpr std::array<const char*, 5> kResources = {"Logs", "Coal", "Charcoal", "Iron Ore", "Cut Limestone"};
constexpr std::array<const char*, 2> kContainers = {"Basket", "Clay Pot"};

void AnnounceChange(const Inventory& inventory) { EventBus::Raise<Inventory>(event_id::InventoryChanged, inventory); }

void AnnounceSelection(Inventory& inventory, int32_t index) {
  EventBus::Raise<Inventory&, std::int32_t>(event_id::SelectInventorySlot, inventory, index);
}

std::vector<std::shared_ptr<Entity>> GameItems() {
  AssetEntityManager* game = AssetManager::Instance()->GetGameEntityManager();
  if (game == nullptr) return {};
  return game->GetEntitiesWithComponent(game->GetComponentTypeId(Item::kName));
}

}  // namespace

ItemSystem::ItemSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world), self(std::make_shared<ItemSystem*>(this)) {
  // Read once, so that the three listeners carry the same key.
  const std::int32_t key = EventBus::worldGeneration.load();
  // The listeners hold the slot weakly: they do not keep it alive, and once it is gone or emptied
  // they do nothing.
  std::weak_ptr<ItemSystem*> slot = self;
  EventBus::AddListener<Inventory&, float3, float4, bool>(
      event_id::ItemEntity,
      [slot](Inventory& inventory, float3 position, float4 rotation, bool withMovement) {
        if (auto system = slot.lock(); system && *system)
          (*system)->DropSelectedItem(inventory, position, rotation, withMovement);
      },
      key, false);
  // The same event id as above; the argument types tell an entry to add from a drop.
  EventBus::AddListener<InventoryItem&, Inventory&>(
      event_id::ItemEntity,
      [slot](InventoryItem& entry, Inventory& inventory) {
        if (auto system = slot.lock(); system && *system) (*system)->AddItem(entry, inventory);
      },
      key, false);
  EventBus::AddListener<Inventory&, std::int32_t>(
      event_id::SelectInventorySlot,
      [slot](Inventory& inventory, std::int32_t index) {
        if (auto system = slot.lock(); system && *system) (*system)->SelectItem(inventory, index);
      },
      key, false);
  BuildGroups();
}

// A listener that has the slot locked keeps it alive beyond `self`, so the pointer inside has to
// be cleared too.
ItemSystem::~ItemSystem() { *self = nullptr; }

void ItemSystem::UpdateRegions(const double&, const RegionSet& regions) { ReportRestingDirt(regions); }

std::shared_ptr<Entity> ItemSystem::FindItem(std::string name) {
  if (auto cached = itemCache.find(name); cached != itemCache.end()) return cached->second;
  AssetEntityManager* game = AssetManager::Instance()->GetGameEntityManager();
  if (game == nullptr) return nullptr;
  const std::uint32_t itemBit = game->GetComponentTypeId(Item::kName);
  for (const std::shared_ptr<Entity>& entity : game->GetEntitiesWithComponent(itemBit)) {
    const auto item = entity->GetComponent<Item>(itemBit);
    if (item && item->name == name) {
      // Only hits are kept, and the first entity of that name stays the answer from then on.
      itemCache.emplace(name, entity);
      return entity;
    }
  }
  return nullptr;
}

void ItemSystem::BuildGroups() {
  const auto group = [this](const auto& names) {
    std::unordered_set<uint32_t> ids;
    for (const char* name : names) {
      if (const auto entity = FindItem(name)) {
        ids.insert(static_cast<uint32_t>(entity->GetId()));
      } else {
        SayOnce(std::string("The item kind \"") + name + "\" is not among the game's assets: its catalogue group goes without it");
      }
    }
    return ids;
  };
  // emplace leaves an existing group as it is, so building the groups again changes none of them.
  groups.emplace("Resources", group(kResources));
  groups.emplace("Containers", group(kContainers));
  // Misc must come last: it takes whatever the groups already in the map do not hold.
  std::unordered_set<uint32_t> misc;
  for (const std::shared_ptr<Entity>& entity : GameItems()) {
    const auto id = static_cast<uint32_t>(entity->GetId());
    bool grouped = false;
    for (const auto& [name, ids] : groups) grouped = grouped || ids.count(id) != 0;
    if (!grouped) misc.insert(id);
  }
  groups.emplace("Misc", std::move(misc));
}

void ItemSystem::DropSelectedItem(Inventory& inventory, float3 position, float4 rotation, bool withMovement) {
  const int32_t selected = inventory.SelectedIndex;
  if (selected < 0 || static_cast<size_t>(selected) >= inventory.entries.size()) return;
  // A copy, because the task runs after the inventory's own entry has lost a unit.
  const InventoryItem entry = inventory.entries[static_cast<size_t>(selected)];
  if (entry.Quantity == 0) return;

  if (regionManager != nullptr) {
    const auto& types = regionManager->typeTable;
    const auto write = static_cast<uint32_t>(types.Bit<Model>() | types.Bit<Collision>() | types.Bit<Movement>() |
                                             types.Bit<Position>());
    // Movement is locked even for an item that gets none; the regions are those at the drop point,
    // where the entity will be created.
    const LockSet locks(0, write, regionManager->GetRegionIdsAt(position));
    regionManager->deferredTasks.Add(
        Task("ItemSystem_Create", locks, [this, withMovement, position, rotation, entry] {
          CreateDroppedItem(withMovement, position, rotation, entry);
        }));
  }
  inventory.RemoveOne(selected);
  AnnounceSelection(inventory, inventory.SelectedIndex);
  AnnounceChange(inventory);
}

// Creates one entity whatever the entry's Quantity: a stack of 5 yields one item and, in
// DropSelectedItem, becomes 4.
void ItemSystem::CreateDroppedItem(bool withMovement, float3 position, float4 rotation, InventoryItem entry) {
  if (regionManager == nullptr) return;
  const auto asset = static_cast<int32_t>(entry.TypeEntity);
  Model model(asset, AssetManager::kGameSource);
  Collision collision(asset, AssetManager::kGameSource, 1.0f, true);
  Position pose(position, rotation, {1, 1, 1});
  if (withMovement) {
    Movement movement({0, 0, 0}, {0, 0, 0});
    regionManager->CreateEntity(pose, movement, collision, model);
  } else {
    regionManager->CreateEntity(pose, collision, model);
  }
}

void ItemSystem::AddItem(InventoryItem& entry, Inventory& inventory) {
  for (size_t i = 0; i < inventory.entries.size(); ++i) {
    InventoryItem& held = inventory.entries[i];
    if (held.TypeEntity != entry.TypeEntity || held.Type != entry.Type) continue;
    // Held 2 and given 3 make 5, with 0 left in the given entry before the events go out.
    held.Quantity += entry.Quantity;
    entry.Quantity = 0;
    AnnounceSelection(inventory, static_cast<int32_t>(i));
    AnnounceChange(inventory);
    return;
  }
  inventory.entries.emplace_back(entry.TypeEntity, entry.Type, entry.Quantity);
  entry.Quantity = 0;
  // The first entry is selected, not the one appended.
  AnnounceSelection(inventory, 0);
  AnnounceChange(inventory);
}

// Raises only the change event: this answers the selection event, and raising that one here would
// call it again without end.
void ItemSystem::SelectItem(Inventory& inventory, int32_t index) {
  inventory.SelectedIndex = index;
  AnnounceChange(inventory);
}

}  // namespace world
