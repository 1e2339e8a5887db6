// Turning a time into a value: extrapolation folds times outside the keys
// back onto them, then the segment is interpolated (constant, linear,
// cubic Bezier, or weighted cubic Bezier with a solved time parameter).

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_bezier.h"

#include <algorithm>
#include <cmath>

using Flag = KFCurveKeyFlag;

namespace {

// A repetition count of -1 turns into 4294967295 here, so multiplying it by the period or taking a
// minimum with it gives a practically unlimited number of repetitions without a separate branch.
uint32_t Unsigned(int32_t count) { return static_cast<uint32_t>(count); }

} // namespace

// Tries the cached cubic segment first, then a plain search for times within the keys, then the
// straight line of KeepSlope. What is left goes through KeyFindExtrapolated, which folds the time
// or holds an end key, and RelativeRepetition then adds the rise of the periods passed. The
// caller's cache, or mLastIndex without one, keeps the search hint; mShape keeps the last cubic
// segment.
float KFCurve::Evaluate(ZevTime time, int* cache)
{
    const int n = mKeyCount;
    // Still in the cubic segment evaluated last: skip the search, leaving the
    // cache as the search would have left it.
    int d = mShape.index;
    // The index check against n comes before anything else reads the segment, because keys may
    // have gone since the shape was stored. Times before the segment fall through to the search.
    if (d >= 0 && d + 1 < n && time.Get() >= mShape.start && ShapeIsCurrent(d)) {
        const int64_t t = time.Get();
        int& slot = cache ? *cache : mLastIndex;
        // The end of the segment is the next key itself, so its value is returned exactly instead
        // of being computed at u = 1.
        if (t == mShape.stop) {
            slot = d + 1;
            return mShape.p3;
        }
        // Walking forwards, the next segment is the likely one.
        bool found = t < mShape.stop;
        // Stepping ahead needs a key d + 2, a time strictly before it, and a cubic segment, since
        // CubicShape builds Bezier control values whatever the interpolation bits say. In the
        // other cases the general path below takes over.
        if (!found && d + 2 < n && t < Key(d + 2).time.Get() && (Flags(d + 1) & Flag::InterpolationMask) == Flag::Cubic) {
            CubicShape(++d, mShape);
            found = true;
        }
        if (found) {
            const int c = std::clamp(slot, 0, n - 1);
            // The hint left behind depends on the hint found. With d = 3 and a time inside the
            // segment, a hint of 5 becomes 3, while a hint of 2 or 3 becomes 4; a hint of 3 at
            // exactly the start stays 3.
            slot = (c > d || (c == d && t == mShape.start)) ? d : d + 1;
            return EvaluateShape(mShape, static_cast<float>(TickSpan(mShape.start, t) * mShape.inverseSpan));
        }
    }
    if (n >= 2) {
        const int64_t t = time.Get();
        const int64_t first = Key(0).time.Get();
        const int64_t last = Key(n - 1).time.Get();
        // Inside the keys no extrapolation applies.
        if (t >= first && t <= last)
            return EvaluateIndexCached(KeyFind(time, cache));
        const double period = TickSpan(first, last);
        // KeepSlope continues in a straight line from the first key, so it needs a slope and a
        // signed time distance rather than a key index. The seconds are negative on this side.
        if (t < first && mPreExtrapolation == KFCurveExtrapolation::KeepSlope) {
            double seconds = TickSpan(first, t) / ZevTime::kTicksPerSecond;
            // A limited count stops the line after that many periods and holds the value reached
            // there. With keys from tick 0 to 100 and a count of 2, a time of -250 is evaluated as
            // -200.
            if (mPreRepetition != -1) {
                const double span = Unsigned(mPreRepetition) * period;
                if (static_cast<double>(t) < first - span)
                    seconds = -span / ZevTime::kTicksPerSecond;
            }
            return Key(0).value + static_cast<float>(KeyGetRightDerivative(0) * seconds);
        }
        // Mirror of the case above: the distance is positive and the slope is the one arriving at
        // the last key.
        if (t > last && mPostExtrapolation == KFCurveExtrapolation::KeepSlope) {
            double seconds = TickSpan(last, t) / ZevTime::kTicksPerSecond;
            if (mPostRepetition != -1) {
                const double span = Unsigned(mPostRepetition) * period;
                if (static_cast<double>(t) > last + span)
                    seconds = span / ZevTime::kTicksPerSecond;
            }
            return Key(n - 1).value + static_cast<float>(KeyGetLeftDerivative(n - 1) * seconds);
        }
    }
    // With no keys the index is -1 and EvaluateIndexCached ends at the default value; with one key
    // it ends at that key's value.
    float v = EvaluateIndexCached(KeyFindExtrapolated(time, cache));
    if (n >= 2) {
        const int64_t t = time.Get();
        const int64_t first = Key(0).time.Get();
        const int64_t last = Key(n - 1).time.Get();
        const uint64_t period = first < last ? TickDistance(first, last) : 0;
        const float rise = Key(n - 1).value - Key(0).value;
        // Folding loses how many periods were crossed, so the rise is taken off here. For keys
        // from 0 to 100, a time of -50 folds to 50 and loses one rise. At exactly -100 the fold
        // lands on the last key and the count is 2, which equals the first value less one rise, so
        // the curve stays joined.
        if (period > 0 && t < first && mPreExtrapolation == KFCurveExtrapolation::RelativeRepetition) {
            const uint64_t count = TickDistance(t, first) / period + 1;
            v -= static_cast<float>(std::min<uint64_t>(count, Unsigned(mPreRepetition))) * rise;
        }
        if (period > 0 && t > last && mPostExtrapolation == KFCurveExtrapolation::RelativeRepetition) {
            // A time of 250 after keys from 0 to 100 gives 150 / 100 + 1 = 2 rises on top of the
            // value at 50. The minimum below matches the clamp in KeyFindExtrapolated: past the
            // last repetition the index stays on the last key and the count stays at the limit.
            const uint64_t count = TickDistance(last, t) / period + 1;
            v += static_cast<float>(std::min<uint64_t>(count, Unsigned(mPostRepetition))) * rise;
        }
    }
    return v;
}

