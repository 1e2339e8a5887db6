// Questions about all the curves of a curve node at once (key counts, time
// spans, neighbouring key times, plain values) and bulk edits across them.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/kfcurve.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Moves the mask on to a child's own entries, so child i reads entry i as its entry 0 and its
// child j reads entry i + j. Entry 0 therefore governs both a node's own curve and its first
// child. A null mask stays null at each depth instead of turning into an invalid pointer.
const uint8_t* MaskFrom(const uint8_t* mask, int index) { return mask ? mask + index : nullptr; }

// The key found at a time as the removal and range tests see it: the
// nearest key within the tolerance (in key-index units), or the key exactly
// at the time with tolerance 0; -1 when none.
int KeyAtTime(KFCurve& curve, ZevTime time, double tolerance, int* hint)
{
    // KeyFind answers with a fractional key index: 2.25 lies a quarter of the way from key 2 to
    // key 3.
    const double found = curve.KeyFind(time, hint);
    double index = found;
    if (tolerance != 0.0) {
        index = std::round(found);
        // The comparison is strict: an index of 2.25 gives key 2 with tolerance 0.5 but -1 with
        // tolerance 0.25. Writing it as a negated "greater than" also sends a NaN to -1.
        if (!(tolerance > std::fabs(index - found)))
            return -1;
    } else if (found != std::floor(found)) {
        return -1;
    }
    // Callers use the result as an index without further checks, so anything outside the curve's
    // keys, an empty curve included, has to become -1 here.
    return index >= 0.0 && index < curve.KeyGetCount() ? static_cast<int>(index) : -1;
}

} // namespace

// ---- counting

int KFCurveNode::KeyGetCount(bool withLayers) const
{
    int count = mCurve ? mCurve->KeyGetCount() : 0;
    // Children are asked without layers even when withLayers is set. The layer loop below counts
    // each layer's whole tree, so a channel that is also linked to its counterpart in the next
    // layer is not counted twice.
    for (const KFCurveNode* child : mChildren)
        count += child->KeyGetCount(false);
    if (withLayers) {
        for (const KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer)
            count += layer->KeyGetCount(false);
    }
    return count;
}

// Results cover this node and its children, not further layers. Two curves of 3 and 7 keys give 2
// curves, 10 keys, minimum 3 and maximum 7. With no curve at all the minimum stays INT_MAX and the
// maximum INT_MIN, so test curveCount before using them.
void KFCurveNode::KeyGetStatistics(int& curveCount, int& totalKeys, int& minimumKeys, int& maximumKeys) const
{
    curveCount = 0;
    totalKeys = 0;
    minimumKeys = INT_MAX;
    maximumKeys = INT_MIN;
    AddKeyStatistics(curveCount, totalKeys, minimumKeys, maximumKeys);
}

// Adds to the caller's running figures and never resets them; KeyGetStatistics sets the starting
// values. A curve without keys still counts as a curve and pulls the minimum to 0.
void KFCurveNode::AddKeyStatistics(int& curveCount, int& totalKeys, int& minimumKeys, int& maximumKeys) const
{
    if (mCurve) {
        const int keys = mCurve->KeyGetCount();
        ++curveCount;
        totalKeys += keys;
        minimumKeys = std::min(minimumKeys, keys);
        maximumKeys = std::max(maximumKeys, keys);
    }
    for (const KFCurveNode* child : mChildren)
        child->AddKeyStatistics(curveCount, totalKeys, minimumKeys, maximumKeys);
}

// Adds up the keys of the same channel index on this node and on each layer after it, including
// whatever lies below that channel. A layer where GetChild gives null adds nothing.
int KFCurveNode::ChannelKeyCountWithLayers(int channel) const
{
    int count = 0;
    for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (const KFCurveNode* child = node->GetChild(channel))
            count += child->KeyGetCount(false);
    }
    return count;
}

// Sums the change counters of the node's own curve and of the curves below it, leaving out further
// layers. Being a sum, it cannot tell which curve changed.
int KFCurveNode::GetCurveChangeCount() const
{
    int count = mCurve ? mCurve->GetChangeCounter() : 0;
    for (const KFCurveNode* child : mChildren)
        count += child->GetCurveChangeCount();
    return count;
}

