#pragma once

// Per-axis minimum and maximum of a node's translation, rotation or
// scaling, with enable bits, and the clamp that applies them.

#include "scene/core/zev_vector.h"

#include <cstdint>

class ZevLimits {
public:
    // Mask bits: 0x1 active, 0x2/0x4/0x8 minimum X/Y/Z, 0x10/0x20/0x40
    // maximum X/Y/Z.
    static constexpr uint8_t kActive = 0x1;
    static constexpr uint8_t kMinX = 0x2;
    static constexpr uint8_t kMaxX = 0x10;
    static constexpr uint8_t kAnyMinMax = 0x7E;

    ZevLimits() = default;
    ZevLimits(const ZevLimits& other) = default;
    ZevLimits& operator=(const ZevLimits& other) = default;

    bool GetActive() const { return (mMask & kActive) != 0; }
    void SetActive(bool active) { SetBit(kActive, active); }

    bool GetMinXActive() const { return (mMask & kMinX) != 0; }
    bool GetMinYActive() const { return (mMask & (kMinX << 1)) != 0; }
    bool GetMinZActive() const { return (mMask & (kMinX << 2)) != 0; }
    void SetMinXActive(bool value) { SetBit(kMinX, value); }
    void SetMinYActive(bool value) { SetBit(kMinX << 1, value); }
    void SetMinZActive(bool value) { SetBit(kMinX << 2, value); }
    void GetMinActive(bool& x, bool& y, bool& z) const;
    void SetMinActive(bool x, bool y, bool z);

    bool GetMaxXActive() const { return (mMask & kMaxX) != 0; }
    bool GetMaxYActive() const { return (mMask & (kMaxX << 1)) != 0; }
    bool GetMaxZActive() const { return (mMask & (kMaxX << 2)) != 0; }
    void SetMaxXActive(bool value) { SetBit(kMaxX, value); }
    void SetMaxYActive(bool value) { SetBit(kMaxX << 1, value); }
    void SetMaxZActive(bool value) { SetBit(kMaxX << 2, value); }
    void GetMaxActive(bool& x, bool& y, bool& z) const;
    void SetMaxActive(bool x, bool y, bool z);

    bool GetAnyMinMaxActive() const { return (mMask & kAnyMinMax) != 0; }
    uint8_t GetMask() const { return mMask; }

    const ZevDouble3& GetMin() const { return mMin; }
    const ZevDouble3& GetMax() const { return mMax; }
    void SetMin(const ZevDouble3& min) { mMin = min; }
    void SetMax(const ZevDouble3& max) { mMax = max; }

    // Each axis raised to its enabled minimum, then lowered to its enabled
    // maximum; unchanged when no bound is enabled (the active bit is the
    // caller's test).
    ZevDouble3 Apply(const ZevDouble3& value) const;

private:
    void SetBit(unsigned bit, bool value) { mMask = static_cast<uint8_t>(value ? (mMask | bit) : (mMask & ~bit)); }

    uint8_t mMask = 0;
    ZevDouble3 mMin;
    ZevDouble3 mMax;
};
