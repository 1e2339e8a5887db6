// The name encodings every renaming strategy shares. Names come from files:
// decoding reads only inside the name, never writes a NUL into it and
// leaves anything that is not a well-formed code as text.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_encoding.h"
#include "scene/processing/zev_renaming_strategy.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kByteCode[] = "ZEVASC";
constexpr char kWideCode[] = "ZEVCHR";
constexpr size_t kCodeLength = 6;
constexpr size_t kByteDigits = 3;
constexpr size_t kWideDigits = 5;
constexpr char kDuplicate[] = "_ncl1_";
constexpr char kCaseMasks[] = "_ncl2_";

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexValue(unsigned char c)
{
    if (IsAsciiDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of exactly `count` digits in the base at the text's position;
// -1 when the text ends first or a character is no digit of the base.
long DigitsAt(const char* text, size_t length, size_t at, size_t count, int base)
{
    if (at > length || length - at < count)
        return -1;
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        const int digit = base == 10 ? (IsAsciiDigit(c) ? c - '0' : -1) : HexValue(c);
        if (digit < 0)
            return -1;
        value = value * base + digit;
    }
    return value;
}

// ZevString::Append empties the string for a zero count.
void AppendText(ZevString& out, const char* text, size_t count)
{
    if (count > 0)
        out.Append(text, count);
}

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-8 form of one code unit, or of a surrogate pair when `low` is one.
bool AppendWide(ZevString& out, long unit, long low)
{
    const char16_t units[3] = {static_cast<char16_t>(unit), static_cast<char16_t>(low > 0 ? low : 0), 0};
    char* utf8 = nullptr;
    ZevWideToUTF8(units, utf8);
    if (!utf8)
        return false;
    out += utf8;
    ZevFree(utf8);
    return true;
}

// The wide code at `at` (just past its marker) and, for a high surrogate,
// a low one coded right after it: the decoded text and how many characters
// of the name it replaces from the marker on; 0 when it is not well formed.
size_t DecodeWideAt(const char* text, size_t length, size_t at, ZevString& out)
{
    const long unit = DigitsAt(text, length, at, kWideDigits, 16);
    if (unit < 1 || unit > 0xFFFF)
        return 0;
    size_t used = kCodeLength + kWideDigits;
    long low = 0;
    const size_t next = at + kWideDigits;
    if (IsHighSurrogate(unit) && length - next >= kCodeLength &&
        std::strncmp(text + next, kWideCode, kCodeLength) == 0) {
        const long candidate = DigitsAt(text, length, next + kCodeLength, kWideDigits, 16);
        if (IsLowSurrogate(candidate)) {
            low = candidate;
            used += kCodeLength + kWideDigits;
        }
    }
    return AppendWide(out, unit, low) ? used : 0;
}

// The decimal number at the start of the text, up to the first character
// that is no digit (0 without digits); false when it does not fit 32 bits.
bool ReadMask(const char* text, uint32_t& mask)
{
    uint64_t value = 0;
    for (; IsAsciiDigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        if (value > UINT32_MAX)
            return false;
    }
    mask = static_cast<uint32_t>(value);
    return true;
}

// The mask after the first occurrence of the key in the suffix; 0 when the
// key is absent or the number does not fit.
uint32_t MaskAfter(const ZevString& suffix, const char* key)
{
    const int at = suffix.Find(key);
    uint32_t mask = 0;
    if (at < 0 || !ReadMask(suffix.Buffer() + at + 2, mask))
        return 0;
    return mask;
}

} // namespace

bool ZevRenamingStrategy::EncodeSpecialChars(ZevString& name, bool firstCharacterTest, const char* permitted)
{
    const char* text = name.Buffer();
    const size_t length = name.GetLength();
    ZevString encoded;
    bool replaced = false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool isPermitted = permitted && std::strchr(permitted, c) != nullptr;
        const bool keep = (i == 0 && firstCharacterTest) ? c < 0x80 && (IsAsciiLetter(c) || isPermitted)
                                                          : isPermitted || IsAsciiLetter(c) || IsAsciiDigit(c);
        if (keep) {
            encoded += static_cast<char>(c);
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "%s%.3u", kByteCode, static_cast<unsigned>(c));
        encoded += code;
        replaced = true;
    }
    if (replaced)
        name = encoded;
    return replaced;
}

bool ZevRenamingStrategy::DecodeSpecialChars(ZevString& name)
{
    // Only one form is decoded in a call: the byte form when the name holds
    // its marker at all.
    const bool byteForm = name.Find(kByteCode) >= 0;
    if (!byteForm && name.Find(kWideCode) < 0)
        return false;
    const char* marker = byteForm ? kByteCode : kWideCode;
    const char* text = name.Buffer();
    const size_t length = name.GetLength();
    ZevString decoded;
    size_t copied = 0;
    bool changed = false;
    // One pass from left to right: what was decoded is never read again.
    for (int found = name.Find(marker); found >= 0; found = name.Find(marker, static_cast<size_t>(found) + kCodeLength)) {
        const size_t at = static_cast<size_t>(found);
        ZevString character;
        size_t used = 0;
        if (byteForm) {
            const long value = DigitsAt(text, length, at + kCodeLength, kByteDigits, 10);
            if (value >= 1 && value <= 255) {
                character += static_cast<char>(value);
                used = kCodeLength + kByteDigits;
            }
        } else {
            used = DecodeWideAt(text, length, at + kCodeLength, character);
        }
        if (used == 0)
            continue;
        AppendText(decoded, text + copied, at - copied);
        decoded += character;
        copied = at + used;
        changed = true;
        // The next search starts past the code just decoded.
        found = static_cast<int>(copied - kCodeLength);
    }
    if (!changed)
        return false;
    AppendText(decoded, text + copied, length - copied);
    name = decoded;
    return true;
}

bool ZevRenamingStrategy::EncodeDuplicate(ZevString& name, int count)
{
    name += kDuplicate;
    name += count;
    return true;
}

bool ZevRenamingStrategy::DecodeDuplicate(ZevString& name)
{
    int cut = name.Find(kDuplicate);
    if (cut < 0) {
        const int close = name.ReverseFind(')');
        const int open = name.ReverseFind('(');
        if (close <= 1 || open < 0 || open > close)
            return false;
        for (int i = open + 1; i < close; ++i) {
            if (!IsAsciiDigit(static_cast<unsigned char>(name[i])))
                return false;
        }
        cut = open;
    }
    ZevString result = name.Left(static_cast<size_t>(cut));
    const int masks = name.Find(kCaseMasks, static_cast<size_t>(cut));
    if (masks >= 0)
        result += name.Mid(static_cast<size_t>(masks));
    name = result;
    return true;
}

bool ZevRenamingStrategy::DecodeCaseInsensitive(ZevString& name)
{
    const int start = name.Find(kCaseMasks);
    if (start < 0)
        return false;
    const ZevString suffix = name.Mid(static_cast<size_t>(start));
    const uint32_t lower = MaskAfter(suffix, "ul");
    const uint32_t upper = MaskAfter(suffix, "lu");
    ZevString result = name.Left(static_cast<size_t>(start));
    const int letters = start < 32 ? start : 32;
    for (int i = 0; i < letters; ++i) {
        char& c = result[i];
        if ((lower >> i) & 1u && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if ((upper >> i) & 1u && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    name = result;
    return true;
}
