/*
 * Rewrites rotation keys one X, Y, Z triple at a time, each taken relative to a reference that
 * moves along the curves. Over all time the curves are changed in place. For a narrower span the
 * work is done on a copy of the node, and the keys in the span are then put back in one step. Key
 * times are synchronised first, because a triple is read from three curves with one index.
 */
#include "scene/animation/filters/kfcurve_filter_unroll.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_key_synchronization.h"
#include "scene/animation/filters/kfcurve_rotation_node_loan.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_bracket.h"
#include "scene/animation/kfcurve_unroll_defaults.h"
#include "scene/animation/zev_anim_curve_filter_unroll.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_vector.h"

#include <algorithm>
#include <cmath>

namespace {

// Destroys the copied node on every way out of UnrollKeys, early failures included.
struct UnrollNodeDestroyer {
    KFCurveNode* node;
    ~UnrollNodeDestroyer() { KFCurveNode::Destroy(node); }
};

} // namespace

KFCurveFilterUnroll::KFCurveFilterUnroll() : KFCurveFilter("Unroll Filter")
{
    Reset();
}

void KFCurveFilterUnroll::Reset()
{
    KFCurveFilter::Reset();
    mQuality = KFCurveGetUnrollPathThreshold();
    mTestForPath = KFCurveGetUnrollTestPath();
    mRotationOrder = 0;
}

double KFCurveFilterUnroll::GetPathCost(const ZevVector4& a, const ZevVector4& b) const
{
    // One measure for both unroll filters.
    return ZevAnimCurveFilterUnroll().PathQuality(a, b);
}

bool KFCurveFilterUnroll::Apply(KFCurve*)
{
    return Fail("Works only on rotation CurveNodes");
}

bool KFCurveFilterUnroll::Apply(KFCurve** curves, int count)
{
    GetStatus().Clear();
    if (!curves || count != 3 || !curves[0] || !curves[1] || !curves[2])
        return Fail("Works only on rotation CurveNodes");
    // Over all time a lent node would only hold the curves while they are
    // unrolled in place: none is made.
    if (mStart.IsMinusInfinite() && mStop.IsInfinite()) {
        if (curves[0]->KeyGetCount() + curves[1]->KeyGetCount() + curves[2]->KeyGetCount() == 0)
            return Fail("No key to be filtered");
        // A null node is allowed here because UnrollKeys uses its node only when the span is not
        // all time.
        return UnrollKeys(curves, nullptr);
    }
    // Bare curves carry no rotation order, so the filter's own goes into the lent node, and the
    // node form reads it back from there.
    KFCurveRotationNodeLoan loan(curves, mRotationOrder);
    return loan.Get() ? Apply(loan.Get(), true) : Fail("Works only on rotation CurveNodes");
}

bool KFCurveFilterUnroll::Apply(KFCurveNode* node, bool)
{
    GetStatus().Clear();
    if (!node || node->GetLayerType() != KFCurveNodeLayerType::EulerRotation)
        return Fail("Works only on rotation CurveNodes");
    // A named axis child without a curve is refused. A name that is not found passes here, since
    // Unroll takes the children by position.
    for (const char* axis : {"X", "Y", "Z"}) {
        const KFCurveNode* child = node->GetChild(node->FindChildIndexByName(axis));
        if (child && !child->GetCurve())
            return Fail("Works only on rotation CurveNodes");
    }
    mRotationOrder = node->GetRotationOrder();
    return Unroll(*node);
}

bool KFCurveFilterUnroll::Unroll(KFCurveNode& node)
{
    if (node.GetChildCount() != 3 || node.GetLayerType() != KFCurveNodeLayerType::EulerRotation)
        return Fail("Works only on rotation CurveNodes");
    KFCurve* curves[3];
    for (int axis = 0; axis < 3; ++axis) {
        curves[axis] = node.GetChild(axis)->GetCurve();
        if (!curves[axis])
            return Fail("Works only on rotation CurveNodes");
    }
    if (node.KeyGetCount(false) == 0)
        return Fail("No key to be filtered");
    return UnrollKeys(curves, &node);
}

