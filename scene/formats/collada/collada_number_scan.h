#pragma once

// The COLLADA number parsers' bodies. Results are those of
// ColladaSupport::ParseDouble and ColladaSupport::ParseInt, which use
// these; the short forms that fill large arrays are read inline by the
// bounded scanners, everything else by the full parsers
// (collada_parse.cpp).

#include "scene/core/zev_short_decimal.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ColladaNumberScan {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline const char* SkipSpace(const char* text)
{
    while (IsSpace(*text))
        ++text;
    return text;
}

// ScaleByPowerOfTen(value, -fraction) for fraction from 0 to 15: the same
// divisions in the same order (the squares of 10 up to 1e8 are exact),
// chosen at once rather than bit by bit.
inline double DivideByPowerOfTenShort(double value, int fraction)
{
    switch (fraction & 15) {
    case 0: return value;
    case 1: return value / 10.0;
    case 2: return value / 100.0;
    case 3: return value / 10.0 / 100.0;
    case 4: return value / 1e4;
    case 5: return value / 10.0 / 1e4;
    case 6: return value / 100.0 / 1e4;
    case 7: return value / 10.0 / 100.0 / 1e4;
    case 8: return value / 1e8;
    case 9: return value / 10.0 / 1e8;
    case 10: return value / 100.0 / 1e8;
    case 11: return value / 10.0 / 100.0 / 1e8;
    case 12: return value / 1e4 / 1e8;
    case 13: return value / 10.0 / 1e4 / 1e8;
    case 14: return value / 100.0 / 1e4 / 1e8;
    default: return value / 10.0 / 100.0 / 1e4 / 1e8;
    }
}

// One real at p (blanks skipped first); end is set in every case.
bool ScanDouble(const char* p, double& value, const char*& end);
// One int at p (blanks skipped first): false with 0 without digits, false
// and saturated on overflow; end is set in every case.
bool ScanInt(const char* p, int& value, const char*& end);

// The bounded scanners below are inlined wherever a loop over many
// numbers calls them; the rare long forms stay out of line.

// ScanInt over a text that ends (its terminating zero) at limit: numbers of
// fewer than eight digits are read eight bytes at a time while that many
// remain.
[[gnu::always_inline]] inline bool ScanIntBefore(const char* p, const char* limit, int& value, const char*& end)
{
    p = SkipSpace(p);
    if (limit - p >= 9) {
        const bool negative = *p == '-';
        const char* digits = p + (negative || *p == '+' ? 1 : 0);
        uint32_t magnitude = 0;
        const int count = ZevLeadingDigits8(digits, magnitude);
        if (count > 0 && count < 8) {
            value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
            end = digits + count;
            return true;
        }
    }
    return ScanInt(p, value, end);
}

// ScanDouble over a text that ends (its terminating zero) at limit: a
// number of fewer than eight digits on each side of the point and without
// exponent is read eight bytes at a time while that many remain.
[[gnu::always_inline]] inline bool ScanDoubleBefore(const char* p, const char* limit, double& value, const char*& end)
{
    static constexpr uint32_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    p = SkipSpace(p);
    if (limit - p >= 17) {
        const bool negative = *p == '-';
        const char* q = p + (negative || *p == '+' ? 1 : 0);
        uint32_t whole = 0;
        const int count = ZevLeadingDigits8(q, whole);
        if (count < 8) {
            q += count;
            uint64_t digits = whole;
            int fraction = 0;
            bool plain = count > 0;
            if (*q == '.') {
                uint32_t part = 0;
                fraction = ZevLeadingDigits8(q + 1, part);
                digits = static_cast<uint64_t>(whole) * kScales[fraction & 7] + part;
                q += 1 + fraction;
                plain = fraction < 8 && count + fraction > 0;
            }
            if (plain && *q != 'e' && *q != 'E') {
                // At most 14 digits: exact in a double, as the full rules
                // accumulate them.
                double mantissa = static_cast<double>(digits);
                if (negative)
                    mantissa = -mantissa;
                value = DivideByPowerOfTenShort(mantissa, fraction);
                end = q;
                return true;
            }
        }
    }
    return ScanDouble(p, value, end);
}

// The short scanners below read up to this many bytes past a number's
// first (the text's terminating zero may be the last of them).
constexpr std::ptrdiff_t kShortReach = 17;

// Bit i set when p[i] is no decimal digit, for the 16 bytes at p; the bits
// above them are set too.
inline unsigned NonDigitMask16(const char* p)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i value = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
    return ~static_cast<unsigned>(_mm_movemask_epi8(digit));
#else
    unsigned mask = ~0u << 16;
    for (int i = 0; i < 16; ++i)
        mask |= static_cast<unsigned>(static_cast<unsigned char>(p[i]) - unsigned('0') > 9) << i;
    return mask;
#endif
}

