#pragma once

// The embedded template files of "Container" records and the media folder
// embedded files go into, shared by the ZEV 7 and ZEV 6 readers. Names
// from the file stay inside the media folder: a name that would leave it,
// or pass a link on the way, writes nothing.

#include "scene/core/zev_string.h"

class ZevContainer;
class ZevIOSettings;
class ZevManager;
class ZevStreamFieldFile;

// The media folder of the file (the extract-folder option's, else the
// default one), made when missing; null when none can be had.
const char* Zev7EmbeddingMediaFolder(ZevStreamFieldFile& file, const ZevIOSettings* settings);

// Tells the user that an embedded file's name was refused.
void Zev7ReportRefusedEmbeddedName(ZevManager& manager, const char* name);

// The current "Content" field into the template folder of the dotted
// name, as its last part followed by ".template"; the field is closed.
// writtenPath is the file written.
bool Zev7ExtractTemplateContent(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevManager& manager,
                                const char* templateName, ZevString& writtenPath);

// The container's "Content" fields when extraction is on: its template
// file, then the files that template extends. The last extraction's
// result; true with nothing to extract. templatePath is the first file
// written (empty when none).
bool Zev7ReadContainerTemplateFields(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevManager& manager,
                                     ZevContainer& container, ZevString& templatePath);
