/*
 * Turns the bytes of a DDS file into 8-bit RGBA pixels and then into a device texture.
 * CreateDDSTextureFromFile loads the file, DecodeDDS reads the header into a Layout and decodes
 * the mip levels one after another, and CreateTextureFromImage passes them to the device. Masked
 * and block-compressed sources meet in DecodeLevel, so later steps deal with a single pixel
 * layout. The low-level readers do not check bounds themselves; they rely on DecodeDDS comparing
 * sizes before it calls them.
 */
#include "platform/gfxkit/dds_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace platform::gfx {
namespace {

constexpr std::uint32_t kDdsMagic = 0x20534444;  // "DDS "
// Excludes the 4-byte magic, so pixels start at byte 128, or at 148 when the extended header is
// present.
constexpr std::size_t kHeaderSize = 124;
constexpr std::size_t kExtendedHeaderSize = 20;
// Also keeps width and height small enough to convert to int without loss.
constexpr int kMaxExtent = 16384;

// Header flags and fields this reader looks at.
constexpr std::uint32_t kFlagDepth = 0x800000;
constexpr std::uint32_t kPixelAlpha = 0x1, kPixelFourCC = 0x4, kPixelRgb = 0x40;
constexpr std::uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;

enum class Encoding { Masked, BC1, BC2, BC3 };

// bitsPerPixel and masks matter only for Masked. A mask of zero marks a channel the file does not
// store.
struct Layout {
  Encoding encoding = Encoding::Masked;
  int bitsPerPixel = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

// Holds a view of the bytes and a reference to the name, so both must outlive the reader.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  // Reads four bytes, lowest first, whatever the byte order of the machine. The caller must
  // already know that offset + 4 bytes are present.
  std::uint32_t U32(std::size_t offset) const {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[offset + i];
    return value;
  }

  [[noreturn]] void Fail(const std::string& reason) const { throw std::runtime_error(name_ + ": " + reason); }

