#pragma once

// Re-expresses a node's translation, rotation and scaling animation when
// its pivot description changes: the nine curves are sampled at a fixed
// period, each sample's local matrix is composed through the source set
// of 13 pivot matrices and decomposed through the destination set into
// new keys. Optional passes then unroll and resample the rotation and
// drop redundant keys.

#include "scene/animation/zev_anim_curve_filter.h"
#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

class ZevAnimCurveFilterMatrixConverter : public ZevAnimCurveFilter {
public:
    // 13 affine matrices, each flagged when it is the identity (within
    // 1e-6), and whether all of them are; what each slot holds is the
    // caller's choice, how they compose is fixed below.
    class MatrixSet {
    public:
        static constexpr int kCount = 13;

        MatrixSet();
        // Out-of-range slots are ignored.
        void SetMatrix(int index, const ZevAffineMatrix& matrix);
        // The identity out of range.
        const ZevAffineMatrix& GetMatrix(int index) const;
        bool IsIdentity(int index) const { return index < 0 || index >= kCount || mIdentity[index]; }
        bool IsAllIdentity() const { return mAllIdentity; }
        // Every slot counts as the identity again; the matrices stay.
        void FlagAllIdentity();

    private:
        ZevAffineMatrix mMatrices[kCount];
        bool mIdentity[kCount];
        bool mAllIdentity = true;
    };

    // The converted static values of the three channels.
    struct Defaults {
        ZevVector4 translation{0.0, 0.0, 0.0};
        ZevVector4 rotation{0.0, 0.0, 0.0};
        ZevVector4 scaling{1.0, 1.0, 1.0};
    };

    using ZevAnimCurveFilter::Apply;
    using ZevAnimCurveFilter::NeedApply;

    ZevAnimCurveFilterMatrixConverter() = default;

    const char* GetName() const override;
    bool NeedApply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // Nine curves: translation X, Y, Z, rotation X, Y, Z, scaling X, Y, Z.
    bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    bool Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    void Reset() override;

    // Translation, rotation and scaling curve nodes, all three given.
    virtual bool NeedApply(ZevAnimCurveNode** nodes, ZevStatus* status = nullptr);
    // Converts the curves and channel values of the three nodes; false when
    // nothing was converted (the optional passes run anyway).
    virtual bool Apply(ZevAnimCurveNode** nodes, ZevStatus* status = nullptr);

    bool ApplyWithDefaults(ZevAnimCurve** curves, Defaults& defaults, ZevStatus* status = nullptr);
    // Converts the nine curves and the defaults in place. False, nothing
    // changed, for a period of zero or less or curves outside any scene.
    bool Convert(ZevAnimCurve** curves, ZevVector4& translation, ZevVector4& rotation, ZevVector4& scaling,
                 ZevStatus* status = nullptr);

    void SetSourceMatrix(int index, const ZevAffineMatrix& matrix) { mSource.SetMatrix(index, matrix); }
    const ZevAffineMatrix& GetSourceMatrix(int index) const { return mSource.GetMatrix(index); }
    void SetDestinationMatrix(int index, const ZevAffineMatrix& matrix) { mDestination.SetMatrix(index, matrix); }
    const ZevAffineMatrix& GetDestinationMatrix(int index) const { return mDestination.GetMatrix(index); }
    // Older name of SetSourceMatrix.
    void SetMatrix(int index, const ZevAffineMatrix& matrix) { SetSourceMatrix(index, matrix); }

    ZevTime GetPeriod() const { return mPeriod; }
    void SetPeriod(ZevTime period) { mPeriod = period; }
    void SetResamplingPeriod(ZevTime period) { SetPeriod(period); }
    bool GetSnapToPeriod() const { return mSnapToPeriod; }
    void SetSnapToPeriod(bool snap) { mSnapToPeriod = snap; }
    bool GetApplyUnroll() const { return mApplyUnroll; }
    void SetApplyUnroll(bool apply) { mApplyUnroll = apply; }
    bool GetApplyKeyReducer() const { return mApplyKeyReducer; }
    void SetApplyKeyReducer(bool apply) { mApplyKeyReducer = apply; }
    bool GetSampleAtStop() const { return mSampleAtStop; }
    void SetSampleAtStop(bool atStop) { mSampleAtStop = atStop; }
    bool GetTranslationChanged() const { return mTranslationChanged; }
    void SetTranslationChanged(bool changed) { mTranslationChanged = changed; }
    bool GetForceConversion() const { return mForceConversion; }
    void SetForceConversion(bool force) { mForceConversion = force; }
    void SetForceApply(bool force) { SetForceConversion(force); }
    // 0..5; anything else stores 0.
    void SetSourceRotationOrder(int order) { mSourceOrder.SetOrder(order); }
    void SetDestinationRotationOrder(int order) { mDestinationOrder.SetOrder(order); }
    void SetTranslationLimits(const ZevLimits& limits) { mTranslationLimits = limits; }
    void SetRotationLimits(const ZevLimits& limits) { mRotationLimits = limits; }
    void SetScalingLimits(const ZevLimits& limits) { mScalingLimits = limits; }

    static bool MatricesEqual(const MatrixSet& a, const MatrixSet& b);
    // First and last sample times of the nine curves (those with keys)
    // inside the interval; first snapped down to the period when asked.
    void GetTimeSpan(ZevAnimCurve** curves, ZevTime& first, ZevTime& stop) const;
    // The local matrix of translation, rotation and scaling matrices
    // through the source set; may set the translation-changed flag.
    ZevAffineMatrix ComposeSourceMatrix(const ZevAffineMatrix& translation, const ZevAffineMatrix& rotation,
                                        const ZevAffineMatrix& scaling);
    // Scaling, Euler XYZ rotation and translation through the destination set.
    void DecomposeDestinationMatrix(const ZevAffineMatrix& matrix, ZevVector4& scaling, ZevVector4& rotation,
                                    ZevVector4& translation) const;

private:
    // One sampled (or default) triple set converted: (S', R', T').
    void ConvertSample(const ZevVector4& translation, const ZevVector4& rotation, const ZevVector4& scaling,
                       ZevVector4& outTranslation, ZevVector4& outRotation, ZevVector4& outScaling);
    void RunPasses(ZevAnimCurveNode** nodes, ZevAnimCurve** curves, ZevStatus* status);

    MatrixSet mSource;
    MatrixSet mDestination;
    ZevTime mPeriod;
    bool mSnapToPeriod = true;
    bool mApplyUnroll = true;
    bool mApplyKeyReducer = true;
    ZevRotationOrder mSourceOrder;
    ZevRotationOrder mDestinationOrder;
    bool mSampleAtStop = true;
    bool mTranslationChanged = true;
    bool mForceConversion = false;
    ZevLimits mTranslationLimits;
    ZevLimits mRotationLimits;
    ZevLimits mScalingLimits;
    ZevAnimCurveNode* mRotationNode = nullptr;
};
