/*
 * Passes the animation-curve interface on to one owned keyframe curve, testing for a null curve
 * first and giving a neutral result without one. Keys arrive in handles, which are unwrapped to
 * their key data, or as key objects or plain values. The extrapolation settings live twice, in the
 * base object and in the keyframe curve: ExtrapolationSync pushes them down before the curve is
 * handed out, copied or stored, and Retrieve pulls them up after a read. Construct has to run
 * before keys can be held, and Destruct gives the curve up again.
 */
#include "scene/animation/zev_anim_curve_kfcurve.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_key_impl.h"

#include <cstdint>

namespace {

// Time given for a key when there is no curve: the largest 64-bit value, so it is not mistaken for
// a key at 0.
constexpr int64_t kNoKeyTime = INT64_MAX;
constexpr int kLegacyKeyVersion = 4007;

// Unwraps a handle to the key data inside it. The result points into the handle's key object, so
// it is good only while that object lives; the callers here use it at once.
const KFCurveKeyData* KeyDataOf(const ZevAnimCurveKeyBase& key)
{
    // The cast fails for another implementation of the key base, and a handle can be empty because
    // creating its key object gives null when allocation fails. Both cases end as null, which the
    // callers turn into -1 or false.
    const ZevAnimCurveKey* handle = dynamic_cast<const ZevAnimCurveKey*>(&key);
    if (!handle || !handle->GetImpl())
        return nullptr;
    return &handle->GetImpl()->GetKeyData();
}

} // namespace

ZevObject& ZevAnimCurveKFCurve::Copy(const ZevObject& other)
{
    if (CanCopyFrom(other))
        CopyFrom(static_cast<const ZevAnimCurveKFCurve&>(other), true);
    return *this;
}

// The clone source goes to the base only; its keys come over through Copy, which needs the curve
// made here. mCurve is assigned without a release, so the object must not own a curve yet.
void ZevAnimCurveKFCurve::Construct(const ZevObject* cloneSource)
{
    ZevAnimCurveBase::Construct(cloneSource);
    mCurve = KFCurve::Create();
}

void ZevAnimCurveKFCurve::Destruct(bool recursive)
{
    // Going through SetKFCurve also leaves mCurve null, so a later call takes the null path rather
    // than reaching a destroyed curve.
    SetKFCurve(nullptr);
    ZevObject::Destruct(recursive);
}

void ZevAnimCurveKFCurve::SetKFCurve(KFCurve* curve)
{
    // Without this return, passing the curve already owned would destroy it and then keep the dead
    // pointer.
    if (curve == mCurve)
        return;
    if (mCurve)
        mCurve->Destroy();
    mCurve = curve;
}

void ZevAnimCurveKFCurve::ExtrapolationSync()
{
    if (!mCurve)
        return;
    // Each setter records its own attribute change with index -1.
    mCurve->SetPreExtrapolation(GetPreExtrapolationType());
    mCurve->SetPreRepetition(GetPreRepetitionCount());
    mCurve->SetPostExtrapolation(GetPostExtrapolationType());
    mCurve->SetPostRepetition(GetPostRepetitionCount());
}

// Syncs first so that a caller working on the raw curve sees the current extrapolation settings.
// Ownership stays here: the pointer ends with Destruct or when SetKFCurve is given another curve.
KFCurve* ZevAnimCurveKFCurve::GetKFCurve()
{
    ExtrapolationSync();
    return mCurve;
}

// ---- keys

void ZevAnimCurveKFCurve::KeyClear()
{
    if (mCurve)
        mCurve->KeyClear();
}

int ZevAnimCurveKFCurve::KeyGetCount() const { return mCurve ? mCurve->KeyGetCount() : 0; }

int ZevAnimCurveKFCurve::KeyAdd(ZevTime time, const ZevAnimCurveKeyBase& key, int* lastIndex)
{
    // The handle is tested before the curve, so a key without data gives -1 with or without a
    // curve, while a missing curve alone gives 0.
    const KFCurveKeyData* data = KeyDataOf(key);
    if (!data)
        return -1;
    return mCurve ? mCurve->KeyAdd(time, *data, lastIndex) : 0;
}

