// A node's pivot sets, limits and the synchronisation between them, the
// node's properties and the transform data.

#include "scene/model/zev_node.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_geometry.h"

namespace {

using Slot = ZevNodePivotRecord::VectorSlot;

// The w of a converted vector is 0, while an absent record vector reads w 1; SameXYZ ignores w, so
// the default test in StoreVector still works on these values.
ZevVector4 ToVector(const ZevDouble3& value) { return ZevVector4(value[0], value[1], value[2], 0.0); }

// Compares exactly, without a tolerance, and leaves w out: (0, 0, 0, 0) equals the default (0, 0,
// 0, 1), but 1e-12 in x already makes two vectors differ.
bool SameXYZ(const ZevVector4& a, const ZevVector4& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

bool SameXYZ(const ZevDouble3& a, const ZevDouble3& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The properties of one limits record.
struct LimitProperties {
    // Rows are filled by position with the addresses of one node's own properties, so the order of
    // these fields must match the braces in UpdatePropertiesFromPivotsAndLimits and
    // UpdateLimitsFromProperties.
    ZevTypedProperty<bool>* active;
    // Index 0 is X, 1 is Y and 2 is Z, the order in which ZevLimits takes and gives its enable
    // flags.
    ZevTypedProperty<bool>* minEnable[3];
    ZevTypedProperty<ZevDouble3>* min;
    ZevTypedProperty<bool>* maxEnable[3];
    ZevTypedProperty<ZevDouble3>* max;
};

// Copies one limits record out to its row of properties; ReadLimitProperties is the way back and
// must cover the same values, or a round trip would lose one.
void WriteLimitProperties(const LimitProperties& row, const ZevLimits& limits)
{
    row.active->Set(limits.GetActive());
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    row.minEnable[0]->Set(x);
    row.minEnable[1]->Set(y);
    row.minEnable[2]->Set(z);
    row.min->Set(limits.GetMin());
    // The three flags are reused for the maximum, so the minimum's must have been written out
    // before this call.
    limits.GetMaxActive(x, y, z);
    row.maxEnable[0]->Set(x);
    row.maxEnable[1]->Set(y);
    row.maxEnable[2]->Set(z);
    row.max->Set(limits.GetMax());
}

// Builds a separate record instead of writing into the transform data, so that
// UpdateLimitsFromProperties can compare before it changes anything.
ZevLimits ReadLimitProperties(const LimitProperties& row)
{
    ZevLimits limits;
    limits.SetActive(row.active->Get());
    limits.SetMinActive(row.minEnable[0]->Get(), row.minEnable[1]->Get(), row.minEnable[2]->Get());
    limits.SetMaxActive(row.maxEnable[0]->Get(), row.maxEnable[1]->Get(), row.maxEnable[2]->Get());
    limits.SetMin(row.min->Get());
    limits.SetMax(row.max->Get());
    return limits;
}

// The bounds are compared whatever the mask holds, so a moved bound counts as a change even when
// its axis is not enabled.
bool SameLimits(const ZevLimits& a, const ZevLimits& b)
{
    return a.GetMask() == b.GetMask() && SameXYZ(a.GetMin(), b.GetMin()) && SameXYZ(a.GetMax(), b.GetMax());
}

// Drops w, for which there is no property; GetXYZ gives 0 in its place, so a w passed to one of
// the setters below does not come back.
void SetXYZ(ZevTypedProperty<double>& x, ZevTypedProperty<double>& y, ZevTypedProperty<double>& z,
            const ZevVector4& value)
{
    x.Set(value[0]);
    y.Set(value[1]);
    z.Set(value[2]);
}

ZevVector4 GetXYZ(const ZevTypedProperty<double>& x, const ZevTypedProperty<double>& y,
                  const ZevTypedProperty<double>& z)
{
    return ZevVector4(x.Get(), y.Get(), z.Get(), 0.0);
}

} // namespace

// ---- pivot state

void ZevNode::SetPivotState(int set, int state)
{
    // State 1 is ignored here, so a set that has left it cannot be returned to it by this call;
    // ResetPivotSets does that for both sets.
    if (state == ZevNodePivotSets::kStateInactive)
        return;
    mPivotSets.SetState(set, state);
}

void ZevNode::GetPivotState(int set, int& state) const { state = mPivotSets.GetState(set); }

void ZevNode::SetPivotStateRecursive(int set, int state)
{
    VisitSubtree([&](ZevNode* node) { node->SetPivotState(set, state); });
}

// ---- rotation order, rotation space, quaternion interpolation

void ZevNode::SetRotationOrder(int set, int order)
{
    // IsUntouched answers true for an invalid set, so validity is checked separately, before the
    // transform data or the evaluation is reached.
    if (!ZevNodePivotSets::IsValidSet(set))
        return;
    // An untouched set already reads order 0 from the shared default, so storing 0 there would
    // make a record for nothing. Once the set is touched, 0 must be written: after order 3, a call
    // with 0 has to replace the 3.
    if (!mPivotSets.IsUntouched(set) || order != 0) {
        if (ZevNodePivotRecord* record = mPivotSets.Touch(set))
            record->mRotationOrder = order;
    }
    // Only the source set drives the transform data; an order given to the destination set stays
    // in its record.
    if (set == kSourcePivot)
        mTransformData.GetRotationOrder().SetOrder(order);
    InvalidateEvaluation();
}

// Not const, because Read refreshes the record's state and may make a record for a touched set
// that has none.
void ZevNode::GetRotationOrder(int set, int& order) { order = mPivotSets.Read(set).mRotationOrder; }

void ZevNode::SetUseRotationSpaceForLimitOnly(int set, bool value)
{
    // There is no shortcut for the default here: even false touches the set, and from then on the
    // other setters store default values too. Touch gives null for an invalid set, which ends the
    // call before the transform data is changed.
    ZevNodePivotRecord* record = mPivotSets.Touch(set);
    if (!record)
        return;
    record->mRotationSpaceForLimitOnly = value;
    if (set == kSourcePivot)
        mTransformData.SetRotationSpaceForLimitOnly(value);
    InvalidateEvaluation();
}

bool ZevNode::GetUseRotationSpaceForLimitOnly(int set) { return mPivotSets.Read(set).mRotationSpaceForLimitOnly; }

void ZevNode::SetQuaternionInterpolation(int set, int mode)
{
    if (!ZevNodePivotSets::IsValidSet(set))
        return;
    // The property is written first and whatever the mode, because the test below may skip the
    // record when mode 0 meets an untouched set.
    if (set == kSourcePivot)
        QuaternionInterpolate.Set(mode);
    if (!mPivotSets.IsUntouched(set) || mode != 0) {
        if (ZevNodePivotRecord* record = mPivotSets.Touch(set))
            record->mQuaternionInterpolation = mode;
    }
}

int ZevNode::GetQuaternionInterpolation(int set) { return mPivotSets.Read(set).mQuaternionInterpolation; }

// ---- record vectors

void ZevNode::StoreVector(int set, Slot slot, const ZevVector4& value)
{
    if (!ZevNodePivotSets::IsValidSet(set))
        return;
    // Keeps a set untouched while it is given nothing but defaults. The default depends on the
    // slot: (0, 0, 0) is skipped for a pivot, but stored for geometric scaling, whose default is
    // (1, 1, 1). Since w is not compared, a skipped (0, 0, 0, 0) reads back as (0, 0, 0, 1).
    if (mPivotSets.IsUntouched(set) && SameXYZ(value, ZevNodePivotRecord::DefaultVector(slot)))
        return;
    if (ZevNodePivotRecord* record = mPivotSets.Touch(set))
        record->SetVector(slot, value);
}

// Sends one of the six pivot slots to its counterpart in the transform data. The geometric slots
// fall through to the default branch and change nothing.
void ZevNode::ApplyPivotVectorToTransformData(Slot slot, const ZevVector4& value)
{
    switch (slot) {
    case ZevNodePivotRecord::eRotationOffset:
        mTransformData.SetROffset(value);
        break;
    case ZevNodePivotRecord::eRotationPivot:
        mTransformData.SetRPivot(value);
        break;
    case ZevNodePivotRecord::ePreRotation:
        mTransformData.SetPreRM(value);
        break;
    case ZevNodePivotRecord::ePostRotation:
        mTransformData.SetPostRM(value);
        break;
    case ZevNodePivotRecord::eScalingOffset:
        mTransformData.SetSOffset(value);
        break;
    case ZevNodePivotRecord::eScalingPivot:
        mTransformData.SetSPivot(value);
        break;
    default:
        break;
    }
}

// Common path of the six pivot setters: record first, then transform data, then evaluation.
void ZevNode::SetPivotVector(int set, Slot slot, const ZevVector4& value)
{
    StoreVector(set, slot, value);
    // Runs even when StoreVector skipped a default value, because the transform data may still
    // hold an earlier vector that the default has to replace.
    if (set == kSourcePivot)
        ApplyPivotVectorToTransformData(slot, value);
    // Pivots are not properties: their change is told to the evaluators here.
    InvalidateEvaluation();
}

// Uses Find rather than Read, so it can be const and makes no record; an invalid set or a missing
// record gives the slot's default. The reference may point into the record, whose vectors are
// freed by Reset, so copy the value if it has to outlive a reset.
const ZevVector4& ZevNode::GetPivotVector(int set, Slot slot) const
{
    const ZevNodePivotRecord* record = mPivotSets.Find(set);
    return record ? record->GetVector(slot) : ZevNodePivotRecord::DefaultVector(slot);
}

void ZevNode::SetRotationOffset(int set, const ZevVector4& v)
{
    SetPivotVector(set, ZevNodePivotRecord::eRotationOffset, v);
}
void ZevNode::SetRotationPivot(int set, const ZevVector4& v)
{
    SetPivotVector(set, ZevNodePivotRecord::eRotationPivot, v);
}
void ZevNode::SetPreRotation(int set, const ZevVector4& v) { SetPivotVector(set, ZevNodePivotRecord::ePreRotation, v); }
void ZevNode::SetPostRotation(int set, const ZevVector4& v)
{
    SetPivotVector(set, ZevNodePivotRecord::ePostRotation, v);
}
void ZevNode::SetScalingOffset(int set, const ZevVector4& v)
{
    SetPivotVector(set, ZevNodePivotRecord::eScalingOffset, v);
}
void ZevNode::SetScalingPivot(int set, const ZevVector4& v)
{
    SetPivotVector(set, ZevNodePivotRecord::eScalingPivot, v);
}

const ZevVector4& ZevNode::GetRotationOffset(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eRotationOffset);
}
const ZevVector4& ZevNode::GetRotationPivot(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eRotationPivot);
}
const ZevVector4& ZevNode::GetPreRotation(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::ePreRotation);
}
const ZevVector4& ZevNode::GetPostRotation(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::ePostRotation);
}
const ZevVector4& ZevNode::GetScalingOffset(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eScalingOffset);
}
const ZevVector4& ZevNode::GetScalingPivot(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eScalingPivot);
}

