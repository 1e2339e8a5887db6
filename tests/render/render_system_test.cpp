/*
 * Runs the render system headless against a null device that records draws and calls, and compares
 * those records, the region lists and the diagnostics with worked-out values. Most tests call
 * Build first, place a player and models in the fixture's regions, run Frame, and then read what
 * was left behind. The draws read after a Frame are those of that frame alone, while diagnostics
 * pile up over the frames of a test. Camera placement, the frame-rate window and the region
 * culling box are plain helpers and are tested without a world. The last test uses a second thread
 * to show that a frame respects the component locks of running tasks.
 */
#include "render/render_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "core/task.h"
#include "core/task_manager.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/virtual_keys.h"
#include "render/camera.h"
#include "render/frame_rate.h"
#include "tests/render/render_world_fixture.h"
#include "world/asset_entity_manager.h"

namespace {

using namespace render_test;

class RenderSystemTest : public RenderWorldTest {};

TEST_F(RenderSystemTest, ReadsItsConfigurationAndAnnouncesItself) {
  int created = 0;
  // The listener has to be in place before Build, because the event is raised while Build runs. It
  // is tied to the current world generation, the one Build's raise belongs to.
  EventBus::AddListener<>(event_id::RenderSystemCreated, [&created] { ++created; }, EventBus::worldGeneration.load(),
                          false);
  Build();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(render->GetName(), "Render");
  // The field of view is in radians: 1.0471975 is a third of pi, or 60 degrees.
  EXPECT_FLOAT_EQ(render->GetFovY(), 1.0471975f);
  EXPECT_FLOAT_EQ(render->GetClipNear(), 0.1f);
  EXPECT_FLOAT_EQ(render->GetClipFar(), 1000.0f);
  EXPECT_FLOAT_EQ(render->GetStaticDrawDistance(), 50.0f);
  EXPECT_EQ(render->GetRegionLists().size(), 4u) << "every region of the world starts with empty lists";
  EXPECT_FALSE(render->IsWireframe());
}

// Checks the projection that follows from the configured planes and the fixture's output size,
// then how a new size changes the aspect.
TEST_F(RenderSystemTest, TheOutputSizeSetsTheProjection) {
  Build();
  const math::float4x4& p = render->GetProjection();
  // With 60 degrees of height, m[1][1] is 1 / tan(30 degrees) = 1.7320508. m[0][0] is that divided
  // by the aspect, so 0.9742786 means 16:9. The depth terms come from near 0.1 and far 1000: 1000
  // / (0.1 - 1000) = -1.0001, and the same times 0.1 for the translation. The -1 in m[2][3] marks
  // a right-handed view looking along -z.
  EXPECT_FLOAT_EQ(p.m[1][1], 1.7320508f);
  EXPECT_FLOAT_EQ(p.m[0][0], 0.9742786f);
  EXPECT_FLOAT_EQ(p.m[2][2], -1.0001f);
  EXPECT_FLOAT_EQ(p.m[2][3], -1.0f);
  EXPECT_FLOAT_EQ(p.m[3][2], -1.0001f * 0.1f);

  // A minimised window reports a height of 0: the aspect stays finite.
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 800, 0);
  // The height counts as at least 1, so 800 by 0 gives 800 / 1. A division by 0 would make m[0][0]
  // useless.
  EXPECT_FLOAT_EQ(render->GetAspect(), 800.0f);
  EXPECT_TRUE(std::isfinite(render->GetProjection().m[0][0]));

  // Another world's raises do not reach it.
  EventBus::NextWorldGeneration();
  // A square output would give an aspect of 1; the 800 that stays shows the listener belongs to
  // the generation it was added in.
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 100, 100);
  EXPECT_FLOAT_EQ(render->GetAspect(), 800.0f);
}