// Returns a fractional key index: 2.25 is a quarter of the way from key 2 to key 3, and -1 stands
// for a curve without keys. Repetition modes replace the time by one between the first and last
// key before searching; Constant and exhausted repetitions give the end key and move the hint
// there. KeepSlope passes the time on unfolded.
double KFCurve::KeyFindExtrapolated(ZevTime time, int* cache)
{
    const int n = mKeyCount;
    if (n == 0)
        return -1.0;
    int& slot = cache ? *cache : mLastIndex;
    const int64_t t = time.Get();
    const int64_t first = Key(0).time.Get();
    const int64_t last = Key(n - 1).time.Get();
    // Tick distances in 64 unsigned bits: keys at the two ends of the tick
    // range are a period no signed time holds. A folded time lies between
    // the first and the last key, so it is a time again.
    const uint64_t period = first < last ? TickDistance(first, last) : 0;
    const double span = static_cast<double>(period);
    if (t < first) {
        // Done in double because the count times the period can exceed 64 bits when the count is
        // unlimited.
        const double start = static_cast<double>(first) - static_cast<double>(Unsigned(mPreRepetition)) * span;
        if (period > 0 && mPreExtrapolation != KFCurveExtrapolation::Constant && static_cast<double>(t) > start) {
            // Whole periods back from the first key, and the rest.
            const uint64_t before = TickDistance(t, first);
            const uint64_t rest = before % period;
            // Mirroring alternates direction with each period. With keys from 0 to 100, -30 is 0
            // whole periods back and folds to 30, while -130 is one whole period back and folds to
            // 100 - 30 = 70.
            const bool even = (before / period) % 2 == 0;
            int64_t folded = t;
            if (mPreExtrapolation == KFCurveExtrapolation::MirrorRepetition && even)
                folded = static_cast<int64_t>(static_cast<uint64_t>(first) + rest);
            else if (mPreExtrapolation != KFCurveExtrapolation::KeepSlope)
                folded = static_cast<int64_t>(static_cast<uint64_t>(last) - rest);
            return KeyFind(ZevTime(folded), cache);
        }
        slot = 0;
        return 0.0;
    }
    if (t > last) {
        const double end = static_cast<double>(last) + static_cast<double>(Unsigned(mPostRepetition)) * span;
        // The zero period must be caught here, before the remainder below divides by it.
        if (period == 0 || mPostExtrapolation == KFCurveExtrapolation::Constant || static_cast<double>(t) >= end) {
            slot = n - 1;
            return n - 1;
        }
        const uint64_t after = TickDistance(last, t);
        // Past the end the first mirrored copy runs backwards: 130 on keys from 0 to 100 folds to
        // 70, whereas plain repetition gives 30.
        const uint64_t rest = after % period;
        int64_t folded = t;
        if (mPostExtrapolation == KFCurveExtrapolation::MirrorRepetition && (after / period) % 2 == 0)
            folded = static_cast<int64_t>(static_cast<uint64_t>(last) - rest);
        else if (mPostExtrapolation != KFCurveExtrapolation::KeepSlope)
            folded = static_cast<int64_t>(static_cast<uint64_t>(first) + rest);
        return KeyFind(ZevTime(folded), cache);
    }
    return KeyFind(time, cache);
}

