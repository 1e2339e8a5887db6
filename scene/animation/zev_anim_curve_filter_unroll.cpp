#include "scene/animation/zev_anim_curve_filter_unroll.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/kfcurve_unroll_defaults.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/filters/kfcurve_key_synchronization.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Flag = KFCurveKeyFlag;

// The three working copies: plain key storages, not scene objects,
// destroyed with the holder.
struct TemporaryCurves {
    KFCurve* curves[3] = {nullptr, nullptr, nullptr};
    ~TemporaryCurves()
    {
        for (KFCurve* curve : curves) {
            if (curve)
                curve->Destroy();
        }
    }
    bool Make(ZevAnimCurve** sources)
    {
        for (int axis = 0; axis < 3; ++axis) {
            // GetKFCurve brings the source's extrapolation into its keys first.
            KFCurve* source = sources[axis]->GetKFCurve();
            curves[axis] = KFCurve::Create();
            if (!source || !curves[axis])
                return false;
            curves[axis]->CopyFrom(*source, true);
        }
        return true;
    }
};

ZevVector4 KeyTriple(KFCurve* const* curves, int index)
{
    ZevVector4 triple;
    for (int axis = 0; axis < 3; ++axis)
        triple[axis] = index < curves[axis]->KeyGetCount() ? curves[axis]->KeyGetValue(index) : 0.0;
    return triple;
}

ZevVector4 EvaluateTriple(KFCurve* const* curves, ZevTime time)
{
    ZevVector4 triple;
    for (int axis = 0; axis < 3; ++axis)
        triple[axis] = curves[axis]->Evaluate(time);
    return triple;
}

// Copied rather than constructed: a new matrix fills itself entry by entry.
const ZevAffineMatrix& Identity()
{
    static const ZevAffineMatrix identity;
    return identity;
}

// The rotation block of an Euler triple, made as SetRotation makes it on an
// identity matrix (its scaling is exactly 1), without the decomposition.
ZevAffineMatrix RotationBlock(const ZevVector4& euler)
{
    ZevAffineMatrix block(Identity());
    block.SetRotationOnly(euler);
    return block;
}

double SquaredEulerDistance(const ZevVector4& previous, const ZevVector4& next)
{
    double d2 = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        d2 += (previous[axis] - next[axis]) * (previous[axis] - next[axis]);
    return d2;
}

double PathQualityOfBlocks(const ZevAffineMatrix& from, const ZevAffineMatrix& to, double d2)
{
    // GetQuaternion's steps, on a copied identity instead of a new matrix.
    ZevAffineMatrix rotation(Identity());
    rotation.SetRotationOnly((from.Inverse() * to).GetRotation());
    const ZevQuaternion q = rotation.GetQuaternionOnly();
    const double angle = 2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)) * 57.29577951308232;
    return angle * angle / d2;
}

// The exact quality's verdict on the threshold without decomposing the
// relative rotation: the angle between two rotation blocks follows from the
// trace of one against the other. Only far enough from the threshold, the
// half turn and gimbal lock that the decomposition could not tell otherwise;
// elsewhere Undecided, and the caller asks PathQualityOfBlocks.
enum class Verdict { Passes, Fails, Undecided };

// The decomposition takes its gimbal-lock branch below a process-wide
// threshold that it alone knows; a block at this height is on its regular
// branch exactly when the threshold is lower.
constexpr double kRegularHeight = 1e-3;

bool DecomposesRegularlyAt(double height)
{
    ZevAffineMatrix probe;
    probe.SetRow(0, ZevVector4(height, 0.0, 0.0, 0.0));
    probe.SetRow(1, ZevVector4(0.0, 0.0, 0.0, 0.0));
    probe.SetRow(2, ZevVector4(0.0, -1.0, 1.0, 0.0));
    // Regular: atan2(0, 1); locked: atan2(1, 0).
    return probe.GetRotationOnly()[0] == 0.0;
}

