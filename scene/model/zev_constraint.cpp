/*
 * Builds the properties of the constraint kinds and manages their constrained objects, sources,
 * weights and offsets. Objects are held as connections of reference properties, while the weight
 * and offsets of a source are separate properties on the constraint, found by a name made from the
 * source's name and a suffix. AddWeightedSource is the shared path for adding a source; the parent
 * kind extends it with offsets, and the single chain IK kind applies it to its pole vector
 * objects. ConstructProperties must run before the other methods, as they work on the properties
 * it sets.
 */
#include "scene/model/zev_constraint.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_class_property.h"

namespace {

using Type = ZevBuiltInDataType;

const char kWeightSuffix[] = ".Weight";
const char kOffsetTSuffix[] = ".Offset T";
const char kOffsetRSuffix[] = ".Offset R";

// A source named "Hips" with the weight suffix gives "Hips.Weight"; a null name leaves the suffix
// alone. Sources with equal names therefore share one property.
ZevString SourcePropertyName(const char* sourceName, const char* suffix)
{
    ZevString name(sourceName ? sourceName : "");
    name += suffix;
    return name;
}

// A per-source property: animatable, created once per name.
ZevProperty MakeSourceProperty(ZevObject& owner, Type type, const ZevString& name)
{
    // The last argument makes creation return an existing property of that name, so adding a
    // source twice does not make a second one.
    ZevProperty property =
        ZevProperty::Create(&owner, ZevGetBuiltInDataType(type), name.Buffer(), "", true);
    if (property.IsValid())
        property.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    return property;
}

ZevProperty Bool(ZevObject& owner, const char* name, bool force, bool value)
{
    return ZevInitClassProperty(owner, Type::Bool, name, force, value);
}

// Unlike Bool, this passes the animatable flag; it is written only when the defaults are due.
ZevProperty Vector(ZevObject& owner, const char* name, bool force, double x, double y, double z)
{
    return ZevInitClassProperty(owner, Type::Vector, name, force, ZevDouble3(x, y, z), ZevPropertyFlags::kAnimatable);
}

} // namespace

// ---- base

void ZevConstraint::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    Active = Bool(*this, "Active", forceSet, true);
    Lock = Bool(*this, "Lock", forceSet, false);
    Weight = ZevInitClassProperty(*this, Type::Weight, "Weight", forceSet, 100.0, ZevPropertyFlags::kAnimatable);
}

// The base has no source property of its own, so it has nothing to return for any index.
ZevObject* ZevConstraint::GetConstraintSource(int) const { return nullptr; }

// Falls back to 100.0 for null or when no weight property exists. It does not test the connection,
// so a source that was removed still reports its stored weight.
double ZevConstraint::GetSourceWeight(const ZevObject* source) const
{
    if (!source)
        return 100.0;
    const ZevProperty property = FindProperty(SourcePropertyName(source->GetName(), kWeightSuffix).Buffer());
    return property.IsValid() ? property.Get<double>() : 100.0;
}

// The weight is stored on the constraint and not on the source, so one object can have different
// weights in different constraints.
void ZevConstraint::AddWeightedSource(ZevProperty& sourceProperty, ZevObject* source, double weight)
{
    if (!source)
        return;
    // Adding a source again only rewrites its weight.
    if (!sourceProperty.IsConnectedSrcObject(source))
        sourceProperty.ConnectSrcObject(source);
    ZevProperty property = MakeSourceProperty(*this, Type::Number, SourcePropertyName(source->GetName(), kWeightSuffix));
    if (property.IsValid())
        property.Set(weight);
}

// ---- kinds with a constrained object and sources

template <typename Self>
ZevObject* ZevSourcedConstraint<Self>::GetConstrainedObject() const
{
    // ZevObject::ClassId accepts an object of any class derived from ZevObject; the owner is
    // notified of the read first.
    return ZevGetReferencedObject(ConstrainedProperty(), ZevObject::ClassId);
}

// The bounds test turns a negative or too large index into null: with two sources, 0 and 1 are
// valid and 2 is not.
template <typename Self>
ZevObject* ZevSourcedConstraint<Self>::GetConstraintSource(int index) const
{
    const ZevProperty& property = SourceProperty();
    if (index < 0 || index >= property.GetSrcObjectCount())
        return nullptr;
    return property.GetSrcObject(index);
}

