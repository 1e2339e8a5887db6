/*
 * Runs the collision system against a small terrain world, from single stages up to whole frames
 * with movement. Most tests add bodies, run one update and read components back; others call
 * terrain building, detection or integration directly, and must then gather the queries or acquire
 * the terrain regions themselves. The ground is flat at height 1 and the bodies are unit cubes, so
 * a body lying on it has its centre at 1.5. Expected values follow from that geometry and from a
 * gravity of 9.8.
 */
#include "world/systems/collision_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "world/deferred_tasks.h"
#include "world/systems/movement_system.h"

namespace {

using collision_test::float3;
using world::Collision;
using world::CollisionSystem;
using world::ContactInfo;
using world::Movement;
using world::Position;

class CollisionSystemTest : public collision_test::CollisionWorldTest {
 protected:
  void SetUp() override { MakeFlatWorld(1.0f); }

  world::RegionSet All() { return manager->GetAllRegions(); }

  // Runs the integration alone over every moving body.
  void IntegrateAll(double t) {
    // The query asks for all three components, so resting colliders, which have no Movement, are
    // left out. It has to be collected before Integrate, which works on the bodies gathered in it.
    const auto& types = manager->typeTable;
    CollisionSystem::MovingQuery moving(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>(), All());
    manager->CollectView(moving, 0, false);
    collision->Integrate(t, moving);
  }
};

// A body whose model file is damaged collides as absent instead of ending
// the update.
TEST(CollisionModelOf, AModelThatCannotLoadHasNoShape) {
  collision_test::UnitCubeModel();
  AssetManager* assets = AssetManager::Instance();
  auto broken = assets->GetGameEntityManager()->CreateAsset("broken_crate");
  // The explicit length of 7 keeps the zero byte, which a plain C string would lose. The temporary
  // stream closes at the end of the statement, so the file is complete before the model is asked
  // for.
  std::ofstream(assets->GetAssetsFolder() / "broken_crate.cmf", std::ios::binary) << std::string("broken\0", 7);
  std::shared_ptr<geometry::CollisionModel> shape;
  EXPECT_NO_THROW(shape = world::CollisionModelOf(Collision(broken->GetId(), AssetManager::kGameSource, 1, true)));
  EXPECT_EQ(shape, nullptr);
}

// Each cell gives two triangle hulls, and the extents are half sizes. In the first case three
// cells along x and one along z make 6; in the last, x 254.5 to 256.5 touches three cells, of
// which two exist, making 4.
TEST_F(CollisionSystemTest, TerrainModelCoversTheWholeCellsUnderTheBounds) {
  struct Case {
    float3 centre, extents;
    size_t hulls;
  } cases[] = {
      {{3.5f, 1, 7.5f}, {1, 1, 0.3f}, 6},        // x 2.5..4.5 gives 2, 3, 4; z 7.2..7.8 gives 7
      {{-1.0f, 1, 5.5f}, {0.5f, 1, 0.25f}, 0},   // x -1.5..-0.5 starts at -1: off the terrain
      {{255.5f, 1, 10.5f}, {1, 1, 0.25f}, 4},    // cells 254 and 255; 256 lies beyond the terrain
  };
  terrain->AcquireRegions(All());
  for (const Case& c : cases) {
    const auto model = collision->BuildTerrainModel(c.centre, c.extents);
    EXPECT_EQ(model->volumes.size(), c.hulls) << c.centre.x;
  }
  // These bounds stay inside cell (3, 7). Both of its triangles contain the diagonal, so the
  // bounds of either one cover the whole cell, x 3 to 4 and z 7 to 8, whichever comes first.
  const auto cell = collision->BuildTerrainModel({3.5f, 1, 7.5f}, {0.25f, 1, 0.25f});
  ASSERT_EQ(cell->volumes.size(), 2u);
  const auto bounds = cell->volumes[0]->GetBounds();
  EXPECT_FLOAT_EQ(bounds.center.y, 1.0f) << "flat ground at height 1";
  EXPECT_FLOAT_EQ(bounds.Min().x, 3.0f);
  EXPECT_FLOAT_EQ(bounds.Max().z, 8.0f);
  terrain->ReleaseRegions(All());
}

// The cube's underside starts at 0.95, 0.05 below the ground, and the push lifts the centre from
// 1.45 to 1.5. It lies over four cells, eight triangles, yet one contact is kept. The velocity is
// compared exactly: a small remainder is a failure.
TEST_F(CollisionSystemTest, ABodyPressedIntoTheGroundIsPushedUpAndComesToRestAtExactlyZero) {
  const uint32_t id = AddBody({10, 1.45f, 10}, {0, -0.05f, 0});
  collision->UpdateRegions(1.0 / 60, All());
  const auto collided = Get<Collision>(id);
  EXPECT_EQ(collided.ringCounter, 1u);
  ASSERT_EQ(collided.Contacts().size(), 1u);
  const ContactInfo& contact = collided.Contacts()[0];
  EXPECT_NEAR(contact.normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(contact.depth, 0.05f, 1e-4f);
  EXPECT_TRUE(contact.resolved);
  EXPECT_NEAR(Get<Position>(id).position.y, 1.5f, 1e-4f);
  const float3 v = Get<Movement>(id).velocity;
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
}

// The whole cube has to stay over the terrain, which spans 0 to 256, so centres are held within
// 0.5 to 255.5. At height 50 the ground plays no part.
TEST_F(CollisionSystemTest, BodiesAreKeptOnTheTerrainsExtent) {
  struct Case {
    float x, expected;
  } cases[] = {{0.2f, 0.5f}, {255.9f, 255.5f}, {100.0f, 100.0f}};
  for (const Case& c : cases) {
    const uint32_t id = AddBody({c.x, 50, 20}, {0, 0, 0});
    collision->UpdateRegions(1.0 / 60, All());
    EXPECT_NEAR(Get<Position>(id).position.x, c.expected, 1e-4f) << c.x;
  }
}

// The last argument of AddBody scales the impulse: 5 × 1 for the enabled body, less 9.8 × 0.1 of
// gravity, gives 4.02, and 5 × 2 gives the disabled one exactly 10, with no gravity. An impulse
// also wakes the enabled body from the rest set here, and is used up.
TEST_F(CollisionSystemTest, ImpulsesWithAndWithoutTheBodyEnabled) {
  const uint32_t enabled = AddBody({20, 50, 20}, {0, 0, 0}, true, 1.0f);
  const uint32_t disabled = AddBody({30, 50, 20}, {0, 0, 0}, false, 2.0f);
  for (uint32_t id : {enabled, disabled}) {
    auto proxy = manager->GetProxy<Collision>(id);
    proxy->Get<Collision>().impulse = {0, 5, 0};
    proxy->Get<Collision>().rest = true;
  }
  std::vector<std::string> awake;
  EventBus::AddListener<std::string, std::string>(
      event_id::DiagnosticValue,
      [&awake](std::string name, std::string value) {
        if (name == "Awake") awake.push_back(value);
      },
      EventBus::worldGeneration.load(), false);

  collision->UpdateRegions(0.1, All());
  EXPECT_NEAR(Get<Movement>(enabled).velocity.y, 5.0f - 0.98f, 1e-5f);
  EXPECT_FALSE(Get<Collision>(enabled).rest);
  EXPECT_EQ(Get<Movement>(disabled).velocity.y, 10.0f);
  EXPECT_EQ(Get<Collision>(disabled).impulse.y, 0.0f);
  EXPECT_EQ(Get<Collision>(disabled).ringCounter, 0u) << "a disabled body is never collided";
  // Comparing the whole list also demands that one update reports the value just once.
  EXPECT_EQ(awake, (std::vector<std::string>{"2"})) << "both bodies counted";
}

// Contacts are planted by hand and only the integration runs, so the results come from the contact
// response and not from detection. A step of gravity adds 9.8 / 60, about 0.163, downwards, which
// the contacts have to take away again along with the landing speed.
TEST_F(CollisionSystemTest, ContactsTakeTheirPartOnceAndFrictionEveryStep) {
  struct Case {
    const char* what;
    float3 velocity;
    std::vector<float3> normals;
    float3 expected;
  } cases[] = {
      // A landing body loses its speed into the ground, not only gravity's.
      {"landing", {0, -5, 0}, {{0, 1, 0}}, {0, 0, 0}},
      // Sliding: gravity removed, friction takes 0.25 of the speed along the ground.
      {"sliding", {1, 0, 0}, {{0, 1, 0}}, {0.75f, 0, 0}},
      // Two walls, in list order: each removes its own part of the change.
      {"corner", {0, 0, 0}, {{0, 0.6f, 0.8f}, {0, 1, 0}}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = AddBody({40, 50, 40}, c.velocity);
    {
      // The braces end the proxy's life before the integration goes over the same body.
      auto proxy = manager->GetProxy<Collision>(id);
      for (const float3& n : c.normals) {
        ContactInfo contact;
        contact.normal = n;
        proxy->Get<Collision>().Contacts().push_back(contact);
      }
    }
    IntegrateAll(1.0 / 60);
    const float3 v = Get<Movement>(id).velocity;
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    const Collision after = Get<Collision>(id);  // a copy: the loop must not outlive it
    for (const ContactInfo& contact : after.Contacts()) EXPECT_TRUE(contact.resolved);
    // Without its components the body no longer matches the queries, so it stays out of the next
    // case, which uses the same place.
    manager->SetComponentMask(id, 0);
  }
}

// The collider's top is at 10.5 and the body's underside at 10.4, so the body takes the whole push
// of 0.1. MovementSystem does not run, which leaves the push as the only change of position.
TEST_F(CollisionSystemTest, RestingCollidersPushTheBodyOutAndNameThemselves) {
  const uint32_t below = AddResting({20, 10, 20});
  const uint32_t body = AddBody({20, 10.9f, 20}, {0, 0, 0});
  collision->UpdateRegions(1.0 / 60, All());
  const auto collided = Get<Collision>(body);
  ASSERT_EQ(collided.Contacts().size(), 1u);
  EXPECT_EQ(collided.Contacts()[0].entity, below);
  EXPECT_NEAR(Get<Position>(body).position.y, 11.0f, 1e-4f);
  EXPECT_NEAR(Get<Position>(below).position.y, 10.0f, 1e-6f) << "resting colliders never move";
}

// A body tests only the colliders of regions they can reach into; a
// collider reaching over a region's border, or kept by a region its
// position has left, still holds the body up.
TEST_F(CollisionSystemTest, CollidersReachBodiesAcrossRegionBorders) {
  struct Case {
    const char* what;
    float3 kept;    // where the collider is made (its region)
    float3 at;      // where its position is then
    float3 scale;
    float3 body;
  } cases[] = {
      {"stretched over the border", {60, 10, 20}, {60, 10, 20}, {30, 1, 1}, {74, 10.9f, 20}},
      {"left behind by its region", {10, 10, 100}, {70, 10, 100}, {1, 1, 1}, {70, 10.9f, 100}},
      {"grown far along z", {200, 10, 200}, {200, 10, 200}, {1, 1, 60}, {200, 10.9f, 172}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The collider is made at `kept`, and writing its position directly afterwards does not move
    // it to another region. In the second case it therefore stands at x = 70 while still held by
    // the region around x = 10.
    const uint32_t collider = AddResting(c.kept);
    {
      auto proxy = manager->GetProxy<Position>(collider);
      ASSERT_TRUE(proxy);
      proxy->Get<Position>().position = c.at;
      proxy->Get<Position>().scale = c.scale;
    }
    const uint32_t body = AddBody(c.body, {0, 0, 0});
    collision->UpdateRegions(1.0 / 60, All());
    const auto collided = Get<Collision>(body);
    ASSERT_EQ(collided.Contacts().size(), 1u);
    EXPECT_EQ(collided.Contacts()[0].entity, collider);
    EXPECT_NEAR(Get<Position>(body).position.y, 11.0f, 1e-4f);
    manager->SetComponentMask(body, 0);
    manager->SetComponentMask(collider, 0);
  }
}

// The body reaches 0.05 into the ground and shares half a unit along z with the resting box, so
// both kinds of contact are present in a single call.
TEST_F(CollisionSystemTest, DetectionSkipsItselfAndStopsAtTheFirstContact) {
  const uint32_t resting = AddResting({60, 1.4f, 60});
  const uint32_t self = AddBody({60, 1.45f, 60.5f}, {0, 0, 0});
  const auto& types = manager->typeTable;
  CollisionSystem::MovingQuery moving(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>(), All());
  CollisionSystem::RestingQuery resting_(types.Bit<Position>() | types.Bit<Collision>(), All());
  manager->CollectView(moving, 0, false);
  // Leaving out entities with Movement keeps the two lists apart; otherwise a moving body would be
  // in both and be tested twice.
  manager->CollectView(resting_, world::IncludeExclude(resting_.mask, types.Bit<Movement>()));
  const auto shape = world::CollisionModelOf(Get<Collision>(self));
  ASSERT_TRUE(shape);
  // Detection is given a shape already placed in world space, so the body's matrix is applied
  // here.
  const auto placed = shape->Transformed(Get<Position>(self).GetWorldMatrix());

  terrain->AcquireRegions(All());
  std::vector<ContactInfo> all;
  ASSERT_TRUE(collision->DetectContacts(self, all, placed, moving, resting_, false, nullptr));
  std::vector<uint32_t> touched;
  for (const auto& c : all) touched.push_back(c.entity);
  ASSERT_GE(touched.size(), 2u);
  EXPECT_EQ(touched.back(), resting) << "terrain first, then the resting box; never itself";
  for (size_t i = 0; i + 1 < touched.size(); ++i) EXPECT_EQ(touched[i], 0u) << "no terrain entity here";

  std::vector<ContactInfo> first;
  ASSERT_TRUE(collision->DetectContacts(self, first, placed, moving, resting_, true, nullptr));
  EXPECT_EQ(first.size(), 1u);

  std::vector<ContactInfo> withSelf;
  // A body is skipped by comparing ids. Passing 0 matches none of these entities, so the body
  // meets its own copy in the moving list and adds contacts.
  collision->DetectContacts(0, withSelf, placed, moving, resting_, false, nullptr);
  EXPECT_GT(withSelf.size(), all.size()) << "with id 0 the body's own entity is a collider";
  terrain->ReleaseRegions(All());
}

TEST_F(CollisionSystemTest, EventThirtyEightReportsTheFirstContact) {
  const uint32_t box = AddResting({80, 20, 80});
  geometry::CollisionModel model;
  model.volumes.push_back(collision_test::CubeHull({80, 20.8f, 80}, 0.5f));
  world::RegionSet regions = All();
  bool hit = false;
  ContactInfo contact;
  EventBus::Raise<bool&, ContactInfo&, geometry::CollisionModel&, world::RegionSet&>(event_id::CollisionQuery, hit,
                                                                                      contact, model, regions);
  EXPECT_TRUE(hit);
  EXPECT_EQ(contact.entity, box);

  geometry::CollisionModel apart;
  apart.volumes.push_back(collision_test::CubeHull({90, 20, 90}, 0.5f));
  ContactInfo untouched;
  untouched.entity = 77;
  EventBus::Raise<bool&, ContactInfo&, geometry::CollisionModel&, world::RegionSet&>(event_id::CollisionQuery, hit,
                                                                                      untouched, apart, regions);
  EXPECT_FALSE(hit);
  EXPECT_EQ(untouched.entity, 77u);
}

// Collision, movement and the deferred region changes, frame by frame.
TEST_F(CollisionSystemTest, ABoxDroppedFromFiveUnitsComesToRestOnTheGround) {
  world::MovementSystem movement("MovementSystem", valley.get());
  const uint32_t id = AddBody({100.5f, 1.5f + 5.0f, 63.5f}, {0, 0, 0.3f});
  float worstSpeed = 0, worstGap = 0;
  for (int frame = 0; frame < 600; ++frame) {
    collision->UpdateRegions(1.0 / 60, All());
    movement.UpdateRegions(1.0 / 60, All());
    world::RunDeferredTasks(manager->deferredTasks);
    // Falling 5 units takes about a second, or 60 frames; the first 500 are left for landing and
    // settling, and the worst values are taken over the last 100.
    if (frame < 500) continue;
    const float3 v = Get<Movement>(id).velocity;
    worstSpeed = std::max(worstSpeed, std::sqrt(platform::math::LengthSquared(v)));
    worstGap = std::max(worstGap, std::fabs(Get<Position>(id).position.y - 1.5f));
  }
  EXPECT_LE(worstGap, 0.01f);
  EXPECT_LE(worstSpeed, 0.2f);
  // The slow drift along z starts at 63.5 and carries the box over a border. The region change is
  // deferred, so the ids agree with the position only because the tasks run at the end of each
  // frame.
  EXPECT_EQ(manager->GetEntityRegionIds(id), manager->GetRegionIdsAt(Get<Position>(id).position))
      << "slid across a region border and moved with it";
}

}  // namespace
