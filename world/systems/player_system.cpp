#include "world/systems/player_system.h"

#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "core/lock_set.h"
#include "core/said_once.h"
#include "core/player_input.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "core/text.h"
#include "platform/math/quaternion.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/asset_entity_manager.h"
#include "world/collision_component.h"
#include "world/environment/atmosphere_system.h"
#include "world/interaction.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/entity_removal.h"
#include "world/systems/collision_system.h"
#include "world/systems/entity_region.h"
#include "world/systems/resource_system.h"
#include "world/systems/spawn_site.h"
#include "world/systems/thing_name.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

namespace {

using platform::math::float3;
using platform::math::float4;

constexpr uint32_t kAllInputs = 0xFFFFF;
constexpr float3 kSpawnPoint = kPlayerSpawnPoint;
// Radians per pixel of mouse movement: the single-precision 0.3 per second
// of the mouse look taken at 60 frames per second. The movement gathered
// since the last update already covers the whole frame, so scaling it by the
// frame's length as well would make the look speed follow the frame rate.
constexpr double kLookRadiansPerPixel = static_cast<double>(0.3f) / 60.0;

bool KeyDown(const platform::Keyboard::State& keys, int code) {
  return code >= 0 && code <= 254 && keys.IsKeyDown(code);
}

bool ButtonDown(const platform::Mouse::State& mouse, int button) {
  return (button == 1 && mouse.leftButton) || (button == 2 && mouse.middleButton) ||
         (button == 3 && mouse.rightButton);
}

void SetBits(Agent& agent, int bits, bool down) {
  const auto mask = static_cast<uint32_t>(bits);
  if (down) {
    agent.inputs |= mask;
  } else {
    agent.inputs &= ~mask;
  }
}

std::string PositionText(const float3& p) {
  char text[128];
  std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return text;
}

float4 Multiply(const float4& first, const float4& then) {
  const auto q = platform::math::quaternion{first.x, first.y, first.z, first.w} *
                 platform::math::quaternion{then.x, then.y, then.z, then.w};
  return {q.x, q.y, q.z, q.w};
}

// The game asset "poly_plane" (the aim indicator's model), or 0.
int IndicatorModel() {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> found;
  if (game == nullptr) return 0;
  if (!assets->FindAssetByPath(*game, "poly_plane", found) || !found) {
    SayOnce("The game asset \"poly_plane\" is missing from the game's assets; no aim marker is shown");
    return 0;
  }
  return found->GetId();
}

// The collision model of the game model asset with that id, or nothing.
std::shared_ptr<geometry::CollisionModel> ShapeOf(int assetId) {
  return CollisionModelOf(Collision(assetId, AssetManager::kGameSource, 1.0f, false));
}

}  // namespace

PlayerSystem::PlayerSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world), self(std::make_shared<PlayerSystem*>(this)) {
  const std::int32_t key = EventBus::worldGeneration.load();
  std::weak_ptr<PlayerSystem*> slot = self;
  EventBus::AddListener<std::shared_ptr<Region>, uint32_t, uint64_t>(
      event_id::EntityMaskChanged,
      [slot](std::shared_ptr<Region> region, uint32_t id, uint64_t mask) {
        if (auto system = slot.lock(); system && *system) (*system)->OnEntityMaskChanged(std::move(region), id, mask);
      },
      key, false);
  EventBus::AddListener<Inventory>(
      event_id::InventoryChanged,
      [slot](Inventory inventory) {
        if (auto system = slot.lock(); system && *system) (*system)->OnInventoryChanged(std::move(inventory));
      },
      key, false);
  EventBus::AddListener<>(
      event_id::WorldLoaded,
      [slot] {
        if (auto system = slot.lock(); system && *system) (*system)->StandPlayersOnGround();
      },
      key, false);
}

PlayerSystem::~PlayerSystem() { *self = nullptr; }

