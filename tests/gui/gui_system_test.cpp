/*
 * Drives the GUI system frame by frame with a hand-set mouse and a recording canvas, and checks
 * events, timeouts, document release, output size and device change. The fixture stacks a above b,
 * each 100 × 50, in a 100 × 100 output, and gives both and the root listeners for eight event
 * types that append "name:type/button" to log. Frame sets the mouse, updates the tracker and then
 * calls Update. Elements can be hit only once they are laid out, so tests run idle frames before
 * they press anything.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "gui/document.h"
#include "gui/gui_system.h"
#include "platform/gfx/null_device.h"
#include "tests/gui/recording_canvas.h"

namespace {

using Tracker = platform::MouseButtonStateTracker;

class GuiSystemTest : public ::testing::Test {
 protected:
  GuiSystemTest() {
    // The system keeps pointers to these members. They are declared before gui and so destroyed
    // after it. The callback is how the system sets the wheel count back to zero.
    gui.SetInput({&mouse, &buttons, &keys, [this] { mouse.scrollWheelValue = 0; }});
    auto canvasOwner = std::make_unique<RecordingCanvas>(*assets);
    // Taken before the move, which leaves canvasOwner null. The system owns the canvas from then
    // on, and this pointer only looks at it.
    canvas = canvasOwner.get();
    gui.SetDrawing(std::move(canvasOwner), assets);
    // The size reaches the system over the event bus, so it has to be raised after gui exists to
    // hear it.
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 100, 100);
    std::istringstream in(R"(<root><style>.half{height:50px;width:100px;}</style>
        <a id="a" class="half"></a><b id="b" class="half"></b></root>)");
    document = GUI::BuildElement(XmlParser(in));
    gui.Open(document);
    a = GUI::FindByID(document, "a");
    b = GUI::FindByID(document, "b");
    for (const auto& element : {document, a, b}) {
      for (int type = 0; type < 8; ++type) {
        // The name, not the element: a listener holding its own element
        // would keep the whole document alive.
        const std::string name = element->id.empty() ? "root" : element->id;
        element->AddEventListener(type, [this, name, type](GUI::Event& event) {
          log.push_back(name + ":" + std::to_string(type) + "/" + std::to_string(event.button));
        });
      }
    }
  }

  // One frame with the cursor at (x, y) and the left button down or up.
  void Frame(float x, float y, bool left) {
    mouse.x = static_cast<int>(x);
    mouse.y = static_cast<int>(y);
    mouse.leftButton = left;
    // The tracker finds presses and releases by comparing one state with the next, so it is
    // updated once a frame, after the mouse is set and before the system looks at it.
    buttons.Update(mouse);
    gui.Update(0.0);
  }

  platform::Mouse::State mouse;
  Tracker buttons;
  platform::KeyboardStateTracker keys;
  std::shared_ptr<RecordingAssets> assets = std::make_shared<RecordingAssets>();
  RecordingCanvas* canvas = nullptr;
  GUI::GuiSystem gui{"no_such_config.json", nullptr, nullptr};
  std::shared_ptr<GUI::GuiElement> document, a, b;
  std::vector<std::string> log;
};

TEST_F(GuiSystemTest, PressOnOneReleaseOnAnotherGivesNoClick) {
  Frame(10, 10, false);  // lays out
  Frame(10, 10, false);  // hovers
  log.clear();
  Frame(10, 10, true);
  Frame(10, 60, false);
  // y = 10 lies in a and y = 60 in b. Types 0 and 1 are press and release, which carry button 1
  // and bubble to the root. Types 4 and 3 are leaving a and entering b; they come before the
  // release and do not bubble. There is no type 2, the click, because press and release met
  // different elements.
  const std::vector<std::string> expected = {"a:0/1", "root:0/1", "a:4/0", "b:3/0", "b:1/1", "root:1/1"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(gui.GetActiveElement(), nullptr);
}

TEST_F(GuiSystemTest, PressAndReleaseOnOneElementClicksWithButtonNone) {
  Frame(10, 10, false);
  Frame(10, 10, false);
  log.clear();
  Frame(10, 10, true);
  EXPECT_EQ(gui.GetActiveElement(), a);
  EXPECT_TRUE(a->pseudoClasses.count("active"));
  EXPECT_TRUE(a->pseudoClasses.count("hover"));
  Frame(10, 10, false);
  // The click follows the release and also bubbles, but it carries button 0 although the press had
  // 1.
  const std::vector<std::string> expected = {"a:0/1", "root:0/1", "a:1/1", "root:1/1", "a:2/0", "root:2/0"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(a->pseudoClasses.count("active"));
}

TEST_F(GuiSystemTest, ClearedBubbleStopsAtTheElement) {
  // This listener joins the fixture's own on a, which still logs the click once; only the way up
  // to the root is cut.
  a->AddEventListener(2, [](GUI::Event& event) { event.bubble = false; });
  Frame(10, 10, false);
  Frame(10, 10, true);
  log.clear();
  Frame(10, 10, false);
  EXPECT_EQ(std::count(log.begin(), log.end(), "root:2/0"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "a:2/0"), 1);
}

TEST_F(GuiSystemTest, WheelOutsideTheDocumentAddsUpUntilItIsOverAnElement) {
  Frame(10, 10, false);
  mouse.scrollWheelValue = 120;
  // (500, 500) lies outside the document, so the first 120 is neither delivered nor reset. The
  // next 120 adds to it, b receives 240, and only then does the reset callback run.
  Frame(500, 500, false);
  mouse.scrollWheelValue += 120;
  log.clear();
  int delta = 0;
  b->AddEventListener(5, [&](GUI::Event& event) { delta = event.scrollDelta; });
  Frame(10, 60, false);
  EXPECT_EQ(delta, 240);
  EXPECT_EQ(mouse.scrollWheelValue, 0);
}

TEST_F(GuiSystemTest, TimeoutIdsComeBackAndCancelledOnesAreSkipped) {
  std::vector<int> fired;
  EXPECT_EQ(gui.CreateTimeout(1, [&] { fired.push_back(0); }), 0);
  EXPECT_EQ(gui.CreateTimeout(1, [&] { fired.push_back(1); }), 1);
  gui.Update(2);
  EXPECT_EQ(fired, (std::vector<int>{0, 1}));
  // Both ids are free again after firing, so numbering restarts at 0.
  EXPECT_EQ(gui.CreateTimeout(1, [&] { fired.push_back(2); }), 0);
  int second = 0;
  gui.CancelTimeout(0);
  // Cancels a timeout that is due in the same update. The id is captured by reference because it
  // is known only once the next line has run, and the cancelled callback must be skipped although
  // its time has come.
  gui.CreateTimeout(1, [&] { gui.CancelTimeout(second); });
  second = gui.CreateTimeout(1, [&] { fired.push_back(99); });
  gui.Update(5);
  EXPECT_EQ(fired, (std::vector<int>{0, 1}));
  EXPECT_EQ(gui.PendingTimeouts(), 0u);
}

TEST_F(GuiSystemTest, ReplacedDocumentIsReleasedWithItsListeners) {
  Frame(10, 10, false);
  Frame(10, 10, true);  // a is hovered and active
  Frame(10, 10, false);
  // Weak pointers watch the old elements while the fixture's own shared ones are reset below;
  // otherwise the fixture itself would keep them alive. What could still hold them is the system's
  // record of hovered and active elements.
  const std::weak_ptr<GUI::GuiElement> oldDocument = document, oldA = a, oldB = b;
  document.reset();
  a.reset();
  b.reset();
  std::istringstream in("<root><c/></root>");
  gui.Open(GUI::BuildElement(XmlParser(in)));
  Frame(10, 10, false);  // the hover moves into the new document
  EXPECT_TRUE(oldDocument.expired());
  EXPECT_TRUE(oldA.expired());
  EXPECT_TRUE(oldB.expired());
}

TEST_F(GuiSystemTest, FramesDrawAndFollowTheOutputSize) {
  Frame(10, 10, false);
  EXPECT_EQ(canvas->begins, 1);
  EXPECT_EQ(canvas->scissor, (GUI::Rect{0, 0, 100, 100}));
  // The new size shows in the next frame's scissor without the document being opened again.
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 300, 200);
  Frame(10, 10, false);
  EXPECT_EQ(canvas->scissor, (GUI::Rect{0, 0, 300, 200}));
}

TEST_F(GuiSystemTest, LostDeviceRebuildsTheCanvasOnTheNewDevice) {
  auto device = std::make_shared<platform::gfx::NullDevice>();
  gui.SetDevice(device, device->GetImmediateContext());
  // Creating a rasterizer state serves as the sign that a canvas was built, and it must happen
  // once on each device.
  EXPECT_EQ(device->CallsNamed("CreateRasterizerState").size(), 1u);
  auto replacement = std::make_shared<platform::gfx::NullDevice>();
  // The first device is still held by this test, so the context check below can tell whether the
  // system really moved to the replacement.
  gui.SetDevice(replacement, replacement->GetImmediateContext());
  EXPECT_EQ(gui.GetContext(), replacement->GetImmediateContext());
  const auto states = replacement->CallsNamed("CreateRasterizerState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_TRUE(replacement->Misuses().empty());
}

}  // namespace
