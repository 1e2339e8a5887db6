// The constant-key walk reading the keys once (values into an array, the
// tangent answer once for curves whose keys share one record, parking only
// when a run goes) against the walk asking the curve for every key: the
// same keys must stay, with the same records, values, default value,
// change counter and callbacks.

#include "scene/animation/filters/kfcurve_constant_key_runs.h"
#include "tests/scene/animation/kfcurve_test_support.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

using Flag = KFCurveKeyFlag;

namespace {

enum class KeyKinds {
    SharedMotion,
    SharedLinear,
    SharedUserFlat,
    SharedUserSloped,
    SharedAutoRightBias,
    SharedAutoNextLeftBias,
    Mixed
};

KFCurveKeySettings SettingsOf(KeyKinds kinds, int k)
{
    KFCurveKeySettings s;
    s.rightWeight = 0.3333333f;
    s.nextLeftWeight = 0.3333333f;
    switch (kinds) {
    case KeyKinds::SharedMotion:
        break;
    case KeyKinds::SharedLinear:
        s.interpolation = Flag::Linear;
        s.tangentMode = 0;
        break;
    case KeyKinds::SharedUserFlat:
        s.tangentMode = Flag::TangeantUser;
        break;
    case KeyKinds::SharedUserSloped:
        s.tangentMode = Flag::TangeantUser;
        s.data0 = s.data1 = 0.5f;
        break;
    // Automatic keys with a bias: the first key's answer reads only the
    // right one, the others' both.
    case KeyKinds::SharedAutoRightBias:
        s.data0 = 0.25f;
        break;
    case KeyKinds::SharedAutoNextLeftBias:
        s.data1 = 0.25f;
        break;
    case KeyKinds::Mixed: {
        const uint32_t interpolations[] = {Flag::Cubic, Flag::Cubic, Flag::Linear, Flag::Constant, Flag::Cubic};
        const uint32_t modes[] = {Flag::TangeantAuto, Flag::TangeantUser, 0, 0, Flag::TangeantAutoBreak};
        s.interpolation = interpolations[k % 5];
        s.tangentMode = modes[k % 5];
        break;
    }
    }
    return s;
}

// A curve of the given values one frame apart. Shared kinds are appended in
// one bracket, so every key holds one record; mixed keys are set one by one
// outside a bracket, each with its own. ownRecords: shared kinds set one by
// one too, each key holding a record of the same words.
KFCurve* MakeCurve(const std::vector<float>& values, KeyKinds kinds, bool ownRecords = false)
{
    KFCurve* curve = KFCurve::Create();
    const int count = static_cast<int>(values.size());
    std::vector<ZevTime> times;
    for (int k = 0; k < count; ++k)
        times.push_back(ZevTime(1539538600LL * k));
    if (kinds == KeyKinds::Mixed || ownRecords) {
        for (int k = 0; k < count; ++k) {
            const KFCurveKeySettings s = SettingsOf(kinds, k);
            curve->KeySetFull(k, times[k], values[k], s.interpolation, s.tangentMode, s.data0, s.data1,
                              s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity, s.nextLeftVelocity);
        }
    } else {
        curve->KeyModifyBegin();
        curve->KeyAppendRun(count, times.data(), values.data(), SettingsOf(kinds, 0));
        curve->KeyModifyEnd();
    }
    return curve;
}

struct Reduced {
    std::vector<KeySnapshot> keys;
    uint32_t defaultBits = 0;
    int changeCounter = 0;
    int capacity = 0;
    std::vector<EventLog::Entry> events;
};

Reduced Reduce(const std::vector<float>& values, KeyKinds kinds, int a, int b, KFCurveConstantKeyRules rules,
               bool readKeysOnce, bool ownRecords)
{
    KFCurve* curve = MakeCurve(values, kinds, ownRecords);
    EventLog log;
    curve->AddCallback(&EventLog::Record, &log);
    rules.readKeysOnce = readKeysOnce;
    KFCurveRemoveConstantKeys(*curve, a, b, rules);
    Reduced out;
    out.keys = SnapshotKeys(*curve);
    const float defaultValue = curve->GetValue();
    std::memcpy(&out.defaultBits, &defaultValue, sizeof(defaultValue));
    out.changeCounter = curve->GetChangeCounter();
    out.capacity = curve->KeyGetCapacity();
    out.events = log.entries;
    EXPECT_EQ(curve->GetParkedKeyCount(), 0);
    curve->RemoveCallback(&EventLog::Record, &log);
    curve->Destroy();
    return out;
}

// Returns the number of keys the walk kept.
size_t ExpectSameReduction(const std::vector<float>& values, KeyKinds kinds, int a, int b,
                           const KFCurveConstantKeyRules& rules, const std::string& where, bool ownRecords = false)
{
    const Reduced expected = Reduce(values, kinds, a, b, rules, false, ownRecords);
    const Reduced actual = Reduce(values, kinds, a, b, rules, true, ownRecords);
    ExpectSameKeys(expected.keys, actual.keys, where);
    EXPECT_EQ(expected.defaultBits, actual.defaultBits) << where;
    EXPECT_EQ(expected.changeCounter, actual.changeCounter) << where;
    EXPECT_EQ(expected.capacity, actual.capacity) << where;
    ExpectSameEvents(expected.events, actual.events, where);
    return actual.keys.size();
}

std::vector<float> Ramp(int count, float from, float step)
{
    std::vector<float> values;
    for (int k = 0; k < count; ++k)
        values.push_back(from + step * static_cast<float>(k));
    return values;
}

void Fill(std::vector<float>& values, int from, int to, float value)
{
    for (int k = from; k < to; ++k)
        values[k] = value;
}

const KeyKinds kAllKinds[] = {KeyKinds::SharedMotion,        KeyKinds::SharedLinear,
                              KeyKinds::SharedUserFlat,      KeyKinds::SharedUserSloped,
                              KeyKinds::SharedAutoRightBias, KeyKinds::SharedAutoNextLeftBias,
                              KeyKinds::Mixed};

std::string KindName(KeyKinds kinds)
{
    const char* names[] = {"shared motion",          "shared linear",
                           "shared user flat",       "shared user sloped",
                           "shared auto right bias", "shared auto next-left bias",
                           "mixed"};
    return names[static_cast<int>(kinds)];
}

} // namespace