bool KFCurveFilterUnroll::UnrollKeys(KFCurve* const* curves, KFCurveNode* node)
{
    ZevTime first(ZevTime::kInfinite);
    ZevTime last(ZevTime::kMinusInfinite);
    for (int axis = 0; axis < 3; ++axis) {
        const KFCurve* curve = curves[axis];
        if (curve->KeyGetCount() == 0)
            continue;
        first = std::min(first, curve->KeyGetTime(0));
        last = std::max(last, curve->KeyGetTime(curve->KeyGetCount() - 1));
    }
    const ZevTime spanStart = std::max(mStart, first);
    const ZevTime spanStop = std::min(mStop, last);

    // Over all time the copy would replace every key of the node: work on
    // the node itself. A single key time changes nothing.
    const bool allTime = mStart.IsMinusInfinite() && mStop.IsInfinite();
    if (allTime && first == last)
        return true;
    // For a limited span, a failure after this point leaves the node as it was, because
    // synchronising and unrolling touch only the copy.
    UnrollNodeDestroyer copy{allTime ? nullptr : node->CloneInstance(false)};
    KFCurve* work[3];
    for (int axis = 0; axis < 3; ++axis)
        work[axis] = allTime ? curves[axis] : copy.node->GetChild(axis)->GetCurve();
    if (!work[0] || !work[1] || !work[2])
        return Fail("No key to be filtered");
    if (KFCurveCompareKeyTimes(work, 3) != KFCurveKeySync::Synchronized)
        KFCurveSynchronizeKeys(work, 3, mStart, mStop);

    const int from = work[0]->KeyGetCount() > 0 ? static_cast<int>(work[0]->KeyFind(spanStart)) : -1;
    const int to = work[0]->KeyGetCount() > 0 ? static_cast<int>(work[0]->KeyFind(spanStop)) : -1;
    if (from == -1)
        return Fail("No key to be filtered");
    // Unsynchronised keys outside the span are walked as far as all three
    // curves have keys.
    const int end = std::min({to, work[0]->KeyGetCount() - 1, work[1]->KeyGetCount() - 1,
                              work[2]->KeyGetCount() - 1});
    auto triple = [&](int i) {
        return ZevVector4(work[0]->KeyGetValue(i), work[1]->KeyGetValue(i), work[2]->KeyGetValue(i));
    };
    const ZevRotationOrder order(mRotationOrder);
    ZevVector4 previous(0.0, 0.0, 0.0);
    // A span starting at key 0 unrolls that key against 0, 0, 0. A later start uses its own first
    // triple as the reference, so the keys before it have no say.
    if (from > 0 && from <= end && ZevIsFinite3(triple(from)))
        previous = triple(from);
    // Declared after the copy, so they are destroyed before it and do not outlive the curves they
    // bracket.
    KFCurveBracket bracketX(*work[0]);
    KFCurveBracket bracketY(*work[1]);
    KFCurveBracket bracketZ(*work[2]);
    for (int i = from; i <= end; ++i) {
        const ZevVector4 current = triple(i);
        // A key that is not finite would make every later key NaN.
        if (!ZevIsFinite3(current))
            continue;
        ZevVector4 unrolled;
        order.V2VRef(unrolled, current, previous);
        for (int axis = 0; axis < 3; ++axis)
            work[axis]->KeySetValueRaw(i, static_cast<float>(unrolled[axis]));
        // The key is written either way; only the reference depends on the path test. With a
        // threshold of 0.25, a cost of 0.1 leaves the next key measured from the older reference,
        // and 0.3 moves the reference to this key.
        if (!mTestForPath || GetPathCost(previous, unrolled) >= mQuality)
            previous = unrolled;
    }
    // When a limited span starts and stops on the same key, the copy is dropped and the node keeps
    // its keys as they were.
    if (from == to || allTime)
        return true;
    node->ReplaceKeys(*copy.node, mStart, mStop, false, true, ZevTime(0));
    return true;
}
