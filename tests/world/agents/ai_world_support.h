/*
 * Builds small worlds for tests of agents steered by neural networks: cube models, networks with
 * known weights, and a fixture that puts a terrain system and entities into a world. MakeFlatWorld
 * or MakeWorldOver has to run first, since it sets `manager`, which the entity helpers use without
 * a check. The adders return entity ids for Get, Set and Exists, while the counting helpers query
 * all regions by component mask.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/material.h"
#include "tests/world/systems/collision_test_support.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/agent.h"
#include "world/agents/neural_net.h"
#include "world/ai_component.h"
#include "world/collision_component.h"
#include "world/deferred_tasks.h"
#include "world/interaction.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace ai_test {

using platform::math::float3;

// A game model asset named `name` whose collision model is one cube of
// side 2 x half around its origin, with the given materials.
inline int CubeModel(const std::string& name, float half, const std::vector<std::string>& materials = {}) {
  terrain_test::LoadGameAssets();
  // A name already known returns its existing id, whatever `half` and `materials` are passed this
  // time. Id 0 counts as not found.
  if (const int made = terrain_test::FindGameAsset(name)) return made;
  auto cmf = std::make_shared<geometry::CMF>(name);
  auto shape = std::make_shared<geometry::CollisionModel>();
  shape->volumes.push_back(collision_test::CubeHull({0, 0, 0}, half));
  cmf->SetCollisionModel(shape);
  for (const std::string& material : materials) {
    cmf->GetMaterials()[material] = std::make_shared<geometry::Material>(material);
  }
  return AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
}

// The game assets "sphere" (food) and "agent"; made once per process.
struct AgentAssets {
  int sphere = 0;
  int agent = 0;
};

// The static is filled on the first call, the sphere before the agent, and later calls return the
// same ids. Both bodies are cubes: side 2 x 0.5 = 1 for the sphere, 0.8 for the agent.
inline const AgentAssets& LoadAgentAssets() {
  static const AgentAssets ids{CubeModel("sphere", 0.5f), CubeModel("agent", 0.4f)};
  return ids;
}

// 2 inputs, 3 outputs; edges from input 0 with weight 0 so that the outputs
// are the biases whatever is sensed.
inline std::shared_ptr<NeuralNet> ConstantNet(double o0, double o1, double o2) {
  // Nodes are numbered inputs first, so the outputs are 2, 3 and 4. Each output gets a single edge
  // because a bias is added once per edge: a second edge from input 1 would add its own.
  auto net = std::make_shared<NeuralNet>(2, 3);
  net->AddEdge(0, 2, NeuralNetEdge(0.0, o0));
  net->AddEdge(0, 3, NeuralNetEdge(0.0, o1));
  net->AddEdge(0, 4, NeuralNetEdge(0.0, o2));
  return net;
}

// Default edges pass a value through unchanged, so until a weight is altered each output is the
// sum of both inputs.
inline std::shared_ptr<NeuralNet> FullyJoinedNet() {
  auto net = std::make_shared<NeuralNet>(2, 3);
  for (uint32_t i = 0; i < 2; ++i) {
    for (uint32_t o = 2; o < 5; ++o) net->AddEdge(i, o, NeuralNetEdge());
  }
  return net;
}

// A world over flat terrain at height `ground` with its terrain system.
class AiWorldTest : public terrain_test::TerrainTest {
 protected:
  void MakeFlatWorld(int width, int regionWidth, float ground, const std::string& name = "Valley") {
    MakeWorldOver(width, regionWidth, [ground](int, int) { return ground; }, name);
  }

  // The terrain's height at vertex (x, z) is height(x, z).
  void MakeWorldOver(int width, int regionWidth, const std::function<float(int, int)>& height,
                     const std::string& name = "Valley") {
    LoadAgentAssets();
    valley = MakeWorld(width, regionWidth, name);
    WriteTerrain(width, height);
    // The system keeps to a plain pointer to the world, so `valley` has to exist first. The
    // heights are already written at this point, before the system is constructed.
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", valley.get());
    valley->AddWorldSystem("TerrainSystem", terrain);
    manager = valley->GetRegionManager();
  }

  static void WriteTerrain(int width, const std::function<float(int, int)>& height) {
    AssetManager::HeightMap map(width, width);
    // A map `width` cells wide has width + 1 vertices a side, hence the <=: width 2 fills 0 to 2
    // both ways, nine samples.
    for (int x = 0; x <= width; ++x) {
      for (int z = 0; z <= width; ++z) map.samples[x][z].height = height(x, z);
    }
    // A failed assertion leaves only this function; the caller carries on with the test marked as
    // failed.
    ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", map));
  }

  uint32_t AddSphere(float3 at, int source = AssetManager::kGameSource) {
    const int id = LoadAgentAssets().sphere;
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision collision(id, source, 1.0f, true);
    world::Model model(id, source);
    return manager->CreateEntity(position, collision, model);
  }

  // An agent as the AI system makes it, looking along `forward`.
  uint32_t AddAgent(float3 at, std::shared_ptr<NeuralNet> net, double age = 0, float3 forward = {0, 0, 1}) {
    const int id = LoadAgentAssets().agent;
    world::Agent agent(0x2800F);
    // The look direction is held in the Agent component alone; the position's rotation below stays
    // the identity whatever `forward` is.
    agent.forward = forward;
    agent.holdDistance = 1.0f;
    agent.age = age;
    // The function's own reference to the network moves into the component, so a test that wants
    // to inspect the network later keeps its own pointer.
    world::AI ai(std::move(net));
    world::Interaction interaction;
    world::Collision collision(id, 0, 1.0f, true);
    world::Model model(id, 0);
    world::Movement movement;
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    return manager->CreateEntity(position, movement, interaction, collision, model, agent, ai);
  }

  template <typename T>
  T Get(uint32_t id) {
    // Returns a copy, so changing the result does not touch the entity; Set writes it back. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value, and a missing
    // component yields a default T.
    auto proxy = manager->GetProxy<T>(id);
    EXPECT_TRUE(proxy) << "entity " << id;
    return proxy ? proxy->template Get<T>() : T{};
  }

  template <typename T>
  void Set(uint32_t id, const T& value) {
    auto proxy = manager->GetProxy<T>(id);
    ASSERT_TRUE(proxy) << "entity " << id;
    proxy->template Get<T>() = value;
  }

  bool Exists(uint32_t id) {
    EntityIdTableEntry* entry = nullptr;
    return manager->entityIds.Find(id, entry);
  }

  // Entities whose mask holds all of `mask`'s bits.
  template <typename Primary>
  uint64_t CountWith(uint64_t mask) {
    world::EntityQuery<Primary> view(mask, manager->GetAllRegions());
    // The mask need not match exactly here: an agent made by AddAgent has seven components and
    // still counts for the three of AgentMask.
    manager->CollectView(view, 0, false);
    return view.Count();
  }

  uint64_t AgentMask() {
    const auto& types = manager->typeTable;
    return types.Bit<world::Position>() | types.Bit<world::Agent>() | types.Bit<world::AI>();
  }

  // Entities with exactly a food sphere's three components.
  uint64_t SphereCount() {
    const auto& types = manager->typeTable;
    const uint64_t mask = types.Bit<world::Position>() | types.Bit<world::Collision>() | types.Bit<world::Model>();
    world::EntityQuery<world::Position> view(mask, manager->GetAllRegions());
    // Exact matching keeps agents out: they have these three components too, but also others.
    manager->CollectView(view, mask, true);
    return view.Count();
  }

  world::RegionSet All() { return manager->GetAllRegions(); }
  void RunDeferred() { world::RunDeferredTasks(manager->deferredTasks); }

  // Declared first and so destroyed last, after the fixture has let go of its share in the terrain
  // system built on it. `manager` comes from this world and has to be fetched again if the world
  // is replaced.
  std::unique_ptr<World> valley;
  std::shared_ptr<world::TerrainSystem> terrain;
  RegionManager* manager = nullptr;
};

}  // namespace ai_test
