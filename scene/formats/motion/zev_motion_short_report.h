#pragma once

// What a motion reader reports, with a successful read, when the file
// holds fewer whole frames than it announces (its end cut them off).

#include "scene/core/zev_string.h"

#include <cstdio>

inline ZevString ZevMotionShortReport(int announcedFrames, int readFrames)
{
    char report[96];
    std::snprintf(report, sizeof(report), "%d frames announced, %d read", announcedFrames, readFrames);
    return ZevString(report);
}
