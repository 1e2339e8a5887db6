#include "scene/io/zevfile/zev_adler32.h"

#include <zlib.h>

#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define ZEV_ADLER_WIDE 1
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

#if defined(ZEV_ADLER_WIDE)

__attribute__((target("avx2"))) uint32_t ZevAdlerWideLaneSum(__m256i v)
{
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(half));
}

// As ZevAdlerBlocks, 32 bytes a step, weighted 32 down to 1.
__attribute__((target("avx2"))) void ZevAdlerWideBlocks(uint32_t& a, uint32_t& s, const uint8_t*& bytes,
                                                        size_t& size)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    while (size >= 32) {
        const size_t run = (size < kAdlerMaxRun ? size : kAdlerMaxRun) & ~size_t(31);
        __m256i byteSums = zero;
        __m256i priorSums = zero;
        __m256i weighted = zero;
        for (size_t done = 0; done < run; done += 32) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + done));
            priorSums = _mm256_add_epi32(priorSums, byteSums);
            byteSums = _mm256_add_epi32(byteSums, _mm256_sad_epu8(block, zero));
            // Pairs of bytes times weights stay below 2^15.
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(block, weights), ones));
        }
        s += a * static_cast<uint32_t>(run) + (ZevAdlerWideLaneSum(priorSums) << 5) + ZevAdlerWideLaneSum(weighted);
        a += ZevAdlerWideLaneSum(byteSums);
        a %= kAdlerBase;
        s %= kAdlerBase;
        bytes += run;
        size -= run;
    }
}

bool ZevAdlerWideAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

#endif

uint32_t ZevAdlerSteps(uint32_t adler, const uint8_t* bytes, size_t size, bool wide)
{
#if defined(__SSE2__)
    uint32_t a = adler & 0xffff;
    uint32_t s = adler >> 16;
    // A value zlib would never give (a sum at or past the base) is left
    // to zlib, whose reduction of it this one does not copy.
    if (!bytes || a >= kAdlerBase || s >= kAdlerBase)
        return static_cast<uint32_t>(adler32_z(adler, bytes, size));
#if defined(ZEV_ADLER_WIDE)
    if (wide && ZevAdlerWideAvailable())
        ZevAdlerWideBlocks(a, s, bytes, size);
#endif
    ZevAdlerBlocks(a, s, bytes, size);
    for (size_t i = 0; i < size; ++i) {
        a += bytes[i];
        s += a;
    }
    return ((s % kAdlerBase) << 16) | (a % kAdlerBase);
#else
    (void)wide;
    return static_cast<uint32_t>(adler32_z(adler, bytes, size));
#endif
}

} // namespace

uint32_t ZevAdler32(uint32_t adler, const uint8_t* bytes, size_t size) { return ZevAdlerSteps(adler, bytes, size, true); }

uint32_t ZevAdler32Narrow(uint32_t adler, const uint8_t* bytes, size_t size)
{
    return ZevAdlerSteps(adler, bytes, size, false);
}
