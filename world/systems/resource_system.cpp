/*
 * Turns the use of a held tool into blows that wear both the tool and what it hits. Timed use goes
 * through ApplyInteractions and a single click through StrikeOnce; both ask CanStrike first and
 * then meet in Land, which picks the entity or the terrain path by the target's component mask.
 * The state that blows share is the integrity in the Collision components, written inside tasks
 * that lock the regions concerned. An entity worn to nothing is not cut on the spot: StrikeEntity
 * queues CutResource as a deferred task, which swaps the target for two halves.
 */
#include "world/systems/resource_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "core/lock_set.h"
#include "core/said_once.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "platform/math/quaternion.h"
#include "world/asset_entity_manager.h"
#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/player_component.h"
#include "world/region_manager.h"
#include "world/entity_removal.h"
#include "world/systems/action_system.h"
#include "world/systems/entity_region.h"
#include "world/systems/thing_name.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

namespace {

using platform::math::float3;
using platform::math::float4x4;
using platform::math::quaternion;

// Indexed by the kind of the terrain's top layer in StrikeTerrain, so the order must follow those
// kinds. The strings are the asset paths handed to GetMaterialStrength.
constexpr std::array<const char*, 4> kTerrainMaterials = {"snow", "grass", "dirt", "stone"};
// Blows one update lands at the most: a hitch over a tiny strike time
// drops the rest rather than holding the frame.
constexpr int kMostBlowsPerUpdate = 64;

// The value goes out as text with six decimals: 0.5 is raised as "0.500000".
void Report(const char* name, float value) {
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, name, std::to_string(value));
}

// Null both when the model is not found and when it has no collision model; callers treat the two
// alike and land no blow.
std::shared_ptr<geometry::CollisionModel> ShapeOf(const Collision& body) {
  const auto model = AssetManager::Instance()->GetModelById(body.modelId, body.assetSource);
  return model ? model->GetCollisionModel() : nullptr;
}

// Copies the components as they are, without normalising them.
quaternion AsQuaternion(const platform::math::float4& q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace

ResourceSystem::ResourceSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world) {
  // Multiplied by the tool's mass to give the time of one blow: a mass of 2 with a period of 0.5
  // strikes once per 1 of elapsed time.
  interactionPeriod = config.Get<float>("interactionPeriod");
  // Multiplied by the tool's mass to give the force of a blow, so a heavier tool strikes more
  // slowly but harder.
  interactionPressure = config.Get<float>("interactionPressure");
}

void ResourceSystem::UpdateRegions(const double&, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  // One mask serves for reading and writing, since a blow changes the agent's held item, the
  // interaction's elapsed time and progress, and the tool's integrity.
  const auto mask = static_cast<uint32_t>(types.Bit<Collision>() | types.Bit<Agent>() | types.Bit<Interaction>());
  const LockSet locks(mask, mask, RegionManager::GetRegionIds(regions));
  TaskManager::Instance().RunTask(Task("ResourceSystem", locks, [this, &regions] { ApplyInteractions(regions); }));
}

// The lookup goes by path among the game's own assets. With strengths of 3 and 1, a volume of 2
// and a density of 5 the result is (3 + 1) * 2 * 5 = 40.
float ResourceSystem::GetMaterialStrength(float volume, const std::string& materialPath) const {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> asset;
  if (game == nullptr || materialPath.empty()) return 0.0f;
  const auto material = assets->FindAssetByPath(*game, materialPath, asset) && asset
                            ? asset->GetComponent<MaterialAsset>(MaterialAsset::kName)
                            : nullptr;
  // An empty path has returned 0 silently above; a path that names no material is worth a message,
  // said once so that repeated blows don't fill the log.
  if (!material) {
    SayOnce("The material \"" + materialPath + "\" has no record among the game's assets: it has no strength");
    return 0.0f;
  }
  return static_cast<float>((material->compressiveStrength + material->tensileStrength) * volume * material->density);
}

// A volume whose material is unknown adds 0. A model made up of such volumes has toughness 0, and
// in Wear any positive force then takes its whole integrity.
float ResourceSystem::GetToughness(const std::shared_ptr<geometry::CollisionModel>& model) const {
  float toughness = 0;
  if (!model) return toughness;
  for (const auto& volume : model->volumes) toughness += GetMaterialStrength(volume->GetVolume(), volume->materialPath);
  return toughness;
}