void PlayerSystem::Disable() {
  System::Disable();
  if (const auto input = PlayerInput::Installed()) input->SetMouseMovement({0, 0});
}

void PlayerSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  // The aim indicator's Position is written from within (a nested task):
  // held for reading only, another thread holding it for reading that also
  // wants to write it (the plant update scaling plants) would wait on this
  // task while this one waits on it.
  const auto written = static_cast<uint32_t>(types.Bit<Agent>() | types.Bit<Interaction>() | types.Bit<Player>() |
                                             types.Bit<Position>());
  // The offer reads the colliders the reach may touch and the held item.
  const auto read = written | static_cast<uint32_t>(types.Bit<Collision>());
  const LockSet locks(read, written, RegionManager::GetRegionIds(regions));
  const double dt = elapsed;
  TaskManager::Instance().RunTask(Task("PlayerSystem", locks, [this, &regions, dt] { UpdatePlayers(regions, dt); }));
}

void PlayerSystem::ApplyBindings(Agent& agent) {
  const auto input = PlayerInput::Installed();
  if (!input) return;
  const platform::Keyboard::State keys = input->GetKeyboardState();
  for (const auto& [bits, code] : input->GetKeyBindings()) SetBits(agent, bits, KeyDown(keys, code));
  const platform::Mouse::State mouse = input->GetMouseState();
  for (const auto& [bits, button] : input->GetMouseBindings()) SetBits(agent, bits, ButtonDown(mouse, button));
}

void PlayerSystem::ActOnPresses(const Position& position, Agent& agent, Interaction& interaction) {
  const uint32_t inputs = agent.inputs, before = lastInputs;
  const auto pressed = [&](uint32_t bit) { return (inputs & bit) != 0 && (before & bit) == 0; };
  lastInputs = inputs;
  const auto carrier = systemManager->GetSystem<AgentSystem>("AgentSystem");
  // While pick-up is down (a click shows as down for one update), the item
  // the hint offers is taken: what the player saw is what the press does,
  // wherever the view has turned since. Each press is told before it acts,
  // so that what it did follows it.
  const bool take = (inputs & AgentInput::PickUp) != 0 && shown.Offers(AgentInput::PickUp) && carrier &&
                    carrier->CanPickUp(agent, shown.target);
  if (pressed(AgentInput::PickUp)) ReportPress(AgentInput::PickUp, take);
  if (take) carrier->TakeItem(agent, shown.target);
  // What is held is let go where the marker showed it would land; offered
  // to be dropped into what the reach touches, into it. With nothing in
  // reach, the agent system lets it fall from where it is held.
  if (pressed(AgentInput::Drop) && shown.Offers(AgentInput::Drop) && carrier && agent.heldItem != 0) {
    if (shown.Offers(kOfferTakenByTarget)) {
      carrier->DropItemInto(agent, shown.landing);
    } else {
      carrier->DropItemAt(agent, shown.landing);
    }
  }
  // A strike lands at once on what the hint offered: on a slow machine the
  // view may turn before the tool has worked long enough. The interaction
  // then waits a frame, so one click is one blow; held on, the tool works
  // on for the next.
  if (pressed(AgentInput::Interact)) {
    const auto resources = systemManager->GetSystem<ResourceSystem>("ResourceSystem");
    const bool strike = shown.Offers(AgentInput::Interact) && resources;
    ReportPress(AgentInput::Interact, strike);
    if (strike) {
      Interaction aimed;
      aimed.target = shown.target;
      aimed.point = shown.vertex;
      resources->StrikeOnce(position, agent, aimed);
      agent.inputs &= ~static_cast<uint32_t>(AgentInput::Interact);
      // As after a blow of a held strike: the tool's work starts anew.
      interaction.elapsed = 0;
      interaction.progress = 0;
    }
  }
}

void PlayerSystem::ReportPress(uint32_t action, bool taken) {
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "ActionPressed",
                                                         {std::to_string(action), taken ? "true" : "false"});
}

