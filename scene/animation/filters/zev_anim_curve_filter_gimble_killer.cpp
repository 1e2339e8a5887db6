/*
 * Applies the shared gimbal walk to the curves of a rotation node or to a plain array of curves.
 * The node form checks the node through CheckNode, stores its rotation order and layer type in the
 * filter, and hands its curves to the array form, which sets up a KFCurveGimbleWalk on the
 * KFCurves behind them. A caller of the array form must have the order and layer type set
 * beforehand. The forms for a single curve, an object or a stack do nothing and return false.
 */
#include "scene/animation/filters/zev_anim_curve_filter_gimble_killer.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_gimble_walk.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_status.h"

#include <new>

// Placement new on ZevMalloc memory: the destructor must therefore run ~ZevRotationOrder by hand
// and then call ZevFree; a plain delete would not match.
ZevAnimCurveFilterGimbleKiller::ZevAnimCurveFilterGimbleKiller()
    : mRotationOrder(new (ZevMalloc(sizeof(ZevRotationOrder))) ZevRotationOrder(0))
{
}

ZevAnimCurveFilterGimbleKiller::~ZevAnimCurveFilterGimbleKiller()
{
    mRotationOrder->~ZevRotationOrder();
    ZevFree(mRotationOrder);
}

const char* ZevAnimCurveFilterGimbleKiller::GetName() const
{
    return "Gimble Killer";
}

void ZevAnimCurveFilterGimbleKiller::SetRotationOrder(int order)
{
    mRotationOrder->SetOrder(order);
}

void ZevAnimCurveFilterGimbleKiller::Reset()
{
    ZevAnimCurveFilter::Reset();
    // Layer type 0 makes the array form expect three curves and replace their keys curve by curve,
    // without the rotation rules. The rotation order is not reset here.
    mLayerType = 0;
    mSynchronizeFirst = true;
}

bool ZevAnimCurveFilterGimbleKiller::NeedApply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterGimbleKiller::NeedApply(ZevAnimCurve**, int count, ZevStatus*)
{
    return count == 3;
}

bool ZevAnimCurveFilterGimbleKiller::NeedApply(ZevObject*, ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterGimbleKiller::NeedApply(ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterGimbleKiller::Apply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterGimbleKiller::Apply(ZevObject*, ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterGimbleKiller::Apply(ZevAnimStack*, ZevStatus*)
{
    return false;
}

// Fills curves, layerType and order for the caller; they are complete only when it returns true.
// curves needs room for four entries.
bool ZevAnimCurveFilterGimbleKiller::CheckNode(ZevAnimCurveNode* node, ZevStatus* status, ZevAnimCurve** curves,
                                               int& count, int& layerType, int& order)
{
    if (status)
        status->Clear();
    if (!node || !node->IsAnimated(false))
        return Fail(status, "Not all channels are animated");
    KFCurveNode* older = node->GetKFCurveNode();
    if (!older)
        return Fail(status, "Not a Rotation node");
    layerType = older->GetLayerType();
    order = older->GetRotationOrder();
    // Pairs with GetKFCurveNode, so what is needed from the older node is read before this call
    // and older is not used after it.
    node->ReleaseKFCurveNode();
    if (layerType != KFCurveNodeLayerType::EulerRotation && layerType != KFCurveNodeLayerType::Quaternion)
        return Fail(status, "Not a Rotation node");
    count = 0;
    const unsigned int channels = node->GetChannelsCount();
    for (unsigned int c = 0; c < channels; ++c) {
        // Counting goes on past four while storing stops, so a node with five curves ends with
        // count 5 and is refused without writing beyond the array.
        if (ZevAnimCurve* curve = node->GetCurve(c, 0)) {
            if (count < 4)
                curves[count] = curve;
            ++count;
        }
    }
    const int wanted = layerType == KFCurveNodeLayerType::Quaternion ? 4 : 3;
    if (count != wanted)
        return Fail(status, "Not enough animation curves");
    return true;
}

// Runs the same check as Apply but leaves the filter's order and layer type alone.
bool ZevAnimCurveFilterGimbleKiller::NeedApply(ZevAnimCurveNode* node, ZevStatus* status)
{
    ZevAnimCurve* curves[4];
    int count = 0, layerType = 0, order = 0;
    return CheckNode(node, status, curves, count, layerType, order);
}

bool ZevAnimCurveFilterGimbleKiller::Apply(ZevAnimCurveNode* node, ZevStatus* status)
{
    ZevAnimCurve* curves[4];
    int count = 0, layerType = 0, order = 0;
    if (!CheckNode(node, status, curves, count, layerType, order))
        return false;
    // Both must be set before the array form runs, which reads them from the filter. They stay set
    // afterwards and also govern later calls with a bare array.
    SetRotationOrder(order);
    mLayerType = layerType;
    return Apply(curves, count, status);
}

bool ZevAnimCurveFilterGimbleKiller::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (status)
        status->Clear();
    const int wanted = mLayerType == KFCurveNodeLayerType::Quaternion ? 4 : 3;
    if (!curves || count != wanted)
        return Fail(status, "Not enough animation curves");
    KFCurve* inputs[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int c = 0; c < count; ++c) {
        // A null entry and a curve without a KFCurve are refused alike, before any key is changed.
        inputs[c] = curves[c] ? curves[c]->GetKFCurve() : nullptr;
        if (!inputs[c])
            return Fail(status, "Not enough animation curves");
    }
    if (inputs[0]->KeyGetCount() == 0)
        return Fail(status, "No keys");
    KFCurveGimbleWalk walk;
    walk.start = mStart;
    walk.stop = mStop;
    walk.rotationOrder = mRotationOrder->GetOrder();
    walk.synchronizeFirst = mSynchronizeFirst;
    // With the stop between keys 2 and 3, key 3 becomes the stop key, so the interval around the
    // stop is walked too.
    walk.stopKeyAtOrAfter = true;
    return walk.Apply(inputs, count, mLayerType) || Fail(status, "No keys");
}
