/*
 * Converts a node's translation, rotation and scaling values to local matrices and back, and
 * combines local scaling and global parts into global matrices. Flags set along with the offsets,
 * pivots and pre- and post-rotations let the conversions skip zero terms. The local rotation and
 * scaling matrices must be ready before the translation conversions, because the pivots' share
 * depends on both.
 */
#include "scene/animation/zev_transform.h"

namespace {

// NaN counts as non-zero.
bool AnyNonZero(const ZevVector4& value) { return !(value[0] == 0.0 && value[1] == 0.0 && value[2] == 0.0); }

ZevAffineMatrix WithoutTranslation(const ZevAffineMatrix& matrix)
{
    ZevAffineMatrix copy = matrix;
    copy.SetTranslationOnly(ZevVector4(0.0, 0.0, 0.0));
    return copy;
}

} // namespace

void ZevTransformRotationSpace::SetMatrix(ZevAffineMatrix& matrix, uint8_t bit, const ZevVector4& angles)
{
    // Setting zero angles clears the bit again, so the flag follows the latest value.
    mFlags = static_cast<uint8_t>(AnyNonZero(angles) ? (mFlags | bit) : (mFlags & ~bit));
    matrix.SetRotationOnly(angles);
}

void ZevTransformRotationSpace::DoF2RM(ZevAffineMatrix& matrix, const ZevVector4& angles) const
{
    mOrder.V2M(matrix, angles);
    if (HasPreRM())
        matrix = mPre * matrix;
    if (HasPostRM())
        matrix = matrix * mPost.Inverse();
}

// Solves matrix = pre * R * inverse(post) for R, giving inverse(pre) * matrix * post. The order of
// the factors matters.
void ZevTransformRotationSpace::RM2DoF(ZevVector4& angles, const ZevAffineMatrix& matrix) const
{
    ZevAffineMatrix p = matrix;
    if (HasPreRM())
        p = mPre.Inverse() * p;
    if (HasPostRM())
        p = p * mPost;
    mOrder.M2V(angles, p);
}

void ZevTransform::SetOffset(ZevVector4& slot, uint8_t bit, const ZevVector4& value)
{
    mOffsetFlags = static_cast<uint8_t>(AnyNonZero(value) ? (mOffsetFlags | bit) : (mOffsetFlags & ~bit));
    slot = value;
}

ZevVector4 ZevTransform::GetPivotOffset(const ZevAffineMatrix& lrm, const ZevAffineMatrix& lsm) const
{
    ZevVector4 o(0.0, 0.0, 0.0, 0.0);
    // Keeps the pivot fixed under scaling: pivot x 1 with scale 2 gives (1 - 2) * 1 = -1, which
    // moves the scaled point 2 back to 1.
    if (HasSPivot())
        o.Set((1.0 - lsm[0][0]) * mSPivot[0], (1.0 - lsm[1][1]) * mSPivot[1], (1.0 - lsm[2][2]) * mSPivot[2], 0.0);
    if (HasSOffset())
        o += mSOffset;
    if (HasRPivot()) {
        o -= mRPivot;
        o = lrm.TransformPoint(o);
        o += mRPivot;
    } else if (HasSOffset() || HasSPivot()) {
        // Scaling offset and pivot lie inside the rotation even without a rotation pivot.
        o = lrm.TransformPoint(o);
    }
    if (HasROffset())
        o += mROffset;
    o[3] = 0.0;
    return o;
}

void ZevTransform::DoF2LT(ZevVector4& lt, const ZevVector4& dof, const ZevAffineMatrix& lrm,
                          const ZevAffineMatrix& lsm) const
{
    lt = dof + GetPivotOffset(lrm, lsm);
}

// Undoes DoF2LT only with the same rotation and scaling matrices.
void ZevTransform::LT2DoF(ZevVector4& dof, const ZevVector4& lt, const ZevAffineMatrix& lrm,
                          const ZevAffineMatrix& lsm) const
{
    dof = lt - GetPivotOffset(lrm, lsm);
}

bool ZevTransform::UsesRotationSpace(bool forLimits) const
{
    // When this is false the rotation order is ignored too, not just pre- and post-rotation; a
    // round trip needs the same forLimits both ways.
    return mRotationLimits.GetActive() && (!mRotationSpaceForLimitOnly || forLimits);
}

void ZevTransform::DoF2LRM(ZevAffineMatrix& lrm, const ZevVector4& dof, bool forLimits) const
{
    if (UsesRotationSpace(forLimits))
        mRotationSpace.DoF2RM(lrm, dof);
    else
        lrm.SetRotationOnly(dof);
}

void ZevTransform::LRM2DoF(ZevVector4& dof, const ZevAffineMatrix& lrm, bool forLimits) const
{
    if (UsesRotationSpace(forLimits)) {
        mRotationSpace.RM2DoF(dof, lrm);
    } else {
        const ZevVector4 r = lrm.GetRotationOnly();
        dof.Set(r[0], r[1], r[2], dof[3]);
    }
}

void ZevTransform::LSM2GSM(ZevAffineMatrix& gsm, const ZevAffineMatrix& pgsm, const ZevAffineMatrix& lsm,
                           const ZevAffineMatrix& lrm, const ZevVector4& pls) const
{
    const ZevAffineMatrix parent = WithoutTranslation(pgsm);
    const ZevAffineMatrix scaling = WithoutTranslation(lsm);
    const ZevAffineMatrix rotation = WithoutTranslation(lrm);
    switch (mInheritType) {
    case 0:
        gsm = parent * scaling;
        break;
    case 1:
        // Expresses the parent's scaling in the node's rotated axes: parent scaling (2, 1, 1)
        // under a 90 degree Z rotation becomes (1, 2, 1).
        gsm = rotation.Inverse() * parent * rotation * scaling;
        break;
    case 2: {
        ZevAffineMatrix parentLocalScaling;
        parentLocalScaling.SetScaling(pls);
        // As type 1, with the parent's own local scaling divided out first.
        gsm = rotation.Inverse() * parent * parentLocalScaling.Inverse() * rotation * scaling;
        break;
    }
    default:
        break;
    }
}

void ZevTransform::GTRSM2GX(ZevAffineMatrix& gx, const ZevVector4& gt, const ZevAffineMatrix& grm,
                            const ZevAffineMatrix& gsm) const
{
    switch (mInheritType) {
    case 0:
        // gx is written before gsm is read, so the two must be different matrices.
        gx = grm;
        gx.SetTranslationOnly(gt);
        gx = gx * gsm;
        break;
    case 1:
    case 2: {
        ZevAffineMatrix translation;
        translation.SetTranslationOnly(gt);
        gx = translation * grm * gsm;
        break;
    }
    default:
        break;
    }
}