bool ZevAnimCurveKFCurve::KeySet(int index, const ZevAnimCurveKeyBase& key)
{
    const KFCurveKeyData* data = KeyDataOf(key);
    return data && mCurve && mCurve->KeySet(index, *data);
}

int ZevAnimCurveKFCurve::KeyAdd(ZevTime time, const ZevAnimCurveKeyImpl& key, int* lastIndex)
{
    return mCurve ? mCurve->KeyAdd(time, key.GetKeyData(), lastIndex) : 0;
}

bool ZevAnimCurveKFCurve::KeySet(int index, const ZevAnimCurveKeyImpl& key)
{
    return mCurve && mCurve->KeySet(index, key.GetKeyData());
}

// Adds a key at the given time with value 0, default flags and default weights. The fields are
// written out here, so they do not depend on what the key object's constructor chose.
int ZevAnimCurveKFCurve::KeyAdd(ZevTime time, int* lastIndex)
{
    ZevAnimCurveKeyImpl key;
    KFCurveKeyData& data = key.GetKeyData();
    data.time = time;
    data.value = 0.0f;
    data.flags = kKFCurveDefaultFlags;
    data.data[0] = 0;
    data.data[1] = 0;
    // The third data word packs two weights as halves; both get the default.
    data.data[2] = KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight);
    data.data[3] = 0;
    return KeyAdd(time, key, lastIndex);
}

bool ZevAnimCurveKFCurve::KeySet(int index, ZevTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                                 float data0, float data1, uint32_t weightedMode, float rightWeight,
                                 float nextLeftWeight, float rightVelocity, float nextLeftVelocity)
{
    return mCurve && mCurve->KeySetFull(index, time, value, interpolation, tangentMode, data0, data1, weightedMode,
                                        rightWeight, nextLeftWeight, rightVelocity, nextLeftVelocity);
}

bool ZevAnimCurveKFCurve::KeyAppendRun(int count, const ZevTime* times, const float* values,
                                       const KFCurveKeySettings& settings)
{
    return mCurve && mCurve->KeyAppendRun(count, times, values, settings);
}

bool ZevAnimCurveKFCurve::KeyStageBegin(int count, const KFCurveKeySettings& settings)
{
    return mCurve && mCurve->KeyStageBegin(count, settings);
}

bool ZevAnimCurveKFCurve::KeyStage(int index, ZevTime time, float value)
{
    return mCurve && mCurve->KeyStage(index, time, value);
}

void ZevAnimCurveKFCurve::KeyStageEnd()
{
    if (mCurve)
        mCurve->KeyStageEnd();
}

bool ZevAnimCurveKFCurve::KeySetTCB(int index, ZevTime time, float value, float tension, float continuity,
                                    float bias)
{
    return mCurve && mCurve->KeySetTCB(index, time, value, tension, continuity, bias);
}

bool ZevAnimCurveKFCurve::KeyRemove(int first, int last) { return mCurve && mCurve->KeyRemoveRange(first, last); }
bool ZevAnimCurveKFCurve::KeyRemove(int index) { return mCurve && mCurve->KeyRemove(index); }
int ZevAnimCurveKFCurve::KeyInsert(ZevTime time, int* lastIndex) { return mCurve ? mCurve->KeyInsert(time, lastIndex) : 0; }
double ZevAnimCurveKFCurve::KeyFind(ZevTime time, int* lastIndex) { return mCurve ? mCurve->KeyFind(time, lastIndex) : -1.0; }

// Builds a handle on a copy of the key: changing the handle leaves the curve as it is until the
// handle is given back through KeySet.
ZevAnimCurveKey ZevAnimCurveKFCurve::KeyGet(int index) const
{
    ZevAnimCurveKey handle(mCurve ? mCurve->KeyGetTime(index) : ZevTime(kNoKeyTime));
    if (mCurve && handle.GetImpl()) {
        const KFCurveKeyData data = mCurve->KeyGet(index);
        // The time is not copied with the rest because the handle received it when it was built.
        KFCurveKeyData& target = handle.GetImpl()->GetKeyData();
        target.value = data.value;
        target.flags = data.flags;
        for (int i = 0; i < 4; ++i)
            target.data[i] = data.data[i];
    }
    return handle;
}

