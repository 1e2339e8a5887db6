#pragma once

// The frames a motion writer samples: the export options' count, start and
// rate when the caller gave a count; otherwise the scene's current take over
// its whole span. Without a rate option, at the scene's frame rate.

#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"

class ZevIOSettings;
class ZevScene;

struct ZevMotionExportRange {
    int count = 0;
    ZevTime start;
    ZevTime step;
    double rate = 0.0;
};

// The scene's frame rate (its time mode, or its custom rate); 0 when none.
double ZevSceneFrameRate(ZevScene& scene);
// The import's time mode (or, without one, its rate option as a custom
// rate) made the scene's, so a writer samples the motion at its own rate.
void ZevKeepImportRate(ZevScene& scene, ZevIOSettings* settings);

// fallbackRate stands in for a missing rate option when a count is given.
ZevMotionExportRange ZevGetMotionExportRange(ZevIOSettings* settings, ZevScene& scene, double fallbackRate);

// The take a motion writer samples, made the scene's current one: the
// current take (the stack the active take name names) when it holds
// motion, else the only take that does. False, with a message naming the
// takes that hold motion, when several do and the current one does not.
// A scene without any motion keeps its current take (its pose is written).
bool ZevChooseMotionTake(ZevScene& scene, ZevString& refusal);
