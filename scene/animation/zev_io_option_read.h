#pragma once

// Reads an import/export option by its "|" path on a settings object, as
// the settings' own typed getters do, so that the filters need no link to
// the import/export layer.

class ZevObject;

// The default for a null object or a missing option.
double ZevReadDoubleOption(const ZevObject* settings, const char* path, double defaultValue);
