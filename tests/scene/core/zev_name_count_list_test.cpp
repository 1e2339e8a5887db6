/*
 * Checks a list of name and count pairs through a small subclass, because the base class refuses
 * Add and leaves storing to AppendPair. The tests cover order, refused indexes and assignment, and
 * the last one also counts memory blocks to show that copied names are released.
 */
#include "scene/core/zev_name_count_list.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

namespace {

// The list a file reader fills.
class AppendingList : public ZevNameCountList {
public:
    bool Add(const ZevString& name, int count) override { return AppendPair(name, count); }
};

TEST(ZevNameCountList, BaseListRefusesAdd)
{
    ZevNameCountList list;
    EXPECT_FALSE(list.Add("Model", 3));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ZevNameCountList, PairsComeBackInOrderAndOutOfRangeIsRefused)
{
    AppendingList list;
    EXPECT_TRUE(list.Add("Model", 3));
    EXPECT_TRUE(list.Add("Material", 7));
    ZevString name("keep");
    int count = -1;
    ASSERT_TRUE(list.GetAt(1, name, count));
    EXPECT_EQ(name, "Material");
    EXPECT_EQ(count, 7);
    EXPECT_FALSE(list.GetAt(2, name, count));
    EXPECT_FALSE(list.GetAt(-1, name, count));
    EXPECT_EQ(name, "Material") << "a refused index leaves the outputs";
    EXPECT_EQ(count, 7);
}

TEST(ZevNameCountList, AssignmentCopiesEveryPairAndSelfAssignmentKeepsThem)
{
    // The hooks outlive the inner scope, so both lists and the name string are destroyed before
    // the live blocks are counted.
    CountingHooks hooks;
    {
        AppendingList source;
        source.Add("Model", 3);
        source.Add("Geometry", 5);
        AppendingList copy;
        copy.Add("Stale", 1);
        copy = source;
        // Emptying the source first proves that the copy holds its own pairs. A count of 2, not 3,
        // shows that "Stale" was replaced.
        source.Clear();
        ASSERT_EQ(copy.GetCount(), 2);
        ZevString name;
        int count = 0;
        ASSERT_TRUE(copy.GetAt(0, name, count));
        EXPECT_EQ(name, "Model");
        EXPECT_EQ(count, 3);
        ASSERT_TRUE(copy.GetAt(1, name, count));
        EXPECT_EQ(name, "Geometry");
        EXPECT_EQ(count, 5);

        // The base reference names the same object, so an assignment that cleared its target
        // before copying would lose both pairs.
        ZevNameCountList& self = copy;
        self = copy;
        EXPECT_EQ(copy.GetCount(), 2);
        ASSERT_TRUE(copy.GetAt(0, name, count));
        EXPECT_EQ(name, "Model");
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

}  // namespace