// Integrity is part of the divisor, so equal blows do more damage as the thing wears. With force
// 10 and toughness 40, integrity goes from 1 to 0.75 (damage 0.25), then to about 0.42 (damage
// 0.33), and the third blow, worth 0.6, is capped at what is left and ends at 0.
void ResourceSystem::Wear(float& integrity, float force, float toughness) {
  // 0 / 0, negative and NaN damage count as none; infinity takes it all.
  float damage = force / (toughness * integrity);
  if (!(damage > 0)) damage = 0;
  integrity -= std::min(damage, integrity);
}

// The shared gate for the hint's offer, timed use and single clicks; a condition changed here
// changes all three together.
bool ResourceSystem::CanStrike(RegionManager& regions, uint32_t tool, uint32_t target) {
  const auto& types = regions.typeTable;
  if (tool == 0 || target == 0 || tool == target) return false;
  const auto collides = [&](uint32_t id) {
    // The mask is looked at first, so that a proxy is asked for only when the entity has a
    // Collision.
    if ((MaskOf(regions, id) & types.Bit<Collision>()) == 0) return false;
    const auto proxy = regions.GetProxy<Collision>(id);
    return proxy && ShapeOf(proxy->Get<Collision>()) != nullptr;
  };
  if (!collides(tool)) return false;
  // Terrain passes by its mask alone and needs no collision model, as StrikeTerrain works on the
  // vertex instead.
  return (MaskOf(regions, target) & types.Bit<Terrain>()) != 0 || collides(target);
}

void ResourceSystem::ApplyInteractions(const RegionSet& regions) {
  auto& types = regionManager->typeTable;
  EntityQuery<Position, Agent, Interaction> query(
      types.Bit<Position>() | types.Bit<Agent>() | types.Bit<Interaction>(), regions);
  regionManager->CollectView(query, 0, false);
  for (auto& entity : query) {
    const Position& pose = entity.Get<Position>();
    Agent& agent = entity.Get<Agent>();
    Interaction& interaction = entity.Get<Interaction>();
    // What the player's hint offers as a strike is what lands here.
    if (interaction.mode != 1 || !CanStrike(*regionManager, agent.heldItem, interaction.target)) continue;
    const auto toolProxy = regionManager->GetProxy<Collision>(agent.heldItem);
    if (!toolProxy) continue;
    Collision& tool = toolProxy->Get<Collision>();
    const auto toolShape = ShapeOf(tool);
    if (!toolShape) continue;
    const float strikeTime = toolShape->GetMass() * interactionPeriod;

    // The share of the strike time used up so far; 1 or more means a blow is due.
    const float progress = interaction.elapsed / strikeTime;
    // 0 / 0 (nothing elapsed, no period) is no progress, not NaN on screen.
    interaction.progress = progress == progress ? progress : 0.0f;
    // Written as a negation so that NaN also stops here.
    if (!(progress >= 1)) continue;
    // With a strike time of 0, any elapsed time gives an infinite progress and arrives here. The
    // loop below could not run the time down by subtracting 0.
    if (!(strikeTime > 0)) {
      // No strike time: a blow in every update of the use.
      interaction.elapsed = 0;
      interaction.progress = 0;
      Land(pose, agent, interaction, tool, toolShape);
      continue;
    }
    // Each blow takes its strike time out of the use, and what an update ran
    // past it counts towards the next: the blows come as often at any frame
    // rate, a long update landing each one that fell due within it.
    int blows = 0;
    // With 2.5 elapsed and a strike time of 1, two blows land, 0.5 stays for the next update and
    // progress ends at 0.5.
    while (interaction.elapsed >= strikeTime) {
      interaction.elapsed -= strikeTime;
      // Land runs before the count, so the last permitted blow still lands. On either exit the
      // remainder drops whole strike times but keeps the fraction: if the first of those two blows
      // breaks the tool, the 1.5 left becomes 0.5, which keeps progress below 1.
      if (!Land(pose, agent, interaction, tool, toolShape) || ++blows == kMostBlowsPerUpdate) {
        interaction.elapsed = std::fmod(interaction.elapsed, strikeTime);
        break;
      }
    }
    interaction.progress = interaction.elapsed / strikeTime;
  }
}

// Lands without regard to elapsed time and leaves the interaction's timing untouched, as `aimed`
// is const.
void ResourceSystem::StrikeOnce(const Position& agentPose, Agent& agent, const Interaction& aimed) {
  if (regionManager == nullptr || !CanStrike(*regionManager, agent.heldItem, aimed.target)) return;
  // The tool wears: its Collision is written under a lock of its own.
  const auto collisionBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Collision>());
  const LockSet locks(collisionBit, collisionBit, EntityRegionIdOrZero(*regionManager, agent.heldItem));
  TaskManager::Instance().RunTask(Task("ResourceSystem_Blow", locks, [&] {
    // Fetched again under the lock, because the check above ran before the lock was held.
    const auto toolProxy = regionManager->GetProxy<Collision>(agent.heldItem);
    if (!toolProxy) return;
    Collision& tool = toolProxy->Get<Collision>();
    const auto toolShape = ShapeOf(tool);
    if (toolShape) Land(agentPose, agent, aimed, tool, toolShape);
  }));
}

