#pragma once

// The scene information and thumbnail fields of a Summary, as the ZEV 5
// writer writes them and the ZEV 6 reader appends them.

class ZevDocumentInfo;
class ZevStreamFieldFile;
class ZevThumbnail;

// "SceneInfo" "SceneInfo::GlobalInfo" with its type, thumbnail and texts;
// nothing for null.
void Zev5WriteSceneInfoField(ZevStreamFieldFile& file, const ZevDocumentInfo* info);
// "Thumbnail" with format, size and one int per image byte; nothing for
// null or a thumbnail without an image size.
void Zev5WriteThumbnailField(ZevStreamFieldFile& file, const ZevThumbnail* thumbnail);
