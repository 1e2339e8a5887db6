// Keys appended in groups (KeyAppendGroups) against the same keys added one
// by one holding those records (each group's first key added alone, the
// others appended from it, default-group keys given the default record)
// and merged by the closing bracket: keys, words, which keys share which
// record, reference counts, live records, change counters and callbacks.

#include "tests/scene/animation/kfcurve_test_support.h"

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

using Flag = KFCurveKeyFlag;

namespace {

struct GroupedKeys {
    std::vector<ZevTime> times;
    std::vector<float> values;
    std::vector<int32_t> groupOf;
    std::vector<KFCurveKeyWords> groups;
};

KFCurveKeyWords GroupWords(uint32_t interpolation, uint32_t mode, float data0, float data1)
{
    KFCurveKeyData data;
    KFCurve::FillKeyData(data, ZevTime(), 0.0f, interpolation, mode, data0, data1, 0, kKFCurveOneThird,
                         kKFCurveOneThird, 0.0f, 0.0f);
    KFCurveKeyWords words;
    words.flags = data.flags;
    std::memcpy(words.data, data.data, sizeof words.data);
    return words;
}

KFCurveKeyWords DefaultGroupWords()
{
    const KFCurveKeyAttr* attr = KFCurve::GetDefaultAttribute();
    KFCurveKeyWords words;
    words.flags = attr->flags;
    std::memcpy(words.data, attr->data, sizeof words.data);
    return words;
}

// Words many keys share, some equal as the merge compares them but not
// bit for bit (signed zeros), one unequal to itself (a NaN slope).
std::vector<KFCurveKeyWords> WordChoices()
{
    return {DefaultGroupWords(),
            GroupWords(Flag::Linear, 0, 0.0f, 0.0f),
            GroupWords(Flag::Cubic, Flag::TangeantUser, 0.0f, 0.0f),
            GroupWords(Flag::Cubic, Flag::TangeantUser, -0.0f, 0.0f),
            GroupWords(Flag::Cubic, Flag::TangeantUser, 1.5f, -2.0f),
            GroupWords(Flag::Cubic, Flag::TangeantUser, std::numeric_limits<float>::quiet_NaN(), 0.0f),
            GroupWords(Flag::Constant, 0, 0.0f, 0.0f)};
}

// Random groups over random words; a group may hold words equal to
// another's. Default-group keys only where adding one alone gives it the
// default record (from the third key of the curve on, after a key of other
// words).
GroupedKeys RandomGroups(std::mt19937& random, int count, int first, int groupCount, double defaultChance)
{
    const std::vector<KFCurveKeyWords> choices = WordChoices();
    const KFCurveKeyWords defaultWords = DefaultGroupWords();
    GroupedKeys keys;
    for (int g = 0; g < groupCount; ++g)
        keys.groups.push_back(choices[random() % choices.size()]);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    int64_t time = 1000;
    const KFCurveKeyWords* previous = nullptr;
    for (int k = 0; k < count; ++k) {
        time += 1 + static_cast<int64_t>(random() % 3) * 1000;
        keys.times.push_back(ZevTime(time));
        keys.values.push_back(static_cast<float>(random() % 5) * 0.5f);
        int32_t group = static_cast<int32_t>(random() % static_cast<unsigned>(groupCount));
        const bool defaultAllowed =
            first + k >= 2 && previous && !KFCurveWordsEqual(previous->flags, previous->data, defaultWords.flags,
                                                              defaultWords.data);
        if (defaultAllowed && chance(random) < defaultChance)
            group = -1;
        keys.groupOf.push_back(group);
        previous = group < 0 ? &defaultWords : &keys.groups[static_cast<size_t>(group)];
    }
    return keys;
}

struct GroupedState {
    std::vector<KeySnapshot> keys;
    // For each key, the first key holding its record (-1: the default one).
    std::vector<int> holderOf;
    int changeCounter = 0;
    int liveAttributes = 0;
    std::vector<EventLog::Entry> events;
};

std::vector<int> RecordHolders(const KFCurve& curve)
{
    std::map<const KFCurveKeyAttr*, int> firstHolder;
    std::vector<int> holders;
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        const KFCurveKeyAttr* attr = curve.KeyGetAttribute(i);
        if (attr == KFCurve::GetDefaultAttribute()) {
            holders.push_back(-1);
            continue;
        }
        holders.push_back(firstHolder.emplace(attr, i).first->second);
    }
    return holders;
}

