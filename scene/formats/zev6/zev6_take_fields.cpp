/*
 * Starts a summary take by delegating to the ZEV 5 field writer.
 */
#include "scene/formats/zev6/zev6_take_fields.h"

#include "scene/formats/zev5/zev5_summary_fields.h"

void Zev6BeginSummaryTake(ZevStreamFieldFile& file, const ZevTakeInfo& take) { Zev5BeginSummaryTake(file, take); }
