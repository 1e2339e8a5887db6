/*
 * Reads numbers under a "C" locale made on first use and then kept; plain strtod steps in if
 * newlocale fails.
 */
#include "scene/core/zev_classic_locale.h"

#include <cstdlib>
#include <stdlib.h>

locale_t ZevClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

double ZevTextToDouble(const char* text)
{
    const locale_t classic = ZevClassicLocale();
    return classic ? strtod_l(text, nullptr, classic) : std::strtod(text, nullptr);
}
