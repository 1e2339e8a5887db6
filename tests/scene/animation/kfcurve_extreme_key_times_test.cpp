// Keys at the first and last ticks of the time type and next to them: the
// curve evaluates, folds and measures them in every interpolation, tangent
// mode and extrapolation without a tick difference overflowing (run under
// the undefined-behaviour sanitizer, an overflow stops the test), and what
// it answers stays the keys' values.
#include "tests/scene/animation/kfcurve_test_support.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Flag = KFCurveKeyFlag;
using KFCurveExtremeKeyTimesTest = KFCurveTest;

namespace {

// Both ends are taken straight from the integer type, so a plain difference between them cannot be
// held in 64 signed bits: kLastTick - kFirstTick would be 2^64 - 1.
constexpr int64_t kFirstTick = INT64_MIN;
constexpr int64_t kLastTick = INT64_MAX;

// The kinds of key a curve is built of: interpolation, tangent mode and
// the data words a mode reads.
struct KeyKind {
    // Shown by Describe in the trace of a failing check; nothing is looked up by it.
    const char* name;
    uint32_t interpolation;
    // Tangent or constant mode, with generic flags such as the clamp or-ed into the same word, as
    // FillKeyData takes them in one argument.
    uint32_t mode;
    // Nonzero in the TCB and user rows only; the other rows leave both numbers at zero.
    float data0;
    float data1;
    // Holds the velocity flags as well as the weighted ones; both kinds go to FillKeyData through
    // the same argument.
    uint32_t weighted;
};

// Both tests that loop over this table build every row with every list of kKeyTimes, so a new row
// is covered without further code. Its mode has to suit its interpolation, since the two are
// passed on as they stand.
const KeyKind kKinds[] = {
    {"constant", Flag::Constant, Flag::ConstantStandard, 0.0f, 0.0f, 0},
    {"constant next", Flag::Constant, Flag::ConstantNext, 0.0f, 0.0f, 0},
    {"linear", Flag::Linear, 0, 0.0f, 0.0f, 0},
    {"auto", Flag::Cubic, Flag::TangeantAuto, 0.0f, 0.0f, 0},
    {"auto break", Flag::Cubic, Flag::TangeantAutoBreak, 0.0f, 0.0f, 0},
    {"auto clamped", Flag::Cubic, Flag::TangeantAuto | Flag::GenericClamp, 0.0f, 0.0f, 0},
    {"auto time-independent", Flag::Cubic, Flag::TangeantAuto | Flag::GenericTimeIndependent, 0.0f, 0.0f, 0},
    {"auto clamped progressive", Flag::Cubic, Flag::TangeantAuto | Flag::GenericClampProgressive, 0.0f, 0.0f, 0},
    {"TCB", Flag::Cubic, Flag::TangeantTCB, 0.5f, -0.5f, 0},
    {"user", Flag::Cubic, Flag::TangeantUser, 2.0f, -1.0f, 0},
    {"user break", Flag::Cubic, Flag::TangeantUserBreak, 2.0f, -1.0f, 0},
    {"user weighted", Flag::Cubic, Flag::TangeantUser, 2.0f, -1.0f, Flag::WeightedRight | Flag::WeightedNextLeft},
    {"user with velocity", Flag::Cubic, Flag::TangeantUser, 2.0f, -1.0f, Flag::VelocityRight | Flag::VelocityNextLeft},
};

// Key times: the ends of the tick range, the infinities, the ticks next to
// them, and the fuzz finding's pair (a key at -1 and one at the last tick).
const std::vector<std::vector<int64_t>> kKeyTimes = {
    {kFirstTick, kLastTick},
    {-1, kLastTick},
    {kFirstTick, 0},
    {kFirstTick, -1, 0, kLastTick},
    {kFirstTick, kFirstTick + 1, kLastTick - 1, kLastTick},
    {ZevTime::kMinusInfinite, 0, ZevTime::kInfinite},
    {kFirstTick + 5, 3, kLastTick - 7},
};

// Indexed by key position, so there must be at least as many values as the longest list of
// kKeyTimes has keys, which is four. They are all different and go up, down and up again, which
// gives the cubic kinds turns to deal with and lets a value tell which key it came from.
constexpr float kValues[] = {1.0f, 4.0f, -2.0f, 3.0f};

// Returns void because ASSERT_EQ needs that in a helper. The times must be in increasing order, as
// the index check relies on it.
void BuildCurve(KFCurve& curve, const std::vector<int64_t>& times, const KeyKind& kind)
{
    for (size_t k = 0; k < times.size(); ++k) {
        KFCurveKeyData data;
        // The last four numbers are the same for every kind, so two curves over the same times
        // differ only by what their rows in kKinds say.
        KFCurve::FillKeyData(data, ZevTime(times[k]), kValues[k], kind.interpolation, kind.mode, kind.data0,
                             kind.data1, kind.weighted, 0.2f, 0.7f, 0.5f, 1.5f);
        // Each key must land behind the ones before it. The tests later pair keys[k] with
        // kValues[k], which holds only while position in the list and index in the curve agree.
        ASSERT_EQ(curve.KeyAdd(ZevTime(times[k]), data), static_cast<int>(k));
    }
}

// Times at and around every key, inside every segment and at both ends.
std::vector<int64_t> ProbeTimes(const std::vector<int64_t>& keys)
{
    // These go to every curve whatever its keys are. With the keys {-1, kLastTick}, for instance,
    // the first tick lies some 2^63 ticks before the first key, which puts the extrapolation code
    // through the long distances too.
    std::vector<int64_t> probes = {kFirstTick, kFirstTick + 1, ZevTime::kMinusInfinite, -1, 0, 1,
                                   ZevTime::kInfinite, kLastTick - 1, kLastTick};
    for (size_t k = 0; k < keys.size(); ++k) {
        probes.push_back(keys[k]);
        // One tick before kFirstTick does not exist, and computing it would itself overflow in the
        // test; the check against kLastTick below guards the other side the same way.
        if (keys[k] > kFirstTick)
            probes.push_back(keys[k] - 1);
        if (keys[k] < kLastTick)
            probes.push_back(keys[k] + 1);
        if (k + 1 < keys.size()) {
            // Half and a quarter of the way, without leaving the range.
            const int64_t half = keys[k] / 2 + keys[k + 1] / 2;
            // Halving before adding keeps the sum in range. For kFirstTick and kLastTick it is
            // -2^62 + (2^62 - 1) = -1.
            probes.push_back(half);
            // Dividing before multiplying by 3 keeps this in range as well: for the two end ticks
            // it gives -2^62 - 1. The truncation may put the probe a few ticks outside a one-tick
            // segment, which does no harm because the checks hold for times anywhere.
            probes.push_back(keys[k] / 4 * 3 + keys[k + 1] / 4);
        }
    }
    // The list is neither sorted nor free of duplicates. The caller passes one cache through all
    // of it, so the cached lookup has to cope with jumps backwards and repeated times.
    return probes;
}

// Gives a text such as "linear, extrapolation 0 x3, keys -1 9223372036854775807", enough to
// rebuild the failing curve by hand.
std::string Describe(const KeyKind& kind, const std::vector<int64_t>& keys, int mode, int repetition)
{
    std::string text = std::string(kind.name) + ", extrapolation " + std::to_string(mode) + " x" +
                       std::to_string(repetition) + ", keys";
    for (const int64_t t : keys)
        text += " " + std::to_string(t);
    return text;
}

} // namespace

