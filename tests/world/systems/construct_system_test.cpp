/*
 * Checks how ConstructSystem turns a construct into its successor when an item it requires touches
 * it, and how that item is then removed. No collision step runs: AddItem writes the contacts by
 * hand, so constructs must be created before the items that touch them. One update changes the
 * models of the constructs and queues the removals, which take effect when the deferred tasks run.
 */
#include "world/systems/construct_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "tests/world/systems/item_assets.h"
#include "tests/world/world_fixture.h"
#include "world/asset_entity_manager.h"
#include "world/collision_component.h"
#include "world/deferred_tasks.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using namespace world;

// A game asset with a Construct of these requisites turning into `successor`.
int ConstructAsset(const std::string& path, std::vector<uint32_t> requisites, uint32_t successor) {
  item_test::ItemKind("Plank");  // loads the game's assets
  auto entity = AssetManager::Instance()->GetGameEntityManager()->CreateAsset(path);
  // Handed over to the entity by AdoptComponent below, and so not deleted here.
  auto* construct = new Construct();
  for (uint32_t item : requisites) construct->requisites.push_back({item, 0, 1});
  construct->successor = successor;
  // Ends up as the assetSource of the advanced model. AddConstruct starts its bodies with 0, so a
  // 1 there shows that the source was changed along with the id.
  construct->successorType = 1;
  entity->AdoptComponent(construct);
  return entity->GetId();
}

class ConstructSystemTest : public world_test::WorldFolderTest {
 protected:
  ConstructSystemTest() {
    // Written before the world that is built from it. A width of 128 in regions of 64 gives two
    // regions along x, which meet at x = 64.
    WriteTemplate(R"({"width": 128, "regionWidth": 64})");
    world = std::make_unique<World>(Saves(), "Valley", Template());
    world->ReadConfig();
    regions = world->GetRegionManager();
    system = std::make_unique<ConstructSystem>("ConstructSystem", world.get());
    plank = item_test::ItemKind("Plank");
    nail = item_test::ItemKind("Nail");
    // Created as a bare asset rather than through ItemKind, so it can serve as a body that is not
    // an item.
    rock = AssetManager::Instance()->GetGameEntityManager()->CreateAsset("plain rock")->GetId();
  }

