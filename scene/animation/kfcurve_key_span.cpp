// Splicing one curve's keys into another, and converting a curve's keys
// to one interpolation and tangent mode.

#include "scene/animation/kfcurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using SpanFlag = KFCurveKeyFlag;

// In such a key data word 0 is the slope leaving it and word 1 the slope arriving at the next key,
// as ConvertInterpolation fills them. ReplaceKeySpan mends its seams through these words.
bool IsCubicUserKey(const KFCurve& curve, int index)
{
    if (curve.KeyGetInterpolation(index) != SpanFlag::Cubic)
        return false;
    const uint32_t mode = curve.KeyGetTangentMode(index);
    return mode == SpanFlag::TangeantUser || mode == SpanFlag::TangeantUserBreak;
}

// Appends key k of source (all its data) to the end of output.
void AppendKeyCopy(KFCurve& output, const KFCurve& source, int k)
{
    output.KeyAppendFrom(source.KeyGetTime(k), source, k);
}

// Sampled keys of the target kind at t, t + step ... while below next
// (t alone when step is not positive or next is not after t).
void AppendSamples(KFCurve& output, KFCurve& source, ZevTime t, ZevTime next, ZevTime step, uint32_t interpolation,
                   uint32_t tangentMode, int& cache)
{
    int64_t time = t.Get();
    do {
        KFCurveKeyData data;
        KFCurve::FillKeyData(data, ZevTime(time), source.Evaluate(ZevTime(time), &cache), interpolation, tangentMode,
                             0.0f, 0.0f, 0, kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
        output.KeyAdd(ZevTime(time), data);
        // Stopping when the rest is no longer than a step leaves next to its own source key and
        // keeps the addition below from overflowing. From 0 to 90 in steps of 30 the samples are
        // 0, 30 and 60; up to 100 there is one more at 90.
        if (step.Get() <= 0 || next.Get() <= time || KFCurve::TickDistance(time, next.Get()) <= static_cast<uint64_t>(step.Get()))
            break;
        time += step.Get();
    } while (time < next.Get());
}

} // namespace

// Base keys at 0, 10, 20, 30 with inserted keys at 10, 15, 20 give 0, 10, 15, 20, 30: on equal
// times the inserted key wins. The splice is built in a curve of its own because output may be
// this curve or inserted, and both are still being read.
void KFCurve::ReplaceKeySpan(KFCurve& inserted, KFCurve& output)
{
    KFCurve& base = *this;
    const int baseCount = base.KeyGetCount();
    const int insertedCount = inserted.KeyGetCount();
    if (baseCount == 0) {
        if (insertedCount > 0 && &output != &inserted)
            output.CopyFrom(inserted, true);
        return;
    }
    if (insertedCount == 0) {
        if (&output != &base)
            output.CopyFrom(base, true);
        return;
    }
    const ZevTime insertedFirst = inserted.KeyGetTime(0);
    const ZevTime insertedLast = inserted.KeyGetTime(insertedCount - 1);
    // No base key lies outside the inserted range, so the result is simply a copy of inserted.
    if (insertedFirst <= base.KeyGetTime(0) && insertedLast >= base.KeyGetTime(baseCount - 1)) {
        if (&output != &inserted)
            output.CopyFrom(inserted, true);
        return;
    }
    int cache = 0;
    // KeyFind gives a fractional key position, so ceil yields the first key at or after the span's
    // start and floor the last at or before its end. The clamps cover a span reaching outside the
    // base keys. The loops below can only drop more base keys, so no kept key falls on the span's
    // borders.
    const int e = std::clamp(static_cast<int>(std::ceil(base.KeyFind(insertedFirst, &cache))), 0, baseCount);
    const int g = std::clamp(static_cast<int>(std::floor(base.KeyFind(insertedLast, &cache))), -1, baseCount - 1);
    // Times before insertedFirst from the base, after insertedLast too.
    int before = e;
    while (before > 0 && base.KeyGetTime(before - 1) >= insertedFirst)
        --before;
    int after = g + 1;
    while (after < baseCount && base.KeyGetTime(after) <= insertedLast)
        ++after;

    KFCurve* spliced = Create();
    if (!spliced)
        return;
    spliced->CopyFrom(base, false);
    spliced->ResizeKeyBuffer(before + insertedCount + (baseCount - after), true);
    for (int k = 0; k < before; ++k)
        AppendKeyCopy(*spliced, base, k);
    for (int k = 0; k < insertedCount; ++k)
        AppendKeyCopy(*spliced, inserted, k);
    for (int k = after; k < baseCount; ++k)
        AppendKeyCopy(*spliced, base, k);

    // Seam before the inserted keys: the base key before keeps its slope.
    if (before > 0 && before < baseCount && IsCubicUserKey(base, before - 1)) {
        // Word 1 of the key before still holds the slope at the base key that used to follow it.
        // That segment now ends at the first inserted key, so the base's slope at that time
        // replaces it.
        const float slope = base.EvaluateRightDerivative(insertedFirst, &cache);
        if (spliced->KeyGetDataFloat(before - 1, 1) != slope)
            spliced->KeySetDataFloat(before - 1, 1, slope);
    }
    // Seam after: the last inserted key breaks toward the base's slope.
    if (after - 1 >= 0 && after - 1 < baseCount - 1 && IsCubicUserKey(base, after - 1)) {
        const int last = before + insertedCount - 1;
        const KFCurveKeyAttr* attr = spliced->KeyGetAttribute(last);
        if (attr) {
            // Edited in a local copy, because several keys may share one attribute record, as
            // AppendSharedRun arranges.
            uint32_t words[4] = {attr->data[0], attr->data[1], attr->data[2], attr->data[3]};
            uint32_t flags = attr->flags;
            if ((flags & SpanFlag::InterpolationMask) != SpanFlag::Cubic)
                flags = (flags & ~SpanFlag::InterpolationMask) | SpanFlag::Cubic;
            flags = (flags & ~0x7300u) | SpanFlag::TangeantUserBreak;
            words[0] = KFCurveFloatWord(base.EvaluateLeftDerivative(insertedLast, &cache));
            // Key after - 1 is the last base key at or before the span's end, so its word 1 is the
            // slope at the base key that now follows the inserted ones.
            words[1] = KFCurveFloatWord(base.KeyGetDataFloat(after - 1, 1));
            spliced->KeySetAttribute(last, flags, words);
        }
    }
    output.KeyModifyBegin();
    output.CopyFrom(*spliced, true);
    output.KeyModifyEnd();
    spliced->Destroy();
}