TEST_F(KFCurveExtremeKeyTimesTest, KeysAtTheEndsOfTimeEvaluateToTheirValuesInEveryMode)
{
    for (const KeyKind& kind : kKinds) {
        for (const std::vector<int64_t>& keys : kKeyTimes) {
            // Walks the modes as plain integers, so it relies on Constant and RelativeRepetition
            // being the lowest and highest of consecutive numbers. A mode numbered outside them
            // would not be tested.
            for (int mode = KFCurveExtrapolation::Constant; mode <= KFCurveExtrapolation::RelativeRepetition; ++mode) {
                for (const int repetition : {-1, 0, 1, 3}) {
                    // The checks below print only the tick, so without this trace a failure would
                    // not say which of the many curves it belongs to.
                    SCOPED_TRACE(Describe(kind, keys, mode, repetition));
                    KFCurve curve;
                    BuildCurve(curve, keys, kind);
                    curve.SetPreExtrapolation(mode);
                    curve.SetPostExtrapolation(mode);
                    curve.SetPreRepetition(repetition);
                    curve.SetPostRepetition(repetition);
                    // Only the first keys.size() values are in the curve. Two keys give the bounds
                    // 1 and 4, three or four keys give -2 and 4.
                    const float lowest = *std::min_element(kValues, kValues + keys.size());
                    const float highest = *std::max_element(kValues, kValues + keys.size());
                    // A cubic segment may swing beyond the values of its keys, and a kept slope or
                    // a relative repetition may leave them outside the keys. The bounds are
                    // therefore checked for the other combinations alone; for these three only the
                    // finite and cache checks apply between keys.
                    const bool withinKeys = kind.interpolation != Flag::Cubic &&
                                            mode != KFCurveExtrapolation::KeepSlope &&
                                            mode != KFCurveExtrapolation::RelativeRepetition;
                    // Starts afresh for each curve and then carries over from probe to probe, so
                    // an index left by one time is the hint for the next.
                    int cache = 0;
                    for (const int64_t t : ProbeTimes(keys)) {
                        const ZevTime time(t);
                        const float value = curve.Evaluate(time);
                        const float cached = curve.Evaluate(time, &cache);
                        EXPECT_TRUE(std::isfinite(value)) << t;
                        // Exact equality on purpose: the cache may shorten the search for the
                        // segment but must not change the result by even one bit.
                        EXPECT_EQ(cached, value) << t;
                        if (withinKeys) {
                            EXPECT_GE(value, lowest) << t;
                            EXPECT_LE(value, highest) << t;
                        }
                        EXPECT_TRUE(std::isfinite(curve.EvaluateLeftDerivative(time))) << t;
                        EXPECT_TRUE(std::isfinite(curve.EvaluateRightDerivative(time))) << t;
                        // The result is a fractional key index. It may go half a key beyond either
                        // end and no further, so two keys allow -0.5 to 1.5.
                        const double index = curve.KeyFindExtrapolated(time);
                        EXPECT_GE(index, -0.5) << t;
                        EXPECT_LE(index, keys.size() - 0.5) << t;
                        // With constant extrapolation the curve holds its end values exactly,
                        // however far away the probe is; at the end keys themselves the same check
                        // also covers the key's own value.
                        if (mode == KFCurveExtrapolation::Constant && t <= keys.front()) {
                            EXPECT_EQ(value, kValues[0]) << t;
                        }
                        if (mode == KFCurveExtrapolation::Constant && t >= keys.back()) {
                            EXPECT_EQ(value, kValues[keys.size() - 1]) << t;
                        }
                    }
                    // Holds for every kind, mode and repetition: at its own time a key answers
                    // with its exact value, which neither tangents nor extrapolation may alter.
                    for (size_t k = 0; k < keys.size(); ++k) {
                        EXPECT_EQ(curve.Evaluate(ZevTime(keys[k])), kValues[k]) << keys[k];
                        // Half way along a linear segment, half way between
                        // its values, however long the segment (of more
                        // than a few ticks, so that half way is a tick).
                        if (kind.interpolation == Flag::Linear && k + 1 < keys.size() &&
                            keys[k + 1] / 2 - keys[k] / 2 > 100) {
                            // Both the length test above and this sum halve first, so neither
                            // overflows. For the first segment of {kFirstTick, kLastTick} the half
                            // is tick -1 and the expected value (1 + 4) / 2 = 2.5. The tick lost
                            // by truncation vanishes in a segment that long.
                            const ZevTime half(keys[k] / 2 + keys[k + 1] / 2);
                            EXPECT_NEAR(curve.Evaluate(half), (kValues[k] + kValues[k + 1]) / 2, 1e-3f) << half.Get();
                        }
                    }
                }
            }
        }
    }
}

