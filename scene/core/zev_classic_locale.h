#pragma once

#include <locale.h>

// The "C" locale, made once: number text reads and writes the same whatever
// locale the host has set.
locale_t ZevClassicLocale();

// A number as text in the "C" locale; 0 where there is none.
double ZevTextToDouble(const char* text);
