/*
 * Sets up constant-key removal on a curve's key storage, with tolerances that depend on what is
 * being animated. The curve form uses the current value tolerance. The node form picks a tolerance
 * by name, puts it in the same member for the length of the call and goes through the base class
 * back to the curve form. Reset and ReadIOSettings supply the per-kind tolerances.
 */
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_constant_key_runs.h"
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
    // The tolerances have no initialisers in the class, so this call gives them their first
    // values.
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
    const KFCurve* keys = curve.GetKFCurve();
    return keys && KFCurveKeyIsInFlatStretch(*keys, n, a, b, low, high, mAutoTangentKeysOnly);
}

bool ZevAnimCurveFilterConstantKeyReducer::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
    if (!keys || keys->KeyGetCount() == 0)
        return Fail(status, "No key to be filtered");
    KFCurveConstantKeyRules rules;
    rules.tolerance = mValueTolerance;
    rules.keepFirstAndLast = mKeepFirstAndLast;
    rules.keepOneKey = mKeepOneKey;
    rules.autoKeysOnly = mAutoTangentKeysOnly;
    KFCurveRemoveConstantKeys(*keys, GetStartKey(*curve), GetStopKey(*curve), rules);
    return true;
}

bool ZevAnimCurveFilterConstantKeyReducer::Apply(ZevAnimCurveNode* node, ZevStatus* status)
{
    if (!node || !node->IsAnimated(false) || node->GetQuaternionInterpolation() != 0)
        return false;
    // The curve form reads its tolerance from the member, so the caller's settings are saved here
    // and put back once the node is done.
    const double keptSecondary = mSecondaryTolerance;
    const double keptValue = mValueTolerance;
    KFCurveNode* older = node->GetKFCurveNode();
    if (!older)
        return false;
    // From here on, each way out releases the older node obtained above.
    if (older->AllKeysMatchInterpolation(Flag::Constant)) {
        node->ReleaseKFCurveNode();
        return false;
    }
    // Both names belong to the older node and its parent, so they are compared before that node is
    // released.
    const char* name = older->GetName();
    const char* parent = older->GetParent() ? older->GetParent()->GetName() : "";
    double tolerance = mOtherTolerance;
    // The parent's name counts too: a node called "X" under "T" gets the translation tolerance.
    // Names must match exactly, and rotation is tried first, so a node "T" under "R" counts as
    // rotation.
    if (NamedOneOf(name, "R", "Lcl Rotation") || NamedOneOf(parent, "R", "Lcl Rotation"))
        tolerance = mRotationTolerance;
    else if (NamedOneOf(name, "S", "Lcl Scaling") || NamedOneOf(parent, "S", "Lcl Scaling"))
        tolerance = mScalingTolerance;
    else if (NamedOneOf(name, "T", "Lcl Translation") || NamedOneOf(parent, "T", "Lcl Translation"))
        tolerance = mTranslationTolerance;
    mSecondaryTolerance = tolerance;
    mValueTolerance = tolerance;
    node->ReleaseKFCurveNode();
    // The base class must be named here, since a plain Apply(node, status) would call this
    // function again without end. A curve without keys leaves its error in the status but does not
    // make the result false.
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
        // The suffix completes the option path, so the import translation tolerance is read from
        // "Import|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec".
        path += "|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRed";
        path += suffix;
        return ZevReadDoubleOption(settings, path.Buffer(), defaultValue);
    };
    // These defaults are double precision, so they differ slightly from the single-precision
    // values Reset stores. The value tolerance is not touched, so applying the filter to a single
    // curve is unaffected by them.
    mOtherTolerance = read("OPrec", 0.009);
    mTranslationTolerance = read("TPrec", 9e-5);
    mRotationTolerance = read("RPrec", 0.009);
    mScalingTolerance = read("SPrec", 0.004);
    // Export leaves the flag as it was rather than clearing it.
    if (!isExport)
        mKeepOneKey = true;
}
