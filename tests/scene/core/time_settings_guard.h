#pragma once

#include "scene/core/zev_time.h"

// Puts the process-wide time settings back to their start-up values
// (30 frames per second, frame-count protocol, custom rate 12.5) when a test
// that changed them ends.
struct TimeSettingsGuard {
    ~TimeSettingsGuard()
    {
        ZevTime::SetGlobalTimeMode(eZevCustom, 12.5);
        ZevTime::SetGlobalTimeMode(eZevFrames30);
        ZevSetGlobalTimeProtocol(eZevTimeFrameCount);
    }
};
