// Reading a curve into one that already holds keys: the old keys go, the
// storage the new ones do not need is given back, and listeners hear of
// the clear as they would from KeyClear.

#include "tests/scene/animation/kfcurve_test_support.h"

#include "scene/core/zev_memory_field_file.h"

using KFCurveFileReuseTest = KFCurveTest;

namespace {

void CountEvents(KFCurve*, KFCurveEvent* event, void* counter)
{
    if (event->changeFlags & KFCurveChange::KeyRemoved)
        ++*static_cast<int*>(counter);
}

} // namespace

TEST_F(KFCurveFileReuseTest, ReadingIntoALongerCurveKeepsOnlyWhatTheFileHolds)
{
    for (int version : {4005, 4009}) {
        KFCurve* small = KFCurve::Create();
        for (int i = 0; i < 100; ++i)
            AddKey(*small, i, static_cast<float>(i % 7), i % 3 ? KFCurveKeyFlag::Linear : KFCurveKeyFlag::Constant);
        ZevMemoryFieldFile file;
        small->Store(&file, false, true, version);

        const int before = KFCurve::GetAllocatedBlockBytes();
        KFCurve* fresh = KFCurve::Create();
        file.Rewind();
        ASSERT_TRUE(fresh->Retrieve(&file));
        const int freshBytes = KFCurve::GetAllocatedBlockBytes() - before;

        KFCurve* reused = KFCurve::Create();
        for (int i = 0; i < 5000; ++i)
            AddKey(*reused, i, 1.0f);
        int removed = 0;
        reused->AddCallback(CountEvents, &removed);
        const int withOld = KFCurve::GetAllocatedBlockBytes();
        file.Rewind();
        ASSERT_TRUE(reused->Retrieve(&file));
        EXPECT_EQ(removed, 1) << version;
        ASSERT_EQ(reused->KeyGetCount(), 100);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(reused->KeyGetValue(i), fresh->KeyGetValue(i));
            EXPECT_EQ(reused->KeyGetTime(i), fresh->KeyGetTime(i));
            EXPECT_EQ(reused->KeyGetFlags(i), fresh->KeyGetFlags(i));
            // Equal neighbours share one attribute either way.
            if (i > 0) {
                EXPECT_EQ(reused->KeyGetAttribute(i) == reused->KeyGetAttribute(i - 1),
                          fresh->KeyGetAttribute(i) == fresh->KeyGetAttribute(i - 1));
            }
        }
        // The 5000 keys' blocks went back; no more than the fresh read holds.
        EXPECT_LT(KFCurve::GetAllocatedBlockBytes(), withOld) << version;
        EXPECT_LE(KFCurve::GetAllocatedBlockBytes() - before, 2 * freshBytes + 4096) << version;
        reused->RemoveCallback(CountEvents, &removed);
        reused->Destroy();
        fresh->Destroy();
        small->Destroy();
    }
}
