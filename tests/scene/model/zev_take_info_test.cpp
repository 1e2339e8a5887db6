/*
 * Checks the values a new take info starts with, and that copy construction and assignment give
 * the target layer infos of its own. Both tests run in a fixture that counts live blocks, so a
 * layer info left behind by a copy shows up after the test body.
 */
#include "scene/model/zev_take_info.h"

#include "tests/scene/startup/manager_test_support.h"

#include <gtest/gtest.h>

namespace {

class TakeInfoTest : public ::testing::Test {
protected:
    LiveBlockHooks hooks;
    // The test body's locals are destroyed before teardown runs, so the blocks they held must be
    // gone by now.
    void TearDown() override { EXPECT_EQ(hooks.LiveBlocks(), 0u); }
};

TEST_F(TakeInfoTest, NewTakeInfoDefaults)
{
    const ZevTakeInfo info;
    EXPECT_TRUE(info.mSelect);
    EXPECT_TRUE(info.mName.IsEmpty() && info.mImportName.IsEmpty() && info.mDescription.IsEmpty());
    EXPECT_EQ(info.mLocalTimeSpan.GetStart(), ZevTime());
    EXPECT_EQ(info.mImportOffset, ZevTime());
    EXPECT_EQ(info.mImportOffsetType, 1);
    EXPECT_EQ(info.mLayerInfoList.GetCount(), 0);
    EXPECT_EQ(info.mCurrentLayer, -1);
}

TEST_F(TakeInfoTest, CopiesOwnTheirLayerInfos)
{
    ZevTakeInfo source;
    source.mName = "Take 001";
    source.mLocalTimeSpan.Set(ZevTime(10), ZevTime(20));
    source.AddLayerInfo("Base", 1);
    source.AddLayerInfo("Detail", 2);
    source.mCurrentLayer = 1;

    ZevTakeInfo copy(source);
    copy.mLayerInfoList[0]->name = "Renamed";
    EXPECT_STREQ(source.mLayerInfoList[0]->name.Buffer(), "Base");
    ASSERT_EQ(copy.mLayerInfoList.GetCount(), 2);
    EXPECT_EQ(copy.mLayerInfoList[1]->id, 2);
    EXPECT_EQ(copy.mCurrentLayer, 1);
    EXPECT_EQ(copy.mLocalTimeSpan.GetStop(), ZevTime(20));

    ZevTakeInfo assigned;
    // A layer already present shows that assignment replaces the list: two entries afterwards, not
    // three.
    assigned.AddLayerInfo("old", 9);
    assigned = source;
    ASSERT_EQ(assigned.mLayerInfoList.GetCount(), 2);
    EXPECT_STREQ(assigned.mLayerInfoList[1]->name.Buffer(), "Detail");
    EXPECT_STREQ(assigned.mName.Buffer(), "Take 001");

    // Going through a reference makes this a self-assignment, which must not drop the layers it is
    // about to read.
    ZevTakeInfo& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.mLayerInfoList.GetCount(), 2);
    EXPECT_STREQ(assigned.mLayerInfoList[0]->name.Buffer(), "Base");
}

} // namespace
