// Every name the world and the game look up in the shipped data is found
// there: a name that is missing makes a system do nothing, silently or with
// one line in the log, so only a test over data/ itself sees it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "core/json_parser.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/asset_entity_manager.h"

namespace shipped_world {
namespace {

enum class Wanted {
  kModel,           // a game asset at the path whose model has meshes to draw
  kBody,            // a game model that also has collision volumes
  kWorldModel,      // a world asset at the path, registered by a new world
  kItem,            // an item asset by its "Name"
  kMaterialRecord,  // a game asset at the path with a MaterialAsset
  kMaterialFile,    // a material file models name by its name
  kSwitch,          // a key of the system's file that reads as true or above 0
};

struct Lookup {
  Wanted wanted;
  const char* system;  // who looks it up (the registration name for a switch)
  const char* name;
};

const Lookup kShippedLookups[] = {
    // The AI system senses food by the model "sphere" and gives each new
    // agent the model "agent".
    {Wanted::kBody, "AiSystem", "sphere"},
    {Wanted::kBody, "AiSystem", "agent"},
    // The agent-food system scatters and replaces food spheres.
    {Wanted::kBody, "AgentFoodSystem", "sphere"},
    {Wanted::kSwitch, "AgentFoodSystem", "foodsPerRegion"},
    // The plant system shows a seed-stage plant as its seed, hangs leaves
    // on its tree, builds trees of "wood", and keeps the static "tree"
    // among the world's assets; plants live only with "geneticPlants".
    {Wanted::kModel, "PlantSystem", "hanging_seed"},
    {Wanted::kModel, "PlantSystem", "tuber_seed"},
    {Wanted::kModel, "PlantSystem", "airborn_seed"},
    {Wanted::kModel, "PlantSystem", "needles"},
    {Wanted::kModel, "PlantSystem", "large_leaf"},
    {Wanted::kModel, "PlantSystem", "small_leaves"},
    {Wanted::kMaterialFile, "PlantSystem", "wood"},
    {Wanted::kWorldModel, "PlantSystem", "tree"},
    {Wanted::kSwitch, "PlantSystem", "geneticPlants"},
    {Wanted::kSwitch, "PlantSystem", "trees"},
    {Wanted::kSwitch, "PlantSystem", "grass"},
    // The player is a sphere, marks its aim with "poly_plane" and finds the
    // shipped spawn item by the spawn point.
    {Wanted::kBody, "PlayerSystem", "sphere"},
    {Wanted::kModel, "PlayerSystem", "poly_plane"},
    {Wanted::kBody, "PlayerSystem", "pickaxe"},
    // The pickaxe's volumes weigh and wear as "ash".
    {Wanted::kMaterialRecord, "ResourceSystem", "ash"},
    // The render system draws the sea.
    {Wanted::kModel, "RenderSystem", "ocean"},

    // The world's things. A new world's terrain sets stone nodes into its
    // slopes and scatters stones and sticks; a resting Dirt item becomes
    // ground again.
    {Wanted::kBody, "TerrainSystem", "StoneNode"},
    {Wanted::kItem, "TerrainSystem", "Stone"},
    {Wanted::kBody, "TerrainSystem", "stick"},
    {Wanted::kBody, "TerrainSystem", "Dirt"},
    {Wanted::kBody, "ItemSystem", "Dirt"},
    // The item catalogue's groups.
    {Wanted::kItem, "ItemSystem", "Logs"},
    {Wanted::kItem, "ItemSystem", "Coal"},
    {Wanted::kItem, "ItemSystem", "Charcoal"},
    {Wanted::kItem, "ItemSystem", "Iron Ore"},
    {Wanted::kItem, "ItemSystem", "Cut Limestone"},
    {Wanted::kItem, "ItemSystem", "Basket"},
    {Wanted::kItem, "ItemSystem", "Clay Pot"},
    // Digging reads the strength of the struck ground's top layer.
    {Wanted::kMaterialRecord, "ResourceSystem", "snow"},
    {Wanted::kMaterialRecord, "ResourceSystem", "grass"},
    {Wanted::kMaterialRecord, "ResourceSystem", "dirt"},
    {Wanted::kMaterialRecord, "ResourceSystem", "stone"},
    // The fire pit and a stick for it lie by the spawn point.
    {Wanted::kBody, "PlayerSystem", "fire_pit"},
    {Wanted::kBody, "PlayerSystem", "stick"},
};

std::string Describe(const Lookup& lookup) {
  static const char* const kinds[] = {"model",           "body (model with collision volumes)",
                                      "world model",     "item",
                                      "material record", "material file",
                                      "switch"};
  return std::string(lookup.system) + " looks up the " + kinds[static_cast<int>(lookup.wanted)] + " \"" +
         lookup.name + "\"";
}

std::shared_ptr<Entity> GameAsset(const std::string& path) {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> found;
  if (game == nullptr || !assets->FindAssetByPath(*game, path, found)) return nullptr;
  return found;
}

bool HasMeshes(const std::shared_ptr<geometry::CMF>& model) {
  if (!model) return false;
  for (const auto& group : model->GetLodGroups()) {
    for (const auto& mesh : group.GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        if (part && !part->indices.empty()) return true;
      }
    }
  }
  return false;
}

bool HasVolumes(const std::shared_ptr<geometry::CMF>& model) {
  return model && model->GetCollisionModel() && !model->GetCollisionModel()->volumes.empty();
}

class ShippedLookupsTest : public ShippedWorldTest {
 protected:
  bool Found(const Lookup& lookup) {
    AssetManager* assets = AssetManager::Instance();
    switch (lookup.wanted) {
      case Wanted::kModel:
      case Wanted::kBody: {
        const std::shared_ptr<Entity> asset = GameAsset(lookup.name);
        if (!asset) return false;
        const auto model = assets->GetModelById(static_cast<int>(asset->GetId()), AssetManager::kGameSource);
        return HasMeshes(model) && (lookup.wanted == Wanted::kModel || HasVolumes(model));
      }
      case Wanted::kWorldModel:
        return HasMeshes(assets->GetModelByName(lookup.name, AssetManager::kWorldSource));
      case Wanted::kItem:
        return assets->GetItem(lookup.name) != nullptr;
      case Wanted::kMaterialRecord: {
        const std::shared_ptr<Entity> asset = GameAsset(lookup.name);
        return asset && asset->GetComponent<MaterialAsset>(std::string(MaterialAsset::kName)) != nullptr;
      }
      case Wanted::kMaterialFile:
        return std::filesystem::is_regular_file(assets->GetAssetPath(lookup.name, AssetManager::kGameSource, ".mat"));
      case Wanted::kSwitch: {
        const JsonParser config = SystemConfig(lookup.system);
        return config.HasMember(lookup.name) &&
               (config.Get<bool>(lookup.name) || config.Get<double>(lookup.name) > 0);
      }
    }
    return false;
  }

  // The system's file as the loaded world has it (copied from the template).
  JsonParser SystemConfig(const std::string& registrationName) {
    std::ifstream in(world.Get().GetConfigFolder() / "System" / (registrationName + ".json"));
    return JsonParser(in);
  }
};

TEST_F(ShippedLookupsTest, EveryNameTheSystemsLookUpIsShipped) {
  for (const Lookup& lookup : kShippedLookups) EXPECT_TRUE(Found(lookup)) << Describe(lookup) << ": not found";
}

TEST_F(ShippedLookupsTest, EveryWorldSystemIsSwitchedOn) {
  ASSERT_EQ(world.Get().GetWorldSystems().size(), 17u);
  for (const auto& system : world.Get().GetWorldSystems()) {
    EXPECT_TRUE(system->IsEnabled()) << system->GetName() << " is not enabled";
    EXPECT_GT(system->GetUpdatePeriod(), 0) << system->GetName() << " never updates";
  }
}

TEST_F(ShippedLookupsTest, StartUpFindsEveryFileAndSource) {
  EXPECT_EQ(ShippedGame::Instance().StartupProblems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace shipped_world
