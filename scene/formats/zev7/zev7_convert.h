#pragma once

// Reads a ZEV 7 file into a scene and writes the scene again, in a chosen
// version and form: what the zevconvert tool does, and how round trips are
// checked end to end.

#include <string>

// form: 0 ASCII, 1 binary, 2 enciphered. An empty version writes the
// newest. Empty on success, else what failed.
std::string Zev7ConvertFile(const char* inputPath, const char* outputPath, const char* versionName, int form);

// "ascii", "binary" or "encrypted" (or the digits 0, 1, 2); -1 otherwise.
int Zev7FormFromName(const char* name);
