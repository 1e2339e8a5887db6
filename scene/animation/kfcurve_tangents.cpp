// The tangent model: how a key's left and right derivatives follow from its
// interpolation, tangent mode and data words, and how derivatives, auto
// values, weights and velocities are written back.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_bracket.h"

#include <cmath>

using Flag = KFCurveKeyFlag;

namespace {

// These helpers compare the whole tangent mode, broken variants included. That is a different
// question from testing a single mode bit, as some setters below do, so the two are not
// interchangeable.
bool IsAutoMode(uint32_t flags) { return KFCurveTangentModeOf(flags) == Flag::TangeantAuto || KFCurveTangentModeOf(flags) == Flag::TangeantAutoBreak; }
bool IsUserMode(uint32_t flags) { return KFCurveTangentModeOf(flags) == Flag::TangeantUser || KFCurveTangentModeOf(flags) == Flag::TangeantUserBreak; }
bool IsTCBMode(uint32_t flags) { return KFCurveTangentModeOf(flags) == Flag::TangeantTCB; }
bool IsProgressive(uint32_t flags) { return KFCurveFlagTest(flags, Flag::GenericClampProgressive); }
bool IsTimeIndependent(uint32_t flags) { return (flags & Flag::GenericTimeIndependent) != 0; }

} // namespace

// ---- derivatives

float KFCurve::AutoToDerivative(int index, double autoValue, uint32_t ownFlags, bool left) const
{
    // The order of the cases matters: a progressive clamp overrides the stored auto value
    // altogether, and the chord replaces the blend only for auto values near zero.
    if (IsProgressive(ownFlags)) {
        double slope, copy;
        GetProgressiveClampSlope(slope, copy, *this, index);
        return static_cast<float>(slope);
    }
    // For values 0, 10 and 10 at 0, 1 and 10 seconds the blend would average the slopes 10 and 0
    // to 5, while the chord across the key gives 1.
    if (IsTimeIndependent(ownFlags) && std::fabs(autoValue) < 0.01)
        return static_cast<float>(ChordSlope(index));
    double derivative;
    if (left)
        LeftAutoToDerivative(derivative, autoValue, *this, index);
    else
        RightAutoToDerivative(derivative, autoValue, *this, index);
    return static_cast<float>(derivative);
}

// Left derivative of key index from the TCB words of key tcbKey.
float KFCurve::TCBLeft(int index, int tcbKey) const
{
    // The three words come from tcbKey but the slopes from index, so a key can be shaped by the
    // TCB words of the key before it.
    const double t = Word(tcbKey, 0);
    const double c = Word(tcbKey, 1);
    const double b = Word(tcbKey, 2);
    const double sl = LeftSlope(index);
    // The last key has no segment on its right, so the right term and the halving both drop out.
    // TCBFromDerivatives relies on this.
    if (index == mKeyCount - 1)
        return static_cast<float>((1.0 - c) * (1.0 + b) * sl * (1.0 - t));
    const double sr = RightSlope(index);
    // With all three words at 0 this is the mean of the slopes: 2 and 4 give 3.
    return static_cast<float>(((1.0 - c) * (1.0 + b) * sl + (1.0 + c) * (1.0 - b) * sr) * (1.0 - t) / 2.0);
}