// Unlike KeyGetCount, the children follow their own layer chains here as well, so a curve
// reachable both through a layer and through a child's chain adds its counter each time.
int KFCurveNode::GetCurveChangeCountWithLayers() const
{
    int count = mCurve ? mCurve->GetChangeCounter() : 0;
    for (const KFCurveNode* child : mChildren)
        count += child->GetCurveChangeCountWithLayers();
    for (const KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer)
        count += layer->GetCurveChangeCount();
    return count;
}

// ---- time spans

void KFCurveNode::WidenKeySpan(ZevTime& first, ZevTime& last) const
{
    // Only ever widens the span passed in, so the caller must seed first and last. Reaching a
    // curve twice, by a layer and by a child's chain, does no harm because minimum and maximum do
    // not change on repetition.
    for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
        // An empty curve has no key 0 to read. Only the first and last keys are looked at, which
        // relies on keys being kept in time order.
        if (node->mCurve && node->mCurve->KeyGetCount() > 0) {
            first = std::min(first, node->mCurve->KeyGetTime(0));
            last = std::max(last, node->mCurve->KeyGetTime(node->mCurve->KeyGetCount() - 1));
        }
        for (const KFCurveNode* child : node->mChildren)
            child->WidenKeySpan(first, last);
    }
}

// The seeds are deliberately reversed, so with no key anywhere start stays above stop and the
// result is false, leaving those infinities in the outputs. A single key gives start equal to stop
// and true.
bool KFCurveNode::GetAnimationInterval(ZevTime& start, ZevTime& stop) const
{
    start = ZevTime(ZevTime::kInfinite);
    stop = ZevTime(ZevTime::kMinusInfinite);
    WidenKeySpan(start, stop);
    return start <= stop;
}

// Here start and stop are inputs too: 10 to 20 with keys from 15 to 40 becomes 10 to 40. The span
// is gathered in local variables first, so the caller's values stay untouched when there are no
// keys.
bool KFCurveNode::GetKeyInterval(ZevTime& start, ZevTime& stop) const
{
    ZevTime first, last;
    if (!GetAnimationInterval(first, last))
        return false;
    start = std::min(start, first);
    stop = std::max(stop, last);
    return true;
}

// With no key found the answer is minus infinity, the end a first key would not normally have, and
// the recursion below reads it as "none". The same mask applies to each layer visited.
ZevTime KFCurveNode::GetFirstKeyTime(const uint8_t* mask, bool withLayers) const
{
    ZevTime best(ZevTime::kInfinite);
    bool found = false;
    for (const KFCurveNode* node = this; node; node = withLayers ? node->mNextLayer : nullptr) {
        if (node->mCurve && KFCurveNodeTakesPart(mask, 0) && node->mCurve->KeyGetCount() > 0) {
            const ZevTime time = node->mCurve->KeyGetTime(0);
            if (!found || time < best)
                best = time;
            found = true;
        }
        for (int i = 0; i < node->GetChildCount(); ++i) {
            if (!KFCurveNodeTakesPart(mask, i))
                continue;
            const ZevTime time = node->GetChild(i)->GetFirstKeyTime(MaskFrom(mask, i), withLayers);
            // A child without keys answers minus infinity, which would win every minimum if it
            // were not left out here.
            if (time.Get() != ZevTime::kMinusInfinite && (!found || time < best)) {
                best = time;
                found = true;
            }
        }
    }
    return found ? best : ZevTime(ZevTime::kMinusInfinite);
}

// Mirror of GetFirstKeyTime: it reads each curve's last key, keeps the latest, and answers plus
// infinity when there is none.
ZevTime KFCurveNode::GetLastKeyTime(const uint8_t* mask, bool withLayers) const
{
    ZevTime best(ZevTime::kMinusInfinite);
    bool found = false;
    for (const KFCurveNode* node = this; node; node = withLayers ? node->mNextLayer : nullptr) {
        if (node->mCurve && KFCurveNodeTakesPart(mask, 0) && node->mCurve->KeyGetCount() > 0) {
            const ZevTime time = node->mCurve->KeyGetTime(node->mCurve->KeyGetCount() - 1);
            if (!found || time > best)
                best = time;
            found = true;
        }
        for (int i = 0; i < node->GetChildCount(); ++i) {
            if (!KFCurveNodeTakesPart(mask, i))
                continue;
            const ZevTime time = node->GetChild(i)->GetLastKeyTime(MaskFrom(mask, i), withLayers);
            if (time.Get() != ZevTime::kInfinite && (!found || time > best)) {
                best = time;
                found = true;
            }
        }
    }
    return found ? best : ZevTime(ZevTime::kInfinite);
}

