// Picture bytes from outside (a model's JPEG, PNG, TGA or BMP texture):
// decoding either yields a consistent image or throws std::runtime_error;
// nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "platform/gfxkit/texture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    platform::gfx::DecodedImage image =
        platform::gfx::DecodePicture(std::span<const uint8_t>(data, size), "fuzz.png");
    for (std::size_t level = 0; level < image.levels.size(); ++level) {
      std::size_t width = std::max(1, image.width >> level), height = std::max(1, image.height >> level);
      if (image.levels[level].size() != width * height * 4) std::abort();
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
