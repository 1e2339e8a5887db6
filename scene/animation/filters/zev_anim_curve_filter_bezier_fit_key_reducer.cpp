#include "scene/animation/filters/zev_anim_curve_filter_bezier_fit_key_reducer.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_bezier.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_key_synchronizer.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_status.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using FitFlag = KFCurveKeyFlag;

// The fitted curve between two of its keys (source indices a < b): the
// Bezier of a's value and right slope, b's value and the left slope a
// stores for it. Keys inside are not in the fit yet while it is refined.
struct FitSpan {
    int a;
    int b;
    float rightOfA;
    float leftOfB;
    int depth;
};

// A key of the fit at a source index.
struct FitKey {
    bool present = false;
    uint32_t mode = 0;
    float right = 0.0f;
    float nextLeft = 0.0f;
};

// The source keys of the fitted range, read once: the refinement evaluates
// every key of a span again for each key it inserts.
struct FitSource {
    std::vector<int64_t> times;
    std::vector<float> values;
    int first = 0;

    FitSource(const KFCurve& source, int a, int b) : first(a)
    {
        const size_t count = static_cast<size_t>(b - a + 1);
        times.resize(count);
        values.resize(count);
        source.KeyGetValues(a, b - a + 1, values.data());
        for (int index = a; index <= b; ++index)
            times[static_cast<size_t>(index - a)] = source.KeyGetTime(index).Get();
    }
    int64_t Time(int index) const { return times[static_cast<size_t>(index - first)]; }
    float Value(int index) const { return values[static_cast<size_t>(index - first)]; }
};

// The first source key in [a, b) the span misses most, and that square.
int WorstFitKey(const FitSource& source, const FitSpan& span, double& worstSquare)
{
    const int64_t start = source.Time(span.a);
    const int64_t stop = source.Time(span.b);
    const float p0 = source.Value(span.a);
    const float p3 = source.Value(span.b);
    const float seconds = static_cast<float>(static_cast<double>(stop - start) / ZevTime::kTicksPerSecond);
    const float third = seconds / 3.0f;
    const float p1 = p0 + span.rightOfA * third;
    const float p2 = p3 - span.leftOfB * third;
    worstSquare = -1.0;
    int worst = span.a;
    for (int i = span.a; i < span.b; ++i) {
        const float u =
            stop > start ? static_cast<float>(static_cast<double>(source.Time(i) - start) / (stop - start)) : 0.0f;
        const double miss =
            static_cast<double>(KFCurveBezier(p0, p1, p2, p3, u)) - static_cast<double>(source.Value(i));
        if (miss * miss > worstSquare) {
            worstSquare = miss * miss;
            worst = i;
        }
    }
    return worst;
}

// A working curve, destroyed with its holder.
struct CurveHolder {
    explicit CurveHolder(KFCurve* held) : curve(held) {}
    ~CurveHolder()
    {
        if (curve)
            curve->Destroy();
    }
    CurveHolder(const CurveHolder&) = delete;
    CurveHolder& operator=(const CurveHolder&) = delete;
    KFCurve* curve;
};

ZevScene* SceneOfCurve(ZevAnimCurve* curve)
{
    ZevObject* document = curve->GetScene();
    return document && document->GetClassId().Is(ZevScene::ClassId) ? static_cast<ZevScene*>(document) : nullptr;
}

} // namespace

const char* ZevAnimCurveFilterBezierFitKeyReducer::GetName() const { return "Bezier Fit/Key Reducer"; }

void ZevAnimCurveFilterBezierFitKeyReducer::Reset()
{
    ZevAnimCurveFilter::Reset();
    mPrecision = 1.0;
    mSynchronizeKeys = false;
}

