/*
 * Expands a format string and its arguments into a bounded, terminated buffer, with the same
 * templates serving byte and char16_t text. RunCacheFormat copies plain characters and, at each
 * conversion, lets ParseFormatSpec fill a CacheFormatSpec and PutConversion fetch the argument.
 * Both draw from one va_list, so a '*' width or precision must be taken before the value it
 * belongs to. Text is cut, converted and padded here, while numbers are handed to snprintf. The
 * output collects in a CacheFormatOutput, and FormatBoundedInto copies it to the caller's buffer
 * and works out the result.
 */
#include "scene/formats/cache/cache_format.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/cache/cache_text_conversion.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One conversion of a format, as parsed.
struct CacheFormatSpec {
    // Kept as read, because PutNumberArgument pastes them back into the directive for snprintf.
    std::string flags;
    // -1 means that no width was given.
    int width = -1;
    // Any negative value means no precision; 0 is a real one and cuts a text to nothing.
    int precision = -1;
    std::string length;
    char conversion = 0;
    // Repeats a '-' found in flags for the text path, which does its own padding; numbers rely on
    // flags alone.
    bool leftAligned = false;
};

template <typename Char>
bool IsFormatDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

// Reads "[flags][width][.precision][length]conversion" after a '%'; the
// '*' forms take their int from the arguments. False for a malformed
// conversion.
template <typename Char>
bool ParseFormatSpec(const Char*& p, va_list& arguments, CacheFormatSpec& spec)
{
    // A leading zero counts as a flag, not as part of the width: "%08.3f" gives flags "0", width
    // 8, precision 3.
    while (*p == Char('-') || *p == Char('+') || *p == Char(' ') || *p == Char('#') || *p == Char('0')) {
        if (*p == Char('-'))
            spec.leftAligned = true;
        spec.flags += static_cast<char>(*p++);
    }
    if (*p == Char('*')) {
        spec.width = va_arg(arguments, int);
        // A negative '*' width means left alignment: -6 for "%*d" is handled as "%-6d".
        if (spec.width < 0) {
            spec.leftAligned = true;
            spec.flags += '-';
            spec.width = -spec.width;
        }
        ++p;
    } else {
        for (spec.width = IsFormatDigit(*p) ? 0 : -1; IsFormatDigit(*p); ++p) {
            // Tested before the multiplication, so the largest value that can come out is
            // 100000000 * 10 + 9, which still fits an int.
            if (spec.width > 100000000)
                return false;
            spec.width = spec.width * 10 + static_cast<int>(*p - Char('0'));
        }
    }
    if (*p == Char('.')) {
        ++p;
        if (*p == Char('*')) {
            // A negative value is stored as it is, since the users of the spec take it as no
            // precision.
            spec.precision = va_arg(arguments, int);
            ++p;
        } else {
            for (spec.precision = 0; IsFormatDigit(*p); ++p) {
                if (spec.precision > 100000000)
                    return false;
                spec.precision = spec.precision * 10 + static_cast<int>(*p - Char('0'));
            }
        }
    }
    while (*p == Char('h') || *p == Char('l') || *p == Char('j') || *p == Char('z') || *p == Char('t') ||
           *p == Char('L') || *p == Char('q')) {
        // Two letters cover "hh" and "ll". An odd pair such as "zl" passes here and is turned down
        // by PutIntegerArgument when the conversion is an integer.
        if (spec.length.size() >= 2)
            return false;
        spec.length += static_cast<char>(*p++);
    }
    // Catches a format that ends inside a conversion, so p never moves past the terminator. The
    // unsigned cast makes a negative char large, which rejects non-ASCII letters before the
    // narrowing below.
    if (*p == 0 || static_cast<unsigned>(*p) > 0x7F)
        return false;
    spec.conversion = static_cast<char>(*p++);
    return true;
}

