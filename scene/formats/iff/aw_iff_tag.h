#pragma once

// A chunk tag: four 7-bit characters in one 32-bit value, the first
// character in the most significant byte (on disk: the four bytes in
// reading order).

#include "scene/core/zev_static_tables.h"

#include <cstdint>

class awIffTag {
public:
    constexpr awIffTag() = default;
    constexpr awIffTag(char first, char second, char third, char fourth)
        : mValue((uint32_t(uint8_t(first)) << 24) | (uint32_t(uint8_t(second)) << 16) |
                 (uint32_t(uint8_t(third)) << 8) | uint32_t(uint8_t(fourth)))
    {
    }
    // The characters count as signed bytes: only 7-bit text gives the tag
    // its letters promise.
    explicit awIffTag(const char* text);
    constexpr explicit awIffTag(uint32_t value) : mValue(value) {}

    constexpr uint32_t Value() const { return mValue; }
    void ReverseBytes();
    constexpr bool operator==(const awIffTag& other) const { return mValue == other.mValue; }
    constexpr bool operator!=(const awIffTag& other) const { return mValue != other.mValue; }

private:
    uint32_t mValue = 0;
};

// The process-wide tags of the geometry cache ("BOOL" ... "VRSN"), made once
// from the toolkit's cache chunk table with the four-character constructor.
const awIffTag& awIffCacheTag(ZevCacheChunk which);
