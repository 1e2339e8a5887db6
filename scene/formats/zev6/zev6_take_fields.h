#pragma once

// Take fields the ZEV 6 writer and reader both write.

#include "scene/core/zev_string.h"

class ZevStreamFieldFile;
class ZevTakeInfo;

// The take's file name: the name with every blank and tab made '_', and
// ".tak".
ZevString Zev6TakeFileName(const ZevString& takeName);

// A Summary's "Take" field: the name, and in its block "Comments" (when
// not empty), "LocalTime" and "ReferenceTime" as stored. The block is left
// open for the caller's thumbnail.
void Zev6BeginSummaryTake(ZevStreamFieldFile& file, const ZevTakeInfo& take);