// The segment on the left belongs to the previous key: its interpolation decides first, and word 1
// of its record holds the left tangent of this key. If this key is cubic, its own tangent mode
// says how to read that word; otherwise the previous key's mode does.
float KFCurve::KeyGetLeftDerivative(int index) const
{
    if (!IsKeyIndex(index) || mKeyCount < 2)
        return 0.0f;
    // The first key has no left segment and reports its right derivative instead.
    if (index == 0)
        return KeyGetRightDerivative(0);
    const int p = index - 1;
    const uint32_t fp = Flags(p);
    const uint32_t fi = Flags(index);
    const bool last = index == mKeyCount - 1;
    switch (KFCurveInterpolationOf(fp)) {
    case Flag::Constant:
        return 0.0f;
    case Flag::Linear:
        return static_cast<float>(LeftSlope(index));
    case Flag::Cubic:
        break;
    default:
        return 0.0f;
    }
    if (KFCurveIsCubic(fi)) {
        if (IsAutoMode(fi)) {
            bool leftFlat, rightFlat;
            KeyGetClampedSides(index, leftFlat, rightFlat);
            if (leftFlat)
                return 0.0f;
            // Word 1 of a TCB key is not an auto value, so a substitute is needed. Minus this
            // key's own right auto value keeps both sides in line: with slopes 2 and 4, 50 on the
            // right and -50 on the left both give 3.5. A broken key takes 100, which is the plain
            // left slope.
            double a = Word(p, 1);
            if (IsTCBMode(fp))
                a = (fi & Flag::GenericBreak) ? 100.0 : (last ? 0.0 : -static_cast<double>(Word(index, 0)));
            return AutoToDerivative(index, a, fi, true);
        }
        switch (KFCurveTangentModeOf(fi)) {
        case Flag::TangeantTCB:
            // The last key is excluded because KeyGetRightDerivative asks this method for it, and
            // the two would call each other without end.
            if (KFCurveTCBLeftFromRight() && !last)
                return KeyGetRightDerivative(index);
            return TCBLeft(index, index);
        case Flag::TangeantUser:
            if (!IsTCBMode(fp))
                return Word(p, 1);
            // The previous key's word 1 is taken by its TCB data, so the smooth tangent is read
            // from this key's right side. The last key has no right segment and gets 0.
            return last ? 0.0f : Word(index, 0);
        case Flag::TangeantUserBreak:
            if (!IsTCBMode(fp))
                return Word(p, 1);
            // A broken tangent is not tied to the right side, so the previous key's TCB words
            // shape it, with the slopes around this key.
            return TCBLeft(index, p);
        default:
            return 0.0f;
        }
    }
    // Key index is linear or constant: the previous key's mode decides.
    if (IsAutoMode(fp))
        return AutoToDerivative(index, Word(p, 1), fp, true);
    if (IsTCBMode(fp)) {
        if (KFCurveInterpolationOf(fi) == Flag::Constant || last)
            return 0.0f;
        return KeyGetRightDerivative(index);
    }
    if (IsUserMode(fp))
        return Word(p, 1);
    return 0.0f;
}

float KFCurve::KeyGetRightDerivative(int index) const
{
    if (!IsKeyIndex(index))
        return 0.0f;
    // The last key has no right segment and repeats its left derivative; a lone key gives 0.
    if (index == mKeyCount - 1)
        return mKeyCount >= 2 ? KeyGetLeftDerivative(index) : 0.0f;
    const uint32_t flags = Flags(index);
    switch (KFCurveInterpolationOf(flags)) {
    case Flag::Linear:
        return static_cast<float>(RightSlope(index));
    case Flag::Cubic:
        break;
    default:
        return 0.0f;
    }
    if (IsAutoMode(flags)) {
        bool leftFlat, rightFlat;
        KeyGetClampedSides(index, leftFlat, rightFlat);
        if (rightFlat)
            return 0.0f;
        return AutoToDerivative(index, Word(index, 0), flags, false);
    }
    // Compared with TCBLeft the sign of the second word is swapped, so a nonzero value there
    // drives the two sides apart. The first key lacks a left slope and drops both that term and
    // the halving.
    if (IsTCBMode(flags)) {
        const double t = Word(index, 0);
        const double c = Word(index, 1);
        const double b = Word(index, 2);
        const double sr = RightSlope(index);
        if (index == 0)
            return static_cast<float>((1.0 - b) * (1.0 - c) * sr * (1.0 - t));
        const double sl = LeftSlope(index);
        return static_cast<float>(((1.0 + b) * (1.0 + c) * sl + (1.0 - b) * (1.0 - c) * sr) * (1.0 - t) / 2.0);
    }
    if (IsUserMode(flags))
        return Word(index, 0);
    return 0.0f;
}

// ---- auto values