// Covers the calls that subtract key times directly: the extremes of each segment and the
// statistics of the intervals.
TEST_F(KFCurveExtremeKeyTimesTest, SegmentsAcrossTheWholeRangeAreMeasuredWithoutWrapping)
{
    for (const KeyKind& kind : kKinds) {
        for (const std::vector<int64_t>& keys : kKeyTimes) {
            // No extrapolation is set in this test, so the two zeros only fill the text.
            SCOPED_TRACE(Describe(kind, keys, 0, 0));
            KFCurve curve;
            BuildCurve(curve, keys, kind);
            for (int k = 0; k + 1 < curve.KeyGetCount(); ++k) {
                ZevTime first;
                ZevTime second;
                float value1 = 0.0f;
                float value2 = 0.0f;
                const int count = curve.KeyGetExtremes(k, first, value1, second, value2);
                // These stop the test instead of going on, since the count decides which of the
                // outputs below may be looked at. Two is the limit because the derivative of a
                // cubic is quadratic.
                ASSERT_GE(count, 0);
                ASSERT_LE(count, 2);
                // An extreme lies strictly inside its segment.
                if (count >= 1) {
                    // A one-tick segment, such as the one from -1 to 0, has no tick strictly
                    // between its keys, so any extreme reported there would fail here.
                    EXPECT_GT(first.Get(), keys[k]);
                    EXPECT_LT(first.Get(), keys[k + 1]);
                    EXPECT_TRUE(std::isfinite(value1));
                }
                if (count == 2) {
                    // Two extremes come in time order and never at the same tick.
                    EXPECT_GT(second.Get(), first.Get());
                    EXPECT_LT(second.Get(), keys[k + 1]);
                    EXPECT_TRUE(std::isfinite(value2));
                }
            }
            ZevTime average;
            ZevTime shortest;
            ZevTime longest;
            curve.KeyGetIntervalStatistics(average, shortest, longest);
            // A wrapped difference would show here: kLastTick - kFirstTick comes out as -1 in 64
            // bits. The average is at risk as well, since the intervals of {kFirstTick, -1, 0,
            // kLastTick} add up to 2^64 - 1.
            EXPECT_GT(shortest.Get(), 0);
            EXPECT_GE(longest.Get(), shortest.Get());
            EXPECT_GE(average.Get(), shortest.Get());
            EXPECT_LE(average.Get(), longest.Get());
        }
    }
}

