/*
 * Exercises finding, adding, replacing, moving, removing, selecting and copying keys on small
 * KFCurve objects and checks returned indices, key order and record sharing. Tests build a curve
 * with AddKey, AddUserKey or KeyAppendFast, run an operation, then read the keys back through the
 * getters. Refused calls are followed in several tests by a check that the curve kept its keys.
 * The two random tests use fixed seeds, so a failure repeats, and compare the curve with a result
 * reached another way: a search over plain times, or a second curve filled in shuffled order.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

#include "scene/animation/kfcurve_pools.h"

#include <algorithm>
#include <random>
#include <vector>

using Flag = KFCurveKeyFlag;
using KFCurveKeyOperationsTest = KFCurveTest;

TEST_F(KFCurveKeyOperationsTest, FindGivesFractionalIndicesAndKeepsTheCache)
{
    KFCurve curve;
    int cache = 0;
    // A curve without keys has no position to report, so the answer is -1 rather than a fraction.
    EXPECT_EQ(curve.KeyFind(Sec(1), &cache), -1.0);
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 1.0f);
    struct Case {
        double seconds;
        double index;
        int cache;
    };
    // With keys at 0 and 1 s, a time between them gives the left index plus the fraction covered.
    // Before the first key the answer is -0.5 with cache 0; after the last it is 1.5, the last
    // index plus a half, and the cache becomes 2, the key count.
    const Case cases[] = {{0.25, 0.25, 0}, {1.0, 1.0, 1}, {-1.0, -0.5, 0}, {2.0, 1.5, 2}, {0.0, 0.0, 0}};
    for (const Case& c : cases) {
        // Starting again from key 1 fixes the search direction: 0.25, -1.0 and 0.0 are looked for
        // backwards, 2.0 forwards, and 1.0 is a direct hit.
        cache = 1;
        EXPECT_DOUBLE_EQ(curve.KeyFind(Sec(c.seconds), &cache), c.index) << c.seconds;
        EXPECT_EQ(cache, c.cache) << c.seconds;
    }
}

// Far searches jump by binary search; the results and the cache must be
// those of a step-by-step scan.
TEST_F(KFCurveKeyOperationsTest, FindFarFromTheCacheMatchesAScan)
{
    KFCurve curve;
    std::mt19937 random(7);
    int64_t t = 0;
    std::vector<int64_t> times;
    for (int i = 0; i < 3000; ++i) {
        t += 1 + random() % 100000;
        times.push_back(t);
        curve.KeyAppendFast(ZevTime(t), 0.0f);
    }
    for (int probe = 0; probe < 2000; ++probe) {
        // The starting cache runs from -100 to 3099, so some values lie outside the 3000 keys. The
        // expected scan starts from the nearest valid key, hence the clamp below.
        int cache = static_cast<int>(random() % 3200) - 100;
        const int start = std::clamp(cache, 0, 2999);
        // Probes reach up to 100000 ticks before time 0 and almost as far past the last key, so
        // both ends are covered.
        const int64_t at = static_cast<int64_t>(random() % (t + 200000)) - 100000;
        const double found = curve.KeyFind(ZevTime(at), &cache);
        const auto upper = std::upper_bound(times.begin(), times.end(), at) - times.begin();
        double expected;
        int expectedCache;
        // Searching backwards stops at the last key at or before the time and caches that left
        // key. Since the time is below times[start], j + 1 is at most start and the division stays
        // inside the array.
        if (at < times[start]) {
            const int j = static_cast<int>(upper) - 1;
            expectedCache = j < 0 ? 0 : j;
            expected = j < 0 ? -0.5 : j + static_cast<double>(at - times[j]) / (times[j + 1] - times[j]);
        } else if (at == times[start]) {
            expectedCache = start;
            expected = start;
        } else {
            // Searching forwards stops at the first key at or after the time and caches that right
            // key, so the index counts from j - 1. An exact hit on key j gives a fraction of 1 and
            // thus j itself; past the last key j is 3000, which gives 2999.5.
            const auto lower = std::lower_bound(times.begin(), times.end(), at) - times.begin();
            const int j = static_cast<int>(lower);
            expectedCache = j;
            expected = j == 3000 ? 2999.5 : (j - 1) + static_cast<double>(at - times[j - 1]) / (times[j] - times[j - 1]);
        }
        ASSERT_NEAR(found, expected, 1e-9) << at;
        ASSERT_EQ(cache, expectedCache) << at;
    }
}

TEST_F(KFCurveKeyOperationsTest, AddAtAnExistingTimeReplacesTheKey)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 1.0f);
    // Adding at a time already taken returns the index of the existing key and leaves the count at
    // 2. Value and tangent mode both come from the new key.
    EXPECT_EQ(AddUserKey(curve, 1, 5.0f, 2.0f), 1);
    EXPECT_EQ(curve.KeyGetCount(), 2);
    EXPECT_EQ(curve.KeyGetValue(1), 5.0f);
    EXPECT_EQ(curve.KeyGetTangentMode(1), Flag::TangeantUser);
    // A time between two keys is inserted instead: the new key takes index 1 and the key at 1 s
    // moves to index 2 with its value.
    EXPECT_EQ(AddKey(curve, 0.5, 3.0f), 1);
    EXPECT_EQ(curve.KeyGetValue(2), 5.0f);
    EXPECT_EQ(curve.KeyGetTime(2), Sec(1));
}

TEST_F(KFCurveKeyOperationsTest, InsertingShiftsKeysAcrossBlocks)
{
    KFCurve curve;
    for (int i = 0; i < 100; ++i)
        AddKey(curve, i + 1, static_cast<float>(i + 1));
    // Going in at the front moves all 100 keys by one. The key at i seconds, stored at index i - 1
    // until now, must then be at index i.
    EXPECT_EQ(AddKey(curve, 0.5, 0.5f), 0);
    ASSERT_EQ(curve.KeyGetCount(), 101);
    for (int i = 1; i <= 100; ++i) {
        ASSERT_EQ(curve.KeyGetTime(i), Sec(i));
        ASSERT_EQ(curve.KeyGetValue(i), static_cast<float>(i));
    }
    EXPECT_TRUE(curve.IsValid());
}

TEST_F(KFCurveKeyOperationsTest, SetKeepsTheTimeOrder)
{
    KFCurve curve;
    for (int i = 0; i < 3; ++i)
        AddKey(curve, i, 0.0f);
    // Key 2 already sits at 2 s, so key 1 may not take that time; the refusal must leave its old
    // value in place.
    EXPECT_FALSE(curve.KeySet(1, MakeKey(2, 9.0f)));
    EXPECT_EQ(curve.KeyGetValue(1), 0.0f);
    EXPECT_TRUE(curve.KeySet(1, MakeKey(1.5, 9.0f)));
    EXPECT_EQ(curve.KeyGetTime(1), Sec(1.5));
    // An index equal to the key count appends. With four keys afterwards, 5 lies beyond that
    // append position and is refused, as is -1.
    EXPECT_TRUE(curve.KeySet(3, MakeKey(3, 1.0f)));
    EXPECT_EQ(curve.KeyGetCount(), 4);
    EXPECT_FALSE(curve.KeySet(5, MakeKey(9, 1.0f)));
    EXPECT_FALSE(curve.KeySet(-1, MakeKey(-9, 1.0f)));
}

TEST_F(KFCurveKeyOperationsTest, AppendsMustComeAfterTheLastKey)
{
    KFCurve curve;
    EXPECT_EQ(curve.KeyAppendFast(Sec(1), 1.0f), 0);
    // An equal time is refused just like an earlier one: appending needs a strictly later time and
    // returns -1 otherwise, without replacing the key as KeyAdd would.
    EXPECT_EQ(curve.KeyAppendFast(Sec(1), 2.0f), -1);
    EXPECT_EQ(curve.KeyAppendFast(Sec(0.5), 2.0f), -1);
    EXPECT_EQ(curve.KeyAppendFast(Sec(2), 2.0f), 1);
    EXPECT_EQ(curve.KeyGetAttribute(1), KFCurve::GetDefaultAttribute());
    KFCurve source;
    AddUserKey(source, 0, 7.0f, 1.0f);
    EXPECT_EQ(curve.KeyAppendFrom(Sec(2), source, 0), -1);
    EXPECT_EQ(curve.KeyAppendFrom(Sec(3), source, 0), 2);
    // The pointers are compared, not the contents: the appended key shares the source's record
    // instead of holding an equal copy.
    EXPECT_EQ(curve.KeyGetAttribute(2), source.KeyGetAttribute(0));
    // The source has one key, so index 1 does not exist there; the valid time does not help and
    // the count stays 3.
    EXPECT_EQ(curve.KeyAppendFrom(Sec(4), source, 1), -1);
    EXPECT_EQ(curve.KeyGetCount(), 3);
}

TEST_F(KFCurveKeyOperationsTest, RemovingTheOnlyKeyKeepsItsValue)
{
    KFCurve curve;
    AddKey(curve, 1, 4.0f);
    EXPECT_FALSE(curve.KeyRemove(1));
    EXPECT_TRUE(curve.KeyRemove(0));
    EXPECT_EQ(curve.KeyGetCount(), 0);
    // With no key left, evaluation falls back to the curve's own value, which took over the 4.0 of
    // the removed key. The record that key held must be released too, as the live count shows.
    EXPECT_EQ(curve.Evaluate(Sec(3)), 4.0f);
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), 0);
}

TEST_F(KFCurveKeyOperationsTest, RemoveTimeSpanKeepsTheEndsUnlessInclusive)
{
    for (const bool inclusive : {false, true}) {
        KFCurve curve;
        for (const double t : {0.0, 1.0, 1.5, 2.0, 3.0})
            AddKey(curve, t, static_cast<float>(t));
        // The exclusive call drops only the key at 1.5 s and leaves four. The inclusive one also
        // drops those at 1 and 2 s, so the key at 3 s becomes key 1.
        EXPECT_TRUE(curve.KeyRemoveTimeSpan(Sec(1), Sec(2), inclusive));
        EXPECT_EQ(curve.KeyGetCount(), inclusive ? 2 : 4);
        EXPECT_EQ(curve.KeyGetTime(1), inclusive ? Sec(3) : Sec(1));
    }
}

TEST_F(KFCurveKeyOperationsTest, RemoveRangeChecksItsIndicesAndKeepsTheFollowingTangent)
{
    KFCurve curve;
    EXPECT_FALSE(curve.KeyRemoveRange(0, 0));
    for (int i = 0; i < 100; ++i)
        AddUserKey(curve, i, static_cast<float>(i), static_cast<float>(i));
    EXPECT_FALSE(curve.KeyRemoveRange(-1, 3));
    // Index 100 is one past the last key. The range is refused as a whole rather than cut to fit,
    // so the count is still 100.
    EXPECT_FALSE(curve.KeyRemoveRange(3, 100));
    EXPECT_EQ(curve.KeyGetCount(), 100);
    // Key 90 gets a new predecessor, key 4 instead of key 89, yet its left slope must not change,
    // so it is read before the removal.
    const float left = curve.KeyGetLeftDerivative(90);
    // Both ends belong to the range: 5 to 89 is 85 keys, which leaves 15 and brings key 90 down to
    // index 5.
    EXPECT_TRUE(curve.KeyRemoveRange(5, 89));
    EXPECT_EQ(curve.KeyGetCount(), 15);
    EXPECT_EQ(curve.KeyGetTime(5), Sec(90));
    EXPECT_EQ(curve.KeyGetLeftDerivative(5), left);
    EXPECT_TRUE(curve.IsValid());
}

TEST_F(KFCurveKeyOperationsTest, MoveToReinsertsAKeyThatWouldLandOnItsNeighbour)
{
    KFCurve curve;
    for (int i = 0; i < 3; ++i)
        AddKey(curve, i, static_cast<float>(i));
    EXPECT_EQ(curve.KeyMoveTo(1, Sec(1.5)), 1);
    EXPECT_EQ(curve.KeyGetTime(1), Sec(1.5));
    // Key 2 occupies 2 s, so the moved key is put just after it and the call returns its new
    // index. The neighbour is not replaced: the count stays 3 and the value 1.0 travels with the
    // moved key.
    EXPECT_EQ(curve.KeyMoveTo(1, Sec(2)), 2);
    EXPECT_EQ(curve.KeyGetTime(2).Get(), Sec(2).Get() + 461861);
    EXPECT_EQ(curve.KeyGetValue(2), 1.0f);
    EXPECT_EQ(curve.KeyGetCount(), 3);
    EXPECT_EQ(curve.KeyMoveTo(3, Sec(5)), -1);
}

TEST_F(KFCurveKeyOperationsTest, SelectionCommands)
{
    KFCurve curve;
    // KeyAppendFast gives this key the default record, the same one the key of the other curve
    // holds below. Selecting must therefore not mark that record in place.
    curve.KeyAppendFast(Sec(0), 1.0f);
    AddUserKey(curve, 1, 0.0f, 1.0f);
    KFCurve other;
    other.KeyAppendFast(Sec(0), 1.0f);
    curve.KeySelectAll();
    EXPECT_EQ(curve.KeyGetSelectionCount(), 2);
    // The shared default attribute of other curves stays unselected.
    EXPECT_EQ(other.KeyGetSelectionCount(), 0);
    curve.KeyUnselectAll();
    EXPECT_EQ(curve.KeyGetSelectionCount(), 0);
    ZevArray<int> found;
    // Key 0 has value 1.0 and falls between 0.5 and 2.0; key 1 has 0.0 and does not.
    curve.KeyFindByValue(found, -5, 5, 0.5, 2.0);
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_EQ(found[0], 0);
}

// Keys taken from another curve in time order go straight after the last
// key; taken in any other order they are searched for. Both ways must leave
// the same keys sharing the same records, counted and recorded alike.
TEST_F(KFCurveKeyOperationsTest, KeysAddedFromACurveInTimeOrderLandAsSearchedOnes)
{
    std::mt19937 random(171);
    for (int history = 0; history < 40; ++history) {
        KFCurve source;
        source.KeyModifyBegin();
        const int count = 1 + static_cast<int>(random() % 130);
        int64_t t = static_cast<int64_t>(random() % 1000) - 500;
        for (int i = 0; i < count; ++i) {
            // The step is at least 1, so no two keys share a time and none is replaced, whatever
            // order they are added in.
            t += 1 + static_cast<int64_t>(random() % 5000);
            // A few kinds of key, so neighbours share records or not.
            const uint32_t kind = random() % 3;
            source.KeyAdd(ZevTime(t), MakeKey(0.0, static_cast<float>(random() % 7),
                                              kind == 0 ? Flag::Linear : Flag::Cubic,
                                              kind == 2 ? Flag::TangeantUser : 0, static_cast<float>(kind)));
        }
        source.KeyModifyEnd();

        std::vector<int> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[static_cast<size_t>(i)] = i;
        KFCurve inOrder;
        KFCurve shuffled;
        // Odd histories reserve room for the keys first, even ones let the buffers grow while
        // adding.
        if (history % 2 == 1) {
            inOrder.ResizeKeyBuffer(count, false);
            shuffled.ResizeKeyBuffer(count, false);
        }
        inOrder.KeyModifyBegin();
        shuffled.KeyModifyBegin();
        int cache = -1;
        for (int i = 0; i < count; ++i) {
            // When a cache is passed, it must name the key just added after each call. The other
            // histories pass null and get the same result without one.
            ASSERT_EQ(inOrder.KeyAddFrom(source.KeyGetTime(i), source, i, history % 3 == 0 ? &cache : nullptr), i);
            if (history % 3 == 0) {
                ASSERT_EQ(cache, i);
            }
        }
        std::shuffle(order.begin(), order.end(), random);
        for (const int i : order)
            ASSERT_GE(shuffled.KeyAddFrom(source.KeyGetTime(i), source, i), 0);
        // Compared while both brackets are open, so these are the changes the adds themselves
        // recorded, before KeyModifyEnd acts on them.
        EXPECT_EQ(inOrder.GetPendingEvent().changeCount, shuffled.GetPendingEvent().changeCount);
        EXPECT_EQ(inOrder.GetPendingEvent().changeFlags, shuffled.GetPendingEvent().changeFlags);
        EXPECT_EQ(inOrder.GetChangeCounter(), shuffled.GetChangeCounter());
        inOrder.KeyModifyEnd();
        shuffled.KeyModifyEnd();
        ASSERT_EQ(inOrder.KeyGetCount(), count);
        ASSERT_EQ(shuffled.KeyGetCount(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(inOrder.KeyGetTime(i), source.KeyGetTime(i)) << history << " " << i;
            EXPECT_EQ(shuffled.KeyGetTime(i), source.KeyGetTime(i)) << history << " " << i;
            EXPECT_EQ(inOrder.KeyGetValue(i), source.KeyGetValue(i)) << history << " " << i;
            EXPECT_EQ(shuffled.KeyGetValue(i), source.KeyGetValue(i)) << history << " " << i;
            EXPECT_EQ(inOrder.KeyGetAttribute(i), shuffled.KeyGetAttribute(i)) << history << " " << i;
        }
        // Each record is held by the source and twice more for every key of
        // the two copies that shares it.
        for (int i = 0; i < count; ++i) {
            const KFCurveKeyAttr* attr = source.KeyGetAttribute(i);
            // A pinned count does not follow the number of holders, so the sum below cannot be
            // expected of it.
            if (attr->refCount == kKFCurvePinnedRefCount)
                continue;
            int holders = 0;
            // Three holders per source key: the source's own, inOrder's and shuffled's. A record
            // shared by 4 source keys must count 12.
            for (int k = 0; k < count; ++k)
                holders += source.KeyGetAttribute(k) == attr ? 3 : 0;
            EXPECT_EQ(attr->refCount, holders) << history << " " << i;
        }
    }
}
