// Item carrying: the pick-up, the held item's placement and the drop of
// world::AgentSystem, with their deferred tasks.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "world/agents/agent_system.h"
#include "world/agents/construct_requisite.h"
#include "world/contact_info.h"
#include "world/model_component.h"
#include "world/region_manager.h"
#include "world/terrain_component.h"

namespace world {

using platform::math::float3;
using platform::math::float4x4;
using platform::math::quaternion;

namespace {

constexpr uint32_t kPickUpMode = 2;
// The held item hangs at this share of the agent's holdDistance in front of the eye: a
// holdDistance of 4 puts it 2 ahead.
constexpr float kHoldFraction = 0.5f;
// An item let go at the aimed point hangs this far over it, clear of it.
constexpr float kDropClearance = 0.05f;
// Points tried from over the aimed point back to where the item is held.
constexpr int kDropSteps = 8;

}  // namespace

// Acts only on an interaction of the pick-up mode that has lasted some time and names an entity.
// Whether that entity can be carried is left to TakeItem, which does nothing when it can't.
void AgentSystem::PickUpTarget(Agent& agent, const Interaction& interaction) {
  if (interaction.mode != kPickUpMode || !(interaction.elapsed > 0) || interaction.target == 0) return;
  TakeItem(agent, interaction.target);
}

// An agent carries one item at a time and can't carry itself. The item needs a Collision component
// whose model has a collision model, because the weight is read from there.
bool AgentSystem::CanPickUp(const Agent& agent, uint32_t entityId) {
  if (agent.heldItem != 0 || entityId == 0 || entityId == agent.id || !Holds<Collision>(entityId)) return false;
  const auto proxy = regionManager->GetProxy<Collision>(entityId);
  if (!proxy) return false;
  const Collision& shape = proxy->Get<Collision>();
  const auto model = AssetManager::Instance()->GetModelById(shape.modelId, shape.assetSource);
  // A mass equal to carryCapacity is still accepted; only a greater one is refused.
  return model && model->GetCollisionModel() && !(model->GetCollisionModel()->GetMass() > carryCapacity);
}

// Taking happens in two steps: heldItem is set at once, so a second take is refused from here on,
// while the item's own components are changed later by AcquireItem.
bool AgentSystem::TakeItem(Agent& agent, uint32_t entityId) {
  if (!CanPickUp(agent, entityId)) return false;
  agent.heldItem = entityId;
  // The task works on a copy, so it still names this item if the agent's heldItem has changed by
  // the time it runs.
  const Agent kept = agent;
  // The write mask covers every component the item holds now, since AcquireItem changes its
  // component mask as well as its Collision.
  QueueTask("Agent_Aquire", 0, static_cast<uint32_t>(MaskOf(kept.heldItem)),
            regionManager->GetEntityRegionIds(kept.heldItem), [this, kept] { AcquireItem(kept); });
  return true;
}

void AgentSystem::QueueHeldItemPlacement(const Agent& agent, const Position& body) {
  // With the body at (10, 0, 10), an eye offset of (0, 1.6, 0), forward (0, 0, 1) and a
  // holdDistance of 4, the target is (10, 1.6, 12).
  const float3 target = body.position + agent.eyeOffset + agent.forward * (agent.holdDistance * kHoldFraction);
  const auto positionBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Position>());
  // Moving the item into the target's region writes all its components in
  // its own region too.
  std::unordered_set<uint32_t> regionIds = regionManager->GetRegionIdsAt(target);
  regionIds.merge(regionManager->GetEntityRegionIds(agent.heldItem));
  const auto itemMask = static_cast<uint32_t>(MaskOf(agent.heldItem));
  const Agent kept = agent;
  const Position keptBody = body;
  // Target, agent and body are all captured by value, so the item is placed for the pose of this
  // update, whatever the agent does before the task runs.
  QueueTask("AgentSystem UpdateHeldItemPosition", positionBit, positionBit | itemMask, std::move(regionIds),
            [this, kept, target, keptBody] { PlaceHeldItem(kept, target, keptBody); });
}

// Without an aimed point, an item that isn't settled against something is released from where it
// is held.
void AgentSystem::DropItem(Agent& agent) { DropItem(agent, std::nullopt, false); }

