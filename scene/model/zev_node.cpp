// Node construction, class properties, Copy and teardown.

#include "scene/model/zev_node.h"
#include "scene/model/zev_property_evaluation.h"

#include "scene/model/zev_character.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/model/zev_scene.h"

#include "scene/core/zev_string_list.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_owned_strings.h"
#include "scene/model/zev_pose.h"

namespace {

using Type = ZevBuiltInDataType;

// Builds, copies and tears down a scene node. A node starts in the constructor as little more than
// its base; ConstructProperties binds the public property members through the small Bind helpers,
// and Construct sets the plain state. Copy carries a source node's pivots, transform data and
// modes over before handing on to the base class. Destruct first cuts the ties that characters and
// poses hold to the node, then lets the base finish. Type queries are answered by the default
// attribute when there is one, and a property set flushes cached evaluation.
const ZevDouble3 kZero3(0.0, 0.0, 0.0);
const ZevDouble3 kOne3(1.0, 1.0, 1.0);

// These three tables go to ZevAddEnumValues at the end of ConstructProperties with literal counts
// (5, 7 and 3), so adding or removing a name means changing the count there too.
const char* const kQuaternionModes[] = {"OFF", "Classic", "Auto", "Slerp", "Squad"};
const char* const kRotationOrders[] = {"Euler XYZ", "Euler XZY", "Euler YZX",  "Euler YXZ",
                                       "Euler ZXY", "Euler ZYX", "Spheric XYZ"};
const char* const kInheritTypes[] = {"RrSs", "RSrs", "Rrs"};

// T is deduced from the member and V from the value, so the two may differ: a plain 0 can be given
// for any numeric property, and the cast turns it into the type the member stores. The handle
// returned by the init call replaces whatever the member held.
template <typename T, typename V>
void Bind(ZevTypedProperty<T>& member, ZevObject& node, Type type, const char* name, bool force, const V& value,
          uint32_t flags = 0)
{
    member = ZevInitClassProperty<T>(node, type, name, force, static_cast<T>(value), flags);
}

// Serves plain Vector properties only. The local transform properties hold the same ZevDouble3 but
// call Bind directly, because they need their own data type and the animatable flag.
void BindVector(ZevTypedProperty<ZevDouble3>& member, ZevObject& node, const char* name, bool force,
                const ZevDouble3& value = kZero3)
{
    Bind(member, node, Type::Vector, name, force, value);
}

void BindBool(ZevTypedProperty<bool>& member, ZevObject& node, const char* name, bool force, bool value = false)
{
    Bind(member, node, Type::Bool, name, force, value);
}

void BindNumber(ZevTypedProperty<double>& member, ZevObject& node, const char* name, bool force, double value = 0.0)
{
    Bind(member, node, Type::Number, name, force, value);
}

} // namespace

// Leaves the members at their declared initial values; mShadingMode, for one, is 0 until Construct
// makes it 3.
ZevNode::ZevNode(ZevManagerInterface* manager, const char* name) : ZevRegisteredClass(manager, name) {}

// Drops the node's own link records without telling the characters. That is done in Destruct,
// through ClearCharacterSlots.
ZevNode::~ZevNode()
{
    mCharacterLinks.Clear();
    ReleaseChildNames();
}

// The base runs first, and the modes are set for new nodes and clones alike; on a clone, a later
// Copy replaces the culling and shading modes with the source's.
void ZevNode::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    mCullingMode = 0;
    mOldModel = false;
    // Only a node made from scratch gets default pivots and full visibility. The handle is tested
    // because Set needs a bound property.
    if (!cloneSource) {
        ResetPivotSets();
        if (Visibility.IsValid())
            Visibility.Set(1.0);
    }
    mShadingMode = 3;
}

