/*
 * Checks the entity bookkeeping that every manager shares: handing out and reusing ids, giving
 * component kinds their bits, and finding entities by mask. Plain BaseEntityManager objects serve
 * where storage plays no part. MemoryEntityManager replaces the storage hooks with maps, so a
 * stored entity appears first as an id with a mask, and its components are read when somebody asks
 * for them. The recorded reads show when that happens and in which order, also when several
 * threads ask at once.
 */
#include "world/base_entity_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assets/asset_components.h"

namespace {

// A component whose kind name is chosen by the test.
class NamedComponent : public Components::Component {
 public:
  // Inside the parentheses `name` is the parameter, which hides the member, so the argument is
  // moved into the member.
  explicit NamedComponent(std::string name) : name(std::move(name)) {}
  std::string GetName() const override { return name; }
  std::string name;
};

// Keeps "stored" entities in memory: ids with their masks, and the paths of
// their PathID components. Counts the reads so that tests see what is lazy.
class MemoryEntityManager : public BaseEntityManager {
 public:
  // The order fixes the ids, and the tests use them as literals: 2 is PathID and 4 is Item.
  // AssetEntityManager registers more kinds, so its ids differ.
  MemoryEntityManager() {
    RegisterComponentFactory([] { return new ModelAsset(1, 1, ""); });  // 1
    RegisterComponentFactory([] { return new PathID(); });              // 2
    RegisterComponentFactory([] { return new Item(); });                // 4
  }

  // Ordered by id, so FindStoredEntities returns its entities in ascending id order and the tests
  // can compare whole lists.
  std::map<int, std::uint32_t> storedMasks;
  std::map<int, std::string> storedPaths;
  // One (entity id, type id) pair for each read, in the order in which the reads happened.
  std::vector<std::pair<int, std::uint32_t>> reads;

 protected:
  // Builds a default component with the registered factory and then fills in the path if it is a
  // PathID. An id without a stored path gets an empty one, because operator[] inserts it. The
  // owner is not set here. No lock is taken either, so calls have to arrive one at a time.
  std::shared_ptr<Components::Component> ReadComponent(const std::uint32_t& typeId, Entity& entity) override {
    reads.emplace_back(entity.GetId(), typeId);
    std::shared_ptr<Components::Component> component = CreateComponent(typeId);
    if (auto path = std::dynamic_pointer_cast<PathID>(component)) path->path = storedPaths[entity.GetId()];
    return component;
  }

