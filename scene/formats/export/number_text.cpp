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

size_t SinglePrecision(char* out, double value, double readScale)
{
    char* const end = out + kLongestSinglePrecision;
    const float kept = static_cast<float>(value * readScale);
    // The reader parses a double and scales it before the key keeps it.
    const auto readsBack = [&](const char* last) {
        double read = 0.0;
        return std::from_chars(out, last, read).ec == std::errc() && static_cast<float>(read * readScale) == kept;
    };
    if (std::isfinite(value) && std::isfinite(kept)) {
        // The value's single-precision number, or a neighbour when the
        // scale rounds the first elsewhere; the shortest text that works.
        const float nearest = static_cast<float>(value);
        const float candidates[] = {nearest, std::nextafter(nearest, -INFINITY), std::nextafter(nearest, INFINITY)};
        size_t best = 0;
        char bestText[kLongestSinglePrecision];
        for (const float candidate : candidates) {
            const std::to_chars_result written = std::to_chars(out, end, candidate);
            const auto length = static_cast<size_t>(written.ptr - out);
            if (written.ec == std::errc() && (best == 0 || length < best) && readsBack(written.ptr)) {
                best = length;
                std::memcpy(bestText, out, length);
            }
        }
        if (best > 0) {
            std::memcpy(out, bestText, best);
            return best;
        }
        // Else the fewest digits that do, of the middle of what reads back
        // as the kept number or of the value itself.
        const double middle = static_cast<double>(kept) / readScale;
        for (int digits = 1; digits <= 17; ++digits) {
            for (const double each : {middle, value}) {
                const std::to_chars_result written = std::to_chars(out, end, each, std::chars_format::general, digits);
                if (written.ec == std::errc() && readsBack(written.ptr))
                    return static_cast<size_t>(written.ptr - out);
            }
        }
    }
    return static_cast<size_t>(std::to_chars(out, end, value).ptr - out);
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