using KFCurveConstantKeyRunsTest = KFCurveTest;

// Constant stretches at the start, in the middle and at the end, a curve
// flat throughout, a single key, equal neighbours and values inside the
// band, under each rule.
TEST_F(KFCurveConstantKeyRunsTest, ReadingKeysOnceRemovesTheSameKeys)
{
    std::vector<std::pair<std::string, std::vector<float>>> shapes;
    {
        std::vector<float> v = Ramp(120, 0.0f, 0.5f);
        Fill(v, 0, 30, 2.0f);
        shapes.push_back({"flat start", v});
    }
    {
        std::vector<float> v = Ramp(120, 0.0f, 0.5f);
        Fill(v, 40, 80, 7.0f);
        shapes.push_back({"flat middle", v});
    }
    {
        std::vector<float> v = Ramp(120, 0.0f, 0.5f);
        Fill(v, 90, 120, -3.0f);
        shapes.push_back({"flat end", v});
    }
    {
        std::vector<float> v = Ramp(200, 0.0f, 0.0f);
        for (int k = 0; k < 200; ++k)
            v[k] = (k / 20) % 2 ? 1.0f : 1.0f + 0.004f * static_cast<float>(k % 3);
        shapes.push_back({"jitter inside the band", v});
    }
    {
        std::vector<float> v = Ramp(150, 0.0f, 0.25f);
        for (int k = 0; k < 150; k += 2)
            v[k + 1 < 150 ? k + 1 : k] = v[k];
        shapes.push_back({"equal pairs", v});
    }
    shapes.push_back({"flat throughout", std::vector<float>(100, 4.0f)});
    shapes.push_back({"one key", std::vector<float>(1, 4.0f)});
    shapes.push_back({"three keys flat", std::vector<float>(3, 1.0f)});
    {
        std::vector<float> v(1400, 0.0f);
        Fill(v, 600, 1400, 5.0f);
        shapes.push_back({"long flat stretches across blocks", v});
    }
    struct Rule {
        const char* name;
        KFCurveConstantKeyRules rules;
    };
    std::vector<Rule> rules(6);
    rules[0].name = "defaults";
    rules[1].name = "keep first and last";
    rules[1].rules.keepFirstAndLast = true;
    rules[2].name = "keep one key";
    rules[2].rules.keepOneKey = true;
    rules[3].name = "any tangents";
    rules[3].rules.autoKeysOnly = false;
    rules[4].name = "float band, first value default";
    rules[4].rules.singlePrecisionBand = true;
    rules[4].rules.firstValueBecomesDefault = true;
    rules[5].name = "wide band";
    rules[5].rules.tolerance = 0.6;
    size_t removedSomewhere = 0;
    for (const auto& shape : shapes) {
        for (const KeyKinds kinds : kAllKinds) {
            for (const Rule& rule : rules) {
                const int count = static_cast<int>(shape.second.size());
                const std::string where = shape.first + ", " + KindName(kinds) + ", " + rule.name;
                const size_t kept = ExpectSameReduction(shape.second, kinds, 0, count - 1, rule.rules, where);
                removedSomewhere += static_cast<size_t>(count) - kept;
                if (count > 10)
                    ExpectSameReduction(shape.second, kinds, 3, count - 5, rule.rules, where + " (inner span)");
            }
        }
    }
    EXPECT_GT(removedSomewhere, 0u);
}