// Mode 0 puts the eye at position plus eye offset and the focus one unit along the view direction.
// Mode 1 focuses on that eye point and steps back 3 units: 10 - 3 = 7 on z. Mode 2 has no
// placement of its own and leaves both at the origin.
TEST(RenderCamera, ModesPlaceEyeAndFocus) {
  const struct {
    int32_t mode;
    math::float3 eye, focus;
  } cases[] = {
      {0, {10, 1.5f, 10}, {10, 1.5f, 11}},
      {1, {10, 1.5f, 7}, {10, 1.5f, 10}},
      {2, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto camera = render::PlaceCamera(c.mode, {10, 0, 10}, {0, 1.5f, 0}, {0, 0, 1});
    EXPECT_EQ(camera.eye, c.eye) << c.mode;
    EXPECT_EQ(camera.focus, c.focus) << c.mode;
  }
}

// Carries the mode 1 placement through a whole frame: the view matrix must be the right-handed
// look-at from 3 units behind the eye, with +y up.
TEST_F(RenderSystemTest, ThirdPersonViewLooksFromBehindThePlayer) {
  Build();
  AddPlayer({10, 0, 10}, {0, 0, 1}, 1, {0, 1.5f, 0});
  Frame();
  EXPECT_EQ(render->GetView(), math::float4x4::LookAtRH({10, 1.5f, 7}, {10, 1.5f, 10}, {0, 1, 0}));
}

// Without a direction there is no view to build, so the frame ends before culling: no draws and no
// CullCount. The frame rate is reported all the same.
TEST_F(RenderSystemTest, AZeroViewDirectionDrawsNothingButReportsTheRate) {
  Build();
  AddPlayer({10, 0, 10}, {0, 0, 0});
  AddStatic({12, 0, 12}, Register(SmallModel("crate", false)));
  Frame();
  EXPECT_TRUE(device->Draws().empty());
  EXPECT_EQ(Diagnostic("Framerate").size(), 1u);
  EXPECT_TRUE(Diagnostic("CullCount").empty());
}

// The rate is whole frames per second, rounded down: 1000 / 16 = 62.5 becomes 62. A frame of 0 ms
// is counted as 1 ms, which gives 1000 and keeps the division defined.
TEST(RenderFrameRate, TwentyFramesOf16MsReport62AndInstantFramesCountAsOneMs) {
  render::FrameRateWindow window;
  int32_t rate = 0;
  for (int i = 0; i < 20; ++i) rate = window.Add(16);
  EXPECT_EQ(rate, 62);
  render::FrameRateWindow instant;
  EXPECT_EQ(instant.Add(0), 1000);
}

TEST_F(RenderSystemTest, ReportsTheFrameRateFromItsClock) {
  Build();
  auto clock = std::make_shared<platform::ManualClock>(0);
  render->SetClock(clock);
  for (int i = 0; i < 20; ++i) {
    // The clock counts in units of 100 nanoseconds, 10000 to the millisecond, so each step is 16
    // ms. It advances before the frame so that the frame sees the time as already passed.
    clock->Advance(16 * 10000);
    Frame();
  }
  // One report is made per frame, so a missing or doubled one shows here before the last value is
  // read.
  ASSERT_EQ(Diagnostic("Framerate").size(), 20u);
  EXPECT_EQ(Diagnostic("Framerate").back(), "62");
}

// A region 64 wide has its centre at 32 and a half-width of 32. Another 32 is added on each side,
// giving horizontal extents of 64, so the box runs from -32 to 96. Vertically it reaches 1000
// either way, and it is not rotated.
TEST(RenderCulling, ARegionIsTestedAsABoxReachingHalfARegionPastEachSide) {
  const auto box = render::RegionCullingBox(world::RegionRectangle{0, 0, 64, 64});
  EXPECT_EQ(box.center, (math::float3{32, 0, 32}));
  EXPECT_EQ(box.extents, (math::float3{64, 1000, 64}));
  EXPECT_EQ(box.orientation, (math::quaternion{0, 0, 0, 1}));
}

// The player stands far out at x = -2000 and looks further along -x, which puts the whole world
// behind the camera. All 4 regions are counted as culled and their lists stay empty, so the crate
// is never even listed.
TEST_F(RenderSystemTest, EveryRegionBehindTheCameraIsCulled) {
  Build();
  AddPlayer({-2000, 0, 64}, {-1, 0, 0});
  AddStatic({10, 0, 10}, Register(SmallModel("crate", false)));
  Frame();
  ASSERT_EQ(Diagnostic("CullCount").size(), 1u);
  EXPECT_EQ(Diagnostic("CullCount")[0], "4");
  EXPECT_TRUE(render->GetVisibleRegions().empty());
  for (const auto& [region, lists] : render->GetRegionLists()) EXPECT_TRUE(lists.all.empty());
  EXPECT_TRUE(device->Draws().empty());
}

// Instances listed for drawing, over all regions.
std::vector<RenderInstance> Listed(const world::RenderSystem& render, bool transparent = false) {
  // Instances keep their order within a region, but the regions come in the map's order. A test
  // that compares positions in the result should therefore keep its entities in one region.
  std::vector<RenderInstance> all;
  for (const auto& [region, lists] : render.GetRegionLists()) {
    const auto& list = transparent ? lists.transparent : lists.all;
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

// The limit itself is included: the player is at x = 32 and the static draw distance is 50, so a
// crate at 82 is listed and one at 82.01 is not.
TEST_F(RenderSystemTest, ListsEntitiesUpToTheDrawDistance) {
  Build();
  AddPlayer({32, 0, 32}, {1, 0, 0});
  const int32_t crate = Register(SmallModel("crate", false));
  const uint32_t atTheEdge = AddStatic({82, 0, 32}, crate);
  AddStatic({82.01f, 0, 32}, crate);
  Frame();
  const auto listed = Listed(*render);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].entityId, int32_t(atTheEdge));
  EXPECT_EQ(listed[0].modelAssetId, crate);
}

// The list named all holds opaque and transparent models alike, and the transparent list repeats
// those with see-through parts. The glass is therefore in both and the crate in the first only.
TEST_F(RenderSystemTest, MovingAndStaticModelsAreListedOnceEachAndTransparentOnesTwice) {
  Build();
  AddPlayer({32, 0, 32}, {1, 0, 0});
  const int32_t crate = Register(SmallModel("crate", false));
  const int32_t glass = Register(SmallModel("glass", true));
  const uint32_t moving = AddMoving({40, 0, 32}, crate);
  const uint32_t still = AddStatic({41, 0, 32}, glass);
  Frame();
  const auto all = Listed(*render);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].entityId, int32_t(moving)) << "moving models first";
  EXPECT_EQ(all[1].entityId, int32_t(still));
  const auto transparent = Listed(*render, true);
  ASSERT_EQ(transparent.size(), 1u);
  EXPECT_EQ(transparent[0].entityId, int32_t(still));
  EXPECT_EQ(all[0].world, math::float4x4::Translation({40, 0, 32}));
}