// The geometric setters stop at the record: they bypass SetPivotVector, so neither the transform
// data nor the evaluation is involved.
void ZevNode::SetGeometricTranslation(int set, const ZevVector4& v)
{
    StoreVector(set, ZevNodePivotRecord::eGeometricTranslation, v);
}
void ZevNode::SetGeometricRotation(int set, const ZevVector4& v)
{
    StoreVector(set, ZevNodePivotRecord::eGeometricRotation, v);
}
void ZevNode::SetGeometricScaling(int set, const ZevVector4& v)
{
    StoreVector(set, ZevNodePivotRecord::eGeometricScaling, v);
}

// The geometric getters return copies, unlike the pivot getters above, so their results stay valid
// after the record is reset.
ZevVector4 ZevNode::GetGeometricTranslation(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eGeometricTranslation);
}
ZevVector4 ZevNode::GetGeometricRotation(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eGeometricRotation);
}
ZevVector4 ZevNode::GetGeometricScaling(int set) const
{
    return GetPivotVector(set, ZevNodePivotRecord::eGeometricScaling);
}

// ---- inherit type and limits

void ZevNode::SetTransformationInheritType(int type)
{
    // The type lives in the property and in the transform data; both are written here to keep them
    // equal, and the getter reads the property.
    InheritType.Set(type);
    mTransformData.SetInheritType(type);
}

