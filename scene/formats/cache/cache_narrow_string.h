#pragma once

// The geometry-cache library's byte string: a handle on a standard string
// allocated through the toolkit's allocation hooks. Copies are deep.

#include "scene/formats/cache/cache_string_common.h"

#include <cstdarg>
#include <string>
#include <type_traits>

class CacheNarrowString : public CacheStringCommon<char, CacheNarrowString, int> {
    friend class CacheStringCommon<char, CacheNarrowString, int>;

public:
    CacheNarrowString();
    // Null gives the empty string.
    CacheNarrowString(const char* text);
    // The first count characters (a negative count or null text: none).
    CacheNarrowString(const char* text, int count);
    explicit CacheNarrowString(char c);
    CacheNarrowString(unsigned count, char fill);
    CacheNarrowString(const CacheNarrowString& other);
    ~CacheNarrowString() override;

    // A string from ZevMalloc; destroy it, then ZevFree.
    static CacheNarrowString* Create(const char* text);

    CacheNarrowString& operator=(const CacheNarrowString& other) { return Assign(other); }
    CacheNarrowString& operator=(const char* text) { return Assign(text); }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    using CacheStringCommon::operator==;

    using CacheStringCommon::Compare;
    int Compare(const char* text) const { return CompareUnits(Text(), Safe(text)); }
    int Collate(const CacheNarrowString& other) const;
    int CollateNoCase(const CacheNarrowString& other) const;

    // A copy of the text from ZevMalloc, released with ZevFree.
    char* Duplicate() const { return DuplicateText(); }

    // Formats with the cache formatter (%s narrow, %S wide), growing the
    // buffer from the initial size (256) by doubling up to 1 MiB
    // characters. The new length, or npos (text unchanged) for an empty
    // result, a format error or a text beyond the bound.
    uint32_t Format(const char* format, ...);
    uint32_t Format(int initialSize, const char* format, ...);
    // Only a string object picks these (a text goes to the forms above).
    template <typename String, typename... Arguments,
              typename = std::enable_if_t<std::is_same_v<String, CacheNarrowString>>>
    uint32_t Format(const String& format, Arguments... arguments)
    {
        return Format(format.CStr(), arguments...);
    }
    template <typename String, typename... Arguments,
              typename = std::enable_if_t<std::is_same_v<String, CacheNarrowString>>>
    uint32_t Format(int initialSize, const String& format, Arguments... arguments)
    {
        return Format(initialSize, format.CStr(), arguments...);
    }
    uint32_t FormatV(const char* format, va_list arguments);
    uint32_t FormatV(int initialSize, const char* format, va_list arguments);

private:
    const std::string& Text() const { return *mText; }
    std::string& MutableText() { return *mText; }
    void Touch() {}

    std::string* mText;
};
