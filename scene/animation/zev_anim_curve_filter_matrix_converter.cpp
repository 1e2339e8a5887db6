/*
 * Samples nine animation curves at a fixed period, turns each sample into one local matrix through
 * the source set, splits that matrix through the destination set and writes the results as keys.
 * The node form of Apply gathers or creates the curves, calls Convert unless source and
 * destination already agree, then runs the optional passes. Convert sends the static values and
 * each sample through ConvertSample, fills temporary curves and copies their keys back once
 * sampling has ended. Composing may set mTranslationChanged, which decides whether translation
 * limits apply and whether translation keys are copied back.
 */
#include "scene/animation/zev_anim_curve_filter_matrix_converter.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/animation/zev_anim_curve_filter_resample.h"
#include "scene/animation/zev_anim_curve_filter_unroll.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_status.h"

#include <algorithm>
#include <cmath>

namespace {

using Flag = KFCurveKeyFlag;

constexpr double kIdentityThreshold = 1e-6;
constexpr int kCurveCount = 9;

// The static local lives until the program ends, so callers may return this reference in place of
// a stored matrix.
const ZevAffineMatrix& IdentityAffineMatrix()
{
    static const ZevAffineMatrix identity;
    return identity;
}

// Clamps only when the limits are active and the caller enables them. Otherwise the value passes
// through untouched.
ZevVector4 Limited(const ZevLimits& limits, const ZevVector4& value, bool enabled = true)
{
    if (!enabled || !limits.GetActive())
        return value;
    const ZevDouble3 clamped = limits.Apply(ZevToDouble3(value));
    return ZevVector4(clamped[0], clamped[1], clamped[2]);
}

ZevAffineMatrix ScalingMatrix(const ZevVector4& s)
{
    ZevAffineMatrix m;
    m.SetScaling(ZevVector4(s[0], s[1], s[2]));
    return m;
}

// Rebuilds a matrix from the rotation alone, so the translation and scaling of the input are
// dropped.
ZevAffineMatrix RotationOnlyOf(const ZevAffineMatrix& matrix)
{
    ZevAffineMatrix m;
    m.SetRotation(matrix.GetRotation());
    return m;
}

// Each cache entry belongs to one curve and carries state from one evaluation to the next. Callers
// offset the curve and cache arrays by the same amount to keep the pairs together.
ZevVector4 CurveTriple(ZevAnimCurve* const* curves, ZevTime time, int* caches)
{
    ZevVector4 out;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = curves[axis]->Evaluate(time, &caches[axis]);
    return out;
}

// The nine temporary curves, destroyed with the holder.
struct DestinationCurves {
    // Starts out all null, so a return halfway through creation destroys just the curves that
    // exist.
    ZevAnimCurve* curves[kCurveCount] = {};
    ~DestinationCurves()
    {
        for (ZevAnimCurve* curve : curves) {
            if (curve)
                curve->Destroy();
        }
    }
};

// Key x of a temporary curve. A key whose attribute would equal the key
// before's shares it, as the merge at the end of the bracket would make it
// do anyway: long conversions then do not allocate an attribute per sample.
void SetSampleKey(ZevAnimCurve* curve, int x, ZevTime time, float value, uint32_t interpolation, uint32_t mode)
{
    KFCurve* keys = curve->GetKFCurve();
    // Sharing is tried only when x is the next free index, which makes this an append. The first
    // key and the overwriting of an existing key go through KeySet below.
    const KFCurveKeyAttr* previous = keys && x > 0 && x == keys->KeyGetCount() ? keys->KeyGetAttribute(x - 1) : nullptr;
    if (previous) {
        KFCurveKeyData data;
        KFCurve::FillKeyData(data, time, value, interpolation, mode, 0.0f, 0.0f, 0, kKFCurveOneThird,
                             kKFCurveOneThird, 0.0f, 0.0f);
        if (KFCurveWordsEqual(previous->flags, previous->data, data.flags, data.data) &&
            keys->KeyAppendFrom(time, *keys, x - 1) == x) {
            // The appended key starts as a copy of key x - 1 under a new time, so its value still
            // has to be set.
            curve->KeySetValue(x, value);
            return;
        }
    }
    curve->KeySet(x, time, value, interpolation, mode, 0.0f, 0.0f, 0, kKFCurveOneThird, kKFCurveOneThird, 0.0f,
                  0.0f);
}

// Only keys travel back: the curves keep their names and settings.
void CopyKeysBack(ZevAnimCurve* target, ZevAnimCurve* source)
{
    KFCurve* to = target->GetKFCurve();
    KFCurve* from = source->GetKFCurve();
    if (to && from)
        to->CopyFrom(*from, true);
}

} // namespace

