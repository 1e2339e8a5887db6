#pragma once

// The names layer elements carry in ZEV files: mapping modes, reference
// modes and texture blend modes, both ways. Names are compared exactly.

// Mapping mode of a name; 0 for a name not in the table (and null).
int MappingModeFromName(const char* name);
// "NoMappingInformation" for a mode outside 1..5.
const char* MappingModeName(int mode);
// 1 "Index", 2 "IndexToDirect", 0 for anything else.
int ReferenceModeFromName(const char* name);
// "Direct" for a mode outside 1..2.
const char* ReferenceModeName(int mode);
// Two names keep a trailing tab as files carry them ("Screen\t",
// "Hardlight\t"); "Translucent" and unknown names read as 5 ("Normal").
int BlendModeFromName(const char* name);
// "Normal" for a mode outside 0..31.
const char* BlendModeName(int mode);
