/*
 * Checks how local property flags are laid over inherited ones. Each flag has a value bit and a
 * mask bit; a set mask bit means the flag is overridden locally, and merging takes the local value
 * there and the inherited bit elsewhere.
 */
#include "scene/core/zev_property_flags.h"

#include <gtest/gtest.h>

namespace {

TEST(ZevPropertyFlagsTest, MergedFlagsTakeLocalBitsWhereMasked)
{
    struct Case {
        uint32_t values;
        uint32_t mask;
        uint32_t inherited;
        uint32_t merged;
    };
    // Merging keeps the inherited bits outside the mask and adds the local ones inside it. In the
    // third row 0x35 without 0x03 is 0x34, and adding 0x02 gives 0x36.
    const Case cases[] = {
        {0x00, 0x00, 0x35, 0x35},       // nothing overridden
        {0x12, 0xFFFFFFFF, 0x35, 0x12}, // everything overridden
        {0x02, 0x03, 0x35, 0x36},       // static cleared locally, animatable set
        {0x00, 0x20, 0x21, 0x01},       // hidden cleared locally
    };
    for (const Case& c : cases) {
        ZevPropertyFlags flags;
        flags.SetFlags(c.mask, c.values);
        EXPECT_EQ(flags.GetMask(), c.mask);
        EXPECT_EQ(flags.GetMergedFlags(c.inherited), c.merged) << std::hex << c.values << "/" << c.mask;
    }
}

TEST(ZevPropertyFlagsTest, ModifyFlagOverridesEvenWhenClearing)
{
    ZevPropertyFlags flags;
    EXPECT_TRUE(flags.IsInherited(ZevPropertyFlags::kHidden));
    // Clearing a flag still sets its mask bit, so an inherited hidden flag no longer shows
    // through.
    EXPECT_TRUE(flags.ModifyFlag(ZevPropertyFlags::kHidden, false));
    EXPECT_FALSE(flags.IsInherited(ZevPropertyFlags::kHidden));
    EXPECT_EQ(flags.GetFlags(), 0u);
    EXPECT_EQ(flags.GetMergedFlags(ZevPropertyFlags::kHidden | ZevPropertyFlags::kStatic), ZevPropertyFlags::kStatic);

    flags.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    EXPECT_EQ(flags.GetFlags(), ZevPropertyFlags::kAnimatable);
    flags.UnsetMask(ZevPropertyFlags::kHidden | ZevPropertyFlags::kAnimatable);
    EXPECT_TRUE(flags.IsInherited(ZevPropertyFlags::kAnimatable));
    flags.SetMask(ZevPropertyFlags::kStatic);
    // Hidden is inherited again by now, so one overridden flag among those asked about is enough
    // for false.
    EXPECT_FALSE(flags.IsInherited(ZevPropertyFlags::kStatic | ZevPropertyFlags::kHidden));
}

TEST(ZevPropertyFlagsTest, SetFlagsReplacesOnlyTheMaskedBits)
{
    ZevPropertyFlags flags(0x41); // static and not saved, both overridden
    EXPECT_EQ(flags.GetFlags(), 0x41u);
    EXPECT_EQ(flags.GetMask(), 0x41u);
    // Within mask 0x03 bit 0x01 is cleared and 0x02 set, while 0x40 lies outside and stays: 0x42.
    // The masks add up to 0x43.
    flags.SetFlags(0x03, 0x02);
    EXPECT_EQ(flags.GetFlags(), 0x42u);
    EXPECT_EQ(flags.GetMask(), 0x43u);

    const ZevPropertyFlags other(0x02);
    // Only the bits in the second argument are compared: 0x42 and 0x02 agree on 0x02 but differ on
    // 0x40.
    EXPECT_TRUE(flags.Equal(other, 0x02));
    EXPECT_FALSE(flags.Equal(other, 0x40));
    EXPECT_EQ(ZevPropertyFlags::NewOverride().GetMask(), 0u);
}

}  // namespace
