/*
 * Checks what the GUI drawing step puts on a canvas for given styles, slots and texts. The fixture
 * makes elements from style declarations, and its Draw computes styles, lays out and renders them,
 * while a recording canvas notes each sprite's name, rectangles, colour and depth. The tests then
 * compare those notes with numbers worked out by hand. Sprites pile up from one draw to the next,
 * so a test that draws again clears the list first.
 */
#include <gtest/gtest.h>

#include "gui/gui_drawing.h"
#include "gui/layout.h"
#include "gui/style_values.h"
#include "tests/gui/recording_canvas.h"

namespace {

class Drawing : public ::testing::Test {
 protected:
  // The style is assigned straight to the field, so the dirty flag is raised by hand for the style
  // pass to take it up. The slot matters for a root; children pass an empty one and get their
  // place from layout.
  std::shared_ptr<GUI::GuiElement> Element(GUI::Declarations declarations, GUI::Rect slot) {
    auto element = std::make_shared<GUI::GuiElement>();
    element->ownStyle = GUI::Style::FromDeclarations(declarations);
    element->dirty = true;
    element->slot = slot;
    return element;
  }
  // The order is fixed: layout works from the computed styles, and rendering from the places that
  // layout has set.
  void Draw(GUI::GuiElement& root) {
    GUI::ComputeStyles(root);
    GUI::LayoutElement(root);
    drawing.Render(root);
  }

