#include "scene/formats/export/number_text.h"

#include <charconv>
#include <cmath>

namespace ZevNumberText {

// Most values are rounded once as an integer count of millionths: the
// product is within 1/1024 of the exact one below 2^43, so a result further
// than that from a tie is the correctly rounded one. Ties, large and
// non-finite values go through the library's exact formatter.
size_t Fixed(char* out, double value)
{
    const double scaled = value * 1e6;
    if (std::fabs(scaled) < 0x1p43) {
        const double rounded = std::round(scaled);
        if (std::fabs(scaled - rounded) < 0.499) {
            char* at = out;
            if (std::signbit(value))
                *at++ = '-';
            const auto millionths = static_cast<unsigned long long>(std::fabs(rounded));
            at = std::to_chars(at, out + kLongestFixed, millionths / 1000000).ptr;
            *at++ = '.';
            unsigned long long fraction = millionths % 1000000;
            for (int digit = 5; digit >= 0; --digit) {
                at[digit] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            return static_cast<size_t>(at + 6 - out);
        }
    }
    return static_cast<size_t>(std::to_chars(out, out + kLongestFixed, value, std::chars_format::fixed, 6).ptr - out);
}

size_t Int(char* out, int value)
{
    return static_cast<size_t>(std::to_chars(out, out + kLongestInt, value).ptr - out);
}

} // namespace ZevNumberText