// Replaces the earlier object. Null removes it if the owner agrees, but the result is then false,
// so false does not mean that nothing changed.
template <typename Self>
bool ZevSourcedConstraint<Self>::SetConstrainedObject(ZevObject* object)
{
    ZevProperty property = ConstrainedProperty();
    return ZevSetReferencedObject(property, object);
}

template <typename Self>
void ZevSourcedConstraint<Self>::AddConstraintSource(ZevObject* source, double weight)
{
    ZevProperty property = SourceProperty();
    this->AddWeightedSource(property, source, weight);
}

// The member templates are defined in this source file, so each kind that uses them needs an
// instantiation here; a new kind without one fails to link.
template class ZevSourcedConstraint<ZevConstraintPosition>;
template class ZevSourcedConstraint<ZevConstraintRotation>;
template class ZevSourcedConstraint<ZevConstraintScale>;
template class ZevSourcedConstraint<ZevConstraintAim>;
template class ZevSourcedConstraint<ZevConstraintParent>;

namespace {

// Position, rotation and scale share everything but the vector's name.
template <typename Kind>
void ConstructAxisKind(Kind& kind, bool forceSet, ZevTypedProperty<ZevDouble3>& vector, const char* vectorName)
{
    // The fields are filled through the kind itself, while the vector comes in as a reference
    // because its member has a different name in each kind.
    kind.ConstrainedObject = ZevInitClassReferenceProperty(kind, "Constrained Object", forceSet);
    kind.Source = ZevInitClassReferenceProperty(kind, "Source", forceSet);
    kind.AffectX = Bool(kind, "AffectX", forceSet, true);
    kind.AffectY = Bool(kind, "AffectY", forceSet, true);
    kind.AffectZ = Bool(kind, "AffectZ", forceSet, true);
    vector = Vector(kind, vectorName, forceSet, 0.0, 0.0, 0.0);
}

} // namespace

void ZevConstraintPosition::ConstructProperties(bool forceSet)
{
    ZevConstraint::ConstructProperties(forceSet);
    ConstructAxisKind(*this, forceSet, Translation, "Translation");
}

// True means that the source was not null, not that it was connected. Its weight property stays,
// and adding the source again rewrites that property.
bool ZevConstraintPosition::RemoveConstraintSource(ZevObject* source)
{
    if (!source)
        return false;
    Source.DisconnectSrcObject(source);
    return true;
}

void ZevConstraintRotation::ConstructProperties(bool forceSet)
{
    ZevConstraint::ConstructProperties(forceSet);
    ConstructAxisKind(*this, forceSet, Rotation, "Rotation");
}

void ZevConstraintScale::ConstructProperties(bool forceSet)
{
    ZevConstraint::ConstructProperties(forceSet);
    ConstructAxisKind(*this, forceSet, Scaling, "Scaling");
}

// ---- aim

void ZevConstraintAim::ConstructProperties(bool forceSet)
{
    // This kind does not use ConstructAxisKind, since its targets are held in "Aim At Object" and
    // it has a second reference for the up direction.
    ZevConstraint::ConstructProperties(forceSet);
    ConstrainedObject = ZevInitClassReferenceProperty(*this, "Constrained Object", forceSet);
    AimAtObject = ZevInitClassReferenceProperty(*this, "Aim At Object", forceSet);
    WorldUpObject = ZevInitClassReferenceProperty(*this, "World Up Object", forceSet);
    WorldUpType = ZevInitClassProperty(*this, Type::Enum, "WorldUpType", forceSet, 4);
    RotationOffset = Vector(*this, "RotationOffset", forceSet, 0.0, 0.0, 0.0);
    WorldUpVector = Vector(*this, "WorldUpVector", forceSet, 0.0, 1.0, 0.0);
    UpVector = Vector(*this, "UpVector", forceSet, 0.0, 1.0, 0.0);
    // By default the aim vector lies along X and both up vectors along Y, so aim and up are
    // perpendicular from the start.
    AimVector = Vector(*this, "AimVector", forceSet, 1.0, 0.0, 0.0);
    AffectX = Bool(*this, "AffectX", forceSet, true);
    AffectY = Bool(*this, "AffectY", forceSet, true);
    AffectZ = Bool(*this, "AffectZ", forceSet, true);
}

