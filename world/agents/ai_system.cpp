#include "world/agents/ai_system.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/file_error.h"
#include "core/file_replace.h"
#include "core/lock_set.h"
#include "core/random.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "core/text.h"
#include "world/agent_input.h"
#include "world/agents/game_asset.h"
#include "world/agents/neural_net_format.h"
#include "world/ai_component.h"
#include "world/entity_removal.h"
#include "world/interaction.h"
#include "world/movement.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

using platform::math::float2;
using platform::math::float3;

namespace {

// 1 / pi as a float, held in double precision.
constexpr double kInversePi = 0.31830987732601135;
constexpr double kOutputScale = 4.0;

std::atomic<float> mutationProbability{0.0f};

// 0 for v <= 0 and NaN, 1 for v >= 1.
double Clamp01(double v) {
  if (!(v > 0)) return 0.0;
  return v >= 1 ? 1.0 : v;
}

}  // namespace

AiSystem::AiSystem(std::string name, World* world)
    : WorldSystem(std::move(name), world), state(std::make_shared<AiState>()) {
  InstallNeuralNetFormat();
  if (regionManager != nullptr) {
    try {
      regionManager->globalStore.Bind(GlobalStore::kAiStateKey, std::shared_ptr<ISerialization>(state));
    } catch (const std::invalid_argument& e) {
      DebugLog(std::string("AiSystem: the evolution state is not kept with the world: ") + e.what());
    }
  }
  // Captures what the save needs, not the system: the listener lives until
  // the world's generation moves on.
  EventBus::AddListener<>(
      event_id::WorldTeardown, [kept = state, where = saveFolder] { SaveStatistics(*kept, where); },
      EventBus::worldGeneration.load(), false);
}

void AiSystem::CheckLoaded() {
  if (regionManager == nullptr || world == nullptr) return;
  const GlobalStore& store = regionManager->globalStore;
  if (!store.SetAsideFile().empty())
    world->NoteOpeningProblem("its creatures' evolution starts afresh (" + store.SetAsideFile() + " is damaged)");
  else if (store.IsUnreadable(GlobalStore::kAiStateKey))
    world->NoteOpeningProblem("its creatures' evolution starts afresh (global.dat holds none that can be read)");
}

std::shared_ptr<TerrainSystem> AiSystem::Terrain() const {
  return systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
}

void AiSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto written = static_cast<uint32_t>(types.Bit<AI>() | types.Bit<Agent>());
  const auto read = written | static_cast<uint32_t>(types.Bit<Position>());
  const double t = elapsed;
  TaskManager::Instance().RunTask(Task("AI_Update", LockSet(read, written, RegionManager::GetRegionIds(regions)),
                                       [this, &regions, t] { UpdateAgents(regions, t); }));
}

