/*
 * Reads the system clock once and splits it into local calendar fields, so the milliseconds belong
 * to the same instant as the seconds.
 */
#include "scene/core/zev_local_time.h"

#include <ctime>

ZevLocalTime ZevLocalTime::Now()
{
    ZevLocalTime result;
    timespec now{};
    tm local{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &local))
        return result;
    // tm counts years from 1900 and months from 0.
    result.mYear = local.tm_year + 1900;
    result.mMonth = local.tm_mon + 1;
    result.mDay = local.tm_mday;
    result.mHour = local.tm_hour;
    result.mMinute = local.tm_min;
    result.mSecond = local.tm_sec;
    result.mMillisecond = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}
