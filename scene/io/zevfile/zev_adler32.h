#pragma once

// The Adler-32 check value that ends a zlib stream, computed 32 bytes at a
// step (AVX2) or sixteen (SSE2) where the processor allows: the same value as zlib's
// adler32(), several times faster than the byte-at-a-time loop of the
// zlib this system links.

#include <cstddef>
#include <cstdint>

// The check value of `bytes` continued from `adler` (1 for a fresh start).
uint32_t ZevAdler32(uint32_t adler, const uint8_t* bytes, size_t size);
// The same, sixteen bytes at a step even where 32 would do (what a
// processor without AVX2 runs).
uint32_t ZevAdler32Narrow(uint32_t adler, const uint8_t* bytes, size_t size);
