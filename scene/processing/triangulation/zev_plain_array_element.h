#pragma once

// Element operations for generic-array descriptors of plain values of one
// type: copies skip a null destination, distances count elements, nothing
// needs destruction.

#include <cstring>

template <typename T>
struct ZevPlainArrayElement {
    static void CopyOne(void* destination, const void* source)
    {
        if (destination)
            std::memcpy(destination, source, sizeof(T));
    }

    // Each element on its own, each skipped when its destination is null.
    static void CopyEach(void* destination, const void* source, int count)
    {
        if (!destination)
            return;
        for (int i = 0; i < count; ++i)
            CopyOne(static_cast<char*>(destination) + i * sizeof(T), static_cast<const char*>(source) + i * sizeof(T));
    }

    static void CopyBlock(void* destination, const void* source, int count)
    {
        if (destination && count > 0)
            std::memcpy(destination, source, static_cast<size_t>(count) * sizeof(T));
    }

    static int Distance(const void* last, const void* first)
    {
        return static_cast<int>((static_cast<const char*>(last) - static_cast<const char*>(first)) /
                                static_cast<long long>(sizeof(T)));
    }
};