Verdict QuickVerdict(const ZevAffineMatrix& from, const ZevAffineMatrix& to, double d2, double threshold)
{
    // The relative rotation's trace and its row 0, column 2 (what the
    // decomposition's height comes from), with the inverse of a rotation
    // taken as its transpose.
    double trace = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            trace += from.Get(r, c) * to.Get(r, c);
    }
    const double sinY = to.Get(0, 0) * from.Get(2, 0) + to.Get(0, 1) * from.Get(2, 1) + to.Get(0, 2) * from.Get(2, 2);
    // Height at least 3e-3: three times the probe's, so both stay on one side.
    if (!(std::fabs(sinY) <= 0.999995))
        return Verdict::Undecided;
    const double angle = std::acos(std::clamp((trace - 1.0) * 0.5, -1.0, 1.0)) * 57.29577951308232;
    const double needed = std::sqrt(threshold * d2);
    // The decomposition's own rounding moves the angle by less than 1e-4
    // degrees from the regular branch's height on.
    constexpr double kMargin = 1e-3;
    if (angle >= needed + kMargin)
        return Verdict::Passes; // the other way round, past a half turn, is longer still
    // Below a trace of 0 the quaternion may take the long way round.
    if (angle <= needed - kMargin && trace > 1e-6)
        return Verdict::Fails;
    return Verdict::Undecided;
}

bool SameTriple(const ZevVector4& a, const ZevVector4& b)
{
    for (int axis = 0; axis < 3; ++axis) {
        const double x = a[axis];
        const double y = b[axis];
        if (std::memcmp(&x, &y, sizeof(double)) != 0)
            return false;
    }
    return true;
}

bool OneCommonKeyWithin(ZevAnimCurve* const* curves, ZevTime start, ZevTime stop)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (curves[axis]->KeyGetCount() != 1)
            return false;
    }
    const ZevTime time = curves[0]->KeyGetTime(0);
    return curves[1]->KeyGetTime(0) == time && curves[2]->KeyGetTime(0) == time && start <= time && time <= stop;
}

} // namespace

ZevAnimCurveFilterUnroll::ZevAnimCurveFilterUnroll()
    : mPathThreshold(KFCurveGetUnrollPathThreshold()), mTestPath(KFCurveGetUnrollTestPath())
{
}

const char* ZevAnimCurveFilterUnroll::GetName() const
{
    return "Unroll Filter";
}

void ZevAnimCurveFilterUnroll::Reset()
{
    ZevAnimCurveFilter::Reset();
    mPathThreshold = KFCurveGetUnrollPathThreshold();
    mTestPath = KFCurveGetUnrollTestPath();
    mForceAutoTangents = false;
    mRotationOrder = 0;
    mNodeLayerType = 0;
}