namespace {

// One random trial of count keys: flat stretches of random lengths and
// places between moving stretches, values on a grid of valueSteps halves so
// equal neighbours are common, one of the first kindCount kinds, random
// rules and span.
void RandomTrial(std::mt19937& random, int count, unsigned valueSteps, unsigned kindCount, const std::string& where,
                 bool ownRecords)
{
    std::vector<float> values(static_cast<size_t>(count));
    float value = 0.0f;
    for (int k = 0; k < count; ++k) {
        const unsigned roll = random() % 10;
        if (roll < 3)
            value = static_cast<float>(static_cast<int>(random() % valueSteps)) * 0.5f;
        else if (roll < 4)
            value += 0.003f;
        values[static_cast<size_t>(k)] = value;
    }
    const KeyKinds kinds = kAllKinds[random() % kindCount];
    KFCurveConstantKeyRules rules;
    rules.keepFirstAndLast = random() % 4 == 0;
    rules.keepOneKey = random() % 4 == 0;
    rules.autoKeysOnly = random() % 3 != 0;
    rules.singlePrecisionBand = random() % 2 == 0;
    rules.firstValueBecomesDefault = random() % 2 == 0;
    int a = 0;
    int b = count - 1;
    if (count > 4 && random() % 3 == 0) {
        a = static_cast<int>(random() % static_cast<unsigned>(count / 2));
        b = a + static_cast<int>(random() % static_cast<unsigned>(count - a));
    }
    ExpectSameReduction(values, kinds, a, b, rules, where + ", " + KindName(kinds), ownRecords);
}

} // namespace

// Random curves of every kind.
TEST_F(KFCurveConstantKeyRunsTest, RandomCurvesLoseTheSameKeys)
{
    std::mt19937 random(1983);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 1 + static_cast<int>(random() % 600);
        RandomTrial(random, count, 8, 7, "trial " + std::to_string(trial), false);
        if (HasFailure())
            return;
    }
}

// Keys of one kind set one by one, each holding a record of its own with
// the same words (as short curves read key by key are): the walk that
// takes the tangent answer once removes the same keys as the one asking.
// The shared kinds only: mixed keys hold unequal records anyway.
TEST_F(KFCurveConstantKeyRunsTest, KeysWithEqualRecordsOfTheirOwnLoseTheSameKeys)
{
    std::mt19937 random(171);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 200 : 20));
        RandomTrial(random, count, 4, 6, "trial " + std::to_string(trial), true);
        if (HasFailure())
            return;
    }
}