  std::vector<std::shared_ptr<Entity>> FindStoredEntities(const std::uint32_t& typeMask) override {
    std::vector<std::shared_ptr<Entity>> found;
    // Without this check a zero mask would match every stored entity, since (mask & 0) == 0 holds
    // for any mask.
    if (typeMask == 0) return found;
    for (const auto& [id, mask] : storedMasks) {
      // Every requested bit must be present: stored mask 2 fails a request for 6, while 7 passes.
      // Ids that are already loaded are skipped, because a second Entity object for the same id
      // would split its state.
      if ((mask & typeMask) != typeMask || entities.count(id) != 0) continue;
      // The entity gets its mask but no components. Passing `this` lets it come back to
      // ReadComponent later.
      found.push_back(std::make_shared<Entity>(id, mask, this));
    }
    return found;
  }
};

// Keeps the order of the list, so comparisons check the order of results as well as their content.
std::vector<int> Ids(const std::vector<std::shared_ptr<Entity>>& list) {
  std::vector<int> ids;
  for (const auto& entity : list) ids.push_back(entity->GetId());
  return ids;
}

TEST(BaseEntityManagerTest, NewIdsCountUpAndFreedIdsComeBackOldestFirst) {
  BaseEntityManager manager;
  std::vector<std::shared_ptr<Entity>> created;
  for (int i = 0; i < 4; ++i) created.push_back(manager.CreateEntity());
  EXPECT_EQ(Ids(created), (std::vector<int>{1, 2, 3, 4}));

  // Id 3 is freed before id 1, so the queue hands out 3, then 1, and only then does the counter go
  // on with 5. Reuse does not move the counter, which therefore ends at 6.
  manager.DestroyEntity(created[2]);
  manager.DestroyEntity(created[0]);
  std::vector<std::shared_ptr<Entity>> next;
  for (int i = 0; i < 3; ++i) next.push_back(manager.CreateEntity());
  EXPECT_EQ(Ids(next), (std::vector<int>{3, 1, 5}));
  EXPECT_EQ(manager.GetNextEntityId(), 6u);
}

TEST(BaseEntityManagerTest, ConcurrentCreationHandsOutEveryIdOnce) {
  BaseEntityManager manager;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  // Sized before the threads start, so the outer vector never reallocates and each thread appends
  // only to its own list.
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&manager, &ids, t] {
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(manager.CreateEntity()->GetId());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<int> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // 4 threads with 500 entities each give 2000 ids. A set of 2000 values with minimum 1 and
  // maximum 2000 has neither a duplicate nor a gap.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kPerThread);
  EXPECT_EQ(manager.GetEntitiesWithComponent(0u).size(), all.size());
}

TEST(BaseEntityManagerTest, DestroyedEntityIsClearedFlaggedAndNoLongerFound) {
  MemoryEntityManager manager;
  std::shared_ptr<Entity> entity = manager.CreateEntity();
  entity->AdoptComponent(new PathID("rock"));
  entity->AdoptComponent(new Item());
  ASSERT_EQ(entity->GetComponentMask(), 6u);

  manager.DestroyEntity(entity);
  EXPECT_TRUE(entity->IsDeleted());
  EXPECT_EQ(entity->GetComponentMask(), 0u);
  EXPECT_TRUE(entity->GetLoadedComponents().empty());
  // Starts out non-null, so the check below shows that a failed GetEntity clears its output.
  // FindByPath of the asset manager, in contrast, leaves it alone.
  std::shared_ptr<Entity> out = entity;
  EXPECT_FALSE(manager.GetEntity(entity->GetId(), out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(manager.GetComponentMask(entity->GetId()), 0u);
}

TEST(BaseEntityManagerTest, DestroyingTwiceOrDestroyingAStaleCopyFreesTheIdOnce) {
  BaseEntityManager manager;
  std::shared_ptr<Entity> first = manager.CreateEntity();
  manager.CreateEntity();
  // The second call gets an entity that is already deleted. If it queued id 1 again, two later
  // entities would share that id.
  manager.DestroyEntity(first);
  manager.DestroyEntity(first);
  std::shared_ptr<Entity> reused = manager.CreateEntity();
  EXPECT_EQ(reused->GetId(), 1);
  EXPECT_EQ(manager.CreateEntity()->GetId(), 3) << "id 1 was queued twice";

  // `first` still names id 1, now owned by `reused`: destroying it again must not touch `reused`.
  manager.DestroyEntity(first);
  std::shared_ptr<Entity> out;
  EXPECT_TRUE(manager.GetEntity(1, out));
  EXPECT_EQ(out, reused);
  EXPECT_FALSE(reused->IsDeleted());

  // A separate manager counts from 1 as well, so `foreign` has the same id as `reused` but is
  // another object. DestroyEntity has to compare the entity itself and not just its id.
  BaseEntityManager other;
  std::shared_ptr<Entity> foreign = other.CreateEntity();  // also id 1
  manager.DestroyEntity(foreign);
  manager.DestroyEntity(nullptr);
  EXPECT_FALSE(foreign->IsDeleted());
  EXPECT_TRUE(manager.GetEntity(1, out));
  // 4 comes from the counter. Had the stale, foreign or null destroy queued an id, that id would
  // come back here instead.
  EXPECT_EQ(manager.CreateEntity()->GetId(), 4);
}

TEST(BaseEntityManagerTest, ReleaseKeepsHeldEntitiesAndDoesNotRecycleIds) {
  BaseEntityManager manager;
  manager.CreateEntity();
  std::shared_ptr<Entity> held = manager.CreateEntity();
  manager.CreateEntity();

  // Entities 1 and 3 are held by the manager alone and are dropped; `held` keeps entity 2 alive.
  // Unlike DestroyEntity, a release does not queue the ids, so the next new entity gets 4 and not
  // 1.
  manager.ReleaseUnusedEntities();
  std::shared_ptr<Entity> out;
  EXPECT_FALSE(manager.GetEntity(1, out));
  EXPECT_FALSE(manager.GetEntity(3, out));
  EXPECT_TRUE(manager.GetEntity(2, out));
  EXPECT_EQ(out, held);
  EXPECT_EQ(manager.CreateEntity()->GetId(), 4);
}

TEST(BaseEntityManagerTest, TypeIdsArePowersOfTwoInRegistrationOrder) {
  MemoryEntityManager manager;
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"ModelAsset", 1}, {"PathID", 2}, {"Item", 4}};
  for (const auto& [name, typeId] : expected) {
    EXPECT_EQ(manager.GetComponentTypeId(name), typeId) << name;
    EXPECT_EQ(manager.GetComponentName(typeId), name) << typeId;
    EXPECT_EQ(manager.CreateComponent(typeId)->GetName(), name);
  }
  EXPECT_EQ(manager.GetComponentTypeId("pathid"), 0u) << "names are case-sensitive";
  EXPECT_EQ(manager.GetComponentTypeId("Unknown"), 0u);
  // 8 is the next free bit after Item's 4, so it has no name yet.
  EXPECT_EQ(manager.GetComponentName(8), "");

  // An unknown name stays unknown after the lookup: the next name still gets 8.
  manager.RegisterComponentName("Later");
  EXPECT_EQ(manager.GetComponentTypeId("Later"), 8u);
}

// A repeated name is ignored whichever way it arrives, by factory or by name alone. It uses up no
// bit, so Item, the second distinct name, gets 2 and not 8.
TEST(BaseEntityManagerTest, RegisteringAKnownNameAgainKeepsItsIdAndFirstFactory) {
  BaseEntityManager manager;
  manager.RegisterComponentFactory([] { return new PathID("first"); });
  manager.RegisterComponentFactory([] { return new PathID("second"); });
  manager.RegisterComponentName("PathID");
  manager.RegisterComponentFactory([] { return new Item(); });

  EXPECT_EQ(manager.GetComponentTypeId("PathID"), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<PathID>(manager.CreateComponent(1))->path, "first");
  EXPECT_EQ(manager.GetComponentTypeId("Item"), 2u);
  // The repeats must not have given bit 2 to "PathID" as well.
  EXPECT_EQ(manager.GetComponentName(2), "Item");
}

TEST(BaseEntityManagerTest, ThirtyTwoNamesFitAndTheThirtyThirdIsRefused) {
  BaseEntityManager manager;
  for (int i = 0; i < 32; ++i) manager.RegisterComponentName("Kind" + std::to_string(i));
  EXPECT_EQ(manager.GetComponentTypeId("Kind0"), 1u);
  // Ids are single bits of a 32-bit mask, so the last one is 1 << 31. A further name would have no
  // bit left; it is refused and stays unknown, with id 0.
  EXPECT_EQ(manager.GetComponentTypeId("Kind31"), 0x80000000u);
  EXPECT_THROW(manager.RegisterComponentName("Kind32"), std::length_error);
  EXPECT_EQ(manager.GetComponentTypeId("Kind32"), 0u);
}

TEST(BaseEntityManagerTest, MissingOrEmptyFactoriesRaiseBadFunctionCall) {
  MemoryEntityManager manager;
  EXPECT_THROW(manager.CreateComponent(8), std::bad_function_call);
  // Registration takes no name, so it has to call the factory to learn one. An empty factory
  // therefore fails here already and not at the first CreateComponent.
  EXPECT_THROW(manager.RegisterComponentFactory(nullptr), std::bad_function_call);
}

// 5 is binary 101 and splits into 1 and 4. The cases with bit 31 check that the highest bit is
// neither lost nor keeps the split from ending.
TEST(BaseEntityManagerTest, SplitMaskListsBitsLowestFirst) {
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> cases = {
      {0u, {}},
      {5u, {1u, 4u}},
      {0x80000001u, {1u, 0x80000000u}},
  };
  for (const auto& [mask, bits] : cases) EXPECT_EQ(BaseEntityManager::SplitMask(mask), bits) << mask;
  EXPECT_EQ(BaseEntityManager::SplitMask(0xFFFFFFFFu).size(), 32u);
}

TEST(BaseEntityManagerTest, EntitiesWithComponentFilterByMaskAndLoadStoredOnes) {
  MemoryEntityManager manager;
  std::shared_ptr<Entity> bare = manager.CreateEntity();
  std::shared_ptr<Entity> withPath = manager.CreateEntity();
  withPath->AdoptComponent(new PathID("a"));
  std::shared_ptr<Entity> withBoth = manager.CreateEntity();
  withBoth->AdoptComponent(new PathID("b"));
  withBoth->AdoptComponent(new Item());
  // Entity 10 is stored with a PathID, 11 with PathID and Item, and 12 with a ModelAsset only. In
  // memory, entity 1 has mask 0, 2 has mask 2 and 3 has mask 6.
  manager.storedMasks = {{10, 2u}, {11, 6u}, {12, 1u}};

  // Mask 0 lists what is loaded and brings in nothing from storage. An unregistered name has type
  // id 0 and so gives the same list.
  EXPECT_EQ(Ids(manager.GetEntitiesWithComponent(0u)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ids(manager.GetEntitiesWithComponent("NeverRegistered")), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ids(manager.GetEntitiesWithComponent(6u)), (std::vector<int>{3, 11}));
  // Entity 11 is loaded now and comes with the loaded ones; 10 is new from storage.
  EXPECT_EQ(Ids(manager.GetEntitiesWithComponent("PathID")), (std::vector<int>{2, 3, 11, 10}));
  std::shared_ptr<Entity> out;
  EXPECT_TRUE(manager.GetEntity(10, out));
  EXPECT_EQ(out->GetComponentMask(), 2u);
  EXPECT_TRUE(manager.reads.empty()) << "finding entities reads no component";
}

TEST(BaseEntityManagerTest, ComponentsLoadLazilyOncePerTypeInBitOrder) {
  MemoryEntityManager manager;
  manager.storedMasks = {{7, 7u}};
  manager.storedPaths = {{7, "trees/oak"}};
  // Asking for PathID alone finds the entity, since its mask 7 contains bit 2. The mask is known
  // from then on, but no component is loaded.
  std::shared_ptr<Entity> entity = manager.GetEntitiesWithComponent(2u).at(0);
  ASSERT_EQ(entity->GetId(), 7);
  EXPECT_TRUE(entity->GetLoadedComponents().empty());

  std::shared_ptr<PathID> path = entity->GetComponent<PathID>("PathID");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->path, "trees/oak");
  // ReadComponent above sets no owner, so the 7 has to come from the loading code that calls it.
  EXPECT_EQ(path->ownerId, 7);
  EXPECT_EQ(entity->GetComponent<PathID>(2u), path) << "a loaded component is not read again";
  EXPECT_EQ(manager.reads, (std::vector<std::pair<int, std::uint32_t>>{{7, 2u}}));

  std::vector<std::shared_ptr<Components::Component>> all = entity->GetComponents();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->GetName(), "ModelAsset");
  EXPECT_EQ(all[1], path);
  EXPECT_EQ(all[2]->GetName(), "Item");
  // GetComponents reads just the two kinds still missing, lowest bit first. Its result follows bit
  // order and not load order, which puts the path loaded earlier between the two new components.
  EXPECT_EQ(manager.reads, (std::vector<std::pair<int, std::uint32_t>>{{7, 2u}, {7, 1u}, {7, 4u}}));
  EXPECT_EQ(entity->GetLoadedComponents().size(), 3u);
}