void AgentSystem::DropItemAt(Agent& agent, float3 aimed) { DropItem(agent, aimed, false); }

// The last argument skips the contact query, so neither the terrain nor a construction can settle
// the item where it is held; it is released loose from a point found near `top`.
void AgentSystem::DropItemInto(Agent& agent, float3 top) { DropItem(agent, top, true); }

// Answers whether the entity's model is a construct that accepts the held item's model. Both
// models are read in one task that locks the regions of both entities for reading.
bool AgentSystem::TakesHeldItem(const Agent& agent, uint32_t entityId) {
  const uint32_t itemId = agent.heldItem;
  if (itemId == 0 || entityId == 0 || !Holds<Model>(itemId) || !Holds<Model>(entityId)) return false;
  const auto modelBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Model>());
  std::unordered_set<uint32_t> regionIds = regionManager->GetEntityRegionIds(entityId);
  regionIds.merge(regionManager->GetEntityRegionIds(itemId));
  bool takes = false;
  TaskManager::Instance().RunTask(Task("Agent_ReadModels", LockSet(modelBit, 0, regionIds), [&] {
    const auto construct = regionManager->GetProxy<Model>(entityId);
    const auto item = regionManager->GetProxy<Model>(itemId);
    takes = construct && item && ConstructTakes(construct->Get<Model>(), item->Get<Model>());
  }));
  // The task body writes `takes` by reference, so this relies on RunTask having run it before
  // returning.
  return takes;
}

// Foretells where an aimed drop would put the item, without changing anything. The first shape
// hangs over the aimed point; a second follows only when DropPoint had to step back from there.
// The result is empty when nothing is held or the item has no collision volumes.
std::vector<geometry::CollisionModel> AgentSystem::ReleasedShapes(const Agent& agent, float3 aimed) {
  const uint32_t itemId = agent.heldItem;
  if (itemId == 0 || !Holds<Position, Model>(itemId)) return {};
  const auto& types = regionManager->typeTable;
  const auto read = static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Model>());
  // Position and model are carried out of the task, so the placement below, with its collision
  // queries, runs after the read lock is done with.
  std::optional<Position> body;
  std::shared_ptr<geometry::CMF> model;
  TaskManager::Instance().RunTask(
      Task("Agent_ReadHeldItem", LockSet(read, 0, regionManager->GetEntityRegionIds(itemId)), [&] {
        const auto item = regionManager->GetProxy<Position, Model>(itemId);
        if (!item) return;
        body = item->Get<Position>();
        const Model& look = item->Get<Model>();
        model = AssetManager::Instance()->GetModelById(look.modelAssetId, look.assetSource);
      }));
  const auto shape = model ? model->GetCollisionModel() : nullptr;
  if (!body || !shape || shape->volumes.empty()) return {};
  geometry::CollisionModel placed = shape->Transformed(body->GetWorldMatrix());
  const float3 over = OverPoint(*body, placed, aimed);
  const float3 from = DropPoint(*body, placed, aimed);
  // `placed` is already in world space at the held position, so only the difference between the
  // two positions is applied.
  std::vector<geometry::CollisionModel> shapes{placed.Transformed(float4x4::Translation(over - body->position))};
  // The exact comparison is enough: DropPoint's first try adds a zero step to the same point, so
  // an unobstructed drop gives an equal value.
  if (!(from == over)) shapes.push_back(placed.Transformed(float4x4::Translation(from - body->position)));
  return shapes;
}

