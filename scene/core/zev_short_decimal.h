#pragma once

// Short decimal numbers, the form writers mostly produce: an optional sign,
// digits with an optional fraction, at most 15 significant digits in all.
// Their digits then fit a double exactly, so each reader can turn them into
// the value its own rules give without a general conversion.

#include <bit>
#include <cstdint>
#include <cstring>

struct ZevShortDecimal {
    uint64_t digits = 0;    // every digit as one integer, below 10^15
    int fractionDigits = 0; // digits after the point
    bool negative = false;
};

// Reads [+-]digits[.digits] (either side of the point may be empty, not
// both) from p: the byte after it, or null when there is no digit or more
// than 15 of them. What follows is the caller's to judge.
inline const char* ZevScanShortDecimal(const char* p, ZevShortDecimal& number)
{
    number.negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t digits = 0;
    int count = 0;
    unsigned digit;
    while ((digit = static_cast<unsigned char>(*p) - unsigned('0')) <= 9) {
        digits = digits * 10 + digit;
        ++count;
        ++p;
    }
    int fraction = 0;
    if (*p == '.') {
        ++p;
        while ((digit = static_cast<unsigned char>(*p) - unsigned('0')) <= 9) {
            digits = digits * 10 + digit;
            ++fraction;
            ++p;
        }
    }
    count += fraction;
    if (count == 0 || count > 15)
        return nullptr;
    number.digits = digits;
    number.fractionDigits = fraction;
    return p;
}

// The number correctly rounded (the C library's conversion gives the same):
// the digits divided by an exact power of ten round only once.
inline double ZevShortDecimalValue(const ZevShortDecimal& number)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = static_cast<double>(number.digits) / kPowersOfTen[number.fractionDigits];
    return number.negative ? -magnitude : magnitude;
}

// The number that count (1 to 8) digit values, one a byte from the lowest
// byte of x up, write; bytes above them are ignored. The digits move to the
// top bytes, zeros in front: then pairs, fours and the eight combine by
// multiplication.
inline uint32_t ZevDigitBytesValue(uint64_t x, int count)
{
    uint64_t v = x << (8 * (8 - count));
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
         (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
    return static_cast<uint32_t>(v);
}

// The decimal digits that start the eight bytes at p (all eight must be
// readable): their count (0 to 8) and, in value, the number they write.
// Eight bytes at once: lengths vary from number to number, and a loop over
// them mispredicts its end about once a number.
inline int ZevLeadingDigits8(const char* p, uint32_t& value)
{
    uint64_t chunk;
    std::memcpy(&chunk, p, sizeof(chunk));
    if constexpr (std::endian::native == std::endian::big)
        chunk = __builtin_bswap64(chunk);
    // Digit bytes become 0..9; any other byte has bit 7 set after adding
    // 0x76 or already. A carry only reaches bytes above a non-digit.
    const uint64_t x = chunk ^ 0x3030303030303030ull;
    const uint64_t others = ((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
    const int count = others ? std::countr_zero(others) >> 3 : 8;
    if (count == 0) {
        value = 0;
        return 0;
    }
    value = ZevDigitBytesValue(x, count);
    return count;
}
