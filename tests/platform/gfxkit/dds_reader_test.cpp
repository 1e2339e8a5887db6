/*
 * Builds DDS files byte by byte in memory and checks the RGBA pixels the decoder makes of them,
 * and the errors it raises for files it refuses. The block tests hand 8 or 16 bytes straight to
 * the block decoders. The file tests start from a header made by Header, append pixel data and go
 * through DecodeDDS. The last test writes such a file to a scratch folder and loads it through the
 * null device. One red and blue block serves most of the compressed cases, so the same few colours
 * come back as expected values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/dds_reader.h"
#include "tests/support/scratch_folder.h"

namespace platform::gfx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<int, 4>;

// Stores the value low byte first, as DDS fields are: 0x1007 becomes 07 10 00 00. There is no
// bounds check, so offset + 3 must lie inside the vector.
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The first letter lands in the lowest byte, so after Put32 the letters stand in the file in
// reading order. The text needs at least four characters.
std::uint32_t Code(const char* text) {
  return std::uint32_t(text[0]) | std::uint32_t(text[1]) << 8 | std::uint32_t(text[2]) << 16 |
         std::uint32_t(text[3]) << 24;
}

// A header (magic included) for a 2-D texture; pixel format fields by argument.
Bytes Header(int width, int height, int mips, std::uint32_t pixelFlags, std::uint32_t fourCC, int bits = 0,
             std::array<std::uint32_t, 4> masks = {}) {
  Bytes bytes(128, 0);
  // Written low byte first, this puts the letters "DDS " at the start.
  Put32(bytes, 0, 0x20534444);
  // The header's own size leaves out the four magic bytes: 4 + 124 gives the 128 bytes allocated.
  Put32(bytes, 4, 124);
  // 0x1007 marks caps, height, width and pixel format as present; 0x20000 adds the mip count when
  // there is more than one level.
  Put32(bytes, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
  // DDS stores the height before the width, the reverse of this function's arguments.
  Put32(bytes, 12, static_cast<std::uint32_t>(height));
  Put32(bytes, 16, static_cast<std::uint32_t>(width));
  Put32(bytes, 28, static_cast<std::uint32_t>(mips));
  Put32(bytes, 76, 32);
  Put32(bytes, 80, pixelFlags);
  Put32(bytes, 84, fourCC);
  Put32(bytes, 88, static_cast<std::uint32_t>(bits));
  // Red, green, blue and alpha masks go to offsets 92, 96, 100 and 104.
  for (int i = 0; i < 4; ++i) Put32(bytes, 92 + 4 * i, masks[i]);
  Put32(bytes, 108, 0x1000);
  return bytes;
}

Rgba PixelOf(const DecodedImage& image, int level, int x, int y) {
  // Halves the width once per level but never below 1: a picture 5 wide has levels of 5, 2, 1 and
  // 1. Rows are read as tightly packed, 4 bytes a pixel.
  int width = std::max(1, image.width >> level);
  const std::uint8_t* p = image.levels[level].data() + (std::size_t(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Red (0xF800) and blue (0x001F) end points; pixel indices 0, 1, 2, 3 in the first row.
const std::uint8_t kRedBlueBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};

TEST(DdsBlocks, BC1InterpolatesFourColoursOrThreeAndTransparentBlack) {
  std::uint8_t rgba[64];
  DecodeBC1Block(kRedBlueBlock, rgba);
  EXPECT_EQ((Rgba{rgba[0], rgba[1], rgba[2], rgba[3]}), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ((Rgba{rgba[4], rgba[5], rgba[6], rgba[7]}), (Rgba{0, 0, 255, 255}));
  // 0xF800 is above 0x001F, so the block has four colours. The index byte 0xE4 is 11 10 01 00 in
  // bits and is read from the low end, giving 0, 1, 2, 3. Index 2 is two thirds red: 2 * 255 / 3 =
  // 170, with 85 of blue.
  EXPECT_EQ((Rgba{rgba[8], rgba[9], rgba[10], rgba[11]}), (Rgba{170, 0, 85, 255}));
  EXPECT_EQ((Rgba{rgba[12], rgba[13], rgba[14], rgba[15]}), (Rgba{85, 0, 170, 255}));
  EXPECT_EQ(rgba[16 + 3], 255);  // the second row uses index 0

  // Swapped end points (first not above second): midpoint and transparent black.
  const std::uint8_t threeColours[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  DecodeBC1Block(threeColours, rgba);
  // With 0x001F first there are three colours: index 2 is the midpoint, 255 / 2 cut to 127, and
  // index 3 has zero alpha too.
  EXPECT_EQ((Rgba{rgba[8], rgba[9], rgba[10], rgba[11]}), (Rgba{127, 0, 127, 255}));
  EXPECT_EQ((Rgba{rgba[12], rgba[13], rgba[14], rgba[15]}), (Rgba{0, 0, 0, 0}));
}

TEST(DdsBlocks, BC2AndBC3CarryAlpha) {
  std::uint8_t block[16] = {};
  block[0] = 0xF0;  // pixel 0 alpha 0, pixel 1 alpha 15
  // The colours follow the eight alpha bytes, in BC2 and BC3 alike.
  std::copy(kRedBlueBlock, kRedBlueBlock + 8, block + 8);
  std::uint8_t rgba[64];
  DecodeBC2Block(block, rgba);
  EXPECT_EQ(rgba[3], 0);
  // Four bits of alpha widen to eight: 15 * 17 = 255.
  EXPECT_EQ(rgba[7], 255);
  EXPECT_EQ(rgba[4 + 2], 255);

  // Alpha end points 255 and 0 with indices 0, 1, 2, 7 for the first four pixels.
  std::uint8_t bc3[16] = {255, 0};
  // Three bits a pixel, first pixel lowest: 8 + 128 + 3584 = 0xE88, stored as 88 0E and four zero
  // bytes.
  std::uint64_t indices = 0 | 1u << 3 | 2u << 6 | 7u << 9;
  for (int i = 0; i < 6; ++i) bc3[2 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
  std::copy(kRedBlueBlock, kRedBlueBlock + 8, bc3 + 8);
  DecodeBC3Block(bc3, rgba);
  EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(rgba[7], 0);
  // The first end point is the greater, so six steps lie between them. Index 2 is 1530 / 7, cut to
  // 218; index 7 is 255 / 7, cut to 36.
  EXPECT_EQ(rgba[11], (6 * 255) / 7);
  EXPECT_EQ(rgba[15], (1 * 255) / 7);
}

TEST(DdsFiles, UncompressedByMasksWithMips) {
  // 2x1 BGRA, then 1x1.
  Bytes bytes = Header(2, 1, 2, 0x41, 0, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
  // The red mask picks the third byte of a pixel, so 30 20 10 80 reads as red 10, green 20, blue
  // 30, alpha 80. The first eight bytes are level 0, the last four level 1.
  for (std::uint8_t b : {0x30, 0x20, 0x10, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}) bytes.push_back(b);
  DecodedImage image = DecodeDDS(bytes, "masks.DDS");
  ASSERT_EQ(image.levels.size(), 2u);
  EXPECT_EQ(PixelOf(image, 0, 0, 0), (Rgba{0x10, 0x20, 0x30, 0x80}));
  EXPECT_EQ(PixelOf(image, 0, 1, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelOf(image, 1, 0, 0), (Rgba{0x03, 0x02, 0x01, 0x04}));

  // 24-bit BGR without alpha: opaque.
  Bytes rgb = Header(1, 1, 1, 0x40, 0, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0});
  for (std::uint8_t b : {0x0A, 0x0B, 0x0C}) rgb.push_back(b);
  EXPECT_EQ(PixelOf(DecodeDDS(rgb, "rgb.DDS"), 0, 0, 0), (Rgba{0x0C, 0x0B, 0x0A, 255}));
}

TEST(DdsFiles, CompressedEdgesAndTheExtendedHeader) {
  // 5x3 in BC1 needs 2x1 blocks; the second block is cut to one column.
  Bytes bytes = Header(5, 3, 1, 0x4, Code("DXT1"));
  for (int block = 0; block < 2; ++block) bytes.insert(bytes.end(), kRedBlueBlock, kRedBlueBlock + 8);
  DecodedImage image = DecodeDDS(bytes, "edge.DDS");
  // The decoded level is cut to the picture, 60 bytes, not left at the 8x4 pixels the two blocks
  // cover.
  EXPECT_EQ(image.levels[0].size(), 5u * 3 * 4);
  // Column 4 is the first column of the second block, so it has index 0 again, red.
  EXPECT_EQ(PixelOf(image, 0, 4, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelOf(image, 0, 1, 0), (Rgba{0, 0, 255, 255}));

  Bytes extended = Header(4, 4, 1, 0x4, Code("DX10"));
  // The extended header is five 32-bit fields between the ordinary header and the pixels.
  Bytes dx10(20, 0);
  Put32(dx10, 0, 71);  // BC1
  Put32(dx10, 4, 3);   // 2-D
  Put32(dx10, 12, 1);  // one element
  extended.insert(extended.end(), dx10.begin(), dx10.end());
  extended.insert(extended.end(), kRedBlueBlock, kRedBlueBlock + 8);
  EXPECT_EQ(PixelOf(DecodeDDS(extended, "dx10.DDS"), 0, 2, 0), (Rgba{170, 0, 85, 255}));
}

TEST(DdsFiles, BadFilesAreErrorsNamingTheFile) {
  Bytes cube = Header(4, 4, 1, 0x4, Code("DXT1"));
  // Offset 112 holds the second caps field: 0x200 marks a cube map and 0xFC00 its six faces.
  Put32(cube, 112, 0x200 | 0xFC00);
  Bytes cut = Header(8, 8, 1, 0x4, Code("DXT5"));
  // 8x8 in DXT5 is 2x2 blocks of 16 bytes, 64 in all; one byte is held back.
  cut.resize(cut.size() + 16 * 4 - 1);
  Bytes tooManyMips = Header(4, 4, 4, 0x4, Code("DXT1"));
  // A 4x4 picture has three levels (4, 2, 1), so a count of 4 is one too many. Four blocks would
  // take 32 bytes; 64 are given so that the mip count, not a lack of data, is the error.
  tooManyMips.resize(tooManyMips.size() + 64);
  Bytes huge = Header(100000, 4, 1, 0x4, Code("DXT1"));
  Bytes unknown = Header(4, 4, 1, 0x4, Code("ATI2"));
  Bytes badMagic = Header(4, 4, 1, 0x4, Code("DXT1"));
  badMagic[0] = 'X';
  struct Case {
    Bytes bytes;
    const char* message;
  };
  // 60 bytes are less than a header, and the length is reported before the magic.
  const Case cases[] = {{Bytes(60, 0), "End of file"},
                        {badMagic, "not a DDS file"},
                        {cube, "cube maps"},
                        {cut, "End of file: the pixels need 64 bytes, 63 are present"},
                        {tooManyMips, "mip count 4"},
                        {huge, "unsupported size"},
                        {unknown, "unsupported compression"}};
  for (const Case& c : cases) {
    try {
      DecodeDDS(c.bytes, "Assets/bad.DDS");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& error) {
      std::string message = error.what();
      // rfind from position 0 tests for a prefix: the message must begin with the name that was
      // passed in.
      EXPECT_EQ(message.rfind("Assets/bad.DDS: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

TEST(DdsFiles, FileLoadsAsATextureWithItsMips) {
  const test_support::ScratchFolder scratch;
  const std::filesystem::path& folder = scratch.Path();
  Bytes bytes = Header(4, 4, 3, 0x4, Code("DXT1"));
  // Levels of 4x4, 2x2 and 1x1 take one whole block each, 24 bytes together.
  for (int block = 0; block < 3; ++block) bytes.insert(bytes.end(), kRedBlueBlock, kRedBlueBlock + 8);
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the loader opens the file.
  std::ofstream(folder / "red.DDS", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto device = CreateNullDevice();
  LoadedTexture texture = CreateDDSTextureFromFile(*device, folder / "red.DDS");
  EXPECT_EQ(texture.resource->Desc().mipLevels, 3);
  EXPECT_EQ(texture.view->Texture(), texture.resource);
  EXPECT_THROW(CreateDDSTextureFromFile(*device, folder / "missing.DDS"), std::runtime_error);
}

}  // namespace
}  // namespace platform::gfx
