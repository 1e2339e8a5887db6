// Model sources the start-up cannot use: the main menu lists every problem
// inside the window, a page at a time like its other lists, whole where it
// fits a page and in parts where it is taller, its paths as a player finds
// them from the game's folder; the keys, the wheel and the page line page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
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

// A folder name of about `length` characters, with spaces, as model packs
// name theirs.
std::string LongFolderName(int length, char tag) {
  std::string name;
  while (static_cast<int>(name.size()) < length) name += std::string("harbour scenery ") + tag + " ";
  name.resize(static_cast<std::size_t>(length));
  if (name.back() == ' ') name.back() = tag;
  return name;
}

// A texture that is nowhere on the machine, `folders` long folders deep.
fs::path MissingTexture(int folders, const std::string& file) {
  fs::path path = "/nonexistent/home/player/Downloads/model packs";
  for (int i = 0; i < folders; ++i) path /= LongFolderName(60, static_cast<char>('a' + i));
  return path / file;
}

// The id of the problem a row shows ("problem:<n>" or, for a later part,
// "problem:<n>:<part>") and which part it is; none for other rows.
std::optional<std::pair<std::string, int>> ProblemPart(const std::string& id) {
  if (id.rfind("problem:", 0) != 0) return std::nullopt;
  const std::size_t colon = id.find(':', 8);
  if (colon == std::string::npos) return std::pair{id, 1};
  return std::pair{id.substr(0, colon), std::stoi(id.substr(colon + 1))};
}

// A game whose models folder holds sources it cannot use, its GUI drawn
// through a canvas that keeps what was drawn where.
class ProblemMenu : public ::testing::Test {
 protected:
  // One page as shown: its rows' ids in order, and the page line's text
  // (empty when the whole list fits).
  struct Page {
    std::vector<std::string> rows;
    std::string line;
  };

