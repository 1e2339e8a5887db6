#pragma once

// The shading and media fields the ZEV 7 and ZEV 6 readers read alike
// around the property blocks of their records.

#include "scene/core/zev_string.h"

class ZevBindingTableBase;
class ZevFieldFile;
class ZevFileTexture;
class ZevIOSettings;
class ZevManager;
class ZevObject;
class ZevStreamFieldFile;
class ZevSurfaceMaterial;

// The full path of a relative name beside the file when a file (not a
// folder) is there; empty otherwise.
ZevString Zev7FindFileBesideFieldFile(ZevStreamFieldFile& file, const char* relativeName);

// "TextureName", "FileName", "RelativeFilename" and "Media" of a texture
// record; with extraction on, a missing file is looked for beside the file.
void Zev7ReadTextureNameFields(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevFileTexture& texture);
// "ModelUVTranslation", "ModelUVScaling", "Texture_Alpha_Source" and
// "Cropping", read after the property block.
void Zev7ReadTextureMappingFields(ZevFieldFile& file, ZevFileTexture& texture);

// The material of a record: a clone of the referenced object, else the
// registered material definition class, else by shading model ("Phong" and
// "Blinn" Phong, "Lambert" Lambert, any case). Other models make a class
// named like the model when classByModel and there is one, else a plain
// surface material holding the model. Null unless a surface material.
ZevSurfaceMaterial* Zev7CreateSurfaceMaterial(ZevManager& manager, const char* name, const char* shadingModel,
                                              ZevObject* referencedObject, bool classByModel);

// Every "Entry" field of the current block appended to the table; an
// entry without its four texts is skipped.
void Zev7ReadBindingEntries(ZevFieldFile& file, ZevBindingTableBase& table);

// A blend mode as stored (taken unsigned): past the last known one it is
// the normal mode.
int Zev7BlendModeFromFile(int value);

// With extraction on, the current block's "Content" field into the media
// folder (the extract-folder option's, else the default); the names become
// those of the file written. False when nothing was extracted.
bool Zev7ExtractRecordContent(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevString& absoluteName,
                              ZevString& relativeName);
