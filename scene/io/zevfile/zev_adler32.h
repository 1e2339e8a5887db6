#pragma once

// The Adler-32 check value that ends a zlib stream, computed sixteen bytes
// at a step where the processor allows: the same value as zlib's
// adler32(), several times faster than the byte-at-a-time loop of the
// zlib this system links.

#include <cstddef>
#include <cstdint>

// The check value of `bytes` continued from `adler` (1 for a fresh start).
uint32_t ZevAdler32(uint32_t adler, const uint8_t* bytes, size_t size);
