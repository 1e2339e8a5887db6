/*
 * Keeps the merge settings in one global object of atomics and serves them through static getters
 * and setters. Most accessors go through ReadSetting and WriteSetting, while the unroll and TCB
 * ones pass straight to KFCurve's functions and store nothing here. Each value is independent: a
 * reader that fetches several during a change may see some old and some new. Values are stored as
 * given, without range checks; only the switch index is tested.
 */
#include "scene/animation/curvenode/kfcurve_node_merge_settings.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_unroll_defaults.h"

#include <atomic>
#include <cstdint>

namespace {

// The initialisers are the defaults. The period is held as a plain tick count, which fits an
// atomic integer, and is turned back into a ZevTime on reading.
struct MergeSettingValues {
    std::atomic<int64_t> mergePeriod{ZevTime::kTicksPerSecond / 30};
    std::atomic<int> rotationFilter{KFCurveNodeMergeSettings::kUnroll};
    std::atomic<bool> reduceKeys{true};
    std::atomic<bool> keepOneKey{true};
    std::atomic<double> translationTolerance{5e-13};
    std::atomic<double> rotationTolerance{0.0005};
    std::atomic<double> scalingTolerance{5e-13};
    std::atomic<double> otherTolerance{5e-13};
    // Each switch has its own braces so that the atomic is built in place, as atomics cannot be
    // copied.
    std::atomic<bool> furtherSwitches[KFCurveNodeMergeSettings::kFurtherSwitchCount] = {{true}, {true}, {false},
                                                                                       {false}};
};

// Constant-initialised: readable before main whatever the order of static
// initialisation.
MergeSettingValues gMergeSettings;

// Relaxed order is enough because a setting announces no other data; only the value itself has to
// arrive whole.
template <typename T>
T ReadSetting(const std::atomic<T>& value)
{
    return value.load(std::memory_order_relaxed);
}

// T is deduced from both arguments, so the new value must have exactly the stored type; an int
// passed for a double setting does not compile.
template <typename T>
void WriteSetting(std::atomic<T>& value, T newValue)
{
    value.store(newValue, std::memory_order_relaxed);
}

} // namespace

ZevTime KFCurveNodeMergeSettings::GetMergePeriod() { return ZevTime(ReadSetting(gMergeSettings.mergePeriod)); }
void KFCurveNodeMergeSettings::SetMergePeriod(ZevTime period) { WriteSetting(gMergeSettings.mergePeriod, period.Get()); }

int KFCurveNodeMergeSettings::GetRotationFilterAfterMerge() { return ReadSetting(gMergeSettings.rotationFilter); }
// Any number is accepted, including those that name no filter.
void KFCurveNodeMergeSettings::SetRotationFilterAfterMerge(int filter)
{
    WriteSetting(gMergeSettings.rotationFilter, filter);
}

bool KFCurveNodeMergeSettings::GetReduceKeysAfterMerge() { return ReadSetting(gMergeSettings.reduceKeys); }
void KFCurveNodeMergeSettings::SetReduceKeysAfterMerge(bool reduce) { WriteSetting(gMergeSettings.reduceKeys, reduce); }

double KFCurveNodeMergeSettings::GetUnrollQuality() { return KFCurveGetUnrollPathThreshold(); }
void KFCurveNodeMergeSettings::SetUnrollQuality(double quality) { KFCurveSetUnrollPathThreshold(quality); }

bool KFCurveNodeMergeSettings::GetUnrollPathTest() { return KFCurveGetUnrollTestPath(); }
void KFCurveNodeMergeSettings::SetUnrollPathTest(bool test) { KFCurveSetUnrollTestPath(test); }

bool KFCurveNodeMergeSettings::GetKeepOneKey() { return ReadSetting(gMergeSettings.keepOneKey); }
void KFCurveNodeMergeSettings::SetKeepOneKey(bool keep) { WriteSetting(gMergeSettings.keepOneKey, keep); }

double KFCurveNodeMergeSettings::GetTranslationTolerance() { return ReadSetting(gMergeSettings.translationTolerance); }
void KFCurveNodeMergeSettings::SetTranslationTolerance(double tolerance)
{
    WriteSetting(gMergeSettings.translationTolerance, tolerance);
}

double KFCurveNodeMergeSettings::GetRotationTolerance() { return ReadSetting(gMergeSettings.rotationTolerance); }
void KFCurveNodeMergeSettings::SetRotationTolerance(double tolerance)
{
    WriteSetting(gMergeSettings.rotationTolerance, tolerance);
}

double KFCurveNodeMergeSettings::GetScalingTolerance() { return ReadSetting(gMergeSettings.scalingTolerance); }
void KFCurveNodeMergeSettings::SetScalingTolerance(double tolerance)
{
    WriteSetting(gMergeSettings.scalingTolerance, tolerance);
}

double KFCurveNodeMergeSettings::GetOtherTolerance() { return ReadSetting(gMergeSettings.otherTolerance); }
void KFCurveNodeMergeSettings::SetOtherTolerance(double tolerance)
{
    WriteSetting(gMergeSettings.otherTolerance, tolerance);
}

bool KFCurveNodeMergeSettings::GetTCBDerivativeSwitch() { return KFCurveTCBLeftFromRight(); }
void KFCurveNodeMergeSettings::SetTCBDerivativeSwitch(bool on) { KFCurveSetTCBLeftFromRight(on); }

// The range test comes first and short-circuits, so the array is never read out of bounds; index 4
// or -1 gives false.
bool KFCurveNodeMergeSettings::GetFurtherSwitch(int index)
{
    return index >= 0 && index < kFurtherSwitchCount && ReadSetting(gMergeSettings.furtherSwitches[index]);
}

// An index outside the range is ignored without notice, leaving all switches as they were.
void KFCurveNodeMergeSettings::SetFurtherSwitch(int index, bool on)
{
    if (index >= 0 && index < kFurtherSwitchCount)
        WriteSetting(gMergeSettings.furtherSwitches[index], on);
}
