/*
 * Stateless text helpers that build and return new strings or test their argument. The widening,
 * lower-casing and digit test compare byte ranges directly, so the C locale has no say in them.
 */
#include "core/text.h"

#include <array>
#include <cstdio>

namespace {

// Bytes 0x80-0x9F of Windows-1252. The five bytes the code page leaves
// unassigned map to the control character of the same value.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::u16string ToWide(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) {
    // Where char is signed, byte 0x80 would be negative and miss the range test below.
    auto byte = static_cast<unsigned char>(c);
    // Byte 0x80 takes entry 0, U+20AC; bytes outside the range already equal their UTF-16 unit.
    if (byte >= 0x80 && byte <= 0x9F)
      wide.push_back(kHighControlRange[byte - 0x80]);
    else
      wide.push_back(static_cast<char16_t>(byte));
  }
  return wide;
}

std::string AsciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string SixDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}