  // Members are constructed in the order of declaration. The canvas refers to assets, and drawing
  // refers to the three before it, so it has to stay last.
  RecordingAssets assets;
  RecordingCanvas canvas{assets};
  GUI::SpriteAtlases atlases;
  GUI::GuiDrawing drawing{canvas, assets, atlases};
};

TEST_F(Drawing, ImageFitsByDefaultAndCoversWithCover) {
  assets.AddTexture("wide", 200, 100);
  // Fitting takes the smaller ratio: 100/200 = 0.5 against 100/100 = 1, so the 200 × 100 texture
  // is drawn at 100 × 50.
  auto fit = Element({{"background", "wide"}, {"background-position", "top-left"}}, {0, 0, 100, 100});
  Draw(*fit);
  ASSERT_EQ(canvas.sprites.size(), 1u);
  EXPECT_EQ(canvas.sprites[0].what, "wide");
  EXPECT_EQ(canvas.sprites[0].destination.right - canvas.sprites[0].destination.left, 100);
  EXPECT_EQ(canvas.sprites[0].destination.bottom - canvas.sprites[0].destination.top, 50);

  canvas.sprites.clear();
  // Covering takes the larger ratio, 1, so the picture stays 200 wide and starts at (100 - 200) /
  // 2 = -50. The scissor, still the size of the slot, cuts off the 50 pixels on either side.
  auto cover = Element({{"background", "wide"}, {"background-size", "cover"}}, {0, 0, 100, 100});
  Draw(*cover);
  ASSERT_EQ(canvas.sprites.size(), 1u);
  const auto& d = canvas.sprites[0].destination;
  EXPECT_EQ(d.right - d.left, 200);
  EXPECT_EQ(d.bottom - d.top, 100);
  EXPECT_EQ(d.left, -50);  // centred
  EXPECT_EQ(canvas.scissor, (GUI::Rect{0, 0, 100, 100}));
}

TEST_F(Drawing, SpriteWithEmptyAtlasTableHasAZeroSource) {
  assets.AddTexture("sheet", 10, 10);
  // The part after the colon names a sprite within the texture. With no atlas table to find it in,
  // a source rectangle is still passed, but it is zero and does not fall back to the whole
  // texture.
  auto element = Element({{"background", "sheet:icon"}}, {0, 0, 10, 10});
  Draw(*element);
  ASSERT_EQ(canvas.sprites.size(), 1u);
  EXPECT_TRUE(canvas.sprites[0].hasSource);
  EXPECT_EQ(canvas.sprites[0].source.right, 0);
}

TEST_F(Drawing, ColourRectangleUsesTheMaskAndNoColourDrawsNothing) {
  auto element = Element({{"background-color", "1 0 0"}, {"padding", "1px"}}, {0, 0, 10, 10});
  Draw(*element);
  ASSERT_EQ(canvas.sprites.size(), 1u);
  EXPECT_EQ(canvas.sprites[0].what, "mask");
  // The style gives three numbers; the missing alpha becomes 1.
  EXPECT_EQ(canvas.sprites[0].color, (GUI::Color{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(canvas.sprites[0].depth, 1.0f);

  canvas.sprites.clear();
  // The temporary shared pointer lives until the end of the full statement, so the element stays
  // valid for the whole of Draw.
  Draw(*Element({{"width", "3px"}}, {0, 0, 10, 10}));
  EXPECT_TRUE(canvas.sprites.empty());
}

TEST_F(Drawing, TextWithoutFontAsksForImpactAtItsSize) {
  auto element = Element({{"font-size", "20px"}}, {0, 0, 10, 10});
  element->text = "hello";
  Draw(*element);
  ASSERT_FALSE(assets.fontRequests.empty());
  EXPECT_EQ(assets.fontRequests[0], "Impact 20");
  EXPECT_EQ(element->fontSize, 20);
}

TEST_F(Drawing, BorderOfTwoPixelsGivesFourStrips) {
  auto element = Element({{"border", "2px"}, {"border-color", "0 0 1"}}, {0, 0, 10, 20});
  Draw(*element);
  ASSERT_EQ(canvas.sprites.size(), 4u);
  // The strips come in the order top, right, bottom, left. Each runs the full length of its side,
  // so they overlap at the corners; the right one starts at 10 - 2 = 8 and the bottom one at 20 -
  // 2 = 18.
  const platform::gfx::Rect expected[] = {{0, 0, 10, 2}, {8, 0, 10, 20}, {0, 18, 10, 20}, {0, 0, 2, 20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(canvas.sprites[i].destination.left, expected[i].left) << i;
    EXPECT_EQ(canvas.sprites[i].destination.top, expected[i].top) << i;
    EXPECT_EQ(canvas.sprites[i].destination.right, expected[i].right) << i;
    EXPECT_EQ(canvas.sprites[i].destination.bottom, expected[i].bottom) << i;
  }
  canvas.sprites.clear();
  Draw(*Element({{"border", "0px 1px"}, {"border-color", "0 0 1"}}, {0, 0, 10, 20}));
  EXPECT_EQ(canvas.sprites.size(), 3u);
}

TEST_F(Drawing, HiddenHidesTheSubtreeAndChildrenLieInFront) {
  auto root = Element({{"background-color", "1 1 1"}}, {0, 0, 100, 100});
  auto hidden = Element({{"visibility", "hidden"}, {"height", "10px"}, {"width", "10px"}}, {});
  // This child is not marked hidden itself, so it would show up as a third sprite if hiding
  // stopped at its parent.
  GUI::Attach(hidden, Element({{"background-color", "1 0 0"}, {"height", "5px"}, {"width", "5px"}}, {}));
  auto shown = Element({{"background-color", "0 1 0"}, {"height", "10px"}, {"width", "10px"}}, {});
  GUI::Attach(root, hidden);
  GUI::Attach(root, shown);
  Draw(*root);
  ASSERT_EQ(canvas.sprites.size(), 2u);
  EXPECT_EQ(canvas.sprites[1].color, (GUI::Color{0, 1, 0, 1}));
  EXPECT_EQ(canvas.sprites[1].destination.top, 10);  // layout still reserves the hidden element's space
  // A smaller depth lies nearer to the viewer, so the child covers the root.
  EXPECT_LT(canvas.sprites[1].depth, canvas.sprites[0].depth);
  // The whole tree is drawn in a single begin and end pair, not one pair per element.
  EXPECT_EQ(canvas.begins, 1);
  EXPECT_EQ(canvas.ends, 1);
}

// Every glyph 10 pixels wide, lines 20 apart.
std::shared_ptr<platform::gfx::SpriteFont> EvenFont(platform::gfx::Device& device) {
  platform::gfx::SpriteFontData data;
  for (char16_t c = 32; c < 127; ++c) data.glyphs.push_back({c, {0, 0, 8, 16}, 0, 0, 10});
  data.lineSpacing = 20;
  data.defaultCharacter = '?';
  data.atlasWidth = data.atlasHeight = 16;
  data.atlas.assign(16 * 16, 255);
  return std::make_shared<platform::gfx::SpriteFont>(device, std::move(data));
}

TEST_F(Drawing, TextWiderThanItsBoxBreaksAtSpacesIntoLinesThatFit) {
  assets.font = EvenFont(assets.device);
  struct Case {
    std::string text;
    int width;
  };
  // At ten pixels a character, a box of 95 holds nine: "four five" fits in 90, while "three four"
  // needs 100 and has to break. In the last case the middle word needs 240 pixels in a box of 60,
  // so it must stand alone on a line, uncut.
  const Case cases[] = {
      {"\"World 7\" is unfinished, its first save never completed: Saves/World 7/unfinished.txt", 320},
      {"short", 320},
      {"one two three four five six", 95},
      {"a muchlongerwordthanthebox b", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    canvas.sprites.clear();
    auto element = Element({{"font-size", "18px"}}, {0, 0, c.width, 400});
    element->text = c.text;
    Draw(*element);
    std::vector<RecordedSprite> lines;
    // Text is recorded as "text:" plus the line. Searching backwards from position 0 is a test for
    // that prefix, and substr(5) below removes it.
    for (const RecordedSprite& sprite : canvas.sprites)
      if (sprite.what.rfind("text:", 0) == 0) lines.push_back(sprite);
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string line = lines[i].what.substr(5);
      joined += (i == 0 ? "" : " ") + line;
      // Widening char by char is right here because the texts are plain ASCII.
      const float width = assets.font->MeasureString(std::u16string(line.begin(), line.end())).x;
      // Only a single word may be wider than the box.
      if (line.find(' ') != std::string::npos) { EXPECT_LE(width, static_cast<float>(c.width)) << line; }
      if (i > 0) { EXPECT_GT(lines[i].destination.top, lines[i - 1].destination.top) << line; }
    }
    // The blank at a break is dropped and put back by the join, so lost characters show up here,
    // and so does a word cut in two, which would gain a blank.
    EXPECT_EQ(joined, c.text);
    const bool fits = assets.font->MeasureString(std::u16string(c.text.begin(), c.text.end())).x <= c.width;
    // One line exactly when the whole text fits, which catches needless breaks as well as missing
    // ones.
    EXPECT_EQ(lines.size() == 1, fits);
  }
}

}  // namespace