// Collision is tested before Terrain, so a target with both is struck as an entity. The result
// tells the loop in ApplyInteractions whether to go on; a target with neither component returns
// false.
bool ResourceSystem::Land(const Position& agentPose, Agent& agent, const Interaction& aimed, Collision& tool,
                          const std::shared_ptr<geometry::CollisionModel>& toolShape) {
  const auto& types = regionManager->typeTable;
  const float force = toolShape->GetMass() * interactionPressure;
  const uint64_t targetMask = MaskOf(*regionManager, aimed.target);
  bool standing = false;
  if ((targetMask & types.Bit<Collision>()) != 0) {
    standing = StrikeEntity(agentPose, agent, aimed, tool, toolShape, force);
  } else if ((targetMask & types.Bit<Terrain>()) != 0) {
    standing = StrikeTerrain(agent, aimed, tool, toolShape, force);
  }
  return standing && tool.integrity > 0;
}

bool ResourceSystem::StrikeEntity(const Position& agentPose, Agent& agent, const Interaction& interaction,
                                  Collision& tool, const std::shared_ptr<geometry::CollisionModel>& toolShape,
                                  float force) {
  auto& types = regionManager->typeTable;
  const uint32_t target = interaction.target;
  // The target may lie outside this task's regions: it is written under a
  // lock on its own region.
  const auto collisionBit = static_cast<uint32_t>(types.Bit<Collision>());
  const LockSet locks(static_cast<uint32_t>(types.Bit<Position>()) | collisionBit, collisionBit,
                      EntityRegionIdOrZero(*regionManager, target));
  bool standing = false;
  TaskManager::Instance().RunTask(Task("ResourceSystem_Strike", locks, [&, target] {
    const auto proxy = regionManager->GetProxy<Position, Collision>(target);
    if (!proxy) return;
    Collision& body = proxy->Get<Collision>();
    // A copy, because the deferred cut needs the pose after this task has let go of its lock.
    const Position targetPose = proxy->Get<Position>();
    const auto targetModel = AssetManager::Instance()->GetModelById(body.modelId, body.assetSource);
    const auto targetShape = targetModel ? targetModel->GetCollisionModel() : nullptr;
    if (!targetShape) return;

    const float targetToughness = GetToughness(targetShape);
    const float toolToughness = GetToughness(toolShape);
    // The same force wears both sides, each against its own toughness, so the weaker of the two
    // gives way first.
    Wear(body.integrity, force, targetToughness);
    Wear(tool.integrity, force, toolToughness);
    Report("Target Integrity", body.integrity);
    Report("Item Integrity", tool.integrity);
    BreakToolIfWornOut(agent, tool);
    standing = body.integrity > 0;

    std::shared_ptr<Entity> asset;
    if (body.integrity > 0 || !AssetManager::Instance()->GetEntity(body.modelId, body.assetSource, asset) || !asset)
      return;
    // The cut strips the target of its components and creates entities with Position, Model and
    // Collision, so the lock covers the target's present mask as well as those three.
    const uint64_t writes = types.Bit<Collision>() | types.Bit<Model>() | types.Bit<Position>() |
                            MaskOf(*regionManager, target);
    const LockSet cutLocks(0, static_cast<uint32_t>(writes), EntityRegionIdOrZero(*regionManager, target));
    const float4x4 inverse = targetPose.GetInverseWorldMatrix();
    // The cut runs after this strike has returned, so the lambda holds copies of the agent, the
    // interaction and the poses, and shares ownership of the model.
    regionManager->deferredTasks.Add(
        Task("ResourceSystem_Delete", cutLocks,
             [this, agentPose, agentCopy = agent, inverse, targetModel, interactionCopy = interaction, targetPose] {
               CutResource(agentPose, agentCopy, inverse, targetModel, interactionCopy, targetPose);
             }));
  }));
  return standing;
}