ZevTime ZevAnimCurveKFCurve::KeyGetTime(int index) const { return mCurve ? mCurve->KeyGetTime(index) : ZevTime(kNoKeyTime); }

void ZevAnimCurveKFCurve::KeySetTime(int index, ZevTime time)
{
    if (mCurve)
        mCurve->KeySetTimeRaw(index, time);
}

float ZevAnimCurveKFCurve::KeyGetValue(int index) const { return mCurve ? mCurve->KeyGetValue(index) : 0.0f; }

void ZevAnimCurveKFCurve::KeySetValue(int index, float value)
{
    if (mCurve)
        mCurve->KeySetValueRaw(index, value);
}

void ZevAnimCurveKFCurve::KeyIncValue(int index, float delta)
{
    if (mCurve)
        mCurve->KeySetValueRaw(index, mCurve->KeyGetValue(index) + delta);
}

void ZevAnimCurveKFCurve::KeyMultValue(int index, float factor)
{
    if (mCurve)
        mCurve->KeySetValueRaw(index, mCurve->KeyGetValue(index) * factor);
}

// ---- key settings

uint32_t ZevAnimCurveKFCurve::KeyGetInterpolation(int index) const
{
    return mCurve ? (mCurve->KeyGetFlags(index) & KFCurveKeyFlag::InterpolationMask) : KFCurveKeyFlag::Cubic;
}

void ZevAnimCurveKFCurve::KeySetInterpolation(int index, uint32_t type)
{
    if (mCurve)
        mCurve->KeySetInterpolation(index, type);
}

uint32_t ZevAnimCurveKFCurve::KeyGetConstantMode(int index) const
{
    return mCurve ? (mCurve->KeyGetFlags(index) & KFCurveKeyFlag::ConstantNext) : 0;
}

void ZevAnimCurveKFCurve::KeySetConstantMode(int index, uint32_t mode)
{
    if (mCurve)
        mCurve->KeySetConstantMode(index, mode);
}

uint32_t ZevAnimCurveKFCurve::KeyGetTangentMode(int index, bool includeOverrides) const
{
    if (!mCurve)
        return KFCurveKeyFlag::TangeantAuto;
    // The wide mask keeps bits 8 to 14, the narrow one bits 8 to 11. For flags of 0x5408 the
    // result is 0x5400 with overrides and 0x400 without.
    return mCurve->KeyGetFlags(index) & (includeOverrides ? 0x7F00u : 0xF00u);
}

void ZevAnimCurveKFCurve::KeySetTangentMode(int index, uint32_t mode)
{
    if (mCurve)
        mCurve->KeySetTangentMode(index, mode, false);
}

void ZevAnimCurveKFCurve::KeyMultTangent(int index, float factor)
{
    if (mCurve)
        mCurve->KeyMultTangent(index, factor);
}

void ZevAnimCurveKFCurve::KeySetBreak(int index, bool isBreak)
{
    if (mCurve)
        mCurve->KeySetBreak(index, isBreak);
}

bool ZevAnimCurveKFCurve::KeyGetBreak(int index) const
{
    return mCurve && (mCurve->KeyGetFlags(index) & KFCurveKeyFlag::GenericBreak) != 0;
}

bool ZevAnimCurveKFCurve::KeyScaleValue(float factor) { return mCurve && mCurve->KeyScaleValue(false, factor); }

bool ZevAnimCurveKFCurve::KeyScaleValueAndTangent(float factor)
{
    return mCurve && mCurve->KeyScaleValueAndTangent(false, factor);
}

// ---- tangents