void AiSystem::UpdateAgents(const RegionSet& regions, double elapsed) {
  const auto& types = regionManager->typeTable;
  const int32_t sphereId = GameAssetId("sphere");
  EntityQuery<Position, Agent, AI> agents(types.Bit<Position>() | types.Bit<Agent>() | types.Bit<AI>(), regions);
  regionManager->CollectView(agents, 0, false);

  const auto senseRead = static_cast<uint32_t>(types.Bit<Collision>() | types.Bit<Model>() | types.Bit<Position>());
  const LockSet senseLocks(senseRead, 0, RegionManager::GetRegionIds(regions));
  // The spheres stay where they are for the whole update: gathered once,
  // not once per agent.
  std::vector<float2> spheres;
  if (agents.begin() != agents.end()) {
    TaskManager::Instance().RunTask(Task("AI_SpatialQuery", senseLocks,
                                         [&] { spheres = FoodPositions(*regionManager, regions, sphereId); }));
  }
  const int decisions = DecisionsFor(elapsed);
  Population population;
  FitnessMap fitness;
  // The networks met, with their agents' ids.
  std::vector<std::pair<uint32_t, NetPtr>> met;
  for (auto& entity : agents) {
    const NetPtr net = entity.Get<AI>().net;
    Agent& agent = entity.Get<Agent>();
    const Position& self = entity.Get<Position>();
    if (!net) continue;
    met.emplace_back(self.id, net);
    fitness[net] = agent.age;
    if (decisions > 0) Decide(agent, *net, spheres, self, decisions);
    if (!(agent.age < kMaxAge)) QueueOldAgeDelete(self.id);
  }
  // In the order of their agents' ids, not of where the walk met them:
  // agents set down together share an age, and the breeding's sort keeps
  // such ties in this order when it picks the parents.
  std::sort(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  population.individuals.reserve(met.size());
  for (auto& [id, net] : met) population.individuals.emplace_back(std::move(net), 0.0);

  ++updateCount;
  population.best = state->best;
  // Counted in simulated time, not in updates: at a slow frame rate a count
  // of updates would breed six times less often per second of the agents'
  // lives. The tolerance lets 60 updates of 1/60 s make a second.
  sinceEvolution += std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0;
  const double interval = evolutionPeriod * kNominalUpdate;
  if (sinceEvolution >= interval - 1e-9) {
    // A frame longer than the interval brings one step, not a burst.
    sinceEvolution = interval > 0 ? std::max(0.0, std::fmod(sinceEvolution - interval, interval)) : 0.0;
    updateCount = 0;
    const std::shared_ptr<TerrainSystem> terrain = Terrain();
    const RegionSet all = regionManager->GetAllRegions();
    const LockSet terrainLocks(static_cast<uint32_t>(types.Bit<world::Terrain>()), 0, RegionManager::GetRegionIds(all));
    TaskManager::Instance().RunTask(
        Task("AI_LockTerrain", terrainLocks, [&] { EvolutionStep(terrain, population, fitness); }));
  }
  state->best = population.best;
}

int AiSystem::DecisionsFor(double elapsed) {
  if (std::isfinite(elapsed) && elapsed > 0) decisionTime += elapsed;
  // The tolerance lets an update of 1/60 s make one decision.
  const double due = std::floor((decisionTime + 1e-9) / kNominalUpdate);
  const int decisions = static_cast<int>(std::min(due, static_cast<double>(kMostDecisions)));
  // What a capped update leaves over is dropped, not caught up later.
  decisionTime = std::clamp(decisionTime - decisions * kNominalUpdate, 0.0, kNominalUpdate);
  return decisions;
}

void AiSystem::Decide(Agent& agent, const NeuralNet& net, const std::vector<float2>& spheres, const Position& self,
                      int decisions) {
  float2 forward2{agent.forward.x, agent.forward.z};
  const double across = std::hypot(static_cast<double>(forward2.x), static_cast<double>(forward2.y));
  double yaw = std::atan2(static_cast<double>(forward2.x), static_cast<double>(forward2.y));
  double turn = 0;
  for (int decision = 0; decision < decisions; ++decision) {
    const float2 right2{forward2.y, -forward2.x};
    const std::array<double, 2> inputs = Sense(spheres, self, forward2, right2);
    ApplyOutputs(agent, net.Evaluate({inputs[0], inputs[1]}));
    // Turned as the agent system will turn it: the yaw less the delta.
    turn += agent.lookDelta.x;
    yaw -= agent.lookDelta.x;
    forward2 = {static_cast<float>(across * std::sin(yaw)), static_cast<float>(across * std::cos(yaw))};
  }
  agent.lookDelta.x = static_cast<float>(turn);
}

std::array<double, 2> AiSystem::Sense(SensingQuery& spheres, int32_t sphereId, const Position& self,
                                      float2 forward2, float2 right2) {
  return Sense(SpherePositions(spheres, sphereId), self, forward2, right2);
}

std::array<double, 2> AiSystem::Sense(const std::vector<float2>& spheres, const Position& self, float2 forward2,
                                      float2 right2) {
  double nearest = DBL_MAX;
  double angle = 0.0;
  const float px = self.position.x, pz = self.position.z;
  for (const float2& sphere : spheres) {
    const float dx = sphere.x - px;
    const float dz = sphere.y - pz;
    const double dist = static_cast<double>(std::sqrt(dx * dx + dz * dz));
    if (!(dist < nearest)) continue;
    nearest = dist;
    const float along = dx * forward2.x + dz * forward2.y;
    angle = std::acos(static_cast<double>(along) / dist) * kInversePi;
    if (dx * right2.x + dz * right2.y < 0) angle = -angle;
  }
  return {angle, 1.0 / nearest};
}

std::vector<float2> AiSystem::FoodPositions(RegionManager& manager, const RegionSet& regions, int32_t sphereId) {
  const auto& types = manager.typeTable;
  SensingQuery query(types.Bit<Position>() | types.Bit<Model>() | types.Bit<Collision>(), regions);
  // The player's body is the same ball: an agent is no food.
  manager.CollectView(query, IncludeExclude(query.mask, types.Bit<Agent>()));
  return SpherePositions(query, sphereId);
}

std::vector<float2> AiSystem::SpherePositions(SensingQuery& spheres, int32_t sphereId) {
  std::vector<float2> found;
  if (sphereId < 0) return found;
  // Straight over the record arrays.
  for (auto& [region, caches] : spheres.regions) {
    for (auto& [mask, tuple] : caches.Entries()) {
      const auto& positions = std::get<0>(tuple);
      const auto& models = std::get<1>(tuple);
      if (!positions || !models) continue;
      const size_t count = std::min(positions->records.size(), models->records.size());
      const Position* where = positions->records.data();
      const Model* model = models->records.data();
      for (size_t k = 0; k < count; ++k) {
        if (model[k].modelAssetId != sphereId || model[k].assetSource != 0) continue;
        found.push_back({where[k].position.x, where[k].position.z});
      }
    }
  }
  return found;
}

void AiSystem::ApplyOutputs(Agent& agent, const std::vector<double>& outputs) {
  agent.inputs = 0;
  agent.lookDelta = {0, 0};
  double a = 1.0, b = 1.0;
  for (size_t i = 0; i < outputs.size() && i < 3; ++i) {
    const double o = outputs[i];
    if (i == 0) {
      // NaN is not <= 0: it asks to interact.
      if (!(o <= 0)) agent.inputs |= AgentInput::Interact;
    } else if (i == 1) {
      a -= Clamp01(o);
    } else {
      b -= Clamp01(o);
    }
  }
  agent.speed = static_cast<float>(std::fabs((b + a) * 0.5) * kOutputScale + 1);
  agent.inputs |= AgentInput::MoveForward;
  agent.lookDelta.x = static_cast<float>((a - b) * kOutputScale);
}

namespace {

// Where new agents are set down: the rectangle of the loaded regions, which
// lie around the player, so that the player meets the agents in a world
// wider than the view; the whole world while none is loaded.
IntRect SpawnArea(RegionManager* regions) {
  if (regions == nullptr) return IntRect{0, 0, 0, 0};
  const int width = static_cast<int>(regions->width);
  const RegionManager::RegionSet loaded = regions->GetLoadedRegions();
  if (loaded.empty()) return IntRect{0, 0, width, width};
  int x0 = width, z0 = width, x1 = 0, z1 = 0;
  for (const auto& region : loaded) {
    const auto& r = region->rectangle;
    x0 = std::min(x0, static_cast<int>(r.x));
    z0 = std::min(z0, static_cast<int>(r.z));
    x1 = std::max(x1, static_cast<int>(r.x + r.width));
    z1 = std::max(z1, static_cast<int>(r.z + r.depth));
  }
  return IntRect{x0, z0, x1 - x0, z1 - z0};
}

}  // namespace

void AiSystem::QueueOldAgeDelete(uint32_t entityId) {
  QueueEntityRemoval(*regionManager, "AI_OldAgeDelete", entityId);
}

void AiSystem::SpawnAgent(NetPtr net, float3 position) {
  if (regionManager == nullptr || !net) return;
  const int32_t agentId = GameAssetId("agent");
  if (agentId < 0) return;
  RegionManager* manager = regionManager;
  const auto& types = manager->typeTable;
  const auto mask = static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Interaction>() |
                                          types.Bit<Collision>() | types.Bit<Model>() | types.Bit<Agent>() |
                                          types.Bit<AI>());
  const LockSet locks(0, mask, manager->GetRegionIdsAt(position));
  manager->deferredTasks.Add(Task("AI_NewAgent", locks, [manager, agentId, position, net] {
    Agent agent(kAllowedInputs);
    agent.forward = {0, 0, 1};
    agent.holdDistance = 1.0f;
    agent.speed = 10.0f;
    AI ai(net);
    Interaction interaction;
    Collision collision(agentId, 0, 1.0f, true);
    Model model(agentId, 0);
    Movement movement;
    Position where(position, {0, 0, 0, 1}, {1, 1, 1});
    manager->CreateEntity(where, movement, interaction, collision, model, agent, ai);
  }));
}