// Converts the two slopes of a segment into Bezier control values. An unweighted handle reaches
// one third of the segment, so a slope of 5 over 0.6 seconds puts p1 at 1 above the key value. The
// segment must have a key after d.
void KFCurve::CubicShape(int d, SegmentShape& shape) const
{
    const KFCurveKey& a = Key(d);
    const KFCurveKey& b = Key(d + 1);
    const float seconds = static_cast<float>(SecondsBetween(d, d + 1));
    const float right = KeyGetRightDerivative(d);
    const float left = KeyGetLeftDerivative(d + 1);
    shape.index = d;
    // Version and the TCB setting are stored with the shape because the slopes depend on them;
    // ShapeIsCurrent compares both before the shape is used again.
    shape.version = mShapeVersion;
    shape.start = a.time.Get();
    shape.stop = b.time.Get();
    // Keys at the same time get an inverse of 0, so the position works out as 0 instead of
    // dividing by zero.
    shape.inverseSpan = shape.stop > shape.start ? 1.0 / TickSpan(shape.start, shape.stop) : 0.0;
    shape.tcbLeftFromRight = KFCurveTCBLeftFromRight();
    shape.weighted = (a.attr->flags & Flag::WeightedMask) != 0;
    shape.p0 = a.value;
    shape.p3 = b.value;
    // The time control values c1 and c2 are left as they were on this path; EvaluateShape reads
    // them for weighted shapes alone.
    if (!shape.weighted) {
        const float third = seconds / 3.0f;
        shape.p1 = a.value + right * third;
        shape.p2 = b.value - left * third;
        return;
    }
    const float wR = KeyGetRightTangentWeight(d);
    const float wL = KeyGetLeftTangentWeight(d + 1);
    // A weight takes the place of the one third, and the same weight places the handle in time: c1
    // is measured from the start of the segment and c2 back from its end, both as fractions of its
    // length.
    shape.p1 = a.value + right * seconds * wR;
    shape.p2 = b.value - left * seconds * wL;
    shape.c1 = wR;
    shape.c2 = 1.0f - wL;
}

