/*
 * Edits a node's limits and rotation settings by kind, and finds where a bone ends. Most limit
 * calls go through Limits, which picks the translation, rotation or scaling limits or gives null;
 * a setter then does nothing and a getter returns a fallback. Setters that alter the limits finish
 * with Changed, so that the node is evaluated anew. The rotation default, axis and type are not
 * limits but the node's pre-rotation, post-rotation and rotation order. The end-point search reads
 * children first and falls back to the bone's own geometry.
 */
#include "scene/animation/zev_limits_utilities.h"

#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_skeleton.h"

#include <cmath>

namespace {

ZevVector4 Point(const ZevDouble3& value) { return ZevVector4(value[0], value[1], value[2], 1.0); }

// The attribute class a bone or child falls in for end-point matching.
enum Kind { eOther, eMarker, eLimb, eRootSkeleton, eBare };

Kind KindOf(const ZevNode& node)
{
    // A node without an attribute is eBare, while one with an attribute not tested here is eOther.
    // Skeletons of every type but the root count as eLimb.
    const ZevNodeAttribute* attribute = node.GetNodeAttribute();
    if (!attribute)
        return eBare;
    if (attribute->GetClassId().Is(ZevMarker::ClassId))
        return eMarker;
    if (attribute->GetClassId().Is(ZevSkeleton::ClassId))
        return static_cast<const ZevSkeleton*>(attribute)->GetSkeletonType() == ZevSkeleton::eRoot ? eRootSkeleton
                                                                                                    : eLimb;
    return eOther;
}

struct Longest {
    ZevVector4 translation;
    double length = 0.0;
    bool found = false;

    void Offer(const ZevVector4& t, double l)
    {
        // The found test lets a first candidate of length zero in. The strict comparison keeps the
        // earliest of equals: lengths 2, 5, 5 leave the second.
        if (!found || l > length) {
            translation = t;
            length = l;
            found = true;
        }
    }
};

} // namespace

ZevLimits* ZevLimitsUtilities::Limits(int kind) const
{
    if (!mNode)
        return nullptr;
    switch (kind) {
    case eTranslation:
        return &mNode->GetTranslationLimits();
    case eRotation:
        return &mNode->GetRotationLimits();
    case eScaling:
        return &mNode->GetScalingLimits();
    default:
        return nullptr;
    }
}

void ZevLimitsUtilities::SetAuto(int kind, bool automatic)
{
    ZevLimits* limits = Limits(kind);
    if (!limits)
        return;
    // The active bit stands for manual limits, so the automatic flag is stored inverted.
    limits->SetActive(!automatic);
    if (kind == eRotation && !automatic)
        mNode->SetUseRotationSpaceForLimitOnly(0, true);
    Changed();
}

void ZevLimitsUtilities::Changed() const
{
    if (mNode)
        mNode->InvalidateEvaluation();
}

bool ZevLimitsUtilities::GetAuto(int kind) const
{
    const ZevLimits* limits = Limits(kind);
    // Without a node, or for an unknown kind, the answer is automatic.
    return !limits || !limits->GetActive();
}

void ZevLimitsUtilities::SetEnable(int kind, bool enable)
{
    ZevLimits* limits = Limits(kind);
    // One enabled bound counts as enabled, so enabling leaves a mask with only minimum X as it is,
    // while disabling clears all six bits.
    if (!limits || limits->GetAnyMinMaxActive() == enable)
        return;
    limits->SetMinActive(enable, enable, enable);
    limits->SetMaxActive(enable, enable, enable);
    Changed();
}

bool ZevLimitsUtilities::GetEnable(int kind) const
{
    const ZevLimits* limits = Limits(kind);
    return limits && limits->GetAnyMinMaxActive();
}

void ZevLimitsUtilities::SetDefault(int kind, const ZevVector4& value)
{
    if (kind == eRotation) {
        if (mNode)
            mNode->SetPreRotation(0, value);
        return;
    }
    if (ZevLimits* limits = Limits(kind)) {
        // The default has no storage of its own: it is written as both bounds, which pins the
        // value, and GetDefault reads it back from the minimum. A later SetMin therefore changes
        // the default too.
        limits->SetMin(ZevToDouble3(value));
        limits->SetMax(ZevToDouble3(value));
        Changed();
    }
}