float KFCurve::KeyGetLeftAuto(int index, bool applyClamp) const
{
    if (!IsKeyIndex(index))
        return 0.0f;
    if (index == 0) {
        const uint32_t f0 = Flags(0);
        return KFCurveIsCubic(f0) && IsAutoMode(f0) ? Word(0, 0) : 0.0f;
    }
    const int p = index - 1;
    const uint32_t fp = Flags(p);
    const uint32_t fi = Flags(index);
    if (KFCurveInterpolationOf(fp) == Flag::Constant)
        return 0.0f;
    // A linear segment has exactly the left slope, and 100 is the auto value that stands for it.
    if (KFCurveInterpolationOf(fp) == Flag::Linear)
        return 100.0f;
    if (KFCurveIsCubic(fi) && IsAutoMode(fi)) {
        bool leftFlat = false, rightFlat = false;
        // Without applyClamp both sides count as not flat, so the stored auto value is returned
        // even where the clamp currently flattens the tangent.
        if (applyClamp)
            KeyGetClampedSides(index, leftFlat, rightFlat);
        if (!leftFlat) {
            if (KFCurveIsCubic(fp) && IsTCBMode(fp))
                return (fi & Flag::GenericBreak) ? 100.0f : -Word(index, 0);
            return Word(p, 1);
        }
    }
    double autoValue;
    // Here no auto value is stored, or the clamp has overruled it, so one is worked out that
    // matches the derivative in effect.
    LeftDerivativeToAuto(autoValue, KeyGetLeftDerivative(index), *this, index);
    return static_cast<float>(autoValue);
}

float KFCurve::KeyGetRightAuto(int index, bool applyClamp) const
{
    if (!IsKeyIndex(index))
        return 0.0f;
    const uint32_t flags = Flags(index);
    // This comes before the test for the last key, so an auto key at the end still reports its
    // stored value, while other kinds give 0 there.
    if (KFCurveIsCubic(flags) && IsAutoMode(flags)) {
        bool leftFlat = false, rightFlat = false;
        if (applyClamp)
            KeyGetClampedSides(index, leftFlat, rightFlat);
        if (!rightFlat)
            return Word(index, 0);
    }
    if (index == mKeyCount - 1)
        return 0.0f;
    double autoValue;
    RightDerivativeToAuto(autoValue, KeyGetRightDerivative(index), *this, index);
    return static_cast<float>(autoValue);
}

// ---- setters

void KFCurve::KeySetLeftDerivative(int index, float derivative)
{
    if (index < 1 || !IsKeyIndex(index))
        return;
    ClearCandidate();
    // Writing the left side may also write the right one, and the bracket joins both into one
    // event.
    KFCurveBracket bracket(*this);
    const int p = index - 1;
    const uint32_t fp = Flags(p);
    const uint32_t fi = Flags(index);
    // Converts with the slopes around this key, although the result is stored in the previous
    // key's record.
    auto asAuto = [&] {
        double autoValue;
        LeftDerivativeToAuto(autoValue, derivative, *this, index);
        return static_cast<float>(autoValue);
    };
    if (KFCurveInterpolationOf(fp) == Flag::Constant || KFCurveInterpolationOf(fp) == Flag::Linear) {
        KeySetDataWord(p, 1, derivative);
    } else if (KFCurveIsCubic(fp) && IsAutoMode(fp)) {
        // The word must be stored in the form that KeyGetLeftDerivative will expect. A cubic user
        // key reads it as a derivative, other keys behind an auto key as an auto value.
        KeySetDataWord(p, 1, KFCurveIsCubic(fi) && (fi & Flag::TangeantUser) ? derivative : asAuto());
    } else if (KFCurveIsCubic(fp) && IsUserMode(fp)) {
        // Behind a user key, a key that is not cubic reads the word as a derivative, so it needs
        // no conversion either.
        KeySetDataWord(p, 1, !KFCurveIsCubic(fi) || (fi & Flag::TangeantUser) ? derivative : asAuto());
    }
    // An unbroken user tangent has one slope for both sides, so the right side is set to match.
    // The broken mode is not equal to TangeantUser and skips this.
    if (KFCurveIsCubic(Flags(index)) && KFCurveTangentModeOf(Flags(index)) == Flag::TangeantUser)
        KeySetRightDerivative(index, derivative);
}

