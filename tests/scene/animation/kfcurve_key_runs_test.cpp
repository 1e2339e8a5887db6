// Keys appended in bulk (KeyAppendRun) and gathered per curve (KeyStage)
// against the same keys set one by one with KeySetFull: the keys, their
// attribute records and how they are shared, reference counts, the change
// records and the callbacks must all come out the same.

#include "tests/scene/animation/kfcurve_test_support.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Flag = KFCurveKeyFlag;

namespace {

struct RunKeys {
    std::vector<ZevTime> times;
    std::vector<float> values;
};

RunKeys EvenKeys(int count, int64_t start, int64_t step, float value0 = 1.0f)
{
    RunKeys keys;
    for (int k = 0; k < count; ++k) {
        keys.times.push_back(ZevTime(start + step * k));
        keys.values.push_back(value0 + 0.25f * static_cast<float>(k % 7));
    }
    return keys;
}

KFCurveKeySettings MotionSettings()
{
    KFCurveKeySettings s;
    s.rightWeight = 0.3333333f;
    s.nextLeftWeight = 0.3333333f;
    return s;
}

KFCurveKeySettings UserSettings(float slope)
{
    KFCurveKeySettings s;
    s.tangentMode = Flag::TangeantUser;
    s.data0 = slope;
    s.data1 = slope;
    return s;
}

KFCurveKeySettings LinearSettings()
{
    KFCurveKeySettings s;
    s.interpolation = Flag::Linear;
    s.tangentMode = 0;
    return s;
}

// Everything a reader of the curve can see.
struct CurveState {
    std::vector<KeySnapshot> keys;
    int capacity = 0;
    int changeCounter = 0;
    int liveAttributes = 0;
    int blockBytes = 0;
    std::vector<EventLog::Entry> events;
};

CurveState Capture(const KFCurve& curve, const EventLog& log, int liveBefore, int bytesBefore = 0)
{
    CurveState state;
    state.blockBytes = KFCurve::GetAllocatedBlockBytes() - bytesBefore;
    state.keys = SnapshotKeys(curve);
    state.capacity = curve.KeyGetCapacity();
    state.changeCounter = curve.GetChangeCounter();
    state.liveAttributes = KFCurve::GetLiveAttributeCount() - liveBefore;
    state.events = log.entries;
    return state;
}

void ExpectSameState(const CurveState& a, const CurveState& b, const std::string& where)
{
    ExpectSameKeys(a.keys, b.keys, where);
    EXPECT_EQ(a.capacity, b.capacity) << where;
    EXPECT_EQ(a.changeCounter, b.changeCounter) << where;
    EXPECT_EQ(a.liveAttributes, b.liveAttributes) << where;
    EXPECT_EQ(a.blockBytes, b.blockBytes) << where;
    ExpectSameEvents(a.events, b.events, where);
}

// How the curve stands before the run: keys already there and the bracket.
struct RunSetup {
    int existing = 0;
    KFCurveKeySettings existingSettings = MotionSettings();
    bool bracket = true;
    bool merge = true;
    bool held = false;
    int reserve = 0;
    // Callbacks called at each change inside the bracket.
    bool immediate = false;
};

void Prepare(KFCurve& curve, const RunSetup& setup)
{
    for (int i = 0; i < setup.existing; ++i) {
        const KFCurveKeySettings& s = setup.existingSettings;
        curve.KeySetFull(i, ZevTime(-1000000 + 1000 * i), static_cast<float>(i), s.interpolation, s.tangentMode,
                         s.data0, s.data1, s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity,
                         s.nextLeftVelocity);
    }
    curve.SetMergeAttributes(setup.merge);
    curve.SetHoldFlag1(setup.held);
    if (setup.reserve > 0)
        curve.ResizeKeyBuffer(setup.reserve, false);
}

enum class Path { OneByOne, AppendRun, Stage };

// The run set through one path, the bracket closed, the state captured.
CurveState RunThrough(Path path, const RunSetup& setup, const RunKeys& keys, const KFCurveKeySettings& s,
                      int announced = -1)
{
    const int liveBefore = KFCurve::GetLiveAttributeCount();
    const int bytesBefore = KFCurve::GetAllocatedBlockBytes();
    KFCurve* curve = KFCurve::Create();
    Prepare(*curve, setup);
    EventLog log;
    curve->AddCallback(&EventLog::Record, &log);
    if (setup.bracket)
        curve->KeyModifyBegin();
    if (setup.immediate)
        curve->SetNotificationsImmediate(true);
    const int first = curve->KeyGetCount();
    const int count = static_cast<int>(keys.times.size());
    const int room = announced >= 0 ? announced : count;
    // Sized for the run as a reader does; the stage sizes the curve itself
    // when it sets the keys.
    if (path != Path::Stage)
        curve->ResizeKeyBuffer(room, false);
    switch (path) {
    case Path::OneByOne:
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(curve->KeySetFull(first + k, keys.times[k], keys.values[k], s.interpolation, s.tangentMode,
                                          s.data0, s.data1, s.weightedMode, s.rightWeight, s.nextLeftWeight,
                                          s.rightVelocity, s.nextLeftVelocity));
        break;
    case Path::AppendRun:
        EXPECT_TRUE(curve->KeyAppendRun(count, keys.times.data(), keys.values.data(), s));
        break;
    case Path::Stage: {
        const bool staging = curve->KeyStageBegin(room, s);
        EXPECT_EQ(staging, setup.bracket && !setup.held && room > 0);
        if (!staging)
            curve->ResizeKeyBuffer(room, false);
        for (int k = 0; k < count; ++k) {
            if (!curve->KeyStage(first + k, keys.times[k], keys.values[k]))
                curve->KeySetFull(first + k, keys.times[k], keys.values[k], s.interpolation, s.tangentMode, s.data0,
                                  s.data1, s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity,
                                  s.nextLeftVelocity);
        }
        curve->KeyStageEnd();
        EXPECT_FALSE(curve->IsStaging());
        break;
    }
    }
    if (setup.bracket)
        curve->KeyModifyEnd();
    CurveState state = Capture(*curve, log, liveBefore, bytesBefore);
    curve->RemoveCallback(&EventLog::Record, &log);
    curve->Destroy();
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), liveBefore);
    return state;
}

