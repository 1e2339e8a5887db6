#pragma once

#include <string>
#include <string_view>

// Converts text in the Windows-1252 code page (the code page of the data
// files) to UTF-16, one unit per byte.
std::u16string ToWide(std::string_view text);

// True when the text is not empty and holds only the digits '0' to '9'.
bool IsAllDigits(std::string_view text);

// The text with the letters 'A' to 'Z' in lower case.
std::string AsciiLowerCase(std::string text);

// The value as C's "%f" writes it: six decimals.
std::string SixDecimals(double value);