namespace {

// The removal as the walk's rules give it, every window judged whole by
// the curve itself and every run removed at once, without parking.
void ReduceByWholeWindows(KFCurve& curve, int a, int b, const KFCurveConstantKeyRules& rules)
{
    int n = rules.keepFirstAndLast ? b - 1 : b;
    const int lowest = rules.keepFirstAndLast ? a + 1 : a;
    while (n >= lowest) {
        const double v = curve.KeyGetValue(n);
        double low = v - rules.tolerance;
        double high = v + rules.tolerance;
        if (rules.singlePrecisionBand) {
            low = static_cast<float>(low);
            high = static_cast<float>(high);
        }
        int run = 0;
        int e = n;
        // The key that ends a run starts none.
        for (;;) {
            const bool flat = KFCurveKeyIsInFlatStretch(curve, n, a, b, low, high, rules.autoKeysOnly);
            --n;
            if (!flat)
                break;
            ++run;
            e = n + 1;
            if (n < lowest)
                break;
        }
        if (run == 0)
            continue;
        if (run != curve.KeyGetCount()) {
            curve.KeyRemoveRange(e, e + run - 1);
        } else if (rules.keepOneKey) {
            curve.KeyRemoveRange(a + 1, b);
        } else {
            const float first = curve.KeyGetValue(0);
            curve.KeyClear();
            if (rules.firstValueBecomesDefault)
                curve.SetValue(first);
        }
        b -= run;
    }
}

} // namespace

// A run grows a key at a time; each key's window is judged against the
// band of the run's first key. Both walks keep what judging every window
// whole keeps.
TEST_F(KFCurveConstantKeyRunsTest, RunsKeepWhatWholeWindowsKeep)
{
    std::mt19937 random(171);
    int removed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int count = 1 + static_cast<int>(random() % (trial % 5 == 0 ? 300 : 40));
        std::vector<float> values(static_cast<size_t>(count));
        float value = 0.0f;
        for (float& v : values) {
            const unsigned roll = random() % 10;
            if (roll < 3)
                value = static_cast<float>(static_cast<int>(random() % 4)) * 0.5f;
            else if (roll < 4)
                value += 0.003f;
            v = value;
        }
        const KeyKinds kinds = kAllKinds[random() % 7];
        KFCurveConstantKeyRules rules;
        rules.keepFirstAndLast = random() % 4 == 0;
        rules.keepOneKey = random() % 4 == 0;
        rules.autoKeysOnly = random() % 3 != 0;
        rules.singlePrecisionBand = random() % 2 == 0;
        rules.firstValueBecomesDefault = random() % 2 == 0;
        int a = 0;
        int b = count - 1;
        if (count > 4 && random() % 3 == 0) {
            a = static_cast<int>(random() % static_cast<unsigned>(count / 2));
            b = a + static_cast<int>(random() % static_cast<unsigned>(count - a));
        }
        const std::string where = "trial " + std::to_string(trial) + ", " + KindName(kinds);
        KFCurve* whole = MakeCurve(values, kinds);
        ReduceByWholeWindows(*whole, a, b, rules);
        const std::vector<KeySnapshot> expected = SnapshotKeys(*whole);
        const float expectedDefault = whole->GetValue();
        whole->Destroy();
        removed += count - static_cast<int>(expected.size());
        for (const bool readKeysOnce : {false, true}) {
            KFCurve* curve = MakeCurve(values, kinds);
            rules.readKeysOnce = readKeysOnce;
            KFCurveRemoveConstantKeys(*curve, a, b, rules);
            ExpectSameKeys(expected, SnapshotKeys(*curve), where + (readKeysOnce ? ", read once" : ", asked"));
            const float got = curve->GetValue();
            EXPECT_EQ(std::memcmp(&expectedDefault, &got, sizeof(float)), 0) << where;
            curve->Destroy();
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(removed, 0);
}
