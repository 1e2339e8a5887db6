#pragma once

// The part of a node's transform model that evaluation reads every time and
// that does not change with time: offsets and pivots, the three limits,
// pre- and post-rotation with the rotation order, and the inherit type;
// with the conversions between a node's degrees of freedom and its local
// and global matrices. The node keeps it in step with its source pivot set.

#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

#include <cstdint>

// Pre- and post-rotation and the rotation order.
class ZevTransformRotationSpace {
public:
    static constexpr uint8_t kHasPre = 0x1;
    static constexpr uint8_t kHasPost = 0x2;

    bool HasPreRM() const { return (mFlags & kHasPre) != 0; }
    bool HasPostRM() const { return (mFlags & kHasPost) != 0; }
    // Euler XYZ degrees.
    void SetPreRM(const ZevVector4& angles) { SetMatrix(mPre, kHasPre, angles); }
    void SetPostRM(const ZevVector4& angles) { SetMatrix(mPost, kHasPost, angles); }
    const ZevAffineMatrix& GetPreRM() const { return mPre; }
    const ZevAffineMatrix& GetPostRM() const { return mPost; }
    ZevRotationOrder& GetRotationOrder() { return mOrder; }
    const ZevRotationOrder& GetRotationOrder() const { return mOrder; }

    // pre * order(angles) * inverse(post), each term only when present.
    void DoF2RM(ZevAffineMatrix& matrix, const ZevVector4& angles) const;
    void RM2DoF(ZevVector4& angles, const ZevAffineMatrix& matrix) const;

private:
    void SetMatrix(ZevAffineMatrix& matrix, uint8_t bit, const ZevVector4& angles);

    uint8_t mFlags = 0;
    ZevAffineMatrix mPre;
    ZevAffineMatrix mPost;
    ZevRotationOrder mOrder;
};

class ZevTransform {
public:
    static constexpr uint8_t kHasROffset = 0x1;
    static constexpr uint8_t kHasRPivot = 0x2;
    static constexpr uint8_t kHasSOffset = 0x4;
    static constexpr uint8_t kHasSPivot = 0x8;

    // 0 RrSs, 1 RSrs, 2 Rrs.
    int GetInheritType() const { return mInheritType; }
    void SetInheritType(int type) { mInheritType = type; }

    ZevLimits& GetTranslationLimits() { return mTranslationLimits; }
    ZevLimits& GetRotationLimits() { return mRotationLimits; }
    ZevLimits& GetScalingLimits() { return mScalingLimits; }
    const ZevLimits& GetTranslationLimits() const { return mTranslationLimits; }
    const ZevLimits& GetRotationLimits() const { return mRotationLimits; }
    const ZevLimits& GetScalingLimits() const { return mScalingLimits; }
    ZevRotationOrder& GetRotationOrder() { return mRotationSpace.GetRotationOrder(); }
    const ZevRotationOrder& GetRotationOrder() const { return mRotationSpace.GetRotationOrder(); }
    ZevTransformRotationSpace& GetRotationSpace() { return mRotationSpace; }
    const ZevTransformRotationSpace& GetRotationSpace() const { return mRotationSpace; }

    bool HasROffset() const { return (mOffsetFlags & kHasROffset) != 0; }
    bool HasRPivot() const { return (mOffsetFlags & kHasRPivot) != 0; }
    bool HasSOffset() const { return (mOffsetFlags & kHasSOffset) != 0; }
    bool HasSPivot() const { return (mOffsetFlags & kHasSPivot) != 0; }
    bool HasPreRM() const { return mRotationSpace.HasPreRM(); }
    bool HasPostRM() const { return mRotationSpace.HasPostRM(); }

    // The whole vector is kept; the flag follows x, y and z only.
    void SetROffset(const ZevVector4& value) { SetOffset(mROffset, kHasROffset, value); }
    void SetRPivot(const ZevVector4& value) { SetOffset(mRPivot, kHasRPivot, value); }
    void SetSOffset(const ZevVector4& value) { SetOffset(mSOffset, kHasSOffset, value); }
    void SetSPivot(const ZevVector4& value) { SetOffset(mSPivot, kHasSPivot, value); }
    const ZevVector4& GetROffset() const { return mROffset; }
    const ZevVector4& GetRPivot() const { return mRPivot; }
    const ZevVector4& GetSOffset() const { return mSOffset; }
    const ZevVector4& GetSPivot() const { return mSPivot; }
    void SetPreRM(const ZevVector4& angles) { mRotationSpace.SetPreRM(angles); }
    void SetPostRM(const ZevVector4& angles) { mRotationSpace.SetPostRM(angles); }

    bool GetRotationSpaceForLimitOnly() const { return mRotationSpaceForLimitOnly; }
    void SetRotationSpaceForLimitOnly(bool value) { mRotationSpaceForLimitOnly = value; }

    // The offsets and pivots' share of the local translation (w 0).
    ZevVector4 GetPivotOffset(const ZevAffineMatrix& lrm, const ZevAffineMatrix& lsm) const;
    void DoF2LT(ZevVector4& lt, const ZevVector4& dof, const ZevAffineMatrix& lrm, const ZevAffineMatrix& lsm) const;
    void LT2DoF(ZevVector4& dof, const ZevVector4& lt, const ZevAffineMatrix& lrm, const ZevAffineMatrix& lsm) const;
    // The rotation space only while the rotation limits are active, and
    // with the limit-only flag only for limits.
    void DoF2LRM(ZevAffineMatrix& lrm, const ZevVector4& dof, bool forLimits = false) const;
    void LRM2DoF(ZevVector4& dof, const ZevAffineMatrix& lrm, bool forLimits = false) const;
    // Other inherit types leave the output as it was.
    void LSM2GSM(ZevAffineMatrix& gsm, const ZevAffineMatrix& pgsm, const ZevAffineMatrix& lsm,
                 const ZevAffineMatrix& lrm, const ZevVector4& pls) const;
    void GTRSM2GX(ZevAffineMatrix& gx, const ZevVector4& gt, const ZevAffineMatrix& grm,
                  const ZevAffineMatrix& gsm) const;

private:
    void SetOffset(ZevVector4& slot, uint8_t bit, const ZevVector4& value);
    bool UsesRotationSpace(bool forLimits) const;

    uint8_t mOffsetFlags = 0;
    int mInheritType = 0;
    ZevVector4 mROffset;
    ZevVector4 mRPivot;
    ZevVector4 mSOffset;
    ZevVector4 mSPivot;
    ZevLimits mTranslationLimits;
    ZevLimits mRotationLimits;
    ZevLimits mScalingLimits;
    bool mRotationSpaceForLimitOnly = false;
    ZevTransformRotationSpace mRotationSpace;
};

// The name the node and the evaluator use.
using ZevNodeTransformData = ZevTransform;