// Returns the given time itself when no later key exists, so callers detect the end by comparing
// the result with what they passed in.
ZevTime KFCurveNode::NextKeyTime(ZevTime time, const uint8_t* mask, bool withLayers) const
{
    ZevTime best(ZevTime::kInfinite);
    bool found = false;
    auto consider = [&](ZevTime candidate) {
        // The strict comparison also drops the "none" answers of children and layers, since those
        // equal the time asked about.
        if (candidate > time && (!found || candidate < best)) {
            best = candidate;
            found = true;
        }
    };
    if (mCurve && KFCurveNodeTakesPart(mask, 0) && mCurve->KeyGetCount() > 0) {
        // The small offset steps off a key that lies at the time: index 2 becomes 2.000001 and
        // rounds up to key 3, while 2.4 also gives 3. Without it the search would find the same
        // key again and never advance.
        const double k = std::ceil(mCurve->KeyFind(time) + 1e-6);
        if (k >= 0.0 && k < mCurve->KeyGetCount())
            consider(mCurve->KeyGetTime(static_cast<int>(k)));
    }
    // Children are asked without layers because the call below passes the whole next layer, with
    // its children, through this same method.
    for (int i = 0; i < GetChildCount(); ++i) {
        if (KFCurveNodeTakesPart(mask, i))
            consider(GetChild(i)->NextKeyTime(time, MaskFrom(mask, i), false));
    }
    if (withLayers && mNextLayer)
        consider(mNextLayer->NextKeyTime(time, mask, true));
    return found ? best : time;
}

// Mirror of NextKeyTime, without layers: it returns the given time when no earlier key exists.
ZevTime KFCurveNode::PrevKeyTime(ZevTime time, const uint8_t* mask) const
{
    ZevTime best(ZevTime::kMinusInfinite);
    bool found = false;
    auto consider = [&](ZevTime candidate) {
        if (candidate < time && (!found || candidate > best)) {
            best = candidate;
            found = true;
        }
    };
    if (mCurve && KFCurveNodeTakesPart(mask, 0) && mCurve->KeyGetCount() > 0) {
        // Index 2 becomes 1.999999 and rounds down to key 1, while 2.4 gives key 2.
        const double k = std::floor(mCurve->KeyFind(time) - 1e-6);
        if (k >= 0.0 && k < mCurve->KeyGetCount())
            consider(mCurve->KeyGetTime(static_cast<int>(k)));
    }
    for (int i = 0; i < GetChildCount(); ++i) {
        if (KFCurveNodeTakesPart(mask, i))
            consider(GetChild(i)->PrevKeyTime(time, MaskFrom(mask, i)));
    }
    return found ? best : time;
}

// ---- value arrays

double* KFCurveNode::EvaluateCurves(double* values, ZevTime time, int* hint)
{
    // The pointer moves past each value written and is handed from child to child: own curve
    // first, then the children in order. Three single-curve children fill values[0] to values[2]
    // and the result is values + 3. The buffer needs one slot for each curve in the tree.
    if (mCurve)
        *values++ = mCurve->Evaluate(time, hint);
    for (KFCurveNode* child : mChildren)
        values = child->EvaluateCurves(values, time, hint);
    return values;
}

double* KFCurveNode::GetDefaultValues(double* values) const
{
    if (mCurve)
        *values++ = mCurve->GetValue();
    for (const KFCurveNode* child : mChildren)
        values = child->GetDefaultValues(values);
    return values;
}

// Consumes values in the order GetDefaultValues writes them, so an array from one fits the other.
// Each value is narrowed to float on the way in.
const double* KFCurveNode::SetDefaultValues(const double* values)
{
    if (mCurve)
        mCurve->SetValue(static_cast<float>(*values++));
    for (KFCurveNode* child : mChildren)
        values = child->SetDefaultValues(values);
    return values;
}

// Adds one key at the time to each curve in the tree, reading values in the same order as
// EvaluateCurves; a node without a curve consumes none.
const double* KFCurveNode::KeyAddValues(ZevTime time, const double* values)
{
    if (mCurve) {
        // Cubic, automatic, time-independent, weights 1/3 on both sides.
        KFCurveKeyData key;
        key.time = time;
        key.value = static_cast<float>(*values++);
        mCurve->KeyAdd(time, key);
    }
    for (KFCurveNode* child : mChildren)
        values = child->KeyAddValues(time, values);
    return values;
}

