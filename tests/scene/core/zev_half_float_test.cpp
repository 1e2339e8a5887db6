/*
 * Pins down the conversion between float and the 16-bit half format, word by word. Two tables fix
 * the results in each direction at the edges of the range, a loop then sends the 16-bit words
 * through ToFloat and back, and the last test covers comparison and the default value. Expected
 * values are given as bits because signed zeros and NaNs cannot be told apart by comparing floats.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "scene/core/zev_property_types.h"

namespace {

TEST(ZevHalfFloat, FromFloat)
{
    struct Case {
        float value;
        uint16_t bits;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A half has a sign bit, five exponent bits with bias 15 and ten fraction bits. For -2 the
    // exponent is 1 + 15 = 16, 16 << 10 is 0x4000, and the sign 0x8000 makes it 0xC000.
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},                  // largest half
        {65535.0f, 0x7BFF},                  // below 65536 the extra bits are dropped
        {65536.0f, 0x7C00},
        {70000.0f, 0x7C00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {nan, 0x7FFF},
        {-nan, 0xFFFF},
        {std::ldexp(1.0f, -14), 0x0400},     // smallest normal
        {std::ldexp(1.0f, -15), 0x0200},     // subnormal
        {std::ldexp(1.0f, -24), 0x0001},     // smallest subnormal
        {-std::ldexp(1.0f, -24), 0x8001},
        {std::ldexp(3.0f, -24), 0x0003},
        {std::ldexp(1.0f, -25), 0x0000},     // below half of the smallest: lost
        {std::ldexp(1.0f, -26), 0x0000},
        {1e-40f, 0x0000},                    // float subnormal
        {1.0f + std::ldexp(1.0f, -11), 0x3C00}, // halfway: truncated, not rounded
        {1.0f + std::ldexp(1.0f, -10), 0x3C01},
        {std::nextafter(2.0f, 0.0f), 0x3FFF},   // just below 2 stays below 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevHalfFloat(c.value).GetBits(), c.bits) << c.value;
}

TEST(ZevHalfFloat, ToFloat)
{
    struct Case {
        uint16_t bits;
        uint32_t floatBits;
    };
    // With exponent bits 0 the fraction counts steps of 2^-24: 0x8200 has fraction 512, and 512 *
    // 2^-24 is 2^-15, negated by the sign.
    const Case cases[] = {
        {0x0000, 0x00000000},
        {0x8000, 0x80000000},
        {0x3C00, 0x3F800000},
        {0x0001, std::bit_cast<uint32_t>(std::ldexp(1.0f, -24))},
        {0x03FF, std::bit_cast<uint32_t>(1023.0f * std::ldexp(1.0f, -24))},
        {0x8200, std::bit_cast<uint32_t>(-std::ldexp(1.0f, -15))},
        {0x0400, std::bit_cast<uint32_t>(std::ldexp(1.0f, -14))},
        {0x7BFF, std::bit_cast<uint32_t>(65504.0f)},
        {0x7C00, 0x7F800000},
        {0xFC00, 0xFF800000},
        {0x7E00, 0x7FFFFFFF}, // every NaN becomes the same quiet NaN
        {0x7C01, 0x7FFFFFFF},
        {0xFC01, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(ZevHalfFloat::FromBits(c.bits).ToFloat()), c.floatBits) << std::hex << c.bits;
}

TEST(ZevHalfFloat, EveryNonNaNWordSurvivesARoundTrip)
{
    // The counter is wider than the word: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const ZevHalfFloat half = ZevHalfFloat::FromBits(static_cast<uint16_t>(bits));
        const float value = half.ToFloat();
        // NaN words cannot survive: 0x7E00 and 0x7C01 give the same float, so at most one of them
        // could come back.
        if (std::isnan(value))
            continue;
        ASSERT_EQ(ZevHalfFloat(value).GetBits(), bits) << std::hex << bits;
    }
}

TEST(ZevHalfFloat, ComparesTheWord)
{
    EXPECT_EQ(ZevHalfFloat(1.5f), ZevHalfFloat::FromBits(0x3E00));
    // As floats these two compare equal, but their words are 0x0000 and 0x8000.
    EXPECT_NE(ZevHalfFloat(0.0f), ZevHalfFloat(-0.0f));
    EXPECT_EQ(ZevHalfFloat().GetBits(), 0);
}

} // namespace
