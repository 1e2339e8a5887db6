#pragma once

// Rewrites the three curves of an Euler rotation (X, Y, Z in degrees) so
// that consecutive keys never jump by whole turns or to the alternative
// Euler triple: each key takes the equivalent triple closest to the key
// before. Works on synchronised copies and writes the keys back inside
// the filter's interval.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevVector4;

class ZevAnimCurveFilterUnroll : public ZevAnimCurveFilter {
public:
    ZevAnimCurveFilterUnroll();

    const char* GetName() const override;
    // Only three curves together, or a rotation curve node, can be unrolled.
    bool NeedApply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // Curves X, Y, Z.
    bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    // Through an Euler rotation node the unrolled span continues from the
    // input at the start and the keys after it continue from the span.
    bool Apply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    bool Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    void Reset() override;

    double GetPathThreshold() const { return mPathThreshold; }
    void SetPathThreshold(double threshold) { mPathThreshold = threshold; }
    bool GetTestPath() const { return mTestPath; }
    void SetTestPath(bool testPath) { mTestPath = testPath; }
    bool GetForceAutoTangents() const { return mForceAutoTangents; }
    void SetForceAutoTangents(bool force) { mForceAutoTangents = force; }
    void SetRotationOrder(int order) { mRotationOrder = order; }

    // How well the Euler change from previous to next matches the true
    // rotation between them: the squared rotation angle over the squared
    // Euler distance (100 for no Euler change).
    double PathQuality(const ZevVector4& previous, const ZevVector4& next) const;

private:
    // The node's checks; fills the three first curves when curves is given.
    bool CheckNode(ZevAnimCurveNode* node, ZevStatus* status, ZevAnimCurve** curves);

    double mPathThreshold;
    bool mTestPath;
    bool mForceAutoTangents = false;
    int mRotationOrder = 0;
    int mNodeLayerType = 0;
};