// The player's own body is drawn only from behind.
TEST_F(RenderSystemTest, TheCameraEntityIsLeftOutOfItsOwnFirstPersonView) {
  Build();
  const int32_t body = Register(SmallModel("body", false));
  const int32_t crate = Register(SmallModel("crate", false));
  for (const int32_t mode : {0, 1}) {
    world::Position position({{32, 0, 32}, {0, 0, 0, 1}, {1, 1, 1}});
    world::Player camera;
    camera.cameraMode = mode;
    world::Agent agent;
    agent.eyeOffset = {0, 1.7f, 0};
    agent.viewDirection = {1, 0, 0};
    world::Movement movement;
    world::Model look(body, 0);
    const uint32_t player = regions->CreateEntity(position, camera, agent, movement, look);
    // The crate ahead is a moving model like the body, so the list that holds it is one the body
    // would also have been in.
    const uint32_t ahead = AddMoving({36, 0, 32}, crate);
    Frame();
    std::vector<int32_t> listed;
    for (const auto& instance : Listed(*render)) listed.push_back(instance.entityId);
    // From behind the body is listed apart, to be drawn see-through where
    // it covers the middle of the view.
    EXPECT_EQ(listed, std::vector<int32_t>{int32_t(ahead)}) << "camera mode " << mode;
    int bodyDraws = 0;
    for (const gfx::NullDraw& draw : device->Draws()) {
      // The body is recognised by where it is drawn, as the crate stands at x = 36. The number of
      // draws is left open; only whether there are any depends on the mode.
      for (const math::float3 at : DrawnPositions(draw)) bodyDraws += at == math::float3{32, 0, 32} ? 1 : 0;
    }
    EXPECT_EQ(bodyDraws > 0, mode == 1) << "camera mode " << mode;
    // Emptying the masks takes both entities out of the world, so that the next mode starts with
    // one player and one crate.
    regions->SetComponentMask(player, 0);
    regions->SetComponentMask(ahead, 0);
  }
}