void ExpectAllPathsAgree(const RunSetup& setup, const RunKeys& keys, const KFCurveKeySettings& s,
                         const std::string& where, int announced = -1)
{
    const CurveState expected = RunThrough(Path::OneByOne, setup, keys, s, announced);
    ExpectSameState(expected, RunThrough(Path::AppendRun, setup, keys, s, announced), where + " (append run)");
    ExpectSameState(expected, RunThrough(Path::Stage, setup, keys, s, announced), where + " (stage)");
}

// count keys from a random start, evenly or unevenly spaced, with equal
// neighbours and constant stretches.
RunKeys RandomKeys(std::mt19937& random, int count)
{
    RunKeys keys;
    int64_t t = static_cast<int64_t>(random() % 1000);
    const int64_t step = 1 + static_cast<int64_t>(random() % 100000);
    const bool even = random() % 2 != 0;
    float value = 0.0f;
    for (int k = 0; k < count; ++k) {
        keys.times.push_back(ZevTime(t));
        t += even ? step : 1 + static_cast<int64_t>(random() % 100000);
        if (random() % 4 == 0)
            value = static_cast<float>(static_cast<int>(random() % 5)) * 0.5f;
        keys.values.push_back(value);
    }
    return keys;
}

} // namespace

using KFCurveKeyRunsTest = KFCurveTest;

