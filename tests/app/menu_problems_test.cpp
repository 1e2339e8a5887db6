// Ten model sources the start-up cannot use: the main menu lists every
// problem whole and inside the window, a page at a time like its other
// lists, its paths as a player finds them from the game's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/window_procedure.h"
#include "assets/manager/asset_manager.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "gui/sprite_batch_canvas.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "platform/message.h"
#include "platform/virtual_keys.h"
#include "tests/app/game_harness.h"
#include "tests/app/tapped_canvas.h"
#include "tests/tools/converter/zev/converter_scene_support.h"

namespace fs = std::filesystem;

namespace {

std::string WithoutSpaces(std::string text) {
  std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
  return text;
}

// Replaces every `from` in the text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool Inside(const GUI::Rect& box, int width, int height) {
  return box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height;
}

class MenuProblems : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  MenuProblems() : harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})") {
    const fs::path data = PROJECT_DATA_DIR;
    fs::copy(data / "Lua", game() / "Lua", fs::copy_options::recursive);
    fs::copy(data / "Assets", game() / "Assets", fs::copy_options::recursive);
    const fs::path models = game() / "Assets" / "Models";
    const fs::path columns = fs::path(TEST_SOURCE_DIR) / "../data/converter/columns.zev";
    for (int i = 1; i <= 4; ++i) {
      // A drawing of lines only: nodes without any mesh.
      fs::copy_file(columns, models / ("columns_" + std::to_string(i) + ".zev"));
      // Not a model file at all.
      if (i <= 3) harness.folder.Write("Assets/Models/notes_" + std::to_string(i) + ".zev", "notes, not a model\n");
    }
    // Textures in a folder of the game's that holds none of them.
    fs::create_directories(game() / "outside");
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "crate_" + std::to_string(i);
      EXPECT_TRUE(converter_test::WriteTexturedQuad((models / (name + ".zev")).string(), "crate",
                                                    ZevDouble3(1, 1, 1),
                                                    (game() / "outside" / (name + ".png")).string()));
    }
    harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
    };
  }

  const fs::path& game() const { return harness.folder.path(); }

  void Start(int width, int height) {
    Game& started = harness.StartAndInitialize(width, height);
    auto tap = std::make_unique<TappedCanvas>(
        std::make_unique<GUI::SpriteBatchCanvas>(started.GetDevice(), started.GetContext()));
    canvas = tap.get();
    started.GetGuiSystem()->SetDrawing(std::move(tap), std::make_shared<GUI::AssetManagerGuiAssets>());
    procedure = std::make_unique<WindowProcedure>(started);
  }

  std::shared_ptr<GUI::GuiElement> Element(const std::string& id) {
    return GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), id);
  }

  void Press(int key) {
    procedure->Handle(harness.window, platform::MakeKeyMessage(platform::MessageKind::KeyDown, key, false, false));
    harness.Frame(1.0 / 60.0);
    procedure->Handle(harness.window, platform::MakeKeyMessage(platform::MessageKind::KeyUp, key, false, false));
    harness.Frame(1.0 / 60.0);
    harness.Frame(1.0 / 60.0);
  }

  void ClickOn(const std::string& id) {
    const auto element = Element(id);
    ASSERT_TRUE(element) << id;
    const GUI::Rect& box = element->borderBox;
    const int x = box.x + box.width / 2, y = box.y + box.height / 2;
    for (auto kind : {platform::MessageKind::MouseMove, platform::MessageKind::LButtonDown,
                      platform::MessageKind::LButtonUp}) {
      procedure->Handle(harness.window, platform::MakeMouseMessage(kind, x, y));
      harness.Frame(1.0 / 60.0);
    }
    harness.Frame(1.0 / 60.0);
  }

  bool ListsProblems() {
    const auto panel = Element("panel");
    return panel && !panel->children.empty() && panel->children.front()->id == "problem:1";
  }

  // Pages through the panel: every problem the game found is shown whole on
  // a page, every drawn string lies inside the window, no machine path.
  void ExpectEachProblemWholeInside(int width, int height) {
    // What the game found, as the log has it: with this machine's paths.
    const std::vector<std::string> found = AssetManager::Instance()->GetModelSourceProblems();
    ASSERT_EQ(found.size(), 10u);
    std::map<std::string, std::string> expected;  // without spaces, to the problem
    for (const std::string& problem : found) {
      const std::string relative = Replaced(problem, game().string() + "/", "");
      expected[WithoutSpaces(relative)] = relative;
    }
    EXPECT_EQ(Element("status")->text, "10 problems at start-up, listed on the right");
    EXPECT_EQ(Element("problems")->text, "Problems (10)");

    const std::vector<std::string> machinePaths = {game().string(), fs::weakly_canonical(game()).string()};
    std::map<std::string, int> shown;  // each problem, and the page it was seen on
    for (int page = 0; page < 12 && shown.size() < expected.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      for (const TappedCanvas::Text& text : canvas->texts) {
        EXPECT_GE(text.x, 0) << text.text;
        EXPECT_GE(text.y, 0) << text.text;
        EXPECT_LE(text.x + text.width, width) << text.text;
        EXPECT_LE(text.y + text.height, height) << text.text;
        for (const std::string& path : machinePaths) EXPECT_EQ(text.text.find(path), std::string::npos) << text.text;
      }
      const auto panel = Element("panel");
      ASSERT_TRUE(panel);
      ASSERT_TRUE(Inside(panel->borderBox, width, height));
      for (const auto& row : panel->children) {
        EXPECT_GE(row->borderBox.y, panel->contentBox.y) << row->id;
        EXPECT_LE(row->borderBox.y + row->borderBox.height, panel->contentBox.y + panel->contentBox.height)
            << row->id;
        if (row->id.rfind("problem:", 0) != 0) continue;
        std::string joined;
        for (const auto& line : row->children) {
          EXPECT_TRUE(Inside(line->borderBox, width, height)) << line->text;
          // Drawn as one string, so the drawing broke it no further.
          const bool drawn = std::any_of(canvas->texts.begin(), canvas->texts.end(),
                                         [&](const TappedCanvas::Text& text) { return text.text == line->text; });
          EXPECT_TRUE(drawn) << line->text;
          joined += line->text;
        }
        const auto problem = expected.find(WithoutSpaces(joined));
        ASSERT_NE(problem, expected.end()) << joined;
        shown.emplace(problem->second, page);
      }
      Press(platform::vk::PageDown);
    }
    EXPECT_EQ(shown.size(), expected.size());
  }

  GameHarness harness;
  TappedCanvas* canvas = nullptr;
  std::unique_ptr<WindowProcedure> procedure;
};

TEST_P(MenuProblems, EachOfTenProblemsIsShownWholeInsideTheWindowWithPathsFromTheGameFolder) {
  const auto [width, height] = GetParam();
  Start(width, height);
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  ExpectEachProblemWholeInside(width, height);

  // Another list takes the panel; the Problems button, out of the other
  // buttons' way, brings them back from the first.
  ClickOn("load_world");
  EXPECT_FALSE(ListsProblems());
  const GUI::Rect& button = Element("problems")->borderBox;
  EXPECT_TRUE(Inside(button, width, height));
  EXPECT_GE(button.y, Element("settings_problem")->borderBox.y + Element("settings_problem")->borderBox.height);
  ClickOn("problems");
  EXPECT_TRUE(ListsProblems());
}

// A window made smaller after the list was shown: the page is made again.
TEST_P(MenuProblems, StayWholeInsideAWindowMadeSmaller) {
  const auto [width, height] = GetParam();
  Start(2560, 1440);
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  harness.window.SetClientSize(width, height);
  harness.game->OnWindowSizeChanged(harness.window, width, height);
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  ExpectEachProblemWholeInside(width, height);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MenuProblems,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
