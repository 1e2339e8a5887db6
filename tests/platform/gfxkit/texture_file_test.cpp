// The picture files models bring (JPEG, PNG, TGA, BMP) become textures, from
// subfolders of the asset folder too; a material whose texture cannot be
// used is drawn without it.
#include "platform/gfxkit/texture_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/effect_factory.h"
#include "platform/gfxkit/jpeg_tables_check.h"
#include "tests/support/scratch_folder.h"

namespace platform::gfx {
namespace {

// Neither side is a power of two and the height is odd, so the mip chain has to round down: 5 / 2
// gives 2, and 3 / 2 gives 1.
constexpr int kWidth = 6, kHeight = 5;

// Left half red, right half blue, opaque.
std::vector<std::uint8_t> Pixels() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Columns 0 to 2 are red and 3 to 5 blue. With different colours at the two ends of the
      // picture, swapped channels or mirrored columns show up in the corner pixels.
      const bool left = x < kWidth / 2;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(left ? 255 : 0), 0, static_cast<std::uint8_t>(left ? 0 : 255), 255});
    }
  }
  return rgba;
}

// The encoder may hand over its output in several pieces, so this appends to the vector passed as
// context and does not replace what is there.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// Encodes the test picture in memory. A format name that is not listed leaves the result empty,
// which the decoding test checks for before it goes on.
std::vector<std::uint8_t> Encoded(const std::string& format) {
  const std::vector<std::uint8_t> rgba = Pixels();
  std::vector<std::uint8_t> out;
  if (format == "png") stbi_write_png_to_func(AppendBytes, &out, kWidth, kHeight, 4, rgba.data(), kWidth * 4);
  if (format == "bmp") stbi_write_bmp_to_func(AppendBytes, &out, kWidth, kHeight, 4, rgba.data());
  if (format == "tga") stbi_write_tga_to_func(AppendBytes, &out, kWidth, kHeight, 4, rgba.data());
  // The last argument is the quality; 100 keeps the JPEG loss small enough for the tolerance used
  // when the colours are compared.
  if (format == "jpg") stbi_write_jpg_to_func(AppendBytes, &out, kWidth, kHeight, 4, rgba.data(), 100);
  return out;
}

// Creates the parent folders first, because opening the file would fail without them. The stream
// is a temporary, so the file is flushed and closed when the statement ends and can be read at
// once.
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(TextureFile, EachPictureFormatDecodesWithItsMipChain) {
  for (const char* format : {"png", "bmp", "tga", "jpg"}) {
    SCOPED_TRACE(format);
    const std::vector<std::uint8_t> bytes = Encoded(format);
    ASSERT_FALSE(bytes.empty());
    // The name has no extension, so the format must be recognised from the bytes.
    const DecodedImage image = DecodePicture(bytes, "bark");
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    // 6x5, 3x2, 1x1.
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[0].size(), std::size_t{kWidth * kHeight * 4});
    EXPECT_EQ(image.levels[1].size(), std::size_t{3 * 2 * 4});
    EXPECT_EQ(image.levels[2].size(), 4u);
    // The top-left pixel red, the bottom-right blue (a JPEG within its loss).
    const std::vector<std::uint8_t>& top = image.levels[0];
    // The byte offset of the last pixel: 6 * 5 * 4 - 4 = 116.
    const std::size_t last = top.size() - 4;
    EXPECT_NEAR(top[0], 255, 24);
    EXPECT_NEAR(top[2], 0, 24);
    EXPECT_NEAR(top[last], 0, 24);
    EXPECT_NEAR(top[last + 2], 255, 24);
    // Alpha is compared exactly, for the JPEG too: that format stores no alpha, and the decoder
    // must fill in 255.
    EXPECT_EQ(top[3], 255);
  }
}

TEST(TextureFile, BytesThatAreNoPictureAreRefusedNamingTheFile) {
  const std::vector<std::uint8_t> png = Encoded("png");
  // Nothing at all, plain text, and a PNG cut in half. The last one starts with a valid signature,
  // so looking at the first bytes is not enough to refuse it.
  const std::vector<std::vector<std::uint8_t>> refused{
      {}, {'t', 'e', 'x', 't', '\n'}, std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)};
  for (const std::vector<std::uint8_t>& bytes : refused) {
    try {
      DecodePicture(bytes, "Textures/chair/bark.png");
      ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
    } catch (const std::runtime_error& error) {
      // The name is expected as it was passed in, folders included, at the very start of the
      // message.
      EXPECT_EQ(std::string(error.what()).rfind("Textures/chair/bark.png: ", 0), 0u) << error.what();
    }
  }
}

