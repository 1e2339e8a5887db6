#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "geometry/device_model.h"
#include "geometry/drawn_side.h"
#include "platform/gfxkit/effects.h"
#include "platform/keyboard.h"
#include "platform/virtual_keys.h"
#include "render/view_middle.h"
#include "tests/render/render_world_fixture.h"
#include "tests/support/offscreen_gl.h"

namespace {

using namespace render_test;
using test_support::Rgba;

// A cube `2 s` units wide around the origin, every face showing from both
// sides; `normal`, when given, is every face's normal instead of its own.
std::shared_ptr<geometry::CMF> Cube(std::optional<math::float3> normal = std::nullopt, float s = 1,
                                    const std::string& name = "cube") {
  auto cube = std::make_shared<geometry::CMF>(name);
  const int group = cube->AddLodGroup(1000);
  geometry::Mesh mesh;
  const auto face = [&](math::float3 a, math::float3 b, math::float3 c, math::float3 d, math::float3 own) {
    mesh.AddPart(Quad(a, b, c, d, normal.value_or(own)));
  };
  face({-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {0, 0, -1});  // facing the camera
  face({-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}, {0, 0, 1});
  face({-s, -s, -s}, {-s, s, -s}, {-s, s, s}, {-s, -s, s}, {-1, 0, 0});
  face({s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}, {1, 0, 0});
  face({-s, s, -s}, {s, s, -s}, {s, s, s}, {-s, s, s}, {0, 1, 0});
  face({-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s}, {0, -1, 0});
  cube->AddMesh(mesh, group);
  return cube;
}

// A level square of side 2 * half about the origin, showing from above and below.
std::shared_ptr<geometry::CMF> LevelSquare(float half) {
  auto square = std::make_shared<geometry::CMF>("square");
  geometry::Mesh mesh;
  mesh.AddPart(Quad({-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}, {0, 1, 0}));
  square->AddMesh(mesh, square->AddLodGroup(1000));
  return square;
}

bool IsClear(const Rgba& pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

class WorldPixelsTest : public RenderWorldTest {
 protected:
  void SetUp() override {
    const std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    screen = std::make_unique<test_support::OffscreenTarget>(kWidth, kHeight);
    drawDevice = screen->device;
  }

  void TearDown() override {
    RenderWorldTest::TearDown();
    screen.reset();
  }

  // The terrain of every region: flat, at height 0.
  void FlatTerrain() {
    auto flat = geometry::CreateModelFromVertices(
        drawDevice.get(), Quad({0, 0, 0}, {128, 0, 0}, {128, 0, 128}, {0, 0, 128}, {0, 1, 0})->vertices,
        {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, nullptr, true, true);
    render->SetTerrainModelSource([flat](const std::shared_ptr<world::Region>&) { return flat; });
  }

  void Draw() {
    screen->Clear();
    render->UpdateRegions(0.016, regions->GetLoadedRegions());
  }

  // A player at (10, 0, 10) with its eye 1 up, looking along `direction`
  // (unit) through `camera`, holding `heldModel` where the agent system
  // carries it (0.75 ahead of the eye), with a lit cube 5 ahead of the eye,
  // on flat ground; the held thing's and the player's ids.
  std::pair<uint32_t, uint32_t> HoldBeforeTheEye(const std::string& name, math::float3 direction,
                                                 std::shared_ptr<geometry::CMF> heldModel, int32_t camera) {
    Build();
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
    const math::float3 eye{10, 1, 10};
    AddStatic(eye + direction * 5.0f, Register(Cube(std::nullopt, 0.5f, "ahead_" + name)));
    world::Position carried(eye + direction * 0.75f, {0, 0, 0, 1}, {1, 1, 1});
    world::Model look(Register(std::move(heldModel)), 0);
    const uint32_t held = regions->CreateEntity(carried, look);
    world::Position body({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
    world::Agent agent;
    agent.eyeOffset = {0, 1, 0};
    agent.viewDirection = direction;
    agent.heldItem = held;
    world::Player player;
    player.cameraMode = camera;
    const uint32_t holder = regions->CreateEntity(body, player, agent);
    regions->UpdateLoadedRegions(0, 0, 100000);
    FlatTerrain();
    return {held, holder};
  }

  static constexpr int kWidth = 256, kHeight = 192;
  test_support::SdlVideo video;
  std::unique_ptr<test_support::OffscreenTarget> screen;
};

// A square of one side, its two triangles wound one way or the other,
// square in the middle of the view: it shows exactly when
// geometry::DrawnTowards says it is drawn towards the eye, as the player's
// reach takes it.
struct Winding {
  std::string name;
  std::vector<std::uint16_t> indices;
};

void PrintTo(const Winding& winding, std::ostream* out) { *out << winding.name; }

class DrawnSidePixels : public WorldPixelsTest, public testing::WithParamInterface<Winding> {};

TEST_P(DrawnSidePixels, ASquareShowsFromItsDrawnSideOnly) {
  Build();
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  const math::float3 eye{10, 1, 10};
  AddPlayer({10, 0, 10}, {0, 0, 1}, 0, {0, 1, 0});
  auto part = Quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, -1});
  part->indices = GetParam().indices;
  const math::float3 at{10, 1, 14};
  bool drawnTowards = true;
  for (std::size_t i = 0; i < part->indices.size(); i += 3) {
    const auto corner = [&](std::size_t k) { return part->vertices[part->indices[i + k]].position + at; };
    drawnTowards = drawnTowards && geometry::DrawnTowards(corner(0), corner(1), corner(2), eye);
  }
  auto square = std::make_shared<geometry::CMF>("square " + GetParam().name);
  geometry::Mesh mesh;
  mesh.AddPart(part);
  square->AddMesh(mesh, square->AddLodGroup(1000));
  AddStatic(at, Register(square));
  regions->UpdateLoadedRegions(0, 0, 100000);

  Draw();
  EXPECT_EQ(!IsClear(screen->Pixel(kWidth / 2, kHeight / 2)), drawnTowards);
}

INSTANTIATE_TEST_SUITE_P(Windings, DrawnSidePixels,
                         testing::Values(Winding{"OneWay", {0, 1, 2, 0, 2, 3}},
                                         Winding{"TheOther", {0, 2, 1, 0, 3, 2}}),
                         [](const auto& info) { return info.param.name; });

// The player at (10, 0, 10) with its eye 1 up looks along +z at a cube whose
// near face, at z = 13, is square in the middle of the picture; flat terrain
// at height 0 fills the lower half.
TEST_F(WorldPixelsTest, APlayerSeesALitCubeOnFlatTerrainUnderAClearSkyAndItsEdgesInWireframe) {
  Build();
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  AddPlayer({10, 0, 10}, {0, 0, 1}, 0, {0, 1, 0});
  AddStatic({10, 1, 14}, Register(Cube()));
  regions->UpdateLoadedRegions(0, 0, 100000);
  FlatTerrain();

  Draw();
  const Rgba centre = screen->Pixel(kWidth / 2, kHeight / 2);
  EXPECT_FALSE(IsClear(centre)) << "the cube's face is lit";
  const Rgba face = screen->Pixel(108, 90);  // inside the face, off its diagonal and the far face's edges
  EXPECT_FALSE(IsClear(face));
  EXPECT_TRUE(IsClear(screen->Pixel(kWidth / 2, 4))) << "nothing above the horizon";
  EXPECT_FALSE(IsClear(screen->Pixel(kWidth / 2, kHeight - 4))) << "terrain below";

  SetF2(true);
  Draw();
  EXPECT_TRUE(IsClear(screen->Pixel(108, 90))) << "only edges are drawn";
  EXPECT_TRUE(IsClear(screen->Pixel(kWidth / 2, 4)));
}

// The aim marker, a small level square where the offered action lands,
// kept small however near (at most a fiftieth of the view's height), and
// a thing half-way to it on the view axis, where the agent system carries
// what is held (not held here: a held thing is drawn in the hand, as
// HeldThingPixels shows): seen over the thing, facing the eye (level, the
// square would be edge-on) and in its
// material's own colour, whichever way the light falls. The models here
// have no material, so the marker's colour is full white, while the item,
// lit only by the faint light from below, is dim.
struct MarkerView {
  std::string name;
  math::float3 direction;  // unit
};

void PrintTo(const MarkerView& view, std::ostream* out) { *out << view.name; }

class AimMarkerPixels : public WorldPixelsTest, public testing::WithParamInterface<MarkerView> {};

TEST_P(AimMarkerPixels, TheMarkerIsSeenOverTheHeldItemInFrontOfIt) {
  const math::float3 view = GetParam().direction;
  Build();
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  const math::float3 eye{10, 1, 10};
  const uint32_t marker = AddStatic(eye + view * 1.5f, Register(LevelSquare(0.05f)));
  world::Position carried(eye + view * 0.75f, {0, 0, 0, 1}, {0.1f, 0.1f, 0.1f});
  world::Model item(Register(Cube(math::float3{0, -1, 0})), 0);
  ASSERT_NE(regions->CreateEntity(carried, item), 0u);
  world::Position body({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
  world::Player player;
  player.indicatorEntity = marker;
  world::Agent agent;
  agent.eyeOffset = {0, 1, 0};
  agent.viewDirection = view;
  regions->CreateEntity(body, player, agent);
  regions->UpdateLoadedRegions(0, 0, 100000);

  Draw();
  const Rgba centre = screen->Pixel(kWidth / 2, kHeight / 2);
  EXPECT_GE(std::min({centre[0], centre[1], centre[2]}), 250) << "the marker in the middle of the view";
  // The item is where it is carried, round the small marker.
  const Rgba beside = screen->Pixel(kWidth / 2 + 15, kHeight / 2);
  EXPECT_FALSE(IsClear(beside)) << "the held item round the marker";
  EXPECT_LT(std::max({beside[0], beside[1], beside[2]}), 200) << "the held item, dimly lit";
  // Small, though it stands near: at most a fiftieth of the view's height
  // across (here it would be some three times that).
  int across = 0;
  for (int x = 0; x < kWidth; ++x) {
    const Rgba pixel = screen->Pixel(x, kHeight / 2);
    if (std::min({pixel[0], pixel[1], pixel[2]}) >= 250) ++across;
  }
  EXPECT_GE(across, 1);
  EXPECT_LE(across, kHeight / 50 + 2) << "the marker spans " << across << " pixels across";
}

// What the player holds, where the agent system carries it (half its hold
// distance ahead of the eye): drawn low on the right of the view, whatever
// its size, so that the pixels round the cross show what they show with
// empty hands (the lit cube ahead, the ground), while the held thing is
// seen there and nowhere else.
struct HeldView {
  std::string name;
  float half;  // of the held cube's side
  math::float3 direction;  // unit
};

void PrintTo(const HeldView& view, std::ostream* out) { *out << view.name; }

class HeldThingPixels : public WorldPixelsTest, public testing::WithParamInterface<HeldView> {};

TEST_P(HeldThingPixels, TheCrossAndWhatItPointsAtStayInView) {
  const HeldView& param = GetParam();
  const auto [held, holder] =
      HoldBeforeTheEye(param.name, param.direction, Cube(std::nullopt, param.half, "held_" + param.name), 0);
  ASSERT_NE(held, 0u);

  Draw();
  const std::vector<std::uint8_t> holding = screen->Pixels();
  regions->GetProxy<world::Agent>(holder)->Get<world::Agent>().heldItem = 0;
  regions->SetComponentMask(held, 0);
  Draw();
  const std::vector<std::uint8_t> empty = screen->Pixels();
  ASSERT_EQ(holding.size(), empty.size());

  // Round the cross: a sixth of the picture's height each way.
  const int cx = kWidth / 2, cy = kHeight / 2, round = kHeight / 6;
  int seen = 0, covered = 0, astray = 0;
  for (int row = 0; row < kHeight; ++row) {
    const int y = kHeight - 1 - row;  // read from the bottom up
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (std::size_t(row) * kWidth + x) * 4;
      if (std::equal(holding.begin() + at, holding.begin() + at + 3, empty.begin() + at)) continue;
      ++seen;
      if (std::abs(x - cx) <= round && std::abs(y - cy) <= round) ++covered;
      if (x <= cx || y <= cy) ++astray;
    }
  }
  EXPECT_FALSE(IsClear(screen->Pixel(cx, cy))) << "the cube ahead is seen at the cross";
  EXPECT_GT(seen, 0) << "the held thing is not drawn";
  EXPECT_EQ(covered, 0) << "the held thing covers pixels round the cross";
  EXPECT_EQ(astray, 0) << "the held thing is drawn elsewhere than low on the right";
}

// From behind, the camera looks along the eye's line of sight, through
// what the hands hold where the agent system carries it: round the middle
// of the view it is see-through, pixel by pixel. Within render::kClearRadius
// about render::kHeldShownShare of the pixels it covers show it (it stays in
// sight), the others the picture of empty hands (the cube ahead, the
// ground); beyond render::kFadeRadius the picture is that of the same thing
// lying there unheld, drawn whole as any other thing, transparent parts and
// all; no pixel shows anything between the two.
struct BehindView {
  std::string name;
  float half;  // of the held cube's side
  math::float3 direction;  // unit
  bool transparentPart;
};

void PrintTo(const BehindView& view, std::ostream* out) { *out << view.name; }

class BehindThingPixels : public WorldPixelsTest, public testing::WithParamInterface<BehindView> {};

TEST_P(BehindThingPixels, SeeThroughRoundTheMiddleOnlyAndWholeBeyond) {
  const BehindView& param = GetParam();
  // Lit only by the faint light from below: dim, unlike the cube ahead.
  auto cube = Cube(math::float3{0, -1, 0}, param.half, "held_" + param.name);
  if (param.transparentPart) {
    geometry::Mesh glass;
    const float s = param.half * 1.5f;
    glass.AddPart(Quad({-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {0, -1, 0}, true));
    cube->AddMesh(glass, 0);
  }
  // The body has no model of its own here: the held thing is all that stands
  // between the camera and the cube ahead.
  const auto [held, holder] = HoldBeforeTheEye(param.name, param.direction, std::move(cube), 1);
  ASSERT_NE(held, 0u);

  Draw();
  const std::vector<std::uint8_t> holding = screen->Pixels();
  regions->GetProxy<world::Agent>(holder)->Get<world::Agent>().heldItem = 0;
  Draw();
  const std::vector<std::uint8_t> lying = screen->Pixels();
  regions->SetComponentMask(held, 0);
  Draw();
  const std::vector<std::uint8_t> empty = screen->Pixels();

  const float clear = render::kClearRadius * kHeight, whole = render::kFadeRadius * kHeight;
  int coveredMiddle = 0, shownMiddle = 0, changedBeyond = 0, between = 0, drawn = 0;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (std::size_t(row) * kWidth + x) * 4;
      const auto same = [&](const std::vector<std::uint8_t>& one, const std::vector<std::uint8_t>& other) {
        return std::equal(one.begin() + at, one.begin() + at + 3, other.begin() + at);
      };
      const float away = std::hypot(x + 0.5f - kWidth / 2.0f, row + 0.5f - kHeight / 2.0f);
      if (away < clear - 1 && !same(lying, empty)) {
        ++coveredMiddle;
        if (same(holding, lying)) ++shownMiddle;
      }
      if (away > whole + 1 && !same(holding, lying)) ++changedBeyond;
      if (!same(holding, lying) && !same(holding, empty)) ++between;
      if (!same(holding, empty)) ++drawn;
    }
  }
  EXPECT_FALSE(IsClear(screen->Pixel(kWidth / 2, kHeight / 2))) << "the cube ahead is at the cross";
  ASSERT_GT(coveredMiddle, 0) << "the held thing does not stand before the middle of the view";
  const float shownShare = static_cast<float>(shownMiddle) / static_cast<float>(coveredMiddle);
  EXPECT_NEAR(shownShare, render::kHeldShownShare, 0.15f) << "of the middle's pixels that the held thing covers";
  EXPECT_EQ(changedBeyond, 0) << "the held thing is not drawn whole beyond the middle";
  EXPECT_EQ(between, 0) << "pixels show the held thing blended with what lies behind it";
  EXPECT_GT(drawn, 0) << "the held thing is not drawn";
}

// From behind, with the player's body a dim cube round its eye, what it
// holds a dim cube with a see-through glass before it, and a see-through
// square of water between the camera and the player over the left of the
// view: round the cross each pixel shows the player drawn whole (the water
// laid over it, as beyond the ring), what it holds drawn whole without the
// body, or the world without either; none shows a face of the player
// through another of its own, nor the player over the water. Within
// render::kClearRadius the body shows in no pixel, what it holds in about
// render::kHeldShownShare of those it covers; between that and
// render::kFadeRadius the body shows in more and more of them, beyond in all.
TEST_F(WorldPixelsTest, FromBehindEachPixelRoundTheCrossShowsThePlayerWholeOrTheWorldWithoutIt) {
  Build();
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  const math::float3 eye{10, 1, 10};
  AddStatic(eye + math::float3{0, 0, 5}, Register(Cube(std::nullopt, 0.5f, "ahead")));
  // Lit from above: brighter than the body, lit only from below.
  auto thing = Cube(math::float3{0, 1, 0}, 0.25f, "held");
  geometry::Mesh glass;
  glass.AddPart(Quad({-0.3f, -0.3f, -0.3f}, {0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, -0.3f}, {-0.3f, 0.3f, -0.3f},
                     {0, -1, 0}, true));
  thing->AddMesh(glass, 0);
  const int32_t thingModel = Register(thing);
  world::Position carried(eye + math::float3{0, 0, 0.75f}, {0, 0, 0, 1}, {1, 1, 1});
  world::Model carriedLook(thingModel, 0);
  const uint32_t held = regions->CreateEntity(carried, carriedLook);
  // Half-way between the camera (3 behind the eye) and the body's back.
  auto water = std::make_shared<geometry::CMF>("water");
  geometry::Mesh surface;
  surface.AddPart(Quad({0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}, true));
  water->AddMesh(surface, water->AddLodGroup(1000));
  water->SetFlag(true);
  AddStatic(eye + math::float3{0, 0, -1.5f}, Register(water));
  const int32_t bodyModel = Register(Cube(math::float3{0, -1, 0}, 0.45f, "body"));
  world::Agent agent;
  agent.eyeOffset = {0, 0, 0};
  agent.viewDirection = {0, 0, 1};
  agent.heldItem = held;
  world::Player player;
  player.cameraMode = 1;
  world::Position standing(eye, {0, 0, 0, 1}, {1, 1, 1});
  world::Model bodyLook(bodyModel, 0);
  const uint32_t body = regions->CreateEntity(standing, player, agent, bodyLook);
  ASSERT_NE(body, 0u);
  regions->UpdateLoadedRegions(0, 0, 100000);
  FlatTerrain();
  // The water and the glass let half the light through.
  for (const auto& model : {water, thing}) {
    for (const auto& mesh : model->GetLodModel(drawDevice.get(), 0)->meshes) {
      for (const auto& part : mesh->meshParts) {
        auto* effect = dynamic_cast<gfx::ShaderEffect*>(part->effect.get());
        if (part->isAlpha && effect != nullptr) effect->SetAlpha(0.5f);
      }
    }
  }

  const auto drawn = [&](uint32_t id, int32_t model) {
    regions->GetProxy<world::Model>(id)->Get<world::Model>().modelAssetId = model;
  };
  Draw();
  const std::vector<std::uint8_t> seen = screen->Pixels();
  render->SetSeeThroughMiddle(false);
  Draw();
  const std::vector<std::uint8_t> whole = screen->Pixels();
  drawn(body, -1);
  Draw();
  const std::vector<std::uint8_t> heldWhole = screen->Pixels();
  drawn(held, -1);
  Draw();
  const std::vector<std::uint8_t> empty = screen->Pixels();
  render->SetSeeThroughMiddle(true);

  const float clear = render::kClearRadius * kHeight, fade = render::kFadeRadius * kHeight;
  int astray = 0, wholeBeyond = 0, beyond = 0, bodyInTheMiddle = 0, bodyCoveredInTheRing = 0, bodyInTheRing = 0;
  int heldCoveredInTheMiddle = 0, heldInTheMiddle = 0, waterInTheRing = 0;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (std::size_t(row) * kWidth + x) * 4;
      const auto same = [&](const std::vector<std::uint8_t>& one, const std::vector<std::uint8_t>& other) {
        for (int channel = 0; channel < 3; ++channel) {
          if (std::abs(int(one[at + channel]) - int(other[at + channel])) > 1) return false;
        }
        return true;
      };
      const float away = std::hypot(x + 0.5f - kWidth / 2.0f, row + 0.5f - kHeight / 2.0f);
      if (!same(seen, whole) && !same(seen, heldWhole) && !same(seen, empty)) ++astray;
      if (away > fade + 1) {
        ++beyond;
        if (same(seen, whole)) ++wholeBeyond;
        continue;
      }
      const bool bodyCovers = !same(whole, heldWhole);
      const bool bodyShown = bodyCovers && same(seen, whole);
      if (away < clear - 1) {
        if (bodyShown) ++bodyInTheMiddle;
        if (!same(heldWhole, empty)) {
          ++heldCoveredInTheMiddle;
          if (same(seen, heldWhole)) ++heldInTheMiddle;
        }
      } else if (away > clear + 1 && away < fade - 1 && bodyCovers) {
        ++bodyCoveredInTheRing;
        if (bodyShown) ++bodyInTheRing;
        if (x < kWidth / 2 - 2) ++waterInTheRing;
      }
    }
  }
  EXPECT_EQ(astray, 0) << "pixels show the player blended with what lies behind it, or over the water";
  EXPECT_EQ(wholeBeyond, beyond) << "beyond the ring the player is not drawn whole";
  EXPECT_EQ(bodyInTheMiddle, 0) << "the body shows round the cross";
  ASSERT_GT(heldCoveredInTheMiddle, 0) << "the held thing does not stand before the cross";
  EXPECT_NEAR(static_cast<float>(heldInTheMiddle) / static_cast<float>(heldCoveredInTheMiddle),
              render::kHeldShownShare, 0.2f)
      << "of the pixels round the cross the held thing covers";
  ASSERT_GT(bodyCoveredInTheRing, 0);
  EXPECT_GT(bodyInTheRing, bodyCoveredInTheRing / 5) << "the body fades in over the ring";
  EXPECT_LT(bodyInTheRing, bodyCoveredInTheRing * 4 / 5) << "the body fades in over the ring";
  EXPECT_GT(waterInTheRing, 0) << "the water is not over the ring";
}

INSTANTIATE_TEST_SUITE_P(
    Things, BehindThingPixels,
    testing::Values(BehindView{"LargeLookingLevel", 1.0f, {0, 0, 1}, false},
                    BehindView{"LargeLookingDown", 1.0f, math::Normalize(math::float3{0.3f, -0.5f, 0.8f}), false},
                    BehindView{"WithATransparentPart", 0.3f, {0, 0, 1}, true}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Things, HeldThingPixels,
                         testing::Values(HeldView{"SmallLookingLevel", 0.1f, {0, 0, 1}},
                                         HeldView{"LargeLookingLevel", 1.0f, {0, 0, 1}},
                                         HeldView{"LargeLookingDown", 1.0f,
                                                  math::Normalize(math::float3{0.3f, -0.5f, 0.8f})}),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Views, AimMarkerPixels,
                         testing::Values(MarkerView{"Level", {0, 0, 1}},
                                         MarkerView{"Down", math::Normalize(math::float3{0.3f, -1, 0.5f})}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