void AiSystem::EvolutionStep(const std::shared_ptr<TerrainSystem>& terrain, Population& population,
                             const FitnessMap& fitness) {
  const RegionSet all = regionManager != nullptr ? regionManager->GetAllRegions() : RegionSet{};
  if (terrain) terrain->AcquireRegions(all);
  // Summed in the order the networks were met, each once, rather than in
  // the map's order of addresses: the same mean to the last bit every run.
  double sum = 0;
  std::size_t summed = 0;
  std::set<const NeuralNet*> counted;
  for (const auto& [net, unscored] : population.individuals) {
    const auto found = fitness.find(net);
    if (found == fitness.end() || !counted.insert(net.get()).second) continue;
    sum += found->second;
    ++summed;
  }
  population.Step([this, &terrain] { return NewNetwork(terrain); },
                  [this, &terrain](const NetPtr& a, const NetPtr& b) { return BreedNetwork(terrain, a, b); },
                  [&fitness](const NetPtr& net) { return FitnessOf(fitness, net); });
  if (!fitness.empty()) {
    // Networks the map holds but the population did not meet (none when the
    // update built both).
    if (summed != fitness.size()) {
      for (const auto& [net, value] : fitness) {
        if (!counted.contains(net.get())) sum += value;
      }
    }
    state->fitness.Add(JsonPrimitive<double>(sum / static_cast<double>(fitness.size())));
  }
  const auto size = static_cast<int>(population.individuals.size());
  state->population.Add(JsonPrimitive<int>(size));
  if (!population.individuals.empty()) {
    const auto& [first, value] = population.individuals.front();
    EventBus::Raise<std::string, std::string>(
        event_id::DiagnosticValue, "Most Fit",
        "Edges = " + std::to_string(first ? first->EdgeCount() : 0) + ", Fitness = " + SixDecimals(value));
  }
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Population", std::to_string(size));
  if (terrain) terrain->ReleaseRegions(all);
}