// ---- matrix set

ZevAnimCurveFilterMatrixConverter::MatrixSet::MatrixSet()
{
    std::fill(mIdentity, mIdentity + kCount, true);
}

void ZevAnimCurveFilterMatrixConverter::MatrixSet::SetMatrix(int index, const ZevAffineMatrix& matrix)
{
    if (index < 0 || index >= kCount)
        return;
    mMatrices[index] = matrix;
    mIdentity[index] = matrix.IsIdentity(kIdentityThreshold);
    // Once a slot differs from the identity this summary stays false until FlagAllIdentity, even
    // if the slot is later set to the identity. The per-slot flags do follow each call.
    mAllIdentity = mAllIdentity && mIdentity[index];
}

const ZevAffineMatrix& ZevAnimCurveFilterMatrixConverter::MatrixSet::GetMatrix(int index) const
{
    return index < 0 || index >= kCount ? IdentityAffineMatrix() : mMatrices[index];
}

void ZevAnimCurveFilterMatrixConverter::MatrixSet::FlagAllIdentity()
{
    std::fill(mIdentity, mIdentity + kCount, true);
    mAllIdentity = true;
}

// Compares the stored matrices slot by slot and ignores the identity flags. Differences within
// kIdentityThreshold count as equal, so rounding noise alone does not start a conversion.
bool ZevAnimCurveFilterMatrixConverter::MatricesEqual(const MatrixSet& a, const MatrixSet& b)
{
    for (int i = 0; i < MatrixSet::kCount; ++i) {
        if (a.GetMatrix(i).Compare(b.GetMatrix(i), kIdentityThreshold) != 0)
            return false;
    }
    return true;
}

// ---- filter forms

const char* ZevAnimCurveFilterMatrixConverter::GetName() const
{
    return "FCurve Matrix Converter";
}

// This form and the object and stack forms below do nothing and return false. A conversion needs
// translation, rotation and scaling together, which only the nine-curve and three-node forms
// supply.
bool ZevAnimCurveFilterMatrixConverter::NeedApply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterMatrixConverter::NeedApply(ZevObject*, ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterMatrixConverter::NeedApply(ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterMatrixConverter::Apply(ZevAnimCurve*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterMatrixConverter::Apply(ZevObject*, ZevAnimStack*, ZevStatus*)
{
    return false;
}

bool ZevAnimCurveFilterMatrixConverter::Apply(ZevAnimStack*, ZevStatus*)
{
    return false;
}

void ZevAnimCurveFilterMatrixConverter::Reset()
{
    ZevAnimCurveFilter::Reset();
    mSource.FlagAllIdentity();
    mDestination.FlagAllIdentity();
    mSnapToPeriod = true;
    mApplyUnroll = true;
    mApplyKeyReducer = true;
    mSampleAtStop = true;
    mTranslationChanged = true;
    mForceConversion = false;
    mRotationNode = nullptr;
}

bool ZevAnimCurveFilterMatrixConverter::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!curves || count != kCurveCount)
        return Fail(status, "9 curves required");
    // The defaults are local here, so the converted static values are lost to the caller.
    // ApplyWithDefaults hands them back.
    Defaults defaults;
    return Convert(curves, defaults.translation, defaults.rotation, defaults.scaling, status);
}

// There is no count to check, so the caller must pass an array of nine entries. The defaults are
// input and output: they change only when Convert succeeds.
bool ZevAnimCurveFilterMatrixConverter::ApplyWithDefaults(ZevAnimCurve** curves, Defaults& defaults,
                                                          ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!curves)
        return Fail(status, "9 curves required");
    return Convert(curves, defaults.translation, defaults.rotation, defaults.scaling, status);
}

// Tests only that the three nodes are present. Whether the pivots or rotation orders differ is
// decided in Apply.
bool ZevAnimCurveFilterMatrixConverter::NeedApply(ZevAnimCurveNode** nodes, ZevStatus* status)
{
    if (status)
        status->Clear();
    return nodes && nodes[0] && nodes[1] && nodes[2];
}