void KFCurve::KeySetLeftAuto(int index, float autoValue)
{
    // An index equal to the key count is allowed: it sets the left side of a key that is yet to be
    // appended, using the last key's record.
    if (index < 1 || index > mKeyCount)
        return;
    ClearCandidate();
    KFCurveBracket bracket(*this);
    const int p = index - 1;
    const uint32_t fp = Flags(p);
    const bool exists = index < mKeyCount;
    const uint32_t fi = exists ? Flags(index) : 0;
    auto asDerivative = [&] {
        double derivative;
        LeftAutoToDerivative(derivative, autoValue, *this, index);
        return static_cast<float>(derivative);
    };
    if (KFCurveInterpolationOf(fp) == Flag::Constant || KFCurveInterpolationOf(fp) == Flag::Linear) {
        KeySetDataWord(p, 1, autoValue);
    } else if (KFCurveIsCubic(fp) && IsAutoMode(fp)) {
        // The existence test comes first because a missing key has no slopes, and converting for
        // it would store 0 and lose the auto value.
        KeySetDataWord(p, 1, !exists || !KFCurveIsCubic(fi) || (fi & Flag::TangeantAuto) ? autoValue : asDerivative());
    } else if (KFCurveIsCubic(fp) && IsUserMode(fp)) {
        KeySetDataWord(p, 1, !exists || (KFCurveIsCubic(fi) && (fi & Flag::TangeantAuto)) ? autoValue : asDerivative());
    }
    if (exists && KFCurveIsCubic(fi) && KFCurveTangentModeOf(fi) == Flag::TangeantUser)
        KeySetRightAuto(index, autoValue);
}

void KFCurve::KeySetRightDerivative(int index, float derivative)
{
    // The last key is refused, as it has no right segment for the derivative to shape.
    if (!IsKeyIndex(index) || index == mKeyCount - 1)
        return;
    const uint32_t flags = Flags(index);
    if (!KFCurveIsCubic(flags))
        return;
    ClearCandidate();
    // Only auto and user keys store anything; a TCB key is left unchanged because its word 0 has
    // another meaning.
    if (IsAutoMode(flags)) {
        double autoValue;
        RightDerivativeToAuto(autoValue, derivative, *this, index);
        KeySetDataWord(index, 0, static_cast<float>(autoValue));
    } else if (IsUserMode(flags)) {
        KeySetDataWord(index, 0, derivative);
    }
}

void KFCurve::KeySetRightAuto(int index, float autoValue)
{
    if (!IsKeyIndex(index))
        return;
    ClearCandidate();
    KFCurveBracket bracket(*this);
    const uint32_t flags = Flags(index);
    // An auto key at the end keeps the value in its record, where KeyGetRightAuto will find it. No
    // derivative is worked out there, since a right segment is lacking.
    if (index == mKeyCount - 1) {
        if (KFCurveIsCubic(flags) && IsAutoMode(flags))
            KeySetDataWord(index, 0, autoValue);
        return;
    }
    if (!KFCurveIsCubic(flags))
        return;
    if (IsAutoMode(flags)) {
        KeySetDataWord(index, 0, autoValue);
    } else if (IsUserMode(flags)) {
        double derivative;
        RightAutoToDerivative(derivative, autoValue, *this, index);
        KeySetDataWord(index, 0, static_cast<float>(derivative));
    }
}

void KFCurve::KeyIncLeftDerivative(int index, float delta)
{
    if (index < 1 || !IsKeyIndex(index) || !IsUserMode(Flags(index)))
        return;
    // The left side is word 1 of the previous key, which is why index 0 is turned away above.
    KeySetDataWord(index - 1, 1, Word(index - 1, 1) + delta);
}

void KFCurve::KeyIncRightDerivative(int index, float delta)
{
    if (!IsKeyIndex(index) || !IsUserMode(Flags(index)))
        return;
    KeySetDataWord(index, 0, Word(index, 0) + delta);
}

// ---- tangent records

KFCurveTangentInfo KFCurve::KeyGetLeftDerivativeInfo(int index) const
{
    KFCurveTangentInfo info;
    if (!IsKeyIndex(index))
        return info;
    info.derivative = KeyGetLeftDerivative(index);
    info.weight = KeyGetLeftTangentWeight(index);
    info.weighted = KeyIsLeftTangentWeighted(index);
    info.velocity = KeyGetLeftTangentVelocity(index);
    // Like the left weight, this flag sits on the previous key, so the first key never has it.
    info.hasVelocity = index > 0 && (Flags(index - 1) & Flag::VelocityNextLeft) != 0;
    // The unclamped value is taken, so that the record carries the stored setting and not the
    // momentary effect of the clamp.
    info.autoValue = KeyGetLeftAuto(index, false);
    return info;
}