// The aim marker stands where the offered action lands, however near the
// eye that is: nearer than the near plane, where nothing is seen, it is
// drawn just beyond it on the same line of sight.
TEST_F(RenderSystemTest, TheAimMarkerIsDrawnBeyondTheNearPlaneOnItsLineOfSight) {
  Build();
  const int32_t plane = Register(SmallModel("marker", false));
  const math::float3 eye{10, 1, 10};
  const math::float3 sight = math::Normalize(math::float3{0.2f, -0.3f, 1});
  // The near plane is at 0.1. The marker at 0.02 lies before it and has to be pushed out; the one
  // at 0.5 is well beyond it and must stay put.
  for (const float distance : {0.02f, 0.5f}) {
    SCOPED_TRACE(distance);
    const uint32_t marker = AddStatic(eye + sight * distance, plane);
    const uint32_t holder = AddPlayer({10, 0, 10}, {0, 0, 1}, 0, {0, 1, 0});
    regions->GetProxy<world::Player>(holder)->Get<world::Player>().indicatorEntity = marker;
    Frame();
    std::vector<math::float3> drawn;
    for (const gfx::NullDraw& draw : device->Draws()) {
      // The marker is told from other draws by its depth test being off, which is also what lets
      // it show over everything.
      if (!draw.depth.depthEnable) drawn.push_back(DrawnAt(draw));
    }
    ASSERT_EQ(drawn.size(), 1u) << "the marker, over everything";
    const float away = math::Distance(drawn[0], eye);
    EXPECT_GT(away, render->GetClipNear());
    // For unit vectors a dot product of 1 means the same direction, so the marker may only have
    // moved along the line of sight and not sideways.
    EXPECT_NEAR(math::Dot(math::Normalize(drawn[0] - eye), sight), 1.0f, 1e-5f);
    if (distance > 2 * render->GetClipNear()) {
      EXPECT_NEAR(away, distance, 1e-5f) << "moved, though seen where it is";
    }
    regions->SetComponentMask(holder, 0);
    regions->SetComponentMask(marker, 0);
  }
}

// The crates are placed at 5, 1 and 3, so neither the order of creation nor its reverse gives the
// expected 5, 3, 1. Only sorting by distance does.
TEST_F(RenderSystemTest, TransparentInstancesAreDrawnFarthestFirst) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  const int32_t glass = Register(SmallModel("glass", true));
  for (float distance : {5.0f, 1.0f, 3.0f}) AddStatic({10 + distance, 0, 10}, glass);
  Frame();
  std::vector<float> transparentOrder;
  for (const auto& draw : device->Draws()) {
    if (draw.depth.depthWrite) continue;  // opaque parts write depth
    for (const math::float3 at : DrawnPositions(draw)) transparentOrder.push_back(at.x - 10);
  }
  EXPECT_EQ(transparentOrder, (std::vector<float>{5, 3, 1}));
}

// Blending keeps its order when instances are drawn together: consecutive
// instances (farthest first) of a model with one transparent part share a
// draw, another model between them ends it, and a model with several
// transparent parts is drawn instance by instance, part by part.
struct TransparentCase {
  std::string name;
  std::vector<std::pair<std::string, float>> placed;  // model, distance ahead of the eye
  std::vector<std::vector<float>> draws;  // each transparent draw's instances by distance
};

void PrintTo(const TransparentCase& c, std::ostream* out) { *out << c.name; }

class TransparentOrderTest : public RenderWorldTest, public testing::WithParamInterface<TransparentCase> {};

TEST_P(TransparentOrderTest, InstancesDrawnTogetherKeepTheOrderOfBlending) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  auto layered = SmallModel("layered", true);
  // Adds a second see-through part to the model's only mesh, so that a single instance needs two
  // blended draws.
  layered->GetLodGroups()[0].GetMeshes()[0].AddPart(
      Quad({0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {0, 1, 0.5f}, {0, 0, -1}, true));
  const std::map<std::string, int32_t> ids = {{"glass", Register(SmallModel("glass", true))},
                                              {"frost", Register(SmallModel("frost", true))},
                                              {"layered", Register(layered)}};
  for (const auto& [model, distance] : GetParam().placed) AddStatic({10 + distance, 0, 10}, ids.at(model));
  Frame();
  std::vector<std::vector<float>> transparentDraws;
  // Keeps one inner list per draw call, so the comparison covers how instances are grouped as well
  // as their order.
  for (const auto& draw : device->Draws()) {
    if (draw.depth.depthWrite) continue;  // opaque parts write depth
    std::vector<float> distances;
    for (const math::float3 at : DrawnPositions(draw)) distances.push_back(at.x - 10);
    transparentDraws.push_back(distances);
  }
  EXPECT_EQ(transparentDraws, GetParam().draws);
  EXPECT_TRUE(device->Misuses().empty());
}

// In the second case the sorted order is glass 5, frost 3, glass 2, glass 1. The frost ends the
// first run, so only the glass at 2 and 1 share a draw. In the third, the instance at 4 draws both
// its parts before the one at 2 begins; sharing draws there would lay the far instance's second
// part over the near one's first.
INSTANTIATE_TEST_SUITE_P(
    Runs, TransparentOrderTest,
    testing::Values(TransparentCase{"OneModel", {{"glass", 5}, {"glass", 1}, {"glass", 3}}, {{5, 3, 1}}},
                    TransparentCase{"AnotherModelBetween",
                                    {{"glass", 5}, {"frost", 3}, {"glass", 1}, {"glass", 2}},
                                    {{5}, {3}, {2, 1}}},
                    TransparentCase{"TwoTransparentParts", {{"layered", 4}, {"layered", 2}}, {{4}, {4}, {2}, {2}}}),
    [](const auto& info) { return info.param.name; });