bool ResourceSystem::StrikeTerrain(Agent& agent, const Interaction& interaction, Collision& tool,
                                   const std::shared_ptr<geometry::CollisionModel>& toolShape, float force) {
  const auto terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  if (!terrain) return false;
  // The fraction is dropped to get the vertex: x = 12.9 digs at 12.
  const int x = static_cast<int>(interaction.point.x);
  const int z = static_cast<int>(interaction.point.z);
  // Digging writes the terrain: a task of its own holds the terrain of the
  // regions around the point, acquired so that their samples are whole.
  terrain->EditTerrain("ResourceSystem_Dig", terrain->RegionsForWrite(x, z, x, z), [&] {
    const uint8_t kind = terrain->GetVertex(x, z).TopLayer().kind;
    const std::string material = kind < kTerrainMaterials.size() ? kTerrainMaterials[kind] : "";
    // Taken for a volume of 1, so the amount dug is force over strength: force 10 against strength
    // 40 digs 0.25. A material without strength gives infinity, which the cap below turns into 1.
    const float strength = GetMaterialStrength(1.0f, material);
    float dug = force / strength;
    if (!(dug > 0)) dug = 0;
    dug = std::min(dug, 1.0f);
    Wear(tool.integrity, force, GetToughness(toolShape));
    terrain->RemoveMaterial(x, z, dug);
  });
  Report("Item Integrity", tool.integrity);
  BreakToolIfWornOut(agent, tool);
  // Terrain does not wear out, so whether blows go on is left to the tool's integrity, which Land
  // checks.
  return true;
}

void ResourceSystem::BreakToolIfWornOut(Agent& agent, const Collision& tool) {
  if (tool.integrity > 0) return;
  // The player is told, on the screen, by the name the thing goes by; it is
  // there to be named until its removal runs.
  if ((MaskOf(*regionManager, agent.id) & regionManager->typeTable.Bit<Player>()) != 0) {
    EventBus::Raise<const char*, std::vector<std::string>>(
        event_id::CallScript, "ToolBroke", {JsonParser::Quote(ThingNameOf(*regionManager, agent.heldItem))});
  }
  // The removal is queued rather than done here, as Land still reads the tool's integrity after
  // this returns.
  QueueEntityRemoval(*regionManager, "ResourceSystem_Delete", agent.heldItem);
  // Cleared last, since the name and the removal above need the id. From here on CanStrike refuses
  // this agent until it holds something again.
  agent.heldItem = 0;
}

void ResourceSystem::CutResource(const Position& agentPose, const Agent& agent, const float4x4& inverseTarget,
                                 const std::shared_ptr<geometry::CMF>& targetModel, const Interaction& interaction,
                                 const Position& targetPose) {
  if (regionManager == nullptr || !targetModel) return;
  // Cut where the blow landed: the player's reach may go on well past it.
  const bool player = (MaskOf(*regionManager, agent.id) & regionManager->typeTable.Bit<Player>()) != 0;
  // When no landing is found, the cut goes through the point at the hold distance along the view
  // from the eye.
  const float3 reachEnd = ActionSystem::Landing(agentPose, agent, player, *targetModel, targetPose.GetWorldMatrix())
                              .value_or(agentPose.position + agent.eyeOffset + agent.forward * agent.holdDistance);
  // Split works on the model's own geometry, so the point and the plane's normal are both brought
  // from the world into the target's model space.
  const float3 point = platform::math::TransformPoint(reachEnd, inverseTarget);
  const quaternion cut = AsQuaternion(agent.heldOrientation) * AsQuaternion(agentPose.rotation);
  const float4x4 toModel = float4x4::RotationQuaternion(cut) * inverseTarget;
  // The plane's normal is the held item's own up axis. It is normalised because the inverse of a
  // scaled pose changes its length.
  const float3 normal = platform::math::Normalize(platform::math::TransformNormal({0, 1, 0}, toModel));

  auto first = std::make_shared<geometry::CMF>("");
  auto second = std::make_shared<geometry::CMF>("");
  // When the plane yields no two halves, the target stays as it is.
  if (!targetModel->Split(*first, *second, point, normal)) return;
  int firstId = 0;
  int secondId = 0;
  // Both halves are registered before the target is touched, so a failure here leaves it standing.
  try {
    firstId = AssetManager::Instance()->AddModel(first, AssetManager::kWorldSource);
    secondId = AssetManager::Instance()->AddModel(second, AssetManager::kWorldSource);
  } catch (const std::exception& error) {
    DebugLog(std::string("ResourceSystem: the cut halves could not be registered: ") + error.what());
    return;
  }
  regionManager->SetComponentMask(interaction.target, 0);
  // The halves were cut in the target's model space, so both take its old pose, scale included.
  // Their world source makes ClearSpawnSite count them among the things it may remove.
  for (const int half : {firstId, secondId}) {
    Position pose(targetPose.position, targetPose.rotation, targetPose.scale);
    Model model(half, AssetManager::kWorldSource);
    Collision body(half, AssetManager::kWorldSource, 1.0f, true);
    regionManager->CreateEntity(pose, model, body);
  }
}

}  // namespace world