AiSystem::NetPtr AiSystem::NewNetwork(const std::shared_ptr<TerrainSystem>& terrain) {
  NeuralNet net(inputCount, outputCount);
  for (uint64_t i = 0; i < inputCount; ++i) {
    for (uint64_t o = 0; o < outputCount; ++o) {
      net.AddEdge(static_cast<uint32_t>(i), static_cast<uint32_t>(inputCount + o), NeuralNetEdge(1.0, 0.0));
    }
  }
  Mutate(net);
  auto shared = std::make_shared<NeuralNet>(net);
  SpawnAgent(shared, SpawnPoint(terrain));
  return shared;
}

AiSystem::NetPtr AiSystem::BreedNetwork(const std::shared_ptr<TerrainSystem>& terrain, const NetPtr& a,
                                        const NetPtr& b) {
  NeuralNet child = NeuralNet::Crossover(*a, *b);
  Mutate(child);
  auto shared = std::make_shared<NeuralNet>(child);
  SpawnAgent(shared, SpawnPoint(terrain));
  return shared;
}

double AiSystem::FitnessOf(const FitnessMap& fitness, const NetPtr& net) {
  const auto found = fitness.find(net);
  return found == fitness.end() ? 0.0 : found->second;
}

float AiSystem::MutationProbability() { return mutationProbability.load(); }

void AiSystem::Mutate(NeuralNet& net) {
  // Fixed once, by the first network that has edges to mutate: one without
  // would make the chance infinite.
  if (net.EdgeCount() > 0) {
    float unset = 0.0f;
    mutationProbability.compare_exchange_strong(unset, 1.0f / static_cast<float>(net.EdgeCount()));
  }
  const float p = mutationProbability.load();
  for (const auto& [source, target] : std::vector(net.edgeList)) {
    if (!RandomChance(p)) continue;
    if (RandomChance(0.5f)) {
      net.MutateBias(source, target);
    } else {
      net.MutateWeight(source, target);
    }
  }
}

float3 AiSystem::SpawnPoint(const std::shared_ptr<TerrainSystem>& terrain) const {
  const auto [x, z] = RandomPointInRect(SpawnArea(regionManager));
  const float ground = terrain ? terrain->GetHeight(x, z) : 0.0f;
  return {x, ground + 1.0f, z};
}

bool AiSystem::SaveStatistics() { return SaveStatistics(*state, saveFolder); }

bool AiSystem::SaveStatistics(const AiState& state, const AnchoredFolder& folder) {
  int firstError = 0;
  const auto save = [&](const std::string& file, const auto& series) {
    std::ostringstream text;
    series.Write(text);
    int error = 0;
    if (!ReplaceFileAtomically(folder, file, text.str(), &error) && firstError == 0) firstError = error;
  };
  save("fitness.json", state.fitness);
  save("population.json", state.population);
  if (firstError == 0) return true;
  // One line for both files: they fail for one reason.
  DebugLog("The agents' statistics (fitness.json, population.json) were not written to \"" +
           folder.GetPath().string() + "\": " + DescribeFileError(firstError));
  return false;
}

}  // namespace world
