#pragma once

// The geometry-cache library's wide string: UTF-16 code units (char16_t
// on this platform) in a record allocated through the toolkit's
// allocation hooks, with a cached narrow rendering of the text in one
// encoding at a time (1 UTF-8, any other value the locale encoding).
// Every change of the wide text makes the cache stale; a narrow request
// refreshes it in the encoding asked for.

#include "scene/formats/cache/cache_string_common.h"

#include <cstdarg>
#include <string>
#include <type_traits>

class CacheNarrowString;

struct CacheWideStringData {
    std::u16string wide;
    bool narrowStale = true;
    int narrowEncoding = 0;
    std::string narrow;
};

class CacheWideString : public CacheStringCommon<char16_t, CacheWideString, char16_t> {
    friend class CacheStringCommon<char16_t, CacheWideString, char16_t>;

public:
    static constexpr int kUtf8 = 1;
    static constexpr int kLocale = 0;

    CacheWideString();
    // Null gives the empty string.
    CacheWideString(const char16_t* text);
    CacheWideString(const char16_t* text, int count);
    explicit CacheWideString(char16_t c);
    CacheWideString(unsigned count, char16_t fill);
    CacheWideString(const CacheWideString& other);
    CacheWideString(const char* text, int encoding);
    CacheWideString(const CacheNarrowString& text, int encoding);
    CacheWideString(char c, int encoding);
    CacheWideString(unsigned count, char fill, int encoding);
    ~CacheWideString() override;

    CacheWideString& operator=(const CacheWideString& other) { return Assign(other); }
    CacheWideString& operator=(const char16_t* text) { return Assign(text); }
    using CacheStringCommon::Assign;
    CacheWideString& Assign(const CacheNarrowString& text, int encoding);

    int Collate(const CacheWideString& other) const;
    int CollateNoCase(const CacheWideString& other) const;

    // A copy of the wide text from ZevMalloc, released with ZevFree.
    char16_t* DuplicateWide() const { return DuplicateText(); }

    // The narrow text in the encoding; valid until the string changes or a
    // narrow text in another encoding is asked for.
    const char* NarrowText(int encoding);
    const char* Utf8Text() { return NarrowText(kUtf8); }
    const char* LocalText() { return NarrowText(kLocale); }
    uint32_t NarrowByteSize(int encoding);
    uint32_t Utf8ByteSize() { return NarrowByteSize(kUtf8); }
    char* DuplicateNarrow(int encoding);
    CacheNarrowString ToNarrowString();

    // Replaces the text by the conversion of a narrow text; a text that
    // converts to nothing (a BOM alone, say) leaves the string as it was.
    void SetNarrow(const char* text, int encoding);
    // Every occurrence of from replaced by to, left to right; replaced text
    // is never searched again.
    CacheWideString& ReplaceAll(const CacheWideString& from, const CacheWideString& to);

    // As the narrow string's Format; a narrow format is first converted
    // with the locale encoding.
    uint32_t Format(const char* format, ...);
    uint32_t Format(int initialSize, const char* format, ...);
    uint32_t Format(const char16_t* format, ...);
    uint32_t Format(int initialSize, const char16_t* format, ...);
    // Only a string object picks these (a text goes to the forms above).
    template <typename String, typename... Arguments,
              typename = std::enable_if_t<std::is_same_v<String, CacheWideString>>>
    uint32_t Format(const String& format, Arguments... arguments)
    {
        return Format(format.CStr(), arguments...);
    }
    template <typename String, typename... Arguments,
              typename = std::enable_if_t<std::is_same_v<String, CacheWideString>>>
    uint32_t Format(int initialSize, const String& format, Arguments... arguments)
    {
        return Format(initialSize, format.CStr(), arguments...);
    }
    uint32_t FormatV(const char* format, va_list arguments);
    uint32_t FormatV(const char16_t* format, va_list arguments);
    uint32_t FormatV(int initialSize, const char16_t* format, va_list arguments);

private:
    const std::u16string& Text() const { return mData->wide; }
    std::u16string& MutableText() { return mData->wide; }
    void Touch() { mData->narrowStale = true; }
    void RefreshNarrow(int encoding);

    CacheWideStringData* mData;
};
