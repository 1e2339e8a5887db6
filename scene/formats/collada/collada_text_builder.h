#pragma once

// Long element texts (index lists of big meshes) built by appending at the
// end in amortised constant time, then handed to an element as one text.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <charconv>
#include <climits>
#include <cstring>

class ColladaTextBuilder {
public:
    ColladaTextBuilder()
    {
        if (mBytes.SetCount(64))
            mBytes[0] = '\0';
    }

    void Append(const char* text, size_t length)
    {
        // The storage doubles when it grows; the text ends in a terminator.
        const size_t need = mUsed + length + 1;
        if (need > static_cast<size_t>(mBytes.GetCount())) {
            size_t grown = 2 * static_cast<size_t>(mBytes.GetCount());
            if (grown < need)
                grown = need;
            if (grown > static_cast<size_t>(INT_MAX) || !mBytes.SetCount(static_cast<int>(grown)))
                return;
        }
        std::memcpy(mBytes.GetArray() + mUsed, text, length);
        mUsed += length;
        mBytes[static_cast<int>(mUsed)] = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c) { Append(&c, 1); }
    // "%d".
    void Append(int value)
    {
        char digits[16];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value);
        Append(digits, static_cast<size_t>(end.ptr - digits));
    }
    // "%f" as the toolkit's strings write it, whatever the locale.
    void Append(double value)
    {
        const ZevString text(value);
        Append(text.Buffer(), text.GetLength());
    }
    void Append(const ZevString& text) { Append(text.Buffer(), text.GetLength()); }
    bool IsEmpty() const { return mUsed == 0; }
    // Zero-terminated.
    const char* Text() const { return mBytes.GetCount() > 0 ? mBytes.GetArray() : ""; }

private:
    ZevArray<char> mBytes;
    size_t mUsed = 0;
};