// Gives the same value twice, through the argument and as the result.
int ZevNode::GetTransformationInheritType(int& type) const
{
    type = InheritType.Get();
    return type;
}

bool ZevNode::SetRotationActive(bool value)
{
    // Updates the limits the transform data works with as well as the property; the result tells
    // only how the property's Set went.
    mTransformData.GetRotationLimits().SetActive(value);
    return RotationActive.Set(value);
}

// Writes the property alone. The rotation limits in the transform data keep their flag until
// UpdateLimitsFromProperties carries the property over.
bool ZevNode::SetRotationActiveProperty(bool value) { return RotationActive.Set(value); }

bool ZevNode::GetRotationActive() const { return RotationActive.Get(); }

// ---- stored-only families

void ZevNode::SetRotationStiffness(const ZevVector4& v)
{
    // This and the damping and preferred angle pairs below keep their values in three double
    // properties each and touch neither the pivot sets nor the transform data.
    SetXYZ(RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ, v);
}
ZevVector4 ZevNode::GetRotationStiffness() const
{
    return GetXYZ(RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ);
}
void ZevNode::SetMinDampRange(const ZevVector4& v) { SetXYZ(MinDampRangeX, MinDampRangeY, MinDampRangeZ, v); }
ZevVector4 ZevNode::GetMinDampRange() const { return GetXYZ(MinDampRangeX, MinDampRangeY, MinDampRangeZ); }
void ZevNode::SetMaxDampRange(const ZevVector4& v) { SetXYZ(MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ, v); }
ZevVector4 ZevNode::GetMaxDampRange() const { return GetXYZ(MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ); }
void ZevNode::SetMinDampStrength(const ZevVector4& v)
{
    SetXYZ(MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ, v);
}
ZevVector4 ZevNode::GetMinDampStrength() const { return GetXYZ(MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ); }
void ZevNode::SetMaxDampStrength(const ZevVector4& v)
{
    SetXYZ(MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ, v);
}
ZevVector4 ZevNode::GetMaxDampStrength() const { return GetXYZ(MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ); }
void ZevNode::SetPreferedAngle(const ZevVector4& v) { SetXYZ(PreferedAngleX, PreferedAngleY, PreferedAngleZ, v); }
ZevVector4 ZevNode::GetPreferedAngle() const { return GetXYZ(PreferedAngleX, PreferedAngleY, PreferedAngleZ); }