KFCurveTangentInfo KFCurve::KeyGetRightDerivativeInfo(int index) const
{
    KFCurveTangentInfo info;
    if (!IsKeyIndex(index))
        return info;
    const uint32_t flags = Flags(index);
    info.derivative = KeyGetRightDerivative(index);
    info.weight = KeyGetRightTangentWeight(index);
    info.weighted = KeyIsRightTangentWeighted(index);
    info.velocity = KeyGetRightTangentVelocity(index);
    // The same tests as in KeyIsRightTangentWeighted, but with the velocity bit. They also match
    // the conditions under which KeyGetRightTangentVelocity returns a stored value.
    info.hasVelocity = index < mKeyCount - 1 && KFCurveIsCubic(flags) && (flags & 0xD00) != 0 &&
                       (flags & Flag::VelocityRight) != 0;
    if (KFCurveIsCubic(flags) && IsAutoMode(flags)) {
        info.autoValue = Word(index, 0);
    } else if (index < mKeyCount - 1) {
        double autoValue;
        RightDerivativeToAuto(autoValue, info.derivative, *this, index);
        info.autoValue = static_cast<float>(autoValue);
    }
    return info;
}

void KFCurve::KeySetLeftDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative)
{
    if (index <= 0 || index >= mKeyCount || (Flags(index) & Flag::TangeantTCB))
        return;
    KFCurveBracket bracket(*this);
    // Value before mode, for weight and velocity alike: writing the value turns its flag on, and
    // the mode call after it then puts the flag where the record wants it. The other way round, a
    // record without a weight would end up weighted.
    KeySetLeftTangentWeight(index, info.weight, false);
    KeySetLeftTangentWeightedMode(index, info.weighted);
    KeySetLeftTangentVelocity(index, info.velocity);
    KeySetLeftTangentVelocityMode(index, info.hasVelocity);
    const uint32_t fi = Flags(index);
    const uint32_t fp = Flags(index - 1);
    // Chooses the form the stored word will be read in: the mode of this key if it is cubic, else
    // that of the previous cubic key. forceDerivative overrules both.
    const bool useAuto = !forceDerivative && ((KFCurveIsCubic(fi) && (fi & Flag::TangeantAuto)) ||
                                              (!KFCurveIsCubic(fi) && KFCurveIsCubic(fp) && (fp & Flag::TangeantAuto)));
    if (useAuto)
        KeySetLeftAuto(index, info.autoValue);
    else
        KeySetLeftDerivative(index, info.derivative);
}

void KFCurve::KeySetRightDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative)
{
    if (!IsKeyIndex(index) || (Flags(index) & Flag::TangeantTCB))
        return;
    ClearCandidate();
    KFCurveBracket bracket(*this);
    const uint32_t flags = Flags(index);
    // The last key has no right side to fill, so just the auto value of an auto key is taken over.
    if (index == mKeyCount - 1) {
        if (KFCurveIsCubic(flags) && IsAutoMode(flags))
            KeySetDataWord(index, 0, info.autoValue);
        return;
    }
    if (KFCurveIsCubic(flags)) {
        KeySetWeightedBits(index, Flag::WeightedRight, Flag::WeightedRight);
        KeySetDataWord(index, 2, info.weight);
    }
    // The weighted bit was set above together with the weight, so it is brought to the requested
    // state only now.
    KeySetRightTangentWeightedMode(index, info.weighted);
    KeySetRightTangentVelocity(index, info.velocity);
    KeySetRightTangentVelocityMode(index, info.hasVelocity);
    const uint32_t now = Flags(index);
    if (forceDerivative || !KFCurveIsCubic(now) || !(now & Flag::TangeantAuto))
        KeySetRightDerivative(index, info.derivative);
    else
        KeySetRightAuto(index, info.autoValue);
}

// ---- Bezier handles