void PlayerSystem::ReportHeldItem(const Agent& agent) {
  const uint32_t item = agent.heldItem;
  if (item == agentSnapshot.heldItem) return;
  const std::string held = item != 0 ? JsonParser::Quote(ThingNameOf(*regionManager, item)) : "false";
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "UpdateHeldItem", {held});
}

void PlayerSystem::UpdatePlayers(const RegionSet& regions, double dt) {
  auto& types = regionManager->typeTable;
  EntityQuery<Position, Agent, Interaction, Player> query(
      types.Bit<Position>() | types.Bit<Agent>() | types.Bit<Interaction>() | types.Bit<Player>(), regions);
  regionManager->CollectView(query, 0, false);
  const auto input = PlayerInput::Installed();
  for (auto& entity : query) {
    const Position& position = entity.Get<Position>();
    Agent& agent = entity.Get<Agent>();
    Interaction& interaction = entity.Get<Interaction>();
    Player& player = entity.Get<Player>();

    if (agent.movementState == 0) agent.speed = kWalkingSpeed;
    if (agent.movementState == 1) agent.speed = kFlyingSpeed;
    ApplyBindings(agent);
    ActOnPresses(position, agent, interaction);
    if (input && input->GetMouseState().positionMode == platform::Mouse::Mode::Relative) {
      const platform::math::float2 moved = input->GetMouseMovement();
      agent.lookDelta.x = static_cast<float>(static_cast<double>(moved.x) * kLookRadiansPerPixel);
      agent.lookDelta.y = static_cast<float>(static_cast<double>(moved.y) * kLookRadiansPerPixel);
      input->SetMouseMovement({0, 0});
    }

    EventBus::Raise<float>(event_id::HintProgress, interaction.progress);
    const ReachOffer offered = shown;
    shown = DecideOffer(*systemManager, *regionManager, regions, position, agent);
    const platform::math::float3 eye = position.position + agent.eyeOffset;
    // The ground struck at a slant sinks beyond the reach while the player
    // stands and looks as before: nothing else would tell why the hint is
    // gone.
    const auto& types = regionManager->typeTable;
    if (offered.Offers(AgentInput::Interact) && shown.target == 0 &&
        (MaskOf(*regionManager, offered.target) & types.Bit<Terrain>()) != 0 &&
        platform::math::Dot(agent.forward, agentSnapshot.forward) > kSameLook &&
        platform::math::Distance(eye, lastEye) < kSamePlace) {
      EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "GroundOutOfReach", {});
    }
    lastEye = eye;
    SayWhatOwnStops(player.id, dt);
    ShowOffer(position, agent, player);
    ReportHeldItem(agent);

    if (agent.energy < agentSnapshot.energy || agent.energy > agentSnapshot.energy) {
      const float fraction = agent.energy / agent.maxEnergy;
      EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "UpdateEnergy",
                                                             {SixDecimals(static_cast<double>(fraction))});
    }
    EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Position", PositionText(position.position));
    if (const auto atmosphere = systemManager->GetSystem<AtmosphereSystem>("AtmosphereSystem")) {
      const float temperature = atmosphere->GetTemperature(position.position);
      EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Temperature",
                                                SixDecimals(static_cast<double>(temperature)));
    }
    if (input && input->GetKeysPressed().IsKeyDown(kProfilingKey)) TaskManager::Instance().ToggleProfiling();
    agentSnapshot = agent;
  }
}

void PlayerSystem::SayWhatOwnStops(uint32_t playerId, double elapsed) {
  sinceOwnStopSaid += elapsed;
  const auto body = regionManager->GetProxy<Collision>(playerId);
  if (!body) return;
  const auto& types = regionManager->typeTable;
  for (const ContactInfo& contact : body->Get<Collision>().Contacts()) {
    if (contact.entity == 0 || (MaskOf(*regionManager, contact.entity) & types.Bit<Terrain>()) != 0) continue;
    // A walker pressing on, or sliding along, touches it again and again.
    if (contact.entity == ownStopSaid && sinceOwnStopSaid < kOwnStopRepeat) return;
    const std::string name = ThingNameOf(*regionManager, contact.entity);
    if (name.empty() || !AssetManager::Instance()->IsOwnModel(name)) continue;
    ownStopSaid = contact.entity;
    sinceOwnStopSaid = 0;
    EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "StoppedByOwnModel",
                                                           {JsonParser::Quote(name)});
    return;
  }
}