// Here u is the fraction of time elapsed. With weights, time is itself a Bezier curve of the
// parameter, so the parameter giving that time must be solved first; without weights the two are
// equal.
float KFCurve::EvaluateShape(const SegmentShape& shape, float u)
{
    const float s = shape.weighted ? KFCurveSolveBezierParameter(0.0f, shape.c1, shape.c2, 1.0f, u) : u;
    return KFCurveBezier(shape.p0, shape.p1, shape.p2, shape.p3, s);
}

// Code that changes keys has to raise mShapeVersion, or a stale shape passes this test.
bool KFCurve::ShapeIsCurrent(int d) const
{
    return mShape.index == d && mShape.version == mShapeVersion && mShape.tcbLeftFromRight == KFCurveTCBLeftFromRight();
}

// Gives the value EvaluateIndex gives but stores a cubic segment in mShape, which is what the
// shortcut in Evaluate relies on. Constant and linear segments leave the stored shape alone.
float KFCurve::EvaluateIndexCached(double index)
{
    const int n = mKeyCount;
    if (n < 2)
        return EvaluateIndex(index);
    // The comparisons are written so that a NaN index also ends at 0 before the cast to int.
    const double clamped = index > 0.0 ? (index < n - 1 ? index : n - 1) : 0.0;
    const int d = static_cast<int>(clamped);
    // A whole index returns early, which also keeps the last key from asking for a segment after
    // it.
    if (clamped == d)
        return Key(d).value;
    const float u = static_cast<float>(clamped - d);
    if (ShapeIsCurrent(d))
        return EvaluateShape(mShape, u);
    // Both attributes are read below; on long curves they are often out of
    // the cache, so ask for them together.
    __builtin_prefetch(Key(d).attr);
    __builtin_prefetch(Key(d + 1).attr);
    if ((Flags(d) & Flag::InterpolationMask) != Flag::Cubic)
        return EvaluateSegment(d, d + 1, clamped - d);
    CubicShape(d, mShape);
    return EvaluateShape(mShape, u);
}

// The flags of the first key decide the whole segment. x is the position within it, from 0 to 1.
float KFCurve::EvaluateSegment(int d, int e, double x) const
{
    const KFCurveKey& a = Key(d);
    const KFCurveKey& b = Key(e);
    const uint32_t flags = a.attr->flags;
    const float u = static_cast<float>(x);
    switch (flags & Flag::InterpolationMask) {
    case Flag::Constant:
        // ConstantNext makes the step happen at the start of the segment, holding the value of the
        // key ahead.
        return (flags & Flag::ConstantNext) ? b.value : a.value;
    case Flag::Linear:
        return a.value + (b.value - a.value) * u;
    case Flag::Cubic:
        break;
    default:
        return 0.0f;
    }
    // A local shape is used since this method is const and must leave mShape untouched.
    SegmentShape shape;
    CubicShape(d, shape);
    return EvaluateShape(shape, u);
}

float KFCurve::EvaluateIndex(double index) const
{
    const int n = mKeyCount;
    if (n == 0)
        return mDefaultValue;
    if (n == 1)
        return Key(0).value;
    const double clamped = index > 0.0 ? (index < n - 1 ? index : n - 1) : 0.0;
    // floor and ceil of a non-negative index.
    const int d = static_cast<int>(clamped);
    if (clamped == d)
        return Key(d).value;
    return EvaluateSegment(d, d + 1, clamped - d);
}

// ---- derivatives

