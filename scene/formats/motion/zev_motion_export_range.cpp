/*
 * Settles what a motion writer samples: which take, from what time, how many frames and how far
 * apart. ZevChooseMotionTake makes a take current, and ZevGetMotionExportRange, when given no
 * count, measures the current take, so the choice has to come first. Both go by the scene's active
 * take name and current stack, which are the state they share. On the import side
 * ZevKeepImportRate sets the scene rate that ZevSceneFrameRate later reads back for the step.
 */
#include "scene/formats/motion/zev_motion_export_range.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_time_mode.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_rate_text.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cmath>

namespace {

// More frames than this are not sampled from a take's span.
constexpr double kMaxSampledFrames = 1 << 24;

// A lone key starts and stops at one time, so it counts as no motion here.
bool HasLength(const ZevTimeSpan& span) { return span.GetStop().Get() > span.GetStart().Get(); }

// The current take's span: its take info, else its stack's span, else the
// keys under the root.
ZevTimeSpan CurrentTakeSpan(ZevScene& scene)
{
    const ZevString name = scene.ActiveAnimStackName.Get();
    if (const ZevTakeInfo* take = scene.GetTakeInfo(name); take && HasLength(take->mLocalTimeSpan))
        return take->mLocalTimeSpan;
    ZevAnimStack* stack = scene.GetCurrentAnimationStack();
    if (stack && HasLength(stack->GetLocalTimeSpan()))
        return stack->GetLocalTimeSpan();
    ZevTimeSpan keys;
    // An interval without length is still returned, since its start is where the single pose is
    // sampled.
    if (scene.GetRootNode() && scene.GetRootNode()->GetAnimationInterval(keys, stack))
        return keys;
    return ZevTimeSpan();
}

} // namespace

double ZevSceneFrameRate(ZevScene& scene)
{
    const ZevGlobalSettings* global = scene.GetGlobalSettings();
    if (!global)
        return 0.0;
    const int mode = global->GetTimeMode();
    const double rate = mode == eZevCustom ? global->GetCustomFrameRate() : ZevGetFrameRate(mode);
    // Zero, negative, NaN and infinite rates all come back as 0, so callers need only test for >
    // 0.
    return std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
}

void ZevKeepImportRate(ZevScene& scene, ZevIOSettings* settings)
{
    ZevGlobalSettings* global = scene.GetGlobalSettings();
    if (!settings || !global)
        return;
    const uint32_t mode = settings->GetImportInfo().timeMode;
    if (mode != 0) {
        global->SetTimeMode(static_cast<int>(mode));
        return;
    }
    const double rate = settings->GetDoubleProp(zev_motion_options::kImportFrameRate, 0.0);
    if (rate > 0.0 && std::isfinite(rate)) {
        // ZevSceneFrameRate reads the custom rate only under this mode, so both have to be set.
        global->SetTimeMode(eZevCustom);
        global->SetCustomFrameRate(rate);
    }
}

ZevMotionExportRange ZevGetMotionExportRange(ZevIOSettings* settings, ZevScene& scene, double fallbackRate)
{
    namespace options = zev_motion_options;
    ZevMotionExportRange range;
    const int count = options::GetInt(settings, options::kExportFrameCount, 0);
    const double rateOption = options::GetDouble(settings, options::kExportFrameRate, fallbackRate);
    // An unusable rate option drops through: the count and start are still honoured below, at the
    // scene's rate.
    if (count > 0 && rateOption > 0.0 && std::isfinite(rateOption)) {
        range.count = count;
        range.start = options::GetTime(settings, options::kExportStart, ZevTime(0));
        range.rate = rateOption;
        range.step = options::FramePeriod(settings, true, rateOption);
        return range;
    }
    // Without a rate the scene's own, and its frames as the step.
    double rate = ZevSceneFrameRate(scene);
    if (!(rate > 0.0))
        rate = fallbackRate > 0.0 ? fallbackRate : 30.0;
    range.step = ZevWrittenRatePeriod(rate);
    range.rate = rate;
    if (count > 0) {
        range.count = count;
        range.start = options::GetTime(settings, options::kExportStart, ZevTime(0));
        return range;
    }
    const ZevTimeSpan span = CurrentTakeSpan(scene);
    range.start = span.GetStart();
    // A scene without a span of motion gives its pose as one frame.
    range.count = 1;
    if (HasLength(span) && range.step.Get() > 0) {
        // Rounded to the nearest step, then one more for the closing frame: 1 s at 30 frames a
        // second is 30 steps, so 31 frames.
        const double frames =
            std::floor(static_cast<double>(span.GetDuration().Get()) / static_cast<double>(range.step.Get()) + 0.5);
        // The limit is tested on the double, before the cast could overflow an int; a span past it
        // gives a count of 0.
        range.count = frames < kMaxSampledFrames ? static_cast<int>(frames) + 1 : 0;
    }
    return range;
}

namespace {

bool TakeHoldsMotion(ZevScene& scene, ZevAnimStack* stack)
{
    ZevTimeSpan keys;
    return stack && scene.GetRootNode() && scene.GetRootNode()->GetAnimationInterval(keys, stack) && HasLength(keys);
}

void MakeCurrentTake(ZevScene& scene, ZevAnimStack* stack)
{
    scene.SetCurrentAnimationStack(stack);
    // CurrentTakeSpan looks the take info up by name but the keys by stack, so the two have to
    // mean the same take.
    scene.ActiveAnimStackName.Set(stack->GetName());
}

} // namespace

bool ZevChooseMotionTake(ZevScene& scene, ZevString& refusal)
{
    const int count = scene.GetSrcObjectCount<ZevAnimStack>();
    ZevAnimStack* current = nullptr;
    const ZevString active = scene.ActiveAnimStackName.Get();
    // The active name wins over the current stack, which serves only when no stack bears that
    // name.
    for (int i = 0; i < count && !current; ++i) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (stack && active == stack->GetName())
            current = stack;
    }
    if (!current)
        current = scene.GetCurrentAnimationStack();
    if (!current)
        return true;
    if (TakeHoldsMotion(scene, current)) {
        if (scene.GetCurrentAnimationStack() != current)
            MakeCurrentTake(scene, current);
        return true;
    }
    ZevArray<ZevAnimStack*> moving;
    for (int i = 0; i < count; ++i) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (stack && stack != current && TakeHoldsMotion(scene, stack))
            moving.Add(stack);
    }
    // With no other moving take the current one stays and its pose is written; two or more leave
    // the choice to the caller.
    if (moving.GetCount() == 1)
        MakeCurrentTake(scene, moving[0]);
    if (moving.GetCount() <= 1)
        return true;
    refusal = "The current take \"";
    refusal += current->GetName();
    refusal += "\" holds no motion and several takes do (";
    for (int i = 0; i < moving.GetCount(); ++i) {
        refusal += i > 0 ? ", \"" : "\"";
        refusal += moving[i]->GetName();
        refusal += "\"";
    }
    refusal += "): make the one to write the current take";
    return false;
}