// The keys through one path after existing keys; the bracket closed.
GroupedState Build(bool grouped, const GroupedKeys& keys, int existing)
{
    const int liveBefore = KFCurve::GetLiveAttributeCount();
    KFCurve* curve = KFCurve::Create();
    for (int i = 0; i < existing; ++i)
        AddKey(*curve, -1.0 + 0.01 * i, static_cast<float>(i % 3), Flag::Linear);
    EventLog log;
    curve->AddCallback(&EventLog::Record, &log);
    curve->KeyModifyBegin();
    const int first = curve->KeyGetCount();
    const int count = static_cast<int>(keys.times.size());
    curve->ResizeKeyBuffer(first + count, false);
    if (grouped) {
        // The changes adding them one by one records: two for a key added
        // alone, two for a key appended from another and given its value.
        uint32_t bits = 0;
        int changes = 0;
        std::vector<bool> seen(keys.groups.size(), false);
        for (int k = 0; k < count; ++k) {
            const int32_t g = keys.groupOf[static_cast<size_t>(k)];
            if (g >= 0 && seen[static_cast<size_t>(g)]) {
                bits |= KFCurveChange::KeyAdded | KFCurveChange::KeyValue;
                changes += 2;
            } else {
                bits |= KFCurveChange::KeyAll | KFCurveChange::KeyAdded;
                changes += 2;
                if (g >= 0)
                    seen[static_cast<size_t>(g)] = true;
            }
        }
        EXPECT_TRUE(curve->KeyAppendGroups(count, keys.times.data(), keys.values.data(), keys.groupOf.data(),
                                           keys.groups.data(), static_cast<int>(keys.groups.size()), bits, changes));
    } else {
        // No neighbour sharing while adding, but for the default-group keys.
        const int threshold = curve->GetMergeThreshold();
        std::vector<int> firstOf(keys.groups.size(), -1);
        for (int k = 0; k < count; ++k) {
            const int32_t g = keys.groupOf[static_cast<size_t>(k)];
            const ZevTime time = keys.times[static_cast<size_t>(k)];
            const float value = keys.values[static_cast<size_t>(k)];
            if (g >= 0 && firstOf[static_cast<size_t>(g)] >= 0) {
                const int index = curve->KeyAppendFrom(time, *curve, firstOf[static_cast<size_t>(g)]);
                EXPECT_EQ(index, first + k);
                curve->KeySetValueRaw(index, value);
                continue;
            }
            KFCurveKeyData data;
            const KFCurveKeyWords& words = g >= 0 ? keys.groups[static_cast<size_t>(g)] : DefaultGroupWords();
            data.flags = words.flags;
            std::memcpy(data.data, words.data, sizeof data.data);
            data.time = time;
            data.value = value;
            curve->SetMergeThreshold(g < 0 ? 2 : 1 << 30);
            const int index = curve->KeyAdd(time, data);
            EXPECT_EQ(index, first + k);
            if (g >= 0)
                firstOf[static_cast<size_t>(g)] = index;
            else
                EXPECT_EQ(curve->KeyGetAttribute(index), KFCurve::GetDefaultAttribute());
        }
        curve->SetMergeThreshold(threshold);
    }
    curve->KeyModifyEnd();
    GroupedState state;
    state.keys = SnapshotKeys(*curve);
    state.holderOf = RecordHolders(*curve);
    state.changeCounter = curve->GetChangeCounter();
    state.liveAttributes = KFCurve::GetLiveAttributeCount() - liveBefore;
    state.events = log.entries;
    curve->RemoveCallback(&EventLog::Record, &log);
    curve->Destroy();
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), liveBefore);
    return state;
}

} // namespace

