/*
 * Creates, copies, collates and formats byte strings whose std::string object lives in a ZevMalloc
 * block. The constructors go through NewNarrowText, and the destructor undoes its work in reverse.
 * The Format variants all end in the FormatV that takes an initial size.
 */
#include "scene/formats/cache/cache_narrow_string.h"

#include "scene/formats/cache/cache_string_format.h"

#include <cstring>
#include <new>

namespace {

// Takes an explicit count, so zero characters inside the text are kept; count characters must be
// readable.
std::string* NewNarrowText(const char* text, size_t count)
{
    void* block = ZevMalloc(sizeof(std::string));
    return new (block) std::string(text, count);
}

} // namespace

CacheNarrowString::CacheNarrowString() : mText(NewNarrowText("", 0)) {}

CacheNarrowString::CacheNarrowString(const char* text) : mText(NewNarrowText(Safe(text), std::strlen(Safe(text)))) {}

CacheNarrowString::CacheNarrowString(const char* text, int count)
    : mText(NewNarrowText(Safe(text), text && count > 0 ? static_cast<size_t>(count) : 0))
{
}

CacheNarrowString::CacheNarrowString(char c) : mText(NewNarrowText(&c, 1)) {}

CacheNarrowString::CacheNarrowString(unsigned count, char fill) : mText(NewNarrowText("", 0))
{
    mText->assign(count, fill);
}

CacheNarrowString::CacheNarrowString(const CacheNarrowString& other)
    : CacheStringCommon(), mText(NewNarrowText(other.mText->data(), other.mText->size()))
{
}

CacheNarrowString::~CacheNarrowString()
{
    // The string was built by placement new, so it is destroyed by hand before its block goes back
    // to the allocator it came from.
    mText->~basic_string();
    ZevFree(mText);
}

CacheNarrowString* CacheNarrowString::Create(const char* text)
{
    return new (ZevMalloc(sizeof(CacheNarrowString))) CacheNarrowString(text);
}

int CacheNarrowString::Collate(const CacheNarrowString& other) const
{
    // The order follows the LC_COLLATE locale of the process, and strcoll stops at the first zero
    // character.
    return std::strcoll(CStr(), other.CStr());
}

int CacheNarrowString::CollateNoCase(const CacheNarrowString& other) const
{
    return std::strcoll(Lowered(Text()).c_str(), Lowered(other.Text()).c_str());
}

uint32_t CacheNarrowString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const uint32_t result = FormatV(kCacheFormatInitialSize, format, arguments);
    va_end(arguments);
    return result;
}

uint32_t CacheNarrowString::Format(int initialSize, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const uint32_t result = FormatV(initialSize, format, arguments);
    va_end(arguments);
    return result;
}

uint32_t CacheNarrowString::FormatV(const char* format, va_list arguments)
{
    return FormatV(kCacheFormatInitialSize, format, arguments);
}

uint32_t CacheNarrowString::FormatV(int initialSize, const char* format, va_list arguments)
{
    // Built apart from mText, so an argument may point into this string's own text, as in
    // s.Format("%s!", s.CStr()).
    std::string formatted;
    if (!CacheFormatGrowing(initialSize, format, arguments, formatted))
        return npos;
    *mText = std::move(formatted);
    return Length();
}
