#pragma once

// Edits one node's translation, rotation and scaling limits and its
// rotation settings under the vocabulary of the motion-capture readers and
// writers: per kind (0 translation, 1 rotation, 2 scaling) an automatic
// switch, an enable switch, a default, a minimum and a maximum. Pivot set
// 0 throughout; other kinds are ignored.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

class ZevLimits;
class ZevNode;

class ZevLimitsUtilities {
public:
    enum ELimitType { eTranslation, eRotation, eScaling };

    explicit ZevLimitsUtilities(ZevNode* node) : mNode(node) {}

    void SetAuto(int kind, bool automatic);
    bool GetAuto(int kind) const;
    // All six bounds follow the switch when it differs from their state.
    void SetEnable(int kind, bool enable);
    bool GetEnable(int kind) const;
    // Translation and scaling: both bounds; rotation: the pre-rotation.
    void SetDefault(int kind, const ZevVector4& value);
    ZevVector4 GetDefault(int kind) const;
    void SetMin(int kind, const ZevVector4& value);
    ZevVector4 GetMin(int kind) const;
    void SetMax(int kind, const ZevVector4& value);
    ZevVector4 GetMax(int kind) const;

    // True: XYZ order; false: spheric XYZ.
    void SetRotationType(bool xyz);
    bool GetRotationType() const;
    bool GetRotationClampType() const;
    // The post-rotation.
    void SetRotationAxis(const ZevVector4& axis);
    ZevVector4 GetRotationAxis() const;
    void SetAxisLength(double length) { mAxisLength = length; }
    double GetAxisLength() const { return mAxisLength; }

    // Limits of the automatic kinds taken from the bone's rest pose (the
    // nodes' values at the infinite time): translation and scaling collapse
    // to the bone's own; rotation gets pre- and post-rotations that align
    // the rotation space with the bone's end point, and the axis length.
    // Nothing without a bone, a parent, or an automatic kind.
    void UpdateAutomatic(ZevNode* bone);

    // The bone's end point in its own frame: its longest child of the same
    // kind, else its longest child, else its end site.
    static ZevVector4 GetEndPointTranslation(ZevNode* bone);
    // The bone geometry's longest control point; (0, 0, 0, 1) without one.
    static ZevVector4 GetEndSite(ZevNode* bone);
    // The same: the geometry's control point farthest from the origin.
    static ZevVector4 GetFarthestControlPoint(ZevNode* node) { return GetEndSite(node); }

private:
    ZevLimits* Limits(int kind) const;
    // The node's cached evaluation no longer holds.
    void Changed() const;
    void UpdateAutomaticRotation(ZevNode* bone, const ZevAffineMatrix& parentGlobal, const ZevAffineMatrix& global);
    int RotationOrder() const;

    ZevNode* mNode;
    double mAxisLength = 1.0;
};