const double* KFCurveNode::SetKeysAtTime(ZevTime time, const double* values, bool euler)
{
    if (mCurve)
        mCurve->KeyAppendFast(time, static_cast<float>(*values++));
    double closest[3];
    // The first three children are treated as one rotation and keyed with the angles
    // MakeEulerClosest leaves in closest, not with the caller's own. Fewer than three children are
    // keyed with the values as given.
    if (euler && GetChildCount() >= 3) {
        std::copy(values, values + 3, closest);
        MakeEulerClosest(closest, values, time);
        for (int k = 0; k < 3; ++k)
            GetChild(k)->SetKeysAtTime(time, closest + k, false);
        // The pointers returned by those three calls run through closest, so values is advanced by
        // hand. This relies on each of the three children holding exactly one curve.
        values += 3;
        for (int k = 3; k < GetChildCount(); ++k)
            values = GetChild(k)->SetKeysAtTime(time, values, false);
        return values;
    }
    for (KFCurveNode* child : mChildren)
        values = child->SetKeysAtTime(time, values, false);
    return values;
}

// ---- edits

bool KFCurveNode::RemoveKeysAt(ZevTime time, const uint8_t* mask, double tolerance)
{
    bool removed = false;
    if (mCurve && KFCurveNodeTakesPart(mask, 0)) {
        const int key = KeyAtTime(*mCurve, time, tolerance, nullptr);
        if (key >= 0)
            removed = mCurve->KeyRemove(key);
    }
    // Each child taking part is visited even after a removal, since the call comes before the flag
    // is set and nothing leaves the loop early. Each curve loses at most one key.
    for (int i = 0; i < GetChildCount(); ++i) {
        if (KFCurveNodeTakesPart(mask, i) && GetChild(i)->RemoveKeysAt(time, MaskFrom(mask, i), tolerance))
            removed = true;
    }
    return removed;
}

bool KFCurveNode::KeyRemoveAt(ZevTime time, const uint8_t* mask, double tolerance)
{
    if (!RemoveKeysAt(time, mask, tolerance))
        return false;
    // For a channel the parent's base layer is reset, covering its sibling channels too. The
    // pointer is used unchecked, so the base layer must be set before this is called.
    KFCurveNode* base = mParent ? mParent->mBaseLayerNode : mBaseLayerNode;
    base->ResetCandidates(0, true);
    return true;
}

// Counts each curve the mask admits in taking, with or without a key at the time, but in inRange
// only when a key is there and its value lies within low and high, both ends included.
void KFCurveNode::CountKeysInRange(ZevTime time, int* hint, const uint8_t* mask, double tolerance, double low,
                                   double high, int& taking, int& inRange)
{
    if (mCurve && KFCurveNodeTakesPart(mask, 0)) {
        ++taking;
        const int key = KeyAtTime(*mCurve, time, tolerance, hint);
        if (key >= 0) {
            const double value = mCurve->KeyGetValue(key);
            if (value >= low && value <= high)
                ++inRange;
        }
    }
    for (int i = 0; i < GetChildCount(); ++i) {
        if (KFCurveNodeTakesPart(mask, i))
            GetChild(i)->CountKeysInRange(time, hint, MaskFrom(mask, i), tolerance, low, high, taking, inRange);
    }
}

int KFCurveNode::KeyValuesInRangeAt(ZevTime time, int* hint, const uint8_t* mask, double tolerance, double low,
                                    double high)
{
    int taking = 0;
    int inRange = 0;
    CountKeysInRange(time, hint, mask, tolerance, low, high, taking, inRange);
    // Answers 2 for all, 1 for some and 0 for none: two of three channels in range give 1. When
    // the mask admits no curve both counts are 0 and the answer is 2, so this test has to come
    // first.
    if (inRange == taking)
        return 2;
    return inRange > 0 ? 1 : 0;
}

void KFCurveNode::KeyRemoveRange(ZevTime start, ZevTime stop)
{
    if (mCurve)
        mCurve->KeyRemoveTimeSpan(start, stop, true);
    for (KFCurveNode* child : mChildren)
        child->KeyRemoveRange(start, stop);
}

// ---- extrapolation and lock