float KFCurve::KeyGetLeftBezierTangent(int index) const
{
    if (!IsKeyIndex(index))
        return 0.0f;
    const float v = Key(index).value;
    if (mKeyCount == 1 || index == 0)
        return Key(0).value;
    const uint32_t interp = KFCurveInterpolationOf(Flags(index - 1));
    if (interp != Flag::Linear && interp != Flag::Cubic)
        return v;
    // The handle lies a third of the segment's time before the key. A value of 6 with derivative 3
    // and 2 seconds to the previous key gives 6 - 3 * 2 / 3 = 4.
    return static_cast<float>(v - KeyGetLeftDerivative(index) * SecondsBetween(index - 1, index) / 3.0);
}

float KFCurve::KeyGetRightBezierTangent(int index) const
{
    if (!IsKeyIndex(index))
        return 0.0f;
    if (mKeyCount == 1)
        return Key(0).value;
    // No segment follows the last key, so its handle coincides with the key value.
    if (index == mKeyCount - 1)
        return Key(index).value;
    const float v = Key(index).value;
    const uint32_t interp = KFCurveInterpolationOf(Flags(index));
    if (interp != Flag::Linear && interp != Flag::Cubic)
        return v;
    return static_cast<float>(v + KeyGetRightDerivative(index) * SecondsBetween(index, index + 1) / 3.0);
}

void KFCurve::KeySetLeftBezierTangent(int index, float handle)
{
    if (index < 1 || !IsKeyIndex(index))
        return;
    const double seconds = SecondsBetween(index - 1, index);
    // Inverts KeyGetLeftBezierTangent: value 6, handle 4 and 2 seconds give 3 * 2 / 2 = 3. Keys at
    // the same time are left alone, as no slope can be formed between them.
    if (seconds != 0.0)
        KeySetLeftDerivative(index, static_cast<float>(3.0 * (Key(index).value - handle) / seconds));
}

void KFCurve::KeySetRightBezierTangent(int index, float handle)
{
    if (!IsKeyIndex(index) || index == mKeyCount - 1)
        return;
    const double seconds = SecondsBetween(index, index + 1);
    if (seconds != 0.0)
        KeySetRightDerivative(index, static_cast<float>(3.0 * (handle - Key(index).value) / seconds));
}

void KFCurve::KeyMultDerivative(int index, float factor)
{
    if (!IsKeyIndex(index) || !(Flags(index) & (Flag::TangeantUser | Flag::GenericBreak)))
        return;
    KFCurveBracket bracket(*this);
    KeySetRightDerivative(index, KeyGetRightDerivative(index) * factor);
    KeySetLeftDerivative(index, KeyGetLeftDerivative(index) * factor);
}

void KFCurve::KeyMultTangent(int index, float factor)
{
    if (!IsKeyIndex(index) || factor == 1.0f || !KFCurveIsCubic(Flags(index)))
        return;
    const bool user = IsUserMode(Flags(index));
    // Word 1 in this record is the left tangent of the next key, so it also counts as a derivative
    // when just that key is in a user mode.
    const bool nextUser = index < mKeyCount - 1 && IsUserMode(Flags(index + 1));
    // Both words are scaled directly in one private record, so a single change is recorded for the
    // two. Without Writable the factor would reach other keys that share the record.
    KFCurveKeyAttr* attr = Writable(index);
    if (!attr)
        return;
    if (user)
        attr->data[0] = KFCurveFloatWord(KFCurveWordFloat(attr->data[0]) * factor);
    if (user || nextUser)
        attr->data[1] = KFCurveFloatWord(KFCurveWordFloat(attr->data[1]) * factor);
    RecordChange(KFCurveChange::KeyAttribute, index);
}

// ---- weights and velocities

bool KFCurve::KeyIsLeftTangentWeighted(int index) const
{
    // The flag for a left tangent is kept on the previous key, next to the weight it describes.
    return index >= 1 && IsKeyIndex(index) && (Flags(index - 1) & Flag::WeightedNextLeft) != 0;
}

bool KFCurve::KeyIsRightTangentWeighted(int index) const
{
    if (!IsKeyIndex(index) || index == mKeyCount - 1)
        return false;
    const uint32_t flags = Flags(index);
    return KFCurveIsCubic(flags) && (flags & 0xD00) != 0 && (flags & Flag::WeightedRight) != 0;
}

