#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/math/vector.h"
#include "world/agent.h"
#include "world/inventory.h"
#include "world/systems/reach_offer.h"
#include "world/world_system.h"

class AssetEntityManager;
class ComponentTypeTable;

namespace world {

class TerrainSystem;

class Region;
struct Interaction;
struct Player;
struct Position;

// Where a new player starts (a player made again later too).
inline constexpr platform::math::float3 kPlayerSpawnPoint{28.0f, 1.0f, 28.0f};

// The component mask of the player PlayerSystem::Generate makes.
uint64_t NewPlayerMask(const ComponentTypeTable& types);

// The user's character; registered as "PlayerSystem". Drives every agent
// that has a Player from the game's key and mouse input (core/player_input.h),
// tells the script interface the interaction's progress, the hint (what a
// press of pick-up, strike or drop would do: DecideOffer), the energy, the
// inventory, the held item and each press of pick-up or strike, keeps an aim
// indicator ("poly_plane") where the offered action lands, publishes the position and
// the air temperature there (event 18) and toggles profiling on F5. Creates
// the player entity of a new world, and again when a player loses its agent;
// stands a loaded world's player found under the ground on it (event 10).
class PlayerSystem : public WorldSystem {
 public:
  static constexpr float kWalkingSpeed = 5.0f;
  static constexpr float kFlyingSpeed = 100.0f;
  static constexpr int kProfilingKey = 0x74;  // F5

  PlayerSystem(std::string registrationName, World* world);
  ~PlayerSystem() override;

  std::string GetName() override { return "Player"; }
  // Also drops the mouse movement gathered so far.
  void Disable() override;
  // Runs the task "PlayerSystem" on the calling thread.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
  // Creates the player entity at (28, 1, 28); nothing without the game
  // asset "sphere". In a world being generated the ground round that point
  // is levelled first, the player stands on it, and the "spawnItems" of the
  // configuration are laid on the ground beside it.
  void Generate(std::function<void(float, std::string)> progress) override;

  // Event 3: a Player without an Agent is generated again.
  void OnEntityMaskChanged(std::shared_ptr<Region> region, uint32_t entityId, uint64_t mask);
  // Event 20: a player's inventory goes to the script's "UpdateInventory".
  void OnInventoryChanged(Inventory inventory);
  // Event 10 (a world was loaded): a player saved under the ground (fallen
  // through it in an older game, or flown there) stands on it again, at rest.
  void StandPlayersOnGround();

  // The task's body over the regions.
  void UpdatePlayers(const RegionSet& regions, double elapsed);
  // Sets or clears each bound action bit from its key, then from its mouse
  // button; key codes outside 0..254 count as up.
  static void ApplyBindings(Agent& agent);
  // A press acts on the offer the hint shows while it is read, at once:
  // pick-up takes the offered item (also while held), strike lands one
  // blow on the offered target, drop lets what is held fall where the
  // marker stands. Each press of the first two is told to the script
  // ("ActionPressed").
  void ActOnPresses(const Position& position, Agent& agent, Interaction& interaction);

  // The player's agent as the last update left it.
  Agent agentSnapshot;

 private:
  void PlaceSpawnItems(const TerrainSystem& terrain, AssetEntityManager& game);
  void ShowOffer(const Position& position, const Agent& agent, Player& player);
  static void ReportPress(uint32_t action, bool taken);
  // Tells the script when the player touches a collider of a model of its
  // own, "StoppedByOwnModel": such a collider may stand where nothing of
  // the model is drawn. Again for the same one only kOwnStopRepeat seconds
  // (of game time) after, as long as the screen shows it.
  void SayWhatOwnStops(uint32_t playerId, double elapsed);
  // Tells the script what is held when it changed since the last update.
  void ReportHeldItem(const Agent& agent);
  void QueueIndicatorCreation(uint32_t playerId, const Position& pose);

  // Players whose indicator is queued for creation but not made yet.
  std::mutex pendingMutex;
  std::unordered_set<uint32_t> indicatorsPending;
  // The listeners reach the system through this slot, emptied when it goes.
  std::shared_ptr<PlayerSystem*> self;
  // What the hint shows: the offer the last update decided.
  ReachOffer shown;
  // The inputs of the last update: a press is a bit set now and not then.
  uint32_t lastInputs = 0;
  // Where the eye was in the last update; with the view as it was then
  // (within kSameLook, the cosine of the angle turned, and kSamePlace), the
  // player stood and looked as before.
  platform::math::float3 lastEye{0, 0, 0};
  static constexpr float kSameLook = 0.9999f;
  static constexpr float kSamePlace = 0.01f;
  // The model of its own the player was last told of touching, and when.
  uint32_t ownStopSaid = 0;
  double sinceOwnStopSaid = 0;
  static constexpr double kOwnStopRepeat = 4.0;
};

}  // namespace world
