// The per-key form of key versions below 4007: one "Key" field holding,
// key after key, a time, a value and letters and numbers by interpolation
// and tangent mode; each older key version differs a little.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_file_key.h"
#include "scene/core/zev_field_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Flag = KFCurveKeyFlag;


// The mode is compared as a whole value, not as a single bit, and counts just for cubic keys.
bool IsCubicMode(uint32_t flags, uint32_t mode) { return KFCurveHasCubicBit(flags) && KFCurveTangentModeOf(flags) == mode; }
bool IsCubicUserOrBreak(uint32_t flags)
{
    return IsCubicMode(flags, Flag::TangeantUser) || IsCubicMode(flags, Flag::TangeantUserBreak);
}

// The data words hold the bit patterns of floats, so numbers go in and out through these two
// helpers and lose double precision on the way.
void SetWord(uint32_t* data, int word, double value) { data[word] = KFCurveFloatWord(static_cast<float>(value)); }
float GetWord(const uint32_t* data, int word) { return KFCurveWordFloat(data[word]); }

void SetInterpolation(uint32_t& flags, uint32_t* data, uint32_t interpolation)
{
    // The reset must see the flags before the cubic bit goes in, since that bit is how a key that
    // is already cubic is told apart and keeps its data.
    if (interpolation == Flag::Cubic && !KFCurveHasCubicBit(flags))
        KFCurveNotCubicReset(flags, data);
    flags = (flags & ~Flag::InterpolationMask) | interpolation;
}

void SetMode(uint32_t& flags, uint32_t mode) { flags = (flags & ~Flag::TangentModeMask) | mode; }

// Reads the values of one key from the "Key" field.
class PerKeyReader {
public:
    // Must be built after the "Key" field is opened and before a value is read: in binary files
    // the type of the value at hand is kept as the mark of a time, by which ReadTime finds the
    // start of a key.
    PerKeyReader(ZevFieldFile* file, int keyVersion)
        : mFile(file), mVersion(keyVersion), mBinary(file->IsBinary()),
          mFirstType(mBinary ? file->FieldReadGetValueType() : '\0')
    {
    }

    // False when the key is damaged; prev is the last key kept.
    bool Read(KFCurveFileKey& key, KFCurveFileKey* prev);

private:
    double Number() { return mFile->FieldReadDouble(); }
    char Letter()
    {
        // A number where a letter belongs is still consumed, and the zero returned matches no
        // letter, so the caller's switch treats the key as damaged.
        if (mBinary && mFile->FieldReadGetValueType() != 'C') {
            mFile->FieldReadDouble();
            return '\0';
        }
        return mFile->FieldReadCharacter();
    }
    // Text files offer no type to look at, so there the letter is taken to be present.
    bool NextIsLetter() { return !mBinary || mFile->FieldReadGetValueType() == 'C'; }
    bool ReadTime(KFCurveFileKey& key);
    bool ReadTangent(KFCurveFileKey& key, KFCurveFileKey* prev);
    bool ReadOldTangent(KFCurveFileKey& key, KFCurveFileKey* prev);
    void ReadWeightPart(KFCurveFileKey& key);
    bool ReadClamp(KFCurveFileKey& key);
    void ResetNextLeftWeight(KFCurveFileKey* prev) const;
    static float LeftAuto(const KFCurveFileKey& key, const KFCurveFileKey& prev);

    ZevFieldFile* mFile;
    int mVersion;
    // Declared before mFirstType because members are initialised in this order and that one reads
    // mBinary.
    bool mBinary;
    char mFirstType;
};

bool PerKeyReader::ReadTime(KFCurveFileKey& key)
{
    if (mBinary) {
        // After a damaged key the reader may stand in the middle of its values. Skipping to the
        // next value of the time type picks up the sequence again; the remaining count ends the
        // loop when there is none.
        while (mFile->FieldReadGetValueType() != mFirstType && mFile->FieldReadGetRemainingCount() > 0)
            mFile->FieldReadTime();
        if (mFile->FieldReadGetValueType() != mFirstType) {
            key.time = std::numeric_limits<int64_t>::max();
            return false;
        }
    }
    key.time = mFile->FieldReadTime().Get();
    // A time no key can stand at (an infinity, or past one) is damage.
    return KFCurve::IsKeyTime(key.time);
}