// The source is asked for terrain once per visible region in the opaque pass and again in the
// transparent pass, so its calls reveal both orders. With n visible regions, entries 0 to n - 1
// run from near to far and entries n to 2n - 1 back again. Returning no model is enough, since
// only the calls matter.
TEST_F(RenderSystemTest, TheNearRegionIsDrawnFirstWhenOpaqueAndLastWhenTransparent) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 1});
  std::vector<std::shared_ptr<world::Region>> terrainOrder;
  render->SetTerrainModelSource([&terrainOrder](const std::shared_ptr<world::Region>& region) {
    terrainOrder.push_back(region);
    return std::shared_ptr<gfx::Model>();
  });
  Frame();
  const auto near = regions->grid[0][0];
  const auto far = regions->grid[1][1];
  const auto visible = render->GetVisibleRegions().size();
  ASSERT_EQ(terrainOrder.size(), 2 * visible);
  // With a single visible region the near and the far one would be the same and the order could
  // not be told.
  ASSERT_GE(visible, 2u);
  EXPECT_EQ(terrainOrder.front(), near);
  EXPECT_EQ(terrainOrder[visible - 1], far);
  EXPECT_EQ(terrainOrder[visible], far);
  EXPECT_EQ(terrainOrder.back(), near);
}

// With no time for new regions a frame still lets one join, the nearest
// not drawn yet; those drawn before are drawn every frame; the view ends
// up drawn whole, as with time for all, and a region unloaded joins anew.
TEST_F(RenderSystemTest, NewRegionsJoinTheViewNearestFirstWhenTheFrameHasNoTimeForThemAll) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 1});
  std::vector<std::shared_ptr<world::Region>> opaque;
  bool transparentPass = false;
  std::vector<std::shared_ptr<world::Region>> transparent;
  render->SetTerrainModelSource([&](const std::shared_ptr<world::Region>& region) {
    (transparentPass ? transparent : opaque).push_back(region);
    return std::shared_ptr<gfx::Model>();
  });
  // The whole view, drawn at once.
  const auto frame = [&] {
    opaque.clear();
    transparent.clear();
    Frame();
    // Each frame draws its regions once opaque, then again transparent.
    const size_t half = opaque.size() / 2;
    // With 3 regions drawn there are 6 entries: the last 3 are copied to the transparent list, and
    // only then is the opaque list cut to its first 3. Cutting first would lose them.
    transparent.assign(opaque.begin() + static_cast<std::ptrdiff_t>(half), opaque.end());
    opaque.resize(half);
    return std::set<std::shared_ptr<world::Region>>(opaque.begin(), opaque.end());
  };
  const auto whole = frame();
  ASSERT_GE(whole.size(), 2u);
  EXPECT_TRUE(render->DrewEveryVisibleRegion());
  // Unloading makes the renderer forget that it has drawn these regions, so they count as new
  // again. Without this the zero budget below would have nothing to hold back.
  for (const auto& region : whole) EventBus::Raise<std::shared_ptr<world::Region>>(event_id::RegionUnloaded, region);

  render->SetNewRegionBudget(0);
  // Ordered sets are used because std::includes needs both of its ranges sorted in the same way.
  std::set<std::shared_ptr<world::Region>> before;
  // Frame number n must draw exactly n regions, so a view of 4 takes 4 frames to fill. The view
  // counts as complete on the last of them only.
  for (size_t drawn = 1; drawn <= whole.size(); ++drawn) {
    SCOPED_TRACE(drawn);
    const auto now = frame();
    ASSERT_EQ(now.size(), drawn);
    // The earlier ones stay, one more joins: the nearest of the rest.
    EXPECT_TRUE(std::includes(now.begin(), now.end(), before.begin(), before.end()));
    EXPECT_EQ(render->DrewEveryVisibleRegion(), drawn == whole.size());
    // Transparent parts only of the regions drawn, farthest first.
    EXPECT_EQ(std::vector<std::shared_ptr<world::Region>>(transparent.rbegin(), transparent.rend()), opaque);
    before = now;
  }
  EXPECT_EQ(before, whole);
  EXPECT_EQ(opaque.front(), regions->grid[0][0]);

  // An unloaded region joins again as a new one: the one new region of
  // the next frame, beside all the others.
  EventBus::Raise<std::shared_ptr<world::Region>>(event_id::RegionUnloaded, regions->grid[0][0]);
  EventBus::Raise<std::shared_ptr<world::Region>>(event_id::RegionUnloaded, regions->grid[1][1]);
  const auto rejoined = frame();
  // Two regions were dropped and one may join per frame. The player's own region is the nearer, so
  // the far corner is the one still missing; the next frame brings it back.
  EXPECT_EQ(rejoined.size(), whole.size() - 1);
  EXPECT_EQ(rejoined.count(regions->grid[1][1]), 0u);
  EXPECT_EQ(frame(), whole);
}