// Run lengths around the merge threshold (16) and the block (42) and
// chunk (1344) sizes, after no key, a few and more than the threshold,
// with the run's settings equal to the keys before it or not.
TEST_F(KFCurveKeyRunsTest, RunsMatchKeysSetOneByOne)
{
    const struct {
        const char* name;
        KFCurveKeySettings settings;
    } kinds[] = {{"motion", MotionSettings()},
                 {"default words", KFCurveKeySettings()},
                 {"linear", LinearSettings()},
                 {"user slope", UserSettings(2.5f)},
                 {"negative zero slope", UserSettings(-0.0f)}};
    const KFCurveKeySettings before[] = {MotionSettings(), KFCurveKeySettings(), UserSettings(0.0f)};
    for (const auto& kind : kinds) {
        for (const KFCurveKeySettings& existingSettings : before) {
            for (const int existing : {0, 1, 5, 16, 40}) {
                for (const int count : {1, 2, 15, 16, 17, 42, 43, 100, 1345}) {
                    RunSetup setup;
                    setup.existing = existing;
                    setup.existingSettings = existingSettings;
                    const std::string where = std::string(kind.name) + ", " + std::to_string(existing) +
                                              " before, " + std::to_string(count) + " keys";
                    ExpectAllPathsAgree(setup, EvenKeys(count, 0, 1539538600), kind.settings, where);
                }
            }
        }
    }
}

// Where the close does not merge, every key keeps a record of its own, and
// outside a bracket each key notifies at once: the runs do the same.
TEST_F(KFCurveKeyRunsTest, RunsWithoutAMergingCloseMatchKeysSetOneByOne)
{
    const struct {
        const char* name;
        bool bracket;
        bool merge;
        bool held;
    } cases[] = {{"no bracket", false, true, false},
                 {"merging off", true, false, false},
                 {"held", true, true, true}};
    for (const auto& c : cases) {
        for (const int existing : {0, 20}) {
            RunSetup setup;
            setup.existing = existing;
            setup.bracket = c.bracket;
            setup.merge = c.merge;
            setup.held = c.held;
            ExpectAllPathsAgree(setup, EvenKeys(60, 5, 7), MotionSettings(),
                                std::string(c.name) + ", " + std::to_string(existing) + " before");
        }
    }
}

// A file that ends early: fewer keys than the room asked for, which the
// stage still makes, as sizing the curve first would.
TEST_F(KFCurveKeyRunsTest, FewerKeysThanAnnouncedLeaveTheSameRoom)
{
    for (const int announced : {0, 100, 1345, 3000}) {
        for (const int existing : {0, 20}) {
            RunSetup setup;
            setup.existing = existing;
            ExpectAllPathsAgree(setup, EvenKeys(60, 0, 10), MotionSettings(),
                                std::to_string(announced) + " announced, " + std::to_string(existing) + " before",
                                announced);
        }
    }
}

// Words that equal nothing, themselves included, are never shared.
TEST_F(KFCurveKeyRunsTest, NaNSlopesKeepARecordPerKey)
{
    const KFCurveKeySettings nanSlope = UserSettings(std::numeric_limits<float>::quiet_NaN());
    ExpectAllPathsAgree(RunSetup(), EvenKeys(50, 0, 10), nanSlope, "NaN slope");
    const CurveState state = RunThrough(Path::Stage, RunSetup(), EvenKeys(50, 0, 10), nanSlope);
    for (size_t i = 1; i < state.keys.size(); ++i)
        EXPECT_FALSE(state.keys[i].sharesWithPrevious) << i;
}

// Times that stop being evenly spaced, that go backwards (KeySetFull does
// not order them) or that wrap the tick range are kept as given.
TEST_F(KFCurveKeyRunsTest, UnevenTimesAreKeptAsGiven)
{
    RunKeys uneven = EvenKeys(80, 100, 50);
    uneven.times[37] = ZevTime(uneven.times[37].Get() + 3);
    ExpectAllPathsAgree(RunSetup(), uneven, MotionSettings(), "one uneven time");
    RunKeys backwards = EvenKeys(30, 0, 10);
    backwards.times[1] = ZevTime(-5);
    ExpectAllPathsAgree(RunSetup(), backwards, MotionSettings(), "second time before the first");
    const int64_t big = std::numeric_limits<int64_t>::max() - 40;
    RunKeys extremes;
    for (int k = 0; k < 20; ++k) {
        extremes.times.push_back(ZevTime(k % 2 ? big : -big));
        extremes.values.push_back(static_cast<float>(k));
    }
    ExpectAllPathsAgree(RunSetup(), extremes, MotionSettings(), "alternating extremes");
}