// ---- synchronisation

void ZevNode::UpdatePropertiesFromPivotsAndLimits()
{
    // An untouched source set gives the shared default record, so the properties are then
    // overwritten with defaults rather than left alone. The destination set has no properties and
    // is not written out.
    ZevNodePivotRecord& source = mPivotSets.Read(kSourcePivot);
    RotationOffset.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eRotationOffset)));
    RotationPivot.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eRotationPivot)));
    PreRotation.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::ePreRotation)));
    PostRotation.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::ePostRotation)));
    ScalingOffset.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eScalingOffset)));
    ScalingPivot.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eScalingPivot)));
    GeometricTranslation.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eGeometricTranslation)));
    GeometricRotation.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eGeometricRotation)));
    GeometricScaling.Set(ZevToDouble3(source.GetVector(ZevNodePivotRecord::eGeometricScaling)));
    RotationOrder.Set(source.mRotationOrder);
    RotationSpaceForLimitOnly.Set(source.mRotationSpaceForLimitOnly);
    QuaternionInterpolate.Set(source.mQuaternionInterpolation);

    // Limits are taken from the transform data, not from a pivot record, so they are written the
    // same way whether or not the source set was touched.
    WriteLimitProperties({&TranslationActive,
                          {&TranslationMinX, &TranslationMinY, &TranslationMinZ},
                          &TranslationMin,
                          {&TranslationMaxX, &TranslationMaxY, &TranslationMaxZ},
                          &TranslationMax},
                         mTransformData.GetTranslationLimits());
    WriteLimitProperties({&RotationActive,
                          {&RotationMinX, &RotationMinY, &RotationMinZ},
                          &RotationMin,
                          {&RotationMaxX, &RotationMaxY, &RotationMaxZ},
                          &RotationMax},
                         mTransformData.GetRotationLimits());
    WriteLimitProperties({&ScalingActive,
                          {&ScalingMinX, &ScalingMinY, &ScalingMinZ},
                          &ScalingMin,
                          {&ScalingMaxX, &ScalingMaxY, &ScalingMaxZ},
                          &ScalingMax},
                         mTransformData.GetScalingLimits());
}