bool ZevAnimCurveFilterMatrixConverter::Apply(ZevAnimCurveNode** nodes, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!nodes)
        return false;
    // Sampling divides by the period: refuse before anything changes.
    if (mPeriod.Get() <= 0)
        return Fail(status, "Bad period");
    ZevAnimCurve* curves[kCurveCount] = {};
    int found = 0;
    for (int n = 0; n < 3; ++n) {
        ZevAnimCurveNode* node = nodes[n];
        if (!node)
            return false;
        const unsigned int channels = node->GetChannelsCount();
        for (unsigned int c = 0; c < channels; ++c) {
            ZevAnimCurve* curve = node->GetCurve(c, 0);
            // A channel without a curve gets an empty one, because a conversion may give keys to a
            // channel that had none. Curves that are still empty at the end are removed again by
            // RunPasses.
            if (!curve)
                curve = node->CreateCurve(node->GetName(), c);
            if (!curve)
                continue;
            if (found < kCurveCount)
                curves[found] = curve;
            // Counting goes on past nine while the array write above stops there, so too many
            // channels are refused just like too few, without writing out of bounds.
            ++found;
        }
    }
    if (found != kCurveCount)
        return Fail(status, "Not enough curves provided");

    bool converted = false;
    ZevStatus passStatus;
    ZevStatus* passesReport = status;
    // With equal matrices and equal rotation orders a conversion would only resample the curves,
    // so it is skipped unless forced. The result is then false, yet the unroll and key reducer
    // passes still run.
    if (MatricesEqual(mSource, mDestination) && !mForceConversion &&
        mSourceOrder.GetOrder() == mDestinationOrder.GetOrder()) {
        Fail(status, "No key were changed by filter");
        // The passes below must not clear this report.
        passesReport = status ? &passStatus : nullptr;
    } else {
        // Reads the static value of a channel, or the fallback when the node has no such channel
        // or the property is invalid.
        auto channelOr = [](ZevAnimCurveNode* node, int c, double fallback) {
            const ZevProperty channel = node->GetChannel(c);
            return c < static_cast<int>(node->GetChannelsCount()) && channel.IsValid() ? channel.Get<double>()
                                                                                      : fallback;
        };
        ZevVector4 translation;
        ZevVector4 rotation;
        ZevVector4 scaling;
        for (int c = 0; c < 3; ++c) {
            translation[c] = channelOr(nodes[0], c, 0.0);
            rotation[c] = channelOr(nodes[1], c, 0.0);
            const double s = channelOr(nodes[2], c, 1.0);
            // A scale of zero would make the matrix impossible to invert when it is split again,
            // so a static scale within 1e-6 of zero becomes 1. For example 0 turns into 1, while
            // 0.001 is kept.
            scaling[c] = std::fabs(s) <= 1e-6 ? 1.0 : s;
        }
        // With quaternion interpolation the three angles depend on each other between keys, so
        // Convert then evaluates the whole node instead of three separate curves.
        if (nodes[1]->GetQuaternionInterpolation() != 0)
            mRotationNode = nodes[1];
        converted = Convert(curves, translation, rotation, scaling, status);
        if (converted) {
            // The static channel values follow the curves, so a channel without keys also matches
            // the destination pivots.
            for (int c = 0; c < 3; ++c) {
                nodes[0]->SetChannelValue(c, translation[c]);
                nodes[1]->SetChannelValue(c, rotation[c]);
                nodes[2]->SetChannelValue(c, scaling[c]);
            }
        }
    }
    RunPasses(nodes, curves, passesReport);
    return converted;
}

