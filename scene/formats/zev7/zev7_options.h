#pragma once

// Option look-ups through IO settings that may be absent: the default
// answers then, and setting does nothing.

#include "scene/core/zev_string.h"

class ZevIOSettings;

bool Zev7ImportBool(const ZevIOSettings* settings, const char* path, bool defaultValue);
int Zev7ImportInt(const ZevIOSettings* settings, const char* path, int defaultValue);
ZevString Zev7ImportString(const ZevIOSettings* settings, const char* path, const char* defaultValue);
void Zev7SetImportBool(ZevIOSettings* settings, const char* path, bool value);
void Zev7SetImportInt(ZevIOSettings* settings, const char* path, int value);
void Zev7SetImportString(ZevIOSettings* settings, const char* path, const char* value);