// Output of one formatting run, in the unit of the target buffer. Stops
// accepting once more than the limit was produced.
template <typename Char>
class CacheFormatOutput {
public:
    explicit CacheFormatOutput(size_t limit) : mLimit(limit) {}
    // Full is reached at limit + 1 characters, not at the limit, so that a text which is too long
    // can be told from one that just reaches it.
    bool Full() const { return mOverflowed || mText.size() > mLimit; }
    // Characters that still fit before the text counts as too long.
    size_t Room() const { return Full() ? 0 : mLimit + 1 - mText.size(); }
    // Marks the output as too long without storing anything, for a piece whose size is known
    // beforehand.
    void Overflow() { mOverflowed = true; }
    void Put(Char c)
    {
        if (!Full())
            mText.push_back(c);
    }
    void PutNarrowAscii(const char* text, size_t count)
    {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended when Char
        // is char16_t.
        for (size_t i = 0; i < count && !Full(); ++i)
            Put(static_cast<Char>(static_cast<unsigned char>(text[i])));
    }
    void Pad(int count)
    {
        // Ends as soon as the output is full, so a huge width costs no more than the limit. A
        // count of zero or less adds nothing.
        for (int i = 0; i < count && !Full(); ++i)
            Put(Char(' '));
    }
    const std::basic_string<Char>& Text() const { return mText; }

private:
    std::basic_string<Char> mText;
    size_t mLimit;
    bool mOverflowed = false;
};

