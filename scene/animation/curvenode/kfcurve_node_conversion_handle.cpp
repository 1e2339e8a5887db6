// The handle on an older curve node and the reference to either curve model.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_conversion.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"

// Two thin wrappers hold a bare pointer and turn a null one into an empty result, so calls can be
// chained without a test after each. A node handle forwards to KFCurveNode and wraps the nodes it
// gets back in further handles. A curve reference keeps one untyped pointer and a flag, and that
// flag decides which class a call casts the pointer to. The functions at the end pass straight on
// to KFCurve.
const char* KFCurveNodeHandle::GetUserName() const { return mNode ? mNode->GetUserName() : nullptr; }

KFCurveNodeHandle KFCurveNodeHandle::GetTimeWarp() const
{
    return KFCurveNodeHandle(mNode ? mNode->GetTimeWarp() : nullptr);
}

KFCurveNodeHandle KFCurveNodeHandle::FindLayer(int layerId) const
{
    return KFCurveNodeHandle(mNode ? mNode->FindLayerIfEnabled(layerId) : nullptr);
}

int KFCurveNodeHandle::GetChildCount() const { return mNode ? mNode->GetChildCount() : 0; }

KFCurveNodeHandle KFCurveNodeHandle::GetChild(int index) const
{
    // The casts let one comparison reject both ends: with 3 children, index -1 becomes 4294967295
    // and fails just as index 3 does.
    if (!mNode || static_cast<unsigned>(index) >= static_cast<unsigned>(mNode->GetChildCount()))
        return KFCurveNodeHandle();
    return KFCurveNodeHandle(mNode->GetChild(index));
}

KFCurveNodeHandle KFCurveNodeHandle::FindChild(const char* name) const
{
    return KFCurveNodeHandle(mNode && name ? mNode->FindChild(name) : nullptr);
}

KFCurve* KFCurveNodeHandle::GetCurve(int channel) const
{
    if (!mNode)
        return nullptr;
    // Channel -1 means the node's own curve, 0 and up the curve of the child at that index.
    // Another negative number such as -2 reaches GetChild, which gives an empty handle and so a
    // null curve.
    if (channel == -1)
        return mNode->GetCurve();
    KFCurveNodeHandle child = GetChild(channel);
    return child.mNode ? child.mNode->GetCurve() : nullptr;
}

void KFCurveNodeHandle::SetCurve(KFCurve* curve, int channel)
{
    // A channel with no child gives a null target here, and the call then changes nothing.
    KFCurveNode* target = channel == -1 ? mNode : GetChild(channel).mNode;
    if (target)
        target->SetCurve(curve, false);
}

KFCurveNodeHandle KFCurveNodeHandle::CreateNode(const char* name)
{
    return KFCurveNodeHandle(KFCurveNode::Create(name ? name : "", nullptr, 0, 0));
}

KFCurveNodeHandle KFCurveNodeHandle::RetrieveRoot(ZevFieldFile* file)
{
    return KFCurveNodeHandle(file ? KFCurveNode::ZevRetrieveRoot(file, false, false) : nullptr);
}

KFCurveNodeHandle KFCurveNodeHandle::RetrieveChild(ZevFieldFile* file, KFCurveNodeHandle parent, bool onlyDefaults)
{
    if (!file)
        return KFCurveNodeHandle();
    // An empty parent goes on as null, which makes ZevRetrieveChild build a new root from the next
    // "Channel" field instead of looking for a matching child. With a parent, the fixed true lets
    // it add a child for an unknown name, unless the parent has a curve of its own.
    return KFCurveNodeHandle(KFCurveNode::ZevRetrieveChild(file, parent.mNode, onlyDefaults, true, false));
}

bool KFCurveNodeHandle::Retrieve(ZevFieldFile* file)
{
    // The field must already be open, since ZevRetrieve starts at its block. Missing children are
    // not created: a "Channel" field that matches no existing child is skipped.
    return file && mNode && mNode->ZevRetrieve(file, false, false, false);
}

bool KFCurveNodeHandle::Store(ZevFieldFile* file)
{
    return file && mNode && mNode->ZevStore(file, false, true, true, "Channel", true, 4005);
}

KFCurveNodeHandle KFCurveNodeHandle::MakeTimeWarp(ZevObject* animCurve, const char* defaultName)
{
    // The class test has to come before the static_cast below, which checks nothing at run time.
    if (!animCurve || !animCurve->GetClassId().Is(ZevAnimCurveKFCurve::ClassId))
        return KFCurveNodeHandle();
    ZevAnimCurveKFCurve* curve = static_cast<ZevAnimCurveKFCurve*>(animCurve);
    const char* name = curve->GetName();
    KFCurveNode* node = KFCurveNode::Create("", KFCurveNodeTypes::TimeWarp);
    // The curve's own name wins, then defaultName, then "". A curve with an empty name and the
    // default "Warp" gives "Warp".
    node->SetUserName(name && name[0] ? name : (defaultName ? defaultName : ""));
    node->SetCurve(curve->GetKFCurve(), false);
    node->AddLink();
    return KFCurveNodeHandle(node);
}

KFCurveNodeHandle KFCurveNodeHandle::FromAnimCurveNode(ZevAnimCurveNode* curveNode)
{
    return KFCurveNodeHandle(curveNode ? curveNode->GetKeptKFCurveNode() : nullptr);
}