// Lets the item go in one of three ways: left solid against the terrain, fused into the entity it
// touches, or released loose. The first two are settled by tasks run here, the last by a deferred
// one. The early returns leave the item in the agent's hands.
void AgentSystem::DropItem(Agent& agent, const std::optional<float3>& aimed, bool into) {
  const uint32_t itemId = agent.heldItem;
  if (itemId == 0 || !Holds<Position, Model>(itemId)) return;
  const auto item = regionManager->GetProxy<Position, Model>(itemId);
  if (!item) return;
  const Position itemBody = item->Get<Position>();
  const Model& itemRecord = item->Get<Model>();
  const auto itemModel = AssetManager::Instance()->GetModelById(itemRecord.modelAssetId, itemRecord.assetSource);
  if (!itemModel) return;

  // An item without a collision model touches nothing.
  geometry::CollisionModel placed;
  if (const auto shape = itemModel->GetCollisionModel()) placed = shape->Transformed(itemBody.GetWorldMatrix());
  // Let go into a construction, what it touches where it is held neither
  // keeps it nor takes it in.
  bool hit = false;
  ContactInfo contact;
  if (!into) {
    const auto [i, j] = regionManager->CellOf(itemBody.position.x, itemBody.position.z);
    RegionSet searched{regionManager->grid[i][j]};
    // The query answers through `hit` and `contact`, both passed by reference; `contact` is only
    // looked at when `hit` is set.
    EventBus::Raise<bool&, ContactInfo&, geometry::CollisionModel&, RegionSet&>(event_id::CollisionQuery, hit,
                                                                                contact, placed, searched);
  }

  const auto& types = regionManager->typeTable;
  const auto collisionBit = static_cast<uint32_t>(types.Bit<Collision>());
  const auto modelBit = static_cast<uint32_t>(types.Bit<Model>());
  // Touching the carrier or the item itself doesn't count as striking something, so such a drop
  // goes on to the loose release.
  const bool struckOther = hit && contact.entity != itemId && contact.entity != agent.id;
  bool settled = false;
  // AcquireItem took the item's Movement away and this branch doesn't give it back, so switching
  // collision on is all that is needed for it to rest here.
  if (struckOther && (MaskOf(contact.entity) & types.Bit<Terrain>()) != 0) {
    // Released against the terrain: it stays where it is, solid.
    TaskManager::Instance().RunTask(
        Task("Agent_DropItem_Terrain", LockSet(collisionBit, collisionBit, regionManager->GetEntityRegionIds(itemId)),
             [this, itemId] { SetCollisionEnabled(itemId, true); }));
    settled = true;
  } else if (struckOther && !TakesHeldItem(agent, contact.entity)) {
    // Fused into a construction, it would be lost to it for good: one that
    // takes the item gets it as it falls instead.
    std::unordered_set<uint32_t> regionIds = regionManager->GetEntityRegionIds(contact.entity);
    // FuseItem reads the item's pose and model from the arguments but writes the struck entity, so
    // the task covers both entities' regions.
    regionIds.merge(regionManager->GetEntityRegionIds(itemId));
    const uint32_t struckId = contact.entity;
    const auto positionBit = static_cast<uint32_t>(types.Bit<Position>());
    TaskManager::Instance().RunTask(Task("Agent_DropItem_Fuse",
                                         LockSet(positionBit | collisionBit | modelBit, collisionBit | modelBit, regionIds),
                                         [&] { settled = FuseItem(itemBody, itemModel, struckId); }));
    // Only a fusion that succeeded removes the item. When FuseItem returns false, `settled` stays
    // false and the item is released loose below, so it isn't lost.
    if (settled) {
      const Agent kept = agent;
      QueueTask("Agent_DropItem_Merge", 0, static_cast<uint32_t>(MaskOf(itemId)),
                regionManager->GetEntityRegionIds(itemId), [this, kept] { RemoveMergedItem(kept); });
    }
  }
  if (!settled) {
    const Agent kept = agent;
    std::unordered_set<uint32_t> regionIds = regionManager->GetEntityRegionIds(itemId);
    // Movement is added by hand because a carried item's mask lacks it, yet ReleaseItem writes
    // that component.
    const auto written = static_cast<uint32_t>(MaskOf(itemId)) | static_cast<uint32_t>(types.Bit<Movement>());
    // An aimed release needs collision volumes, as DropPoint works from their bounds; without them
    // the item starts from where it is held.
    if (aimed && !placed.volumes.empty()) {
      const float3 from = DropPoint(itemBody, placed, *aimed);
      // Moving it writes its components in the region it goes to as well.
      regionIds.merge(regionManager->GetRegionIdsAt(from));
      QueueTask("Agent_DropItem_NoCollisions", 0, written, std::move(regionIds),
                [this, kept, from] { ReleaseItemFrom(kept, from); });
    } else {
      QueueTask("Agent_DropItem_NoCollisions", 0, written, std::move(regionIds), [this, kept] { ReleaseItem(kept); });
    }
  }
  // Cleared last: the copies captured by the tasks above were made while heldItem still named the
  // item.
  agent.heldItem = 0;
}

