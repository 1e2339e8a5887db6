#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "world/agent.h"
#include "world/agents/ai_state.h"
#include "world/nominal_update.h"
#include "world/agents/neural_net.h"
#include "world/agents/population.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/collision_component.h"
#include "world/position.h"
#include "world/world_system.h"

namespace world {

class TerrainSystem;

// Lets neural networks drive the agents: each update senses the nearest
// food sphere for every agent, evaluates its network and writes walking,
// turning and interaction requests into its world::Agent; agents of age 20
// are removed; once a second of simulated time it breeds new networks
// (Population) and spawns an agent for each. The networks decide at the
// nominal 60 a second of simulated time whatever the frame rate: a longer
// update takes as many decisions in a row, their turns added up, so that
// an agent steers the same at any frame rate. The hall of fame and the statistics live in
// the world's AiState (global store key 4); the statistics are written as
// "fitness.json" and "population.json" at world teardown (event 11).
// Registered as "AiSystem".
class AiSystem : public WorldSystem {
 public:
  using NetPtr = std::shared_ptr<NeuralNet>;
  // Keyed by network identity.
  using FitnessMap = std::map<NetPtr, double>;
  using SensingQuery = EntityQuery<Position, Model, Collision>;

  static constexpr double kMaxAge = 20.0;
  // Bits an AI agent may use: the four moves, Interact, TurnAllowed.
  static constexpr uint32_t kAllowedInputs = 0x2800F;

  uint64_t inputCount = 2;
  uint64_t outputCount = 3;
  // An evolution step every evolutionPeriod nominal updates of simulated
  // time (one second), whatever the frame rate.
  int32_t evolutionPeriod = 60;
  // AI updates since the last evolution step.
  int32_t updateCount = 0;
  // Simulated seconds since the last evolution step.
  double sinceEvolution = 0;
  // Simulated time not yet decided on (under one nominal update).
  double decisionTime = 0;
  // The most decisions one update takes (a fifth of a second's).
  static constexpr int kMostDecisions = 12;

  AiSystem(std::string name, World* world);

  std::string GetName() override { return "AI"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
  // The evolution's record that a damaged save could not give back starts
  // afresh, and the world says so.
  void CheckLoaded() override;

  // Queues "AI_NewAgent": an agent driven by `net` at `position`. Nothing
  // without the game asset "agent".
  void SpawnAgent(NetPtr net, platform::math::float3 position);

  // Body of "AI_LockTerrain": the population step, the statistics and the
  // two diagnostic pairs, with every region's terrain acquired.
  void EvolutionStep(const std::shared_ptr<TerrainSystem>& terrain, Population& population,
                     const FitnessMap& fitness);
  // A fully joined inputCount x outputCount network, mutated, with an agent.
  NetPtr NewNetwork(const std::shared_ptr<TerrainSystem>& terrain);
  // Crossover of a with b, mutated, with an agent.
  NetPtr BreedNetwork(const std::shared_ptr<TerrainSystem>& terrain, const NetPtr& a, const NetPtr& b);
  static double FitnessOf(const FitnessMap& fitness, const NetPtr& net);
  // Mutates each edge with probability 1 / (edge count of the first network
  // with edges ever mutated), bias or weight with even chance.
  static void Mutate(NeuralNet& net);
  // The process-wide mutation probability; 0 until fixed.
  static float MutationProbability();

  // [bearing of the nearest sphere in [-1, 1], 1 / its distance in xz];
  // [0, 1 / DBL_MAX] without one. Only models naming game asset
  // sphereId count; sphereId < 0 senses nothing.
  static std::array<double, 2> Sense(SensingQuery& spheres, int32_t sphereId, const Position& self,
                                     platform::math::float2 forward2, platform::math::float2 right2);
  // The same over the spheres' (x, z), in the query's order.
  static std::array<double, 2> Sense(const std::vector<platform::math::float2>& spheres, const Position& self,
                                     platform::math::float2 forward2, platform::math::float2 right2);
  // The (x, z) of every model naming game asset sphereId, in the query's
  // order; none when sphereId < 0.
  static std::vector<platform::math::float2> SpherePositions(SensingQuery& spheres, int32_t sphereId);
  // What the agents sense as food in `regions`: the (x, z) of every entity
  // drawn as game asset sphereId that is not itself an agent (the player's
  // body is the same ball). The caller holds read locks on Position, Model
  // and Collision there.
  static std::vector<platform::math::float2> FoodPositions(RegionManager& manager, const RegionSet& regions,
                                                           int32_t sphereId);
  // Interact from output 0, steering and speed from outputs 1 and 2.
  static void ApplyOutputs(Agent& agent, const std::vector<double>& outputs);
  // How many decisions an update of `elapsed` takes: one per nominal
  // update of simulated time, what is left over carried to the next
  // update; at most kMostDecisions.
  int DecisionsFor(double elapsed);
  // `decisions` decisions of the agent's network in a row, each sensing
  // from where the turns before left the agent facing: the inputs, speed
  // and Interact of the last, the turns added up. The agent does not move
  // between them.
  static void Decide(Agent& agent, const NeuralNet& net, const std::vector<platform::math::float2>& spheres,
                     const Position& self, int decisions);

  // Writes the series as "fitness.json" and "population.json" into the
  // system's folder, each replaced atomically. False, logged, on failure.
  bool SaveStatistics();
  static bool SaveStatistics(const AiState& state, const AnchoredFolder& folder);

  AiState& GetState() { return *state; }

 private:
  void UpdateAgents(const RegionSet& regions, double elapsed);
  void QueueOldAgeDelete(uint32_t entityId);
  platform::math::float3 SpawnPoint(const std::shared_ptr<TerrainSystem>& terrain) const;
  std::shared_ptr<TerrainSystem> Terrain() const;

  // Shared with the global store, which saves it with the world.
  std::shared_ptr<AiState> state;
};

}  // namespace world
