#include "platform/gfxkit/jpeg_tables_check.h"

#include <cstddef>

namespace platform::gfx {

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::size_t kLargestTable = 256;

// The tables of a DHT segment whose body starts at `at` and, by its length
// field, holds `left` bytes. They are read as the decoder reads them: table
// after table while the length says more is left, the last one reaching past
// the segment if its counts say so (bytes past the end read as zero).
bool TablesFit(std::span<const std::uint8_t> bytes, std::size_t at, long long left) {
  const auto byteAt = [&](std::size_t i) -> std::size_t { return i < bytes.size() ? bytes[i] : 0; };
  while (left > 0) {
    std::size_t symbols = 0;
    for (std::size_t i = 1; i <= 16; ++i) symbols += byteAt(at + i);
    if (symbols > kLargestTable) return false;
    at += 17 + symbols;
    left -= static_cast<long long>(17 + symbols);
  }
  return true;
}

}  // namespace

bool JpegHuffmanTablesFit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != kMarker || bytes[1] != kStartOfImage) return true;
  // Every place the decoder could take for a table marker is checked, not
  // only those a walk of the segments meets: it finds markers its own way.
  for (std::size_t at = 2; at + 3 < bytes.size(); ++at) {
    if (bytes[at] != kMarker || bytes[at + 1] != kHuffmanTables) continue;
    const long long length = (static_cast<long long>(bytes[at + 2]) << 8) | bytes[at + 3];
    if (!TablesFit(bytes, at + 4, length - 2)) return false;
  }
  return true;
}

}  // namespace platform::gfx
