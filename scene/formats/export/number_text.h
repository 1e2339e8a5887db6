#pragma once

// Numbers as the C library's "%f" and "%d" print them in the "C" locale,
// formatted straight into the caller's storage: writers of big meshes
// print millions of them, and a formatted print per number costs most of
// their time.

#include <cstddef>

namespace ZevNumberText {

// Room "%f" needs for any double (the largest is 317 characters).
constexpr size_t kLongestFixed = 400;
// Room "%d" needs for any int.
constexpr size_t kLongestInt = 12;

// Room SinglePrecision needs for any double.
constexpr size_t kLongestSinglePrecision = 32;

// The shortest text that reads back to the single-precision number a curve
// keeps of the value (after readScale, the unit the reader multiplies the
// text by): a value sampled from such keys prints without the noise of its
// last decimals (-273, not -272.99999237). Formatted as std::to_chars
// writes shortest forms (an exponent where it is shorter); a value no
// single-precision number holds, as the shortest text of the double.
// Into at least kLongestSinglePrecision bytes, unterminated; the length.
size_t SinglePrecision(char* out, double value, double readScale = 1.0);

// "%f" (six decimals) into at least kLongestFixed bytes; the length.
size_t Fixed(char* out, double value);
// "%d" into at least kLongestInt bytes; the length.
size_t Int(char* out, int value);

} // namespace ZevNumberText