// Gives the position for the item's origin that centres its bounds over the aimed point with their
// underside kDropClearance above it. With the origin held at y 2 and bounds centred at 2.5 with
// extent 1, the underside is at 1.5; aimed at y 0, the origin goes to 0.55 and the underside to
// 0.05. `shape` must be in world space at the held position.
float3 AgentSystem::OverPoint(const Position& held, const geometry::CollisionModel& shape, float3 aimed) {
  const platform::math::BoundingBox bounds = shape.GetBounds();
  const float3 origin = held.position;
  return aimed + float3{origin.x - bounds.center.x, origin.y - (bounds.center.y - bounds.extents.y) + kDropClearance,
                        origin.z - bounds.center.z};
}

float3 AgentSystem::DropPoint(const Position& held, const geometry::CollisionModel& shape, float3 aimed) {
  const float3 origin = held.position;
  const float3 over = OverPoint(held, shape, aimed);
  // Aimed at the side of something, the item hanging there would stick in
  // it: stepping back towards where it is held finds room.
  for (int step = 0; step < kDropSteps; ++step) {
    // Step 0 is the point over the aim and step 7 lies seven eighths of the way back. With 4 units
    // between the two ends, the tries are 0.5 apart.
    const float3 at = over + (origin - over) * (static_cast<float>(step) / kDropSteps);
    geometry::CollisionModel moved = shape.Transformed(float4x4::Translation(at - origin));
    if (!Touches(moved)) return at;
  }
  // The held position itself is the fallback and is returned without a query.
  return origin;
}

// Tells whether the shape, given in world space, hits anything. The regions under the four corners
// of its bounds are searched, which covers a box no wider than a region even when it straddles a
// border.
bool AgentSystem::Touches(geometry::CollisionModel& shape) {
  const platform::math::BoundingBox bounds = shape.GetBounds();
  RegionSet searched;
  for (float x : {bounds.Min().x, bounds.Max().x}) {
    for (float z : {bounds.Min().z, bounds.Max().z}) {
      const auto [i, j] = regionManager->CellOf(x, z);
      searched.insert(regionManager->grid[i][j]);
    }
  }
  bool hit = false;
  ContactInfo contact;
  EventBus::Raise<bool&, ContactInfo&, geometry::CollisionModel&, RegionSet&>(event_id::CollisionQuery, hit, contact,
                                                                              shape, searched);
  return hit;
}

// Merges the item's geometry into the struck entity's model. The caller must hold the locks for
// that entity's Position, Model and Collision. A false return leaves its records as they were,
// since they are written only after the new model is registered.
bool AgentSystem::FuseItem(const Position& itemBody, const std::shared_ptr<geometry::CMF>& itemModel,
                           uint32_t struckId) {
  if (!Holds<Position, Model, Collision>(struckId)) return false;
  const auto struck = regionManager->GetProxy<Position, Model, Collision>(struckId);
  if (!struck) return false;
  Model& struckRecord = struck->Get<Model>();
  AssetManager* assets = AssetManager::Instance();
  const auto struckModel = assets->GetModelById(struckRecord.modelAssetId, struckRecord.assetSource);
  if (!struckModel) return false;

  // The item expressed in the struck entity's own frame.
  auto moved = std::make_shared<geometry::CMF>(*itemModel);
  // The item's world matrix applies first, then the inverse of the struck entity's. For two
  // unrotated, unscaled entities, an item at x 5 and a struck one at x 3 put the item's geometry
  // at x 2 in the struck frame.
  moved->Transform(itemBody.GetWorldMatrix() * struck->Get<Position>().GetInverseWorldMatrix());
  auto fused = std::make_shared<geometry::CMF>(*struckModel);
  // Both models are copied before they are changed, because other entities may use the same
  // assets.
  fused->Merge(*moved);
  fused->SetName("");
  int id = 0;
  try {
    id = assets->AddModel(fused, AssetManager::kWorldSource);
  } catch (const std::exception& error) {
    // The item is then dropped loose instead of fused.
    DebugLog(std::string("AgentSystem: the fused model could not be registered: ") + error.what());
    return false;
  }
  // Model and Collision must get the same new id and source together, or the entity would be drawn
  // with one shape and collide with another.
  struckRecord.modelAssetId = id;
  struckRecord.assetSource = AssetManager::kWorldSource;
  Collision& struckShape = struck->Get<Collision>();
  struckShape.modelId = id;
  struckShape.assetSource = AssetManager::kWorldSource;
  return true;
}