  ProblemMenu() : harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})") {
    const fs::path data = PROJECT_DATA_DIR;
    fs::copy(data / "Lua", game() / "Lua", fs::copy_options::recursive);
    fs::copy(data / "Assets", game() / "Assets", fs::copy_options::recursive);
    harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
    };
  }

  const fs::path& game() const { return harness.folder.path(); }
  fs::path models() const { return game() / "Assets" / "Models"; }

  // A drawing of lines only: nodes without any mesh.
  void AddLinesOnly(const std::string& name) {
    fs::copy_file(fs::path(TEST_SOURCE_DIR) / "../data/converter/columns.zev", models() / (name + ".zev"));
  }
  // Not a model file at all.
  void AddNotes(const std::string& name) {
    harness.folder.Write("Assets/Models/" + name + ".zev", "notes, not a model\n");
  }
  // A quad whose material's texture is not where the source says.
  void AddTextureNotFound(const std::string& name, const fs::path& texture) {
    EXPECT_TRUE(converter_test::WriteTexturedQuad((models() / (name + ".zev")).string(), name, ZevDouble3(1, 1, 1),
                                                  texture.string()));
  }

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

  void Wheel(int delta) {
    const GUI::Rect& box = Element("panel")->borderBox;
    const int x = box.x + box.width / 2, y = box.y + box.height / 2;
    procedure->Handle(harness.window, platform::MakeMouseMessage(platform::MessageKind::MouseMove, x, y));
    harness.Frame(1.0 / 60.0);
    procedure->Handle(harness.window, platform::MakeWheelMessage(delta, x, y));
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

  bool Drawn(const std::string& text) const {
    return std::any_of(canvas->texts.begin(), canvas->texts.end(),
                       [&](const TappedCanvas::Text& drawn) { return drawn.text == text; });
  }

  // The page shown now, checked: every drawn string inside the window and
  // free of this machine's paths, every row inside the panel, each line of
  // a problem and the page line drawn as one string (the drawing broke
  // none of them further). The lines of each problem part go to `parts`.
  Page CheckedPage(int width, int height, std::map<std::string, std::map<int, std::string>>& parts) {
    const std::vector<std::string> machinePaths = {game().string(), fs::weakly_canonical(game()).string()};
    for (const TappedCanvas::Text& text : canvas->texts) {
      EXPECT_GE(text.x, 0) << text.text;
      EXPECT_GE(text.y, 0) << text.text;
      EXPECT_LE(text.x + text.width, width) << text.text;
      EXPECT_LE(text.y + text.height, height) << text.text;
      for (const std::string& path : machinePaths) EXPECT_EQ(text.text.find(path), std::string::npos) << text.text;
    }
    Page page;
    const auto panel = Element("panel");
    if (!panel) {
      ADD_FAILURE() << "no panel";
      return page;
    }
    EXPECT_TRUE(Inside(panel->borderBox, width, height));
    for (const auto& row : panel->children) {
      EXPECT_GE(row->borderBox.y, panel->contentBox.y) << row->id;
      EXPECT_LE(row->borderBox.y + row->borderBox.height, panel->contentBox.y + panel->contentBox.height)
          << row->id;
      if (row->id == "panel_more") {
        page.line = row->text;
        EXPECT_TRUE(Drawn(row->text)) << row->text;
        continue;
      }
      page.rows.push_back(row->id);
      const auto part = ProblemPart(row->id);
      if (!part) continue;
      std::string joined;
      for (const auto& line : row->children) {
        EXPECT_TRUE(Inside(line->borderBox, width, height)) << line->text;
        EXPECT_TRUE(Drawn(line->text)) << line->text;
        joined += line->text;
      }
      parts[part->first][part->second] = joined;
    }
    const auto button = Element("problems");
    EXPECT_TRUE(button && Inside(button->borderBox, width, height));
    return page;
  }

  // Pages through the list with Page Down until it stays: every problem
  // the game found is read on the pages, whole or in parts in order, no
  // page line but the last offers no Page Down; then the other keys and the
  // wheel move through the same pages. Returns the pages.
  std::vector<Page> ExpectEveryProblemReadInside(int width, int height, std::size_t count) {
    // What the game found, as the log has it: with this machine's paths.
    const std::vector<std::string> found = AssetManager::Instance()->GetModelSourceProblems();
    EXPECT_EQ(found.size(), count);
    std::map<std::string, std::string> expected;  // without spaces, to the problem
    for (const std::string& problem : found) {
      const std::string relative = Replaced(problem, game().string() + "/", "");
      expected[WithoutSpaces(relative)] = relative;
    }
    const std::string counted = std::to_string(count) + (count == 1 ? " problem" : " problems");
    EXPECT_EQ(Element("status")->text, counted + " at start-up, listed on the right");
    EXPECT_EQ(Element("problems")->text, "Problems (" + std::to_string(count) + ")");

    std::map<std::string, std::map<int, std::string>> parts;  // problem row id, part, its text
    std::vector<Page> pages;
    for (int turn = 0; turn < 60; ++turn) {
      SCOPED_TRACE("page " + std::to_string(turn));
      Page page = CheckedPage(width, height, parts);
      // Page Down on the last page leaves it.
      if (!pages.empty() && page.rows == pages.back().rows) break;
      pages.push_back(page);
      Press(platform::vk::PageDown);
    }
    std::map<std::string, std::string> shown;
    for (const auto& [id, pieces] : parts) {
      std::string joined;
      int next = 1;
      for (const auto& [part, text] : pieces) {
        EXPECT_EQ(part, next++) << id << " lost a part";
        joined += text;
      }
      const auto problem = expected.find(WithoutSpaces(joined));
      EXPECT_NE(problem, expected.end()) << id << ": " << joined;
      if (problem != expected.end()) shown.emplace(problem->second, id);
    }
    EXPECT_EQ(shown.size(), expected.size());
    if (pages.empty()) return pages;

    // The page line says where the list stands and offers only the keys
    // that lead somewhere.
    if (pages.size() == 1) {
      EXPECT_EQ(pages.front().line, "");
    }
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
      EXPECT_NE(pages[i].line.find("Page Down"), std::string::npos) << pages[i].line;
    }
    if (pages.size() > 1) {
      EXPECT_EQ(pages.back().line.find("Page Down"), std::string::npos) << pages.back().line;
      EXPECT_NE(pages.back().line.find("Page Up"), std::string::npos) << pages.back().line;
      EXPECT_NE(pages.back().line.find(" of " + std::to_string(count) + ":"), std::string::npos)
          << pages.back().line;
      ExpectTheKeysPage(pages);
    }
    return pages;
  }

  std::vector<std::string> ShownRows() {
    std::vector<std::string> rows;
    for (const auto& row : Element("panel")->children) {
      if (row->id != "panel_more") rows.push_back(row->id);
    }
    return rows;
  }

  // From the last page: Home, End, Page Up, Down, Up and the wheel show
  // the pages and entries Page Down went through.
  void ExpectTheKeysPage(const std::vector<Page>& pages) {
    std::vector<std::string> order;  // every row, in the order paged
    for (const Page& page : pages) {
      for (const std::string& id : page.rows) {
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
      }
    }
    const auto at = [&](const std::string& id) {
      return static_cast<std::size_t>(std::find(order.begin(), order.end(), id) - order.begin());
    };
    const std::size_t lastFirst = at(pages.back().rows.front());

    // Page Up shows a page up to the entry just before the last page.
    Press(platform::vk::PageUp);
    const std::vector<std::string> before = ShownRows();
    ASSERT_FALSE(before.empty());
    EXPECT_LT(at(before.front()), lastFirst);
    EXPECT_GE(at(before.back()) + 1, lastFirst);
    Press(platform::vk::Home);
    EXPECT_EQ(ShownRows(), pages.front().rows);
    Press(platform::vk::End);
    EXPECT_EQ(ShownRows(), pages.back().rows);
    Press(platform::vk::Home);
    Press(platform::vk::Down);
    EXPECT_EQ(ShownRows().front(), order[1]);
    Press(platform::vk::Up);
    EXPECT_EQ(ShownRows().front(), order[0]);
    // A notch towards the player goes three entries down, one away back.
    Wheel(-120);
    EXPECT_EQ(ShownRows().front(), order[std::min<std::size_t>(3, lastFirst)]);
    Wheel(120);
    EXPECT_EQ(ShownRows(), pages.front().rows);
    // The page line turns the page too.
    ClickOn("panel_more");
    EXPECT_EQ(ShownRows(), pages[1].rows);
  }

  GameHarness harness;
  TappedCanvas* canvas = nullptr;
  std::unique_ptr<WindowProcedure> procedure;
};

