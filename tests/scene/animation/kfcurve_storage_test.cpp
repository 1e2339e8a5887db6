/*
 * Checks how a curve stores its keys and what it tells its listeners. Keys live in blocks of 42,
 * and their flags and tangent data sit in counted attribute records that several keys may share.
 * Edits inside a KeyModifyBegin and KeyModifyEnd bracket are gathered, and the outermost end
 * merges equal neighbours and sends one event. Most checks on sharing compare record addresses,
 * reference counts and the number of live records, and the count leaves out the default record.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

using Flag = KFCurveKeyFlag;
using KFCurveStorageTest = KFCurveTest;

TEST_F(KFCurveStorageTest, ReserveGrowsThePointerArrayIn1344KeySteps)
{
    KFCurve curve;
    // Capacity follows the pointer array: 32 pointers to blocks of 42 keys make 1344. One key
    // therefore gives the full capacity although a single block is in place.
    ASSERT_TRUE(curve.ReserveKeyBlocks(1, false));
    EXPECT_EQ(curve.KeyGetCapacity(), 1344);
    // 32 block pointers from the heap; the block itself was the spare one.
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024 + 256);
    // One key beyond 1344 needs a second step, so the capacity doubles to 2688.
    ASSERT_TRUE(curve.ReserveKeyBlocks(1345, false));
    EXPECT_EQ(curve.KeyGetCapacity(), 2688);
    EXPECT_TRUE(curve.IsValid());
    curve.KeyClear();
    EXPECT_EQ(curve.KeyGetCapacity(), 0);
    EXPECT_TRUE(curve.IsValid());
    // The pointer array is freed and one block is left over as the spare one.
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024);
}

// Equal neighbours merge when the bracket closes, but only on curves of
// more keys than the threshold.
TEST_F(KFCurveStorageTest, EqualAttributesMergeAboveTheThreshold)
{
    // These totals lie on both sides of the default threshold of 16: 16 keys do not merge, 17 do.
    for (const int total : {16, 17}) {
        KFCurve curve;
        for (int i = 0; i < total - 2; ++i)
            AddUserKey(curve, i, 0.0f, static_cast<float>(i + 1));
        curve.KeyModifyBegin();
        // Slopes before these two are 1, 2, 3 and so on up to 15 at most, so only the last two
        // keys have equal content.
        AddUserKey(curve, total - 2, 0.0f, 50.0f);
        AddUserKey(curve, total - 1, 0.0f, 50.0f);
        curve.KeyModifyEnd();
        const bool shared = curve.KeyGetAttribute(total - 2) == curve.KeyGetAttribute(total - 1);
        EXPECT_EQ(shared, total == 17) << total << " keys";
        if (shared) {
            EXPECT_EQ(curve.KeyGetAttribute(total - 1)->refCount, 2);
        }
    }
}

// Key i of a curve with runs of kinds: default content, linear, user
// tangents with two slopes, default again, linear again.
KFCurveKeyData SharingTestKey(int i)
{
    const double seconds = i * 0.5;
    // Values differ from key to key on purpose. Value and time belong to the key, not to the
    // attribute record, so they must not hinder sharing.
    const float value = static_cast<float>(i % 7);
    if (i < 40)
        return MakeKey(seconds, value, Flag::Cubic, Flag::TangeantAuto, 0.0f, 0.0f);
    if (i < 90)
        return MakeKey(seconds, value, Flag::Linear);
    if (i < 130)
        return MakeKey(seconds, value, Flag::Cubic, Flag::TangeantUser, i < 110 ? 1.5f : -2.0f, 0.25f);
    // Keys 130 to 149 use untouched key data, which has to count as default content just like the
    // spelled out form of keys 0 to 39.
    if (i < 150) {
        KFCurveKeyData data;
        data.time = Sec(seconds);
        data.value = value;
        return data;
    }
    return MakeKey(seconds, value, Flag::Linear);
}

// Whether keys a and b of the two curves hold the same content and share
// their records alike (with the key before and with the default one).
void ExpectSameSharing(const KFCurve& built, const KFCurve& merged)
{
    ASSERT_EQ(built.KeyGetCount(), merged.KeyGetCount());
    const KFCurveKeyAttr* defaultAttr = KFCurve::GetDefaultAttribute();
    for (int i = 0; i < built.KeyGetCount(); ++i) {
        const KFCurveKeyAttr* a = built.KeyGetAttribute(i);
        const KFCurveKeyAttr* b = merged.KeyGetAttribute(i);
        // The records are read below, so a missing one has to end the comparison here.
        ASSERT_TRUE(a && b) << i;
        EXPECT_TRUE(KFCurveWordsEqual(a->flags, a->data, b->flags, b->data)) << i;
        // The two curves hold different records, so addresses cannot be compared across them. Only
        // the default record is common, and otherwise each curve is compared with its own previous
        // key.
        EXPECT_EQ(a == defaultAttr, b == defaultAttr) << i;
        if (i > 0) {
            EXPECT_EQ(a == built.KeyGetAttribute(i - 1), b == merged.KeyGetAttribute(i - 1)) << i;
        }
    }
}

// Keys added one after another inside a bracket take the record the merge
// closing the bracket would give them: no pooled record each meanwhile,
// and the same sharing (so the same stored runs) afterwards.
TEST_F(KFCurveStorageTest, KeysAddedInAMergingBracketShareAsTheMergeWould)
{
    constexpr int kKeys = 170;
    KFCurve merged;
    // With merging off each key first takes a record of its own. KeyShrink then merges them in one
    // go, which gives the sharing that the curves built below must reach.
    merged.SetMergeAttributes(false);
    for (int i = 0; i < kKeys; ++i)
        merged.KeySet(i, SharingTestKey(i));
    merged.KeyShrink();

    // Taken after the reference curve is complete. Each built curve dies at the end of its pass,
    // so the same base serves both passes.
    const int liveBefore = KFCurve::GetLiveAttributeCount();
    for (const bool byIndex : {true, false}) {
        SCOPED_TRACE(byIndex ? "set by index" : "added by time");
        KFCurve built;
        built.KeyModifyBegin();
        // Makes room without adding keys: the loop below still starts at index 0.
        built.ResizeKeyBuffer(kKeys, false);
        for (int i = 0; i < kKeys; ++i) {
            const KFCurveKeyData data = SharingTestKey(i);
            if (byIndex) {
                ASSERT_TRUE(built.KeySet(i, data));
            } else {
                ASSERT_EQ(built.KeyAdd(data.time, data), i);
            }
        }
        // The first keys (up to the merge threshold) each took a record;
        // later ones only where the content changed.
        EXPECT_LE(KFCurve::GetLiveAttributeCount() - liveBefore, built.GetMergeThreshold() + 4);
        built.KeyModifyEnd();
        ExpectSameSharing(built, merged);
    }
}

// Where the bracket will not merge, every added key keeps a record of its
// own as before: below the threshold, with merging off, or outside one.
TEST_F(KFCurveStorageTest, KeysAddedWhereNoMergeFollowsKeepTheirOwnRecords)
{
    enum Case { kSmall, kMergeOff, kNoBracket };
    for (const Case kind : {kSmall, kMergeOff, kNoBracket}) {
        SCOPED_TRACE(kind);
        // Merging needs more keys than the threshold, so 16 is the largest count that stays
        // unmerged. The other two cases use 40, so that size cannot be what prevents the merge.
        const int keys = kind == kSmall ? 16 : 40;
        KFCurve curve;
        curve.SetMergeAttributes(kind != kMergeOff);
        if (kind != kNoBracket)
            curve.KeyModifyBegin();
        for (int i = 0; i < keys; ++i)
            ASSERT_TRUE(curve.KeySet(i, MakeKey(i, 1.0f)));
        if (kind != kNoBracket)
            curve.KeyModifyEnd();
        // The keys differ only in time, so a merge would have made these addresses equal.
        for (int i = 1; i < keys; ++i)
            EXPECT_NE(curve.KeyGetAttribute(i), curve.KeyGetAttribute(i - 1)) << i;
    }
}

TEST_F(KFCurveStorageTest, MergeGivesDefaultContentTheDefaultAttribute)
{
    KFCurve curve;
    for (int i = 0; i < 20; ++i)
        AddUserKey(curve, i, 0.0f, static_cast<float>(i + 1));
    const int live = KFCurve::GetLiveAttributeCount();
    curve.KeyModifyBegin();
    // Untouched key data has default content; only the time is set, to keep key 10 in its place.
    KFCurveKeyData data;
    data.time = Sec(10);
    curve.KeySet(10, data);
    curve.KeyModifyEnd();
    EXPECT_EQ(curve.KeyGetAttribute(10), KFCurve::GetDefaultAttribute());
    // Key 10 gave its own record back and took the default one, which is not counted, so the total
    // falls by one.
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), live - 1);
}

TEST_F(KFCurveStorageTest, NestedBracketsFireOnceWithTheGatheredEvent)
{
    KFCurve curve;
    for (int i = 0; i < 8; ++i)
        curve.KeyAppendFast(Sec(i), 0.0f);
    EventLog log;
    curve.AddCallback(&EventLog::Record, &log);
    curve.KeyModifyBegin();
    curve.KeyModifyBegin();
    curve.KeySetValueRaw(5, 1.0f);
    // This only closes the inner bracket, so nothing may be sent yet.
    curve.KeyModifyEnd();
    EXPECT_TRUE(log.entries.empty());
    // At 2.5 s the key still lies between its neighbours at 1 s and 3 s, so the keys stay in
    // order.
    curve.KeySetTimeRaw(2, Sec(2.5));
    curve.KeyModifyEnd();
    ASSERT_EQ(log.entries.size(), 1u);
    // The one event joins the flags of both edits and spans from the lowest changed key, 2, to the
    // highest, 5, though 5 was edited first.
    EXPECT_EQ(log.entries[0].flags, 0x6010u);
    EXPECT_EQ(log.entries[0].count, 2);
    EXPECT_EQ(log.entries[0].first, 2);
    EXPECT_EQ(log.entries[0].last, 5);
    // An unmatched end is ignored.
    curve.KeyModifyEnd();
    curve.SetValue(3.0f);
    // The change is reported at once, which shows that the surplus end left no bracket open or
    // owed.
    EXPECT_EQ(log.entries.size(), 2u);
    // The log is declared after the curve and so is destroyed before it. The curve notifies on
    // destruction and would otherwise call into a dead log.
    curve.RemoveCallback(&EventLog::Record, &log);
}

TEST_F(KFCurveStorageTest, ClearAndDestructionNotify)
{
    // Declared outside the inner scope so that it outlives the curve and can record its
    // destruction.
    EventLog log;
    {
        KFCurve curve;
        for (int i = 0; i < 100; ++i)
            curve.KeyAppendFast(Sec(i), 1.0f);
        curve.AddCallback(&EventLog::Record, &log);
        curve.KeyClear();
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].flags, 0x1010u);
        EXPECT_EQ(log.entries[0].first, 0);
        // The range ends at the former key count, 100, one past the last key index.
        EXPECT_EQ(log.entries[0].last, 100);
        // A key is needed for the destructor to have something to clear. The log is emptied
        // afterwards so that only the events of destruction remain.
        curve.KeyAppendFast(Sec(0), 1.0f);
        log.entries.clear();
    }
    // Destruction first reports the clearing of the keys, then sends a last event that names no
    // keys, hence the -1 range.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].flags, 0x1010u);
    EXPECT_EQ(log.entries[1].flags, 0x200u);
    EXPECT_EQ(log.entries[1].first, -1);
    EXPECT_EQ(log.entries[1].last, -1);
}

TEST_F(KFCurveStorageTest, DataWordWritesCopyOnWriteAndSkipEqualValues)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 1.0f);
    AddUserKey(curve, 1, 0.0f, 1.0f);
    KFCurve other;
    // Copying a key from another curve shares its record and raises the count instead of
    // duplicating it.
    other.KeySetFrom(0, curve, 0);
    const KFCurveKeyAttr* shared = curve.KeyGetAttribute(0);
    ASSERT_EQ(shared, other.KeyGetAttribute(0));
    EXPECT_EQ(shared->refCount, 2);

    // Writing to a shared record first gives this key a copy. The old record stays valid for the
    // checks below because the other curve still holds it.
    curve.KeySetDataWord(0, 2, 0.5f);
    EXPECT_NE(curve.KeyGetAttribute(0), shared);
    EXPECT_EQ(shared->refCount, 1);
    // Weights are kept as scaled integers in half a word, so 0.5 reads as 4999.
    EXPECT_EQ(KFCurveGetHalfColumn(curve.KeyGetAttribute(0)->data, 2), 4999);

    EventLog log;
    curve.AddCallback(&EventLog::Record, &log);
    const KFCurveKeyAttr* own = curve.KeyGetAttribute(0);
    // The stored 4999 is not exactly 0.5, so finding this write equal takes a comparison in stored
    // form. Neither write may send an event or replace the record.
    curve.KeySetDataWord(0, 2, 0.5f);
    curve.KeySetDataWord(0, 0, 1.0f);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(curve.KeyGetAttribute(0), own);
    curve.KeySetDataWord(0, 0, 3.0f);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].flags, 0x8010u);
    curve.RemoveCallback(&EventLog::Record, &log);
}

TEST_F(KFCurveStorageTest, ShrinkReleasesStorageAboveTheKeys)
{
    KFCurve curve;
    for (int i = 0; i < 2000; ++i)
        curve.KeyAppendFast(Sec(i), 0.0f);
    // Both ends are included: removing 10 to 1999 leaves keys 0 to 9.
    ASSERT_TRUE(curve.KeyRemoveRange(10, 1999));
    EXPECT_EQ(curve.KeyGetCount(), 10);
    curve.KeyShrink();
    // The 2000 keys needed two steps of 1344; ten keys fit into one, the smallest step.
    EXPECT_EQ(curve.KeyGetCapacity(), 1344);
    EXPECT_TRUE(curve.IsValid());
    EXPECT_EQ(curve.Evaluate(Sec(9)), 0.0f);
}

TEST_F(KFCurveStorageTest, KeySetAllSharesOneCopyPerRunOfEqualContent)
{
    // These records belong to the test and not to the pool, so the curve has to copy their content
    // and must not keep the pointers.
    KFCurveKeyAttr first{0x408, {0, 0, KFCurveHalvesWord(3333, 3333), 0}, 1};
    KFCurveKeyAttr second{0x404, {0, 0, KFCurveHalvesWord(3333, 3333), 0}, 1};
    KFCurveKeyAttr asDefault{0x2108, {0, 0, KFCurveHalvesWord(3333, 3333), 0}, 1};
    std::vector<KFCurveKey> storage(84);
    // Two blocks of 42 keys laid out in one vector; the 50 keys used run over the boundary between
    // them.
    KFCurveKey* blocks[2] = {storage.data(), storage.data() + 42};
    for (int i = 0; i < 50; ++i)
        storage[i] = KFCurveKey{ZevTime(i), (i % 2) ? &second : &first, static_cast<float>(i)};

    KFCurve curve;
    const int live = KFCurve::GetLiveAttributeCount();
    curve.KeySetAll(blocks, 50);
    EXPECT_EQ(curve.KeyGetCount(), 50);
    // The two contents alternate, so every run is one key long and 50 copies are made. Equal
    // records are not looked for beyond the neighbouring key.
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), live + 50);
    EXPECT_EQ(curve.KeyGetFlags(3), 0x404u);
    EXPECT_EQ(curve.KeyGetAttribute(3)->refCount, 1);

    for (int i = 0; i < 50; ++i)
        storage[i].attr = &asDefault;
    curve.KeySetAll(blocks, 50);
    // The 50 earlier copies are returned, and content equal to the default takes the default
    // record, so the count is back at its start.
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), live);
    EXPECT_EQ(curve.KeyGetAttribute(49), KFCurve::GetDefaultAttribute());
    EXPECT_TRUE(curve.IsValid());
}

TEST_F(KFCurveStorageTest, ValidityNoticesAKeyWithoutAttribute)
{
    KFCurve curve;
    EXPECT_TRUE(curve.IsValid());
    AddUserKey(curve, 0, 0.0f, 1.0f);
    EXPECT_TRUE(curve.IsValid());
    KFCurveKeyAttr* saved = KFCurveAccess::Attribute(curve, 0);
    KFCurveAccess::Attribute(curve, 0) = nullptr;
    EXPECT_FALSE(curve.IsValid());
    // The record is put back before the curve is destroyed, so that it can be released as usual.
    KFCurveAccess::Attribute(curve, 0) = saved;
}

TEST_F(KFCurveStorageTest, UtilitiesFollowTheirRules)
{
    KFCurve curve;
    curve.SetMergeThreshold(1);
    // A threshold of 1 is raised to 2, while larger values are taken as they are.
    EXPECT_EQ(curve.GetMergeThreshold(), 2);
    curve.SetMergeThreshold(40);
    EXPECT_EQ(curve.GetMergeThreshold(), 40);

    // One tick of jitter is still regular sampling; two ticks are not.
    for (const int64_t t : {0, 10, 20, 31})
        curve.KeyAdd(ZevTime(t), MakeKey(0, 0.0f));
    EXPECT_EQ(curve.GetSamplingInfo(nullptr, nullptr), 2);
    curve.KeyClear();
    // The key data carries time 0 each time; the time passed to KeyAdd is the one that places the
    // key.
    for (const int64_t t : {0, 10, 20, 32})
        curve.KeyAdd(ZevTime(t), MakeKey(0, 0.0f));
    // The gaps are now 10, 10 and 12, and the result drops from 2 to 1.
    EXPECT_EQ(curve.GetSamplingInfo(nullptr, nullptr), 1);
    curve.KeyClear();
    for (const int64_t t : {0, 10, 20, 30})
        curve.KeyAdd(ZevTime(t), MakeKey(0, 0.0f));
    // Starts at 99 so that the expected 0 proves the call wrote it.
    ZevTime first(99), interval;
    EXPECT_EQ(curve.GetSamplingInfo(&first, &interval), 2);
    EXPECT_EQ(first, ZevTime(0));
    EXPECT_EQ(interval, ZevTime(10));
    curve.KeySetInterpolation(3, Flag::Cubic);
    curve.KeySetTangentMode(3, Flag::TangeantUser);
    // One cubic key with user tangents is enough for 0, although the times are evenly spaced.
    EXPECT_EQ(curve.GetSamplingInfo(nullptr, nullptr), 0);

    uint32_t flags = 0;
    KFCurveFlagSet(flags, 0x300, true);
    EXPECT_TRUE(KFCurveFlagTest(flags, 0x100));
    // All bits of the mask must be set: 0x500 contains 0x100, which is set, but also 0x400, which
    // is not.
    EXPECT_FALSE(KFCurveFlagTest(flags, 0x500));
    KFCurveFlagSet(flags, 0x100, false);
    EXPECT_EQ(flags, 0x200u);
}

TEST_F(KFCurveStorageTest, ClampedSidesFollowEqualNeighbours)
{
    struct Case {
        uint32_t mode;
        float next;
        bool left;
        bool right;
    };
    // The key before lies 0.00005 below the tested key, which counts as equal. With the plain auto
    // mode that clamps both sides, while the broken mode judges each side alone, so a next value
    // of 9 leaves the right side free. Without the clamp flag equal neighbours change nothing.
    const Case cases[] = {
        {Flag::TangeantAuto | Flag::GenericClamp, 9.0f, true, true},
        {Flag::TangeantAutoBreak | Flag::GenericClamp, 9.0f, true, false},
        {Flag::TangeantAutoBreak | Flag::GenericClamp, 2.0f, true, true},
        {Flag::TangeantAuto, 2.0f, false, false},
    };
    for (const Case& c : cases) {
        KFCurve curve;
        AddKey(curve, 0, 2.0f, Flag::Cubic, Flag::TangeantAuto);
        AddKey(curve, 1, 2.00005f, Flag::Cubic, c.mode);
        AddKey(curve, 2, c.next, Flag::Cubic, Flag::TangeantAuto);
        bool left, right;
        curve.KeyGetClampedSides(1, left, right);
        EXPECT_EQ(left, c.left) << std::hex << c.mode;
        EXPECT_EQ(right, c.right) << std::hex << c.mode;
    }
}

TEST_F(KFCurveStorageTest, ExtrapolatedIndicesCountTheRepetitions)
{
    KFCurve curve;
    for (int i = 0; i < 4; ++i)
        AddKey(curve, i, 0.0f);
    // Four keys span three steps, so two repetitions in front take indices 0 to 5 and the curve's
    // own keys follow at 6 to 9.
    curve.SetPreExtrapolation(KFCurveExtrapolation::Repetition);
    curve.SetPreRepetition(2);
    curve.SetPostExtrapolation(KFCurveExtrapolation::Constant);
    curve.SetPostRepetition(1);
    int region = -1;
    EXPECT_EQ(curve.GetExtrapolatedKeyIndex(-1, region), 0);
    EXPECT_EQ(region, 0);
    // Index 4 falls into the second repetition: 4 modulo 3 gives key 1.
    EXPECT_EQ(curve.GetExtrapolatedKeyIndex(4, region), 1);
    EXPECT_EQ(region, 1);
    // Index 7 is one past the first own key at 6, so it is key 1 again, now in region 2.
    EXPECT_EQ(curve.GetExtrapolatedKeyIndex(7, region), 1);
    EXPECT_EQ(region, 2);
    // Constant extrapolation stays on the last key, where repeating would have given another one.
    EXPECT_EQ(curve.GetExtrapolatedKeyIndex(11, region), 3);
    EXPECT_EQ(region, 3);
    // Beyond the single repetition after the curve the index also stays on the last key, but the
    // region moves on to 4.
    EXPECT_EQ(curve.GetExtrapolatedKeyIndex(50, region), 3);
    EXPECT_EQ(region, 4);
}

// A size whose block arithmetic does not fit an int is refused before
// anything is allocated; the curve stays as it was.
TEST_F(KFCurveStorageTest, ReservingMoreKeysThanFitIsRefused)
{
    KFCurve curve;
    ASSERT_TRUE(curve.ReserveKeyBlocks(10, false));
    // The largest multiple of 1344 that fits an int is 2147483520. Both sizes lie above it, so
    // rounding them up to a full step would overflow.
    for (const int count : {INT_MAX, INT_MAX - 100})
        EXPECT_FALSE(curve.ReserveKeyBlocks(count, false)) << count;
    curve.ResizeKeyBuffer(INT_MAX, false);
    EXPECT_EQ(curve.KeyGetCapacity(), 1344);
    EXPECT_TRUE(curve.IsValid());
}

// A close merges the changed keys and the one before them with their
// neighbours, over block boundaries of long curves: equal content shares
// one record, default content takes the default one, and keys outside the
// change keep theirs.
TEST_F(KFCurveStorageTest, AClosingMergeSharesEqualNeighboursAcrossKeyBlocks)
{
    std::mt19937 random(171);
    const KFCurveKeyAttr* defaultAttr = KFCurve::GetDefaultAttribute();
    // Kind 0 is default content and kinds 1 to 3 differ from it and from each other. The slope
    // equals the kind number, so the first data word can be restored from the kind alone.
    auto content = [](uint32_t kind, int i) {
        if (kind == 0) {
            KFCurveKeyData data;
            data.time = Sec(i);
            return data;
        }
        return MakeKey(i, 0.0f, kind == 1 ? Flag::Linear : Flag::Cubic, kind == 3 ? Flag::TangeantUser : 0,
                       static_cast<float>(kind));
    };
    for (int history = 0; history < 60; ++history) {
        // At least 17 keys, so each history is above the merge threshold; the longest, 276 keys,
        // takes seven blocks.
        const int count = 17 + static_cast<int>(random() % 260);
        std::vector<uint32_t> kinds;
        while (static_cast<int>(kinds.size()) < count) {
            const uint32_t kind = random() % 4;
            // Even histories get runs of 1 to 3 keys with many changes, odd ones runs of up to 60
            // that can cross a block boundary.
            const size_t run = 1 + random() % (history % 2 == 0 ? 3 : 60);
            for (size_t k = 0; k < run && static_cast<int>(kinds.size()) < count; ++k)
                kinds.push_back(kind);
        }
        KFCurve curve;
        // Without merging every key starts with a record of its own, so any sharing seen later
        // comes from the one close below.
        curve.SetMergeAttributes(false);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(curve.KeySet(i, content(kinds[static_cast<size_t>(i)], i)));
        std::vector<const KFCurveKeyAttr*> before;
        for (int i = 0; i < count; ++i)
            before.push_back(curve.KeyGetAttribute(i));

        const int first = static_cast<int>(random() % static_cast<unsigned>(count));
        // The remainder is below count - first, so last stays a valid index and is never before
        // first.
        const int last = first + static_cast<int>(random() % static_cast<unsigned>(count - first));
        curve.SetMergeAttributes(true);
        curve.KeyModifyBegin();
        for (int i = first; i <= last; ++i)
            curve.KeySetValueRaw(i, 0.0f);
        // A changed record and back: the close merges over the changed keys.
        curve.KeySetDataWord(first, 0, 99.0f);
        // No kind uses 99, so both writes really change the record; a write of an equal value
        // would be skipped.
        curve.KeySetDataWord(first, 0, static_cast<float>(kinds[static_cast<size_t>(first)]));
        curve.KeyModifyEnd();

        // The merge looks at pairs i and i + 1 for i between from and to. With changes on keys 5
        // to 8 the pairs run from 4-5 to 8-9, so keys 5 to 9 may take the record of the key
        // before.
        const int from = std::max(first - 1, 0);
        const int to = std::min(last, count - 2);
        for (int i = 0; i < count; ++i) {
            const KFCurveKeyAttr* attr = curve.KeyGetAttribute(i);
            const bool merged = i > from && i <= to + 1;
            if (!merged) {
                // Only when first is 0 does it fall outside the merged keys. Its data was
                // rewritten, so its record is not required to be the earlier one.
                if (i != first) {
                    EXPECT_EQ(attr, before[static_cast<size_t>(i)]) << history << " key " << i;
                }
                continue;
            }
            const KFCurveKeyAttr* previous = curve.KeyGetAttribute(i - 1);
            const bool equal = KFCurveWordsEqual(previous->flags, previous->data, attr->flags, attr->data);
            EXPECT_EQ(attr == previous, equal || (attr == defaultAttr && previous == defaultAttr))
                << history << " key " << i;
            // Where a run of default content begins, the key must have swapped its own record for
            // the default one.
            if (!equal && kinds[static_cast<size_t>(i)] == 0) {
                EXPECT_EQ(attr, defaultAttr) << history << " key " << i;
            }
        }
        // Every record is held once for each key that shares it.
        for (int i = 0; i < count; ++i) {
            const KFCurveKeyAttr* attr = curve.KeyGetAttribute(i);
            // The default record is shared beyond this curve, so its count cannot be checked
            // against these keys.
            if (attr == defaultAttr)
                continue;
            int holders = 0;
            for (int k = 0; k < count; ++k)
                holders += curve.KeyGetAttribute(k) == attr ? 1 : 0;
            EXPECT_EQ(attr->refCount, holders) << history << " key " << i;
        }
    }
}