// A stage takes only the next key: any other index (or one past its
// capacity) sets what it holds and leaves that key to the caller.
TEST_F(KFCurveKeyRunsTest, AStageSetsWhatItHoldsWhenTheNextKeyIsNotTheNextIndex)
{
    const KFCurveKeySettings s = MotionSettings();
    const RunKeys keys = EvenKeys(40, 0, 100);
    const CurveState expected = RunThrough(Path::OneByOne, RunSetup(), keys, s);

    const int liveBefore = KFCurve::GetLiveAttributeCount();
    const int bytesBefore = KFCurve::GetAllocatedBlockBytes();
    KFCurve* curve = KFCurve::Create();
    EventLog log;
    curve->AddCallback(&EventLog::Record, &log);
    curve->KeyModifyBegin();
    ASSERT_TRUE(curve->KeyStageBegin(40, s));
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(curve->KeyStage(k, keys.times[k], keys.values[k]));
    EXPECT_EQ(curve->KeyGetCount(), 0);
    // Key 20 given as 21: the twenty gathered keys are set, nothing else.
    EXPECT_FALSE(curve->KeyStage(21, keys.times[20], keys.values[20]));
    EXPECT_FALSE(curve->IsStaging());
    EXPECT_EQ(curve->KeyGetCount(), 20);
    for (int k = 20; k < 40; ++k)
        EXPECT_TRUE(curve->KeySetFull(k, keys.times[k], keys.values[k], s.interpolation, s.tangentMode, s.data0,
                                      s.data1, s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity,
                                      s.nextLeftVelocity));
    curve->KeyModifyEnd();
    ExpectSameState(expected, Capture(*curve, log, liveBefore, bytesBefore), "interrupted stage");
    curve->RemoveCallback(&EventLog::Record, &log);
    curve->Destroy();

    // Past the capacity.
    curve = KFCurve::Create();
    curve->KeyModifyBegin();
    ASSERT_TRUE(curve->KeyStageBegin(3, s));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(curve->KeyStage(k, keys.times[k], keys.values[k]));
    EXPECT_FALSE(curve->KeyStage(3, keys.times[3], keys.values[3]));
    EXPECT_EQ(curve->KeyGetCount(), 3);
    curve->KeyModifyEnd();
    curve->Destroy();
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), liveBefore);
}

// The outermost close sets the gathered keys; an inner one does not; a
// curve destroyed while gathering drops them and leaks nothing.
TEST_F(KFCurveKeyRunsTest, TheOutermostCloseSetsGatheredKeys)
{
    const int liveBefore = KFCurve::GetLiveAttributeCount();
    const RunKeys keys = EvenKeys(30, 0, 100);
    KFCurve* curve = KFCurve::Create();
    curve->KeyModifyBegin();
    curve->KeyModifyBegin();
    ASSERT_TRUE(curve->KeyStageBegin(30, MotionSettings()));
    for (int k = 0; k < 30; ++k)
        ASSERT_TRUE(curve->KeyStage(k, keys.times[k], keys.values[k]));
    curve->KeyModifyEnd();
    EXPECT_TRUE(curve->IsStaging());
    EXPECT_EQ(curve->KeyGetCount(), 0);
    curve->KeyModifyEnd();
    EXPECT_FALSE(curve->IsStaging());
    ASSERT_EQ(curve->KeyGetCount(), 30);
    EXPECT_EQ(curve->KeyGetValue(29), keys.values[29]);
    EXPECT_EQ(curve->KeyGetAttribute(0), curve->KeyGetAttribute(29));
    EXPECT_EQ(curve->KeyGetAttribute(0)->refCount, 30);
    curve->Destroy();

    curve = KFCurve::Create();
    curve->KeyModifyBegin();
    ASSERT_TRUE(curve->KeyStageBegin(30, MotionSettings()));
    for (int k = 0; k < 30; ++k)
        ASSERT_TRUE(curve->KeyStage(k, keys.times[k], keys.values[k]));
    curve->Destroy();
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), liveBefore);
}