class MenuProblems : public ProblemMenu, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  MenuProblems() {
    for (int i = 1; i <= 4; ++i) {
      AddLinesOnly("columns_" + std::to_string(i));
      if (i <= 3) AddNotes("notes_" + std::to_string(i));
    }
    // Textures in a folder of the game's that holds none of them.
    fs::create_directories(game() / "outside");
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "crate_" + std::to_string(i);
      AddTextureNotFound(name, game() / "outside" / (name + ".png"));
    }
  }
};

TEST_P(MenuProblems, EachOfTenProblemsIsShownWholeInsideTheWindowWithPathsFromTheGameFolder) {
  const auto [width, height] = GetParam();
  Start(width, height);
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  const std::vector<Page> pages = ExpectEveryProblemReadInside(width, height, 10);
  // None of these is taller than a page: each is shown whole.
  for (const Page& page : pages) {
    for (const std::string& id : page.rows) EXPECT_EQ(ProblemPart(id)->second, 1) << id;
  }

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
  ExpectEveryProblemReadInside(width, height, 10);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MenuProblems,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// Lists whose entries are long: textures named by long paths, as the
// converter writes them.
enum class ProblemSet {
  // Nine problem models, three of them textures not found in deep folders.
  kNineModels,
  // One texture not found: a single entry of many lines.
  kOneTexture,
  // A texture whose path is so long its entry is taller than a page, between two short ones.
  kTallerThanAPage,
};

class ProblemLists : public ProblemMenu,
                     public ::testing::WithParamInterface<std::tuple<ProblemSet, std::pair<int, int>>> {
 protected:
  ProblemLists() {
    switch (std::get<0>(GetParam())) {
      case ProblemSet::kNineModels:
        for (int i = 1; i <= 3; ++i) {
          const std::string n = std::to_string(i);
          AddLinesOnly("columns_" + n);
          AddNotes("notes_" + n);
          AddTextureNotFound("harbour_water_" + n, MissingTexture(2, "water_surface_normal_map_" + n + ".png"));
        }
        count = 9;
        break;
      case ProblemSet::kOneTexture:
        AddTextureNotFound("harbour_water", MissingTexture(3, "water_surface_normal_map.png"));
        count = 1;
        break;
      case ProblemSet::kTallerThanAPage:
        AddNotes("a_notes");
        AddTextureNotFound("harbour_water", MissingTexture(30, "water_surface_normal_map.png"));
        AddNotes("z_notes");
        count = 3;
        break;
    }
  }

  std::size_t count = 0;
};

TEST_P(ProblemLists, EveryProblemIsReadInsideTheWindowAndTheKeysPage) {
  const auto [set, size] = GetParam();
  const auto [width, height] = size;
  Start(width, height);
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  const std::vector<Page> pages = ExpectEveryProblemReadInside(width, height, count);
  if (set == ProblemSet::kTallerThanAPage) {
    // The long entry came in parts, one page each.
    bool parted = false;
    for (const Page& page : pages) {
      for (const std::string& id : page.rows) parted = parted || ProblemPart(id)->second > 1;
    }
    EXPECT_TRUE(parted);
  }
}

std::string ProblemListName(const ::testing::TestParamInfo<ProblemLists::ParamType>& info) {
  static const char* const kNames[] = {"NineModels", "OneTexture", "TallerThanAPage"};
  const auto [width, height] = std::get<1>(info.param);
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) + "_" + std::to_string(width) + "x" +
         std::to_string(height);
}

INSTANTIATE_TEST_SUITE_P(LongEntries, ProblemLists,
                         ::testing::Combine(::testing::Values(ProblemSet::kNineModels, ProblemSet::kOneTexture,
                                                              ProblemSet::kTallerThanAPage),
                                            ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080})),
                         ProblemListName);

}  // namespace
