#pragma once

// The mapping and reference modes a layer element record of a ZEV file
// names, when the name is none the reader knows (the field damaged or
// missing). What can be kept is kept and what cannot is said, so a record
// never reads as something else unsaid.

#include "scene/core/zev_string.h"

class ZevManager;
class ZevStreamFieldFile;

// What the record's mode field gave: its text, and whether the format's
// table knows it (its default name included).
struct ZevLayerModeName {
    const char* text;
    bool known;
};

// What a record's mode names leave, said once its block is left (the
// record then gives the place). Empty: nothing to say.
struct ZevLayerModeNotes {
    ZevString mapping;
    ZevString reference;
};

// The reference mode to take for the record read in the file's current
// block. A known name gives read. An unknown or missing one with the
// record's index field present gives withIndex (the one mode its indices
// are read in) and notes so; without it, read, and nothing is lost.
int ZevSettleReferenceMode(ZevStreamFieldFile& file, const char* record, const ZevLayerModeName& name, int read,
                           const char* indexField, int withIndex, ZevLayerModeNotes& notes);

// Notes that the record names no mapping mode the reader knows: its values
// then map onto no part of the geometry.
void ZevNoteMappingMode(ZevStreamFieldFile& file, const char* record, const ZevLayerModeName& name,
                        ZevLayerModeNotes& notes);

// Says each note with the place of the file's current field; a null
// manager says nothing.
void ZevSayLayerModeNotes(ZevStreamFieldFile& file, ZevManager* manager, const ZevLayerModeNotes& notes);
