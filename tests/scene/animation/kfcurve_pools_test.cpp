/*
 * Checks the pools that all curves share: one hands out 1024-byte key blocks and keeps some spare,
 * the other hands out attribute records. Many checks compare absolute totals, so a test has to
 * give back whatever it takes before it counts. The order in which records are reused is tested
 * too, by replaying one random history in two ways and by clearing a curve and taking its records
 * again.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

#include "scene/animation/kfcurve_pools.h"

#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

using KFCurvePoolsTest = KFCurveTest;

TEST_F(KFCurvePoolsTest, InitKeepsOneSpareBlockAndGetPutKeepsTheCount)
{
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024);
    EXPECT_EQ(KFCurvePools::GetSpareCount(), 1);
    void* block = KFCurvePools::GetBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(KFCurvePools::GetSpareCount(), 0);
    KFCurvePools::PutBlock(block);
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024);
    EXPECT_EQ(KFCurvePools::GetSpareCount(), 1);
}

TEST_F(KFCurvePoolsTest, BlocksBeyondTheTargetAreFreedAndReturnedZeroed)
{
    void* first = KFCurvePools::GetBlock();
    void* second = KFCurvePools::GetBlock();
    // The first block was the spare one and the second had to be allocated. The total covers
    // blocks in use as well as spare ones, hence 2 * 1024.
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 2048);
    static_cast<unsigned char*>(first)[17] = 9;
    KFCurvePools::PutBlock(first);
    KFCurvePools::PutBlock(second);
    // The target is one spare block, so of the two blocks returned one is kept and the other
    // freed.
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024);
    auto* again = static_cast<unsigned char*>(KFCurvePools::GetBlock());
    // The 9 written at this offset must not reach the next user, whichever of the two blocks was
    // kept.
    EXPECT_EQ(again[17], 0);
    KFCurvePools::PutBlock(again);
}

TEST_F(KFCurvePoolsTest, SpareCountGrowsAndShrinks)
{
    KFCurve::SetSpareBlockCount(4);
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 4096);
    // The new target acts at once: spare blocks above it are freed here, not at the next return.
    KFCurve::SetSpareBlockCount(0);
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 0);
    EXPECT_EQ(KFCurvePools::GetSpareCount(), 0);
}

TEST_F(KFCurvePoolsTest, DefaultAttributeIsCubicAutoTimeIndependent)
{
    const KFCurveKeyAttr* attr = KFCurve::GetDefaultAttribute();
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->flags, 0x2108u);
    EXPECT_EQ(KFCurveGetHalfColumn(attr->data, 2), 3333);
    EXPECT_EQ(KFCurveGetHalfColumn(attr->data, 3), 3333);
    EXPECT_EQ(attr->data[3], 0u);
    // The default attribute exists but is not counted as live, which lets other tests expect a
    // count of 0.
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), 0);
}

// Curves on several threads draw keys and attributes from the same pools.
TEST_F(KFCurvePoolsTest, CurvesOnSeveralThreadsShareThePools)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int round = 0; round < 20; ++round) {
                KFCurve* curve = KFCurve::Create();
                for (int i = 0; i < 300; ++i)
                    AddUserKey(*curve, i * 0.1, static_cast<float>(i + t), static_cast<float>(i));
                // The appended keys start at 100 s, well after the last added key at 29.9 s, so
                // the times stay ascending.
                for (int i = 0; i < 300; ++i)
                    curve->KeyAppendFast(Sec(100.0 + i), 1.0f);
                curve->Destroy();
            }
        });
    }
    // The totals below are only settled once no thread is still taking or returning anything.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), 0);
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024);
}

namespace {

// A random history of taking and giving back attributes; batches taken
// either by AllocateAttrs or by as many AllocateAttr calls. Each attribute
// handed out is named by the order it was first seen in, so two pools
// (different addresses) compare.
std::vector<int> AttributeHistory(bool batched)
{
    // The fixed seed gives both kinds of run the same choices, as long as they also obtain the
    // same number of records.
    std::mt19937 random(171);
    std::vector<KFCurveKeyAttr*> live;
    std::map<const KFCurveKeyAttr*, int> seen;
    std::vector<int> names;
    auto name = [&](const KFCurveKeyAttr* attr) {
        // For a known address emplace keeps the old entry, so a recycled record shows up under its
        // first number.
        return seen.emplace(attr, static_cast<int>(seen.size())).first->second;
    };
    for (int step = 0; step < 3000; ++step) {
        const int choice = static_cast<int>(random() % 3);
        // With nothing to give back, choice 0 falls through and takes records instead.
        if (choice == 0 && !live.empty()) {
            const size_t index = random() % live.size();
            KFCurvePools::ReleaseAttr(live[index]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        const int count = 1 + static_cast<int>(random() % 70);
        KFCurveKeyAttr* taken[70] = {};
        int made = 0;
        if (batched) {
            made = KFCurvePools::AllocateAttrs(count, taken);
        } else {
            // The count is tested before the slot is written, so a full request of 70 stays inside
            // the array. A null ends the loop and is not counted.
            while (made < count && (taken[made] = KFCurvePools::AllocateAttr()) != nullptr)
                ++made;
        }
        names.push_back(made);
        for (int i = 0; i < made; ++i) {
            const KFCurveKeyAttr zero{};
            EXPECT_EQ(std::memcmp(taken[i], &zero, sizeof(zero)), 0);
            // Records arrive zeroed, their count included, so the holder sets its own use before
            // it can release the record.
            taken[i]->refCount = 1;
            names.push_back(name(taken[i]));
            live.push_back(taken[i]);
        }
        names.push_back(KFCurvePools::GetLiveAttrCount());
    }
    for (KFCurveKeyAttr* attr : live)
        KFCurvePools::ReleaseAttr(attr);
    names.push_back(KFCurvePools::GetLiveAttrCount());
    return names;
}

} // namespace

TEST_F(KFCurvePoolsTest, AttributesTakenInABatchAreThoseTakenOneByOne)
{
    const std::vector<int> oneByOne = AttributeHistory(false);
    // A fresh pool gives the second history the same starting state as the first.
    KFCurve::ReleasePools();
    KFCurve::InitPools();
    EXPECT_EQ(AttributeHistory(true), oneByOne);
    KFCurveKeyAttr* none[1] = {};
    EXPECT_EQ(KFCurvePools::AllocateAttrs(0, none), 0);
}

// Clearing a curve gives its records back in the order of its keys, as
// each key releasing its own would: the pool then hands them out last
// given first. Runs of keys sharing one record and more records than one
// batch included.
TEST_F(KFCurvePoolsTest, AClearedCurveGivesItsRecordsBackInKeyOrder)
{
    for (const int count : {1, 63, 64, 65, 200}) {
        // This record stays taken, so the live count does not fall to zero when the curve is
        // cleared.
        KFCurveKeyAttr* keepAlive = KFCurvePools::AllocateAttr();
        KFCurve* curve = KFCurve::Create();
        curve->KeyModifyBegin();
        for (int k = 0; k < count; ++k) {
            // Every third key shares the record of the key before.
            const float slope = static_cast<float>(k - (k % 3 == 2 ? 1 : 0));
            // Keys 0 to 5 get slopes 0, 1, 1, 3, 4, 4. Of 65 keys 21 repeat the slope before them,
            // which leaves 44 records after the merge.
            curve->KeySetFull(k, ZevTime(100 * k), 1.0f, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantUser, slope,
                              slope, 0, 0.3333333f, 0.3333333f, 0.0f, 0.0f);
        }
        // The close merges equal neighbours past the threshold.
        curve->KeyModifyEnd();
        // Holds one entry for each run of keys that share a record. After the clear these pointers
        // are only compared, not followed.
        std::vector<const KFCurveKeyAttr*> released;
        for (int k = 0; k < count; ++k) {
            const KFCurveKeyAttr* attr = curve->KeyGetAttribute(k);
            if (released.empty() || released.back() != attr)
                released.push_back(attr);
        }
        if (count > curve->GetMergeThreshold()) {
            EXPECT_LT(released.size(), static_cast<size_t>(count));
        }
        const int liveBefore = KFCurvePools::GetLiveAttrCount();
        curve->KeyClear();
        EXPECT_EQ(KFCurvePools::GetLiveAttrCount(), liveBefore - static_cast<int>(released.size())) << count;
        std::vector<KFCurveKeyAttr*> again;
        for (size_t i = 0; i < released.size(); ++i)
            again.push_back(KFCurvePools::AllocateAttr());
        // The record released last comes out first, so the list is matched from its end.
        for (size_t i = 0; i < released.size(); ++i)
            EXPECT_EQ(again[i], released[released.size() - 1 - i]) << count << " record " << i;
        for (KFCurveKeyAttr* attr : again)
            KFCurvePools::ReleaseAttr(attr);
        curve->Destroy();
        KFCurvePools::ReleaseAttr(keepAlive);
    }
}
