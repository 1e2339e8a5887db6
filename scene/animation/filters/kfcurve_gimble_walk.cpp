/*
 * Rewrites the keys of three Euler curves, optionally with a fourth beside them, so that
 * neighbouring triples stay close and the rotation between them takes the short way. Apply calls
 * Run, which goes through the keys in time order and appends to fresh result curves through
 * GimbleResults. KFCurveReplaceRotationKeys then puts those keys into the inputs, and the result
 * curves are destroyed. What carries over from key to key is the last written triple and its time.
 * Synchronising, when asked for, adds keys to the input curves themselves before any result curve
 * exists.
 */
#include "scene/animation/filters/kfcurve_gimble_walk.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_key_synchronization.h"
#include "scene/animation/filters/kfcurve_rotation_node_loan.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <cmath>

namespace {

// No root is taken because kThreshold is itself a square: (0, 0, 0) to (5, 5, 5) gives 25 + 25 +
// 25 = 75, which already counts as far apart.
double SquaredEulerDistance(const ZevVector4& a, const ZevVector4& b)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

double SecondsOf(ZevTime time) { return static_cast<double>(time.Get()) / static_cast<double>(ZevTime::kTicksPerSecond); }

ZevAffineMatrix EulerMatrix(const ZevRotationOrder& order, const ZevVector4& angles)
{
    ZevAffineMatrix matrix;
    order.V2M(matrix, angles);
    return matrix;
}

// The result curves of one walk: keys appended in time order.
class GimbleResults {
public:
    GimbleResults(KFCurve* const* inputs, int count, KFCurve** results, int reserve)
        : mInputs(inputs), mCount(count), mResults(results), mCapacity(reserve)
    {
        for (int c = 0; c < count; ++c) {
            results[c] = KFCurve::Create();
            if (!results[c])
                continue;
            results[c]->CopyFrom(*inputs[c], false);
            results[c]->ResizeKeyBuffer(reserve, false);
        }
    }

    // Must hold before CopyKey or WriteKey, which use the result pointers unchecked. Curves that
    // were made stay in results for the caller to destroy.
    bool Made() const
    {
        for (int c = 0; c < mCount; ++c) {
            if (!mResults[c])
                return false;
        }
        return true;
    }

    // Does not check the capacity: Run calls it once, before any WriteKey, with room reserved for
    // at least one key.
    void CopyKey(int index)
    {
        for (int c = 0; c < mCount; ++c)
            mResults[c]->KeyAppendFrom(mInputs[c]->KeyGetTime(index), *mInputs[c], index);
        ++mWritten;
    }

    // Cubic with automatic tangents; a fourth curve keeps its own value.
    void WriteKey(ZevTime time, const ZevVector4& angles)
    {
        // With room for 2 keys at first, the third write finds mWritten at 2 and grows the buffers
        // to 252.
        if (mWritten >= mCapacity) {
            mCapacity += KFCurveGimbleWalk::kKeyBufferGrowth;
            for (int c = 0; c < mCount; ++c)
                mResults[c]->ResizeKeyBuffer(mCapacity, false);
        }
        for (int c = 0; c < mCount; ++c) {
            const float value = c < 3 ? static_cast<float>(angles[c]) : mInputs[c]->Evaluate(time, &mHint);
            mResults[c]->KeyAppendFast(time, value);
        }
        ++mWritten;
    }

private:
    KFCurve* const* mInputs;
    int mCount;
    KFCurve** mResults;
    int mCapacity;
    int mWritten = 0;
    int mHint = 0;
};

// Pairs the keys by index, not by time, so the triple is one pose of the node only where the three
// curves share their key times.
ZevVector4 KeyTriple(KFCurve* const* curves, int index)
{
    return ZevVector4(curves[0]->KeyGetValue(index), curves[1]->KeyGetValue(index), curves[2]->KeyGetValue(index));
}

} // namespace