using KFCurveKeyGroupsTest = KFCurveTest;

TEST_F(KFCurveKeyGroupsTest, GroupsMatchKeysAddedOneByOneAndMerged)
{
    std::mt19937 random(7);
    for (const int existing : {0, 1, 20}) {
        for (const int count : {17, 18, 60, 500}) {
            for (const int groupCount : {1, 2, 3, 8}) {
                for (const double defaultChance : {0.0, 0.3}) {
                    for (int repeat = 0; repeat < 3; ++repeat) {
                        const GroupedKeys keys = RandomGroups(random, count, existing, groupCount, defaultChance);
                        const std::string where = "existing " + std::to_string(existing) + ", " +
                                                  std::to_string(count) + " keys, " + std::to_string(groupCount) +
                                                  " groups, repeat " + std::to_string(repeat);
                        const GroupedState expected = Build(false, keys, existing);
                        const GroupedState actual = Build(true, keys, existing);
                        ExpectSameKeys(expected.keys, actual.keys, where);
                        EXPECT_EQ(expected.holderOf, actual.holderOf) << where;
                        EXPECT_EQ(expected.changeCounter, actual.changeCounter) << where;
                        EXPECT_EQ(expected.liveAttributes, actual.liveAttributes) << where;
                        ExpectSameEvents(expected.events, actual.events, where);
                    }
                }
            }
        }
    }
}

TEST_F(KFCurveKeyGroupsTest, RefusedRunsChangeNothing)
{
    const KFCurveKeyWords words[1] = {GroupWords(Flag::Linear, 0, 0.0f, 0.0f)};
    const ZevTime times[20] = {ZevTime(1),  ZevTime(2),  ZevTime(3),  ZevTime(4),  ZevTime(5),
                               ZevTime(6),  ZevTime(7),  ZevTime(8),  ZevTime(9),  ZevTime(10),
                               ZevTime(11), ZevTime(12), ZevTime(13), ZevTime(14), ZevTime(15),
                               ZevTime(16), ZevTime(17), ZevTime(18), ZevTime(19), ZevTime(19)};
    const float values[20] = {};
    const int32_t groupOf[20] = {};
    const int32_t badGroupOf[20] = {0, 0, 0, 1};
    KFCurve* curve = KFCurve::Create();
    const uint32_t bits = KFCurveChange::KeyAll | KFCurveChange::KeyAdded;
    // No bracket, too few keys to merge, a repeated time, a group out of
    // range, fewer changes than keys.
    EXPECT_FALSE(curve->KeyAppendGroups(18, times, values, groupOf, words, 1, bits, 36));
    curve->KeyModifyBegin();
    EXPECT_FALSE(curve->KeyAppendGroups(16, times, values, groupOf, words, 1, bits, 32));
    EXPECT_FALSE(curve->KeyAppendGroups(20, times, values, groupOf, words, 1, bits, 40));
    EXPECT_FALSE(curve->KeyAppendGroups(18, times, values, badGroupOf, words, 1, bits, 36));
    EXPECT_FALSE(curve->KeyAppendGroups(18, times, values, groupOf, words, 1, bits, 17));
    EXPECT_EQ(curve->KeyGetCount(), 0);
    EXPECT_EQ(curve->GetPendingEvent().changeCount, 0);
    EXPECT_TRUE(curve->KeyAppendGroups(19, times, values, groupOf, words, 1, bits, 38));
    EXPECT_EQ(curve->KeyGetCount(), 19);
    // Not after the last key.
    EXPECT_FALSE(curve->KeyAppendGroups(18, times, values, groupOf, words, 1, bits, 36));
    curve->KeyModifyEnd();
    EXPECT_EQ(curve->KeyGetCount(), 19);
    EXPECT_EQ(curve->KeyGetAttribute(0)->refCount, 19);
    curve->Destroy();
}