float ZevAnimCurveKFCurve::KeyGetLeftDerivative(int index) const { return mCurve ? mCurve->KeyGetLeftDerivative(index) : 0.0f; }
float ZevAnimCurveKFCurve::KeyGetRightDerivative(int index) const { return mCurve ? mCurve->KeyGetRightDerivative(index) : 0.0f; }

void ZevAnimCurveKFCurve::KeySetLeftDerivative(int index, float value)
{
    if (mCurve)
        mCurve->KeySetLeftDerivative(index, value);
}

void ZevAnimCurveKFCurve::KeySetRightDerivative(int index, float value)
{
    if (mCurve)
        mCurve->KeySetRightDerivative(index, value);
}

float ZevAnimCurveKFCurve::KeyGetLeftAuto(int index, bool applyClamp) const
{
    return mCurve ? mCurve->KeyGetLeftAuto(index, applyClamp) : 0.0f;
}

float ZevAnimCurveKFCurve::KeyGetRightAuto(int index, bool applyClamp) const
{
    return mCurve ? mCurve->KeyGetRightAuto(index, applyClamp) : 0.0f;
}

KFCurveTangentInfo ZevAnimCurveKFCurve::KeyGetLeftDerivativeInfo(int index) const
{
    // Without a curve the caller gets a default-constructed info, not an error.
    return mCurve ? mCurve->KeyGetLeftDerivativeInfo(index) : KFCurveTangentInfo();
}

KFCurveTangentInfo ZevAnimCurveKFCurve::KeyGetRightDerivativeInfo(int index) const
{
    return mCurve ? mCurve->KeyGetRightDerivativeInfo(index) : KFCurveTangentInfo();
}

void ZevAnimCurveKFCurve::KeySetLeftDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative)
{
    if (mCurve)
        mCurve->KeySetLeftDerivativeInfo(index, info, forceDerivative);
}

void ZevAnimCurveKFCurve::KeySetRightDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative)
{
    if (mCurve)
        mCurve->KeySetRightDerivativeInfo(index, info, forceDerivative);
}

bool ZevAnimCurveKFCurve::KeyIsLeftTangentWeighted(int index) const { return mCurve && mCurve->KeyIsLeftTangentWeighted(index); }
bool ZevAnimCurveKFCurve::KeyIsRightTangentWeighted(int index) const { return mCurve && mCurve->KeyIsRightTangentWeighted(index); }
float ZevAnimCurveKFCurve::KeyGetLeftTangentWeight(int index) const { return mCurve ? mCurve->KeyGetLeftTangentWeight(index) : 0.0f; }
float ZevAnimCurveKFCurve::KeyGetRightTangentWeight(int index) const { return mCurve ? mCurve->KeyGetRightTangentWeight(index) : 0.0f; }

void ZevAnimCurveKFCurve::KeySetLeftTangentWeight(int index, float weight, bool adjustTangent)
{
    if (mCurve)
        mCurve->KeySetLeftTangentWeight(index, weight, adjustTangent);
}

void ZevAnimCurveKFCurve::KeySetRightTangentWeight(int index, float weight, bool adjustTangent)
{
    if (mCurve)
        mCurve->KeySetRightTangentWeight(index, weight, adjustTangent);
}

float ZevAnimCurveKFCurve::KeyGetLeftTangentVelocity(int index) const { return mCurve ? mCurve->KeyGetLeftTangentVelocity(index) : 0.0f; }
float ZevAnimCurveKFCurve::KeyGetRightTangentVelocity(int index) const { return mCurve ? mCurve->KeyGetRightTangentVelocity(index) : 0.0f; }

// ---- evaluation and whole-curve operations

float ZevAnimCurveKFCurve::Evaluate(ZevTime time, int* lastIndex) { return mCurve ? mCurve->Evaluate(time, lastIndex) : 0.0f; }
float ZevAnimCurveKFCurve::EvaluateIndex(double index) const { return mCurve ? mCurve->EvaluateIndex(index) : 0.0f; }