// A sign and at most eight digits with at most one point among them, then
// a blank, at p (no blank): as ScanDouble reads the number, the same
// integer of digits and the same divisions, found from one mask of the
// digits instead of byte by byte; end is the blank. False for anything
// else. kShortReach bytes from p must be readable.
[[gnu::always_inline]] inline bool ScanShortReal(const char* p, double& value, const char*& end)
{
    const bool negative = *p == '-';
    const char* q = p + (negative || *p == '+' ? 1 : 0);
    const unsigned others = NonDigitMask16(q);
    const int point = __builtin_ctz(others);
    uint64_t chunk;
    std::memcpy(&chunk, q, sizeof(chunk));
    if constexpr (std::endian::native == std::endian::big)
        chunk = __builtin_bswap64(chunk);
    uint64_t x = chunk ^ 0x3030303030303030ull;
    // One digit, the point, six digits and a blank, as "%f" writes: the
    // same integer of digits (the point's byte dropped) and divisions as
    // below, without finding the places first.
    if ((others & 0x1FFu) == 0x102u && q[1] == '.' && IsSpace(q[8])) {
        const uint64_t digitsOnly = (x & 0xFFFFFFFFFFFF0000ull) | ((x & 0xFFu) << 8);
        const double mantissa = static_cast<double>(static_cast<int>(ZevDigitBytesValue(digitsOnly, 8)));
        value = (negative ? -mantissa : mantissa) / 100.0 / 1e4;
        end = q + 8;
        return true;
    }
    int stop = point;
    int digits = point;
    if (q[point] == '.') {
        stop = __builtin_ctz(others & (others - 1));
        if (stop > 8)
            return false;
        // The digits after the point close up behind those before it.
        digits = stop - 1;
        const uint64_t below = (uint64_t{1} << (8 * point)) - 1;
        x = (x & below) | ((x >> 8) & ~below);
    }
    if (digits == 0 || stop > 8 || !IsSpace(q[stop]))
        return false;
    const double mantissa = static_cast<double>(static_cast<int>(ZevDigitBytesValue(x, digits)));
    value = DivideByPowerOfTenShort(negative ? -mantissa : mantissa, digits - point);
    end = q + stop;
    return true;
}

// Bit i set when p[i] is a blank, for the 64 bytes at p (all readable).
inline uint64_t BlankMask64(const char* p)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i four = _mm_set1_epi8(4);
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // '\t' to '\r' are the bytes whose distance from '\t' is at most 4.
        const __m128i controls = _mm_sub_epi8(bytes, tab);
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, space),
                                           _mm_cmpeq_epi8(_mm_min_epu8(controls, four), controls));
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(blank))) << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= static_cast<uint64_t>(IsSpace(p[i])) << i;
    return mask;
#endif
}

// Whether a number read from start ended where its word does: at a blank
// or at the text's end.
inline bool EndsWord(const char* end, const char* limit) { return end == limit || IsSpace(*end); }

// Calls visit(value) for every word (blank-separated run) that starts in
// [from, to), in order, while the word is one real and nothing more, as
// ScanDoubleBefore reading up to a blank or the end judges it; limit is the
// text's terminating zero, at or after to. Returns the first byte of the
// word that is not, or for which visit returned false; null when every
// word went through. One word after another: the short forms take one mask
// of 16 bytes each, fewer steps than finding the words first.
template <typename Visit>
[[gnu::always_inline]] inline const char* ForEachWholeReal(const char* from, const char* to, const char* limit,
                                                          Visit&& visit)
{
    const char* p = from;
    for (;;) {
        p = SkipSpace(p);
        if (p >= to)
            return nullptr;
        double value;
        const char* end;
        if (limit - p >= kShortReach && ScanShortReal(p, value, end)) {
            if (!visit(value))
                return p;
            // Past the blank that ends it.
            p = end + 1;
            continue;
        }
        if (!(ScanDoubleBefore(p, limit, value, end) && EndsWord(end, limit)) || !visit(value))
            return p;
        p = end;
    }
}

// Bytes past its first that the short forms of a number read: a block's
// numbers are read in place while the text goes on this far beyond it.
constexpr std::ptrdiff_t kNumberReach = 32;