// A run after other changes in the same bracket still leaves the close to
// merge those, as keys set one by one would.
TEST_F(KFCurveKeyRunsTest, OtherChangesInTheBracketAreStillMerged)
{
    const KFCurveKeySettings s = MotionSettings();
    auto build = [&](Path path) {
        const int liveBefore = KFCurve::GetLiveAttributeCount();
        KFCurve* curve = KFCurve::Create();
        EventLog log;
        RunSetup setup;
        setup.existing = 30;
        Prepare(*curve, setup);
        curve->AddCallback(&EventLog::Record, &log);
        curve->KeyModifyBegin();
        // Keys set outside a bracket hold a record each; a change to two
        // of them leaves the close to merge from there on.
        curve->KeySetValueRaw(10, 5.0f);
        curve->KeySetValueRaw(11, 6.0f);
        const RunKeys keys = EvenKeys(50, 1000000, 10);
        if (path == Path::OneByOne) {
            for (int k = 0; k < 50; ++k)
                curve->KeySetFull(30 + k, keys.times[k], keys.values[k], s.interpolation, s.tangentMode, s.data0,
                                  s.data1, s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity,
                                  s.nextLeftVelocity);
        } else if (path == Path::AppendRun) {
            curve->KeyAppendRun(50, keys.times.data(), keys.values.data(), s);
        } else {
            curve->KeyStageBegin(50, s);
            for (int k = 0; k < 50; ++k)
                curve->KeyStage(30 + k, keys.times[k], keys.values[k]);
        }
        curve->KeyModifyEnd();
        CurveState state = Capture(*curve, log, liveBefore);
        curve->RemoveCallback(&EventLog::Record, &log);
        curve->Destroy();
        return state;
    };
    const CurveState expected = build(Path::OneByOne);
    EXPECT_TRUE(expected.keys[11].sharesWithPrevious);
    ExpectSameState(expected, build(Path::AppendRun), "append run after edits");
    ExpectSameState(expected, build(Path::Stage), "stage after edits");
}

// Random curves: keys before the run, run lengths, settings, values with
// equal neighbours and constant stretches, even and uneven times.
TEST_F(KFCurveKeyRunsTest, RandomRunsMatchKeysSetOneByOne)
{
    std::mt19937 random(83);
    const KFCurveKeySettings kinds[] = {MotionSettings(), KFCurveKeySettings(), LinearSettings(), UserSettings(1.0f)};
    for (int trial = 0; trial < 200; ++trial) {
        RunSetup setup;
        setup.existing = static_cast<int>(random() % 40);
        setup.existingSettings = kinds[random() % 4];
        setup.reserve = random() % 2 ? static_cast<int>(random() % 3000) : 0;
        const KFCurveKeySettings& s = kinds[random() % 4];
        const int count = 1 + static_cast<int>(random() % 2000);
        ExpectAllPathsAgree(setup, RandomKeys(random, count), s, "trial " + std::to_string(trial));
        if (HasFailure())
            return;
    }
}

// Short runs and brackets whose close does not merge (few keys, merging
// off, held, no bracket, callbacks at each change): each key keeps a
// record of its own, set in one pass, as one by one.
TEST_F(KFCurveKeyRunsTest, RandomRunsWithoutAMergeMatchKeysSetOneByOne)
{
    std::mt19937 random(171);
    const KFCurveKeySettings kinds[] = {MotionSettings(), KFCurveKeySettings(), LinearSettings(), UserSettings(1.0f)};
    for (int trial = 0; trial < 300; ++trial) {
        RunSetup setup;
        setup.existing = static_cast<int>(random() % 20);
        setup.existingSettings = kinds[random() % 4];
        setup.bracket = random() % 6 != 0;
        setup.merge = random() % 4 != 0;
        setup.held = random() % 6 == 0;
        setup.immediate = setup.bracket && random() % 6 == 0;
        setup.reserve = random() % 3 == 0 ? static_cast<int>(random() % 60) : 0;
        const KFCurveKeySettings& s = kinds[random() % 4];
        const int count = 1 + static_cast<int>(random() % (random() % 5 == 0 ? 120 : 20));
        const RunKeys keys = RandomKeys(random, count);
        const int announced = random() % 4 == 0 ? count + static_cast<int>(random() % 50) : -1;
        ExpectAllPathsAgree(setup, keys, s, "trial " + std::to_string(trial), announced);
        if (HasFailure())
            return;
    }
}
