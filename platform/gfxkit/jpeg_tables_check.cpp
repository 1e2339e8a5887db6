#include "platform/gfxkit/jpeg_tables_check.h"

#include <algorithm>
#include <cstddef>

namespace platform::gfx {

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::size_t kLargestTable = 256;

bool IsRestartOrFill(std::uint8_t code) { return code == 0x00 || (code >= 0xD0 && code <= 0xD7) || code == kMarker; }

// The tables of one DHT segment's body.
bool TablesFit(std::span<const std::uint8_t> body) {
  std::size_t at = 0;
  while (at < body.size()) {
    if (body.size() - at < 17) return true;  // short: the decoder refuses it
    std::size_t symbols = 0;
    for (std::size_t i = 1; i <= 16; ++i) symbols += body[at + i];
    if (symbols > kLargestTable) return false;
    at += 17 + symbols;
  }
  return true;
}

}  // namespace

bool JpegHuffmanTablesFit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != kMarker || bytes[1] != kStartOfImage) return true;
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != kMarker) {
      ++at;  // entropy-coded data after a scan
      continue;
    }
    const std::uint8_t code = bytes[at + 1];
    if (IsRestartOrFill(code)) {
      ++at;
      continue;
    }
    if (code == kEndOfImage) return true;
    if (at + 3 >= bytes.size()) return true;
    const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length < 2) return true;
    const std::size_t bodyStart = at + 4;
    const std::size_t bodyEnd = std::min(bytes.size(), at + 2 + length);
    if (code == kHuffmanTables && bodyStart <= bodyEnd &&
        !TablesFit(bytes.subspan(bodyStart, bodyEnd - bodyStart))) {
      return false;
    }
    // After a scan's header its coded bytes are walked a byte at a time.
    at += 2 + length;
  }
  return true;
}

}  // namespace platform::gfx