// Reads in file order and keeps going after a bad time or value, so that the rest of the key is
// consumed and the next one starts in the right place. Besides filling key it may write into prev,
// because a key stores the left slope and left weight of the key after it.
bool PerKeyReader::Read(KFCurveFileKey& key, KFCurveFileKey* prev)
{
    // Weights start at the default for both halves, so a key whose file form carries none still
    // has usable ones.
    key = KFCurveFileKey{0, 0.0f, 0, {0, 0, KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight), 0}, 0};
    bool valid = ReadTime(key);
    const char valueType = mFile->FieldReadGetValueType();
    const double value = Number();
    if (mBinary && valueType != 'D' && valueType != 'F')
        valid = false;
    else
        key.value = static_cast<float>(value);

    key.letter = Letter();
    switch (key.letter) {
    case 'A':
    case 'C':
    case 'Z':
        SetInterpolation(key.flags, key.data, Flag::Constant);
        break;
    case 'L':
        SetInterpolation(key.flags, key.data, Flag::Linear);
        break;
    case 'U':
        SetInterpolation(key.flags, key.data, Flag::Cubic);
        // The read stands to the left of the && so that it takes place even when the key is
        // already known to be bad.
        valid = ReadTangent(key, prev) && valid;
        break;
    case 'B':
    case 'H':
    case 'I':
    case 'O':
    case 'R':
    case 'T':
        SetInterpolation(key.flags, key.data, Flag::Cubic);
        valid = ReadOldTangent(key, prev) && valid;
        break;
    default:
        // With an unknown letter the number of values that follow is unknown too, so reading stops
        // at once.
        return false;
    }
    if (key.flags & Flag::Constant) {
        bool next = false;
        // From 4004 on a constant key carries one more letter, which is consumed whether or not it
        // is the 'n' that selects the next key's value.
        if (mVersion >= 4004 && NextIsLetter())
            next = mFile->FieldReadCharacter() == 'n';
        KFCurveFlagSet(key.flags, Flag::ConstantNext, next);
    }
    // Before 4004 a key after an auto key leaves that key's next-left auto flat.
    if (!KFCurveHasCubicBit(key.flags) && mVersion < 4004 && prev && KFCurveHasCubicBit(prev->flags) && (prev->flags & Flag::TangeantAuto))
        SetWord(prev->data, 1, 100.0);
    // Kept keys must have strictly rising times; a repeated time counts as damage as well. The
    // comparison is with the last key kept, not with a rejected one.
    if (prev && key.time <= prev->time)
        valid = false;
    return valid;
}

// The left weight of a key lives in its predecessor, in column 3, so an auto key clears it there.
// Files below 4002 are left alone.
void PerKeyReader::ResetNextLeftWeight(KFCurveFileKey* prev) const
{
    if (!prev || mVersion < 4002)
        return;
    prev->flags &= ~Flag::WeightedNextLeft;
    KFCurveSetHalfColumn(prev->data, 3, kKFCurveDefaultWeight);
}

// Gives the left auto value belonging to key, which is found on the predecessor. Left and right
// have opposite signs when the tangent is smooth, so the caller adds them and expects about 0.
float PerKeyReader::LeftAuto(const KFCurveFileKey& key, const KFCurveFileKey& prev)
{
    if (prev.flags & Flag::Constant)
        return 0.0f;
    if (prev.flags & Flag::Linear)
        return 100.0f;
    // A TCB predecessor keeps a TCB parameter in word 1, not an auto value, so an unbroken key is
    // answered with the negative of its own value, which makes the sum exactly 0.
    if (IsCubicMode(prev.flags, Flag::TangeantTCB))
        return (key.flags & Flag::GenericBreak) ? 100.0f : -GetWord(key.data, 0);
    return GetWord(prev.data, 1);
}