 private:
  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
};

// Puts the first character in the lowest byte, matching how U32 reads the file: DXT1 becomes
// 0x31545844. The inner casts stop a negative char from spreading into the higher bytes.
std::uint32_t FourCC(const char* code) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// Scales a masked channel to 8 bits; a missing channel reads as `absent`.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t absent) {
  // This return also protects the loop below, which would never find a set bit in an empty mask.
  if (mask == 0) return absent;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t max = mask >> shift;
  std::uint32_t value = (pixel & mask) >> shift;
  // Adding half of max rounds to nearest. With mask 0xF800, max is 31 and a value of 16 gives
  // (4080 + 15) / 31 = 132.
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// Copies the top bits of each channel into the gap left by the shift, so full intensity reaches
// 255: red 31 gives 248 | 7. A shift alone would stop at 248.
void Expand565(std::uint16_t colour, std::uint8_t* rgb) {
  int r = (colour >> 11) & 31, g = (colour >> 5) & 63, b = colour & 31;
  rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
  rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
  rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

std::size_t BlockBytes(Encoding encoding) { return encoding == Encoding::BC1 ? 8 : 16; }

// Masked rows are rounded up to whole bytes with no further padding: 3 pixels of 24 bits take 9
// bytes. Compressed levels count whole 4x4 blocks, so a 5x5 BC1 level takes 2 * 2 * 8 = 32 bytes.
std::size_t LevelBytes(const Layout& layout, int width, int height) {
  if (layout.encoding == Encoding::Masked) {
    return std::size_t(height) * ((std::size_t(width) * layout.bitsPerPixel + 7) / 8);
  }
  return std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4) * BlockBytes(layout.encoding);
}

// The sRGB variants share the layout of their plain partners, and the stored values are not
// converted.
Layout LayoutOfDxgi(std::uint32_t format, const Reader& reader) {
  Layout layout;
  switch (format) {
    case 28:  // R8G8B8A8 unorm
    case 29:  // and sRGB
      layout.bitsPerPixel = 32;
      layout.masks[0] = 0x000000FF, layout.masks[1] = 0x0000FF00, layout.masks[2] = 0x00FF0000,
      layout.masks[3] = 0xFF000000;
      return layout;
    case 87:  // B8G8R8A8
    case 91:
      layout.bitsPerPixel = 32;
      layout.masks[0] = 0x00FF0000, layout.masks[1] = 0x0000FF00, layout.masks[2] = 0x000000FF,
      layout.masks[3] = 0xFF000000;
      return layout;
    // The alpha mask stays zero, so Channel reports 255 and the fourth byte of each pixel is
    // ignored.
    case 88:  // B8G8R8X8
    case 93:
      layout.bitsPerPixel = 32;
      layout.masks[0] = 0x00FF0000, layout.masks[1] = 0x0000FF00, layout.masks[2] = 0x000000FF;
      return layout;
    case 71:
    case 72: layout.encoding = Encoding::BC1; return layout;
    case 74:
    case 75: layout.encoding = Encoding::BC2; return layout;
    case 77:
    case 78: layout.encoding = Encoding::BC3; return layout;
    // Fail never returns, so this path needs no return value.
    default: reader.Fail("unsupported pixel format " + std::to_string(format));
  }
}

// Expects source to hold LevelBytes for this size and rgba to have room for width * height * 4
// bytes.
void DecodeLevel(const Layout& layout, const std::uint8_t* source, int width, int height, std::uint8_t* rgba) {
  if (layout.encoding == Encoding::Masked) {
    std::size_t bytesPerPixel = std::size_t(layout.bitsPerPixel) / 8;
    std::size_t pitch = (std::size_t(width) * layout.bitsPerPixel + 7) / 8;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = source + y * pitch + x * bytesPerPixel;
        std::uint32_t pixel = 0;
        // Starts from the last byte so that the first ends up lowest, the order the masks assume.
        for (std::size_t i = bytesPerPixel; i-- > 0;) pixel = (pixel << 8) | p[i];
        std::uint8_t* out = rgba + (std::size_t(y) * width + x) * 4;
        out[0] = Channel(pixel, layout.masks[0], 0);
        out[1] = Channel(pixel, layout.masks[1], 0);
        out[2] = Channel(pixel, layout.masks[2], 0);
        // Missing alpha means opaque, whereas missing colours above read as 0.
        out[3] = Channel(pixel, layout.masks[3], 255);
      }
    }
    return;
  }
  // Rounds up so a partial block at the right or bottom edge is still visited: a width of 6 gives
  // 2 blocks.
  int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
  // A whole block is decoded here first; writing it straight into rgba would run past the edge of
  // small levels.
  std::uint8_t block[16 * 4];
  for (int by = 0; by < blocksY; ++by) {
    for (int bx = 0; bx < blocksX; ++bx) {
      const std::uint8_t* data = source + (std::size_t(by) * blocksX + bx) * BlockBytes(layout.encoding);
      switch (layout.encoding) {
        case Encoding::BC1: DecodeBC1Block(data, block); break;
        case Encoding::BC2: DecodeBC2Block(data, block); break;
        case Encoding::BC3: DecodeBC3Block(data, block); break;
        // Handled by the early return above; listed so the switch covers each encoding.
        case Encoding::Masked: break;
      }
      // Edge blocks of images that are not multiples of four are cut.
      for (int py = 0; py < 4 && by * 4 + py < height; ++py) {
        for (int px = 0; px < 4 && bx * 4 + px < width; ++px) {
          std::memcpy(rgba + ((std::size_t(by) * 4 + py) * width + bx * 4 + px) * 4, block + (py * 4 + px) * 4, 4);
        }
      }
    }
  }
}

}  // namespace

// Eight bytes in: two 565 colours, then sixteen 2-bit palette indices. Sixteen RGBA pixels, 64
// bytes, come out row by row.
void DecodeBC1Block(const std::uint8_t* block, std::uint8_t* rgba, bool alwaysFourColours) {
  std::uint16_t c0 = std::uint16_t(block[0] | block[1] << 8), c1 = std::uint16_t(block[2] | block[3] << 8);
  std::uint8_t palette[4][4];
  Expand565(c0, palette[0]);
  Expand565(c1, palette[1]);
  palette[0][3] = palette[1][3] = 255;
  // The order of the two raw colours selects the mode. BC2 and BC3 force four colours because
  // their alpha is stored separately, so the order has no meaning there.
  bool fourColours = alwaysFourColours || c0 > c1;
  for (int i = 0; i < 3; ++i) {
    int a = palette[0][i], b = palette[1][i];
    // Four-colour mode places two colours at one and two thirds between the ends. Otherwise entry
    // 2 is the midpoint and entry 3 is transparent black.
    if (fourColours) {
      palette[2][i] = static_cast<std::uint8_t>((2 * a + b) / 3);
      palette[3][i] = static_cast<std::uint8_t>((a + 2 * b) / 3);
    } else {
      palette[2][i] = static_cast<std::uint8_t>((a + b) / 2);
      palette[3][i] = 0;
    }
  }
  palette[2][3] = 255;
  palette[3][3] = fourColours ? 255 : 0;
  std::uint32_t indices = std::uint32_t(block[4]) | std::uint32_t(block[5]) << 8 | std::uint32_t(block[6]) << 16 |
                          std::uint32_t(block[7]) << 24;
  // Pixel 0 uses the lowest two bits, pixel 1 the next two, and so on.
  for (int pixel = 0; pixel < 16; ++pixel) std::memcpy(rgba + pixel * 4, palette[(indices >> (2 * pixel)) & 3], 4);
}

