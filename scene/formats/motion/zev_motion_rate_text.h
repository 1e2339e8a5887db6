#pragma once

// The text a motion writer gives its file's rate, so that its reader keys
// the frames one period apart as the writer sampled them: the format's own
// form where that does (a rate of 30 as "30", 29.97 snapping to its time
// mode), else the fewest digits that do (33.3, 33.333333333333336). A
// format that rounded the rate would put every key a little off, more the
// longer the motion.

#include "scene/core/zev_time.h"

#include <string>

// The period a writer samples frames at the rate: a frame of the time mode
// the rate is (to within a millionth), else 1 / rate.
ZevTime ZevWrittenRatePeriod(double rate);
// The period a reader keys a file's frames by at the rate it reads: a frame
// of the time mode within 0.001 of it, else 1 / rate (the readers'
// zev_motion_options::UseFileFrameRate).
ZevTime ZevReadRatePeriod(double rate);

// The rate (frames a second) in the format's "%..." form, or the fewest
// digits whose reading keys the frames at ZevWrittenRatePeriod(rate).
std::string ZevRateText(double rate, const char* usualFormat);
// A frame time (seconds a frame, whose inverse a reader takes for the rate:
// BVH) in the format's form, or the fewest digits whose reading keys the
// frames that many seconds apart.
std::string ZevFrameTimeText(double seconds, const char* usualFormat);