// As with the constrained object, setting a new one drops the old, and null clears the reference
// but returns false.
bool ZevConstraintAim::SetWorldUpObject(ZevObject* object) { return ZevSetReferencedObject(WorldUpObject, object); }

ZevObject* ZevConstraintAim::GetWorldUpObject() const
{
    return ZevGetReferencedObject(WorldUpObject, ZevObject::ClassId);
}

// ---- parent

void ZevConstraintParent::ConstructProperties(bool forceSet)
{
    ZevConstraint::ConstructProperties(forceSet);
    // The property names differ from those of the other kinds, so a lookup by "Constrained Object"
    // or "Source" does not fit here.
    ConstrainedObject = ZevInitClassReferenceProperty(*this, "Constrained object (Child)", forceSet);
    Source = ZevInitClassReferenceProperty(*this, "Source (Parent)", forceSet);
    AffectTranslationX = Bool(*this, "AffectTranslationX", forceSet, true);
    AffectTranslationY = Bool(*this, "AffectTranslationY", forceSet, true);
    AffectTranslationZ = Bool(*this, "AffectTranslationZ", forceSet, true);
    AffectRotationX = Bool(*this, "AffectRotationX", forceSet, true);
    AffectRotationY = Bool(*this, "AffectRotationY", forceSet, true);
    AffectRotationZ = Bool(*this, "AffectRotationZ", forceSet, true);
    // Scaling is off by default, while translation and rotation are on for all axes.
    AffectScalingX = Bool(*this, "AffectScalingX", forceSet, false);
    AffectScalingY = Bool(*this, "AffectScalingY", forceSet, false);
    AffectScalingZ = Bool(*this, "AffectScalingZ", forceSet, false);
}

// Adding a source that is already connected keeps the single connection, but rewrites its weight
// and sets both offsets back to zero.
void ZevConstraintParent::AddConstraintSource(ZevObject* source, double weight)
{
    if (!source)
        return;
    AddWeightedSource(Source, source, weight);
    // Both offset properties must exist before the setters below run, because SetOffset writes
    // only to a property it can find.
    MakeSourceProperty(*this, Type::Translation, SourcePropertyName(source->GetName(), kOffsetTSuffix));
    MakeSourceProperty(*this, Type::Translation, SourcePropertyName(source->GetName(), kOffsetRSuffix));
    const ZevVector4 zero(0.0, 0.0, 0.0, 1.0);
    SetTranslationOffset(source, zero);
    SetRotationOffset(source, zero);
}

// Does nothing for a null source or one whose offset property does not exist; the caller gets no
// sign of it.
void ZevConstraintParent::SetOffset(const ZevObject* source, const char* suffix, const ZevVector4& offset)
{
    if (!source)
        return;
    ZevProperty property = FindProperty(SourcePropertyName(source->GetName(), suffix).Buffer());
    if (property.IsValid())
        property.Set(ZevDouble4(offset[0], offset[1], offset[2], offset[3]));
}

// Gives (0, 0, 0, 1) when the source is null or has no such property, which a caller cannot tell
// from a stored zero offset.
ZevVector4 ZevConstraintParent::GetOffset(const ZevObject* source, const char* suffix) const
{
    const ZevVector4 none(0.0, 0.0, 0.0, 1.0);
    if (!source)
        return none;
    // Looked up by the initial name without the class prefix, as files
    // name the per-source properties.
    ZevString name(source->GetInitialName() ? source->GetInitialName() : "");
    const char* prefix = source->GetClassId().GetObjectTypePrefix();
    // With the prefix "Model::", the initial name "Model::Hips" becomes "Hips", and the
    // translation offset is sought as "Hips.Offset T". An empty prefix leaves the name as it is.
    if (prefix && prefix[0] != '\0')
        name.FindAndReplace(prefix, "");
    name += suffix;
    const ZevProperty property = FindProperty(name.Buffer());
    if (!property.IsValid())
        return none;
    // Three components are read and the fourth is fixed at 1.0, so an offset set as (1, 2, 3, 5)
    // is returned as (1, 2, 3, 1).
    const ZevDouble3 value = property.Get<ZevDouble3>();
    return ZevVector4(value[0], value[1], value[2], 1.0);
}

