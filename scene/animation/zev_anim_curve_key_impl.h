#pragma once

// A key that lives outside any curve, behind the key handles of the
// animation-curve interface. Its data part has the layout of KFCurveKeyData
// so the curve's add and set operations take it as it is.

#include "scene/animation/kfcurve_key.h"

// The abstract key interface; every operation but the destructor is pure.
class ZevAnimCurveKeyInterface {
public:
    virtual ~ZevAnimCurveKeyInterface() = default;
    virtual void Assign(const ZevAnimCurveKeyInterface& other) = 0;
    virtual void Set(ZevTime time, float value) = 0;
    virtual void SetTCB(ZevTime time, float value, float tension, float continuity, float bias) = 0;
    virtual float GetValue() const = 0;
    virtual void SetValue(float value) = 0;
    virtual uint32_t GetInterpolation() const = 0;
    virtual void SetInterpolation(uint32_t type) = 0;
    virtual uint32_t GetTangentMode(bool includeOverrides) const = 0;
    virtual void SetTangentMode(uint32_t mode, bool ignoreAutoConversion) = 0;
    virtual uint32_t GetTangentWeightMode() const = 0;
    virtual void SetTangentWeightMode(uint32_t mode, uint32_t mask) = 0;
    virtual void SetTangentWeightAndAdjustTangent(int index, double weight) = 0;
    virtual uint32_t GetTangentVelocityMode() const = 0;
    virtual void SetTangentVelocityMode(uint32_t mode, uint32_t mask) = 0;
    virtual uint32_t GetConstantMode() const = 0;
    virtual void SetConstantMode(uint32_t mode) = 0;
    virtual float GetDataFloat(int index) const = 0;
    virtual void SetDataFloat(int index, float value) = 0;
    virtual void SetTangentVisibility(uint32_t visibility) = 0;
    virtual uint32_t GetTangentVisibility() const = 0;
    virtual void SetBreak(bool isBreak) = 0;
    virtual bool GetBreak() const = 0;
    virtual ZevTime GetTime() const = 0;
    virtual void SetTime(ZevTime time) = 0;
};

class ZevAnimCurveKeyImpl : public ZevAnimCurveKeyInterface {
public:
    ZevAnimCurveKeyImpl();

    void Assign(const ZevAnimCurveKeyInterface& other) override;
    void Set(ZevTime time, float value) override;
    void SetTCB(ZevTime time, float value, float tension, float continuity, float bias) override;
    float GetValue() const override { return mData.value; }
    void SetValue(float value) override { mData.value = value; }
    uint32_t GetInterpolation() const override { return mData.flags & KFCurveKeyFlag::InterpolationMask; }
    void SetInterpolation(uint32_t type) override;
    uint32_t GetTangentMode(bool includeOverrides) const override;
    void SetTangentMode(uint32_t mode, bool ignoreAutoConversion) override;
    uint32_t GetTangentWeightMode() const override { return mData.flags & KFCurveKeyFlag::WeightedMask; }
    void SetTangentWeightMode(uint32_t mode, uint32_t mask) override;
    // Index 2 (right) or 3 (next left); other indices are ignored.
    void SetTangentWeightAndAdjustTangent(int index, double weight) override;
    uint32_t GetTangentVelocityMode() const override { return mData.flags & KFCurveKeyFlag::VelocityMask; }
    void SetTangentVelocityMode(uint32_t mode, uint32_t mask) override;
    uint32_t GetConstantMode() const override { return mData.flags & KFCurveKeyFlag::ConstantNext; }
    void SetConstantMode(uint32_t mode) override;
    // Indices outside 0..5 read 0 and write nothing.
    float GetDataFloat(int index) const override;
    void SetDataFloat(int index, float value) override;
    void SetTangentVisibility(uint32_t visibility) override;
    uint32_t GetTangentVisibility() const override { return mData.flags & KFCurveKeyFlag::TangentVisibilityMask; }
    void SetBreak(bool isBreak) override;
    bool GetBreak() const override { return (mData.flags & KFCurveKeyFlag::GenericBreak) != 0; }
    ZevTime GetTime() const override { return mData.time; }
    void SetTime(ZevTime time) override { mData.time = time; }

    // The part the curve's add and set operations take.
    const KFCurveKeyData& GetKeyData() const { return mData; }
    KFCurveKeyData& GetKeyData() { return mData; }

private:
    bool IsTCB() const;
    void ResetIfNotCubic();

    KFCurveKeyData mData;
};

// The three callbacks the key handles obtain, copy and release key objects
// through; create and clone give null when allocation fails.
ZevAnimCurveKeyImpl* ZevAnimCurveKeyImplCreate();
ZevAnimCurveKeyImpl* ZevAnimCurveKeyImplClone(const ZevAnimCurveKeyImpl* key);
void ZevAnimCurveKeyImplDestroy(ZevAnimCurveKeyImpl* key);