void KFCurve::SetLeftSideFlag(int index, uint32_t bit, bool on)
{
    // The previous key must be cubic, because it owns the segment and the record that is changed.
    if (index < 1 || !IsKeyIndex(index) || !KFCurveIsCubic(Flags(index - 1)))
        return;
    uint32_t flags = Flags(index - 1);
    KFCurveFlagSet(flags, bit, on);
    // The bit is changed in a copy and written through WriteFlags, which handles sharing and
    // records nothing if the bit was already right.
    WriteFlags(index - 1, flags, KFCurveChange::KeyAttribute);
}

void KFCurve::SetRightSideFlag(int index, uint32_t bit, bool on)
{
    if (!IsKeyIndex(index) || index == mKeyCount - 1 || !KFCurveIsCubic(Flags(index)))
        return;
    uint32_t flags = Flags(index);
    KFCurveFlagSet(flags, bit, on);
    WriteFlags(index, flags, KFCurveChange::KeyAttribute);
}

void KFCurve::KeySetLeftTangentWeightedMode(int index, bool weighted)
{
    SetLeftSideFlag(index, Flag::WeightedNextLeft, weighted);
}

void KFCurve::KeySetRightTangentWeightedMode(int index, bool weighted)
{
    SetRightSideFlag(index, Flag::WeightedRight, weighted);
}

float KFCurve::KeyGetLeftTangentWeight(int index) const
{
    // A tangent without a weight of its own has the standard handle length of one third. This test
    // also ensures that key index - 1 exists before its record is read.
    if (!KeyIsLeftTangentWeighted(index))
        return kKFCurveOneThird;
    return KFCurveDecodeHalf(KFCurveGetHalfColumn(Key(index - 1).attr->data, 3));
}

float KFCurve::KeyGetRightTangentWeight(int index) const
{
    if (!KeyIsRightTangentWeighted(index))
        return kKFCurveOneThird;
    return KFCurveDecodeHalf(KFCurveGetHalfColumn(Key(index).attr->data, 2));
}

void KFCurve::WriteSideWeight(int owner, uint32_t weightedBit, int column, float weight, bool adjustTangent)
{
    KFCurveBracket bracket(*this);
    // The flag is raised along with the weight, because the getters ignore a stored weight while
    // it is clear.
    KeySetWeightedBits(owner, weightedBit, weightedBit);
    if (!adjustTangent) {
        KeySetDataWord(owner, column, weight);
        return;
    }
    // KFCurveAdjustWeight is handed the record's words directly, so the record must be private
    // first and the change has to be recorded by hand.
    KFCurveKeyAttr* attr = Writable(owner);
    if (!attr)
        return;
    KFCurveAdjustWeight(attr->data, column, weight);
    RecordChange(KFCurveChange::KeyAttribute, owner);
}

void KFCurve::KeySetLeftTangentWeight(int index, float weight, bool adjustTangent)
{
    if (index < 1 || !IsKeyIndex(index) || !KFCurveIsCubic(Flags(index - 1)) || IsTCBMode(Flags(index - 1)))
        return;
    // The owner is the previous key, where column 3 holds the left weight of its successor; column
    // 2 is the right weight of the key itself.
    WriteSideWeight(index - 1, Flag::WeightedNextLeft, 3, weight, adjustTangent);
}

void KFCurve::KeySetRightTangentWeight(int index, float weight, bool adjustTangent)
{
    if (!IsKeyIndex(index) || index == mKeyCount - 1 || !KFCurveIsCubic(Flags(index)) || IsTCBMode(Flags(index)))
        return;
    WriteSideWeight(index, Flag::WeightedRight, 2, weight, adjustTangent);
}

void KFCurve::KeySetLeftTangentVelocityMode(int index, bool on) { SetLeftSideFlag(index, Flag::VelocityNextLeft, on); }

void KFCurve::KeySetRightTangentVelocityMode(int index, bool on) { SetRightSideFlag(index, Flag::VelocityRight, on); }

float KFCurve::KeyGetLeftTangentVelocity(int index) const
{
    // Without the flag the answer is 0, whatever column 5 still contains.
    if (index < 1 || !IsKeyIndex(index) || !(Flags(index - 1) & Flag::VelocityNextLeft))
        return 0.0f;
    return KFCurveDecodeHalf(KFCurveGetHalfColumn(Key(index - 1).attr->data, 5));
}