void ZevConstraintParent::SetTranslationOffset(const ZevObject* source, const ZevVector4& offset)
{
    SetOffset(source, kOffsetTSuffix, offset);
}

void ZevConstraintParent::SetRotationOffset(const ZevObject* source, const ZevVector4& offset)
{
    SetOffset(source, kOffsetRSuffix, offset);
}

ZevVector4 ZevConstraintParent::GetTranslationOffset(const ZevObject* source) const
{
    return GetOffset(source, kOffsetTSuffix);
}

ZevVector4 ZevConstraintParent::GetRotationOffset(const ZevObject* source) const
{
    return GetOffset(source, kOffsetRSuffix);
}

// ---- single chain IK

void ZevConstraintSingleChainIK::ConstructProperties(bool forceSet)
{
    ZevConstraint::ConstructProperties(forceSet);
    // The joints, the effector and the pole vector object each have their own reference property,
    // so changing one leaves the other connections alone.
    FirstJoint = ZevInitClassReferenceProperty(*this, "First Joint", forceSet);
    EndJoint = ZevInitClassReferenceProperty(*this, "End Joint", forceSet);
    Effector = ZevInitClassReferenceProperty(*this, "Effector", forceSet);
    PoleVectorObject = ZevInitClassReferenceProperty(*this, "Pole Vector Object", forceSet);
    SolverType = ZevInitClassProperty(*this, Type::Enum, "SolverType", forceSet, 0);
    PoleVectorType = ZevInitClassProperty(*this, Type::Enum, "PoleVectorType", forceSet, 0);
    EvaluateTSAnim = ZevInitClassProperty(*this, Type::Enum, "EvaluateTSAnim", forceSet, 0);
    PoleVector = Vector(*this, "PoleVector", forceSet, 0.0, 1.0, 0.0);
    // Twist and PoleVector are animatable; the three enum properties above are created without
    // that flag.
    Twist = ZevInitClassProperty(*this, Type::Number, "Twist", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
}

// The sources of this kind are its pole vector objects. Several can be connected, each with its
// own weight property; null is ignored.
void ZevConstraintSingleChainIK::AddConstraintSource(ZevObject* source, double weight)
{
    AddWeightedSource(PoleVectorObject, source, weight);
}

// Indexes the same pole vector connections that AddConstraintSource fills; joints and effector are
// not counted.
ZevObject* ZevConstraintSingleChainIK::GetConstraintSource(int index)
{
    if (index < 0 || index >= PoleVectorObject.GetSrcObjectCount())
        return nullptr;
    return PoleVectorObject.GetSrcObject(index);
}

// The first joint is a single reference: a new object replaces the old one, and a refusal by the
// owner leaves the old one connected.
bool ZevConstraintSingleChainIK::SetFirstJointObject(ZevObject* object)
{
    return ZevSetReferencedObject(FirstJoint, object);
}
ZevObject* ZevConstraintSingleChainIK::GetFirstJointObject() const
{
    return ZevGetReferencedObject(FirstJoint, ZevObject::ClassId);
}
bool ZevConstraintSingleChainIK::SetEndJointObject(ZevObject* object) { return ZevSetReferencedObject(EndJoint, object); }
ZevObject* ZevConstraintSingleChainIK::GetEndJointObject() const
{
    return ZevGetReferencedObject(EndJoint, ZevObject::ClassId);
}
bool ZevConstraintSingleChainIK::SetEffectorObject(ZevObject* object) { return ZevSetReferencedObject(Effector, object); }
// Null if nothing is connected or the owner refuses the read.
ZevObject* ZevConstraintSingleChainIK::GetEffectorObject() const
{
    return ZevGetReferencedObject(Effector, ZevObject::ClassId);
}
