#pragma once

// Record contents the ZEV 7 writer shares with the ZEV 6 writer: what goes
// between a record's block begin and end. Each writer passes its own
// property-block writer (the two block forms differ).

#include "scene/core/zev_string.h"

#include <functional>

class ZevBindingTableBase;
class ZevDocumentInfo;
class ZevFileTexture;
class ZevLayeredTexture;
class ZevManager;
class ZevObject;
class ZevStreamFieldFile;
class ZevSurfaceMaterial;
class ZevThumbnail;
class ZevVideo;

using Zev7RecordPropertiesWriter = std::function<void(ZevObject*)>;

// "Version" 102, "ShadingModel", "MultiLayer" (each left to a referenced
// material holding the same), the old-style properties made around the
// property block.
void Zev7WriteMaterialContent(ZevStreamFieldFile& file, ZevSurfaceMaterial& material,
                              const Zev7RecordPropertiesWriter& properties);
// The fields of a file texture, each left out when a referenced texture
// holds the same.
void Zev7WriteTextureContent(ZevStreamFieldFile& file, ZevFileTexture& texture,
                             const Zev7RecordPropertiesWriter& properties);
// "LayeredTexture" (101 with alphas, else 100), the property block,
// "BlendModes" and, with alphas, "Alphas".
void Zev7WriteLayeredTextureContent(ZevStreamFieldFile& file, ZevLayeredTexture& texture, bool alphas,
                                    const Zev7RecordPropertiesWriter& properties);
// One "Entry" field per entry: source, its type, destination, its type.
void Zev7WriteBindingEntries(ZevStreamFieldFile& file, ZevBindingTableBase& table);
// "Version" 100, the property block, the entries.
void Zev7WriteBindingRecordContent(ZevStreamFieldFile& file, ZevBindingTableBase& table,
                                   const Zev7RecordPropertiesWriter& properties);

// How a thumbnail's image is written.
struct Zev7ThumbnailForm {
    // Left out when the referenced thumbnail holds the same image.
    bool leftToReference;
    // "ImageData" also without bytes.
    bool alwaysImage;
    // One int value per byte instead of a byte array.
    bool bytesAsInts;
};
// The block of a thumbnail record or of a nested "Thumbnail" field (opened
// by the caller): "Version" 100, the image fields, the property block; the
// block and its field are closed.
void Zev7WriteThumbnailContent(ZevStreamFieldFile& file, ZevThumbnail& thumbnail, const Zev7ThumbnailForm& form,
                               const Zev7RecordPropertiesWriter& properties);

// The "SceneInfo" record; the thumbnail block comes from the caller's
// writer.
void Zev7WriteSceneInfoRecord(ZevStreamFieldFile& file, ZevDocumentInfo& info,
                              const std::function<void(ZevThumbnail*)>& thumbnailBlock,
                              const Zev7RecordPropertiesWriter& properties);

// "Type", the property block after the video's file names were set to
// the absolute name and the one relative to the ZEV file's folder,
// "UseMipMap"; the relative name.
ZevString Zev7WriteVideoHead(ZevStreamFieldFile& file, ZevVideo& video, const ZevString& absoluteFileName,
                             const Zev7RecordPropertiesWriter& properties);

// A regular file (never a device or a pipe, which would not end).
bool Zev7IsRegularFile(const char* path);
// "Content" with the file found at the absolute name, else at the relative
// name joined to the ZEV file's folder; without either, notification 6
// with the absolute name and false.
bool Zev7WriteEmbeddedMediaContent(ZevStreamFieldFile& file, ZevManager& manager, const char* absoluteFileName,
                                   const char* relativeFileName);
