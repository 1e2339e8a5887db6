#pragma once

// Bounded formatting of the geometry-cache library. In every format, narrow
// or wide, %s and %c take narrow arguments (char text, char) and %S and %C
// wide ones (char16_t text, char16_t); an l modifier makes %s and %c wide,
// an h modifier makes %S and %C narrow. Narrow arguments in wide output and
// wide arguments in narrow output convert with the locale encoding.
//
// The result is the number of characters written before the terminator
// when at least one spare character remains after it; otherwise -1, both
// for a text that does not fit (a text of exactly size - 1 characters
// included) and for a format the formatter rejects (%n among them).

#include <cstdarg>
#include <cstddef>

int CacheFormatBounded(char* buffer, size_t size, const char* format, ...);
int CacheFormatBoundedV(char* buffer, size_t size, const char* format, va_list arguments);
int CacheFormatBounded(char16_t* buffer, size_t size, const char16_t* format, ...);
int CacheFormatBoundedV(char16_t* buffer, size_t size, const char16_t* format, va_list arguments);

// A copy of the wide format (from ZevMalloc, released with ZevFree) with
// the letters s/S and c/C swapped in each conversion that has at most a
// '-', a width and a precision before its letter: for a formatter that
// reads the letters the other way round. Null for null.
char16_t* CacheSwapNarrowWideSpecifiers(const char16_t* format);