// Behind the loading screen every loaded region is drawn once, nearest
// first, even with no time at all and a player who looks nowhere yet; the
// first frame after then has no new region left to hold back.
TEST_F(RenderSystemTest, PreparingDrawsEveryLoadedRegionOnceSoTheFirstFrameDrawsTheWholeView) {
  Build();
  const uint32_t player = AddPlayer({10, 0, 10}, {0, 0, 0});
  std::vector<std::shared_ptr<world::Region>> terrainOrder;
  render->SetTerrainModelSource([&](const std::shared_ptr<world::Region>& region) {
    terrainOrder.push_back(region);
    return std::shared_ptr<gfx::Model>();
  });
  // PrepareView takes the set of loaded regions from its caller, and no Frame has run yet to load
  // them.
  regions->UpdateLoadedRegions(0, 0, 100000);
  const world::RegionSet loaded = regions->GetLoadedRegions();
  ASSERT_GE(loaded.size(), 4u);

  std::vector<double> shares;
  // Stops when the share reaches 1, or after one call more than there are regions, so a share that
  // never gets there fails the size check below instead of looping for ever.
  while (shares.size() <= loaded.size() && (shares.empty() || shares.back() < 1)) {
    shares.push_back(render->PrepareView(loaded, 0));
  }
  ASSERT_EQ(shares.size(), loaded.size()) << "one region a call without time";
  // The share is regions done over regions loaded: with 4 of them the calls return 0.25, 0.5, 0.75
  // and 1.
  for (size_t i = 0; i < shares.size(); ++i) EXPECT_DOUBLE_EQ(shares[i], double(i + 1) / double(loaded.size()));
  // Each loaded region once, in every direction, the player's own first.
  EXPECT_EQ(std::set<std::shared_ptr<world::Region>>(terrainOrder.begin(), terrainOrder.end()),
            std::set<std::shared_ptr<world::Region>>(loaded.begin(), loaded.end()));
  // The set comparison above would hide a region drawn twice; the plain count does not. Preparing
  // asks for a region's terrain once, where a frame asks once in each pass.
  EXPECT_EQ(terrainOrder.size(), loaded.size());
  EXPECT_EQ(terrainOrder.front(), regions->grid[0][0]);
  EXPECT_DOUBLE_EQ(render->PrepareView(loaded, 0), 1.0);
  EXPECT_EQ(terrainOrder.size(), loaded.size()) << "a prepared region was drawn again";

  // The player looks at last; no time for new regions, yet all are drawn.
  {
    // The direction is changed in the stored component through a view over all regions, picking
    // the agent whose id is the one AddPlayer returned.
    ComponentView<world::Agent> agents(regions->typeTable.Bit<world::Agent>(), regions->GetAllRegions());
    regions->CollectView(agents, 0, false);
    for (auto& entity : agents) {
      if (entity.Get<world::Agent>().id == player) entity.Get<world::Agent>().viewDirection = {1, 0, 1};
    }
  }
  render->SetNewRegionBudget(0);
  Frame();
  ASSERT_GE(render->GetVisibleRegions().size(), 2u);
  EXPECT_TRUE(render->DrewEveryVisibleRegion());
}

