#include "scene/io/zevfile/zev_adler32.h"

#include <zlib.h>

#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kAdlerBase = 65521;
// The most bytes after which both sums still fit in 32 bits before they
// are reduced (zlib's NMAX).
constexpr size_t kAdlerMaxRun = 5552;

#if defined(__SSE2__)

uint32_t ZevAdlerLaneSum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Whole 16-byte blocks, kAdlerMaxRun bytes at most between reductions.
// Over a block b[0..15] taken with sums a and s: a grows by the bytes'
// total, s by 16 a plus the bytes weighted 16 down to 1. Lane sums wrap
// at 32 bits, exact because the true totals fit there.
void ZevAdlerBlocks(uint32_t& a, uint32_t& s, const uint8_t*& bytes, size_t& size)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (size >= 16) {
        const size_t run = (size < kAdlerMaxRun ? size : kAdlerMaxRun) & ~size_t(15);
        __m128i byteSums = zero;
        __m128i priorSums = zero;
        __m128i weighted = zero;
        for (size_t done = 0; done < run; done += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
            priorSums = _mm_add_epi32(priorSums, byteSums);
            byteSums = _mm_add_epi32(byteSums, _mm_sad_epu8(block, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), weightsLow));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), weightsHigh));
        }
        s += a * static_cast<uint32_t>(run) + (ZevAdlerLaneSum(priorSums) << 4) + ZevAdlerLaneSum(weighted);
        a += ZevAdlerLaneSum(byteSums);
        a %= kAdlerBase;
        s %= kAdlerBase;
        bytes += run;
        size -= run;
    }
}

#endif

} // namespace

uint32_t ZevAdler32(uint32_t adler, const uint8_t* bytes, size_t size)
{
#if defined(__SSE2__)
    uint32_t a = adler & 0xffff;
    uint32_t s = adler >> 16;
    // A value zlib would never give (a sum at or past the base) is left
    // to zlib, whose reduction of it this one does not copy.
    if (!bytes || a >= kAdlerBase || s >= kAdlerBase)
        return static_cast<uint32_t>(adler32_z(adler, bytes, size));
    ZevAdlerBlocks(a, s, bytes, size);
    for (size_t i = 0; i < size; ++i) {
        a += bytes[i];
        s += a;
    }
    return ((s % kAdlerBase) << 16) | (a % kAdlerBase);
#else
    return static_cast<uint32_t>(adler32_z(adler, bytes, size));
#endif
}