bool ZevAnimCurveFilterUnroll::NeedApply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterUnroll::NeedApply(ZevObject*, ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterUnroll::NeedApply(ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterUnroll::Apply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterUnroll::Apply(ZevObject*, ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterUnroll::Apply(ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterUnroll::NeedApply(ZevAnimCurve**, int count, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (count == 3)
        return true;
    if (status)
        status->SetCode(ZevStatus::kUnknownError);
    return false;
}

bool ZevAnimCurveFilterUnroll::CheckNode(ZevAnimCurveNode* node, ZevStatus* status, ZevAnimCurve** curves)
{
    if (status)
        status->Clear();
    if (!node || !node->IsAnimated(false))
        return Fail(status, "At least one of the 3 channels should have one or more animation keys");
    KFCurveNode* older = node->GetKFCurveNode();
    if (!older)
        return false;
    mNodeLayerType = older->GetLayerType();
    const int order = older->GetRotationOrder();
    node->ReleaseKFCurveNode();
    if (mNodeLayerType != KFCurveNode::kEulerRotationLayer)
        return Fail(status, "Not an Euler rotation node");
    int found = 0;
    ZevAnimCurve* firsts[3] = {nullptr, nullptr, nullptr};
    const unsigned int channels = node->GetChannelsCount();
    for (unsigned int c = 0; c < channels; ++c) {
        if (ZevAnimCurve* curve = node->GetCurve(c, 0)) {
            if (found < 3)
                firsts[found] = curve;
            ++found;
        }
    }
    if (found != 3)
        return Fail(status, "Number of animation curves is not 3");
    if (curves) {
        mRotationOrder = order;
        std::copy(firsts, firsts + 3, curves);
    }
    return true;
}

bool ZevAnimCurveFilterUnroll::NeedApply(ZevAnimCurveNode* node, ZevStatus* status)
{
    return CheckNode(node, status, nullptr);
}

bool ZevAnimCurveFilterUnroll::Apply(ZevAnimCurveNode* node, ZevStatus* status)
{
    ZevAnimCurve* curves[3];
    if (!CheckNode(node, status, curves))
        return false;
    return Apply(curves, 3, nullptr);
}

double ZevAnimCurveFilterUnroll::PathQuality(const ZevVector4& previous, const ZevVector4& next) const
{
    const double d2 = SquaredEulerDistance(previous, next);
    if (d2 <= 2.220446049250313e-16)
        return 100.0;
    return PathQualityOfBlocks(RotationBlock(previous), RotationBlock(next), d2);
}

bool ZevAnimCurveFilterUnroll::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!curves || count != 3)
        return Fail(status, "Number of animation curves is not 3");
    if (!curves[0] || !curves[1] || !curves[2])
        return Fail(status, "Not enough animation curves found");
    if (curves[0]->KeyGetCount() + curves[1]->KeyGetCount() + curves[2]->KeyGetCount() == 0)
        return Fail(status, "No keys");
    // Curves outside any scene are refused.
    ZevObject* scene = curves[0]->GetScene();
    if (!scene)
        return Fail(status, "No scene for the temporary curves");

    // One key per curve, all at one time inside the interval: the keys
    // before and after it are that key, so the work would only be thrown
    // away; the copies are not made.
    if (OneCommonKeyWithin(curves, mStart, mStop)) {
        for (int axis = 0; axis < 3; ++axis)
            curves[axis]->GetKFCurve(); // brings the extrapolation up to date, as copying does
        return true;
    }

    bool any = false;
    ZevTime first(ZevTime::kInfinite);
    ZevTime last(-ZevTime::kInfinite);
    for (int axis = 0; axis < 3; ++axis) {
        const int keys = curves[axis]->KeyGetCount();
        if (keys == 0)
            continue;
        any = true;
        first = std::min(first, curves[axis]->KeyGetTime(0));
        last = std::max(last, curves[axis]->KeyGetTime(keys - 1));
    }
    const ZevTime workStart = any ? std::max(mStart, first) : mStart;
    const ZevTime workStop = any ? std::min(mStop, last) : mStop;

    TemporaryCurves copies;
    if (!copies.Make(curves))
        return Fail(status, "No scene for the temporary curves");
    KFCurve** work = copies.curves;

    if (KFCurveCompareKeyTimes(work, 3) != KFCurveKeySync::Synchronized)
        KFCurveSynchronizeKeys(work, 3, mStart, mStop);

    int cache = 0;
    const int j = static_cast<int>(work[0]->KeyFind(workStart, &cache));
    const int end = static_cast<int>(work[0]->KeyFind(workStop, &cache));
    if (j == -1)
        return Fail(status, "No key to be filtered");

    const ZevRotationOrder order(mRotationOrder);
    ZevVector4 reference = j == 0 ? ZevVector4(0.0, 0.0, 0.0) : KeyTriple(work, j);
    // A key that is not a number stays as it is and unrolls nothing after
    // it; without a usable reference the next finite key becomes one.
    bool haveReference = ZevIsFinite3(reference);
    ZevAffineMatrix referenceBlock;
    ZevVector4 blockTriple;
    bool haveBlock = false;
    // Whether the decomposition is regular at kRegularHeight, asked once.
    int regular = -1;
    for (int i = j; i <= end; ++i) {
        const ZevVector4 current = KeyTriple(work, i);
        if (!ZevIsFinite3(current))
            continue;
        if (!haveReference) {
            reference = current;
            haveReference = true;
        }
        ZevVector4 unrolled;
        const bool flipped = order.V2VRef(unrolled, current, reference);
        for (int axis = 0; axis < 3; ++axis) {
            if (i < work[axis]->KeyGetCount())
                work[axis]->KeySetValueRaw(i, static_cast<float>(unrolled[axis]));
        }
        if (mForceAutoTangents && flipped) {
            for (int axis = 0; axis < 3; ++axis) {
                KFCurve* copy = work[axis];
                if (i >= copy->KeyGetCount() || (copy->KeyGetFlags(i) & Flag::InterpolationMask) != Flag::Cubic)
                    continue;
                const uint32_t mode = copy->KeyGetFlags(i) & 0xF00u;
                if (mode != Flag::TangeantUser && mode != Flag::TangeantUserBreak)
                    continue;
                copy->KeySetTangentMode(i, 0x6100, false);
                copy->KeySetLeftDerivative(i, 0.0f);
                copy->KeySetLeftTangentWeight(i, kKFCurveOneThird, true);
                copy->KeySetRightDerivative(i, 0.0f);
                copy->KeySetRightTangentWeight(i, kKFCurveOneThird, true);
            }
        }
        if (!mTestPath) {
            reference = unrolled;
            continue;
        }
        // The reference is mostly the key before, unrolled: its block is
        // kept instead of being made again for the next key.
        const double d2 = SquaredEulerDistance(reference, unrolled);
        if (d2 <= 2.220446049250313e-16) {
            if (100.0 >= mPathThreshold)
                reference = unrolled;
            continue;
        }
        if (!haveBlock || !SameTriple(blockTriple, reference)) {
            referenceBlock = RotationBlock(reference);
            blockTriple = reference;
            haveBlock = true;
        }
        const ZevAffineMatrix unrolledBlock = RotationBlock(unrolled);
        if (regular == -1)
            regular = DecomposesRegularlyAt(kRegularHeight) ? 1 : 0;
        Verdict verdict =
            regular == 1 ? QuickVerdict(referenceBlock, unrolledBlock, d2, mPathThreshold) : Verdict::Undecided;
        if (verdict == Verdict::Undecided)
            verdict = PathQualityOfBlocks(referenceBlock, unrolledBlock, d2) >= mPathThreshold ? Verdict::Passes
                                                                                                : Verdict::Fails;
        if (verdict == Verdict::Passes) {
            reference = unrolled;
            referenceBlock = unrolledBlock;
            blockTriple = unrolled;
        }
    }
    if (end == j)
        return true;

    KFCurve* inputs[3];
    KFCurve* unrolledKeys[3];
    for (int axis = 0; axis < 3; ++axis) {
        inputs[axis] = curves[axis]->GetKFCurve();
        unrolledKeys[axis] = work[axis];
        if (!inputs[axis] || !unrolledKeys[axis])
            return Fail(status, "Not enough animation curves found");
    }
    if (mNodeLayerType != KFCurveNode::kEulerRotationLayer) {
        for (int axis = 0; axis < 3; ++axis)
            inputs[axis]->Replace(*unrolledKeys[axis], mStart, mStop, false, true, ZevTime(0));
        return true;
    }

    // Through a rotation node: the span continues from the input at the
    // start, the keys after it from the span's end.
    double m = -1.0;
    for (KFCurve* input : inputs)
        m = std::max(m, input->KeyFind(mStart));
    const ZevVector4 inputAtStart = EvaluateTriple(inputs, mStart);
    const ZevVector4 inputAtStop = EvaluateTriple(inputs, mStop);
    const ZevVector4 copyAtStart = EvaluateTriple(unrolledKeys, mStart);
    ZevVector4 copyAtStop = EvaluateTriple(unrolledKeys, mStop);
    ZevVector4 offset(0.0, 0.0, 0.0);
    bool mirror = false;
    if (m > 0.0) {
        mirror = order.V2VRefOffset(offset, copyAtStart, inputAtStart);
        copyAtStop = ZevVector4(copyAtStop[0] + offset[0],
                                mirror ? offset[1] - copyAtStop[1] : copyAtStop[1] + offset[1],
                                copyAtStop[2] + offset[2]);
    }
    ZevVector4 offsetAfter;
    bool mirrorAfter = order.V2VRefOffset(offsetAfter, inputAtStop, copyAtStop);
    // Values that are not numbers at either end shift nothing.
    if (!ZevIsFinite3(offset)) {
        offset = ZevVector4(0.0, 0.0, 0.0);
        mirror = false;
    }
    if (!ZevIsFinite3(offsetAfter)) {
        offsetAfter = ZevVector4(0.0, 0.0, 0.0);
        mirrorAfter = false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const bool isY = axis == 1;
        inputs[axis]->ReplaceOffset(*unrolledKeys[axis], mStart, mStop, static_cast<float>(offset[axis]),
                                    static_cast<float>(offsetAfter[axis]), isY && mirror, isY && mirrorAfter, false,
                                    true, ZevTime(0));
    }
    return true;
}