// Deferred half of TakeItem. Without Movement and collision the item goes only where PlaceHeldItem
// puts it; ReleaseItem restores both. An empty mask means there is no entity left to change.
void AgentSystem::AcquireItem(const Agent& kept) {
  const uint64_t mask = MaskOf(kept.heldItem);
  if (mask == 0) return;
  regionManager->SetComponentMask(kept.heldItem, mask & ~regionManager->typeTable.Bit<Movement>());
  SetCollisionEnabled(kept.heldItem, false);
}

void AgentSystem::PlaceHeldItem(const Agent& kept, float3 target, const Position& keptBody) {
  if (!Holds<Position>(kept.heldItem)) return;
  {
    // The proxy lives only in this block, so it is gone before MoveEntityToPosition may shift the
    // item's components to another region.
    const auto proxy = regionManager->GetProxy<Position>(kept.heldItem);
    if (!proxy) return;
    Position& item = proxy->Get<Position>();
    item.position = target;
    // The carried orientation first, then the agent's own rotation.
    const quaternion held{kept.heldOrientation.x, kept.heldOrientation.y, kept.heldOrientation.z,
                          kept.heldOrientation.w};
    const quaternion own{keptBody.rotation.x, keptBody.rotation.y, keptBody.rotation.z, keptBody.rotation.w};
    const quaternion turned = held * own;
    item.rotation = {turned.x, turned.y, turned.z, turned.w};
  }
  regionManager->MoveEntityToPosition(kept.heldItem, target);
}

// The order matters: the item is moved to its new region first, because ReleaseItem looks up the
// item's region to store the Movement there.
void AgentSystem::ReleaseItemFrom(const Agent& kept, float3 from) {
  if (!Holds<Position>(kept.heldItem)) return;
  {
    const auto proxy = regionManager->GetProxy<Position>(kept.heldItem);
    if (!proxy) return;
    proxy->Get<Position>().position = from;
  }
  regionManager->MoveEntityToPosition(kept.heldItem, from);
  ReleaseItem(kept);
}

// Clearing the whole mask deletes the item, whose geometry now lives on in the fused model.
void AgentSystem::RemoveMergedItem(const Agent& kept) {
  if (MaskOf(kept.heldItem) == 0) return;
  regionManager->SetComponentMask(kept.heldItem, 0);
}

// Undoes AcquireItem: gives the item a Movement again if it has none, then turns its collision
// back on.
void AgentSystem::ReleaseItem(const Agent& kept) {
  const uint32_t itemId = kept.heldItem;
  const uint64_t mask = MaskOf(itemId);
  if (mask == 0) return;
  const uint64_t movementBit = regionManager->typeTable.Bit<Movement>();
  if ((mask & movementBit) == 0) {
    const uint64_t withMovement = mask | movementBit;
    // The mask and the stored record go together: the bit is set here, and the matching Movement
    // is added to the region's storage below.
    if (!regionManager->SetComponentMask(itemId, withMovement)) return;
    EntityIdTableEntry entry;
    if (!regionManager->entityIds.Lookup(itemId, entry)) return;
    // Starts with zero vectors, so the item isn't thrown by its carrier's motion. The id ties the
    // record to its entity.
    Movement resting({0, 0, 0}, {0, 0, 0});
    resting.id = itemId;
    // Guards the grid access and the insertion; the lock ends with this block, before
    // SetCollisionEnabled is called.
    std::lock_guard lock(regionManager->mutex);
    regionManager->grid[entry.regionX][entry.regionZ]->AddComponent(resting, withMovement);
  }
  SetCollisionEnabled(itemId, true);
}

}  // namespace world