// Loads the source set from the properties and returns the destination set to defaults. False
// means the tested properties were all at their defaults and nothing was written, so records made
// earlier keep their contents.
bool ZevNode::UpdatePivotsFromProperties()
{
    const ZevDouble3 zero(0.0, 0.0, 0.0);
    const ZevDouble3 one(1.0, 1.0, 1.0);
    // Geometric scaling is the one vector compared with one instead of zero. The comparisons are
    // exact, so any non-zero component, however small, leads to the full load below.
    const bool defaults = SameXYZ(RotationOffset.Get(), zero) && SameXYZ(RotationPivot.Get(), zero) &&
        SameXYZ(ScalingOffset.Get(), zero) && SameXYZ(ScalingPivot.Get(), zero) && SameXYZ(PreRotation.Get(), zero) &&
        SameXYZ(PostRotation.Get(), zero) && SameXYZ(GeometricTranslation.Get(), zero) &&
        SameXYZ(GeometricRotation.Get(), zero) && SameXYZ(GeometricScaling.Get(), one) && RotationOrder.Get() == 0 &&
        QuaternionInterpolate.Get() == 0;
    if (defaults)
        return false;
    // Goes through the public setters because they also feed the transform data. With only
    // PreRotation set to (90, 0, 0), the order, offset and pivot before it leave an untouched set
    // as it is, SetPreRotation makes the record, and the later setters store their defaults in it.
    SetRotationOrder(kSourcePivot, RotationOrder.Get());
    SetRotationOffset(kSourcePivot, ToVector(RotationOffset.Get()));
    SetRotationPivot(kSourcePivot, ToVector(RotationPivot.Get()));
    SetPreRotation(kSourcePivot, ToVector(PreRotation.Get()));
    SetPostRotation(kSourcePivot, ToVector(PostRotation.Get()));
    SetScalingOffset(kSourcePivot, ToVector(ScalingOffset.Get()));
    SetScalingPivot(kSourcePivot, ToVector(ScalingPivot.Get()));
    SetGeometricTranslation(kSourcePivot, ToVector(GeometricTranslation.Get()));
    SetGeometricRotation(kSourcePivot, ToVector(GeometricRotation.Get()));
    SetGeometricScaling(kSourcePivot, ToVector(GeometricScaling.Get()));
    SetUseRotationSpaceForLimitOnly(kSourcePivot, RotationSpaceForLimitOnly.Get());
    SetQuaternionInterpolation(kSourcePivot, QuaternionInterpolate.Get());
    // An existing destination record is reset in place. A set that is touched but has no record
    // gets one made and reset, and an untouched set without a record already reads defaults, so it
    // is left alone.
    if (ZevNodePivotRecord* destination = mPivotSets.Find(kDestinationPivot))
        destination->Reset();
    else if (!mPivotSets.IsUntouched(kDestinationPivot))
        if (ZevNodePivotRecord* made = mPivotSets.Touch(kDestinationPivot))
            made->Reset();
    return true;
}