// Word 0 belongs to the right side of this key and word 1 to the left side of the next one. The
// letter decides how many numbers follow, and weight and clamp parts come after them depending on
// the version.
bool PerKeyReader::ReadTangent(KFCurveFileKey& key, KFCurveFileKey* prev)
{
    // Without a letter the number standing there is consumed and the key is read as an auto key.
    const char tangent = NextIsLetter() ? mFile->FieldReadCharacter() : (mFile->FieldReadDouble(), 'a');
    switch (tangent) {
    case 'A':
    case 'a':
        SetMode(key.flags, Flag::TangeantAuto);
        ResetNextLeftWeight(prev);
        SetWord(key.data, 1, 0.0);
        SetWord(key.data, 0, mVersion < 4004 && prev && (prev->flags & Flag::Linear) ? -100.0 : 0.0);
        if (mVersion < 4004 && prev && KFCurveHasCubicBit(prev->flags) && (prev->flags & Flag::TangeantUser))
            SetWord(prev->data, 1, 0.0);
        // Version 4000 alone writes a number here, and it replaces the 0 set above.
        if (mVersion == 4000)
            SetWord(key.data, 1, Number());
        // The clamp letter exists from 4005 on; below that the short circuit avoids reading a
        // value that belongs to the next key.
        return mVersion < 4005 || ReadClamp(key);
    case 'S':
    case 's':
    case 'B':
    case 'b':
        SetMode(key.flags, (tangent == 'S' || tangent == 's') ? Flag::TangeantUser : Flag::TangeantUserBreak);
        SetWord(key.data, 0, Number());
        SetWord(key.data, 1, Number());
        // In files below 4000 an auto predecessor takes this key's right slope as its next-left
        // slope.
        if (mVersion < 4000 && prev && IsCubicMode(prev->flags, Flag::TangeantAuto))
            prev->data[1] = key.data[0];
        if (mVersion >= 4002)
            ReadWeightPart(key);
        return true;
    case 'D':
    case 'd':
        SetMode(key.flags, Flag::TangeantAuto);
        // This form writes one number, for the next key's left side; the right side starts at 0.
        SetWord(key.data, 1, Number());
        SetWord(key.data, 0, 0.0);
        if (mVersion >= 4002) {
            ResetNextLeftWeight(prev);
            ReadWeightPart(key);
        }
        return mVersion < 4005 || ReadClamp(key);
    case 'P':
    case 'p':
    case 'Q':
    case 'q': {
        const bool autoBreak = tangent == 'Q' || tangent == 'q';
        SetMode(key.flags, autoBreak ? Flag::TangeantAutoBreak : Flag::TangeantAuto);
        SetWord(key.data, 0, Number());
        SetWord(key.data, 1, Number());
        // A plain auto key whose two sides disagree becomes a broken one. A right value of 30 with
        // a left of -30 sums to 0 and stays auto; with a left of 10 the sum is 40 and the mode
        // changes.
        if (!autoBreak && prev && std::fabs(LeftAuto(key, *prev) + GetWord(key.data, 0)) > 0.001)
            SetMode(key.flags, Flag::TangeantAutoBreak);
        // Writers put the weights before the clamp letter.
        ReadWeightPart(key);
        return mVersion < 4005 || ReadClamp(key);
    }
    case 'T':
    case 't':
        SetMode(key.flags, Flag::TangeantTCB);
        // The three words are tension, continuity and bias, the order in which FixOldTangents
        // reads them back.
        for (int w = 0; w < 3; ++w)
            SetWord(key.data, w, Number());
        return true;
    default:
        return false;
    }
}

