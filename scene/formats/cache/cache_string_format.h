#pragma once

// The growing-buffer formatting loop both cache strings share: format into
// a buffer of the initial size and double it while the bounded formatter
// answers -1, up to kCacheFormatMaxSize characters.

#include <cstdarg>
#include <cstddef>
#include <string>

constexpr int kCacheFormatInitialSize = 256;
// Past this many characters a format is given up.
constexpr size_t kCacheFormatMaxSize = 1u << 20;

// True with the text when the formatter produced at least one character
// within the bound; false for an empty result, a format error, a null
// format or a text beyond the bound.
bool CacheFormatGrowing(int initialSize, const char* format, va_list arguments, std::string& text);
bool CacheFormatGrowing(int initialSize, const char16_t* format, va_list arguments, std::u16string& text);