// Binds one property per statement, 71 in all, which is the value of kPropertyCount in the header;
// a property added here needs a member there and a new count. The force argument is passed
// unchanged to each of them.
void ZevNode::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    ZevObject& self = *this;
    Bind(QuaternionInterpolate, self, Type::Enum, "QuaternionInterpolate", force, 0);
    BindVector(RotationOffset, self, "RotationOffset", force);
    BindVector(RotationPivot, self, "RotationPivot", force);
    BindVector(ScalingOffset, self, "ScalingOffset", force);
    BindVector(ScalingPivot, self, "ScalingPivot", force);
    BindBool(TranslationActive, self, "TranslationActive", force);
    BindVector(TranslationMin, self, "TranslationMin", force);
    BindVector(TranslationMax, self, "TranslationMax", force);
    BindBool(TranslationMinX, self, "TranslationMinX", force);
    BindBool(TranslationMinY, self, "TranslationMinY", force);
    BindBool(TranslationMinZ, self, "TranslationMinZ", force);
    BindBool(TranslationMaxX, self, "TranslationMaxX", force);
    BindBool(TranslationMaxY, self, "TranslationMaxY", force);
    BindBool(TranslationMaxZ, self, "TranslationMaxZ", force);
    Bind(RotationOrder, self, Type::Enum, "RotationOrder", force, 0);
    BindBool(RotationSpaceForLimitOnly, self, "RotationSpaceForLimitOnly", force);
    BindNumber(RotationStiffnessX, self, "RotationStiffnessX", force);
    BindNumber(RotationStiffnessY, self, "RotationStiffnessY", force);
    BindNumber(RotationStiffnessZ, self, "RotationStiffnessZ", force);
    BindNumber(AxisLen, self, "AxisLen", force, 10.0);
    BindVector(PreRotation, self, "PreRotation", force);
    BindVector(PostRotation, self, "PostRotation", force);
    BindBool(RotationActive, self, "RotationActive", force);
    BindVector(RotationMin, self, "RotationMin", force);
    BindVector(RotationMax, self, "RotationMax", force);
    BindBool(RotationMinX, self, "RotationMinX", force);
    BindBool(RotationMinY, self, "RotationMinY", force);
    BindBool(RotationMinZ, self, "RotationMinZ", force);
    BindBool(RotationMaxX, self, "RotationMaxX", force);
    BindBool(RotationMaxY, self, "RotationMaxY", force);
    BindBool(RotationMaxZ, self, "RotationMaxZ", force);
    Bind(InheritType, self, Type::Enum, "InheritType", force, 0);
    BindBool(ScalingActive, self, "ScalingActive", force);
    BindVector(ScalingMin, self, "ScalingMin", force);
    // The upper scaling limit starts at one while the lower starts at zero, so the default range
    // is 0 to 1 on each axis, with every limit switch off.
    BindVector(ScalingMax, self, "ScalingMax", force, kOne3);
    BindBool(ScalingMinX, self, "ScalingMinX", force);
    BindBool(ScalingMinY, self, "ScalingMinY", force);
    BindBool(ScalingMinZ, self, "ScalingMinZ", force);
    BindBool(ScalingMaxX, self, "ScalingMaxX", force);
    BindBool(ScalingMaxY, self, "ScalingMaxY", force);
    BindBool(ScalingMaxZ, self, "ScalingMaxZ", force);
    BindVector(GeometricTranslation, self, "GeometricTranslation", force);
    BindVector(GeometricRotation, self, "GeometricRotation", force);
    // One is the neutral scale; the zero default of BindVector would flatten the geometry to a
    // point.
    BindVector(GeometricScaling, self, "GeometricScaling", force, kOne3);
    BindNumber(MinDampRangeX, self, "MinDampRangeX", force);
    BindNumber(MinDampRangeY, self, "MinDampRangeY", force);
    BindNumber(MinDampRangeZ, self, "MinDampRangeZ", force);
    BindNumber(MaxDampRangeX, self, "MaxDampRangeX", force);
    BindNumber(MaxDampRangeY, self, "MaxDampRangeY", force);
    BindNumber(MaxDampRangeZ, self, "MaxDampRangeZ", force);
    BindNumber(MinDampStrengthX, self, "MinDampStrengthX", force);
    BindNumber(MinDampStrengthY, self, "MinDampStrengthY", force);
    BindNumber(MinDampStrengthZ, self, "MinDampStrengthZ", force);
    BindNumber(MaxDampStrengthX, self, "MaxDampStrengthX", force);
    BindNumber(MaxDampStrengthY, self, "MaxDampStrengthY", force);
    BindNumber(MaxDampStrengthZ, self, "MaxDampStrengthZ", force);
    BindNumber(PreferedAngleX, self, "PreferedAngleX", force);
    BindNumber(PreferedAngleY, self, "PreferedAngleY", force);
    BindNumber(PreferedAngleZ, self, "PreferedAngleZ", force);
    // These two refer to other objects, so they are untyped properties and take no default value.
    LookAtProperty = ZevInitClassReferenceProperty(self, "LookAtProperty", force);
    UpVectorProperty = ZevInitClassReferenceProperty(self, "UpVectorProperty", force);
    BindBool(Show, self, "Show", force, true);
    BindBool(NegativePercentShapeSupport, self, "NegativePercentShapeSupport", force, true);
    // An index of -1 lies below every valid position, so a new node does not single out an
    // attribute.
    Bind(DefaultAttributeIndex, self, Type::Integer, "DefaultAttributeIndex", force, -1);
    BindBool(Freeze, self, "Freeze", force);
    BindBool(LODBox, self, "LODBox", force);
    // The registered names contain a space, unlike the member names: a lookup by name must ask for
    // "Lcl Translation", not "LclTranslation". The same holds for "Visibility Inheritance" below,
    // which is bound without the animatable flag.
    Bind(LclTranslation, self, Type::LclTranslation, "Lcl Translation", force, kZero3, ZevPropertyFlags::kAnimatable);
    Bind(LclRotation, self, Type::LclRotation, "Lcl Rotation", force, kZero3, ZevPropertyFlags::kAnimatable);
    Bind(LclScaling, self, Type::LclScaling, "Lcl Scaling", force, kOne3, ZevPropertyFlags::kAnimatable);
    Bind(Visibility, self, Type::Visibility, "Visibility", force, 1.0, ZevPropertyFlags::kAnimatable);
    Bind(VisibilityInheritance, self, Type::VisibilityInheritance, "Visibility Inheritance", force, true);

    // The names are attached to the bound handles, so this has to follow the Bind calls above.
    ZevAddEnumValues(QuaternionInterpolate, kQuaternionModes, 5);
    ZevAddEnumValues(RotationOrder, kRotationOrders, 7);
    ZevAddEnumValues(InheritType, kInheritTypes, 3);
}