// Runs after the conversion, or alone when none was needed. The order matters: unrolling comes
// before the resampling of the rotation, the reducer then sees the final keys, and empty curves go
// last.
void ZevAnimCurveFilterMatrixConverter::RunPasses(ZevAnimCurveNode** nodes, ZevAnimCurve** curves,
                                                  ZevStatus* status)
{
    if (mApplyUnroll) {
        ZevAnimCurveNode* rotationNode = nodes[1];
        if (KFCurveNode* older = rotationNode->GetKFCurveNode()) {
            // The converted angles are in the destination order, so the older node and its
            // children must carry that order before the rotation is unrolled.
            older->SetRotationOrder(mDestinationOrder.GetOrder());
            for (int c = 0; c < older->GetChildCount(); ++c)
                older->GetChild(c)->SetRotationOrder(mDestinationOrder.GetOrder());
        }
        ZevAnimCurveFilterUnroll unroll;
        unroll.SetForceAutoTangents(true);
        unroll.Apply(rotationNode, nullptr);
        ZevAnimCurveFilterResample resample;
        resample.SetPeriod(mPeriod);
        resample.SetSnapToPeriod(mSnapToPeriod);
        resample.SetKeepKeysInterpolation(true);
        resample.Apply(rotationNode, status);
        rotationNode->ReleaseKFCurveNode();
    }
    if (mApplyKeyReducer) {
        ZevAnimCurveFilterConstantKeyReducer reducer;
        reducer.Apply(curves, kCurveCount, nullptr);
    }
    for (int n = 0; n < 3; ++n) {
        ZevAnimCurveNode* node = nodes[n];
        for (unsigned int c = 0; c < node->GetChannelsCount(); ++c) {
            ZevAnimCurve* curve = node->GetCurve(c, 0);
            // Destroying comes after the reducer because the curves array still holds these
            // pointers. The curve is disconnected from its channel before it is destroyed.
            if (curve && curve->KeyGetCount() == 0) {
                node->DisconnectFromChannel(curve, c);
                curve->Destroy();
            }
        }
    }
}

// ---- conversion

void ZevAnimCurveFilterMatrixConverter::GetTimeSpan(ZevAnimCurve** curves, ZevTime& first, ZevTime& stop) const
{
    // Starting from minus infinity lets the first curve with keys set the stop. The result is the
    // latest last key, cut to mStop.
    stop = ZevTime(-ZevTime::kInfinite);
    for (int i = 0; i < kCurveCount; ++i) {
        const int keys = curves[i] ? curves[i]->KeyGetCount() : 0;
        if (keys > 0)
            stop = std::max(stop, curves[i]->KeyGetTime(keys - 1));
    }
    stop = std::min(stop, mStop);
    // Starting from stop keeps first no later than stop while the earliest first key is searched.
    first = stop;
    for (int i = 0; i < kCurveCount; ++i) {
        if (curves[i] && curves[i]->KeyGetCount() > 0)
            first = std::min(first, curves[i]->KeyGetTime(0));
    }
    first = std::max(first, mStart);
    // Integer division drops the remainder: with a period of 100, a first time of 250 becomes 200.
    // This follows the clamp to mStart, so the first sample can lie before mStart by less than one
    // period.
    if (mSnapToPeriod && mPeriod.Get() > 0)
        first = ZevTime(first.Get() / mPeriod.Get() * mPeriod.Get());
}

// Multiplies from left to right: slots 0 and 1, translation, slot 2, the offset from slot 8, slots
// 11 and 3, rotation, slot 4, inverse of 11, slots 12 and 5, scaling, slot 6, inverse of 12, slot
// 7. Matrix products do not commute, so a step cannot be moved without changing the result.
ZevAffineMatrix ZevAnimCurveFilterMatrixConverter::ComposeSourceMatrix(const ZevAffineMatrix& translation,
                                                                       const ZevAffineMatrix& rotation,
                                                                       const ZevAffineMatrix& scaling)
{
    const MatrixSet& m = mSource;
    auto times = [&](ZevAffineMatrix& w, int slot) {
        if (!m.IsIdentity(slot))
            w *= m.GetMatrix(slot);
    };
    ZevAffineMatrix w = m.GetMatrix(0);
    times(w, 1);
    w *= translation;
    times(w, 2);
    if (!m.IsIdentity(8)) {
        // Slots 9 and 10 are used only here, as replacements when slots 3 and 4 are the identity.
        // Just the translation of the product enters w, so slot 8 adds an offset that varies with
        // the animated rotation.
        ZevAffineMatrix p = !m.IsIdentity(3) ? m.GetMatrix(3) : !m.IsIdentity(9) ? m.GetMatrix(9) : ZevAffineMatrix();
        p *= rotation;
        if (!m.IsIdentity(4))
            p *= m.GetMatrix(4);
        else if (!m.IsIdentity(10))
            p *= m.GetMatrix(10);
        p *= m.GetMatrix(8);
        w *= ZevTranslationMatrix(p.GetTranslation());
        mTranslationChanged = true;
    }
    times(w, 11);
    times(w, 3);
    w *= rotation;
    times(w, 4);
    // Slot 11 and its inverse enclose the rotation. Without a rotation, and with slots 3 and 4 at
    // identity, they cancel out; otherwise they can leave a translation that varies with the
    // rotation, hence the flag. Slot 12 does the same around the scaling.
    if (!m.IsIdentity(11)) {
        w *= m.GetMatrix(11).Inverse();
        mTranslationChanged = true;
    }
    times(w, 12);
    times(w, 5);
    w *= scaling;
    times(w, 6);
    if (!m.IsIdentity(12)) {
        w *= m.GetMatrix(12).Inverse();
        mTranslationChanged = true;
    }
    times(w, 7);
    return w;
}