void DecodeBC2Block(const std::uint8_t* block, std::uint8_t* rgba) {
  // The colour half follows the 8 alpha bytes. It must be decoded first, since it writes alpha 255
  // that the loop below replaces.
  DecodeBC1Block(block + 8, rgba, true);
  for (int pixel = 0; pixel < 16; ++pixel) {
    int nibble = (block[pixel / 2] >> (4 * (pixel % 2))) & 15;
    // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 8 gives 136 and 15 gives 255.
    rgba[pixel * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
  }
}

// Two alpha end points, sixteen 3-bit indices, then a colour half decoded as in BC2.
void DecodeBC3Block(const std::uint8_t* block, std::uint8_t* rgba) {
  DecodeBC1Block(block + 8, rgba, true);
  int a0 = block[0], a1 = block[1];
  std::uint8_t alphas[8] = {std::uint8_t(a0), std::uint8_t(a1)};
  // A larger first end point gives six steps between the ends: 255 and 0 yield 218 for entry 2 and
  // 36 for entry 7. Otherwise there are four steps, and the last two entries are fixed at 0 and
  // 255.
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) alphas[i + 1] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1) / 7);
  } else {
    for (int i = 1; i <= 4; ++i) alphas[i + 1] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1) / 5);
    alphas[6] = 0;
    alphas[7] = 255;
  }
  std::uint64_t indices = 0;
  // Gathers bytes 2 to 7 into one 48-bit number, because some 3-bit indices straddle two bytes.
  for (int i = 7; i >= 2; --i) indices = (indices << 8) | block[i];
  for (int pixel = 0; pixel < 16; ++pixel) rgba[pixel * 4 + 3] = alphas[(indices >> (3 * pixel)) & 7];
}

