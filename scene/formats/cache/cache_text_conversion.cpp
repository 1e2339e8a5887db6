/*
 * Converts in two passes over the same input: the first only counts output units, the second
 * stores them, so a buffer that is too small is refused before anything is written. The locale
 * conversions try the whole text strictly and, if one character fails, start again with the
 * per-character functions, which put in replacements. The UTF conversions share TranscodeCounted
 * and differ only in the step that decodes and encodes one character.
 */
#include "scene/formats/cache/cache_text_conversion.h"

#include "scene/core/zev_unicode_steps.h"
#include "scene/formats/cache/cache_char_classes.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Bytes of a narrow text up to its terminator, or at most byteLength.
size_t BoundedNarrowLength(const char* text, int byteLength)
{
    if (byteLength < 0)
        return std::strlen(text);
    // The search stops at byteLength, so a text without a terminator is not read past that bound.
    const void* zero = std::memchr(text, 0, static_cast<size_t>(byteLength));
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(byteLength);
}

int ClampCount(size_t count)
{
    return count > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Decodes locale text strictly into UTF-16; false at the first sequence the
// locale cannot decode. Emits nothing for the terminator.
template <typename Emit>
bool DecodeLocaleStrict(const char* text, size_t length, Emit&& emit)
{
    // The state is carried from character to character, as encodings with shift sequences require.
    std::mbstate_t state{};
    size_t at = 0;
    while (at < length) {
        wchar_t wide = 0;
        const size_t used = std::mbrtowc(&wide, text + at, length - at, &state);
        // The two values mean an invalid sequence and one cut off by the end of the text; both
        // make the strict decoding fail.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2))
            return false;
        if (used == 0)
            break;
        const char32_t cp = static_cast<char32_t>(wide);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        ZevEncodeUtf16(cp, emit);
        at += used;
    }
    return true;
}

// Encodes UTF-16 strictly into locale bytes; false at the first character
// the locale cannot write (an unpaired surrogate included).
template <typename Emit>
bool EncodeLocaleStrict(const char16_t* text, size_t length, Emit&& emit)
{
    std::mbstate_t state{};
    const char16_t* p = text;
    const char16_t* end = text + length;
    char bytes[MB_LEN_MAX];
    while (p != end) {
        const char16_t* before = p;
        const char32_t cp = ZevDecodeUtf16Step(p, end);
        // The decoder also answers U+FFFD for an unpaired surrogate. Looking at the original unit
        // tells that failure from a U+FFFD that really stands in the text.
        if (cp == kZevReplacementCodePoint && *before != 0xFFFD)
            return false;
        const size_t written = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
        if (written == static_cast<size_t>(-1))
            return false;
        for (size_t i = 0; i < written; ++i)
            emit(bytes[i]);
    }
    return true;
}

// The UTF conversions: count the output of [begin, end); with a buffer of
// at least that many units, convert into it. Step decodes one character
// and emits its units.
template <typename In, typename Out, typename Step>
int TranscodeCounted(const In* begin, const In* end, Out* out, int capacity, Step&& step)
{
    size_t needed = 0;
    const auto countUnit = [&needed](Out) { ++needed; };
    for (const In* p = begin; p != end;)
        step(p, end, countUnit);
    const int count = ClampCount(needed);
    if (!out)
        return count;
    // Too little room stores nothing at all, so the caller does not get a partial conversion.
    if (capacity < count || count == 0)
        return 0;
    int stored = 0;
    const auto storeUnit = [&](Out unit) {
        // The count may have been cut to INT_MAX, so storing stops there even if the steps emit
        // more.
        if (stored < count)
            out[stored++] = unit;
    };
    for (const In* p = begin; p != end;)
        step(p, end, storeUnit);
    return stored;
}

} // namespace

int CacheLocaleToWide(const char* text, int byteLength, char16_t* out, int capacity)
{
    if (!text)
        return 0;
    const size_t length = BoundedNarrowLength(text, byteLength);
    size_t needed = 0;
    int count;
    if (DecodeLocaleStrict(text, length, [&needed](char16_t) { ++needed; }))
        count = ClampCount(needed);
    else
        count = ClampCount(length);
    if (!out)
        return count;
    // Equality is refused too, because the terminator needs a place: three units require a
    // capacity of 4.
    if (count >= capacity)
        return 0;
    int stored = 0;
    const bool decoded = DecodeLocaleStrict(text, length, [&](char16_t unit) {
        if (stored < count)
            out[stored++] = unit;
    });
    if (decoded) {
        out[stored] = 0;
        return stored;
    }
    // The fallback writes from out[0] again, replacing whatever the strict pass stored before it
    // failed.
    return CacheLocaleToWideByChar(text, out, capacity, count);
}

