/*
 * Maps registration names to functions that build the matching world system, so a caller can walk
 * one table and create each system without knowing its concrete class.
 */
#include "world/world_system_factory.h"

#include "world/agents/agent_food_system.h"
#include "world/agents/agent_system.h"
#include "world/agents/ai_system.h"
#include "world/deferred_task_system.h"
#include "world/environment/atmosphere_system.h"
#include "world/environment/plant_system.h"
#include "world/systems/action_system.h"
#include "world/systems/building_system.h"
#include "world/systems/collision_system.h"
#include "world/systems/construct_system.h"
#include "world/systems/food_system.h"
#include "world/systems/item_system.h"
#include "world/systems/movement_system.h"
#include "world/systems/player_system.h"
#include "world/systems/resource_system.h"
#include "world/systems/test_system.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

// Each instantiation has the same signature whatever T is, which lets its address fit
// WorldSystemEntry::create; T must derive from WorldSystem and be constructible from a name and a
// World pointer.
template <class T>
std::shared_ptr<WorldSystem> Make(const std::string& registrationName, World* world) {
  // An exception from the constructor, such as a folder that cannot be made, passes on to the
  // caller of create.
  return std::make_shared<T>(registrationName, world);
}

}  // namespace

// The array size must follow the list: an 18th entry would not compile, while removing one without
// lowering 17 would leave a last entry with null pointers. World::SaveTerrain looks its system up
// as "TerrainSystem", so spelling matters too.
const std::array<WorldSystemEntry, 17> kWorldSystemTable = {{
    {"PlayerSystem", &Make<PlayerSystem>},
    {"AiSystem", &Make<AiSystem>},
    {"AgentSystem", &Make<AgentSystem>},
    {"TerrainSystem", &Make<TerrainSystem>},
    {"BuildingSystem", &Make<BuildingSystem>},
    {"MovementSystem", &Make<MovementSystem>},
    {"CollisionSystem", &Make<CollisionSystem>},
    {"AgentFoodSystem", &Make<AgentFoodSystem>},
    {"TestSystem", &Make<TestSystem>},
    {"ActionSystem", &Make<ActionSystem>},
    {"PlantSystem", &Make<PlantSystem>},
    {"ItemSystem", &Make<ItemSystem>},
    {"FoodSystem", &Make<FoodSystem>},
    {"ResourceSystem", &Make<ResourceSystem>},
    {"ConstructSystem", &Make<ConstructSystem>},
    {"DeferredTaskSystem", &Make<DeferredTaskSystem>},
    {"AtmosphereSystem", &Make<AtmosphereSystem>},
}};

}  // namespace world