float ZevAnimCurveKFCurve::EvaluateLeftDerivative(ZevTime time, int* lastIndex)
{
    return mCurve ? mCurve->EvaluateLeftDerivative(time, lastIndex) : 0.0f;
}

float ZevAnimCurveKFCurve::EvaluateRightDerivative(ZevTime time, int* lastIndex)
{
    return mCurve ? mCurve->EvaluateRightDerivative(time, lastIndex) : 0.0f;
}

bool ZevAnimCurveKFCurve::GetTimeInterval(ZevTimeSpan& span) const
{
    // An interval needs two keys, so an empty curve or one with a single key gives false and
    // leaves span unchanged.
    if (!mCurve || mCurve->KeyGetCount() < 2)
        return false;
    // Takes the first and last keys by index, which relies on the keys being in time order: keys
    // at 0, 10 and 25 give 0 to 25.
    span.Set(mCurve->KeyGetTime(0), mCurve->KeyGetTime(mCurve->KeyGetCount() - 1));
    return true;
}

void ZevAnimCurveKFCurve::ResizeKeyBuffer(int count)
{
    if (mCurve)
        mCurve->ResizeKeyBuffer(count, false);
}

void ZevAnimCurveKFCurve::KeyModifyBegin()
{
    if (mCurve)
        mCurve->KeyModifyBegin();
}

void ZevAnimCurveKFCurve::KeyModifyEnd()
{
    if (mCurve)
        mCurve->KeyModifyEnd();
}

void ZevAnimCurveKFCurve::CopyFrom(const ZevAnimCurve& other, bool withKeys)
{
    // The call has to stay qualified: a virtual Copy would land in this class's Copy, which calls
    // CopyFrom again without end.
    ZevAnimCurveBase::Copy(other);
    const ZevAnimCurveKFCurve* source = dynamic_cast<const ZevAnimCurveKFCurve*>(&other);
    if (mCurve && source && source != this && source->mCurve) {
        // The source's curve may lag behind its base settings, so it is synced before being
        // copied. The const_cast is needed because the sync writes to the source's keyframe curve;
        // the source's base settings do not change.
        const_cast<ZevAnimCurveKFCurve*>(source)->ExtrapolationSync();
        mCurve->CopyFrom(*source->mCurve, withKeys);
    }
}

// ---- file form and value

bool ZevAnimCurveKFCurve::Store(ZevFieldFile* file, bool legacy)
{
    if (!mCurve)
        return false;
    // Retrieve takes the extrapolation settings from the curve after reading, so the curve must
    // hold the current ones when it writes.
    ExtrapolationSync();
    return mCurve->Store(file, false, true, legacy ? kLegacyKeyVersion : KFCurve::kKeyVersion);
}

bool ZevAnimCurveKFCurve::Retrieve(ZevFieldFile* file)
{
    // If the read fails, the base settings keep their old values.
    if (!mCurve || !mCurve->Retrieve(file))
        return false;
    // Read all four first: each setter pushes every base field back into
    // the curve, which would overwrite the values not yet taken.
    const int preType = mCurve->GetPreExtrapolation();
    const int preCount = mCurve->GetPreRepetition();
    const int postType = mCurve->GetPostExtrapolation();
    const int postCount = mCurve->GetPostRepetition();
    SetPreExtrapolationType(preType);
    SetPreRepetitionCount(preCount);
    SetPostExtrapolationType(postType);
    SetPostRepetitionCount(postCount);
    return true;
}

// A valid destination property wins over the curve's own value, which is used only when there is
// no property at that index. SetValue picks its target in the same way, so both work on the same
// place.
float ZevAnimCurveKFCurve::GetValue(int index) const
{
    const ZevProperty property = GetDstProperty(index);
    if (property.IsValid())
        return property.Get<float>();
    return mCurve ? mCurve->GetValue() : 0.0f;
}

void ZevAnimCurveKFCurve::SetValue(float value, int index)
{
    ZevProperty property = GetDstProperty(index);
    if (property.IsValid())
        property.Set<float>(value);
    else if (mCurve)
        mCurve->SetValue(value);
}