TEST(BaseEntityManagerTest, GetComponentIsEmptyForAbsentMistypedOrUnnamedKinds) {
  MemoryEntityManager manager;
  std::shared_ptr<Entity> entity = manager.CreateEntity();
  entity->AdoptComponent(new PathID("a"));

  EXPECT_EQ(entity->GetComponent<Item>(4u), nullptr) << "no Item bit";
  // The entity does have bit 2, so the lookup finds a component, but its class does not match and
  // the typed result is null.
  EXPECT_EQ(entity->GetComponent<Item>(2u), nullptr) << "the PathID is not an Item";
  EXPECT_EQ(entity->GetComponent<PathID>(0u), nullptr) << "0 names no kind";
  // 3 contains the PathID's own bit, yet a type id must be exactly one bit.
  EXPECT_EQ(entity->GetComponent<PathID>(3u), nullptr) << "two bits name no kind";
  EXPECT_EQ(entity->GetComponent<PathID>("Unregistered"), nullptr);
  EXPECT_TRUE(manager.reads.empty());
}

TEST(BaseEntityManagerTest, AddComponentKeepsTheFirstOfAKindAndStampsTheOwner) {
  MemoryEntityManager manager;
  // Uses up id 1, so the owner id 2 checked below differs from both the first id and the default
  // 0.
  manager.CreateEntity();
  std::shared_ptr<Entity> entity = manager.CreateEntity();
  auto first = std::make_shared<PathID>("first");
  auto second = std::make_shared<PathID>("second");
  entity->AddComponent(first);
  entity->AddComponent(second);
  EXPECT_EQ(first->ownerId, 2);
  // The second PathID is stamped with the owner although the entity does not keep it.
  EXPECT_EQ(second->ownerId, 2);
  EXPECT_EQ(entity->GetComponent<PathID>(2u), first);
  EXPECT_EQ(entity->GetLoadedComponents().size(), 1u);

  // A kind the manager does not know adds no bit.
  entity->AdoptComponent(new NamedComponent("Unknown"));
  EXPECT_EQ(entity->GetComponentMask(), 2u);
  // Zero asks for no bits, so it holds for any entity. 6 asks for PathID and Item together, and
  // the Item is missing.
  EXPECT_TRUE(entity->HasComponents(0u));
  EXPECT_FALSE(entity->HasComponents(6u));
}

}  // namespace