int CacheLocaleToWideByChar(const char* text, char16_t* out, int capacity, int count)
{
    if (!text || !out || capacity <= 0)
        return 0;
    // Keeps one place for the terminator: with count and capacity both 5, at most 4 characters are
    // stored and out[4] takes the 0.
    const int limit = count < capacity ? count : capacity - 1;
    const size_t length = std::strlen(text);
    std::mbstate_t state{};
    size_t at = 0;
    int stored = 0;
    while (stored < limit) {
        if (at >= length) {
            out[stored] = 0;
            return stored;
        }
        wchar_t wide = 0;
        const size_t used = std::mbrtowc(&wide, text + at, length - at, &state);
        const char32_t cp = static_cast<char32_t>(wide);
        // A character beyond 0xFFFF does not fit the single unit stored per step, so it counts as
        // a failure as well.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || cp > 0xFFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[stored++] = CacheReplacementWideChar();
            // Advances one byte only. In a UTF-8 locale the four bytes F0 9F 98 80 thus give four
            // replacements: one for the character, then one for each continuation byte, which is
            // invalid alone.
            at += 1;
            // The conversion state is unspecified after an error, so it has to be reset before the
            // next byte.
            state = std::mbstate_t{};
            continue;
        }
        out[stored++] = static_cast<char16_t>(cp);
        at += used;
    }
    out[limit] = 0;
    return stored;
}

int CacheWideToLocale(const char16_t* text, int length, char* out, int capacity, bool* lossless)
{
    (void)length;
    if (lossless)
        *lossless = true;
    if (!text)
        return 0;
    const size_t units = std::char_traits<char16_t>::length(text);
    size_t needed = 0;
    int count;
    if (EncodeLocaleStrict(text, units, [&needed](char) { ++needed; })) {
        count = ClampCount(needed);
    } else {
        // The fallback writes one byte for each UTF-16 unit, so the number of units is the exact
        // count here; a surrogate pair takes two.
        count = ClampCount(units);
        if (lossless)
            *lossless = false;
    }
    if (!out)
        return count;
    if (count >= capacity)
        return 0;
    int stored = 0;
    const bool encoded = EncodeLocaleStrict(text, units, [&](char byte) {
        if (stored < count)
            out[stored++] = byte;
    });
    if (encoded && stored == count) {
        out[stored] = 0;
        return stored;
    }
    CacheWideToLocaleByChar(text, out, capacity, count);
    if (lossless)
        *lossless = false;
    return count;
}

int CacheWideToLocaleByChar(const char16_t* text, char* out, int capacity, int count)
{
    if (!text || !out || capacity <= 0)
        return 0;
    const int limit = count < capacity - 1 ? count : capacity - 1;
    const size_t units = std::char_traits<char16_t>::length(text);
    int stored = 0;
    for (; stored < limit && static_cast<size_t>(stored) < units; ++stored) {
        const char16_t unit = text[stored];
        std::mbstate_t state{};
        char bytes[MB_LEN_MAX];
        // Accepts only units that encode to a single byte, which keeps output and input positions
        // equal. In a UTF-8 locale U+00E9 needs two bytes and is therefore replaced here, although
        // the strict pass can write it.
        const bool single = !(unit >= 0xD800 && unit <= 0xDFFF) &&
                            std::wcrtomb(bytes, static_cast<wchar_t>(unit), &state) == 1;
        out[stored] = single ? bytes[0] : CacheReplacementChar();
    }
    // Fills up with zeros when count exceeds the text, so the returned limit includes this
    // padding.
    for (; stored < limit; ++stored)
        out[stored] = 0;
    out[limit] = 0;
    return limit;
}

int CacheUtf8BomLength(const char* text, int length)
{
    // Of the negative lengths only -1 is accepted, as the mark of a terminated text.
    if (!text || (length < 3 && length != -1))
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // A terminated text shorter than 3 bytes stops at its terminator.
    if (bytes[0] != 0xEF || bytes[1] != 0xBB || bytes[2] != 0xBF)
        return 0;
    return 3;
}

int CacheUtf8ToWide(const char* text, int byteLength, char16_t* out, int capacity, bool keepBom)
{
    if (!text)
        return 0;
    size_t length = byteLength < 0 ? std::strlen(text) + 1 : static_cast<size_t>(byteLength);
    // Any negative byteLength is passed on as -1, the form CacheUtf8BomLength accepts. With the
    // mark skipped, EF BB BF 41 00 at length -1 goes from 5 bytes to 2 and yields two units, the
    // second being the terminator.
    if (!keepBom && CacheUtf8BomLength(text, byteLength < 0 ? -1 : byteLength) == 3) {
        text += 3;
        length -= 3;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto utf8Step = [](const unsigned char*& p, const unsigned char* end, auto&& emit) {
        ZevEncodeUtf16(ZevDecodeUtf8Step(p, end), emit);
    };
    return TranscodeCounted(begin, begin + length, out, capacity, utf8Step);
}

int CacheWideToUtf8(const char16_t* text, int length, char* out, int capacity)
{
    if (!text)
        return 0;
    // The added 1 sends the terminator through the conversion: U+00E9 with length -1 gives C3 A9
    // 00, a count of 3.
    const size_t units = length < 0 ? std::char_traits<char16_t>::length(text) + 1 : static_cast<size_t>(length);
    const auto utf16Step = [](const char16_t*& p, const char16_t* end, auto&& emit) {
        ZevEncodeUtf8(ZevDecodeUtf16Step(p, end), emit);
    };
    return TranscodeCounted(text, text + units, out, capacity, utf16Step);
}