float KFCurve::SegmentDerivative(int d, int e, double x) const
{
    const KFCurveKey& a = Key(d);
    const KFCurveKey& b = Key(e);
    const uint32_t flags = a.attr->flags;
    const double seconds = SecondsBetween(d, e);
    // Keys at the same time have no slope between them, and the divisions below need a nonzero
    // length.
    if (seconds == 0.0)
        return 0.0f;
    switch (flags & Flag::InterpolationMask) {
    case Flag::Linear:
        return static_cast<float>((b.value - a.value) / seconds);
    case Flag::Cubic:
        break;
    default:
        return 0.0f;
    }
    const float T = static_cast<float>(seconds);
    const float right = KeyGetRightDerivative(d);
    const float left = KeyGetLeftDerivative(e);
    const float u = static_cast<float>(x);
    if (!(flags & Flag::WeightedMask)) {
        const float p0 = a.value, p1 = a.value + right * T / 3.0f, p2 = b.value - left * T / 3.0f, p3 = b.value;
        const float d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
        // Interpolates the differences of the control values, then scales by 3 / T to get units
        // per second. From 0 to 6 in 2 seconds with both slopes 3, the control values are 0, 2, 4,
        // 6, each difference is 2, and the result is 3 * 2 / 2 = 3.
        const float q = KFCurveLerp(KFCurveLerp(d0, d1, u), KFCurveLerp(d1, d2, u), u);
        return 3.0f * q / T;
    }
    const float wR = KeyGetRightTangentWeight(d);
    const float wL = KeyGetLeftTangentWeight(e);
    const float s = KFCurveSolveBezierParameter(0.0f, wR, 1.0f - wL, 1.0f, u);
    const float p0 = a.value, p1 = a.value + right * T * wR, p2 = b.value - left * T * wL, p3 = b.value;
    // The last two points of the Bezier subdivision, for value here and for time below. Each
    // difference is a third of its derivative, so the factor cancels in the quotient and leaves
    // value change per second.
    const float v012 = KFCurveLerp(KFCurveLerp(p0, p1, s), KFCurveLerp(p1, p2, s), s);
    const float v123 = KFCurveLerp(KFCurveLerp(p1, p2, s), KFCurveLerp(p2, p3, s), s);
    const float c1 = wR, c2 = 1.0f - wL;
    const float t012 = KFCurveLerp(KFCurveLerp(0.0f, c1, s), KFCurveLerp(c1, c2, s), s);
    const float t123 = KFCurveLerp(KFCurveLerp(c1, c2, s), KFCurveLerp(c2, 1.0f, s), s);
    const float span = (t123 - t012) * T;
    return span != 0.0f ? (v123 - v012) / span : 0.0f;
}

// The side matters just at a key, where the two slopes may differ; between keys both calls give
// the segment's slope. Extrapolation is not applied, and a time before the first key yields 0.
float KFCurve::EvaluateDerivative(ZevTime time, int* cache, bool left)
{
    if (mKeyCount < 2 || time < Key(0).time)
        return 0.0f;
    const double x = KeyFind(time, cache);
    const int d = static_cast<int>(std::floor(x));
    const int e = static_cast<int>(std::ceil(x));
    if (d == e)
        return left ? KeyGetLeftDerivative(d) : KeyGetRightDerivative(d);
    if (e >= mKeyCount)
        return 0.0f;
    return SegmentDerivative(d, e, x - d);
}

float KFCurve::EvaluateLeftDerivative(ZevTime time, int* cache) { return EvaluateDerivative(time, cache, true); }
float KFCurve::EvaluateRightDerivative(ZevTime time, int* cache) { return EvaluateDerivative(time, cache, false); }

// ---- extremes and statistics