// Child names and character links are not taken from the source here: a character's slot names the
// source node, and a copied record would claim a slot this node does not fill.
ZevObject& ZevNode::Copy(const ZevObject& other)
{
    // The check guards the static_cast below; a source that is refused leaves this node unchanged.
    if (!CanCopyFrom(other))
        return *this;
    const ZevNode& source = static_cast<const ZevNode&>(other);
    mPostTargetRotation = source.mPostTargetRotation;
    mTargetUpVector = source.mTargetUpVector;
    // Visibility is reduced to on or off at this step: a source value of 0.25 gives 1.0, 0.0 stays
    // 0.0, and a source without the property counts as hidden.
    if (Visibility.IsValid()) {
        const bool visible = source.Visibility.IsValid() && source.Visibility.Get() != 0.0;
        Visibility.Set(visible ? 1.0 : 0.0);
    }
    mShadingMode = source.mShadingMode;

    // GetQuaternionInterpolation is not a const method, hence the cast.
    ZevNode& from = const_cast<ZevNode&>(source);
    for (int set = kSourcePivot; set <= kDestinationPivot; ++set) {
        for (int slot = 0; slot < ZevNodePivotRecord::kVectorCount; ++slot) {
            const auto which = static_cast<ZevNodePivotRecord::VectorSlot>(slot);
            SetPivotVector(set, which, from.mPivotSets.Read(set).GetVector(which));
        }
    }
    SetQuaternionInterpolation(kSourcePivot, from.GetQuaternionInterpolation(kSourcePivot));
    const int destinationMode = from.GetQuaternionInterpolation(kDestinationPivot);
    // Tested after the vector loop, which may already have touched the destination set. An
    // untouched set with mode 0 is left alone, so copying does not create a record for nothing;
    // mode 3 would touch the set and store 3, and mode 0 is still written when the set is in use.
    if (!mPivotSets.IsUntouched(kDestinationPivot) || destinationMode != 0) {
        if (ZevNodePivotRecord* record = mPivotSets.Touch(kDestinationPivot))
            record->mQuaternionInterpolation = destinationMode;
    }
    // Assigned whole after the pivot setters, so the source's transform data replaces anything
    // they wrote there.
    mTransformData = source.mTransformData;
    mCullingMode = source.mCullingMode;
    ZevObject::Copy(other);
    return *this;
}

// The outside references are cut while the node is still intact, since both calls hand out this
// pointer; the base teardown therefore comes last.
void ZevNode::Destruct(bool recursive)
{
    ClearCharacterSlots();
    // A pose entry must not outlive its node.
    ZevPose::RemoveFromAllPoses(this);
    ReleaseChildNames();
    ZevObject::Destruct(recursive);
}

// The array holds pointers to strings the node owns, so emptying the array by itself would not
// free them. Both Destruct and the destructor come through here.
void ZevNode::ReleaseChildNames() { ZevReleaseOwnedStrings(mChildNames); }

// Walks by index and holds a reference into mCharacterLinks during each ForgetNode call, so that
// call must not change the array.
void ZevNode::ClearCharacterSlots()
{
    // The slots forget this node; the records go with the node.
    for (int i = 0; i < mCharacterLinks.GetCount(); ++i) {
        const ZevNodeCharacterLink& record = mCharacterLinks[i];
        // The link stores a plain ZevObject pointer, so the class is checked before the cast. A
        // null or differently typed entry is skipped here and still dropped by the Clear below.
        if (record.character && record.character->GetClassId().Is(ZevCharacter::ClassId))
            static_cast<ZevCharacter*>(record.character)->ForgetNode(this, record.linkType, record.index, record.subIndex);
    }
    mCharacterLinks.Clear();
}

const char* ZevNode::GetTypeName() const
{
    const ZevNodeAttribute* attribute = GetNodeAttribute();
    return attribute ? attribute->GetTypeName() : "Null";
}

ZevStringList ZevNode::GetTypeFlags() const
{
    const ZevNodeAttribute* attribute = GetNodeAttribute();
    if (attribute)
        return attribute->GetTypeFlags();
    ZevStringList flags;
    flags.Add("Null");
    return flags;
}

// The flush comes before the base handler, so whatever that handler evaluates starts from fresh
// values. Other notification types pass straight through, and the result is always the base's.
bool ZevNode::PropertyNotify(int type, ZevProperty& property)
{
    // A changed value makes the property's cached value, the node's cached
    // evaluation and that of the nodes below it stale.
    if (type == eZevPropertySet)
        ZevFlushPropertyEvaluation(property);
    return ZevObject::PropertyNotify(type, property);
}

// This class derives from ZevObject rather than ZevNode and has no attribute to ask, so the flag
// is fixed.
ZevStringList ZevGenericNode::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("GenericNode");
    return flags;
}
