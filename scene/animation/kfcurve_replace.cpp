// Replacing a time span of this curve by the keys of another: plain,
// scaled along the span, or offset and mirrored, with the derivatives at
// the span's ends kept.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_bracket.h"

#include <cmath>

using Flag = KFCurveKeyFlag;

namespace {

bool HasUserOrAuto(uint32_t flags) { return (flags & (Flag::TangeantUser | Flag::TangeantAuto)) != 0; }

// Compares the whole mode field, unlike HasUserOrAuto, which is satisfied by either bit whatever
// else is set.
bool IsUserOrUserBreak(uint32_t flags)
{
    const uint32_t mode = flags & Flag::TangentModeMask;
    return mode == Flag::TangeantUser || mode == Flag::TangeantUserBreak;
}

// One tick further, without leaving the representable times.
int64_t TickBefore(int64_t t) { return t > -ZevTime::kInfinite ? t - 1 : t; }
int64_t TickAfter(int64_t t) { return t < ZevTime::kInfinite ? t + 1 : t; }

// Infinite times stay as they are, so an open end remains open whatever the offset.
int64_t Shifted(int64_t t, int64_t offset)
{
    if (t <= -ZevTime::kInfinite || t >= ZevTime::kInfinite)
        return t;
    return KFCurve::TickCarried(t, 0, offset);
}

} // namespace

void KFCurve::Replace(KFCurve& source, ZevTime start, ZevTime stop, bool useExactGivenSpan, bool keyStartEndOnNoKey,
                      ZevTime timeOffset)
{
    ReplaceSpan(source, start, stop, useExactGivenSpan, keyStartEndOnNoKey, timeOffset, ReplaceArgs());
}

// The factor runs linearly from scaleStart at the start of the span to scaleStop at its end.
void KFCurve::ReplaceScaled(KFCurve& source, ZevTime start, ZevTime stop, float scaleStart, float scaleStop,
                            bool useExactGivenSpan, bool keyStartEndOnNoKey, ZevTime timeOffset)
{
    ReplaceArgs args;
    args.kind = ReplaceKind::Scaled;
    args.scaleStart = scaleStart;
    args.scaleStop = scaleStop;
    ReplaceSpan(source, start, stop, useExactGivenSpan, keyStartEndOnNoKey, timeOffset, args);
}

// valueOffset and mirror act on the copied keys, valueOffsetAfter and mirrorAfter on the keys that
// follow the last copied one. Mirroring subtracts the value from the offset where the plain form
// adds it.
void KFCurve::ReplaceOffset(KFCurve& source, ZevTime start, ZevTime stop, float valueOffset, float valueOffsetAfter,
                            bool mirror, bool mirrorAfter, bool useExactGivenSpan, bool keyStartEndOnNoKey,
                            ZevTime timeOffset)
{
    ReplaceArgs args;
    args.kind = ReplaceKind::Offset;
    args.valueOffset = valueOffset;
    args.valueOffsetAfter = valueOffsetAfter;
    args.mirror = mirror;
    args.mirrorAfter = mirrorAfter;
    ReplaceSpan(source, start, stop, useExactGivenSpan, keyStartEndOnNoKey, timeOffset, args);
}

// Word 0 is the key's own right slope and word 1 the left slope of the key after it, so one key
// holds both slopes of the segment it starts. An index out of range is ignored, which lets callers
// pass a neighbour without checking it.
void KFCurve::NegateUserSlopes(int index, bool right, bool nextLeft)
{
    if (!IsKeyIndex(index) || !IsUserOrUserBreak(Flags(index)))
        return;
    if (right)
        KeySetDataFloat(index, 0, -Word(index, 0));
    if (nextLeft)
        KeySetDataFloat(index, 1, -Word(index, 1));
}

