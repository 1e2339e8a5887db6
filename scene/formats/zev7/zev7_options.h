#pragma once

// Option look-ups through IO settings that may be absent: the default
// answers then, and setting does nothing.

#include "scene/core/zev_string.h"

class ZevIOSettings;

bool Zev7OptionBool(const ZevIOSettings* settings, const char* path, bool defaultValue);
int Zev7OptionInt(const ZevIOSettings* settings, const char* path, int defaultValue);
ZevString Zev7OptionString(const ZevIOSettings* settings, const char* path, const char* defaultValue);
void Zev7SetOptionBool(ZevIOSettings* settings, const char* path, bool value);
void Zev7SetOptionInt(ZevIOSettings* settings, const char* path, int value);
void Zev7SetOptionString(ZevIOSettings* settings, const char* path, const char* value);