// Each source key goes one of three ways: copied when its kind already fits, rewritten with
// explicit slopes when user tangents can hold them, or replaced by samples up to the next key. No
// path returns between KeyModifyBegin and KeyModifyEnd, which must stay paired.
KFCurve* KFCurve::ConvertInterpolation(KFCurve& source, KFCurve& destination, uint32_t interpolation,
                                       uint32_t tangentMode, ZevTime step)
{
    // The destination is emptied before the source keys are read, so a curve converted onto itself
    // would lose them; it is returned unconverted.
    if (&source == &destination)
        return &destination;
    const uint32_t targetInterpolation = interpolation & SpanFlag::InterpolationMask;
    const uint32_t targetMode = tangentMode & SpanFlag::TangentModeMask;
    destination.KeyModifyBegin();
    destination.CopyFrom(source, false);
    destination.KeyClear();
    const int count = source.KeyGetCount();
    int cache = 0;
    for (int k = 0; k < count; ++k) {
        const ZevTime t = source.KeyGetTime(k);
        // With no segment after the last key, next equals t and AppendSamples adds a single key.
        const ZevTime next = k + 1 < count ? source.KeyGetTime(k + 1) : t;
        const uint32_t keyInterpolation = source.KeyGetInterpolation(k);
        if (keyInterpolation != targetInterpolation) {
            AppendSamples(destination, source, t, next, step, interpolation, tangentMode, cache);
            continue;
        }
        if (keyInterpolation != SpanFlag::Cubic) {
            AppendKeyCopy(destination, source, k);
            continue;
        }
        const uint32_t keyMode = source.KeyGetTangentMode(k);
        if (keyMode == targetMode) {
            AppendKeyCopy(destination, source, k);
            continue;
        }
        const bool autoKey = keyMode == SpanFlag::TangeantAuto || keyMode == SpanFlag::TangeantAutoBreak;
        // An auto key's slopes can be written out as user tangents, and a user key's as broken
        // ones. Other changes of mode, such as TCB to user or user to auto, are sampled.
        const bool explicitSlopes = (targetMode == SpanFlag::TangeantUser && autoKey) ||
                                    (targetMode == SpanFlag::TangeantUserBreak &&
                                     (autoKey || keyMode == SpanFlag::TangeantUser));
        if (!explicitSlopes) {
            AppendSamples(destination, source, t, next, step, interpolation, tangentMode, cache);
            continue;
        }
        const float right = source.KeyGetRightDerivative(k);
        const float nextLeft = k + 1 < count ? source.KeyGetLeftDerivative(k + 1) : 0.0f;
        KFCurveKeyData data;
        FillKeyData(data, t, source.KeyGetValue(k), SpanFlag::Cubic, tangentMode, right, nextLeft, 0,
                    kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
        destination.KeyAdd(t, data);
    }
    destination.KeyModifyEnd();
    return &destination;
}