// Threads that ask a stored entity for the same component at once (the
// terrain's detail updater and the world's loading both read a height map)
// all get the one component that is read; each is read once.
TEST(BaseEntityManagerTest, AComponentAskedForByManyThreadsAtOnceIsReadOnceAndShared) {
  // A race may not show in a single run, so it is tried 50 times. Each round needs a new manager,
  // because a component that is already loaded would leave nothing to race for.
  for (int round = 0; round < 50; ++round) {
    MemoryEntityManager manager;
    manager.storedMasks[7] = 2 | 4;
    manager.storedPaths[7] = "shared";
    const std::vector<std::shared_ptr<Entity>> stored = manager.GetEntitiesWithComponent(2);
    ASSERT_EQ(stored.size(), 1u);
    const std::shared_ptr<Entity> entity = stored.front();
    constexpr int kThreads = 4;
    // One slot per thread, allocated before the threads start, so that they write their results
    // without sharing an element.
    std::vector<std::shared_ptr<PathID>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // `t` is captured by value because the loop changes it while earlier threads may still be
      // running.
      threads.emplace_back([&, t] {
        seen[t] = entity->GetComponent<PathID>(2);
        entity->GetComponent<Item>(4);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& path : seen) {
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(path, seen.front());
      EXPECT_EQ(path->path, "shared");
    }
    // Four threads ask for two components each, which makes eight requests but only two reads, one
    // for the PathID and one for the Item.
    EXPECT_EQ(manager.reads.size(), 2u) << "round " << round;
  }
}
