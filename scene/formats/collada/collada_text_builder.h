#pragma once

// Long element texts (number arrays and index lists of big meshes) built
// by appending at the end in amortised constant time, numbers formatted
// straight into the storage (the same "%f" text as the toolkit's strings), then handed to an element as its text node
// without a copy. The storage comes from the XML library's allocator
// because the document frees it with the node.

#include "scene/core/zev_string.h"

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <charconv>
#include <climits>
#include <cmath>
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
        mUsed += length;
        mBytes[mUsed] = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c)
    {
        if (!Reserve(mUsed + 1))
            return;
        mBytes[mUsed++] = c;
        mBytes[mUsed] = '\0';
    }
    // "%d".
    void Append(int value)
    {
        if (!Reserve(mUsed + kLongestInt))
            return;
        mUsed = static_cast<size_t>(std::to_chars(mBytes + mUsed, mBytes + mUsed + kLongestInt, value).ptr - mBytes);
        mBytes[mUsed] = '\0';
    }
    // " %d", the separator of index lists.
    void AppendAfterBlank(int value)
    {
        if (!Reserve(mUsed + 1 + kLongestInt))
            return;
        mBytes[mUsed++] = ' ';
        mUsed = static_cast<size_t>(std::to_chars(mBytes + mUsed, mBytes + mUsed + kLongestInt, value).ptr - mBytes);
        mBytes[mUsed] = '\0';
    }
    // "%f" as the toolkit's strings write it, whatever the locale.
    void Append(double value)
    {
        if (!Reserve(mUsed + kLongestFixed))
            return;
        mUsed += FormatFixed(mBytes + mUsed, value);
        mBytes[mUsed] = '\0';
    }
    void Append(const ZevString& text) { Append(text.Buffer(), text.GetLength()); }
    bool IsEmpty() const { return mUsed == 0; }
    // Zero-terminated.
    const char* Text() const { return mBytes ? mBytes : ""; }

    // The text becomes the element's last child, the storage moving with
    // it; the builder is empty afterwards. An empty text adds nothing.
    void MoveIntoElement(xmlNode* element)
    {
        if (!element || mUsed == 0)
            return;
        xmlNode* text = xmlNewDocText(element->doc, nullptr);
        if (!text)
            return;
        text->content = reinterpret_cast<xmlChar*>(mBytes);
        mBytes = nullptr;
        mUsed = 0;
        mCapacity = 0;
        xmlAddChild(element, text);
    }

private:
    static constexpr size_t kLongestInt = 12;
    static constexpr size_t kLongestFixed = 400; // "%f" of the largest double

    // "%f" into at least kLongestFixed bytes; the length. Most values are
    // rounded once as an integer count of millionths: the product is within
    // 1/1024 of the exact one below 2^43, so a result further than that from
    // a tie is the correctly rounded one. Ties, large and non-finite values
    // go through the library's exact formatter.
    static size_t FormatFixed(char* out, double value)
    {
        const double scaled = value * 1e6;
        if (std::fabs(scaled) < 0x1p43) {
            const double rounded = std::round(scaled);
            if (std::fabs(scaled - rounded) < 0.499) {
                char* at = out;
                if (std::signbit(value))
                    *at++ = '-';
                const auto millionths = static_cast<unsigned long long>(std::fabs(rounded));
                at = std::to_chars(at, out + kLongestFixed, millionths / 1000000).ptr;
                *at++ = '.';
                unsigned long long fraction = millionths % 1000000;
                for (int digit = 5; digit >= 0; --digit) {
                    at[digit] = static_cast<char>('0' + fraction % 10);
                    fraction /= 10;
                }
                return static_cast<size_t>(at + 6 - out);
            }
        }
        return static_cast<size_t>(
            std::to_chars(out, out + kLongestFixed, value, std::chars_format::fixed, 6).ptr - out);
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
};