// A model drawn for the first time ends the call when the time is up, even
// inside a region: that region is finished by the next calls, each call
// makes one model more, and models made before are not drawn again.
TEST_F(RenderSystemTest, PreparingStopsAfterTheFirstDrawOfAModelOnceTheTimeIsUp) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  const int32_t first = Register(SmallModel("first", false));
  const int32_t second = Register(SmallModel("second", false));
  AddStatic({12, 0, 10}, first);
  AddStatic({13, 0, 10}, second);
  regions->UpdateLoadedRegions(0, 0, 100000);
  const world::RegionSet loaded = regions->GetLoadedRegions();
  ASSERT_GE(loaded.size(), 2u);

  // The recorded draws are cleared before each call, so each entry counts the work of that call
  // alone.
  std::vector<size_t> draws;
  std::vector<double> shares;
  for (int call = 0; call < 3; ++call) {
    device->ClearDraws();
    shares.push_back(render->PrepareView(loaded, 0));
    draws.push_back(device->Draws().size());
  }
  // The first model, then the second, then the region done without
  // drawing a made model again.
  EXPECT_EQ(shares, (std::vector<double>{0, 0, 1.0 / double(loaded.size())}));
  // The two models have the same shape, so equal counts mean the second call drew only the second
  // model. Drawing the first again would have made the count larger. The share stays 0 through
  // both calls because only finished regions count towards it.
  ASSERT_GT(draws[0], 0u);
  EXPECT_EQ(draws[1], draws[0]);
  EXPECT_EQ(draws[2], 0u);
}

// The instance is 10 away, past the reach of 3 of the model's last group, but within the draw
// distance of 50. It is therefore still listed, and it is the choice of detail level that leaves
// it undrawn.
TEST_F(RenderSystemTest, AnInstanceBeyondEveryLevelOfDetailIsNotDrawn) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  auto model = SmallModel("far", false, 2);
  model->AddLodGroup(3);
  model->AddMesh(SmallModel("far", false)->GetLodGroups()[0].GetMeshes()[0], 1);
  AddStatic({20, 0, 10}, Register(model));
  Frame();
  EXPECT_EQ(Listed(*render).size(), 1u);
  EXPECT_TRUE(device->Draws().empty());
}

// A model file damaged on disk (here cut short) is drawn as absent: the
// frame goes on and draws the other models.
TEST_F(RenderSystemTest, AModelThatCannotLoadIsDrawnAsAbsent) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  AddStatic({14, 0, 10}, Register(SmallModel("crate", false)));
  auto broken = AssetManager::Instance()->GetGameEntityManager()->CreateAsset("broken");
  std::ostringstream whole;
  SmallModel("broken", false)->Write(whole);
  // Writes only the first 40 bytes of a valid model, so the file starts out correctly and then
  // ends too soon.
  std::ofstream(scratch.path / "Assets" / "broken.cmf", std::ios::binary) << whole.str().substr(0, 40);
  AddStatic({12, 0, 10}, broken->GetId());
  // The second frame meets the model again after its load has failed, and must get through just as
  // the first did.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_NO_THROW(Frame());
    EXPECT_FALSE(device->Draws().empty()) << "the crate is drawn, frame " << frame;
  }
}

// The mode flips when the key goes down, not while it is held or let go. Down, up, down over three
// frames gives wireframe on, still on, then off. The frame with the key up is needed for the
// second press to count as a new one.
TEST_F(RenderSystemTest, F2DrawsEveryMeshInWireframeUntilPressedAgain) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  AddStatic({14, 0, 10}, Register(SmallModel("crate", false)));
  auto flat = geometry::CreateModelFromVertices(device.get(), Quad({0, 0, 0}, {64, 0, 0}, {64, 0, 64}, {0, 0, 64},
                                                                    {0, 1, 0})->vertices,
                                                {0, 1, 2, 0, 2, 3}, nullptr, true, true);
  render->SetTerrainModelSource([flat](const std::shared_ptr<world::Region>&) { return flat; });

  SetF2(true);
  Frame();
  EXPECT_TRUE(render->IsWireframe());
  const auto draws = device->Draws();
  ASSERT_GE(draws.size(), 2u) << "terrain and the crate";
  for (const auto& draw : draws) EXPECT_EQ(draw.rasterizer.fill, gfx::FillMode::Wireframe);

  SetF2(false);
  Frame();
  EXPECT_TRUE(render->IsWireframe()) << "held, not pressed again";
  SetF2(true);
  Frame();
  EXPECT_FALSE(render->IsWireframe());
  for (const auto& draw : device->Draws()) EXPECT_EQ(draw.rasterizer.fill, gfx::FillMode::Solid);
}