// In these older forms a key writes the slope arriving at it, so that number is put into the
// predecessor's word 1. Reading therefore needs a predecessor that has not been stored yet.
bool PerKeyReader::ReadOldTangent(KFCurveFileKey& key, KFCurveFileKey* prev)
{
    // A TCB predecessor holds continuity in word 1, which a slope would overwrite.
    const bool prevTakesSlope = prev && !IsCubicMode(prev->flags, Flag::TangeantTCB);
    if (key.letter == 'T') {
        SetMode(key.flags, Flag::TangeantTCB);
        for (int w = 0; w < 3; ++w)
            SetWord(key.data, w, Number());
    } else {
        const char second = mFile->FieldReadCharacter();
        if (second == 'A' || second == 'a') {
            SetMode(key.flags, Flag::TangeantAuto);
        } else if (second == 'B' || second == 'b') {
            SetMode(key.flags, Flag::TangeantUserBreak);
            const double nextLeft = Number();
            if (prevTakesSlope)
                SetWord(prev->data, 1, nextLeft);
            // The first number went to the left side, the second is this key's own right slope;
            // both are consumed even if there is no predecessor to take the first.
            SetWord(key.data, 0, Number());
        } else {
            SetMode(key.flags, Flag::TangeantUser);
            // One slope serves both sides, as the tangent is not broken.
            const double slope = Number();
            if (prevTakesSlope)
                SetWord(prev->data, 1, slope);
            SetWord(key.data, 0, slope);
        }
    }
    // The previous "B" key stored control values; turn them into slopes.
    if (prev && prev->letter == 'B' && key.time > prev->time) {
        // Has to come after the tangent above is read, since that step puts this key's left
        // control value into the predecessor. The check on rising times keeps dt above zero.
        const double dt = KFCurve::TickSpan(prev->time, key.time) / static_cast<double>(ZevTime::kTicksPerSecond);
        // A control value lies a third of the segment away, so the slope is three times the
        // difference over dt. A value of 2 with control value 4 over 1.5 seconds gives 2 * 3 / 1.5
        // = 4.
        SetWord(prev->data, 0, (GetWord(prev->data, 0) - prev->value) * 3.0 / dt);
        // On the left side the control value comes before the key, hence the minus: control 5
        // before a value of 6 gives -1 * -3 / 1.5 = 2. If this key is not a 'B' key, the slope is
        // set to 0.
        SetWord(prev->data, 1, key.letter == 'B' ? (GetWord(prev->data, 1) - key.value) * -3.0 / dt : 0.0);
    }
    return true;
}

// One letter tells which weights follow. With 'a' both are present, right before next-left; with
// an unlisted letter no number is read and both weight flags are cleared.
void PerKeyReader::ReadWeightPart(KFCurveFileKey& key)
{
    const char which = mFile->FieldReadCharacter();
    uint32_t bits = 0;
    if (which == 'a')
        bits = Flag::WeightedMask;
    else if (which == 'l')
        bits = Flag::WeightedNextLeft;
    else if (which == 'r')
        bits = Flag::WeightedRight;
    key.flags = (key.flags & ~Flag::WeightedMask) | bits;
    if (bits & Flag::WeightedRight)
        KFCurveSetHalfColumn(key.data, 2, KFCurveEncodeWeight(Number()));
    if (bits & Flag::WeightedNextLeft)
        KFCurveSetHalfColumn(key.data, 3, KFCurveEncodeWeight(Number()));
}

// The letters 'b' and 'i' count from 4006 on; in earlier versions they mark the key as damaged,
// like an unknown letter.
bool PerKeyReader::ReadClamp(KFCurveFileKey& key)
{
    const char letter = mFile->FieldReadCharacter();
    uint32_t bits;
    if (letter == 'n')
        bits = 0;
    else if (letter == 'c')
        bits = Flag::GenericClamp;
    else if (mVersion >= 4006 && letter == 'b')
        bits = Flag::GenericClamp | Flag::GenericTimeIndependent;
    else if (mVersion >= 4006 && letter == 'i')
        bits = Flag::GenericTimeIndependent;
    else
        return false;
    key.flags = (key.flags & ~0x7000u) | bits;
    return true;
}

} // namespace

