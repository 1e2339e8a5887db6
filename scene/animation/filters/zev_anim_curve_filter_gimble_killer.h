#pragma once

// "Gimble Killer" on animation curves: the X, Y, Z curves of a rotation
// curve node (or three curves) lose their gimbal flips, by the walk the
// older model's filter runs (kfcurve_gimble_walk.h) on the curves' key
// storage.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevRotationOrder;

class ZevAnimCurveFilterGimbleKiller : public ZevAnimCurveFilter {
public:
    ZevAnimCurveFilterGimbleKiller();
    ~ZevAnimCurveFilterGimbleKiller() override;
    ZevAnimCurveFilterGimbleKiller(const ZevAnimCurveFilterGimbleKiller&) = delete;
    ZevAnimCurveFilterGimbleKiller& operator=(const ZevAnimCurveFilterGimbleKiller&) = delete;

    const char* GetName() const override;
    bool NeedApply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // True exactly for three curves.
    bool NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    // True for an animated Euler (2) or quaternion (4) rotation node with
    // one curve per channel, three or four; false with the reason.
    bool NeedApply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool NeedApply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // Curves X, Y, Z (and W for layer type 4) in the filter's rotation order.
    bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    // Takes the node's rotation order and layer type, then the array form.
    bool Apply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    bool Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    // Layer type 0, synchronise first, all time; the rotation order stays.
    void Reset() override;

    const ZevRotationOrder& GetRotationOrder() const { return *mRotationOrder; }
    void SetRotationOrder(int order);
    int GetLayerType() const { return mLayerType; }
    void SetLayerType(int layerType) { mLayerType = layerType; }
    bool GetSynchronizeFirst() const { return mSynchronizeFirst; }
    void SetSynchronizeFirst(bool synchronize) { mSynchronizeFirst = synchronize; }

private:
    // The node's checks; on success the first curve of each channel (room
    // for four), their count, the node's layer type and rotation order.
    bool CheckNode(ZevAnimCurveNode* node, ZevStatus* status, ZevAnimCurve** curves, int& count, int& layerType,
                   int& order);

    ZevRotationOrder* mRotationOrder;
    int mLayerType = 0;
    bool mSynchronizeFirst = true;
};
