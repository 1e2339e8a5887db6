#include "scene/formats/export/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZevNumberText {

namespace {

// "00" to "99".
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kPairs;

// The decimal digits of the value at `at`, written from the last; the end.
char* Digits(char* at, uint64_t value)
{
    int count = 1;
    for (uint64_t bound = 10; count < 20 && value >= bound; bound *= 10)
        ++count;
    char* const end = at + count;
    char* first = end;
    while (value >= 100) {
        const auto pair = static_cast<unsigned>(value % 100);
        value /= 100;
        first -= 2;
        std::memcpy(first, kPairs.text + 2 * pair, 2);
    }
    if (value >= 10)
        std::memcpy(first - 2, kPairs.text + 2 * value, 2);
    else
        first[-1] = static_cast<char>('0' + value);
    return end;
}

} // namespace

// Most values are rounded once as an integer count of millionths: the
// product is within 1/1024 of the exact one below 2^43, so a result further
// than that from a tie is the correctly rounded one. Ties, large and
// non-finite values go through the library's exact formatter.
size_t Fixed(char* out, double value)
{
    const double scaled = std::fabs(value) * 1e6;
    if (scaled < 0x1p43) {
        // Adding and taking off 2^52 rounds to an integer in the default
        // rounding mode without a call; exact ties are sent on below anyway.
        const double rounded = (scaled + 0x1p52) - 0x1p52;
        if (std::fabs(scaled - rounded) < 0.499) {
            char* at = out;
            if (std::signbit(value))
                *at++ = '-';
            const auto millionths = static_cast<uint64_t>(rounded);
            const uint64_t whole = millionths / 1000000;
            const auto fraction = static_cast<unsigned>(millionths - whole * 1000000);
            at = Digits(at, whole);
            *at++ = '.';
            std::memcpy(at, kPairs.text + 2 * (fraction / 10000), 2);
            std::memcpy(at + 2, kPairs.text + 2 * (fraction / 100 % 100), 2);
            std::memcpy(at + 4, kPairs.text + 2 * (fraction % 100), 2);
            return static_cast<size_t>(at + 6 - out);
        }
    }
    return static_cast<size_t>(std::to_chars(out, out + kLongestFixed, value, std::chars_format::fixed, 6).ptr - out);
}

size_t Int(char* out, int value)
{
    char* at = out;
    auto magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = 0 - static_cast<uint64_t>(static_cast<int64_t>(value));
    }
    return static_cast<size_t>(Digits(at, magnitude) - out);
}

} // namespace ZevNumberText
