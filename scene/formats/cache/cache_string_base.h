#pragma once

// The abstract base of the geometry-cache library's two string classes.
// Lengths, positions and counts are unsigned 32-bit; npos (the largest
// value) means "not found" in results and "to the end" in arguments.

#include <cstdint>

class CacheStringBase {
public:
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    virtual ~CacheStringBase() = default;
    virtual bool IsEmpty() const { return Length() == 0; }
    virtual bool IsNull() const { return IsEmpty(); }
    virtual uint32_t Length() const = 0;
    virtual uint32_t FirstIndex() const { return 0; }
    virtual uint32_t LastIndex() const { return Length() == 0 ? 0 : Length() - 1; }
    virtual uint32_t Capacity() const = 0;
    virtual uint32_t Reserve(uint32_t n) = 0;
    virtual uint32_t MaxLength() const = 0;

    bool IsValidIndex(uint32_t i) const { return i < Length(); }
    // The count is compared with the whole length, not with the rest.
    bool IsValidRange(uint32_t pos, uint32_t count) const
    {
        return pos < Length() && (count == npos || count <= Length());
    }
};
