/*
 * Finds the text for a rate or frame time by trial: a candidate is printed, read back as a number
 * and turned into a frame period, and the first whose period equals the wanted one is taken.
 * Periods are compared as ZevTime values, so a difference in the digits that vanishes in the
 * period does no harm. ZevRateText and ZevFrameTimeText share this search and differ in how the
 * number read becomes a period.
 */
#include "scene/formats/motion/zev_motion_rate_text.h"

#include "scene/core/zev_classic_locale.h"
#include "scene/core/zev_time_mode.h"
#include "scene/formats/motion/zev_motion_classic_locale.h"

#include <cstdio>
#include <functional>

namespace {

ZevTime OneFrameOfMode(int mode)
{
    ZevTime frame;
    frame.SetTime(0, 0, 0, 1, 0, mode);
    return frame;
}

ZevTime PeriodOfRate(double rate, double modePrecision)
{
    const int mode = ZevGetTimeModeFromFrameRate(rate, modePrecision);
    if (mode > 0 && mode != eZevCustom)
        return OneFrameOfMode(mode);
    ZevTime period;
    period.SetSeconds(1.0 / rate);
    return period;
}

std::string Printed(const char* format, double value)
{
    const MotionClassicLocaleScope locale;
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// The usual text where its value keys the frames at the period, else the
// shortest "%.<n>g" that does.
std::string TextKeying(double value, const char* usualFormat, const ZevTime& period,
                       const std::function<ZevTime(double)>& periodOfText)
{
    const auto keys = [&](const std::string& text) {
        const double read = ZevTextToDouble(text.c_str());
        // The sign test comes first: a frame time printed as 0 would otherwise be divided by.
        return read > 0.0 && periodOfText(read).Get() == period.Get();
    };
    const std::string usual = Printed(usualFormat, value);
    if (keys(usual))
        return usual;
    // Seventeen significant digits give back a finite double exactly, so trying more could not
    // help.
    for (int digits = 1; digits <= 17; ++digits) {
        const std::string text = Printed(("%." + std::to_string(digits) + "g").c_str(), value);
        if (keys(text))
            return text;
    }
    return Printed("%.17g", value);
}

} // namespace

ZevTime ZevWrittenRatePeriod(double rate)
{
    return PeriodOfRate(rate, 1e-6);
}

ZevTime ZevReadRatePeriod(double rate)
{
    return PeriodOfRate(rate, 0.001);
}

std::string ZevRateText(double rate, const char* usualFormat)
{
    // Written this way round, the test also catches NaN, which has no period to match.
    if (!(rate > 0.0))
        return Printed(usualFormat, rate);
    return TextKeying(rate, usualFormat, ZevWrittenRatePeriod(rate), ZevReadRatePeriod);
}

std::string ZevFrameTimeText(double seconds, const char* usualFormat)
{
    if (!(seconds > 0.0))
        return Printed(usualFormat, seconds);
    ZevTime period;
    period.SetSeconds(seconds);
    return TextKeying(seconds, usualFormat, period, [](double frameTime) { return ZevReadRatePeriod(1.0 / frameTime); });
}