void KFCurve::ReplaceSpan(KFCurve& source, ZevTime start, ZevTime stop, bool useExactGivenSpan,
                          bool keyStartEndOnNoKey, ZevTime timeOffset, const ReplaceArgs& args)
{
    // An empty source still goes on when this curve has keys: the span is then cleared and may get
    // a plateau.
    if (&source == this || (source.mKeyCount == 0 && mKeyCount == 0))
        return;
    KFCurveBracket bracket(*this);
    const bool startGiven = start.Get() > kMinusInfinity;
    const bool stopGiven = stop.Get() < kNoTime;
    const int sourceCount = source.mKeyCount;
    int64_t dt = timeOffset.Get();
    if (sourceCount > 0) {
        if (!startGiven)
            start = source.Key(0).time;
        if (!stopGiven)
            stop = source.Key(sourceCount - 1).time;
        if (!useExactGivenSpan) {
            // KeyFind gives a fractional index, so the span shrinks to the source keys inside it:
            // a start at 2.4 moves to key 3 and a stop at 5.7 to key 5.
            const int first = static_cast<int>(std::ceil(source.KeyFind(start)));
            const int last = std::min(static_cast<int>(std::floor(source.KeyFind(stop))), sourceCount - 1);
            if (first >= 0 && first < sourceCount)
                start = source.Key(first).time;
            if (last >= 0)
                stop = source.Key(last).time;
        }
    } else {
        dt = 0;
    }
    const ZevTime destStart(Shifted(start.Get(), dt));
    const ZevTime destStop(Shifted(stop.Get(), dt));

    // Index of the first key at or after the span, taken before the removal; it is used further
    // down to find where the copied keys begin.
    int o = mKeyCount > 0 ? static_cast<int>(std::ceil(KeyFind(destStart))) : 0;
    if (o < 0)
        o = 0;
    // Both slopes must be read while the old keys are still there; they are put back at the ends
    // once the new keys are in.
    const float leftAtStart = EvaluateLeftDerivative(destStart);
    const float rightAtStop = EvaluateRightDerivative(destStop);

    if (mKeyCount > 0) {
        // Widening by one tick puts a key that sits exactly on an end strictly inside the removed
        // span. The scaled kind widens only the stop side.
        if (args.kind == ReplaceKind::Scaled)
            KeyRemoveTimeSpan(destStart, ZevTime(TickAfter(destStop.Get())), false);
        else
            KeyRemoveTimeSpan(ZevTime(TickBefore(destStart.Get())), ZevTime(TickAfter(destStop.Get())), false);
    }

    // An empty source gives 0 here, which fails the range test below and leads to the plateau.
    const int firstSource = sourceCount > 0 ? static_cast<int>(std::ceil(source.KeyFind(start))) : sourceCount;
    if (firstSource >= 0 && firstSource < sourceCount) {
        int firstAdded = -1, lastAdded = -1;
        // An offset within 1e-6 of zero leaves the copied values alone, and mirror has no effect
        // then either.
        const bool offsetValues = args.kind == ReplaceKind::Offset && std::fabs(args.valueOffset) > 1e-6f;
        for (int i = firstSource; i < sourceCount && source.Key(i).time <= stop; ++i) {
            const int index = KeyAddFrom(ZevTime(TickCarried(source.Key(i).time.Get(), 0, dt)), source, i);
            if (index < 0)
                continue;
            if (firstAdded < 0)
                firstAdded = index;
            lastAdded = index;
            if (args.kind == ReplaceKind::Scaled) {
                // Position of the key in the source span, from 0 to 1. With a span of 0 to 100, a
                // key at 25 and scales 1 and 3, the factor is 0.75 * 1 + 0.25 * 3 = 1.5. A span of
                // no length uses scaleStart.
                const double span = TickSpan(start.Get(), stop.Get());
                const float a = span != 0.0 ? static_cast<float>(TickSpan(start.Get(), source.Key(i).time.Get()) / span)
                                            : 0.0f;
                KeySetValueRaw(index, Key(index).value * ((1.0f - a) * args.scaleStart + a * args.scaleStop));
            } else if (offsetValues) {
                if (args.mirror) {
                    // With an offset of 10 a value of 3 becomes 7. Flipping the values turns every
                    // slope round, so the user slopes change sign too.
                    KeySetValueRaw(index, args.valueOffset - Key(index).value);
                    NegateUserSlopes(index, true, true);
                } else {
                    KeySetValueRaw(index, args.valueOffset + Key(index).value);
                }
            }
        }
        // The left slope of the first copied key is stored on the key before it, so only that word
        // is flipped there and the older key's own right slope is kept.
        if (offsetValues && args.mirror && firstAdded > 0)
            NegateUserSlopes(firstAdded - 1, false, true);

        if (args.kind == ReplaceKind::Scaled) {
            if (startGiven && mKeyCount > 0) {
                // Looks for the first key at or after the start: the index is rounded down, then
                // moved on by one if that key is still before the span.
                int at = std::max(static_cast<int>(std::floor(KeyFind(destStart))), 0);
                if (Key(at).time < destStart && at + 1 < mKeyCount)
                    ++at;
                KeySetLeftDerivative(at, leftAtStart);
            }
        } else if (startGiven && o < mKeyCount && Key(o).time <= destStop) {
            // If the key at o still lies before the span, the one after it is the first inside.
            const int target = o + 1 < mKeyCount && Key(o).time < destStart ? o + 1 : o;
            if (HasUserOrAuto(Flags(target)))
                KeySetLeftDerivative(target, leftAtStart);
        }
        if (stopGiven && lastAdded >= 0 && HasUserOrAuto(Flags(lastAdded)))
            KeySetRightDerivative(lastAdded, rightAtStop);

        // The keys after the span move as a block, by their own offset.
        if (args.kind == ReplaceKind::Offset && std::fabs(args.valueOffsetAfter) > 1e-6f && lastAdded >= 0) {
            for (int i = lastAdded + 1; i < mKeyCount; ++i) {
                if (args.mirrorAfter) {
                    KeySetValueRaw(i, args.valueOffsetAfter - Key(i).value);
                    NegateUserSlopes(i, true, true);
                } else {
                    KeySetValueRaw(i, Key(i).value + args.valueOffsetAfter);
                }
            }
            // The left slope of the first key after the span is stored on the last copied key,
            // which the loop does not visit.
            if (args.mirrorAfter)
                NegateUserSlopes(lastAdded, false, true);
        }
        // One source key at or after the start is enough to end here, even if it lies past stop
        // and nothing was copied; the plateau is only for a source without such a key.
        return;
    }
    if (keyStartEndOnNoKey)
        AddNoKeyPlateau(source, destStart, destStop, startGiven, stopGiven);
}

