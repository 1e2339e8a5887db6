/*
 * Describes markers whose kind decides which extra properties they carry. SetType drives this from
 * one table, removing the rows of the old kind and creating those of the new one. The GetDefault
 * and SetDefault pairs go through ReadDynamic and WriteDynamic, which check the kind as well as
 * the property, while getters such as GetOcclusion look up by name alone. Look, size and the other
 * fixed settings are class properties shared by all kinds.
 */
#include "scene/model/zev_marker.h"

#include "scene/core/zev_data_type.h"
#include "scene/model/zev_class_property.h"

#include <iterator>

namespace {

using Type = ZevBuiltInDataType;

// The position is the stored "Look" value, so the order must follow ELook: 0 is "Cube", 5 is
// "Box", 9 is "Stick".
const char* const kMarkerLooks[] = {"Cube", "Hard Cross", "Light Cross", "Sphere", "Capsule",
                              "Box",  "Bone",       "Circle",      "Square", "Stick"};

const char kOcclusion[] = "Occlusion";
const char kReachTranslation[] = "IK Reach Translation";
const char kReachRotation[] = "IK Reach Rotation";
const char kPull[] = "IK Pull";
const char kPullHips[] = "IK Pull Hips";

struct DynamicProperty {
    int markerType;
    const char* name;
    Type dataType;
};

// One row per property and owning kind. Standard markers and FK effectors have no rows, so
// switching to them only removes properties. A new row is picked up by SetType without further
// changes.
const DynamicProperty kDynamic[] = {
    {ZevMarker::eOptical, kOcclusion, Type::Occlusion},
    {ZevMarker::eEffectorIK, kReachTranslation, Type::IKReachTranslation},
    {ZevMarker::eEffectorIK, kReachRotation, Type::IKReachRotation},
    {ZevMarker::eEffectorIK, kPull, Type::Number},
    {ZevMarker::eEffectorIK, kPullHips, Type::Number},
};

} // namespace

ZevObject& ZevMarker::Copy(const ZevObject& other)
{
    ZevNodeAttribute::Copy(other);
    // The cast is valid only for a compatible source; with another one the marker keeps its kind.
    if (CanCopyFrom(other))
        mType = static_cast<const ZevMarker&>(other).mType;
    return *this;
}

void ZevMarker::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    Look = ZevInitClassProperty(*this, Type::Enum, "Look", forceSet, static_cast<int>(eCube));
    // The count comes from the array, so a label added there is registered as well.
    ZevAddEnumValues(Look, kMarkerLooks, static_cast<int>(std::size(kMarkerLooks)));
    DrawLink = ZevInitClassProperty(*this, Type::Bool, "DrawLink", forceSet, true);
    Size = ZevInitClassProperty(*this, Type::Number, "Size", forceSet, 100.0);
    ShowLabel = ZevInitClassProperty(*this, Type::Bool, "ShowLabel", forceSet, false);
    IKPivot = ZevInitClassProperty(*this, Type::Vector, "IKPivot", forceSet, ZevDouble3(0.0, 0.0, 0.0));
}

const char* ZevMarker::GetTypeName() const
{
    switch (mType) {
    case eOptical:
        return "OpticalMarker";
    case eEffectorFK:
        return "FKEffector";
    case eEffectorIK:
        return "IKEffector";
    // Also catches numbers outside EType, which SetType accepts as a plain int.
    default:
        return "Marker";
    }
}

ZevStringList ZevMarker::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Marker");
    return flags;
}

void ZevMarker::Reset()
{
    ResetPropertiesToClassDefaults();
    // Set after the class defaults are restored, which could otherwise overwrite the red.
    Color.Set(ZevDouble3(1.0, 0.0, 0.0));
    // The default getters now return 0.0, because ReadDynamic compares the kind, even where
    // GetOcclusion still finds a property.
    mType = eStandard;
}

void ZevMarker::SetType(int type)
{
    // Setting the same kind again must not run the loops, which would destroy the properties and
    // recreate them at 0.
    if (type == mType)
        return;
    // Going from eOptical to eEffectorIK destroys "Occlusion" with its value here, then the second
    // loop adds the four IK properties.
    for (const DynamicProperty& dynamic : kDynamic) {
        if (dynamic.markerType != mType)
            continue;
        ZevProperty property = FindProperty(dynamic.name);
        if (property.IsValid())
            property.Destroy();
    }
    for (const DynamicProperty& dynamic : kDynamic) {
        // A property already present under that name is kept with its value instead of being reset
        // to 0.
        if (dynamic.markerType != type || FindProperty(dynamic.name).IsValid())
            continue;
        ZevProperty property = ZevProperty::Create(this, ZevGetBuiltInDataType(dynamic.dataType), dynamic.name, "", true);
        property.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
        property.Set(0.0);
    }
    // Assigned last, since the first loop still needs the old kind.
    mType = type;
}

double ZevMarker::ReadDynamic(int type, const char* name) const
{
    const ZevProperty property = FindProperty(name);
    // 0.0 stands for a wrong kind, a missing property or a real zero; check GetType or the
    // property itself to tell them apart.
    if (mType != type || !property.IsValid())
        return 0.0;
    return property.Get<double>();
}

void ZevMarker::WriteDynamic(int type, const char* name, double value)
{
    ZevProperty property = FindProperty(name);
    // A write to the wrong kind is dropped silently.
    if (mType == type && property.IsValid())
        property.Set(value);
}

// The kind passed in each of these pairs must agree with the property's row in kDynamic, or reads
// give 0.0 and writes are lost.
double ZevMarker::GetDefaultOcclusion() const { return ReadDynamic(eOptical, kOcclusion); }
void ZevMarker::SetDefaultOcclusion(double value) { WriteDynamic(eOptical, kOcclusion, value); }
double ZevMarker::GetDefaultIKReachTranslation() const { return ReadDynamic(eEffectorIK, kReachTranslation); }
void ZevMarker::SetDefaultIKReachTranslation(double value) { WriteDynamic(eEffectorIK, kReachTranslation, value); }
double ZevMarker::GetDefaultIKReachRotation() const { return ReadDynamic(eEffectorIK, kReachRotation); }
void ZevMarker::SetDefaultIKReachRotation(double value) { WriteDynamic(eEffectorIK, kReachRotation, value); }
double ZevMarker::GetDefaultIKPull() const { return ReadDynamic(eEffectorIK, kPull); }
void ZevMarker::SetDefaultIKPull(double value) { WriteDynamic(eEffectorIK, kPull, value); }
double ZevMarker::GetDefaultIKPullHips() const { return ReadDynamic(eEffectorIK, kPullHips); }
void ZevMarker::SetDefaultIKPullHips(double value) { WriteDynamic(eEffectorIK, kPullHips, value); }

ZevProperty ZevMarker::GetOcclusion() const { return FindProperty(kOcclusion); }
ZevProperty ZevMarker::GetIKReachTranslation() const { return FindProperty(kReachTranslation); }
ZevProperty ZevMarker::GetIKReachRotation() const { return FindProperty(kReachRotation); }
ZevProperty ZevMarker::GetIKPull() const { return FindProperty(kPull); }
ZevProperty ZevMarker::GetIKPullHips() const { return FindProperty(kPullHips); }

ZevColor ZevMarker::GetDefaultColor() const { return ZevColor(Color.Get(), 1.0); }

void ZevMarker::SetDefaultColor(const ZevColor& color)
{
    // Alpha is not stored, and GetDefaultColor reports it as 1.
    Color.Set(ZevDouble3(color[0], color[1], color[2]));
}