// A change that leaves an entity with a mask of 0 keeps the region's lists; any other mask here
// empties them until the next frame fills them again.
TEST_F(RenderSystemTest, EntityChangesClearTheRegionsListsButLeavingEntitiesDoNot) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  AddStatic({14, 0, 10}, Register(SmallModel("crate", false)));
  Frame();
  const auto region = regions->grid[0][0];
  ASSERT_EQ(render->GetRegionLists().at(region).all.size(), 1u);
  EventBus::RaiseEntityMaskChanged(event_id::EntityMaskChanged, region, 99u, uint64_t{0});
  EXPECT_EQ(render->GetRegionLists().at(region).all.size(), 1u);
  // Entity 99 was never listed, yet the crate goes too: the lists are dropped for the region as a
  // whole, not entity by entity.
  EventBus::RaiseEntityMaskChanged(event_id::EntityMaskChanged, region, 99u, uint64_t{65});
  EXPECT_TRUE(render->GetRegionLists().at(region).all.empty());

  Frame();
  ASSERT_EQ(render->GetRegionLists().at(region).all.size(), 1u);
  EventBus::Raise<std::shared_ptr<world::Region>>(event_id::RegionUnloaded, region);
  // The region keeps its entry after unloading and only the lists in it are emptied; at() would
  // throw if the entry were gone.
  EXPECT_TRUE(render->GetRegionLists().at(region).all.empty());
}

// The ocean model is registered and the device set before Build, as the ocean must exist as soon
// as Build returns. A world of 257 gives 257 / 2 = 128 in whole numbers on x and z, and the
// surface lies at a height of 0.05.
TEST_F(RenderSystemTest, TheOceanIsCentredOnTheWorld) {
  AssetManager::Instance()->LoadGameAssets(scratch.path / "Assets");
  Register(SmallModel("ocean", false));
  AssetManager::Instance()->SetDevice(device);
  Build(257);  // halved in whole numbers
  ASSERT_NE(render->GetOcean(), nullptr);
  AddPlayer({10, 0, 10}, {1, 0, 0});
  Frame();
  bool oceanDrawn = false;
  for (const auto& draw : device->Draws()) oceanDrawn |= DrawnAt(draw) == math::float3{128, 0.05f, 128};
  EXPECT_TRUE(oceanDrawn);
  // The asset manager is shared by the whole process, so it must not go on holding this test's
  // device.
  AssetManager::Instance()->SetDevice(nullptr);
}

TEST_F(RenderSystemTest, ANewDeviceGetsNewStatesAndTheOldOneIsNoLongerUsed) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  Frame();
  const auto firstStates = render->GetStates();
  ASSERT_NE(firstStates, nullptr);
  Frame();
  EXPECT_EQ(render->GetStates(), firstStates) << "kept while the device stays";

  auto replacement = gfx::CreateNullDevice();
  render->SetDevice(replacement, replacement->GetImmediateContext());
  // Clears what the earlier frames recorded, so that a single call in the next frame is enough to
  // show the old device still being used.
  device->ClearCalls();
  render->UpdateRegions(0.016, regions->GetLoadedRegions());
  EXPECT_NE(render->GetStates(), firstStates);
  EXPECT_FALSE(replacement->CallsNamed("RSSetState").empty());
  EXPECT_TRUE(device->Calls().empty()) << "nothing touches the old device";
}

}  // namespace

namespace {

using namespace render_test;

class RenderLocksTest : public RenderWorldTest {};

// The moving-model query reads Movement: a frame must wait for a task that writes it.
TEST_F(RenderLocksTest, TheFrameWaitsForATaskWritingMovement) {
  Build();
  AddPlayer({10, 0, 10}, {1, 0, 0});
  regions->UpdateLoadedRegions(0, 0, 100000);
  const auto ids = RegionManager::GetRegionIds(regions->GetLoadedRegions());
  const auto movement = static_cast<uint32_t>(regions->typeTable.Bit<world::Movement>());
  std::promise<void> holding;
  std::promise<void> release;
  // The future is shared so that the writer's thread can hold its own copy.
  auto released = release.get_future().share();
  std::atomic<bool> writerDone{false};
  TaskManager::Instance().CreateThread("Movement_Writer", [&, released] {
    TaskManager::Instance().RunTask(Task("Writer", LockSet(0, movement, ids), [&] {
      holding.set_value();
      released.wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      writerDone = true;
    }));
  });
  // Waits until the writer is inside its task and so holds the lock. If the frame started earlier
  // it could take the lock first and the test would prove nothing.
  holding.get_future().wait();
  // The release has to come from another thread, because this one is about to block in
  // UpdateRegions. The writer is let go after 100 ms and works 50 ms more before it sets
  // writerDone, so a frame that does not wait would return well before that and find it false.
  std::thread releaser([&release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
  });
  render->UpdateRegions(0.016, regions->GetLoadedRegions());
  EXPECT_TRUE(writerDone.load()) << "the frame ran while Movement was being written";
  releaser.join();
}

}  // namespace
