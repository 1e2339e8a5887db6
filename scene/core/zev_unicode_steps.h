#pragma once

// The single steps of the toolkit's one UTF-8/UTF-16 codec: decoding one
// character from a bounded range and encoding one code point. The strict
// whole-text conversions (zev_encoding.h) and the cache library's counted
// conversions are both written over these, so they agree on every input.

#include <cstddef>

constexpr char32_t kZevReplacementCodePoint = 0xFFFD;

// Decodes the character at p, never reading at or past end (p < end), and
// moves p past it. Each maximal ill-formed subsequence (overlong forms,
// surrogates, values above U+10FFFF, stray or missing continuation bytes)
// gives one U+FFFD and clears *wellFormed when asked.
inline char32_t ZevDecodeUtf8Step(const unsigned char*& p, const unsigned char* end, bool* wellFormed = nullptr)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int trailing;
    char32_t cp;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        if (wellFormed)
            *wellFormed = false;
        return kZevReplacementCodePoint;
    }
    for (int i = 0; i < trailing; ++i) {
        if (p == end || *p < low || *p > high) {
            if (wellFormed)
                *wellFormed = false;
            return kZevReplacementCodePoint;
        }
        cp = (cp << 6) | (*p & 0x3F);
        ++p;
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

// Decodes the character at p (p < end) and moves p past it; an unpaired
// surrogate gives U+FFFD.
inline char32_t ZevDecodeUtf16Step(const char16_t*& p, const char16_t* end)
{
    const char32_t unit = *p++;
    if (unit >= 0xD800 && unit <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
        const char32_t trail = *p++;
        return 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return kZevReplacementCodePoint;
    return unit;
}

template <typename Emit>
void ZevEncodeUtf16(char32_t cp, Emit&& emit)
{
    if (cp < 0x10000) {
        emit(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
        emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

template <typename Emit>
void ZevEncodeUtf8(char32_t cp, Emit&& emit)
{
    if (cp < 0x80) {
        emit(static_cast<char>(cp));
    } else if (cp < 0x800) {
        emit(static_cast<char>(0xC0 | (cp >> 6)));
        emit(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        emit(static_cast<char>(0xE0 | (cp >> 12)));
        emit(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        emit(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        emit(static_cast<char>(0xF0 | (cp >> 18)));
        emit(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        emit(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        emit(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
