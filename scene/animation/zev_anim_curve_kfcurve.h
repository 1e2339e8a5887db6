/*
 * Declares the curve class that puts the animation-curve interface on top of a single owned
 * KFCurve. The base object keeps the extrapolation settings and the KFCurve keeps the keys, so
 * calls that hand the curve out, copy it or store it sync the settings first. The pointer is set
 * up in Construct and released in Destruct, not by a C++ constructor and destructor.
 */
#pragma once

// The one concrete animation curve: every operation of the interface goes
// to the keyframe curve the object owns. Without a curve (before Construct
// or after Destruct) each does nothing and gives a neutral result.

#include "scene/animation/zev_anim_curve.h"

// Inherits its constructors, so creating the object runs no code of this class beyond the member
// initializer; Construct must follow before keys can be held.
class ZevAnimCurveKFCurve : public ZevRegisteredClass<ZevAnimCurveKFCurve, ZevAnimCurve> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Copies keys as well as settings, by way of CopyFrom.
    ZevObject& Copy(const ZevObject& other) override;
    // The base settings, then a new keyframe curve.
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    // Copies the four settings into the keyframe curve.
    void ExtrapolationSync() override;

    void KeyClear() override;
    int KeyGetCount() const override;
    // The three KeyAdd forms take a key handle, a key object or just a time; the last one adds a
    // key of value 0 with default flags. A default argument is chosen by the static type the call
    // is made through, so the defaults here should match those of the interface.
    int KeyAdd(ZevTime time, const ZevAnimCurveKeyBase& key, int* lastIndex = nullptr) override;
    bool KeySet(int index, const ZevAnimCurveKeyBase& key) override;
    bool KeyRemove(int first, int last) override;
    bool KeyRemove(int index) override;
    ZevTime KeyGetTime(int index) const override;
    void KeySetTime(int index, ZevTime time) override;
    float Evaluate(ZevTime time, int* lastIndex = nullptr) override;
    float EvaluateIndex(double index) const override;
    // False with fewer than two keys; span is then left alone.
    bool GetTimeInterval(ZevTimeSpan& span) const override;
    bool Store(ZevFieldFile* file, bool legacy = false) override;
    // On success the extrapolation settings read into the curve replace those of this object; on
    // failure they stay.
    bool Retrieve(ZevFieldFile* file) override;
    void ResizeKeyBuffer(int count) override;
    void KeyModifyBegin() override;
    void KeyModifyEnd() override;
    int KeyAdd(ZevTime time, int* lastIndex = nullptr) override;
    bool KeySet(int index, ZevTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                        float data0, float data1, uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                        float rightVelocity, float nextLeftVelocity) override;
    int KeyInsert(ZevTime time, int* lastIndex = nullptr) override;
    double KeyFind(ZevTime time, int* lastIndex = nullptr) override;
    bool KeyScaleValue(float factor) override;
    bool KeyScaleValueAndTangent(float factor) override;
    bool KeySetTCB(int index, ZevTime time, float value, float tension, float continuity, float bias) override;
    uint32_t KeyGetInterpolation(int index) const override;
    void KeySetInterpolation(int index, uint32_t type) override;
    uint32_t KeyGetConstantMode(int index) const override;
    // includeOverrides widens the result from bits 8 to 11 to bits 8 to 14 of the key's flags.
    uint32_t KeyGetTangentMode(int index, bool includeOverrides = false) const override;
    void KeySetConstantMode(int index, uint32_t mode) override;
    void KeySetTangentMode(int index, uint32_t mode) override;
    // Gives a copy; edits to it reach the curve only through KeySet.
    ZevAnimCurveKey KeyGet(int index) const override;
    float KeyGetValue(int index) const override;
    void KeySetValue(int index, float value) override;
    void KeyIncValue(int index, float delta) override;
    void KeyMultValue(int index, float factor) override;
    void KeyMultTangent(int index, float factor) override;
    void KeySetBreak(int index, bool isBreak) override;
    bool KeyGetBreak(int index) const override;
    float KeyGetLeftDerivative(int index) const override;
    void KeySetLeftDerivative(int index, float value) override;
    float KeyGetLeftAuto(int index, bool applyClamp = false) const override;
    KFCurveTangentInfo KeyGetLeftDerivativeInfo(int index) const override;
    void KeySetLeftDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) override;
    float KeyGetRightDerivative(int index) const override;
    void KeySetRightDerivative(int index, float value) override;
    float KeyGetRightAuto(int index, bool applyClamp = false) const override;
    KFCurveTangentInfo KeyGetRightDerivativeInfo(int index) const override;
    void KeySetRightDerivativeInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) override;
    bool KeyIsLeftTangentWeighted(int index) const override;
    bool KeyIsRightTangentWeighted(int index) const override;
    float KeyGetLeftTangentWeight(int index) const override;
    float KeyGetRightTangentWeight(int index) const override;
    void KeySetLeftTangentWeight(int index, float weight, bool adjustTangent = false) override;
    void KeySetRightTangentWeight(int index, float weight, bool adjustTangent = false) override;
    float KeyGetLeftTangentVelocity(int index) const override;
    float KeyGetRightTangentVelocity(int index) const override;
    float EvaluateLeftDerivative(ZevTime time, int* lastIndex = nullptr) override;
    float EvaluateRightDerivative(ZevTime time, int* lastIndex = nullptr) override;
    void CopyFrom(const ZevAnimCurve& other, bool withKeys = true) override;
    // index picks the destination property to read; the curve's own value is used when there is
    // none.
    float GetValue(int index = 0) const override;
    void SetValue(float value, int index = 0) override;
    // Syncs the settings, then lends the curve; the caller must not destroy it.
    KFCurve* GetKFCurve() override;
    int KeyAdd(ZevTime time, const ZevAnimCurveKeyImpl& key, int* lastIndex = nullptr) override;
    bool KeySet(int index, const ZevAnimCurveKeyImpl& key) override;
    bool KeyAppendRun(int count, const ZevTime* times, const float* values,
                      const KFCurveKeySettings& settings) override;
    bool KeyStageBegin(int count, const KFCurveKeySettings& settings) override;
    bool KeyStage(int index, ZevTime time, float value) override;
    void KeyStageEnd() override;

    // Replaces the owned curve, destroying the previous one unless it is
    // the same.
    void SetKFCurve(KFCurve* curve);

private:
    // Owned. The null initializer matters because SetKFCurve destroys whatever non-null pointer it
    // finds here.
    KFCurve* mCurve = nullptr;
};
