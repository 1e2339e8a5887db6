#pragma once

// The "Motion_Base" option paths of import and export, and typed reads that
// answer the default when there are no settings at all.

#include <cstdint>
#include <cstdio>

#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/io/zev_io_settings.h"

namespace zev_motion_options {

inline constexpr const char kImportStart[] = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
inline constexpr const char kImportFrameCount[] = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
inline constexpr const char kImportFrameRate[] = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
inline constexpr const char kImportActorPrefix[] = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionActorPrefix";
inline constexpr const char kImportRenameDuplicates[] =
    "Import|AdvOptGrp|FileFormat|Motion_Base|MotionRenameDuplicateNames";
inline constexpr const char kImportExactZero[] = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionExactZeroAsOccluded";
inline constexpr const char kImportOccludedToLastValid[] =
    "Import|AdvOptGrp|FileFormat|Motion_Base|MotionSetOccludedToLastValidPos";
inline constexpr const char kImportAsOpticalSegments[] =
    "Import|AdvOptGrp|FileFormat|Motion_Base|MotionAsOpticalSegments";

inline constexpr const char kExportFromGlobalPosition[] =
    "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition";
inline constexpr const char kExportFrameCount[] = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
inline constexpr const char kExportStart[] = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
inline constexpr const char kExportFrameRate[] = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
inline constexpr const char kExportGapsAsValid[] = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData";
inline constexpr const char kExportC3dRealFormat[] = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionC3DRealFormat";

inline bool GetBool(const ZevIOSettings* settings, const char* path, bool fallback)
{
    return settings ? settings->GetBoolProp(path, fallback) : fallback;
}

inline int GetInt(const ZevIOSettings* settings, const char* path, int fallback)
{
    return settings ? settings->GetIntProp(path, fallback) : fallback;
}

inline double GetDouble(const ZevIOSettings* settings, const char* path, double fallback)
{
    return settings ? settings->GetDoubleProp(path, fallback) : fallback;
}

inline ZevTime GetTime(const ZevIOSettings* settings, const char* path, const ZevTime& fallback)
{
    return settings ? settings->GetTimeProp(path, fallback) : fallback;
}

// One frame of the direction's time mode, else 1 / the rate option.
inline ZevTime FramePeriod(ZevIOSettings* settings, bool exportDirection, double fallbackRate)
{
    ZevTime period;
    if (settings) {
        (exportDirection ? settings->GetExportInfo() : settings->GetImportInfo()).GetFramePeriod(period);
        return period;
    }
    period.SetSeconds(fallbackRate > 0.0 ? 1.0 / fallbackRate : 1.0 / 30.0);
    return period;
}

// The import frame period of a file's rate (frames a second, above 0 and
// finite), as every motion reader keys its frames by: one frame of the time
// mode within 0.001 of the rate, else a frame of the rate itself.
inline ZevTime UseFileFrameRate(ZevIOSettings* settings, double rate)
{
    if (settings)
        settings->GetImportInfo().SetTimeMode(0, rate);
    return FramePeriod(settings, false, rate);
}

// The time of frame `index` from `start`, one `period` a frame, held at the
// ends of the tick range: a file's absurd rate or frame number must not
// overflow the time.
inline ZevTime FrameTime(const ZevTime& start, const ZevTime& period, long long index)
{
    int64_t offset = 0;
    if (__builtin_mul_overflow(period.Get(), index, &offset))
        offset = (period.Get() < 0) != (index < 0) ? INT64_MIN : INT64_MAX;
    int64_t ticks = 0;
    if (__builtin_add_overflow(start.Get(), offset, &ticks))
        ticks = offset > 0 ? INT64_MAX : INT64_MIN;
    return ZevTime(ticks);
}

// The time of frame `index` from `start`, one `period` a frame, into
// `time`; false, time untouched, where it lies beyond the times a curve's
// key can hold (a file's absurd rate, start or frame number).
inline bool KeyFrameTime(const ZevTime& start, const ZevTime& period, long long index, ZevTime& time)
{
    const __int128 ticks = static_cast<__int128>(start.Get()) + static_cast<__int128>(period.Get()) * index;
    if (ticks <= ZevTime::kMinusInfinite || ticks >= ZevTime::kInfinite)
        return false;
    time = ZevTime(static_cast<int64_t>(ticks));
    return true;
}

// Whether `count` frames from `start`, one `period` apart, each fall on a
// time a key can hold, apart from one another.
inline bool FramesFitKeyTimes(const ZevTime& start, const ZevTime& period, long long count)
{
    ZevTime time;
    return count <= 0 || (KeyFrameTime(start, period, 0, time) && KeyFrameTime(start, period, count - 1, time) &&
                          (count == 1 || period.Get() > 0));
}

// Why `count` frames from `start`, one `period` apart, cannot each stand at
// a key time of their own ("less than a tick apart", "beyond the times a
// curve holds"); null where they can.
inline const char* FrameTimesMisfit(const ZevTime& start, const ZevTime& period, long long count)
{
    if (count > 1 && period.Get() <= 0)
        return "less than a tick apart";
    return FramesFitKeyTimes(start, period, count) ? nullptr : "beyond the times a curve holds";
}

// Why frames one `period` apart from 0 cannot each stand at a key time of
// their own, said after the rate's own words ("puts the 14 frames beyond
// the times a curve holds"); a file of fewer than two frames still needs a
// rate a curve holds ("puts every frame but the first less than a tick
// apart"). Empty where they can.
inline ZevString RateMisfit(const ZevTime& period, int count)
{
    const char* misfit = FrameTimesMisfit(ZevTime(), period, count > 1 ? count : 2);
    if (!misfit)
        return ZevString();
    char text[96];
    if (count > 1)
        std::snprintf(text, sizeof(text), "puts the %d frames %s", count, misfit);
    else
        std::snprintf(text, sizeof(text), "puts every frame but the first %s", misfit);
    return ZevString(text);
}

} // namespace zev_motion_options
