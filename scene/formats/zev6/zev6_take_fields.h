#pragma once

// Take fields the ZEV 6 writer and reader both write.

class ZevStreamFieldFile;
class ZevTakeInfo;

// A Summary's "Take" field: the name, and in its block "Comments" (when
// not empty), "LocalTime" and "ReferenceTime" as stored. The block is left
// open for the caller's thumbnail.
void Zev6BeginSummaryTake(ZevStreamFieldFile& file, const ZevTakeInfo& take);
