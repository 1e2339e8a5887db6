/*
 * Paints small procedural textures and encodes them as DDS files. The pictures come from integer
 * arithmetic alone, so they depend on neither floating-point behaviour nor a random source.
 * MakePresetTexture yields the full-size image, MipChain adds the smaller levels, and either
 * encoder writes one header followed by the levels, largest first. The header is filled from the
 * first level, so the chain must not be empty.
 */
#include "tools/asset_generator/texture_generator.h"

#include <algorithm>
#include <stdexcept>

namespace asset_generator {
namespace {

// A multiple of the noise cells (16, 8 and 4) and of the stripe periods below, which lets the
// patterns meet at opposite edges.
constexpr int kSize = 64;

// Integer hash noise: the same bytes on every machine.
std::uint32_t Hash(int x, int y, std::uint32_t seed) {
  // Unsigned arithmetic wraps by definition; the same products in int would overflow, which is
  // undefined.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth-ish noise 0..255 on a wrapping grid of `cell` pixels, so textures tile.
int Noise(int x, int y, int cell, std::uint32_t seed) {
  int cells = kSize / cell;
  int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
  // The modulo joins the last cell to the first: with cell 16 and x = 60, cx is 3, so the
  // right-hand corners come from column 4 % 4 = 0.
  auto corner = [&](int i, int j) { return int(Hash((cx + i) % cells, (cy + j) % cells, seed) & 255); };
  int top = corner(0, 0) * (cell - fx) + corner(1, 0) * fx;
  int bottom = corner(0, 1) * (cell - fx) + corner(1, 1) * fx;
  // The four weights add up to cell * cell, so the quotient stays within 0..255.
  return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// Weights 4, 2 and 1 add up to 7, which keeps the result within 0..255 and lets the coarsest grid
// count most.
int Octaves(int x, int y, std::uint32_t seed) {
  return (Noise(x, y, 16, seed) * 4 + Noise(x, y, 8, seed + 1) * 2 + Noise(x, y, 4, seed + 2)) / 7;
}

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

template <typename Shade>
Image Paint(Shade shade) {
  Image image{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int rgb[3];
      shade(x, y, rgb);
      std::uint8_t* p = image.rgba.data() + (y * kSize + x) * 4;
      p[0] = Clamp(rgb[0]), p[1] = Clamp(rgb[1]), p[2] = Clamp(rgb[2]), p[3] = 255;
    }
  }
  return image;
}

Image Tinted(int r, int g, int b, int spread, std::uint32_t seed) {
  return Paint([=](int x, int y, int* rgb) {
    // Centred this way, n lies within -128..127; a spread of 40 then shifts the three channels
    // alike by -40 to 39, and Paint clamps what leaves the byte range.
    int n = Octaves(x, y, seed) - 128;
    rgb[0] = r + n * spread / 128, rgb[1] = g + n * spread / 128, rgb[2] = b + n * spread / 128;
  });
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> Header(const std::vector<Image>& chain, bool bc1) {
  std::vector<std::uint8_t> bytes(128, 0);
  Put32(bytes, 0, 0x20534444);  // "DDS "
  Put32(bytes, 4, 124);
  std::uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | (chain.size() > 1 ? 0x20000 : 0) | (bc1 ? 0x80000 : 0x8);
  Put32(bytes, 8, flags);
  Put32(bytes, 12, static_cast<std::uint32_t>(chain[0].height));
  Put32(bytes, 16, static_cast<std::uint32_t>(chain[0].width));
  // For a 64x64 image this is 16 * 16 * 8 = 2048 bytes for the whole top level in blocks, or 64 *
  // 4 = 256 bytes for one uncompressed row.
  Put32(bytes, 20, bc1 ? static_cast<std::uint32_t>(std::max(1, (chain[0].width + 3) / 4) * std::max(1, (chain[0].height + 3) / 4) * 8)
                       : static_cast<std::uint32_t>(chain[0].width * 4));
  Put32(bytes, 28, static_cast<std::uint32_t>(chain.size()));
  Put32(bytes, 76, 32);
  if (bc1) {
    Put32(bytes, 80, 0x4);
    Put32(bytes, 84, 0x31545844);  // "DXT1"
  } else {
    Put32(bytes, 80, 0x41);  // RGB with alpha
    Put32(bytes, 88, 32);
    Put32(bytes, 92, 0x00FF0000);
    Put32(bytes, 96, 0x0000FF00);
    Put32(bytes, 100, 0x000000FF);
    Put32(bytes, 104, 0xFF000000);
  }
  Put32(bytes, 108, 0x1000 | (chain.size() > 1 ? 0x400008 : 0));
  return bytes;
}

}  // namespace

const std::vector<std::string>& PresetTextureNames() {
  static const std::vector<std::string> names = {"dirt", "grass", "stone", "snow", "water", "wood", "test", "mask"};
  return names;
}

Image MakePresetTexture(const std::string& name) {
  if (name == "dirt") return Tinted(118, 86, 58, 40, 11);
  if (name == "grass") return Tinted(74, 128, 52, 46, 23);
  if (name == "snow") return Tinted(236, 240, 248, 14, 47);
  if (name == "stone") {
    return Paint([](int x, int y, int* rgb) {
      int n = Octaves(x, y, 31);
      // Darkens only where the noise lies in 112..127, a narrow band that follows winding lines.
      int crack = Noise(x, y, 8, 37) / 16 == 7 ? 45 : 0;
      rgb[0] = rgb[1] = 70 + n / 2 - crack;
      rgb[2] = 76 + n / 2 - crack;
    });
  }
  if (name == "water") {
    return Paint([](int x, int y, int* rgb) {
      int n = Octaves(x, y, 53);
      // Two of every 16 pixels are brighter; y / 2 slants the stripes and shifts them by 32 over
      // 64 rows, two whole periods, so they still tile.
      int wave = ((x + y / 2) % 16 < 2) ? 25 : 0;
      rgb[0] = 30 + n / 8 + wave, rgb[1] = 90 + n / 5 + wave, rgb[2] = 150 + n / 4 + wave;
    });
  }
  if (name == "wood") {
    return Paint([](int x, int y, int* rgb) {
      int ring = (x + Noise(x, y, 16, 61) / 24) % 8;
      int grain = Noise(x, y, 4, 67) / 10;
      int dark = ring < 2 ? 30 : 0;
      rgb[0] = 150 + grain - dark, rgb[1] = 100 + grain / 2 - dark, rgb[2] = 55 - dark / 2;
    });
  }
  if (name == "test") {
    // Squares of 16 pixels in colours 5:6:5 bits hold exactly.
    return Paint([](int x, int y, int* rgb) {
      bool odd = ((x / 16) + (y / 16)) % 2 != 0;
      rgb[0] = 255, rgb[1] = odd ? 255 : 0, rgb[2] = 255;
    });
  }
  if (name == "mask") {
    Image image{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255)};
    return image;
  }
  throw std::invalid_argument("no preset texture named " + name);
}

std::vector<Image> MipChain(const Image& image) {
  std::vector<Image> chain{image};
  while (chain.back().width > 1 || chain.back().height > 1) {
    // This reference is good only until the push_back below, which may move the vector's storage,
    // so the next level is finished before it is appended.
    const Image& from = chain.back();
    Image next{std::max(1, from.width / 2), std::max(1, from.height / 2), {}};
    next.rgba.resize(std::size_t(next.width) * next.height * 4);
    for (int y = 0; y < next.height; ++y) {
      for (int x = 0; x < next.width; ++x) {
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
              // Clamping repeats the last column or row once a side is down to 1, so four samples
              // are summed in every case and dividing by 4 holds. Adding 2 rounds to nearest, as
              // in (510 + 2) / 4 = 128.
              int sx = std::min(from.width - 1, x * 2 + dx), sy = std::min(from.height - 1, y * 2 + dy);
              sum += from.rgba[(std::size_t(sy) * from.width + sx) * 4 + c];
            }
          }
          next.rgba[(std::size_t(y) * next.width + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
      }
    }
    chain.push_back(std::move(next));
  }
  return chain;
}

std::vector<std::uint8_t> EncodeDDS(const std::vector<Image>& chain) {
  std::vector<std::uint8_t> bytes = Header(chain, false);
  for (const Image& level : chain) {
    for (std::size_t i = 0; i < level.rgba.size(); i += 4) {
      // Stored as B, G, R, A bytes (the masks of the header).
      bytes.push_back(level.rgba[i + 2]);
      bytes.push_back(level.rgba[i + 1]);
      bytes.push_back(level.rgba[i]);
      bytes.push_back(level.rgba[i + 3]);
    }
  }
  return bytes;
}

std::vector<std::uint8_t> EncodeFlatBlocksBC1(const std::vector<Image>& chain) {
  std::vector<std::uint8_t> bytes = Header(chain, true);
  for (const Image& level : chain) {
    // Rounding up gives the 2x2 and 1x1 levels a whole block as well.
    for (int by = 0; by < (level.height + 3) / 4; ++by) {
      for (int bx = 0; bx < (level.width + 3) / 4; ++bx) {
        int sum[3] = {0, 0, 0}, count = 0;
        for (int y = by * 4; y < std::min(level.height, by * 4 + 4); ++y) {
          for (int x = bx * 4; x < std::min(level.width, bx * 4 + 4); ++x) {
            for (int c = 0; c < 3; ++c) sum[c] += level.rgba[(std::size_t(y) * level.width + x) * 4 + c];
            ++count;
          }
        }
        // Only pixels inside the level are counted, 1 for the 1x1 level; the count cannot be 0
        // because each block starts inside the level.
        int r = sum[0] / count, g = sum[1] / count, b = sum[2] / count;
        // Magenta (255, 0, 255) packs to 31 << 11 | 0 | 31 = 0xF81F, written low byte first as 1F
        // F8.
        auto colour = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        // Equal end points and index 0 everywhere: the block is that one colour.
        for (std::uint8_t b : {std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour),
                               std::uint8_t(colour >> 8), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0),
                               std::uint8_t(0)}) {
          bytes.push_back(b);
        }
      }
    }
  }
  return bytes;
}

}  // namespace asset_generator