float KFCurve::KeyGetRightTangentVelocity(int index) const
{
    if (!IsKeyIndex(index) || index == mKeyCount - 1)
        return 0.0f;
    const uint32_t flags = Flags(index);
    if (!KFCurveIsCubic(flags) || (flags & 0xD00) == 0 || !(flags & Flag::VelocityRight))
        return 0.0f;
    return KFCurveDecodeHalf(KFCurveGetHalfColumn(Key(index).attr->data, 4));
}

void KFCurve::KeySetLeftTangentVelocity(int index, float velocity)
{
    if (index < 1 || !IsKeyIndex(index))
        return;
    const uint32_t fp = Flags(index - 1);
    if (!KFCurveIsCubic(fp) || IsTCBMode(fp))
        return;
    KFCurveBracket bracket(*this);
    // Setting a velocity also switches it on. A caller that wants it stored but inactive has to
    // clear the mode afterwards, as KeySetLeftDerivativeInfo does.
    KeySetVelocityBits(index - 1, Flag::VelocityNextLeft, Flag::VelocityNextLeft);
    KeySetDataWord(index - 1, 5, velocity);
}

void KFCurve::KeySetRightTangentVelocity(int index, float velocity)
{
    if (!IsKeyIndex(index) || index == mKeyCount - 1 || !KFCurveIsCubic(Flags(index)))
        return;
    KFCurveBracket bracket(*this);
    KeySetVelocityBits(index, Flag::VelocityRight, Flag::VelocityRight);
    KeySetDataWord(index, 4, velocity);
}

// ---- modes

void KFCurve::KeySetInterpolation(int index, uint32_t type)
{
    if (!IsKeyIndex(index))
        return;
    const uint32_t old = Flags(index);
    const uint32_t interp = type & Flag::InterpolationMask;
    // Returning before Writable keeps the record shared when the type does not change.
    if (KFCurveInterpolationOf(old) == interp)
        return;
    KFCurveKeyAttr* attr = Writable(index);
    if (!attr)
        return;
    ClearCandidate();
    // Runs before the interpolation bits are replaced, so it still sees the flags of the old type.
    if (interp == Flag::Cubic)
        KFCurveNotCubicReset(attr->flags, attr->data);
    attr->flags = (attr->flags & ~Flag::InterpolationMask) | interp;
    RecordChange(KFCurveChange::KeyAttribute, index);
}

void KFCurve::KeySetTangentMode(int index, uint32_t mode, bool keepAsGiven)
{
    if (!IsKeyIndex(index))
        return;
    const uint32_t old = Flags(index);
    uint32_t bits = mode & Flag::TangentModeOverridesMask;
    // Auto tangents on a cubic key also become time independent, which makes AutoToDerivative use
    // the chord slope for auto values near zero. keepAsGiven stores the caller's bits as they are.
    if (KFCurveIsCubic(old) && (bits & Flag::TangeantAuto) && !keepAsGiven)
        bits |= Flag::GenericTimeIndependent;
    // The candidate is dropped only if the flags really changed.
    if (WriteFlags(index, (old & ~Flag::TangentModeOverridesMask) | bits, KFCurveChange::KeyAttribute))
        ClearCandidate();
}

void KFCurve::KeySetConstantMode(int index, uint32_t mode)
{
    if (IsKeyIndex(index))
        WriteFlags(index, (Flags(index) & ~Flag::ConstantNext) | (mode & Flag::ConstantNext), KFCurveChange::KeyAttribute);
}

void KFCurve::KeySetBreak(int index, bool isBreak)
{
    if (!IsKeyIndex(index))
        return;
    uint32_t flags = Flags(index);
    KFCurveFlagSet(flags, Flag::GenericBreak, isBreak);
    WriteFlags(index, flags, KFCurveChange::KeyAttribute);
}

bool KFCurve::KeyIsAutoCentered(int index) const
{
    if (!IsKeyIndex(index))
        return false;
    const uint32_t flags = Flags(index);
    // Both auto values must be exactly 0, with no tolerance, and are read without the clamp so
    // that a flattened key can still count as centred.
    return KFCurveIsCubic(flags) && (flags & Flag::TangeantAuto) && KeyGetLeftAuto(index, false) == 0.0f &&
           KeyGetRightAuto(index, false) == 0.0f;
}