// Failures are thrown as std::runtime_error starting with name. bytes is only read during the
// call; the returned image owns its pixels.
DecodedImage DecodeDDS(std::span<const std::uint8_t> bytes, const std::string& name) {
  Reader reader(bytes, name);
  // Must precede the first U32 call, as the fixed header fields are read without further checks.
  if (bytes.size() < 4 + kHeaderSize) reader.Fail("End of file: " + std::to_string(bytes.size()) + " bytes hold no DDS header");
  if (reader.U32(0) != kDdsMagic) reader.Fail("not a DDS file");
  // Field offsets below count from the start of the header, just past the magic.
  const std::size_t h = 4;
  if (reader.U32(h) != kHeaderSize || reader.U32(h + 72) != 32) reader.Fail("corrupt DDS header");
  std::uint32_t flags = reader.U32(h + 4);
  std::uint32_t height = reader.U32(h + 8), width = reader.U32(h + 12);
  std::uint32_t depth = reader.U32(h + 20), mipCount = reader.U32(h + 24);
  std::uint32_t pixelFlags = reader.U32(h + 76), fourCC = reader.U32(h + 80), bitCount = reader.U32(h + 84);
  std::uint32_t caps2 = reader.U32(h + 108);
  if (width == 0 || height == 0 || width > kMaxExtent || height > kMaxExtent) {
    reader.Fail("unsupported size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (caps2 & kCaps2Cube) reader.Fail("cube maps are not supported");
  // A depth of 0 or 1 is tolerated even with the depth flag set, as long as the volume bit is
  // clear.
  if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && depth > 1)) reader.Fail("volume textures are not supported");

  std::size_t offset = 4 + kHeaderSize;
  Layout layout;
  // The extended header names the format by number and overrides the older pixel format fields, so
  // this test comes before the other compression codes.
  if ((pixelFlags & kPixelFourCC) && fourCC == FourCC("DX10")) {
    if (bytes.size() < offset + kExtendedHeaderSize) reader.Fail("End of file in the extended header");
    std::uint32_t format = reader.U32(offset), dimension = reader.U32(offset + 4);
    std::uint32_t miscFlags = reader.U32(offset + 8), arraySize = reader.U32(offset + 12);
    if (dimension != 3) reader.Fail("only 2-D textures are supported");
    if (miscFlags & 0x4) reader.Fail("cube maps are not supported");
    if (arraySize != 1) reader.Fail("texture arrays are not supported");
    layout = LayoutOfDxgi(format, reader);
    offset += kExtendedHeaderSize;
  } else if (pixelFlags & kPixelFourCC) {
    if (fourCC == FourCC("DXT1")) {
      layout.encoding = Encoding::BC1;
    } else if (fourCC == FourCC("DXT2") || fourCC == FourCC("DXT3")) {
      layout.encoding = Encoding::BC2;
    } else if (fourCC == FourCC("DXT4") || fourCC == FourCC("DXT5")) {
      layout.encoding = Encoding::BC3;
    } else {
      reader.Fail("unsupported compression code " + std::to_string(fourCC));
    }
  } else if (pixelFlags & kPixelRgb) {
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
      reader.Fail("unsupported bit count " + std::to_string(bitCount));
    }
    layout.bitsPerPixel = static_cast<int>(bitCount);
    for (int i = 0; i < 3; ++i) layout.masks[i] = reader.U32(h + 88 + 4 * i);
    // Without the alpha flag the mask stays zero and the image comes out opaque.
    if (pixelFlags & kPixelAlpha) layout.masks[3] = reader.U32(h + 100);
    // For 16 bits the limit is 0xFFFF, so a mask reaching into bit 16 or above is refused.
    std::uint64_t limit = bitCount == 32 ? 0xFFFFFFFFull : (1ull << bitCount) - 1;
    for (std::uint32_t mask : layout.masks) {
      if (mask > limit) reader.Fail("a channel mask lies outside the pixel");
    }
  } else {
    reader.Fail("unsupported pixel format flags " + std::to_string(pixelFlags));
  }

  // A stored count of 0 means the file holds just the full-size image.
  int levels = mipCount == 0 ? 1 : static_cast<int>(mipCount);
  int fullChain = 1;
  // Counts halvings of the longer side down to 1: 256x64 gives 9 levels.
  for (std::uint32_t extent = std::max(width, height); extent > 1; extent /= 2) ++fullChain;
  if (levels > fullChain) reader.Fail("mip count " + std::to_string(mipCount) + " exceeds the chain of the size");

  // All sizes are checked before any pixel is allocated.
  std::size_t needed = 0;
  for (int level = 0; level < levels; ++level) {
    // The shorter side reaches 1 first and is held there: in a 256x64 image, level 7 is 2x1.
    needed += LevelBytes(layout, std::max(1, int(width) >> level), std::max(1, int(height) >> level));
  }
  // The subtraction cannot wrap, since the header checks above proved that offset bytes exist.
  // Extra bytes after the pixels are accepted.
  if (bytes.size() - offset < needed) {
    reader.Fail("End of file: the pixels need " + std::to_string(needed) + " bytes, " +
                std::to_string(bytes.size() - offset) + " are present");
  }

  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  for (int level = 0; level < levels; ++level) {
    int w = std::max(1, image.width >> level), h2 = std::max(1, image.height >> level);
    std::vector<std::uint8_t> rgba(std::size_t(w) * h2 * 4);
    DecodeLevel(layout, bytes.data() + offset, w, h2, rgba.data());
    // Levels lie back to back in the file, largest first, so this step must use the same size rule
    // as the sum above.
    offset += LevelBytes(layout, w, h2);
    image.levels.push_back(std::move(rgba));
  }
  return image;
}

// The data entries point into image.levels, so image has to stay unchanged until CreateTexture2D
// returns.
LoadedTexture CreateTextureFromImage(Device& device, const DecodedImage& image) {
  Texture2DDesc desc;
  desc.width = image.width;
  desc.height = image.height;
  desc.mipLevels = static_cast<int>(image.levels.size());
  desc.format = Format::R8G8B8A8_UNORM;
  desc.shaderResource = true;
  std::vector<SubresourceData> data;
  for (std::size_t level = 0; level < image.levels.size(); ++level) {
    // The pitch is the level's width times 4, with no padding, exactly as DecodeDDS stored the
    // rows.
    data.push_back({image.levels[level].data(), std::max(1, image.width >> level) * 4});
  }
  LoadedTexture texture;
  texture.resource = device.CreateTexture2D(desc, data.data());
  texture.view = device.CreateShaderResourceView(*texture.resource);
  return texture;
}

LoadedTexture CreateDDSTextureFromFile(Device& device, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(file.string() + ": cannot read");
  DecodedImage image = DecodeDDS(bytes, file.string());
  // Device errors do not mention the file, so its name is added here. DecodeDDS stays outside the
  // try because its messages already begin with that name.
  try {
    return CreateTextureFromImage(device, image);
  } catch (const std::exception& error) {
    throw std::runtime_error(file.string() + ": " + error.what());
  }
}

}  // namespace platform::gfx
