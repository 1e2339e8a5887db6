#pragma once

// Long element texts (number arrays and index lists of big meshes) built
// by appending at the end in amortised constant time, numbers formatted
// straight into the storage (the same "%f" text as the toolkit's strings), then handed to an element as its text node
// without a copy. The storage comes from the XML library's allocator
// because the document frees it with the node. A text with no character
// the XML save would escape is saved as it is, not scanned again.
// ColladaLateTextStream appends the same way straight into a save's output
// (late texts, zev_xml_late_text.h), so both give the same bytes.

#include "scene/core/zev_string.h"
#include "scene/core/zev_xml_late_text.h"
#include "scene/formats/export/number_text.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <climits>
#include <cstring>

// The number appends of a text, into the room Text gives: Room(length)
// (null when there is none) and Commit(length). The numbers appended are
// counted, so what a text holds can be held against what was announced of
// it; one that finds its source no longer what it was refuses itself.
template <typename Text>
class ColladaNumberAppends {
public:
    // "%d".
    void Append(int value)
    {
        ++mNumbers;
        if (char* at = Self().Room(kLongestInt))
            Self().Commit(ZevNumberText::Int(at, value));
    }
    // " %d", the separator of index lists.
    void AppendAfterBlank(int value)
    {
        ++mNumbers;
        if (char* at = Self().Room(1 + kLongestInt)) {
            *at = ' ';
            Self().Commit(1 + ZevNumberText::Int(at + 1, value));
        }
    }
    // "%f" as the toolkit's strings write it, whatever the locale.
    void Append(double value)
    {
        ++mNumbers;
        if (char* at = Self().Room(kLongestFixed))
            Self().Commit(ZevNumberText::Fixed(at, value));
    }
    long long Numbers() const { return mNumbers; }
    void Refuse() { mRefused = true; }
    bool Refused() const { return mRefused; }

protected:
    static constexpr size_t kLongestInt = ZevNumberText::kLongestInt;
    static constexpr size_t kLongestFixed = ZevNumberText::kLongestFixed;

private:
    Text& Self() { return static_cast<Text&>(*this); }

    long long mNumbers = 0;
    bool mRefused = false;
};

class ColladaTextBuilder : public ColladaNumberAppends<ColladaTextBuilder> {
public:
    ColladaTextBuilder() = default;
    // Room for about this many bytes, so a text of known size grows once.
    explicit ColladaTextBuilder(size_t expected) { Reserve(expected); }
    ~ColladaTextBuilder() { xmlFree(mBytes); }
    ColladaTextBuilder(const ColladaTextBuilder&) = delete;
    ColladaTextBuilder& operator=(const ColladaTextBuilder&) = delete;

    using ColladaNumberAppends::Append;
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

    // Room at the end for the number appends; numbers need no escaping.
    char* Room(size_t length) { return Reserve(mUsed + length) ? mBytes + mUsed : nullptr; }
    void Commit(size_t length)
    {
        mUsed += length;
        mBytes[mUsed] = '\0';
    }

private:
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

// A late text's bytes, straight into the save's output: only numbers,
// blanks and line breaks, which need no escaping.
class ColladaLateTextStream : public ColladaNumberAppends<ColladaLateTextStream> {
public:
    explicit ColladaLateTextStream(ZevXmlTextOutput& output) : mOutput(output) {}

    using ColladaNumberAppends::Append;
    void Append(char c)
    {
        if (char* at = Room(1)) {
            *at = c;
            Commit(1);
        }
    }
    char* Room(size_t length) { return mOutput.Room(length); }
    void Commit(size_t length) { mOutput.Commit(length); }

private:
    ZevXmlTextOutput& mOutput;
};

// The text of a float array of items of `components` numbers: a line
// break, then per item its components separated by blanks and a line
// break after it.
template <typename Text, typename Item, typename Component>
void ColladaAppendItemLines(Text& text, const Item* items, int count, int components, Component component)
{
    text.Append('\n');
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < components; ++c) {
            text.Append(static_cast<double>(component(items[i], c)));
            text.Append(c + 1 < components ? ' ' : '\n');
        }
    }
}
