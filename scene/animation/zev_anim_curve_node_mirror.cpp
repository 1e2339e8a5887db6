// The curve node's mirror in the older curve-node model. Channels whose
// first curve is a keyframe curve object lend that object's KFCurve, so
// edits through the mirror land in the very curves of the scene; other
// channels get a KFCurve the mirror owns.

#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_data_type.h"

namespace {

ZevAnimCurveKFCurve* FirstKeyframeCurve(const ZevProperty& channel)
{
    // Only the first curve is looked at: if it is of another class the result is null, even when a
    // keyframe curve follows it.
    return dynamic_cast<ZevAnimCurveKFCurve*>(
        channel.GetSrcObject(ZevCriteria::ObjectType(ZevAnimCurve::ClassId), 0));
}

// The older model's type by transform kind; the kind is the layer type.
const KFCurveNodeType* MirrorType(int transformKind)
{
    switch (transformKind) {
    case ZevAnimCurveNode::eTranslation:
        return KFCurveNodeTypes::Translation;
    case ZevAnimCurveNode::eRotation:
    case ZevAnimCurveNode::eQuaternionRotation:
        return KFCurveNodeTypes::LclRotation;
    case ZevAnimCurveNode::eScaling:
        return KFCurveNodeTypes::Scaling;
    // Covers eOther and any kind outside the enumeration.
    default:
        return KFCurveNodeTypes::Number;
    }
}

} // namespace

// Borrowed from the channel's keyframe curve, or created (and owned).
KFCurve* ZevAnimCurveNode::MirrorCurveOf(int channel, const ZevProperty& property)
{
    ZevAnimCurveKFCurve* keyframes = property.IsValid() ? FirstKeyframeCurve(property) : nullptr;
    KFCurve* curve = keyframes ? keyframes->GetKFCurve() : nullptr;
    // Also taken when the channel's keyframe object holds no KFCurve yet. The ownership bytes must
    // be allocated by then, as GetKFCurveNode does before its first call.
    if (!curve) {
        curve = KFCurve::Create();
        if (curve && channel < mCurveOwnedCount)
            mCurveOwned[channel] = 1;
    }
    // This writes to a borrowed curve as well, so building or refreshing the mirror sets the scene
    // curve's default to the channel's value, narrowed to float.
    if (curve && property.IsValid())
        curve->SetValue(static_cast<float>(property.Get<double>()));
    return curve;
}

KFCurveNode* ZevAnimCurveNode::GetKFCurveNode(bool noCreate)
{
    if (!mKFNode && !noCreate) {
        const KFCurveNodeType* type = MirrorType(mTransformKind);
        mKFNode = KFCurveNode::Create(GetName(), type, mTransformKind);
        // Both rotation kinds share this type. The mode is handed over only at creation, not on a
        // refresh.
        if (mKFNode && type == KFCurveNodeTypes::LclRotation)
            mKFNode->SetQuaternionInterpolation(mQuaternionInterpolation);
    }
    // Comes before the new ownership bytes, because it reads the old ones to decide which curves
    // to take off and then frees them.
    DetachKFCurves();
    if (!mKFNode)
        return nullptr;

    const int count = static_cast<int>(GetChannelsCount());
    // Zeroed, so each channel counts as borrowed until MirrorCurveOf marks it.
    mCurveOwned = static_cast<uint8_t*>(ZevCalloc(count > 0 ? static_cast<size_t>(count) : 1, 1));
    mCurveOwnedCount = mCurveOwned ? count : 0;
    // A single channel puts its curve on the mirror node itself, without a child; DetachKFCurves
    // relies on the same layout.
    if (count == 1) {
        mKFNode->SetCurve(MirrorCurveOf(0, GetChannel(0)), true);
        return mKFNode;
    }
    int index = 0;
    for (ZevProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++index) {
        ZevString name = channel.GetName();
        KFCurveNode* child = KFCurveNode::Create(name.Buffer(), KFCurveNodeTypes::Number);
        if (!child)
            continue;
        child->SetCurve(MirrorCurveOf(index, channel), true);
        mKFNode->AddChild(child);
    }
    return mKFNode;
}

KFCurveNode* ZevAnimCurveNode::GetKeptKFCurveNode()
{
    // GetKFCurveNode would detach and clear an existing mirror, so it is called only when there is
    // none.
    return mKFNode ? mKFNode : GetKFCurveNode(false);
}

void ZevAnimCurveNode::DetachKFCurves()
{
    if (!mKFNode)
        return;
    // The layout is read from the mirror, not from the channel count, which may have changed since
    // it was built. Without children only channel 0 has a holder, the mirror itself.
    const bool hasChildren = mKFNode->GetChildCount() > 0;
    int index = 0;
    for (ZevProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++index) {
        KFCurveNode* holder = hasChildren ? mKFNode->GetChild(index) : (index == 0 ? mKFNode : nullptr);
        if (!holder || !holder->GetCurve())
            continue;
        ZevAnimCurveKFCurve* keyframes = FirstKeyframeCurve(channel);
        // Compared with the channel as it is now, so a curve the mirror created but the channel's
        // keyframe object has since come to hold counts as lent.
        const bool lent = keyframes && keyframes->GetKFCurve() == holder->GetCurve();
        const bool owned = mCurveOwned && index < mCurveOwnedCount && mCurveOwned[index] != 0;
        // Lent or unmarked curves must be off before the clearing below. With ownership bytes 0
        // and 1, the first channel's curve is taken off and the second's stays with the mirror.
        if (lent || !owned)
            holder->SetCurve(nullptr, false);
    }
    ZevFree(mCurveOwned);
    mCurveOwned = nullptr;
    mCurveOwnedCount = 0;
    // Clearing also lets go of the time warp and the layer chain.
    mKFNode->Clear();
}

void ZevAnimCurveNode::ReleaseKFCurveNode()
{
    if (!mKFNode)
        return;
    // Destroying first would leave the scene's own curves attached to the mirror as it goes.
    DetachKFCurves();
    KFCurveNode::Destroy(mKFNode);
    mKFNode = nullptr;
}

void ZevAnimCurveNode::ClearCurveOwnership(int channel)
{
    // With the byte at 0, the next detach takes the curve off instead of leaving it to the mirror.
    // Indexes out of range are ignored.
    if (mCurveOwned && channel >= 0 && channel < mCurveOwnedCount)
        mCurveOwned[channel] = 0;
}

void ZevAnimCurveNode::SyncChannelsFromCurves()
{
    int index = 0;
    for (ZevProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++index) {
        ZevAnimCurveKFCurve* keyframes = FirstKeyframeCurve(channel);
        // The channel's own keyframe curve comes before the mirror's. What is copied is the
        // curve's default value, not its value at some time.
        if (keyframes && keyframes->GetKFCurve()) {
            channel.Set(static_cast<double>(keyframes->GetKFCurve()->GetValue()));
            continue;
        }
        KFCurveNode* child = mKFNode ? mKFNode->GetChild(index) : nullptr;
        if (child && child->GetCurve())
            SetChannelValue(index, child->GetCurve()->GetValue());
    }
}
