#pragma once

// Long element texts (number arrays and index lists of big meshes) built
// by appending at the end in amortised constant time, numbers formatted
// straight into the storage (the same "%f" text as the toolkit's strings), then handed to an element as its text node
// without a copy. The storage comes from the XML library's allocator
// because the document frees it with the node. A text with no character
// the XML save would escape is saved as it is, not scanned again.

#include "scene/core/zev_string.h"
#include "scene/formats/export/number_text.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <climits>
#include <cstring>

class ColladaTextBuilder {
public:
    ColladaTextBuilder() = default;
    // Room for about this many bytes, so a text of known size grows once.
    explicit ColladaTextBuilder(size_t expected) { Reserve(expected); }
    ~ColladaTextBuilder() { xmlFree(mBytes); }
    ColladaTextBuilder(const ColladaTextBuilder&) = delete;
    ColladaTextBuilder& operator=(const ColladaTextBuilder&) = delete;

    void Append(const char* text, size_t length)
    {
        if (!Reserve(mUsed + length))
            return;
        std::memcpy(mBytes + mUsed, text, length);
        for (size_t i = 0; i < length && mVerbatim; ++i)
            mVerbatim = IsVerbatim(text[i]);
        mUsed += length;
        mBytes[mUsed] = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c)
    {
        if (!Reserve(mUsed + 1))
            return;
        mVerbatim = mVerbatim && IsVerbatim(c);
        mBytes[mUsed++] = c;
        mBytes[mUsed] = '\0';
    }
    // "%d".
    void Append(int value)
    {
        if (!Reserve(mUsed + kLongestInt))
            return;
        mUsed += ZevNumberText::Int(mBytes + mUsed, value);
        mBytes[mUsed] = '\0';
    }
    // " %d", the separator of index lists.
    void AppendAfterBlank(int value)
    {
        if (!Reserve(mUsed + 1 + kLongestInt))
            return;
        mBytes[mUsed++] = ' ';
        mUsed += ZevNumberText::Int(mBytes + mUsed, value);
        mBytes[mUsed] = '\0';
    }
    // "%f" as the toolkit's strings write it, whatever the locale.
    void Append(double value)
    {
        if (!Reserve(mUsed + kLongestFixed))
            return;
        mUsed += ZevNumberText::Fixed(mBytes + mUsed, value);
        mBytes[mUsed] = '\0';
    }
    void Append(const ZevString& text) { Append(text.Buffer(), text.GetLength()); }
    bool IsEmpty() const { return mUsed == 0; }
    // Zero-terminated.
    const char* Text() const { return mBytes ? mBytes : ""; }

    // The text becomes the element's last child, the storage moving with
    // it; the builder is empty afterwards. An empty text adds nothing.
    // Numbers, blanks and line breaks need no escaping: such a text is
    // marked to be saved unescaped, which writes the same bytes.
    void MoveIntoElement(xmlNode* element)
    {
        if (!element || mUsed == 0)
            return;
        xmlNode* text = xmlNewDocText(element->doc, nullptr);
        if (!text)
            return;
        text->content = reinterpret_cast<xmlChar*>(mBytes);
        if (mVerbatim)
            text->name = xmlStringTextNoenc;
        mBytes = nullptr;
        mUsed = 0;
        mCapacity = 0;
        mVerbatim = true;
        xmlAddChild(element, text);
    }

private:
    static constexpr size_t kLongestInt = ZevNumberText::kLongestInt;
    static constexpr size_t kLongestFixed = ZevNumberText::kLongestFixed;

    // Printable ASCII but the markup characters, blanks and line breaks:
    // what the save writes unchanged.
    static bool IsVerbatim(char c)
    {
        return (c >= 0x20 && c < 0x7f && c != '<' && c != '>' && c != '&') || c == '\n' || c == '\t';
    }

    // Room for `length` bytes and a terminator; the storage at least doubles
    // when it grows.
    bool Reserve(size_t length)
    {
        if (length < mCapacity)
            return true;
        size_t grown = 2 * mCapacity;
        if (grown < length + 1)
            grown = length + 1;
        if (grown < 64)
            grown = 64;
        if (grown > static_cast<size_t>(INT_MAX)) {
            if (length + 1 > static_cast<size_t>(INT_MAX))
                return false;
            grown = static_cast<size_t>(INT_MAX);
        }
        auto* bytes = static_cast<char*>(xmlRealloc(mBytes, grown));
        if (!bytes)
            return false;
        if (!mBytes)
            bytes[0] = '\0';
        mBytes = bytes;
        mCapacity = grown;
        return true;
    }

    char* mBytes = nullptr;
    size_t mUsed = 0;
    size_t mCapacity = 0;
    bool mVerbatim = true;
};