// A missing or zero count is an empty curve and succeeds. Damaged keys are skipped and the good
// ones kept, so a false result can still leave a partly filled curve with its extrapolation read.
bool KFCurve::RetrievePerKey(ZevFieldFile* file, int keyVersion)
{
    const int declared = file->FieldReadNamedInt("KeyCount", 0);
    if (declared < 1)
        return true;
    if (!file->FieldReadBegin("Key")) {
        KFCurveReportCorrupt(file);
        return false;
    }
    // A key takes at least three values; never reserve past what is present.
    // Each key is appended once the next one is read: until then a key
    // may still change its predecessor.
    bool stored = ReserveKeyBlocks(std::min(declared, file->FieldReadGetRemainingCount() / 3 + 1), true);
    PerKeyReader reader(file, keyVersion);
    bool damaged = false;
    bool pending = false;
    KFCurveFileKey previous;
    for (int n = 0; n < declared; ++n) {
        // The field ended before the declared count was reached, which is damage even if the keys
        // so far were good.
        if (file->FieldReadGetRemainingCount() == 0) {
            damaged = true;
            break;
        }
        KFCurveFileKey key;
        // The reader gets a pointer to the pending copy, so its changes reach the curve when that
        // copy is appended. After a damaged key the pending one stays and serves as predecessor
        // again.
        if (!reader.Read(key, pending ? &previous : nullptr)) {
            damaged = true;
            continue;
        }
        // The append is on the left of the && so that later keys are still stored after one
        // failed.
        if (pending)
            stored = AppendFileKey(previous) && stored;
        previous = key;
        pending = true;
    }
    if (pending)
        stored = AppendFileKey(previous) && stored;
    file->FieldReadEnd();
    // The keys have changed, so a segment shape stored earlier must no longer pass ShapeIsCurrent.
    ++mShapeVersion;
    ++mChangeCounter;
    if (damaged || !stored)
        KFCurveReportCorrupt(file);
    RetrieveExtrapolation(file);
    return !damaged;
}

