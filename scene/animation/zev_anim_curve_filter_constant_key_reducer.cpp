#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_io_option_read.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"

#include <cstring>

namespace {

using Flag = KFCurveKeyFlag;

// The single-precision numbers nearest the nominal tolerances.
constexpr double kDefaultTolerance = static_cast<double>(0.009f);
constexpr double kDefaultTranslationTolerance = static_cast<double>(9e-5f);
constexpr double kDefaultScalingTolerance = static_cast<double>(0.004f);

bool NamedOneOf(const char* name, const char* shortName, const char* longName)
{
    return std::strcmp(name, shortName) == 0 || std::strcmp(name, longName) == 0;
}

} // namespace

ZevAnimCurveFilterConstantKeyReducer::ZevAnimCurveFilterConstantKeyReducer()
{
    Reset();
}

const char* ZevAnimCurveFilterConstantKeyReducer::GetName() const
{
    return "Constant Key Reducer";
}

void ZevAnimCurveFilterConstantKeyReducer::Reset()
{
    ZevAnimCurveFilter::Reset();
    mSecondaryTolerance = kDefaultTolerance;
    mValueTolerance = kDefaultTolerance;
    mTranslationTolerance = kDefaultTranslationTolerance;
    mRotationTolerance = kDefaultTolerance;
    mScalingTolerance = kDefaultScalingTolerance;
    mOtherTolerance = kDefaultTolerance;
    mKeepFirstAndLast = false;
    mKeepOneKey = false;
    mAutoTangentKeysOnly = true;
}

bool ZevAnimCurveFilterConstantKeyReducer::IsKeyRedundant(ZevAnimCurve& curve, int n, int a, int b, double low,
                                                          double high) const
{
    for (int i = n + 2; i >= n - 2; --i) {
        if (i > b || i < a)
            continue;
        if (curve.KeyGetInterpolation(i) == Flag::Cubic) {
            if (mAutoTangentKeysOnly && (curve.KeyGetTangentMode(i) & Flag::TangeantAuto) == 0)
                return false;
            // A NaN fails both tests.
            if (!(curve.KeyGetLeftAuto(i, false) == 0.0f) || !(curve.KeyGetRightAuto(i, false) == 0.0f))
                return false;
        }
        const double value = curve.KeyGetValue(i);
        if (!(low <= value && value <= high))
            return false;
    }
    return true;
}

bool ZevAnimCurveFilterConstantKeyReducer::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!curve || curve->KeyGetCount() == 0)
        return Fail(status, "No key to be filtered");
    const int a = GetStartKey(*curve);
    int b = GetStopKey(*curve);
    int n = b;
    int lowest = a;
    if (mKeepFirstAndLast) {
        n = b - 1;
        lowest = a + 1;
        if (n < 0)
            return true;
    }
    // Runs are removed from the end backwards: parking the keys past the
    // window keeps each removal from shifting the rest of the curve.
    KFCurve* keys = curve->GetKFCurve();
    auto keyCount = [&]() { return curve->KeyGetCount() + (keys ? keys->GetParkedKeyCount() : 0); };
    curve->KeyModifyBegin();
    while (n >= lowest) {
        if (keys && curve->KeyGetCount() > n + 4)
            keys->ParkKeysFrom(n + 4);
        const double v = curve->KeyGetValue(n);
        const double low = v - mValueTolerance;
        const double high = v + mValueTolerance;
        int run = 0;
        int e = n;
        while (true) {
            if (IsKeyRedundant(*curve, n, a, b, low, high)) {
                ++run;
                e = n;
                --n;
                if (n >= lowest)
                    continue;
            } else {
                --n;
            }
            break;
        }
        if (run == 0)
            continue;
        if (run != keyCount())
            curve->KeyRemove(e, e + run - 1);
        else if (mKeepOneKey)
            curve->KeyRemove(a + 1, b);
        else
            curve->KeyClear();
        b -= run;
    }
    if (keys)
        keys->UnparkKeys();
    curve->KeyModifyEnd();
    return true;
}

bool ZevAnimCurveFilterConstantKeyReducer::Apply(ZevAnimCurveNode* node, ZevStatus* status)
{
    if (!node || !node->IsAnimated(false) || node->GetQuaternionInterpolation() != 0)
        return false;
    const double keptSecondary = mSecondaryTolerance;
    const double keptValue = mValueTolerance;
    KFCurveNode* older = node->GetKFCurveNode();
    if (!older)
        return false;
    if (older->AllKeysMatchInterpolation(Flag::Constant)) {
        node->ReleaseKFCurveNode();
        return false;
    }
    const char* name = older->GetName();
    const char* parent = older->GetParent() ? older->GetParent()->GetName() : "";
    double tolerance = mOtherTolerance;
    if (NamedOneOf(name, "R", "Lcl Rotation") || NamedOneOf(parent, "R", "Lcl Rotation"))
        tolerance = mRotationTolerance;
    else if (NamedOneOf(name, "S", "Lcl Scaling") || NamedOneOf(parent, "S", "Lcl Scaling"))
        tolerance = mScalingTolerance;
    else if (NamedOneOf(name, "T", "Lcl Translation") || NamedOneOf(parent, "T", "Lcl Translation"))
        tolerance = mTranslationTolerance;
    mSecondaryTolerance = tolerance;
    mValueTolerance = tolerance;
    node->ReleaseKFCurveNode();
    const bool result = ZevAnimCurveFilter::Apply(node, status);
    mSecondaryTolerance = keptSecondary;
    mValueTolerance = keptValue;
    return result;
}

void ZevAnimCurveFilterConstantKeyReducer::ReadIOSettings(bool isExport, const ZevObject* settings)
{
    const char* prefix = isExport ? "Export" : "Import";
    auto read = [&](const char* suffix, double defaultValue) {
        ZevString path(prefix);
        path += "|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRed";
        path += suffix;
        return ZevReadDoubleOption(settings, path.Buffer(), defaultValue);
    };
    mOtherTolerance = read("OPrec", 0.009);
    mTranslationTolerance = read("TPrec", 9e-5);
    mRotationTolerance = read("RPrec", 0.009);
    mScalingTolerance = read("SPrec", 0.004);
    if (!isExport)
        mKeepOneKey = true;
}