void KFCurveNodeHandle::Destroy()
{
    if (!mNode)
        return;
    // A node without children lets go of its curve before it is destroyed; one with children is
    // handed over as it is.
    if (mNode->GetChildCount() == 0)
        mNode->SetCurve(nullptr, false);
    KFCurveNode::Destroy(mNode);
    // This clears only the handle the call was made on. Other handles to the same node still hold
    // the old pointer and must not be used.
    mNode = nullptr;
}

void ReleaseAnimCurveNodeKFCurveNode(ZevAnimCurveNode* curveNode)
{
    if (curveNode)
        curveNode->ReleaseKFCurveNode();
}

KFCurveNode* KFCurveNode::CreateTimeWarpNode(ZevObject* animCurve, const char* name)
{
    return KFCurveNodeHandle::MakeTimeWarp(animCurve, name).Get();
}

// ---- AnimCurveRef

AnimCurveRef AnimCurveRef::FromKFCurve(KFCurve* keys)
{
    AnimCurveRef reference;
    reference.curve = keys;
    return reference;
}

AnimCurveRef AnimCurveRef::FromObject(ZevObject* object)
{
    AnimCurveRef reference;
    if (object && object->GetClassId().Is(ZevAnimCurveKFCurve::ClassId)) {
        // The pointer is stored as a ZevAnimCurve* because AnimCurve() casts the untyped field
        // back to exactly that type. An object of another class leaves the reference empty.
        reference.curve = static_cast<ZevAnimCurve*>(object);
        reference.isAnimCurve = true;
    }
    return reference;
}

ZevAnimCurve* AnimCurveRef::AnimCurve() const
{
    return isAnimCurve ? static_cast<ZevAnimCurve*>(curve) : nullptr;
}

KFCurve* AnimCurveRef::GetKFCurve() const
{
    if (!curve)
        return nullptr;
    return isAnimCurve ? AnimCurve()->GetKFCurve() : static_cast<KFCurve*>(curve);
}

void AnimCurveRef::SetKFCurve(KFCurve* keys)
{
    // The downcast rests on the class test in FromObject. A reference to a plain KFCurve is left
    // alone, as it has no animation curve whose keys could be swapped.
    if (curve && isAnimCurve)
        static_cast<ZevAnimCurveKFCurve*>(AnimCurve())->SetKFCurve(keys);
}

float AnimCurveRef::GetDefaultValue() const
{
    KFCurve* keys = GetKFCurve();
    return keys ? keys->GetValue() : 0.0f;
}

void AnimCurveRef::SetDefaultValue(float value)
{
    if (KFCurve* keys = GetKFCurve())
        keys->SetValue(value);
}

int AnimCurveRef::GetKeyCount() const
{
    if (!curve)
        return 0;
    return isAnimCurve ? AnimCurve()->KeyGetCount() : static_cast<KFCurve*>(curve)->KeyGetCount();
}

int AnimCurveRef::GetPreExtrapolation() const
{
    if (!curve)
        return KFCurveExtrapolation::Constant;
    // GetKFCurve() cannot be null in the second branch: the pointer was tested above and, with the
    // flag off, is returned as it stands.
    return isAnimCurve ? AnimCurve()->GetPreExtrapolationType() : GetKFCurve()->GetPreExtrapolation();
}

int AnimCurveRef::GetPreExtrapolationCount() const
{
    if (!curve)
        return 0;
    return isAnimCurve ? AnimCurve()->GetPreRepetitionCount() : GetKFCurve()->GetPreRepetition();
}

int AnimCurveRef::GetPostExtrapolation() const
{
    if (!curve)
        return KFCurveExtrapolation::Constant;
    return isAnimCurve ? AnimCurve()->GetPostExtrapolationType() : GetKFCurve()->GetPostExtrapolation();
}

int AnimCurveRef::GetPostExtrapolationCount() const
{
    if (!curve)
        return 0;
    return isAnimCurve ? AnimCurve()->GetPostRepetitionCount() : GetKFCurve()->GetPostRepetition();
}

void AnimCurveRef::Destroy()
{
    if (!curve)
        return;
    if (isAnimCurve)
        AnimCurve()->Destroy();
    else
        static_cast<KFCurve*>(curve)->Destroy();
    // Clearing the pointer makes a second Destroy do nothing. The flag may keep its value, since
    // the methods test the pointer before they use it.
    curve = nullptr;
}

void CopyCurveInto(ZevAnimCurve* curve, const AnimCurveRef& reference)
{
    KFCurve* source = reference.GetKFCurve();
    KFCurve* target = curve ? curve->GetKFCurve() : nullptr;
    // When the reference was made from this same curve, both sides are one KFCurve and there is
    // nothing to copy.
    if (source && target && source != target)
        target->CopyFrom(*source, true);
}

// ---- curve forms

bool AnimCurvesEqual(const KFCurve& a, const KFCurve& b) { return KFCurve::IsEqual(a, b); }

void ResampleCurve(KFCurve& source, KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period,
                   uint32_t interpolation, uint32_t tangentMode, bool includeStop)
{
    source.ResampleInto(destination, start, stop, period, interpolation, tangentMode, includeStop);
}

void ResampleCurveKeepingTangents(KFCurve& source, KFCurve& destination, ZevTime start, ZevTime stop,
                                  ZevTime period, bool includeStop)
{
    source.ResampleKeepingKeyKinds(destination, start, stop, period, includeStop);
}

void ResampleCurveInPlace(KFCurve& curve, ZevTime period, ZevTime start, ZevTime stop, bool align)
{
    KFCurve::ResampleInPlace(curve, period, start, stop, align);
}