void ZevAnimCurveFilterMatrixConverter::DecomposeDestinationMatrix(const ZevAffineMatrix& w, ZevVector4& scaling,
                                                                   ZevVector4& rotation,
                                                                   ZevVector4& translation) const
{
    const MatrixSet& d = mDestination;
    // Without destination matrices w is read as translation times rotation times scaling.
    // Multiplying by the inverse scaling on the right strips the scale, so rotation and
    // translation can be read directly: a scale of 2 with an offset of 5 gives back 2 and 5.
    if (d.IsAllIdentity()) {
        scaling = w.GetScaling();
        const ZevAffineMatrix x = w * ScalingMatrix(scaling).Inverse();
        rotation = x.GetRotation();
        translation = x.GetTranslation();
        return;
    }
    auto slot = [&](int index) -> const ZevAffineMatrix& {
        // A flagged slot counts as the exact identity, so stored differences below the threshold
        // do not enter the products.
        return d.IsIdentity(index) ? IdentityAffineMatrix() : d.GetMatrix(index);
    };
    const ZevAffineMatrix a1 = slot(0) * slot(1) * w * slot(7) * slot(6);
    const ZevAffineMatrix b1 = slot(2) * slot(3) * slot(4) * slot(5);
    const ZevAffineMatrix b2 = b1.Inverse() * a1;
    scaling = b2.GetScaling();
    const ZevAffineMatrix a2 = a1 * (b2.Inverse() * slot(5) * slot(4));
    ZevAffineMatrix q1;
    if (!d.IsIdentity(2))
        q1 = RotationOnlyOf(d.GetMatrix(2));
    else if (!d.IsIdentity(3))
        q1 = RotationOnlyOf(d.GetMatrix(3));
    const ZevAffineMatrix q2 = q1.Inverse() * RotationOnlyOf(a2);
    rotation = q2.GetRotation();
    const ZevAffineMatrix a3 = a2 * (q2.Inverse() * slot(3) * slot(2));
    translation = a3.GetTranslation();
}

void ZevAnimCurveFilterMatrixConverter::ConvertSample(const ZevVector4& translation, const ZevVector4& rotation,
                                                      const ZevVector4& scaling, ZevVector4& outTranslation,
                                                      ZevVector4& outRotation, ZevVector4& outScaling)
{
    // Limits apply to the source values, before the pivots are composed, so the converted results
    // may lie outside them.
    const ZevVector4 s = Limited(mScalingLimits, scaling);
    const ZevVector4 r = Limited(mRotationLimits, rotation);
    const ZevVector4 t = Limited(mTranslationLimits, translation, mTranslationChanged);
    ZevAffineMatrix rotationMatrix;
    mSourceOrder.V2M(rotationMatrix, r);
    const ZevAffineMatrix w = ComposeSourceMatrix(ZevTranslationMatrix(t), rotationMatrix, ScalingMatrix(s));
    DecomposeDestinationMatrix(w, outScaling, outRotation, outTranslation);
    // Decomposing yields XYZ angles, which order 0 stores as they are. For another order the
    // rotation matrix is rebuilt from them and read again in that order.
    if (mDestinationOrder.GetOrder() != 0) {
        ZevAffineMatrix xyz;
        xyz.SetRotation(outRotation);
        mDestinationOrder.M2V(outRotation, xyz);
    }
}

