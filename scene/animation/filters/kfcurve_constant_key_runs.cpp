#include "scene/animation/filters/kfcurve_constant_key_runs.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_bracket.h"
#include "scene/core/zev_array.h"

#include <algorithm>
#include <cstdint>

using Flag = KFCurveKeyFlag;

namespace {

// Key i's tangents allow it in a flat stretch (its value aside).
bool KeyHasFlatTangents(const KFCurve& curve, int i, bool autoKeysOnly)
{
    if (curve.KeyGetInterpolation(i) != Flag::Cubic)
        return true;
    if (autoKeysOnly && (curve.KeyGetTangentMode(i) & Flag::TangeantAuto) == 0)
        return false;
    // A NaN fails both tests.
    return curve.KeyGetLeftAuto(i, false) == 0.0f && curve.KeyGetRightAuto(i, false) == 0.0f;
}

// The tangent answers of the last keys asked, while the curve is left
// alone: neighbouring windows share four of their five keys.
class FlatTangentMemo {
public:
    void Clear()
    {
        for (int& index : mIndex)
            index = -1;
    }
    bool Get(const KFCurve& curve, int i, bool autoKeysOnly)
    {
        const int slot = i & (kSlots - 1);
        if (mIndex[slot] != i) {
            mIndex[slot] = i;
            mFlat[slot] = KeyHasFlatTangents(curve, i, autoKeysOnly);
        }
        return mFlat[slot];
    }

private:
    static constexpr int kSlots = 8;
    int mIndex[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool mFlat[kSlots] = {};
};

// Words of a record, kept apart from it: a removal may give the record back.
struct RecordWords {
    uint32_t flags = 0;
    uint32_t data[4] = {};
    bool Match(const KFCurveKeyAttr* attr) const
    {
        return attr && KFCurveWordsEqual(attr->flags, attr->data, flags, data);
    }
};

// Whether every key's record holds the same words (one shared record, or
// equal ones each key holds alone, as keys set one by one get); the words
// in `words` then.
bool UniformRecordWords(const KFCurve& curve, RecordWords& words)
{
    const int count = curve.KeyGetCount();
    const KFCurveKeyAttr* first = count > 0 ? curve.KeyGetAttribute(0) : nullptr;
    if (!first)
        return false;
    words.flags = first->flags;
    std::copy(first->data, first->data + 4, words.data);
    if (curve.KeyGetSharedAttribute() == first)
        return true;
    // Words unequal to themselves (a NaN) never match.
    for (int i = 0; i < count; ++i) {
        if (!words.Match(curve.KeyGetAttribute(i)))
            return false;
    }
    return true;
}

// What the walk reads of the keys. With readKeysOnce the values are read
// into an array at the start and kept in step with the removals; when every
// key holds a record of the same words, of a kind whose tangent answer does
// not depend on the values (not cubic, or cubic automatic), that answer is
// taken once for key 0 and once for the others. Otherwise, and once a
// removal leaves the keys differently than expected, the curve is asked
// each time.
class FlatStretchKeys {
public:
    FlatStretchKeys(const KFCurve& curve, bool autoKeysOnly, bool readKeysOnce)
        : mCurve(curve), mAutoKeysOnly(autoKeysOnly)
    {
        const int count = curve.KeyGetCount();
        if (!readKeysOnce || count == 0 || curve.GetParkedKeyCount() != 0)
            return;
        if (mValues.SetCountForOverwrite(count) && curve.KeyGetValues(0, count, mValues.GetArray()))
            mMirrored = true;
        mShared = UniformRecordWords(curve, mWords);
        const bool valueFree = mShared && (!KFCurveIsCubic(mWords.flags) ||
                                           KFCurveTangentModeOf(mWords.flags) == Flag::TangeantAuto ||
                                           KFCurveTangentModeOf(mWords.flags) == Flag::TangeantAutoBreak);
        if (!valueFree) {
            mShared = false;
            return;
        }
        mFlatFirst = KeyHasFlatTangents(curve, 0, autoKeysOnly);
        mFlatOthers = count < 2 || KeyHasFlatTangents(curve, 1, autoKeysOnly);
    }

    double Value(int i) const
    {
        if (mMirrored && i >= 0 && i < mCurve.KeyGetCount())
            return mValues[i];
        return mCurve.KeyGetValue(i);
    }

    // The array of values when keys first .. last are all in it.
    const float* ValuesOf(int first, int last) const
    {
        return mMirrored && first >= 0 && last < mCurve.KeyGetCount() ? mValues.GetArray() : nullptr;
    }

    bool FlatTangents(int i)
    {
        if (mShared && i >= 0 && i < mCurve.KeyGetCount())
            return i == 0 ? mFlatFirst : mFlatOthers;
        return mMemo.Get(mCurve, i, mAutoKeysOnly);
    }

    // Parking and removals move the keys the remembered answers were for.
    void ClearMemo()
    {
        if (!mShared)
            mMemo.Clear();
    }