bool KFCurveNode::SetCurveExtrapolation(void (KFCurve::*setter)(int), int value, bool respectLock)
{
    // Acts on the node's own curve only, not on children or layers. False means nothing was set;
    // true does not say whether the value differed from before.
    if (!mCurve || (respectLock && IsLocked()))
        return false;
    // The curve's setters send its change notification with 0x8010.
    (mCurve->*setter)(value);
    return true;
}

// This and the three methods after it differ only in the curve setter they pass to
// SetCurveExtrapolation, so lock handling lives in one place.
bool KFCurveNode::SetPreExtrapolation(int mode, bool respectLock)
{
    return SetCurveExtrapolation(&KFCurve::SetPreExtrapolation, mode, respectLock);
}

bool KFCurveNode::SetPreExtrapolationCount(int count, bool respectLock)
{
    return SetCurveExtrapolation(&KFCurve::SetPreRepetition, count, respectLock);
}

bool KFCurveNode::SetPostExtrapolation(int mode, bool respectLock)
{
    return SetCurveExtrapolation(&KFCurve::SetPostExtrapolation, mode, respectLock);
}

bool KFCurveNode::SetPostExtrapolationCount(int count, bool respectLock)
{
    return SetCurveExtrapolation(&KFCurve::SetPostRepetition, count, respectLock);
}

// Steps the count on this node, its children and its further layers. A channel reached by more
// than one path is stepped more than once, which evens out only if Unlock walks the same tree and
// chain as Lock did.
void KFCurveNode::ChangeLock(int step)
{
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        node->mLockCount = static_cast<uint32_t>(static_cast<int>(node->mLockCount) + step);
        for (KFCurveNode* child : node->mChildren)
            child->ChangeLock(step);
    }
}

// Locks nest: two calls need two Unlock calls to bring the counts back. Calls must be paired,
// because the count is unsigned and stepping down from 0 wraps to 4294967295.
void KFCurveNode::Lock() { ChangeLock(1); }

void KFCurveNode::Unlock() { ChangeLock(-1); }

// ---- shape tests

bool KFCurveNode::IsUniformStepWithFlatTangents(ZevTime step) const
{
    if (mCurve) {
        ZevTime average, smallest, largest;
        mCurve->KeyGetIntervalStatistics(average, smallest, largest);
        // An average equal to the smallest interval means evenly spaced keys, apart from any
        // rounding of the average. Fewer than two keys have no interval to judge.
        if (mCurve->KeyGetCount() >= 2 && average == smallest && step >= smallest) {
            // One matching key is enough, and key 0 is not examined. The tangent mode must equal
            // TangeantAuto exactly, so a mode with further bits does not match.
            for (int i = 1; i < mCurve->KeyGetCount(); ++i) {
                const uint32_t flags = mCurve->KeyGetFlags(i);
                if ((flags & KFCurveKeyFlag::InterpolationMask) == KFCurveKeyFlag::Cubic &&
                    (flags & KFCurveKeyFlag::TangentModeMask) == KFCurveKeyFlag::TangeantAuto &&
                    mCurve->KeyGetDataFloat(i, 0) == 0.0f && mCurve->KeyGetDataFloat(i, 1) == 0.0f)
                    return true;
            }
        }
    }
    for (const KFCurveNode* child : mChildren) {
        if (child->IsUniformStepWithFlatTangents(step))
            return true;
    }
    return false;
}

// Stops at the first key whose interpolation shares no bit with the mask, so a mask of several
// bits accepts a key with any of them. keyCount is meaningful only when the result is true.
bool KFCurveNode::ScanInterpolation(uint32_t mask, int& keyCount) const
{
    if (mCurve) {
        const int count = mCurve->KeyGetCount();
        for (int i = 0; i < count; ++i) {
            if ((mCurve->KeyGetInterpolation(i) & mask) == 0)
                return false;
        }
        keyCount += count;
    }
    for (const KFCurveNode* child : mChildren) {
        if (!child->ScanInterpolation(mask, keyCount))
            return false;
    }
    return true;
}

bool KFCurveNode::HasOnlyInterpolation(uint32_t mask, bool includeLayers) const
{
    int keyCount = 0;
    for (const KFCurveNode* node = this; node; node = includeLayers ? node->mNextLayer : nullptr) {
        if (!node->ScanInterpolation(mask, keyCount))
            return false;
    }
    // Without keys every scan passes trivially; the count turns that case into false.
    return keyCount > 0;
}
