/*
 * Keeps UTF-16 text in a separately allocated record and converts it to and from narrow encodings,
 * compares it by locale and formats into it. Constructors allocate the record before filling it,
 * and the destructor tears it down. SetNarrow and FormatV replace the wide text and mark the
 * narrow cache stale; the narrow getters go through RefreshNarrow, which converts again only when
 * the cache is stale or in another encoding. The Format overloads end in the FormatV that takes an
 * initial size and a wide format.
 */
#include "scene/formats/cache/cache_wide_string.h"

#include "scene/formats/cache/cache_narrow_string.h"
#include "scene/formats/cache/cache_string_format.h"
#include "scene/formats/cache/cache_text_conversion.h"

#include <cwchar>
#include <new>

namespace {

// ZevMalloc returns raw bytes, so placement new must construct the string members before they are
// used; the destructor undoes both steps in reverse.
CacheWideStringData* NewWideData()
{
    return new (ZevMalloc(sizeof(CacheWideStringData))) CacheWideStringData();
}

// The wide form of a narrow format, converted with the locale encoding.
std::u16string WideFormatFromNarrow(const char* format)
{
    CacheWideString wide;
    wide.SetNarrow(format, CacheWideString::kLocale);
    // Returns its own copy, because the buffer behind CStr goes away with the local string.
    return std::u16string(wide.CStr());
}

// wcscoll takes wchar_t text, so each UTF-16 unit is copied by value into one wchar_t.
std::wstring ForCollation(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

CacheWideString::CacheWideString() : mData(NewWideData()) {}

CacheWideString::CacheWideString(const char16_t* text) : mData(NewWideData())
{
    // No Touch is needed in a constructor, since a new record starts out stale.
    mData->wide = Safe(text);
}

CacheWideString::CacheWideString(const char16_t* text, int count) : mData(NewWideData())
{
    // Testing count before the cast keeps a negative value from turning into a huge size_t; such a
    // count, zero or a null text leaves the string empty.
    if (text && count > 0)
        mData->wide.assign(text, static_cast<size_t>(count));
}

CacheWideString::CacheWideString(char16_t c) : mData(NewWideData())
{
    mData->wide.assign(1, c);
}

CacheWideString::CacheWideString(unsigned count, char16_t fill) : mData(NewWideData())
{
    mData->wide.assign(count, fill);
}

CacheWideString::CacheWideString(const CacheWideString& other) : CacheStringCommon(), mData(NewWideData())
{
    // Only the wide text is copied; the new record builds its own narrow cache on first request.
    mData->wide = other.mData->wide;
}

CacheWideString::CacheWideString(const char* text, int encoding) : mData(NewWideData())
{
    SetNarrow(text, encoding);
}

CacheWideString::CacheWideString(const CacheNarrowString& text, int encoding) : mData(NewWideData())
{
    SetNarrow(text.CStr(), encoding);
}

CacheWideString::CacheWideString(char c, int encoding) : mData(NewWideData())
{
    const char text[2] = {c, 0};
    SetNarrow(text, encoding);
}

CacheWideString::CacheWideString(unsigned count, char fill, int encoding) : mData(NewWideData())
{
    // The temporary std::string lives until SetNarrow returns, so its pointer stays valid
    // throughout the call.
    SetNarrow(std::string(count, fill).c_str(), encoding);
}

CacheWideString::~CacheWideString()
{
    // The record's destructor has to run before ZevFree, or the buffers its two strings own would
    // leak.
    mData->~CacheWideStringData();
    ZevFree(mData);
}

CacheWideString& CacheWideString::Assign(const CacheNarrowString& text, int encoding)
{
    SetNarrow(text.CStr(), encoding);
    return *this;
}

int CacheWideString::Collate(const CacheWideString& other) const
{
    return std::wcscoll(ForCollation(Text()).c_str(), ForCollation(other.Text()).c_str());
}

int CacheWideString::CollateNoCase(const CacheWideString& other) const
{
    return std::wcscoll(ForCollation(Lowered(Text())).c_str(), ForCollation(Lowered(other.Text())).c_str());
}

// Converts in two passes: a call with a null buffer measures, then a second one fills a block of
// that size. An empty text or a failed conversion leaves the narrow text empty, and that result is
// cached like any other.
void CacheWideString::RefreshNarrow(int encoding)
{
    // The stale flag is needed besides the encoding: a new record has narrowEncoding 0, which
    // equals kLocale and would otherwise pass for a finished locale rendering.
    if (!mData->narrowStale && mData->narrowEncoding == encoding)
        return;
    std::string& narrow = mData->narrow;
    narrow.clear();
    const std::u16string& wide = mData->wide;
    if (!wide.empty()) {
        const int length = static_cast<int>(wide.size());
        const int count = encoding == kUtf8 ? CacheWideToUtf8(wide.c_str(), length, nullptr, 0)
                                            : CacheWideToLocale(wide.c_str(), length, nullptr, 0);
        if (count > 0) {
            ZevScopedFreePointer block(ZevMalloc(static_cast<size_t>(count) + 1));
            char* buffer = static_cast<char*>(block.Get());
            const int produced = encoding == kUtf8 ? CacheWideToUtf8(wide.c_str(), length, buffer, count + 1)
                                                   : CacheWideToLocale(wide.c_str(), length, buffer, count + 1);
            if (produced > 0)
                narrow.assign(buffer, static_cast<size_t>(produced));
        }
    }
    // The value asked for is stored as given. Encodings 0 and 2 both convert by locale, yet asking
    // for one after the other converts again.
    mData->narrowEncoding = encoding;
    mData->narrowStale = false;
}

const char* CacheWideString::NarrowText(int encoding)
{
    RefreshNarrow(encoding);
    return mData->narrow.c_str();
}

uint32_t CacheWideString::NarrowByteSize(int encoding)
{
    RefreshNarrow(encoding);
    // Counts the terminator, so an empty text gives 1 and "abc" gives 4.
    return static_cast<uint32_t>(mData->narrow.size() + 1);
}

char* CacheWideString::DuplicateNarrow(int encoding)
{
    RefreshNarrow(encoding);
    const std::string& narrow = mData->narrow;
    // The caller owns this block and releases it with ZevFree; it is independent of later changes
    // to the cache.
    char* copy = static_cast<char*>(ZevMalloc(narrow.size() + 1));
    std::memcpy(copy, narrow.c_str(), narrow.size() + 1);
    return copy;
}

CacheNarrowString CacheWideString::ToNarrowString()
{
    // This may replace a cached locale rendering, which ends the validity of a pointer obtained
    // earlier from LocalText.
    RefreshNarrow(kUtf8);
    return CacheNarrowString(mData->narrow.data(), static_cast<int>(mData->narrow.size()));
}

void CacheWideString::SetNarrow(const char* text, int encoding)
{
    if (!text || !*text) {
        // An already empty string is left untouched, so its narrow cache stays usable.
        if (!mData->wide.empty()) {
            mData->wide.clear();
            Touch();
        }
        return;
    }
    const int bytes = static_cast<int>(std::strlen(text));
    const int count = encoding == kUtf8 ? CacheUtf8ToWide(text, bytes, nullptr, 0, false)
                                        : CacheLocaleToWide(text, bytes, nullptr, 0);
    if (count <= 0)
        return;
    // Room for count units plus one more, scaled to bytes because ZevMalloc counts in bytes.
    ZevScopedFreePointer block(ZevMalloc((static_cast<size_t>(count) + 1) * sizeof(char16_t)));
    auto* buffer = static_cast<char16_t*>(block.Get());
    const int produced = encoding == kUtf8 ? CacheUtf8ToWide(text, bytes, buffer, count + 1, false)
                                           : CacheLocaleToWide(text, bytes, buffer, count + 1);
    if (produced <= 0)
        return;
    // The wide text changes only after both passes succeed. The narrow cache itself is not written
    // here, so text may point into this string's own narrow rendering.
    mData->wide.assign(buffer, static_cast<size_t>(produced));
    Touch();
}

CacheWideString& CacheWideString::ReplaceAll(const CacheWideString& from, const CacheWideString& to)
{
    uint32_t position = Find(from, 0);
    while (position != npos) {
        Replace(position, from.Length(), to);
        // The search resumes behind the inserted text. Replacing "a" by "ab" in "aa" gives "aba"
        // with next at 2, then "abab" with next at 4, where the loop ends.
        const uint32_t next = position + to.Length();
        // An empty from stops after at most one replacement.
        if (next >= Length() || IsEmpty() || from.IsEmpty())
            break;
        position = Find(from, next);
    }
    return *this;
}

uint32_t CacheWideString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const uint32_t result = FormatV(format, arguments);
    va_end(arguments);
    return result;
}

uint32_t CacheWideString::Format(int initialSize, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Null is tested before the conversion, which would turn it into an empty format instead of
    // npos. Using one expression lets both outcomes reach va_end.
    const uint32_t result = format ? FormatV(initialSize, WideFormatFromNarrow(format).c_str(), arguments) : npos;
    va_end(arguments);
    return result;
}

uint32_t CacheWideString::Format(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const uint32_t result = FormatV(kCacheFormatInitialSize, format, arguments);
    va_end(arguments);
    return result;
}

uint32_t CacheWideString::Format(int initialSize, const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const uint32_t result = FormatV(initialSize, format, arguments);
    va_end(arguments);
    return result;
}

uint32_t CacheWideString::FormatV(const char* format, va_list arguments)
{
    if (!format)
        return npos;
    return FormatV(kCacheFormatInitialSize, WideFormatFromNarrow(format).c_str(), arguments);
}

uint32_t CacheWideString::FormatV(const char16_t* format, va_list arguments)
{
    return FormatV(kCacheFormatInitialSize, format, arguments);
}

uint32_t CacheWideString::FormatV(int initialSize, const char16_t* format, va_list arguments)
{
    // Formatting goes into a separate string, so the format or an argument may refer to this
    // string's current text, and a failure leaves that text unchanged.
    std::u16string formatted;
    if (!CacheFormatGrowing(initialSize, format, arguments, formatted))
        return npos;
    mData->wide = std::move(formatted);
    Touch();
    return Length();
}
