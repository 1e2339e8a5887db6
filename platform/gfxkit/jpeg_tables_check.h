#pragma once

#include <cstdint>
#include <span>

namespace platform::gfx {

// Whether every Huffman table a JPEG stream defines holds at most the 256
// symbols the format allows. The picture decoder trusts the counts and
// writes past its table when they add up to more, so such a stream is
// refused before it is decoded. Bytes that are not a JPEG stream pass.
bool JpegHuffmanTablesFit(std::span<const std::uint8_t> bytes);

}  // namespace platform::gfx