bool ZevAnimCurveFilterMatrixConverter::Convert(ZevAnimCurve** curves, ZevVector4& translation,
                                                ZevVector4& rotation, ZevVector4& scaling, ZevStatus* status)
{
    if (!curves)
        return Fail(status, "9 curves required");
    for (int i = 0; i < kCurveCount; ++i) {
        if (!curves[i])
            return Fail(status, "Not enough curves provided");
    }
    if (mPeriod.Get() <= 0)
        return Fail(status, "Bad period");
    // Keys further apart than the samples a curve can hold: nothing is
    // sampled and nothing changes.
    ZevTime spanFirst;
    ZevTime spanStop;
    GetTimeSpan(curves, spanFirst, spanStop);
    if (KFCurve::ResampleKeyCount(spanFirst, spanStop, mPeriod, true) < 0)
        return Fail(status, "Bad interval");
    ZevObject* scene = curves[0]->GetScene();
    if (!scene)
        return Fail(status, "No scene for the temporary curves");

    // Samples go into temporary curves because the originals are still evaluated at later times. A
    // failure up to this point also leaves the originals as they were.
    DestinationCurves destination;
    ZevAnimCurve** dest = destination.curves;
    static const char* const kNames[3] = {"tmpDestT", "tmpDestR", "tmpDestS"};
    for (int i = 0; i < kCurveCount; ++i) {
        dest[i] = ZevAnimCurve::Create(scene, kNames[i / 3]);
        if (!dest[i])
            return Fail(status, "No scene for the temporary curves");
        dest[i]->CopyFrom(*curves[i], false);
    }

    ZevVector4 outT;
    ZevVector4 outR;
    ZevVector4 outS;
    // Without keys this is the whole result. With keys the first sample replaces it, but the call
    // can already set mTranslationChanged before the sampling starts.
    ConvertSample(translation, rotation, scaling, outT, outR, outS);

    bool anyKey = false;
    for (int i = 0; i < kCurveCount; ++i)
        anyKey = anyKey || curves[i]->KeyGetCount() > 0;
    if (anyKey) {
        const int64_t period = mPeriod.Get();
        const double periodSeconds = mPeriod.GetSeconds();
        // The margin is 2.5 percent of the period, 25 ticks for a period of 1000, and shifts the
        // limit that ends the regular steps.
        const int64_t margin = static_cast<int64_t>(0.025 * static_cast<double>(period));
        ZevTime first;
        ZevTime stop;
        GetTimeSpan(curves, first, stop);
        const double reserve = KFCurve::TickSpan(first.Get(), stop.Get()) / static_cast<double>(period) + 2.0 -
                               0.025 * periodSeconds;
        // This is only a size hint for the key buffers. An estimate that is not positive or is too
        // large becomes 0, which also keeps the conversion to int in range.
        const int reserved = reserve > 0.0 && reserve < 1e8 ? static_cast<int>(reserve) : 0;
        for (ZevAnimCurve* curve : destination.curves) {
            curve->ResizeKeyBuffer(reserved);
            // The bracket stays open for the whole loop and is closed on each curve before any
            // keys are copied back.
            curve->KeyModifyBegin();
        }
        if (mRotationNode) {
            if (KFCurveNode* older = mRotationNode->GetKFCurveNode()) {
                older->SetRotationOrder(mDestinationOrder.GetOrder());
                for (int c = 0; c < older->GetChildCount(); ++c)
                    older->GetChild(c)->SetRotationOrder(mDestinationOrder.GetOrder());
            }
        }

        int evalCaches[kCurveCount] = {};
        int findCaches[kCurveCount] = {};
        double previous[kCurveCount] = {};
        ZevVector4 previousUnrolled(0.0, 0.0, 0.0);
        const int64_t limit = KFCurve::TickCarried(stop.Get(), margin, 0);
        int64_t t = first.Get();
        bool last = !(t < limit);
        if (last)
            t = mSampleAtStop ? stop.Get() : KFCurve::TickCarried(t, 0, period);
        for (int x = 0;; ++x) {
            const ZevTime time(t);
            ZevVector4 s = CurveTriple(curves + 6, time, evalCaches + 6);
            ZevVector4 r;
            if (mRotationNode) {
                double values[16] = {};
                const int channels = static_cast<int>(mRotationNode->GetChannelsCount());
                // Channels the node lacks read as 0, and a node with more than 16 channels is not
                // evaluated.
                if (channels <= 16 && mRotationNode->EvaluateChannels(values, 16, time))
                    r = ZevVector4(values[0], channels > 1 ? values[1] : 0.0, channels > 2 ? values[2] : 0.0);
            } else {
                r = CurveTriple(curves + 3, time, evalCaches + 3);
            }
            const ZevVector4 tr = CurveTriple(curves, time, evalCaches);
            uint32_t interpolation[kCurveCount];
            uint32_t mode[kCurveCount];
            for (int i = 0; i < kCurveCount; ++i) {
                // A curve without keys, or without a key found for this time, gets cubic auto
                // samples. Otherwise the sample takes over the interpolation and tangent mode of
                // the key found.
                interpolation[i] = Flag::Cubic;
                mode[i] = Flag::TangeantAuto;
                const int at = static_cast<int>(curves[i]->KeyFind(time, &findCaches[i]));
                if (curves[i]->KeyGetCount() > 0 && at >= 0) {
                    interpolation[i] = curves[i]->KeyGetInterpolation(at);
                    mode[i] = curves[i]->KeyGetTangentMode(at);
                    const uint32_t m = mode[i];
                    // Other tangent modes are not carried over: cubic samples fall back to auto
                    // and the rest to 0.
                    if (m != 0x100 && m != 0x900 && m != 0x200 && m != 0x400 && m != 0xC00)
                        mode[i] = interpolation[i] == Flag::Cubic ? Flag::TangeantAuto : 0;
                }
            }
            ZevVector4 newT;
            ZevVector4 newR;
            ZevVector4 newS;
            ConvertSample(tr, r, s, newT, newR, newS);
            const double stored[kCurveCount] = {newT[0], newT[1], newT[2], newR[0], newR[1],
                                                newR[2], newS[0], newS[1], newS[2]};
            // Each destination curve gets a key at each sample time, even if its source curve had
            // none, since the pivots can carry motion from one channel into another. The keys must
            // exist before the slopes below are set.
            for (int i = 0; i < kCurveCount; ++i)
                SetSampleKey(dest[i], x, time, static_cast<float>(stored[i]), interpolation[i], mode[i]);
            ZevVector4 unrolled;
            mDestinationOrder.V2VRef(unrolled, newR, previousUnrolled);
            previousUnrolled = unrolled;
            // Slopes use the unrolled rotation while the keys store the plain angles. A step from
            // 179 to -179 degrees, unrolled to 181, then gives a slope of 2 over the period
            // instead of -358.
            const double current[kCurveCount] = {newT[0],     newT[1],     newT[2], unrolled[0], unrolled[1],
                                                 unrolled[2], newS[0],     newS[1], newS[2]};
            if (x == 0) {
                outT = newT;
                outR = unrolled;
                outS = newS;
            } else {
                for (int i = 0; i < kCurveCount; ++i) {
                    // Only modes with a bit of 0xC00 set take explicit slopes: 0x900 leaves 0x800
                    // and passes, 0x100 leaves 0 and is skipped.
                    if ((mode[i] & 0xC00) == 0)
                        continue;
                    const float slope = static_cast<float>((current[i] - previous[i]) / periodSeconds);
                    // Both ends of the segment between samples x - 1 and x get the same slope,
                    // that of the straight line joining them.
                    dest[i]->KeySetRightDerivative(x - 1, slope);
                    dest[i]->KeySetLeftDerivative(x, slope);
                }
            }
            std::copy(current, current + kCurveCount, previous);
            if (last)
                break;
            t = KFCurve::TickCarried(t, 0, period);
            // With first 0, period 100 and stop 250 the samples are 0, 100 and 200, then 250 when
            // mSampleAtStop is set or 300 when it is not.
            if (!(t < limit)) {
                last = true;
                if (mSampleAtStop)
                    t = stop.Get();
            }
        }
        for (ZevAnimCurve* curve : destination.curves)
            curve->KeyModifyEnd();
    }

    if (anyKey) {
        // When nothing touched the translation its three curves keep their original keys, and only
        // rotation and scaling are replaced.
        for (int i = mTranslationChanged ? 0 : 3; i < kCurveCount; ++i)
            CopyKeysBack(curves[i], dest[i]);
    }
    translation = outT;
    rotation = outR;
    scaling = outS;
    return true;
}
