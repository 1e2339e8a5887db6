#pragma once

// A property entry's flags with the mask of the flags it overrides locally;
// every flag whose mask bit is clear comes from the inherited entry.

#include <cstdint>

class ZevPropertyFlags {
public:
    enum Flag : uint32_t {
        kStatic = 1,
        kAnimatable = 2,
        kAnimated = 4,
        kUserDefined = 16,
        kHidden = 32,
        kNotSavable = 64,
    };

    ZevPropertyFlags() = default;
    // Every given flag overridden and set.
    explicit ZevPropertyFlags(uint32_t flags) : mValues(flags), mMask(flags) {}

    // Overrides the mask bits with the matching bits of values.
    bool SetFlags(uint32_t maskBits, uint32_t values);
    bool ModifyFlag(uint32_t flagBits, bool on);
    uint32_t GetFlags() const { return mValues; }
    uint32_t GetMask() const { return mMask; }
    uint32_t GetMergedFlags(uint32_t inherited) const { return (inherited & ~mMask) | mValues; }
    bool IsInherited(uint32_t flagBits) const { return (mMask & flagBits) == 0; }
    bool SetMask(uint32_t bits);
    bool UnsetMask(uint32_t bits);
    bool Equal(const ZevPropertyFlags& other, uint32_t flagBits) const
    {
        return (flagBits & other.mValues) == (flagBits & mValues);
    }
    // What a new local override entry starts with.
    static ZevPropertyFlags NewOverride() { return ZevPropertyFlags(); }

private:
    uint32_t mValues = 0;
    uint32_t mMask = 0;
};