  // A movable body of that model asset at x, touching the given entities.
  uint32_t AddItem(int asset, float x, const std::vector<uint32_t>& touching) {
    Position at({x, 1, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Movement movement({0, 0, 0}, {0, 0, 0});
    Collision shape(asset, 0, 1.0f, true);
    Model model(asset, 0);
    const uint32_t id = regions->CreateEntity(at, movement, shape, model);
    // Contacts go into the stored component, after the entity exists, in the order of `touching`.
    // The order test relies on that.
    for (uint32_t entity : touching) {
      ContactInfo contact;
      contact.entity = entity;
      regions->GetProxy<Collision>(id)->Get<Collision>().Contacts().push_back(contact);
    }
    return id;
  }

  // A static body; x = 100 puts it in another region than the items.
  uint32_t AddConstruct(int asset, float x) {
    // Without a Movement component, which is what sets this body apart from the ones AddItem
    // makes.
    Position at({x, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Collision shape(asset, 0, 1.0f, true);
    Model model(asset, 0);
    return regions->CreateEntity(at, shape, model);
  }

  Model ModelOf(uint32_t id) { return regions->GetProxy<Position, Model>(id)->Get<Model>(); }
  int CollisionAssetOf(uint32_t id) { return regions->GetProxy<Position, Collision>(id)->Get<Collision>().modelId; }
  // The proxy is null once the entity has been removed, so this also works for ids that are gone.
  bool Exists(uint32_t id) { return regions->GetProxy<Position>(id) != nullptr; }

  // One whole round: the system queues the removals and the second call carries them out. Tests
  // that look at the state in between call the system directly.
  void Update() {
    system->UpdateRegions(0.1, regions->GetAllRegions());
    RunDeferredTasks(regions->deferredTasks);
  }

  // Declared before `system`, so that the system, built with a pointer to this world, is destroyed
  // first.
  std::unique_ptr<World> world;
  RegionManager* regions = nullptr;
  std::unique_ptr<ConstructSystem> system;
  int plank = 0, nail = 0, rock = 0;
};

// The item at x = 10 and the frame at x = 100 lie in different regions, so the contact has to be
// resolved across the border at 64.
TEST_F(ConstructSystemTest, ARequiredItemIsConsumedAndTheConstructAdvances) {
  const int stage = ConstructAsset("frame stage 1", {static_cast<uint32_t>(plank)}, 4242);
  const uint32_t frame = AddConstruct(stage, 100);  // a neighbouring region
  const uint32_t item = AddItem(plank, 10, {frame});
  // Update() would run the deferred tasks too and hide the moment when the frame has advanced but
  // the item still exists.
  system->UpdateRegions(0.1, regions->GetAllRegions());
  // Advanced at once; the item goes with the deferred tasks.
  EXPECT_EQ(ModelOf(frame).modelAssetId, 4242);
  EXPECT_EQ(ModelOf(frame).assetSource, 1);
  EXPECT_EQ(CollisionAssetOf(frame), 4242);
  EXPECT_TRUE(Exists(item));
  RunDeferredTasks(regions->deferredTasks);
  EXPECT_FALSE(Exists(item));
}

// Each half lacks one condition. The rock is what its frame requires but is no item; the plank is
// an item but its construct requires nothing. The plank's second contact names an entity that does
// not exist, which must be passed over.
TEST_F(ConstructSystemTest, NothingAdvancesForNonItemsOrEmptyRequisites) {
  const int wantsRock = ConstructAsset("wants rock", {static_cast<uint32_t>(rock)}, 1);
  const int wantsNothing = ConstructAsset("wants nothing", {}, 2);
  const uint32_t rockFrame = AddConstruct(wantsRock, 20);
  const uint32_t idle = AddConstruct(wantsNothing, 30);
  const uint32_t rockBody = AddItem(rock, 10, {rockFrame});
  const uint32_t planks = AddItem(plank, 11, {idle, 9999});  // 9999: a contact that is gone
  Update();
  // Both still show their own asset; an advance would have shown the successors 1 and 2.
  EXPECT_EQ(ModelOf(rockFrame).modelAssetId, wantsRock);
  EXPECT_EQ(ModelOf(idle).modelAssetId, wantsNothing);
  EXPECT_TRUE(Exists(rockBody));
  EXPECT_TRUE(Exists(planks));
}

// A requisite that does not match the item ends the handling of that item, including its remaining
// contacts. In the first part `first` takes the plank and becomes 11, then its nail does not
// match, so `after` is never reached although a plank would satisfy it.
TEST_F(ConstructSystemTest, RequisitesAndContactsAreExaminedInOrder) {
  const auto p = static_cast<uint32_t>(plank);
  const auto n = static_cast<uint32_t>(nail);
  // Plank then nail: advances for the plank, then the handling ends.
  const uint32_t first = AddConstruct(ConstructAsset("plank then nail", {p, n}, 11), 20);
  const uint32_t after = AddConstruct(ConstructAsset("after the nail stop", {p}, 12), 21);
  const uint32_t item = AddItem(plank, 10, {first, after});
  Update();
  EXPECT_EQ(ModelOf(first).modelAssetId, 11);
  EXPECT_NE(ModelOf(after).modelAssetId, 12);
  // Consumed even though the handling stopped early, because one construct had already advanced
  // with it.
  EXPECT_FALSE(Exists(item));

  // The first contact wants a nail: the plank's other contacts wait.
  const int wantsNail = ConstructAsset("wants nail", {n}, 13);
  const uint32_t nailFrame = AddConstruct(wantsNail, 22);
  const uint32_t plankFrame = AddConstruct(ConstructAsset("wants plank", {p}, 14), 23);
  // The first plank is gone by now, so only this one is handled. It fails at the nail frame before
  // anything has used it, and therefore survives.
  const uint32_t second = AddItem(plank, 12, {nailFrame, plankFrame});
  Update();
  EXPECT_EQ(ModelOf(nailFrame).modelAssetId, wantsNail);
  EXPECT_NE(ModelOf(plankFrame).modelAssetId, 14);
  EXPECT_TRUE(Exists(second));
}

TEST_F(ConstructSystemTest, OneItemAdvancesTwoConstructsAndIsDeletedOnce) {
  const int stage = ConstructAsset("twin stage", {static_cast<uint32_t>(plank)}, 77);
  const uint32_t left = AddConstruct(stage, 20);
  const uint32_t right = AddConstruct(stage, 24);
  const uint32_t item = AddItem(plank, 22, {left, right});
  // Shared with the listener, which keeps its own reference, so the counter stays valid even if
  // the listener outlives the test body.
  auto removals = std::make_shared<int>(0);
  EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
      event_id::EntityMaskChanged,
      [removals, item](RegionManager::RegionPtr, uint32_t id, uint64_t mask) {
        // Removal shows as a component mask of 0; mask changes of other entities are not counted.
        if (id == item && mask == 0) ++*removals;
      },
      EventBus::worldGeneration.load(), false);
  system->UpdateRegions(0.1, regions->GetAllRegions());
  // Two tasks are queued for the one item, one more than it needs. The count of 1 below shows that
  // the second does not announce another removal.
  EXPECT_EQ(regions->deferredTasks.Size(), 2u);
  RunDeferredTasks(regions->deferredTasks);
  EXPECT_EQ(ModelOf(left).modelAssetId, 77);
  EXPECT_EQ(ModelOf(right).modelAssetId, 77);
  EXPECT_EQ(*removals, 1);
  EXPECT_FALSE(Exists(item));
}

}  // namespace