ZevVector4 ZevLimitsUtilities::GetDefault(int kind) const
{
    if (kind == eRotation)
        return mNode ? mNode->GetPreRotation(0) : ZevVector4();
    const ZevLimits* limits = Limits(kind);
    return limits ? Point(limits->GetMin()) : ZevVector4();
}

void ZevLimitsUtilities::SetMin(int kind, const ZevVector4& value)
{
    if (ZevLimits* limits = Limits(kind)) {
        limits->SetMin(ZevToDouble3(value));
        Changed();
    }
}

ZevVector4 ZevLimitsUtilities::GetMin(int kind) const
{
    const ZevLimits* limits = Limits(kind);
    return limits ? Point(limits->GetMin()) : ZevVector4();
}

void ZevLimitsUtilities::SetMax(int kind, const ZevVector4& value)
{
    if (ZevLimits* limits = Limits(kind)) {
        limits->SetMax(ZevToDouble3(value));
        Changed();
    }
}

ZevVector4 ZevLimitsUtilities::GetMax(int kind) const
{
    const ZevLimits* limits = Limits(kind);
    return limits ? Point(limits->GetMax()) : ZevVector4();
}

void ZevLimitsUtilities::SetRotationType(bool xyz)
{
    if (mNode)
        mNode->SetRotationOrder(0, xyz ? ZevRotationOrder::kXYZ : ZevRotationOrder::kSphericXYZ);
}

int ZevLimitsUtilities::RotationOrder() const
{
    // The starting value is what a missing node reports, so GetRotationType is then true and
    // GetRotationClampType false.
    int order = ZevRotationOrder::kXYZ;
    if (mNode)
        mNode->GetRotationOrder(0, order);
    return order;
}

bool ZevLimitsUtilities::GetRotationType() const { return RotationOrder() != ZevRotationOrder::kSphericXYZ; }

bool ZevLimitsUtilities::GetRotationClampType() const { return RotationOrder() == ZevRotationOrder::kSphericXYZ; }

void ZevLimitsUtilities::SetRotationAxis(const ZevVector4& axis)
{
    if (mNode)
        mNode->SetPostRotation(0, axis);
}

ZevVector4 ZevLimitsUtilities::GetRotationAxis() const { return mNode ? mNode->GetPostRotation(0) : ZevVector4(); }

ZevVector4 ZevLimitsUtilities::GetEndPointTranslation(ZevNode* bone)
{
    if (!bone)
        return ZevVector4();
    // Kind values index this array, so eBare has to stay the last enumerator.
    Longest byKind[eBare + 1];
    Longest any;
    for (int i = 0; i < bone->GetChildCount(); ++i) {
        ZevNode* child = bone->GetChild(i);
        if (!child)
            continue;
        // The child's rest translation: its value at the infinite time.
        ZevVector4 t = child->EvaluateLocalTranslation(ZevTime(ZevTime::kInfinite));
        t[3] = 1.0;
        const double length = ZevLength3(t);
        const Kind kind = KindOf(*child);
        if (kind != eOther)
            byKind[kind].Offer(t, length);
        // Children of kind eOther compete only here, so they can supply the end point only when no
        // child of the bone's own kind does.
        any.Offer(t, length);
    }
    const Kind own = KindOf(*bone);
    // A child of the bone's own kind wins even when another is farther: a limb with a limb child
    // at distance 4 and a marker at 9 ends at 4. Zero lengths give no direction and pass on to the
    // next choice.
    if (own != eOther && byKind[own].found && byKind[own].length > 0.0)
        return byKind[own].translation;
    if (any.found && any.length > 0.0)
        return any.translation;
    return GetEndSite(bone);
}

ZevVector4 ZevLimitsUtilities::GetEndSite(ZevNode* bone)
{
    ZevGeometry* geometry = bone ? bone->GetGeometry() : nullptr;
    const int count = geometry ? geometry->GetControlPointsCount() : 0;
    // A null bone, no geometry and an empty geometry all end at the origin, with a fourth
    // component of 1.
    if (count <= 0)
        return ZevVector4(0, 0, 0, 1);
    // The first of equal points wins, even when every point is the origin.
    ZevVector4 longest = geometry->GetControlPointAt(0);
    double longestLength = ZevLength3(longest);
    for (int i = 1; i < count; ++i) {
        const ZevVector4 point = geometry->GetControlPointAt(i);
        const double length = ZevLength3(point);
        if (length > longestLength) {
            longest = point;
            longestLength = length;
        }
    }
    return longest;
}