std::u16string WideFromLocale(const char* text, size_t length)
{
    const std::string bounded(text, length);
    // The first call, with no buffer, only supplies the size for the second; the text is then cut
    // to what the second call reports as stored.
    const int count = CacheLocaleToWide(bounded.c_str(), static_cast<int>(bounded.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(count) + 1, u'\0');
    const int stored = CacheLocaleToWide(bounded.c_str(), static_cast<int>(bounded.size()), wide.data(), count + 1);
    wide.resize(static_cast<size_t>(stored));
    return wide;
}

std::string LocaleFromWide(const std::u16string& text)
{
    const int count = CacheWideToLocale(text.c_str(), -1, nullptr, 0);
    std::string narrow(static_cast<size_t>(count) + 1, '\0');
    const int stored = CacheWideToLocale(text.c_str(), -1, narrow.data(), count + 1);
    // A result of zero or less gives an empty string instead of a huge size from the cast.
    narrow.resize(stored > 0 ? static_cast<size_t>(stored) : 0);
    return narrow;
}

// A text argument: narrow or wide, cut to the precision (in characters of
// the argument), converted to the output's width, padded to the width.
template <typename Char>
void PutTextArgument(CacheFormatOutput<Char>& out, const CacheFormatSpec& spec, const char* narrow,
                     const char16_t* wide)
{
    // The narrow argument wins when it is set; otherwise wide must not be null. PutConversion sees
    // to this by passing "(null)" in place of a null text.
    std::basic_string<Char> text;
    if (narrow) {
        size_t length = 0;
        while (narrow[length] && (spec.precision < 0 || length < static_cast<size_t>(spec.precision)))
            ++length;
        if constexpr (sizeof(Char) == 1)
            text.assign(narrow, length);
        else
            text = WideFromLocale(narrow, length);
    } else {
        size_t length = 0;
        while (wide[length] && (spec.precision < 0 || length < static_cast<size_t>(spec.precision)))
            ++length;
        if constexpr (sizeof(Char) == 1)
            text = LocaleFromWide(std::u16string(wide, length));
        else
            text.assign(wide, length);
    }
    // The width is measured after conversion, in output units, whereas the precision above counted
    // units of the argument. "%6.3s" with "abcdef" keeps "abc" and pads with three spaces.
    const int padding = spec.width > static_cast<int>(text.size()) ? spec.width - static_cast<int>(text.size()) : 0;
    if (!spec.leftAligned)
        out.Pad(padding);
    for (size_t i = 0; i < text.size() && !out.Full(); ++i)
        out.Put(text[i]);
    if (spec.leftAligned)
        out.Pad(padding);
}

// A number or pointer: the C library formats it from a rebuilt spec.
template <typename Char, typename Value>
bool PutNumberArgument(CacheFormatOutput<Char>& out, const CacheFormatSpec& spec, Value value)
{
    // Flags "-", width 6, precision 2 and conversion f give "%-6.2f" again. The length must match
    // the type of value, which is why callers adjust it before they come here.
    std::string directive = "%" + spec.flags;
    if (spec.width >= 0)
        directive += std::to_string(spec.width);
    if (spec.precision >= 0)
        directive += "." + std::to_string(spec.precision);
    directive += spec.length;
    directive += spec.conversion;
    // This pass only measures, so a wide field or long precision is known before memory is set
    // aside for it.
    const int needed = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (needed < 0)
        return false;
    // The number is dropped whole and true is returned, because the format itself is fine; the
    // overflow mark later makes the result -1. With size 8 and "abcd" already stored, Room is 4,
    // so 12345 is left out.
    if (static_cast<size_t>(needed) > out.Room()) {
        out.Overflow();
        return true;
    }
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::snprintf(text.data(), text.size(), directive.c_str(), value);
    out.PutNarrowAscii(text.data(), static_cast<size_t>(needed));
    return true;
}

// Picks the va_arg type from the length modifier. That type and the modifier passed on to snprintf
// must agree, so the groups below are reduced to "ll" or "l". A modifier outside the groups, such
// as "L", rejects the format.
template <typename Char>
bool PutIntegerArgument(CacheFormatOutput<Char>& out, const CacheFormatSpec& spec, va_list& arguments)
{
    const std::string& length = spec.length;
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    if (length == "ll" || length == "q" || length == "j") {
        CacheFormatSpec wide = spec;
        wide.length = "ll";
        return isSigned ? PutNumberArgument(out, wide, va_arg(arguments, long long))
                        : PutNumberArgument(out, wide, va_arg(arguments, unsigned long long));
    }
    // Size and pointer-difference arguments are read as long, which relies on the platform giving
    // the three the same width.
    if (length == "l" || length == "z" || length == "t") {
        CacheFormatSpec wide = spec;
        wide.length = "l";
        return isSigned ? PutNumberArgument(out, wide, va_arg(arguments, long))
                        : PutNumberArgument(out, wide, va_arg(arguments, unsigned long));
    }
    // Short and char arguments arrive promoted to int. The modifier stays in the spec, so snprintf
    // does the narrowing: 300 with "%hhd" prints 44.
    if (length.empty() || length == "h" || length == "hh")
        return isSigned ? PutNumberArgument(out, spec, va_arg(arguments, int))
                        : PutNumberArgument(out, spec, va_arg(arguments, unsigned int));
    return false;
}

// Takes exactly one argument of the type that the letter and length call for. False means a
// rejected conversion; running out of room still returns true and shows up through Full.
template <typename Char>
bool PutConversion(CacheFormatOutput<Char>& out, const CacheFormatSpec& spec, va_list& arguments)
{
    const bool longForm = spec.length == "l";
    const bool shortForm = spec.length == "h";
    switch (spec.conversion) {
    case 's':
    case 'S': {
        // A plain 'S' is wide and only "h" makes it narrow; a plain 's' is narrow and only "l"
        // makes it wide.
        const bool wide = spec.conversion == 'S' ? !shortForm : longForm;
        if (wide) {
            const char16_t* text = va_arg(arguments, const char16_t*);
            PutTextArgument<Char>(out, spec, nullptr, text ? text : u"(null)");
        } else {
            const char* text = va_arg(arguments, const char*);
            PutTextArgument<Char>(out, spec, text ? text : "(null)", nullptr);
        }
        return true;
    }
    case 'c':
    case 'C': {
        const bool wide = spec.conversion == 'C' ? !shortForm : longForm;
        // Both char and char16_t are promoted to int when passed through "...", so one read serves
        // either form.
        const int value = va_arg(arguments, int);
        CacheFormatSpec whole = spec;
        // A precision has no meaning for a single character, yet "%.0c" would make PutTextArgument
        // cut it away.
        whole.precision = -1;
        if (wide) {
            const char16_t text[2] = {static_cast<char16_t>(value), 0};
            PutTextArgument<Char>(out, whole, nullptr, text);
        } else {
            // A zero character is written as one, as the C library does.
            const char text[2] = {static_cast<char>(value), 0};
            // PutTextArgument measures up to the terminator and would see an empty text here, so
            // the padding and the character are put out directly.
            if (text[0] == 0) {
                const int padding = spec.width > 1 ? spec.width - 1 : 0;
                if (!spec.leftAligned)
                    out.Pad(padding);
                out.Put(Char(0));
                if (spec.leftAligned)
                    out.Pad(padding);
            } else {
                PutTextArgument<Char>(out, whole, text, nullptr);
            }
        }
        return true;
    }
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return PutIntegerArgument(out, spec, arguments);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (spec.length == "L")
            return PutNumberArgument(out, spec, va_arg(arguments, long double));
        // An "l" changes nothing for a double and is removed below; other modifiers except "L" are
        // rejected.
        if (!spec.length.empty() && spec.length != "l")
            return false;
        {
            CacheFormatSpec plain = spec;
            plain.length.clear();
            return PutNumberArgument(out, plain, va_arg(arguments, double));
        }
    case 'p': {
        CacheFormatSpec plain = spec;
        plain.length.clear();
        return PutNumberArgument(out, plain, va_arg(arguments, void*));
    }
    default:
        // %n and anything unknown.
        return false;
    }
}

// Formats into out; false for a rejected format.
template <typename Char>
bool RunCacheFormat(CacheFormatOutput<Char>& out, const Char* format, va_list& arguments)
{
    // Once the output is full the rest of the format is not looked at, so a bad conversion there
    // goes unnoticed; the result is -1 either way.
    for (const Char* p = format; *p && !out.Full();) {
        if (*p != Char('%')) {
            out.Put(*p++);
            continue;
        }
        ++p;
        // Only a directly doubled "%%" gives a percent sign. "%5%" goes on to the parser and is
        // rejected as an unknown conversion.
        if (*p == Char('%')) {
            out.Put(*p++);
            continue;
        }
        CacheFormatSpec spec;
        if (!ParseFormatSpec(p, arguments, spec) || !PutConversion(out, spec, arguments))
            return false;
    }
    return true;
}

// With size 8, a text of 6 characters returns 6. One of 7 is stored whole but returns -1, and a
// longer one is cut to 7 and returns -1. The buffer is terminated in these cases and also after a
// rejected format, where it holds what came before the bad conversion.
template <typename Char>
int FormatBoundedInto(Char* buffer, size_t size, const Char* format, va_list arguments)
{
    // Nothing is written in this case, not even a terminator.
    if (!buffer || size == 0 || !format)
        return -1;
    // Everything up to size - 1 characters is produced, so a text that
    // fills the buffer exactly is seen as too long.
    CacheFormatOutput<Char> out(size - 1);
    // The copy leaves the caller's list where it was. It is also a true va_list that can bind to
    // the va_list& parameters on platforms where the type is an array and the parameter here has
    // become a pointer.
    va_list copy;
    va_copy(copy, arguments);
    const bool formatted = RunCacheFormat(out, format, copy);
    va_end(copy);
    const std::basic_string<Char>& text = out.Text();
    const size_t written = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), written * sizeof(Char));
    buffer[written] = 0;
    if (!formatted || out.Full() || text.size() >= size - 1)
        return -1;
    return static_cast<int>(text.size());
}

} // namespace

