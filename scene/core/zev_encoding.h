#pragma once

// Conversions between UTF-8, UTF-16 (char16_t) and the ANSI code page
// (Windows-1252). Each sets out to null first; a null input ends there and
// leaves *length untouched. Otherwise out is a terminated block from
// ZevMalloc that the caller frees with ZevFree, and *length (when asked for)
// is the size of that block in elements, not the length of the text:
//
//   ZevUTF8ToWide   n + 1 units (n input bytes), zero-filled
//   ZevAnsiToWide   n + 1 units (n input bytes)
//   ZevWideToUTF8   8n + 8 bytes (n input units)
//   ZevWideToAnsi   2n + 2 bytes (n input units)
//   ZevAnsiToUTF8   exactly the UTF-8 size, terminator included
//   ZevUTF8ToAnsi   n + 1 bytes (n input bytes)
//
// Ill-formed UTF-8 and unpaired surrogates become U+FFFD; characters that
// Windows-1252 lacks become '?'.

#include <cstddef>

void ZevUTF8ToWide(const char* in, char16_t*& out, size_t* length = nullptr);
void ZevAnsiToWide(const char* in, char16_t*& out, size_t* length = nullptr);
void ZevWideToUTF8(const char16_t* in, char*& out, size_t* length = nullptr);
void ZevWideToAnsi(const char16_t* in, char*& out, size_t* length = nullptr);
void ZevAnsiToUTF8(const char* in, char*& out, size_t* length = nullptr);
void ZevUTF8ToAnsi(const char* in, char*& out, size_t* length = nullptr);

// True when the text is well-formed UTF-8 and every code point passes the
// test (when one is given); false for null.
bool ZevIsUTF8(const char* text, bool (*allowed)(char32_t cp) = nullptr);
