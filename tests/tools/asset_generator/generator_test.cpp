/*
 * Checks the asset files in the project's data folder against the generator and the readers. The
 * first test runs the generator into a scratch folder and compares both folders by file name and
 * by bytes, so a change in the generator's output passes only once the shipped files are
 * regenerated too. The other two decode shipped textures and fonts without running the generator,
 * and check sizes, a few pixels and some glyph metrics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/gfxkit/dds_reader.h"
#include "platform/gfxkit/sprite_font_data.h"
#include "tests/support/scratch_folder.h"
#include "tools/asset_generator/font_generator.h"
#include "tools/asset_generator/generator.h"

namespace asset_generator {
namespace {

const std::filesystem::path kShipped = std::filesystem::path(PROJECT_DATA_DIR) / "Assets";
const std::filesystem::path kFont = std::filesystem::path(PROJECT_DATA_DIR) / "Fonts" / "DejaVuSansCondensed-Bold.ttf";

// Goes through a string, so a char that is negative where char is signed wraps back to its byte
// value: -1 becomes 255.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) {
  std::string text = test_support::ReadFileBytes(file);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(AssetGenerator, RegeneratesTheShippedFilesByteForByte) {
  test_support::ScratchFolder scratch;
  GenerateAssets(scratch.Path(), kFont);
  for (const std::string& name : GeneratedFileNames()) {
    ASSERT_TRUE(std::filesystem::exists(kShipped / name)) << name << " is not shipped: run the generator";
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(test_support::ReadFileBytes(scratch / name) == test_support::ReadFileBytes(kShipped / name))
        << name << " differs from what the generator makes: run it and commit the result";
  }
  // Nothing generated is left behind, neither here nor shipped without a maker.
  std::vector<std::string> names = GeneratedFileNames();
  std::set<std::string> expected(names.begin(), names.end());
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
    EXPECT_TRUE(expected.count(entry.path().filename().string())) << entry.path();
  }
  // Other file types may lie here without a maker; only these four extensions must come from the
  // generator.
  for (const auto& entry : std::filesystem::directory_iterator(kShipped)) {
    std::string extension = entry.path().extension().string();
    if (extension == ".frag" || extension == ".vert" || extension == ".DDS" || extension == ".spritefont") {
      EXPECT_TRUE(expected.count(entry.path().filename().string())) << entry.path() << " has no generator";
    }
  }
}

TEST(AssetGenerator, ShippedTexturesDecodeWithFullMipChains) {
  for (const char* name : {"dirt", "grass", "stone", "snow", "water", "wood", "test"}) {
    auto image = platform::gfx::DecodeDDS(Bytes(kShipped / (std::string(name) + ".DDS")), name);
    EXPECT_EQ(image.width, 64) << name;
    // A full chain halves 64 down to 1: 64, 32, 16, 8, 4, 2, 1 are seven levels.
    EXPECT_EQ(image.levels.size(), 7u) << name;
  }
  // The block-compressed test pattern: magenta top-left square, white beside it.
  auto test = platform::gfx::DecodeDDS(Bytes(kShipped / "test.DDS"), "test.DDS");
  const auto& top = test.levels[0];
  EXPECT_EQ(std::vector<int>(top.begin(), top.begin() + 4), (std::vector<int>{255, 0, 255, 255}));
  // Each pixel takes four bytes, so byte 80 starts the pixel at x = 20 of the top row.
  std::size_t beside = 20 * 4;
  EXPECT_EQ(std::vector<int>(top.begin() + beside, top.begin() + beside + 4), (std::vector<int>{255, 255, 255, 255}));
  auto mask = platform::gfx::DecodeDDS(Bytes(kShipped / "mask.DDS"), "mask.DDS");
  EXPECT_TRUE(std::all_of(mask.levels[0].begin(), mask.levels[0].end(), [](std::uint8_t b) { return b == 255; }));
}

TEST(AssetGenerator, ShippedFontsHoldPrintableWindows1252AndGrowWithSize) {
  auto characters = PrintableWindows1252();
  // Windows-1252 has 95 printable characters from 0x20 to 0x7E, 27 assigned between 0x80 and 0x9F,
  // and 96 from 0xA0 to 0xFF.
  EXPECT_EQ(characters.size(), 95u + 27u + 96u);
  // The binary search below relies on this order.
  EXPECT_TRUE(std::is_sorted(characters.begin(), characters.end()));
  EXPECT_TRUE(std::binary_search(characters.begin(), characters.end(), 0x20AC));  // the euro sign at 0x80
  auto small = platform::gfx::ReadSpriteFontData(Bytes(kShipped / "impact_16.spritefont"), "impact_16");
  auto large = platform::gfx::ReadSpriteFontData(Bytes(kShipped / "Impact_32.spritefont"), "Impact_32");
  ASSERT_EQ(small.glyphs.size(), characters.size());
  EXPECT_EQ(small.defaultCharacter, static_cast<std::uint32_t>('?'));
  EXPECT_GE(small.lineSpacing, 16);
  EXPECT_NEAR(large.lineSpacing / small.lineSpacing, 2, 0.2);
  // A character without a glyph gives -1, so a missing space fails the last check instead of
  // passing unnoticed.
  auto advance = [](const platform::gfx::SpriteFontData& font, std::uint32_t c) {
    for (const auto& glyph : font.glyphs)
      if (glyph.character == c) return glyph.xAdvance;
    return -1.0f;
  };
  EXPECT_GT(advance(small, 'W'), advance(small, 'i'));
  EXPECT_GT(advance(small, ' '), 0);
}

}  // namespace
}  // namespace asset_generator