// Files before key version 4000 kept tangents in other conventions; each
// change goes through KeySetAttribute, which copies a shared attribute
// first so keys that merely shared it stay as read.
void KFCurve::FixOldTangents()
{
    // Needs at least one key, because the last one is read and rewritten without a check. Three
    // passes follow, and each reads the flags the earlier ones left.
    const int last = mKeyCount - 1;
    auto rewrite = [this](int index, uint32_t flags, const uint32_t* data) { KeySetAttribute(index, flags, data); };
    auto words = [this](int index, uint32_t* data) { std::copy(Key(index).attr->data, Key(index).attr->data + 4, data); };

    uint32_t data[4];
    uint32_t flags = Flags(last);
    words(last, data);
    // The last key becomes cubic auto first, so the passes below meet a known mode at the end of
    // the curve.
    SetInterpolation(flags, data, Flag::Cubic);
    SetMode(flags, Flag::TangeantAuto);
    rewrite(last, flags, data);

    // Runs backwards so that the key after u is already converted when its slope is asked for,
    // while the predecessor still has the flags it was read with.
    for (int u = last; u >= 1; --u) {
        const int p = u - 1;
        const uint32_t fu = Flags(u);
        const uint32_t fp = Flags(p);
        words(u, data);
        flags = fu;
        if (!IsCubicMode(fu, Flag::TangeantUser)) {
            if ((fu & Flag::Linear) && IsCubicMode(fp, Flag::TangeantTCB)) {
                const float slope = KeyGetRightDerivative(u);
                SetInterpolation(flags, data, Flag::Cubic);
                SetMode(flags, Flag::TangeantUserBreak);
                SetWord(data, 0, slope);
                SetWord(data, 1, slope);
                rewrite(u, flags, data);
            } else if (IsCubicMode(fu, Flag::TangeantAuto)) {
                double s = 0.0;
                // Next to the last key the straight slope is used: values 2 and 6 two seconds
                // apart give 2. For the last key itself s stays 0.
                if (u + 1 == last)
                    s = (Key(last).value - Key(u).value) / SecondsBetween(u, last);
                else if (u < last)
                    s = KeyGetRightDerivative(u + 1);
                if (IsCubicUserOrBreak(fp)) {
                    SetMode(flags, Flag::TangeantUser);
                    // The predecessor already holds the slope arriving at u; making it u's own
                    // right slope joins both sides smoothly.
                    data[0] = Key(p).attr->data[1];
                    SetWord(data, 1, s);
                    rewrite(u, flags, data);
                } else if (IsCubicMode(fp, Flag::TangeantTCB)) {
                    SetMode(flags, Flag::TangeantTCB);
                    std::copy(Key(p).attr->data, Key(p).attr->data + 3, data);
                    // The predecessor's TCB parameters are put on the key for a moment, so that
                    // the left derivative below is computed from them. Then the slope is fixed as
                    // a user tangent. The last key stays TCB.
                    rewrite(u, flags, data);
                    if (u < last) {
                        const float left = KeyGetLeftDerivative(u);
                        SetMode(flags, Flag::TangeantUser);
                        SetWord(data, 0, left);
                        SetWord(data, 1, s);
                        rewrite(u, flags, data);
                    }
                } else if (fp & Flag::Constant) {
                    SetMode(flags, Flag::TangeantUser);
                    SetWord(data, 0, 0.0);
                    SetWord(data, 1, s);
                    rewrite(u, flags, data);
                }
            }
        } else if (IsCubicMode(fp, Flag::TangeantTCB)) {
            // The TCB predecessor sets the slope on the left and the user value the one on the
            // right, so the tangent has to be a broken one.
            SetMode(flags, Flag::TangeantUserBreak);
            rewrite(u, flags, data);
        }
    }

    for (int k = 1; k <= last; ++k) {
        if (!IsCubicMode(Flags(k - 1), Flag::TangeantAuto) || IsCubicMode(Flags(k), Flag::TangeantAuto))
            continue;
        // Both slopes are taken before the rewrite, as it changes the attribute they may be
        // derived from. They then replace the auto mode with fixed values.
        const float right = KeyGetRightDerivative(k - 1);
        const float next = KeyGetRightDerivative(k);
        flags = Flags(k - 1);
        words(k - 1, data);
        SetMode(flags, Flag::TangeantUser);
        SetWord(data, 0, right);
        SetWord(data, 1, next);
        rewrite(k - 1, flags, data);
    }

    // Going backwards means a TCB key sees its predecessor unconverted. In a run of TCB keys just
    // the first, the one after a user key, is changed; going forwards each conversion would
    // trigger the next.
    for (int i = last; i >= 1; --i) {
        if (!IsCubicMode(Flags(i), Flag::TangeantTCB) || !IsCubicUserOrBreak(Flags(i - 1)))
            continue;
        const float tension = Word(i, 0);
        const float continuity = Word(i, 1);
        const float bias = Word(i, 2);
        double o = 0.0;
        if (i == last)
            o = 0.0;
        else if (IsCubicMode(Flags(i + 1), Flag::TangeantTCB))
            o = KeyGetLeftDerivative(i + 1);
        else {
            const double s1 = (Key(i + 1).value - Key(i).value) / SecondsBetween(i, i + 1);
            if (i + 2 <= last) {
                const double s2 = (Key(i + 2).value - Key(i + 1).value) / SecondsBetween(i + 1, i + 2);
                const float a = static_cast<float>((bias + 1.0) * (1.0 - continuity) * s1);
                const float b = static_cast<float>((continuity + 1.0) * (1.0 - bias) * s2);
                // With all three parameters 0 this is the mean of the two slopes: 2 and 4 give 3.
                // Tension scales the sum down, reaching 0 at a tension of 1.
                o = (static_cast<double>(a) + b) * (1.0 - tension) * 0.5;
            } else {
                o = static_cast<float>((1.0 - tension) * (bias + 1.0) * (1.0 - continuity) * s1);
            }
        }
        // Read while the key is still TCB; after the rewrite the words hold slopes instead of the
        // three parameters.
        const float right = KeyGetRightDerivative(i);
        flags = Flags(i);
        words(i, data);
        SetMode(flags, Flag::TangeantUserBreak);
        SetWord(data, 0, right);
        SetWord(data, 1, o);
        rewrite(i, flags, data);
    }
}