// A JPEG whose Huffman table counts more codes than the format allows made
// the decoder write past its table; it is refused before decoding.
TEST(TextureFile, AJpegTableOfMoreThan256CodesIsRefused) {
  const std::filesystem::path corpus = std::filesystem::path(TEST_SOURCE_DIR) / "../../../fuzz/corpus/texture_picture";
  // A file that cannot be opened reads as an empty vector, which the check for emptiness below
  // tells apart from a file that was refused.
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  // The second table's counts lie past the end of its segment.
  for (const char* bad : {"huffman_table_overflow.jpg", "huffman_table_past_its_segment.jpg"}) {
    SCOPED_TRACE(bad);
    const std::vector<std::uint8_t> overflowing = read(corpus / bad);
    ASSERT_FALSE(overflowing.empty());
    EXPECT_FALSE(JpegHuffmanTablesFit(overflowing));
    try {
      DecodePicture(overflowing, "bad.jpg");
      ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& error) {
      // The whole text is compared, so the refusal must come from the table check and not from
      // some later decoding error.
      EXPECT_STREQ(error.what(), "bad.jpg: not a picture the game can read (a JPEG table holds more than 256 codes)");
    }
  }
  // Pictures that keep to the format pass the check.
  for (const char* good : {"bark.jpg", "tiny.png", "tiny.bmp"}) {
    // The list holds a PNG and a BMP besides the JPEG: the check must let through bytes that are
    // not a JPEG at all.
    EXPECT_TRUE(JpegHuffmanTablesFit(read(corpus / good))) << good;
  }
  EXPECT_TRUE(JpegHuffmanTablesFit(Encoded("jpg")));
}

TEST(TextureFile, NamesStayInsideTheirFolder) {
  // Dots are fine inside a component, as in "b.c"; what counts is whether a component as a whole
  // is "." or "..".
  for (const char* inside : {"wood.DDS", "Textures/chair/drkwood2.jpg", "a/b.c/d.png"}) {
    EXPECT_TRUE(IsTextureNameInsideFolder(inside)) << inside;
  }
  // Refused are an empty name, an absolute path, a step up at the start or in the middle, an empty
  // or "." component, a backslash, a colon and a name that ends in a slash.
  for (const char* outside : {"", "/etc/passwd", "../up.png", "Textures/../../up.png", "a//b.png", "a/./b.png",
                              "a\\b.png", "c:b.png", "Textures/"}) {
    EXPECT_FALSE(IsTextureNameInsideFolder(outside)) << outside;
  }
}

TEST(TextureFile, AMaterialsPictureInASubfolderIsDrawnAndOneThatCannotBeReadIsLeftOut) {
  test_support::ScratchFolder folder;
  std::filesystem::copy_file(std::filesystem::path(PROJECT_DATA_DIR) / "Assets" / "Lambert.frag",
                             folder / "Lambert.frag");
  WriteFile(folder / "Textures" / "chair" / "bark.jpg", Encoded("jpg"));
  // Three bytes of text under a PNG name: the file exists and can be opened, but decoding it
  // fails.
  WriteFile(folder / "Textures" / "chair" / "broken.png", {'n', 'o', 't'});
  auto device = CreateNullDevice();
  FolderEffectFactory factory(device);
  factory.SetDirectory(folder.path);

  MaterialEffectDesc good;
  good.name = "chair.wood";
  good.pixelShader = "Lambert.cso";
  good.diffuseTexture = "Textures/chair/bark.jpg";
  auto drawn = std::dynamic_pointer_cast<MaterialEffect>(factory.CreateMaterialEffect(good));
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(drawn->Texture(0));
  EXPECT_EQ(drawn->Texture(0)->Texture()->Desc().width, kWidth);
  // This flag tells the shader whether there is a diffuse texture: 1 here, and 0 for the material
  // below whose picture cannot be used.
  EXPECT_EQ(drawn->Constants().flags[0], 1);

  // A broken picture, a missing one, one outside the folder, a shader the
  // game lacks: the material is still made, without them.
  MaterialEffectDesc bad;
  bad.name = "spider.BeinTex";
  bad.pixelShader = "phong.cso";
  bad.diffuseTexture = "Textures/chair/broken.png";
  bad.specularTexture = "Textures/chair/missing.jpg";
  bad.normalTexture = "../outside.png";
  // Declared outside the macro, as the assignment happens in a block of its own there and the
  // result is needed afterwards.
  std::shared_ptr<MaterialEffect> plain;
  ASSERT_NO_THROW(plain = std::dynamic_pointer_cast<MaterialEffect>(factory.CreateMaterialEffect(bad)));
  ASSERT_TRUE(plain);
  // The three slots stand for three different failures: a picture that does not decode, a missing
  // file and a name that leads out of the folder. None of them may leave a texture behind.
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(plain->Texture(slot)) << slot;
  EXPECT_EQ(plain->Constants().flags[0], 0);
  EXPECT_TRUE(device->Misuses().empty());
}

}  // namespace
}  // namespace platform::gfx
