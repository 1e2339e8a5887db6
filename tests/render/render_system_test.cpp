#include "render/render_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/world_test_support.h"
#include "world/world.h"

namespace {

class RenderSystemTest : public world_test::WorldTest {};

TEST_F(RenderSystemTest, AnnouncesItselfAndFollowsTheOutputSize) {
  auto created = std::make_shared<int>(0);
  EventBus::AddListener<>(event_id::RenderSystemCreated, [created] { ++*created; }, EventBus::worldGeneration.load(),
                          false);
  World world(scratch.path, "Valley");
  world::RenderSystem render("RenderSystem", &world, nullptr, nullptr);
  EXPECT_EQ(*created, 1);
  EXPECT_EQ(render.GetName(), "Render");

  struct Size {
    int32_t width, height;
    int expectedWidth, expectedHeight;
  };
  // A minimised window reports zero; the projection still needs a positive size.
  for (const Size& s : {Size{1920, 1080, 1920, 1080}, Size{0, 0, 1, 1}, Size{-5, 600, 1, 600}}) {
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, s.width, s.height);
    EXPECT_EQ(render.GetOutputWidth(), s.expectedWidth);
    EXPECT_EQ(render.GetOutputHeight(), s.expectedHeight);
    EXPECT_FLOAT_EQ(render.GetAspectRatio(), float(s.expectedWidth) / float(s.expectedHeight));
  }
}

}  // namespace