    // After the curve's keys first .. last were asked to go, countBefore
    // keys being there before.
    void Removed(int first, int last, int countBefore)
    {
        const int removed = last - first + 1;
        const int count = mCurve.KeyGetCount();
        if (first < 0 || removed <= 0 || count != countBefore - removed) {
            mMirrored = false;
            mShared = false;
            mMemo.Clear();
            return;
        }
        if (mMirrored) {
            float* values = mValues.GetArray();
            for (int i = last + 1; i < countBefore; ++i)
                values[i - removed] = values[i];
        }
        // The removal hands the left tangent of the key after the run to
        // the key now there, which may rewrite its and its neighbour's
        // records.
        for (int i = first - 1; mShared && i <= first + 1; ++i) {
            if (i >= 0 && i < count && !mWords.Match(mCurve.KeyGetAttribute(i)))
                mShared = false;
        }
        if (!mShared)
            mMemo.Clear();
    }

private:
    const KFCurve& mCurve;
    bool mAutoKeysOnly;
    bool mMirrored = false;
    ZevArray<float> mValues;
    // Every key's record holds mWords.
    bool mShared = false;
    RecordWords mWords;
    bool mFlatFirst = false;
    bool mFlatOthers = false;
    FlatTangentMemo mMemo;
};

template <typename Keys>
bool KeyIsInFlatStretch(Keys& keys, int n, int a, int b, double low, double high)
{
    // Values first: they are cheap, and on a moving curve they are what fails.
    const int first = n - 2 < a ? a : n - 2;
    const int last = n + 2 > b ? b : n + 2;
    if (const float* values = keys.ValuesOf(first, last)) {
        for (int i = last; i >= first; --i) {
            const double value = values[i];
            if (!(low <= value && value <= high))
                return false;
        }
    } else {
        for (int i = last; i >= first; --i) {
            const double value = keys.Value(i);
            if (!(low <= value && value <= high))
                return false;
        }
    }
    for (int i = last; i >= first; --i) {
        if (!keys.FlatTangents(i))
            return false;
    }
    return true;
}

// Whether key n is in the stretch when key n + 1 was, with the same band:
// its window adds only key n - 2 to the one already passed.
template <typename Keys>
bool KeyExtendsFlatStretch(Keys& keys, int n, int a, double low, double high)
{
    const int added = n - 2;
    if (added < a)
        return true;
    const double value = keys.Value(added);
    return low <= value && value <= high && keys.FlatTangents(added);
}

// The curve asked for every key, without memory.
struct DirectKeys {
    const KFCurve& curve;
    bool autoKeysOnly;
    double Value(int i) const { return curve.KeyGetValue(i); }
    const float* ValuesOf(int, int) const { return nullptr; }
    bool FlatTangents(int i) const { return KeyHasFlatTangents(curve, i, autoKeysOnly); }
};

} // namespace

bool KFCurveKeyIsInFlatStretch(const KFCurve& curve, int n, int a, int b, double low, double high,
                               bool autoKeysOnly)
{
    DirectKeys keys{curve, autoKeysOnly};
    return KeyIsInFlatStretch(keys, n, a, b, low, high);
}

void KFCurveRemoveConstantKeys(KFCurve& curve, int a, int b, const KFCurveConstantKeyRules& rules)
{
    int n = b;
    int lowest = a;
    if (rules.keepFirstAndLast) {
        n = b - 1;
        lowest = a + 1;
        if (n < 0)
            return;
    }
    // Runs are removed from the end backwards: parking the keys past the
    // window keeps each removal from shifting the rest of the curve. The
    // window never reaches the parked keys, so with readKeysOnce they are
    // parked only when a run is removed, and a curve that loses nothing is
    // never moved.
    auto keyCount = [&]() { return curve.KeyGetCount() + curve.GetParkedKeyCount(); };
    auto parkFrom = [&](int keep) {
        if (curve.KeyGetCount() > keep)
            curve.ParkKeysFrom(keep);
    };
    KFCurveBracket bracket(curve);
    FlatStretchKeys keys(curve, rules.autoKeysOnly, rules.readKeysOnce);
    while (n >= lowest) {
        const int start = n;
        if (!rules.readKeysOnce)
            parkFrom(start + 4);
        keys.ClearMemo();
        const double v = keys.Value(n);
        double low = v - rules.tolerance;
        double high = v + rules.tolerance;
        if (rules.singlePrecisionBand) {
            low = static_cast<float>(low);
            high = static_cast<float>(high);
        }
        int run = 0;
        int e = n;
        while (true) {
            // Nothing changes the keys while a run grows.
            const bool flat = run == 0 ? KeyIsInFlatStretch(keys, n, a, b, low, high)
                                       : KeyExtendsFlatStretch(keys, n, a, low, high);
            if (flat) {
                ++run;
                e = n;
                --n;
                if (n >= lowest)
                    continue;
            } else {
                --n;
            }
            break;
        }
        if (run == 0)
            continue;
        if (run != keyCount() && rules.readKeysOnce)
            parkFrom(start + 4);
        const int countBefore = curve.KeyGetCount();
        if (run != keyCount()) {
            curve.KeyRemoveRange(e, e + run - 1);
            keys.Removed(e, e + run - 1, countBefore);
        } else if (rules.keepOneKey) {
            curve.KeyRemoveRange(a + 1, b);
            keys.Removed(a + 1, b, countBefore);
        } else {
            const float first = curve.KeyGetValue(0);
            curve.KeyClear();
            keys.Removed(0, countBefore - 1, countBefore);
            if (rules.firstValueBecomesDefault)
                curve.SetValue(first);
        }
        b -= run;
    }
    curve.UnparkKeys();
}
