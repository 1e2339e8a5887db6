#pragma once

// Switches the calling thread to the "C" locale for the formatted writes
// of a scope: motion files print numbers with '.' whatever the host's
// locale.

#include "scene/core/zev_classic_locale.h"

#include <locale.h>

class MotionClassicLocaleScope {
public:
    MotionClassicLocaleScope() : mPrevious(uselocale(ZevClassicLocale())) {}
    ~MotionClassicLocaleScope() { uselocale(mPrevious); }
    MotionClassicLocaleScope(const MotionClassicLocaleScope&) = delete;
    MotionClassicLocaleScope& operator=(const MotionClassicLocaleScope&) = delete;

private:
    locale_t mPrevious;
};
