#pragma once

// The animation-curve interface. The base and the abstract curve cannot be
// created themselves: the registry gives the curve class the keyframe
// curve's allocator, so both create keyframe curves under the curve's class
// id (see zev_anim_curve_kfcurve.h).

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve_base.h"
#include "scene/animation/zev_anim_curve_key.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_time_span.h"

class KFCurve;
class ZevFieldFile;

// Create(manager, name) connects the curve to nothing; Create(scene, name)
// makes it a source of that object (null for a null object).
class ZevAnimCurve : public ZevRegisteredClass<ZevAnimCurve, ZevAnimCurveBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    virtual void KeyClear() = 0;
    virtual int KeyGetCount() const = 0;
    // -1 when the handle has no key object.
    virtual int KeyAdd(ZevTime time, const ZevAnimCurveKeyBase& key, int* lastIndex = nullptr) = 0;
    virtual bool KeySet(int index, const ZevAnimCurveKeyBase& key) = 0;
    virtual bool KeyRemove(int first, int last) = 0;
    virtual bool KeyRemove(int index) = 0;
    virtual ZevTime KeyGetTime(int index) const = 0;
    // No order check.
    virtual void KeySetTime(int index, ZevTime time) = 0;
    virtual float Evaluate(ZevTime time, int* lastIndex = nullptr) = 0;
    virtual float EvaluateIndex(double index) const = 0;
    // First and last key times; false with fewer than two keys.
    virtual bool GetTimeInterval(ZevTimeSpan& span) const = 0;
    // Key version 4007 when legacy, else 4009.
    virtual bool Store(ZevFieldFile* file, bool legacy = false) = 0;
    virtual bool Retrieve(ZevFieldFile* file) = 0;
    virtual void ResizeKeyBuffer(int count) = 0;
    virtual void KeyModifyBegin() = 0;
    virtual void KeyModifyEnd() = 0;
    // A key of value 0 with the default settings; replaces a key at time.
    virtual int KeyAdd(ZevTime time, int* lastIndex = nullptr) = 0;
    virtual bool KeySet(int index, ZevTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                        float data0, float data1, uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                        float rightVelocity, float nextLeftVelocity) = 0;
    virtual int KeyInsert(ZevTime time, int* lastIndex = nullptr) = 0;
    virtual double KeyFind(ZevTime time, int* lastIndex = nullptr) = 0;
    virtual bool KeyScaleValue(float factor) = 0;
    virtual bool KeyScaleValueAndTangent(float factor) = 0;
    virtual bool KeySetTCB(int index, ZevTime time, float value, float tension, float continuity, float bias) = 0;
    virtual uint32_t KeyGetInterpolation(int index) const = 0;
    virtual void KeySetInterpolation(int index, uint32_t type) = 0;
    virtual uint32_t KeyGetConstantMode(int index) const = 0;
    virtual uint32_t KeyGetTangentMode(int index, bool includeOverrides = false) const = 0;
    virtual void KeySetConstantMode(int index, uint32_t mode) = 0;
    virtual void KeySetTangentMode(int index, uint32_t mode) = 0;
    // A handle with a new key object holding the key.
    virtual ZevAnimCurveKey KeyGet(int index) const = 0;
    virtual float KeyGetValue(int index) const = 0;
    virtual void KeySetValue(int index, float value) = 0;
    virtual void KeyIncValue(int index, float delta) = 0;
    virtual void KeyMultValue(int index, float factor) = 0;
    virtual void KeyMultTangent(int index, float factor) = 0;
    virtual void KeySetBreak(int index, bool isBreak) = 0;
    virtual bool KeyGetBreak(int index) const = 0;
    virtual float KeyGetLeftDerivative(int index) const = 0;
    virtual void KeySetLeftDerivative(int index, float value) = 0;
    virtual float KeyGetLeftAuto(int index, bool applyClamp = false) const = 0;
    virtual KFCurveTangentInfo KeyGetLeftDerivativeInfo(int index) const = 0;
    virtual void KeySetLeftDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) = 0;
    virtual float KeyGetRightDerivative(int index) const = 0;
    virtual void KeySetRightDerivative(int index, float value) = 0;
    virtual float KeyGetRightAuto(int index, bool applyClamp = false) const = 0;
    virtual KFCurveTangentInfo KeyGetRightDerivativeInfo(int index) const = 0;
    virtual void KeySetRightDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) = 0;
    virtual bool KeyIsLeftTangentWeighted(int index) const = 0;
    virtual bool KeyIsRightTangentWeighted(int index) const = 0;
    virtual float KeyGetLeftTangentWeight(int index) const = 0;
    virtual float KeyGetRightTangentWeight(int index) const = 0;
    virtual void KeySetLeftTangentWeight(int index, float weight, bool adjustTangent = false) = 0;
    virtual void KeySetRightTangentWeight(int index, float weight, bool adjustTangent = false) = 0;
    virtual float KeyGetLeftTangentVelocity(int index) const = 0;
    virtual float KeyGetRightTangentVelocity(int index) const = 0;
    virtual float EvaluateLeftDerivative(ZevTime time, int* lastIndex = nullptr) = 0;
    virtual float EvaluateRightDerivative(ZevTime time, int* lastIndex = nullptr) = 0;
    virtual void CopyFrom(const ZevAnimCurve& other, bool withKeys = true) = 0;
    // The index-th destination property's value when there is one, else
    // the curve's default value.
    virtual float GetValue(int index = 0) const = 0;
    virtual void SetValue(float value, int index = 0) = 0;
    // Synchronises the extrapolation settings first.
    virtual KFCurve* GetKFCurve() = 0;
    virtual int KeyAdd(ZevTime time, const ZevAnimCurveKeyImpl& key, int* lastIndex = nullptr) = 0;
    virtual bool KeySet(int index, const ZevAnimCurveKeyImpl& key) = 0;

    // Keys of one kind in bulk (see KFCurve::KeyAppendRun and KeyStage):
    // a curve without a keyframe curve appends and gathers nothing.
    virtual bool KeyAppendRun(int /*count*/, const ZevTime* /*times*/, const float* /*values*/,
                              const KFCurveKeySettings& /*settings*/)
    {
        return false;
    }
    virtual bool KeyStageBegin(int /*count*/, const KFCurveKeySettings& /*settings*/) { return false; }
    virtual bool KeyStage(int /*index*/, ZevTime /*time*/, float /*value*/) { return false; }
    virtual void KeyStageEnd() {}

    // Older names.
    int GetKeyCount() const { return KeyGetCount(); }
    void BeginKeyModification() { KeyModifyBegin(); }
};