bool KFCurveGimbleWalk::Run(KFCurve* const* curves, int count, KFCurve** results) const
{
    KFCurve* x = curves[0];
    const int n = x->KeyGetCount();
    if (n == 0)
        return false;
    if (synchronizeFirst && KFCurveCompareKeyTimes(curves, count) != KFCurveKeySync::Synchronized)
        KFCurveSynchronizeKeys(curves, count, start, stop);

    // The start key is the key at or before the span's start; the stop key
    // is at or before (or after) its stop.
    int first = std::max(static_cast<int>(x->KeyFind(std::max(start, x->KeyGetTime(0)))), 0);
    const ZevTime last = std::min(stop, x->KeyGetTime(x->KeyGetCount() - 1));
    const double lastIndex = x->KeyFind(last);
    // KeyFind gives a fractional index between two keys: for 2.6, ceil picks key 3 and the plain
    // conversion key 2. The cap keeps the result a valid index.
    const int stopKey = std::min(static_cast<int>(stopKeyAtOrAfter ? std::ceil(lastIndex) : lastIndex),
                                 x->KeyGetCount() - 1);
    // Unsynchronised curves are walked as far as all of them have keys.
    int available = x->KeyGetCount();
    for (int c = 1; c < count; ++c)
        available = std::min(available, curves[c]->KeyGetCount());
    if (first >= available)
        return false;

    GimbleResults out(curves, count, results, n);
    if (!out.Made())
        return false;
    const ZevRotationOrder order(rotationOrder);
    // The start key goes over unchanged and becomes the reference from which all later triples are
    // resolved.
    out.CopyKey(first);
    ZevVector4 previous = KeyTriple(curves, first);
    double previousTime = SecondsOf(x->KeyGetTime(first));

    for (int f = first + 1; (f <= stopKey || f < n) && f < available; ++f) {
        ZevVector4 current = KeyTriple(curves, f);
        const double t = SecondsOf(x->KeyGetTime(f));
        // V2VRef may rewrite current as other angles, but they describe the same rotation, so this
        // one matrix stays the goal of every step towards key f.
        const ZevAffineMatrix target = EulerMatrix(order, current);
        order.V2VRef(current, current, previous);
        // Each pass inserts one key and moves previous onto it, until the rest of the way to key f
        // is short in angle or in time. The time test ends the loop even where the angles keep
        // jumping.
        while (SquaredEulerDistance(current, previous) >= kThreshold && t - previousTime >= kShortestStep) {
            const ZevAffineMatrix from = EulerMatrix(order, previous);
            // The rotation still to go, seen from previous; multiplying from by a part of it gives
            // a pose on the way. q and -q are the same rotation, but only the one with q[3] >= 0
            // blends with the identity along the shorter arc.
            ZevQuaternion q = (from.Inverse() * target).GetQuaternionOnly();
            // The short way round.
            if (q[3] < 0.0)
                q = -q;
            // The share of the way to go, halved until the step is short enough. For 40 degrees
            // about one axis, 0.5, 0.25 and 0.125 give steps of about 20, 10 and 5 degrees, with
            // squares near 400, 100 and 25; the last is below 75, so the key lands an eighth of
            // the way, in angle and in time.
            double g = 0.5;
            ZevVector4 inserted;
            double insertedTime = 0.0;
            while (true) {
                ZevAffineMatrix partial;
                partial.SetQuaternionOnly(ZevQuaternion(g * q[0], g * q[1], g * q[2], g * q[3] + (1.0 - g)));
                ZevVector4 angles;
                order.M2V(angles, from * partial);
                order.V2VRef(inserted, angles, previous);
                insertedTime = (1.0 - g) * previousTime + g * t;
                if (!(SquaredEulerDistance(inserted, previous) >= kThreshold &&
                      insertedTime - previousTime >= kShortestStep))
                    break;
                g *= 0.5;
            }
            ZevTime at;
            at.SetSeconds(insertedTime);
            out.WriteKey(at, inserted);
            previous = inserted;
            previousTime = insertedTime;
            // The reference has moved, so the closest equivalent of key f must be found again
            // before the loop measures the distance.
            order.V2VRef(current, current, previous);
        }
        out.WriteKey(x->KeyGetTime(f), current);
        previous = current;
        previousTime = t;
    }
    return true;
}

bool KFCurveGimbleWalk::Apply(KFCurve* const* curves, int count, int layerType) const
{
    // Run can return before it fills these, so null marks a slot with nothing to destroy.
    KFCurve* results[4] = {nullptr, nullptr, nullptr, nullptr};
    if (count < 3 || count > 4)
        return false;
    const bool walked = Run(curves, count, results);
    if (walked)
        KFCurveReplaceRotationKeys(curves, results, count, layerType, rotationOrder, start, stop);
    for (KFCurve* result : results) {
        if (result)
            result->Destroy();
    }
    return walked;
}

void KFCurveReplaceRotationKeys(KFCurve* const* targets, KFCurve* const* sources, int count, int layerType,
                                int rotationOrder, ZevTime start, ZevTime stop)
{
    const bool euler = layerType == KFCurveNodeLayerType::EulerRotation && count == 3;
    const bool quaternion = layerType == KFCurveNodeLayerType::Quaternion && count == 4;
    if (!euler && !quaternion) {
        for (int c = 0; c < count; ++c)
            targets[c]->Replace(*sources[c], start, stop, false, true, ZevTime(0));
        return;
    }
    // The curve node's replacement knows the rotation rules: lend it the
    // curves on two temporary rotation nodes.
    KFCurveRotationNodeLoan target(targets, rotationOrder, count, layerType);
    KFCurveRotationNodeLoan source(sources, rotationOrder, count, layerType);
    // The nodes hold the very curves passed in, so replacing keys on the target node edits the
    // caller's curves. Both loans end on return, before Apply destroys the result curves.
    if (target.Get() && source.Get())
        target.Get()->ReplaceKeys(*source.Get(), start, stop, false, true, ZevTime(0));
}