// Loads the three limits records of the transform data from the properties, and returns true only
// when at least one of them differed.
bool ZevNode::UpdateLimitsFromProperties()
{
    const LimitProperties rows[3] = {
        {&TranslationActive,
         {&TranslationMinX, &TranslationMinY, &TranslationMinZ},
         &TranslationMin,
         {&TranslationMaxX, &TranslationMaxY, &TranslationMaxZ},
         &TranslationMax},
        {&RotationActive,
         {&RotationMinX, &RotationMinY, &RotationMinZ},
         &RotationMin,
         {&RotationMaxX, &RotationMaxY, &RotationMaxZ},
         &RotationMax},
        {&ScalingActive,
         {&ScalingMinX, &ScalingMinY, &ScalingMinZ},
         &ScalingMin,
         {&ScalingMaxX, &ScalingMaxY, &ScalingMaxZ},
         &ScalingMax},
    };
    // Must follow the order of the rows above (translation, rotation, scaling), because both
    // arrays are walked with one index.
    ZevLimits* targets[3] = {&mTransformData.GetTranslationLimits(), &mTransformData.GetRotationLimits(),
                             &mTransformData.GetScalingLimits()};
    ZevLimits read[3];
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        // The read stays outside the short-circuit of the next line: once a change is found the
        // comparisons stop, but every record must still be read, since the loop below assigns all
        // three.
        read[i] = ReadLimitProperties(rows[i]);
        changed = changed || !SameLimits(read[i], *targets[i]);
    }
    if (!changed)
        return false;
    for (int i = 0; i < 3; ++i)
        *targets[i] = read[i];
    return true;
}

// Both results are ignored, so the evaluation is invalidated even when neither the pivots nor the
// limits changed.
void ZevNode::UpdatePivotsAndLimitsFromProperties()
{
    UpdatePivotsFromProperties();
    UpdateLimitsFromProperties();
    UpdateRotationCurvesFromProperties();
    InvalidateEvaluation();
}

// Passes the node's quaternion mode on to its rotation curves. A negative mode changes no curve
// node, and one above 65535 is clamped, because a plain cast to 16 bits would wrap: 70000 would
// turn into 4464.
void ZevNode::UpdateRotationCurvesFromProperties()
{
    // The rotation's base-layer curve node of every take interpolates the
    // way the node asks.
    const int mode = QuaternionInterpolate.Get();
    ZevObject* scene = GetScene();
    // Mode 0 returns here without touching the curve nodes, so whatever modes they already have
    // remain.
    if (mode == 0 || !scene)
        return;
    const int stacks = scene->GetSrcObjectCount<ZevAnimStack>();
    for (int i = 0; i < stacks; ++i) {
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(i);
        // The first member of the layer class is taken as the take's base layer; the class
        // criterion is what makes the downcast valid. A take without layers gives null and is
        // skipped.
        auto* base = static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0));
        ZevAnimCurveNode* curveNode = base ? LclRotation.GetCurveNode(base, false) : nullptr;
        // The curve node refuses modes past its last one; so must a value
        // too large for its field.
        if (curveNode && mode > 0)
            curveNode->SetQuaternionInterpolation(static_cast<uint16_t>(mode > 0xFFFF ? 0xFFFF : mode));
    }
}

// Makes the transform data follow either set, the destination included, whereas the setters
// forward the source set only. Geometric vectors and quaternion interpolation are not carried
// over.
void ZevNode::UpdateTransformDataFromPivotSet(int set)
{
    ZevNodePivotRecord& record = mPivotSets.Read(set);
    mTransformData.GetRotationOrder().SetOrder(record.mRotationOrder);
    mTransformData.SetRotationSpaceForLimitOnly(record.mRotationSpaceForLimitOnly);
    // Relies on the enum order: the six pivot slots are 0 to 5 and the geometric ones come after.
    // A new pivot slot must lie inside this range and needs its own case in
    // ApplyPivotVectorToTransformData.
    for (int slot = ZevNodePivotRecord::eRotationOffset; slot <= ZevNodePivotRecord::eScalingPivot; ++slot)
        ApplyPivotVectorToTransformData(static_cast<Slot>(slot), record.GetVector(static_cast<Slot>(slot)));
}

