/*
 * Turns the filter's settings into rules for the shared removal walk and runs it on one curve, on
 * an array or through a node tree. Each node puts its own tolerance in the members that the curve
 * form reads, then restores the caller's values. An answer of true for a node or an array does not
 * mean that each curve was filtered.
 */
#include "scene/animation/filters/kfcurve_filter_constant_key_reducer.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_constant_key_runs.h"
#include "scene/animation/kfcurve.h"

#include <cstring>

namespace {

bool NodeNameIsOneOf(const char* name, const char* shortName, const char* longName)
{
    return name && (std::strcmp(name, shortName) == 0 || std::strcmp(name, longName) == 0);
}

} // namespace

KFCurveFilterConstantKeyReducer::KFCurveFilterConstantKeyReducer() : KFCurveFilter("Constant Key Reducer")
{
    Reset();
}

void KFCurveFilterConstantKeyReducer::Reset()
{
    KFCurveFilter::Reset();
    mFirstTolerance = 0.009;
    mSecondTolerance = 0.009;
    mTranslationTolerance = 0.00009;
    mRotationTolerance = 0.009;
    mScalingTolerance = 0.004;
    mOtherTolerance = 0.009;
    mKeepFirstAndLastKeys = false;
    mKeepOneKey = false;
    mAutoKeysOnly = true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve* curve)
{
    GetStatus().Clear();
    if (!curve || curve->KeyGetCount() == 0)
        return Fail("No key to be filtered");
    KFCurveConstantKeyRules rules;
    rules.tolerance = mSecondTolerance;
    rules.singlePrecisionBand = true;
    rules.keepFirstAndLast = mKeepFirstAndLastKeys;
    rules.keepOneKey = mKeepOneKey;
    rules.autoKeysOnly = mAutoKeysOnly;
    // A curve flat at 5 that loses all its keys then has 5 as its default value.
    rules.firstValueBecomesDefault = true;
    KFCurveRemoveConstantKeys(*curve, GetStartKey(*curve), GetStopKey(*curve), rules);
    return true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve** curves, int count)
{
    return ApplyEachCurve(curves, count);
}

double KFCurveFilterConstantKeyReducer::ToleranceFor(const KFCurveNode& node) const
{
    const char* name = node.GetName();
    const char* parent = node.GetParent() ? node.GetParent()->GetName() : "";
    auto named = [&](const char* shortName, const char* longName) {
        return NodeNameIsOneOf(name, shortName, longName) || NodeNameIsOneOf(parent, shortName, longName);
    };
    // Only the node and its direct parent are looked at, so X under T gets 0.00009 by default.
    // Rotation is tested first: a node named T under R gets the rotation tolerance.
    if (named("R", "Lcl Rotation"))
        return mRotationTolerance;
    if (named("S", "Lcl Scaling"))
        return mScalingTolerance;
    if (named("T", "Lcl Translation"))
        return mTranslationTolerance;
    return mOtherTolerance;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurveNode* node, bool recursive)
{
    if (!node || node->GetQuaternionInterpolation() != 0)
        return false;
    if (node->HasOnlyInterpolation(KFCurveKeyFlag::Constant, false))
        return false;
    const double keptFirst = mFirstTolerance;
    const double keptSecond = mSecondTolerance;
    // Children visited in the walk set and restore these members themselves, so this node's
    // tolerance is back in place when its own curve is reached after them.
    mFirstTolerance = mSecondTolerance = ToleranceFor(*node);
    ApplyNodeTree(node, recursive);
    mFirstTolerance = keptFirst;
    mSecondTolerance = keptSecond;
    return true;
}
