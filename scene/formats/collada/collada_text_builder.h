#pragma once

// Long element texts (index lists of big meshes) built by appending at the
// end in amortised constant time, then handed to an element as one text.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <cstdio>
#include <cstring>

class ColladaTextBuilder {
public:
    ColladaTextBuilder() { mBytes.Add('\0'); }

    void Append(const char* text, size_t length)
    {
        mBytes.RemoveLast();
        for (size_t i = 0; i < length; ++i)
            mBytes.Add(text[i]);
        mBytes.Add('\0');
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c) { Append(&c, 1); }
    void Append(int value)
    {
        char digits[16];
        const int length = std::snprintf(digits, sizeof(digits), "%d", value);
        Append(digits, static_cast<size_t>(length));
    }
    // "%f" as the toolkit's strings write it, whatever the locale.
    void Append(double value)
    {
        const ZevString text(value);
        Append(text.Buffer(), text.GetLength());
    }
    void Append(const ZevString& text) { Append(text.Buffer(), text.GetLength()); }
    bool IsEmpty() const { return mBytes.GetCount() == 1; }
    // Zero-terminated.
    const char* Text() const { return mBytes.GetArray(); }

private:
    ZevArray<char> mBytes;
};