void KFCurve::AddNoKeyPlateau(const KFCurve& source, ZevTime destStart, ZevTime destStop, bool startGiven,
                              bool stopGiven)
{
    // Keep the shape just outside the span, then hold the source's default
    // value across it with level tangents.
    auto keepShapeAt = [&](int64_t t) {
        CandidateEvaluate(ZevTime(t));
        CandidateKey(nullptr, Flag::Cubic, Flag::TangeantUser, KFCurveContinuity::Smooth, true, ZevTime(kNoTime), 0.0);
    };
    if (startGiven)
        keepShapeAt(TickBefore(destStart.Get()));
    if (stopGiven)
        keepShapeAt(TickAfter(destStop.Get()));
    KFCurveKeyData data;
    FillKeyData(data, destStart, source.mDefaultValue, Flag::Cubic, Flag::TangeantUser, 0.0f, 0.0f, 0,
                kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
    // Adds a key and zeroes the slopes on both its sides: its own right one, and its left one,
    // which is stored on the key before.
    auto levelAt = [&](ZevTime t) {
        const int index = KeyAdd(t, data);
        if (index < 0)
            return;
        KeySetDataWord(index, 0, 0.0f);
        if (index > 0)
            KeySetDataWord(index - 1, 1, 0.0f);
    };
    // The start goes in first, so that when the stop key follows, the key before it is the start
    // key and the segment between them is level at both ends.
    if (startGiven)
        levelAt(destStart);
    if (stopGiven)
        levelAt(destStop);
}