int CacheFormatBoundedV(char* buffer, size_t size, const char* format, va_list arguments)
{
    return FormatBoundedInto(buffer, size, format, arguments);
}

int CacheFormatBounded(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = CacheFormatBoundedV(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

int CacheFormatBoundedV(char16_t* buffer, size_t size, const char16_t* format, va_list arguments)
{
    return FormatBoundedInto(buffer, size, format, arguments);
}

int CacheFormatBounded(char16_t* buffer, size_t size, const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = CacheFormatBoundedV(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

// For example, "%-8.3s %S" becomes "%-8.3S %s", while "%%s", "%ls" and "%+s" stay as they are.
// Each swap replaces one letter by another, so the copy keeps its length.
char16_t* CacheSwapNarrowWideSpecifiers(const char16_t* format)
{
    char16_t* copy = ZevWideStrDup(format);
    if (!copy)
        return nullptr;
    for (char16_t* p = copy; *p;) {
        if (*p++ != u'%')
            continue;
        if (*p == u'%') {
            ++p;
            continue;
        }
        if (*p == u'-')
            ++p;
        while (*p >= u'0' && *p <= u'9')
            ++p;
        if (*p == u'.')
            ++p;
        while (*p >= u'0' && *p <= u'9')
            ++p;
        switch (*p) {
        case u's': *p++ = u'S'; break;
        case u'S': *p++ = u's'; break;
        case u'c': *p++ = u'C'; break;
        case u'C': *p++ = u'c'; break;
        // p stays put here, so a format that ends after '%' still meets its terminator in the loop
        // condition.
        default: break;
        }
    }
    return copy;
}