int KFCurve::KeyGetExtremeTimes(int index, ZevTime& time1, ZevTime& time2) const
{
    if (!IsKeyIndex(index) || index + 1 >= mKeyCount)
        return 0;
    const double start = Key(index).time.GetSeconds();
    const float T = static_cast<float>(Key(index + 1).time.GetSeconds() - start);
    const float p0 = Key(index).value;
    const float p1 = p0 + KeyGetRightDerivative(index) * T / 3.0f;
    const float p3 = Key(index + 1).value;
    const float p2 = p3 - KeyGetLeftDerivative(index + 1) * T / 3.0f;
    // Coefficients of the derivative as a * u * u + b * u + c. For control values 0, 1, 1, 0 they
    // are 0, -6 and 3, so the linear branch finds the peak at u = 0.5.
    const float a = 3.0f * p3 - 9.0f * p2 + 9.0f * p1 - 3.0f * p0;
    const float b = 6.0f * p2 - 12.0f * p1 + 6.0f * p0;
    const float c = 3.0f * p1 - 3.0f * p0;
    float roots[2];
    int rootCount = 0;
    if (a == 0.0f) {
        // The derivative is linear: one root, or none when it is constant.
        if (b != 0.0f)
            roots[rootCount++] = -c / b;
    } else {
        const float disc = b * b - 4.0f * a * c;
        if (disc == 0.0f) {
            roots[rootCount++] = -b / (2.0f * a);
        } else if (disc > 0.0f) {
            const float r = std::sqrt(disc);
            const float x1 = (-b - r) / (2.0f * a);
            const float x2 = (-b + r) / (2.0f * a);
            // The smaller root goes first so that time1 precedes time2, whatever the sign of a.
            roots[rootCount++] = std::fmin(x1, x2);
            roots[rootCount++] = std::fmax(x1, x2);
        }
    }
    int found = 0;
    for (int i = 0; i < rootCount; ++i) {
        ZevTime at;
        at.SetSeconds(start + static_cast<double>(roots[i]) * T);
        // Roots on or outside the keys are dropped. If the earlier root goes, the later one lands
        // in time1, and outputs beyond the returned count are not written.
        if (at <= Key(index).time || at >= Key(index + 1).time)
            continue;
        (found == 0 ? time1 : time2) = at;
        ++found;
    }
    return found;
}

int KFCurve::KeyGetExtremeValues(int index, float& value1, float& value2)
{
    ZevTime time1, time2;
    return KeyGetExtremes(index, time1, value1, time2, value2);
}

int KFCurve::KeyGetExtremes(int index, ZevTime& time1, float& value1, ZevTime& time2, float& value2)
{
    // The count tells the caller which outputs were set; a value without an extreme keeps what it
    // held before.
    const int count = KeyGetExtremeTimes(index, time1, time2);
    if (count >= 1)
        value1 = Evaluate(time1);
    if (count >= 2)
        value2 = Evaluate(time2);
    return count;
}

void KFCurve::KeyGetIntervalStatistics(ZevTime& average, ZevTime& minimum, ZevTime& maximum) const
{
    if (mKeyCount < 2) {
        average = ZevTime(kNoTime);
        minimum = ZevTime(kNoTime);
        maximum = ZevTime(0);
        return;
    }
    // Intervals measured in 64 unsigned bits and held at the largest time:
    // keys at the two ends of the tick range lie further apart than that.
    auto held = [](uint64_t ticks) { return static_cast<int64_t>(std::min<uint64_t>(ticks, INT64_MAX)); };
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 1; i < mKeyCount; ++i) {
        const uint64_t d = TickDistance(Key(i - 1).time.Get(), Key(i).time.Get());
        low = std::min(low, d);
        high = std::max(high, d);
    }
    // The gaps add up to the distance between the end keys, so no sum is kept. Keys at 0, 10 and
    // 40 give 40 / 2 = 20, with a minimum of 10 and a maximum of 30.
    average = ZevTime(held(TickDistance(Key(0).time.Get(), Key(mKeyCount - 1).time.Get()) /
                           static_cast<uint64_t>(mKeyCount - 1)));
    minimum = ZevTime(held(low));
    maximum = ZevTime(held(high));
}

int KFCurve::KeyGetCountWithRepetitions() const
{
    if (mKeyCount == 0)
        return 0;
    // Neighbouring copies share their border key, so a repetition adds one key fewer than the
    // curve has: 4 keys with one repetition before and two after make 4 + 3 * 3 = 13.
    return mKeyCount + (mPreRepetition + mPostRepetition) * (mKeyCount - 1);
}
