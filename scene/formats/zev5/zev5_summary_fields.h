#pragma once

// The scene information and thumbnail fields of a Summary, as the ZEV 5
// writer writes them and the ZEV 6 reader appends them.

#include "scene/core/zev_array.h"

class ZevDocumentInfo;
class ZevIOSettings;
class ZevStreamFieldFile;
class ZevTakeInfo;
class ZevThumbnail;

// "SceneInfo" "SceneInfo::GlobalInfo" with its type, thumbnail and texts;
// nothing for null.
void Zev5WriteSceneInfoField(ZevStreamFieldFile& file, const ZevDocumentInfo* info);
// "Thumbnail" with format, size and one int per image byte; nothing for
// null or a thumbnail without an image size.
void Zev5WriteThumbnailField(ZevStreamFieldFile& file, const ZevThumbnail* thumbnail);

// A Summary's "Take" field: the name, and in its block "Comments" (when
// not empty), "LocalTime" and "ReferenceTime" as stored. The block is left
// open for the caller's thumbnail.
void Zev5BeginSummaryTake(ZevStreamFieldFile& file, const ZevTakeInfo& take);

// Appends a "Summary" section holding what a reader learnt of a file: the
// template and password switches, the six counts and the current take from
// the import options, the scene information and the takes (each with the
// thumbnail when one is given). False, writing nothing, when the file
// takes no new section.
bool Zev5AppendReaderSummary(ZevStreamFieldFile& file, ZevIOSettings* settings, const ZevDocumentInfo* info,
                             const ZevArray<ZevTakeInfo*>& takes, const ZevThumbnail* takeThumbnail);
