#pragma once

// Text conversions of the geometry-cache library between wide text (UTF-16
// code units) and narrow text in two encodings: the C library's current
// locale encoding, and UTF-8 (with the byte-order mark rule). Counts are in
// units of the output. A null output buffer asks for the count the whole
// conversion needs; with a buffer the call converts or answers 0. Failure
// is a count of 0: null text, nothing to convert, or no room (the locale
// conversions also need room for a terminator, the UTF ones do not).

// Locale text to wide, up to its terminator or byteLength bytes (-1: the
// terminator), whichever comes first. Undecodable bytes become '?'; the
// count asked for is then the byte length, an upper bound.
int CacheLocaleToWide(const char* text, int byteLength, char16_t* out, int capacity);
// Wide to locale text up to the terminator (length is not used). Characters
// the locale cannot write become '?' and clear *lossless (set to true
// first, when given).
int CacheWideToLocale(const char16_t* text, int length, char* out, int capacity, bool* lossless = nullptr);
// UTF-8 to wide. byteLength -1 converts through the terminator, which is
// then converted and counted; otherwise exactly byteLength bytes, embedded
// zeros included. A leading EF BB BF is skipped unless keepBom. Ill-formed
// sequences become U+FFFD. No terminator is added.
int CacheUtf8ToWide(const char* text, int byteLength, char16_t* out, int capacity, bool keepBom = false);
// Wide to UTF-8; length -1 through the terminator. Unpaired surrogates
// become the encoding of U+FFFD.
int CacheWideToUtf8(const char16_t* text, int length, char* out, int capacity);
// 3 when the text (length -1: terminated) starts with EF BB BF, else 0.
int CacheUtf8BomLength(const char* text, int length);

// Per-character fallbacks: at most count characters (cut to capacity - 1),
// each converted alone, '?' where that fails; a 0 is stored after them.
// The locale form answers the characters stored before its terminator.
int CacheLocaleToWideByChar(const char* text, char16_t* out, int capacity, int count);
int CacheWideToLocaleByChar(const char16_t* text, char* out, int capacity, int count);