// Calls visit(start, length) with the first byte of every word (blank-
// separated run) that starts in [from, to), in order; the byte at from
// starts one when it is no blank. length is the word's bytes when the
// blank after it lies in the same block of 64, else 0 (not known). limit
// is the text's terminating zero, at or after to. Stops as soon as visit
// returns false; whether it went through. Words are found 64 bytes at a
// time from the blanks' positions, so that where a number starts never
// waits for the number before it to be read.
template <typename Visit>
[[gnu::always_inline]] inline bool ForEachWordStart(const char* from, const char* to, const char* limit, Visit&& visit)
{
    const char* block = from;
    uint64_t blankBefore = 1;
    while (block < to && limit - block >= 64 + kNumberReach) {
        const uint64_t blanks = BlankMask64(block);
        uint64_t starts = ~blanks & ((blanks << 1) | blankBefore);
        blankBefore = blanks >> 63;
        if (to - block < 64)
            starts &= (uint64_t{1} << (to - block)) - 1;
        while (starts) {
            const int at = std::countr_zero(starts);
            starts &= starts - 1;
            const uint64_t after = blanks >> at;
            if (!visit(block + at, after ? std::countr_zero(after) : 0))
                return false;
        }
        block += 64;
    }
    bool previousBlank = blankBefore != 0;
    for (const char* p = block; p < to; ++p) {
        const bool blank = IsSpace(*p);
        if (!blank && previousBlank && !visit(p, 0))
            return false;
        previousBlank = blank;
    }
    return true;
}

// Whether the word at start (length as ForEachWordStart gives it) is one
// integer and nothing more, its value then in value: as ScanIntBefore
// reading up to a blank or the end. A word of up to eight digits whose
// length is known is read in one step, without looking for its end.
[[gnu::always_inline]] inline bool ScanWordInt(const char* start, int length, const char* limit, int& value)
{
    if (length > 0 && length <= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, start, sizeof(chunk));
        if constexpr (std::endian::native == std::endian::big)
            chunk = __builtin_bswap64(chunk);
        const uint64_t bytes = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
        const uint64_t x = (chunk ^ 0x3030303030303030ull) & bytes;
        // As in ZevLeadingDigits8: every byte a digit, then combined.
        if ((((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull & bytes) == 0) {
            value = static_cast<int>(ZevDigitBytesValue(x, length));
            return true;
        }
    }
    const char* end;
    return ScanIntBefore(start, limit, value, end) && EndsWord(end, limit);
}

// Whether the word at start (length as ForEachWordStart gives it) is one
// real and nothing more, its value then in value: as ScanDoubleBefore
// reading up to a blank or the end. A sign and up to eight bytes of digits
// with at most one point, when the length is known, are read in one step:
// the same integer of digits, then the same divisions.
[[gnu::always_inline]] inline bool ScanWordDouble(const char* start, int length, const char* limit, double& value)
{
    const bool negative = *start == '-';
    const int signLength = negative || *start == '+' ? 1 : 0;
    const int rest = length - signLength;
    if (length > 0 && rest > 0 && rest <= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, start + signLength, sizeof(chunk));
        if constexpr (std::endian::native == std::endian::big)
            chunk = __builtin_bswap64(chunk);
        const uint64_t bytes = rest == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * rest)) - 1;
        uint64_t x = (chunk ^ 0x3030303030303030ull) & bytes;
        const uint64_t others = ((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull & bytes;
        int digits = rest;
        int fraction = 0;
        bool plain = true;
        if (others) {
            // One byte that is no digit, a point ('.' ^ '0' is 0x1E), and a
            // digit beside it: its bytes close up behind it.
            const int at = std::countr_zero(others) >> 3;
            plain = (others & (others - 1)) == 0 && ((x >> (8 * at)) & 0xFF) == 0x1E && rest > 1;
            const uint64_t below = (uint64_t{1} << (8 * at)) - 1;
            x = (x & below) | ((x >> 8) & ~below);
            digits = rest - 1;
            fraction = digits - at;
        }
        if (plain) {
            double mantissa = static_cast<double>(ZevDigitBytesValue(x, digits));
            if (negative)
                mantissa = -mantissa;
            value = DivideByPowerOfTenShort(mantissa, fraction);
            return true;
        }
    }
    const char* end;
    return ScanDoubleBefore(start, limit, value, end) && EndsWord(end, limit);
}

// The set bits of x; without the processor's own instruction the library
// call costs more than these few steps.
inline int CountBits64(uint64_t x)
{
#if defined(__POPCNT__)
    return std::popcount(x);
#else
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// The words that start in [from, to), counted as ForEachWordStart finds them.
inline long long CountWords(const char* from, const char* to, const char* limit)
{
    long long count = 0;
    const char* block = from;
    uint64_t blankBefore = 1;
    while (block < to && limit - block >= 64) {
        const uint64_t blanks = BlankMask64(block);
        uint64_t starts = ~blanks & ((blanks << 1) | blankBefore);
        blankBefore = blanks >> 63;
        if (to - block < 64)
            starts &= (uint64_t{1} << (to - block)) - 1;
        count += CountBits64(starts);
        block += 64;
    }
    bool previousBlank = blankBefore != 0;
    for (const char* p = block; p < to; ++p) {
        const bool blank = IsSpace(*p);
        count += !blank && previousBlank;
        previousBlank = blank;
    }
    return count;
}

} // namespace ColladaNumberScan
