/*
 * Loads texture files into RGBA8 levels or DDS data and uploads them to the device. The file
 * extension picks the DDS reader or the picture decoder, which runs stb_image and then builds the
 * smaller levels by repeated halving. Picture dimensions are checked from the header before any
 * pixels are decoded. The loaders take paths as given, so the name test at the end is for callers
 * to apply before joining a name to a folder.
 */
#include "platform/gfxkit/texture_file.h"

#include "platform/gfxkit/jpeg_tables_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

// Only what models bring; functions stay local to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace platform::gfx {
namespace {

// Past what a texture of the device may hold on a side.
constexpr int kLargestSide = 16384;

// The next level: each pixel the mean of the (up to) four below it.
std::vector<std::uint8_t> Halved(const std::vector<std::uint8_t>& level, int width, int height) {
  // Sides round down but never reach zero: 5x1 becomes 2x1.
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The clamp matters when a side is 1: the second sample would lie outside the level, so the
      // same pixel is counted twice instead.
      const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
      const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
      for (int c = 0; c < 4; ++c) {
        const auto at = [&](int px, int py) { return level[(static_cast<std::size_t>(py) * width + px) * 4 + c]; };
        const int sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
        // Adding 2 rounds to nearest rather than down: 1, 2, 2, 2 sums to 7 and gives 2, not 1.
        out[(static_cast<std::size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

bool HasDdsExtension(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // Lowers ASCII letters only, so the outcome does not depend on the locale.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return extension == ".dds";
}

}  // namespace

DecodedImage DecodePicture(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (bytes.empty()) throw std::runtime_error(name + ": the file is empty");
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::runtime_error(name + ": the file is too large for a texture");
  }
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // Runs on every picture before stb_image parses it, so it has to return true for PNG, TGA and
  // BMP bytes or they would be refused here.
  if (!JpegHuffmanTablesFit(bytes)) {
    throw std::runtime_error(name + ": not a picture the game can read (a JPEG table holds more than 256 codes)");
  }
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    throw std::runtime_error(name + ": not a picture the game can read (" + stbi_failure_reason() + ")");
  }
  // Tested before the full decode because the memory grows with the area: 16384x16384 at four
  // bytes a pixel is already 1 GiB.
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
    throw std::runtime_error(name + ": " + std::to_string(width) + "x" + std::to_string(height) +
                             " is larger than a texture can be");
  }
  // The final 4 asks for RGBA whatever the file holds; `channels` still receives the file's own
  // count.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!pixels) throw std::runtime_error(name + ": the picture cannot be decoded (" + stbi_failure_reason() + ")");
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.levels.emplace_back(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  // w and h are the size of the last level stored, and the loop stops once that is 1x1. An 8x2
  // picture gains 4x1, 2x1 and 1x1, four levels in all.
  for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
    image.levels.push_back(Halved(image.levels.back(), w, h));
  }
  return image;
}

DecodedImage DecodeTextureFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(file.string() + ": cannot read");
  // Only the extension selects DDS, while picture formats are told apart by content, so a PNG
  // named ".jpg" still loads.
  return HasDdsExtension(file) ? DecodeDDS(bytes, file.string()) : DecodePicture(bytes, file.string());
}

LoadedTexture CreateTextureFromFile(Device& device, const std::filesystem::path& file) {
  // Stays outside the try because decoding errors already name the file and would get the prefix
  // twice.
  const DecodedImage image = DecodeTextureFile(file);
  try {
    return CreateTextureFromImage(device, image);
  } catch (const std::exception& error) {
    throw std::runtime_error(file.string() + ": " + error.what());
  }
}

// Judges the text alone and never touches the disk. Backslashes and colons are refused anywhere,
// which rules out Windows separators and drive prefixes.
bool IsTextureNameInsideFolder(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  // `<=` gives a trailing slash one more pass: for "a/", start reaches 2, the size, and the empty
  // last part is refused.
  while (start <= name.size()) {
    // find returns the largest size_t when no slash is left, which min turns into the end of the
    // name.
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    // Whole parts are compared, so "a..b" passes while "a/../b" does not.
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace platform::gfx
