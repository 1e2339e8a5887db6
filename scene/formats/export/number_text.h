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

// "%f" (six decimals) into at least kLongestFixed bytes; the length.
size_t Fixed(char* out, double value);
// "%d" into at least kLongestInt bytes; the length.
size_t Int(char* out, int value);

} // namespace ZevNumberText