// ---- resets

void ZevNode::ResetPivotSetOfThisNode(int set)
{
    if (!ZevNodePivotSets::IsValidSet(set))
        return;
    // Order 0 is written only into a set that was touched before, so that a reset makes no record
    // for a set that already reads defaults.
    if (!mPivotSets.IsUntouched(set)) {
        if (ZevNodePivotRecord* record = mPivotSets.Touch(set))
            record->mRotationOrder = 0;
    }
    if (set == kSourcePivot)
        mTransformData.GetRotationOrder().SetOrder(0);
    // The w of 0 does no harm to the default test, which compares only XYZ, so each of the vector
    // calls below leaves an untouched set untouched.
    const ZevVector4 zero(0.0, 0.0, 0.0, 0.0);
    SetRotationPivot(set, zero);
    SetScalingPivot(set, zero);
    SetRotationOffset(set, zero);
    SetScalingOffset(set, zero);
    SetGeometricTranslation(set, zero);
    SetGeometricRotation(set, zero);
    // One is the neutral value for scaling; zero would be stored as a real, collapsing scale.
    SetGeometricScaling(set, ZevVector4(1.0, 1.0, 1.0, 1.0));
    SetQuaternionInterpolation(set, 0);
    // Pre- and post-rotation are cleared only while the rotation space applies to more than the
    // limits. With the flag set they keep their values, and the flag itself is not reset.
    if (!mPivotSets.Read(set).mRotationSpaceForLimitOnly) {
        SetPreRotation(set, zero);
        SetPostRotation(set, zero);
    }
    // The geometry carries a pivot of its own outside the sets, and it is replaced whichever set
    // is being reset.
    if (ZevGeometry* geometry = GetGeometry())
        geometry->SetPivot(ZevAffineMatrix());
}

void ZevNode::ResetPivotSet(int set)
{
    VisitSubtree([&](ZevNode* node) { node->ResetPivotSetOfThisNode(set); });
}

// Resets the sets alone. The transform data keeps the vectors it last received until
// UpdateTransformDataFromPivotSet or a setter replaces them.
void ZevNode::ResetPivotSets() { mPivotSets.ResetAll(); }

// Resets through the properties and lets the usual synchronisation carry the result to the
// transform data, instead of writing both places here.
void ZevNode::ResetLimitsOfThisNode()
{
    ZevTypedProperty<bool>* flags[] = {
        &TranslationActive, &TranslationMinX, &TranslationMinY, &TranslationMinZ, &TranslationMaxX, &TranslationMaxY,
        &TranslationMaxZ,   &RotationActive,  &RotationMinX,    &RotationMinY,    &RotationMinZ,    &RotationMaxX,
        &RotationMaxY,      &RotationMaxZ,    &ScalingActive,   &ScalingMinX,     &ScalingMinY,     &ScalingMinZ,
        &ScalingMaxX,       &ScalingMaxY,     &ScalingMaxZ,
    };
    for (ZevTypedProperty<bool>* flag : flags)
        flag->Set(false);
    const ZevDouble3 zero(0.0, 0.0, 0.0);
    const ZevDouble3 one(1.0, 1.0, 1.0);
    TranslationMin.Set(zero);
    TranslationMax.Set(zero);
    RotationMin.Set(zero);
    RotationMax.Set(zero);
    // Scaling bounds rest at one, the neutral scale, where translation and rotation bounds rest at
    // zero.
    ScalingMin.Set(one);
    ScalingMax.Set(one);
    // Brings the cleared limits into the transform data. The same call re-reads the pivots and the
    // quaternion mode from their properties, so more than the limits can change.
    UpdatePivotsAndLimitsFromProperties();
}

void ZevNode::ResetLimitsRecursive()
{
    VisitSubtree([&](ZevNode* node) { node->ResetLimitsOfThisNode(); });
}