bool ZevAnimCurveFilterBezierFitKeyReducer::Fit(KFCurve& source, KFCurve& work, ZevTime start, ZevTime stop)
{
    mDepth = 0;
    const int count = source.KeyGetCount();
    if (count < 2 || !(start < stop))
        return false;
    int cache = 0;
    const int a = std::clamp(static_cast<int>(std::floor(source.KeyFind(start, &cache))), 0, count - 1);
    const int b = std::clamp(static_cast<int>(std::ceil(source.KeyFind(stop, &cache))), 0, count - 1);
    if (a >= b)
        return false;

    std::vector<FitKey> keys(static_cast<size_t>(b - a + 1));
    auto keyAt = [&keys, a](int index) -> FitKey& { return keys[static_cast<size_t>(index - a)]; };
    keyAt(a) = FitKey{true, FitFlag::TangeantUser, source.KeyGetRightDerivative(a), source.KeyGetLeftDerivative(b)};
    keyAt(b) = FitKey{true, FitFlag::TangeantAuto, 0.0f, 0.0f};

    // The pending spans in the order the halving visits them: the left
    // half of a span is done before its right half.
    const double precisionSquare = mPrecision * mPrecision;
    const FitSource fitSource(source, a, b);
    std::vector<FitSpan> pending;
    pending.push_back(FitSpan{a, b, keyAt(a).right, keyAt(a).nextLeft, 0});
    while (!pending.empty()) {
        FitSpan span = pending.back();
        pending.pop_back();
        mDepth = span.depth;
        double worstSquare = 0.0;
        const int k = WorstFitKey(fitSource, span, worstSquare);
        // A miss at the span's own first key cannot be mended by a key.
        if (!(worstSquare > precisionSquare) || k <= span.a)
            continue;
        const float right = source.KeyGetRightDerivative(k);
        const float left = source.KeyGetLeftDerivative(k);
        FitKey& before = keyAt(span.a);
        keyAt(k) = FitKey{true, right == left ? FitFlag::TangeantUser : FitFlag::TangeantUserBreak, right,
                          before.nextLeft};
        before.nextLeft = left;
        const int depth = span.depth + 1;
        if (span.b - k > 1)
            pending.push_back(FitSpan{k, span.b, right, keyAt(k).nextLeft, depth});
        if (k - span.a >= 2)
            pending.push_back(FitSpan{span.a, k, before.right, left, depth});
    }
    mDepth = 0;

    work.KeyModifyBegin();
    int addCache = 0;
    for (int index = a; index <= b; ++index) {
        const FitKey& key = keyAt(index);
        if (!key.present)
            continue;
        KFCurveKeyData data;
        KFCurve::FillKeyData(data, source.KeyGetTime(index), source.KeyGetValue(index), FitFlag::Cubic, key.mode,
                             key.right, key.nextLeft, 0, kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
        work.KeyAdd(source.KeyGetTime(index), data, &addCache);
    }
    work.KeyModifyEnd();
    return true;
}

bool ZevAnimCurveFilterBezierFitKeyReducer::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
    if (!keys || keys->KeyGetCount() < 2)
        return Fail(status, "No key were changed by filter");
    const ZevTime first = keys->KeyGetTime(0);
    const ZevTime last = keys->KeyGetTime(keys->KeyGetCount() - 1);
    const ZevTime start = std::max(first, mStart);
    const ZevTime stop = std::min(last, mStop);
    if (!(start < stop))
        return Fail(status, "Invalid Time Span. No key were changed by filter");

    // A curve outside a scene is refused; the fit itself works on a plain
    // curve, not a scene object, and splices into the keys it read.
    if (!SceneOfCurve(curve))
        return false;
    CurveHolder fitted(KFCurve::Create());
    if (!fitted.curve)
        return false;
    fitted.curve->CopyFrom(*keys, false);
    const bool result = Fit(*keys, *fitted.curve, start, stop);
    if (result)
        keys->ReplaceKeySpan(*fitted.curve, *keys);
    return result;
}

bool ZevAnimCurveFilterBezierFitKeyReducer::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (count <= 0)
        return false;
    const bool synchronize = mSynchronizeKeys;
    mSynchronizeKeys = false;
    bool result = ZevAnimCurveFilter::Apply(curves, count, nullptr);
    if (synchronize && count >= 2) {
        ZevAnimCurveFilterKeySynchronizer synchronizer;
        synchronizer.SetStartTime(mStart);
        synchronizer.SetStopTime(mStop);
        result = synchronizer.Apply(curves, count, status);
    }
    mSynchronizeKeys = synchronize;
    return result;
}