void PlayerSystem::ShowOffer(const Position& position, const Agent& agent, Player& player) {
  if (shown.actions == 0) {
    EventBus::Raise<>(event_id::HideHint);
    if (player.indicatorEntity != 0) {
      QueueEntityRemoval(*regionManager, "PlayerSystem_RemoveIndicator", player.indicatorEntity);
      player.indicatorEntity = 0;
    }
    return;
  }
  // The script words the offered actions by the inputs bound to them.
  EventBus::Raise<std::string>(event_id::ShowHint, std::to_string(shown.actions));
  const Position pose(shown.landing, Multiply(agent.heldOrientation, position.rotation), {1, 1, 1});
  if (player.indicatorEntity == 0) {
    QueueIndicatorCreation(player.id, pose);
    return;
  }
  // The indicator may lie in a region this task does not hold: it is moved
  // under a lock on its own.
  const auto positionBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Position>());
  const uint32_t indicator = player.indicatorEntity;
  const LockSet locks(positionBit, positionBit, EntityRegionIdOrZero(*regionManager, indicator));
  TaskManager::Instance().RunTask(Task("PlayerSystem_MoveIndicator", locks, [this, indicator, pose] {
    if (const auto proxy = regionManager->GetProxy<Position>(indicator)) {
      Position& placed = proxy->Get<Position>();
      placed.position = pose.position;
      placed.rotation = pose.rotation;
    }
  }));
}

void PlayerSystem::QueueIndicatorCreation(uint32_t playerId, const Position& pose) {
  const int model = IndicatorModel();
  if (model == 0) return;  // tried again next update
  {
    std::lock_guard lock(pendingMutex);
    if (!indicatorsPending.insert(playerId).second) return;
  }
  const auto& types = regionManager->typeTable;
  auto regionIds = regionManager->GetRegionIdsAt(pose.position);
  regionIds.merge(EntityRegionIdOrZero(*regionManager, playerId));
  const auto writes = static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Model>() | types.Bit<Player>());
  const LockSet locks(writes, writes, std::move(regionIds));
  regionManager->deferredTasks.Add(Task("PlayerSystem_CreateIndicator", locks, [this, playerId, pose, model] {
    {
      std::lock_guard lock(pendingMutex);
      indicatorsPending.erase(playerId);
    }
    const auto player = regionManager->GetProxy<Position, Player>(playerId);
    if (!player || player->Get<Player>().indicatorEntity != 0) return;
    Position placed = pose;
    Model look(model, AssetManager::kGameSource);
    player->Get<Player>().indicatorEntity = regionManager->CreateEntity(placed, look);
  }));
}

uint64_t NewPlayerMask(const ComponentTypeTable& types) {
  return types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Player>() | types.Bit<Interaction>() |
         types.Bit<Collision>() | types.Bit<Model>() | types.Bit<Inventory>() | types.Bit<Agent>();
}