namespace {

// Two ticks above kFirstTick, whereas kNearLast is one tick below kLastTick; the tick between is
// -INT64_MAX, the negative of the last tick.
constexpr int64_t kNearFirst = -INT64_MAX + 1;
constexpr int64_t kNearLast = INT64_MAX - 1;

// An empty list leaves the curve without keys, which some cases start from. The index from KeyAdd
// is not checked here, as the test compares all times and values after the edit.
void BuildLinear(KFCurve& curve, const std::vector<int64_t>& times)
{
    for (size_t k = 0; k < times.size(); ++k) {
        KFCurveKeyData data;
        KFCurve::FillKeyData(data, ZevTime(times[k]), kValues[k], Flag::Linear, 0, 0.0f, 0.0f, 0, kKFCurveOneThird,
                             kKFCurveOneThird, 0.0f, 0.0f);
        curve.KeyAdd(ZevTime(times[k]), data);
    }
}

// Works on a copy of the key and writes it back. The result lets a case chain the offset behind it
// with &&, so a failed selection yields 0 instead of offsetting nothing.
bool Select(KFCurve& curve, int index)
{
    KFCurveKeyData selected = curve.KeyGet(index);
    selected.flags |= Flag::Selected;
    return curve.KeySet(index, selected);
}

std::vector<int64_t> KeyTimesOf(const KFCurve& curve)
{
    std::vector<int64_t> times;
    for (int k = 0; k < curve.KeyGetCount(); ++k)
        times.push_back(curve.KeyGetTime(k).Get());
    return times;
}

// As the starting values differ, the values in key order show which key ended up where, which the
// times alone cannot tell.
std::vector<float> KeyValuesOf(const KFCurve& curve)
{
    std::vector<float> values;
    for (int k = 0; k < curve.KeyGetCount(); ++k)
        values.push_back(curve.KeyGetValue(k));
    return values;
}

} // namespace

