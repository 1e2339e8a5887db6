/*
 * Passes option reads and writes on to the IO settings and covers for a null pointer: a read then
 * gives the caller's default and a write is dropped, so callers need no null test of their own.
 */
#include "scene/formats/zev7/zev7_options.h"

#include "scene/io/zev_io_settings.h"

bool Zev7OptionBool(const ZevIOSettings* settings, const char* path, bool defaultValue)
{
    return settings ? settings->GetBoolProp(path, defaultValue) : defaultValue;
}

int Zev7OptionInt(const ZevIOSettings* settings, const char* path, int defaultValue)
{
    return settings ? settings->GetIntProp(path, defaultValue) : defaultValue;
}

ZevString Zev7OptionString(const ZevIOSettings* settings, const char* path, const char* defaultValue)
{
    // The default is wrapped so that both branches yield a ZevString, which the caller receives by
    // value.
    return settings ? settings->GetStringProp(path, defaultValue) : ZevString(defaultValue);
}

void Zev7SetOptionBool(ZevIOSettings* settings, const char* path, bool value)
{
    if (settings)
        settings->SetBoolProp(path, value);
}

void Zev7SetOptionInt(ZevIOSettings* settings, const char* path, int value)
{
    if (settings)
        settings->SetIntProp(path, value);
}

void Zev7SetOptionString(ZevIOSettings* settings, const char* path, const char* value)
{
    if (settings)
        settings->SetStringProp(path, value);
}