void PlayerSystem::Generate(std::function<void(float, std::string)>) {
  if (regionManager == nullptr) return;
  AssetEntityManager* game = AssetManager::Instance()->GetGameEntityManager();
  std::shared_ptr<Entity> sphere;
  if (game == nullptr) return;
  if (!game->FindByPath("sphere", sphere) || !sphere) {
    SayOnce("The game asset \"sphere\" is missing from the game's assets; no player is made");
    return;
  }
  const int sphereId = sphere->GetId();

  float3 spawn = kSpawnPoint;
  // A world being generated holds its whole terrain: the ground round the
  // spawn point is levelled and the player stands on it. A player made again
  // later keeps the fixed spawn point.
  const auto terrain = systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
  const bool newWorld = terrain && terrain->GetWholeWorldMap() != nullptr;
  if (newWorld) {
    ClearSpawnSite(*regionManager, spawn.x, spawn.z);
    const auto lying = ThingsOnSpawnSite(*regionManager, *terrain, spawn.x, spawn.z);
    terrain->LevelDisc(static_cast<int>(spawn.x), static_cast<int>(spawn.z), 0);
    KeepAboveGround(*regionManager, *terrain, lying);
    if (const auto body = ShapeOf(sphereId)) spawn.y = RestingHeight(*terrain, *body, spawn.x, spawn.z);
  }

  Position position(spawn, {0, 0, 0, 1}, {1, 1, 1});
  Movement movement({0, 0, 0}, {0, 0, 0});
  Player player;
  Interaction interaction;
  Collision collision(sphereId, AssetManager::kGameSource, 1.0f, false);
  Model model(sphereId, AssetManager::kGameSource);
  Inventory inventory(1.0f, 1.0f, 1);
  Agent agent(kAllInputs);
  agent.movementState = 1;
  agent.eyeOffset = {0.0f, 1.7f, 0.0f};
  agent.holdDistance = 1.5f;
  agent.speed = 5.0f;
  agent.energy = 1.0e9f;
  // A zero view direction draws nothing until the mouse first moves.
  agent.forward = {0.0f, 0.0f, 1.0f};
  regionManager->CreateEntity(position, movement, player, interaction, collision, model, inventory, agent);
  if (newWorld) PlaceSpawnItems(*terrain, *game);
}

void PlayerSystem::PlaceSpawnItems(const TerrainSystem& terrain, AssetEntityManager& game) {
  // Items of one model share its body (and a colliding copy, when made).
  std::map<int, std::optional<SpawnBody>> bodies;
  for (const SpawnItem& item : ReadSpawnItems(config)) {
    std::shared_ptr<Entity> asset;
    if (!game.FindByPath(item.model, asset) || !asset) {
      SayOnce("The spawn item's model \"" + item.model + "\" is missing from the game's assets; it is not laid");
      continue;
    }
    const float x = kSpawnPoint.x + item.x, z = kSpawnPoint.z + item.z;
    // A hand-edited offset may point anywhere: only spots inside the world.
    const auto width = static_cast<float>(terrain.GetWorldWidth());
    if (!(x >= 0.0f && x <= width && z >= 0.0f && z <= width)) continue;
    auto known = bodies.find(asset->GetId());
    if (known == bodies.end()) known = bodies.emplace(asset->GetId(), SpawnItemBody(asset->GetId())).first;
    const std::optional<SpawnBody>& body = known->second;
    if (!body) continue;
    // Lying on the ground like the stones, free to be picked up.
    Position position({x, RestingHeight(terrain, *body->shape, x, z), z}, {0, 0, 0, 1}, {1, 1, 1});
    Model look(body->assetId, body->assetSource);
    Collision collision(body->assetId, body->assetSource, 1.0f, true);
    regionManager->CreateEntity(position, look, collision);
  }
}

void PlayerSystem::OnEntityMaskChanged(std::shared_ptr<Region>, uint32_t, uint64_t mask) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  if ((mask & types.Bit<Player>()) == 0 || (mask & types.Bit<Agent>()) != 0) return;
  Generate([](float, std::string) {});
}

void PlayerSystem::OnInventoryChanged(Inventory inventory) {
  if (regionManager == nullptr) return;
  if ((MaskOf(*regionManager, inventory.id) & regionManager->typeTable.Bit<Player>()) == 0) return;
  EventBus::Raise<const char*, JsonParser>(event_id::CallScript, "UpdateInventory", inventory.Export());
}

}  // namespace world
