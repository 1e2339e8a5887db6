/*
 * Keeps a joint's type, colour, size and limb length, along with flags telling which values were
 * set explicitly. The type governs the colour: it decides whether the colour can be set and
 * whether the property is marked savable, so a type has to be chosen before a colour. Resetting
 * returns to the root type, and both construction and copying pass through that reset.
 */
#include "scene/model/zev_skeleton.h"

#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"

namespace {
bool ColourIsSaved(int type) { return type == ZevSkeleton::eLimb || type == ZevSkeleton::eLimbNode; }
} // namespace

ZevObject& ZevSkeleton::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const ZevSkeleton& source = static_cast<const ZevSkeleton&>(other);
    ResetValues(true);
    ZevNodeAttribute::Copy(other);
    // The type precedes the colour because SetLimbNodeColor refuses any type but limb and limb
    // node.
    SetType(source.mType);
    mSecondSet = true;
    if (source.mType == eLimb) {
        LimbLength.Set(source.LimbLength.Get());
        mLimbLengthSet = true;
    }
    if (ColourIsSaved(source.mType))
        SetLimbNodeColor(source.GetLimbNodeColor());
    // These come last: SetLimbNodeColor has just raised mColorSet, and a source that only holds
    // the default colour must not yield a copy that claims an explicit one.
    mLimbLengthSet = source.mLimbLengthSet;
    mSecondSet = source.mSecondSet;
    mColorSet = source.mColorSet;
    return *this;
}

void ZevSkeleton::Construct(const ZevObject* cloneSource)
{
    ZevNodeAttribute::Construct(cloneSource);
    // A clone resets only its type and flags here; its property values are left alone.
    ResetValues(cloneSource == nullptr);
}

void ZevSkeleton::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    Size = ZevInitClassProperty(*this, ZevBuiltInDataType::Number, "Size", forceSet, GetLimbNodeSizeDefaultValue());
    LimbLength =
        ZevInitClassProperty(*this, ZevBuiltInDataType::Number, "LimbLength", forceSet, GetLimbLengthDefaultValue());
    LimbLength.ModifyFlag(ZevPropertyFlags::kHidden, true);
}

const char* ZevSkeleton::GetTypeName() const
{
    switch (mType) {
    case eRoot:
    case eEffector:
        return "Root";
    case eLimb:
        return "Limb";
    case eLimbNode:
        return "LimbNode";
    default:
        return "";
    }
}

// A type outside the enum yields an empty list, as it yields an empty name above.
ZevStringList ZevSkeleton::GetTypeFlags() const
{
    ZevStringList flags;
    if (mType == eRoot || mType == eEffector) {
        flags.Add("Null");
        flags.Add("Skeleton");
        flags.Add("Root");
    } else if (ColourIsSaved(mType)) {
        flags.Add("Skeleton");
    }
    return flags;
}

void ZevSkeleton::SetType(int type)
{
    mType = type;
    mTypeSet = true;
    // Keeps the flag in step with the type: eLimb clears kNotSavable, eRoot or eEffector sets it.
    Color.ModifyFlag(ZevPropertyFlags::kNotSavable, !ColourIsSaved(type));
}

void ZevSkeleton::SetSkeletonType(int type) { SetType(type); }

bool ZevSkeleton::SetLimbNodeColor(const ZevColor& color)
{
    if (!ColourIsSaved(mType))
        return false;
    Color.Set(ZevDouble3(color[0], color[1], color[2]));
    mColorSet = true;
    return true;
}

// Looks at the first node holding this attribute; an attribute without a node is no root.
bool ZevSkeleton::IsSkeletonRoot() const
{
    ZevNode* node = GetNode(0);
    if (!node)
        return false;
    ZevNode* parent = node->GetParent();
    return !parent || !parent->GetSkeleton();
}

void ZevSkeleton::ResetValues(bool withValues)
{
    mType = eRoot;
    if (withValues) {
        Color.Set(ZevDouble3(0.8, 0.8, 0.8));
        // Matches eRoot, whose colour is not saved. The type is assigned directly above, so
        // SetType does not do this.
        Color.ModifyFlag(ZevPropertyFlags::kNotSavable, true);
        Size.Set(GetLimbNodeSizeDefaultValue());
        LimbLength.Set(GetLimbLengthDefaultValue());
    }
    mLimbLengthSet = false;
    mSecondSet = false;
    mColorSet = false;
    mTypeSet = false;
}