// Keys moved, offset, inserted and replaced across the whole tick range:
// each lands at its own time (held at an end of the range where carried
// past it) and the keys stay in strictly increasing order; a move onto the
// last tick's key, with no time left to nudge it to, is refused; the curve
// then evaluates to each key's value at its time.
TEST_F(KFCurveExtremeKeyTimesTest, KeysMovedInsertedAndReplacedAtTheEndsOfTimeStayInOrder)
{
    struct Case {
        const char* what;
        std::vector<int64_t> keys;
        // Makes the edit and reduces its outcome to one number: the index from KeyMoveTo or
        // KeyAdd, 1 or 0 for calls that answer yes or no, and a plain 0 for calls whose effect is
        // seen only in the keys.
        std::function<int(KFCurve&)> edit;
        int result;
        std::vector<int64_t> times;
        std::vector<float> values;
    };
    // The case lambdas capture the shared pointer by value, so each source curve lives as long as
    // the cases that use it.
    const auto source = [](std::vector<int64_t> times) {
        auto curve = std::make_shared<KFCurve>();
        BuildLinear(*curve, times);
        return curve;
    };
    const std::shared_ptr<KFCurve> wide = source({kNearFirst, 0});
    // Its keys lie 2^64 - 4 ticks apart, more than a signed 64-bit difference can hold.
    const std::shared_ptr<KFCurve> whole = source({kNearFirst, kNearLast});
    const std::shared_ptr<KFCurve> near = source({0, 10});
    const std::shared_ptr<KFCurve> reaching = source({kNearFirst, 10});
    // Moves and offsets answer differently when blocked. KeyMoveTo onto the occupied last tick
    // gives -1, while offsetting a selected key onto it gives 1 and still leaves the keys as they
    // were. Offsetting all keys is all or nothing: with {0, kNearLast} and 2 ticks the second key
    // would leave the range, so neither moves.
    const Case cases[] = {
        {"move the first key to the last tick but one", {kNearFirst, 0},
         [](KFCurve& c) { return c.KeyMoveTo(0, ZevTime(kNearLast)); }, 1, {0, kNearLast}, {4.0f, 1.0f}},
        {"move the last key to the first tick but one", {0, kNearLast},
         [](KFCurve& c) { return c.KeyMoveTo(1, ZevTime(kNearFirst)); }, 0, {kNearFirst, 0}, {4.0f, 1.0f}},
        {"move across the range between two keys", {kFirstTick, 0, kLastTick},
         [](KFCurve& c) { return c.KeyMoveTo(0, ZevTime(kNearLast)); }, 1, {0, kNearLast, kLastTick},
         {4.0f, 1.0f, -2.0f}},
        {"move onto the key at the last tick", {0, kLastTick},
         [](KFCurve& c) { return c.KeyMoveTo(0, ZevTime(kLastTick)); }, -1, {0, kLastTick}, {1.0f, 4.0f}},
        {"move in place near the first tick", {kNearFirst, 5},
         [](KFCurve& c) { return c.KeyMoveTo(0, ZevTime(kFirstTick)); }, 0, {kFirstTick, 5}, {1.0f, 4.0f}},
        {"offset a selected key a tick earlier across the range", {kNearFirst, kNearLast},
         [](KFCurve& c) { return Select(c, 1) && c.KeyOffset(true, ZevTime(-1), 0.0f) ? 1 : 0; }, 1,
         {kNearFirst, kNearLast - 1}, {1.0f, 4.0f}},
        {"offset a selected key past the last tick", {0, 5, kNearLast},
         [](KFCurve& c) { return Select(c, 2) && c.KeyOffset(true, ZevTime(5), 0.0f) ? 1 : 0; }, 1,
         {0, 5, kLastTick}, {1.0f, 4.0f, -2.0f}},
        {"offset a selected key past its neighbour onto the last tick's key", {0, kLastTick},
         [](KFCurve& c) { return Select(c, 0) && c.KeyOffset(true, ZevTime(INT64_MAX), 0.0f) ? 1 : 0; }, 1,
         {0, kLastTick}, {1.0f, 4.0f}},
        {"offset every key past the last tick", {0, kNearLast},
         [](KFCurve& c) { return c.KeyOffset(false, ZevTime(2), 0.0f) ? 1 : 0; }, 0, {0, kNearLast}, {1.0f, 4.0f}},
        {"offset every key to the first tick", {-1, 5},
         [](KFCurve& c) { return c.KeyOffset(false, ZevTime(-INT64_MAX), 0.0f) ? 1 : 0; }, 1,
         {kFirstTick, 5 - INT64_MAX}, {1.0f, 4.0f}},
        {"insert a curve spanning the range at the last tick but one", {},
         [wide](KFCurve& c) {
             // The first key of the source lands on kNearLast. The second should follow 2^63 - 2
             // ticks later, far past the end, and is held at kLastTick.
             c.InsertCurve(*wide, ZevTime(kNearLast), KFCurveTangentInfo());
             return 0;
         },
         0, {kNearLast, kLastTick}, {1.0f, 4.0f}},
        {"insert near the first tick before a key", {0},
         [near](KFCurve& c) {
             c.InsertCurve(*near, ZevTime(kNearFirst), KFCurveTangentInfo());
             return 0;
         },
         0, {kNearFirst, kNearFirst + 10, 0}, {1.0f, 4.0f, 1.0f}},
        {"remove a span between keys at both ends", {kFirstTick, 5, kLastTick},
         [](KFCurve& c) { return c.KeyRemoveTimeSpan(ZevTime(6), ZevTime(100), true) ? 1 : 0; }, 1,
         {kFirstTick, 5, kLastTick}, {1.0f, 4.0f, -2.0f}},
        {"add a key a tick after a key before the last tick", {kFirstTick, 5, kLastTick},
         [](KFCurve& c) {
             // Starts from the data of the key at tick 5 so that only the value differs; the new
             // key goes between ticks 5 and kLastTick, at index 2.
             KFCurveKeyData data = c.KeyGet(1);
             data.value = 3.0f;
             return c.KeyAdd(ZevTime(6), data);
         },
         2, {kFirstTick, 5, 6, kLastTick}, {1.0f, 4.0f, 3.0f, -2.0f}},
        {"replace by a curve spanning the range", {0},
         [whole](KFCurve& c) {
             // The key at 0 lies inside the replaced span, so only the two keys of the source
             // remain.
             c.Replace(*whole, ZevTime(KFCurve::kMinusInfinity), ZevTime(KFCurve::kNoTime), false, false, ZevTime(0));
             return 0;
         },
         0, {kNearFirst, kNearLast}, {1.0f, 4.0f}},
        {"replace scaled along a span of the whole range", {0},
         [whole](KFCurve& c) {
             // The scale runs from 1 at the start of the span to 3 at its end, so the values 1 and
             // 4 become 1 and 12.
             c.ReplaceScaled(*whole, ZevTime(KFCurve::kMinusInfinity), ZevTime(KFCurve::kNoTime), 1.0f, 3.0f, false, false, ZevTime(0));
             return 0;
         },
         0, {kNearFirst, kNearLast}, {1.0f, 12.0f}},
        {"replace offset past the last tick", {},
         [reaching](KFCurve& c) {
             // kNearFirst + INT64_MAX is 1, which fits; 10 + INT64_MAX does not and is held at
             // kLastTick.
             c.Replace(*reaching, ZevTime(KFCurve::kMinusInfinity), ZevTime(KFCurve::kNoTime), false, false, ZevTime(INT64_MAX));
             return 0;
         },
         0, {1, kLastTick}, {1.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFCurve curve;
        BuildLinear(curve, c.keys);
        // The edit runs inside this check, so it must stay ahead of the comparisons below.
        EXPECT_EQ(c.edit(curve), c.result);
        EXPECT_EQ(KeyTimesOf(curve), c.times);
        EXPECT_EQ(KeyValuesOf(curve), c.values);
        EXPECT_TRUE(curve.IsValid());
        for (int k = 0; k < curve.KeyGetCount(); ++k) {
            // A new cache for each key makes every lookup start from index 0, so key k has to be
            // found from there and not from its neighbour.
            int cache = 0;
            EXPECT_EQ(curve.Evaluate(curve.KeyGetTime(k), &cache), curve.KeyGetValue(k)) << "key " << k;
            EXPECT_EQ(curve.KeyFind(curve.KeyGetTime(k)), static_cast<double>(k)) << "key " << k;
        }
    }
}
