/*
 * Keeps ambient light, fog and shadow values in one heap record behind a private pointer, so the
 * fields stay out of the header. The record is made with the object and lives as long as it does.
 * Assignment and the return to defaults replace its contents, not the pointer. Range rules are
 * applied in the setters, so the getters return the fields as they are.
 */
#include "scene/model/zev_global_light_settings.h"

#include "scene/core/zev_alloc.h"

#include <new>

// These initialisers are the defaults for both a new object and RestoreDefaultSettings, so a
// changed value here affects both.
struct ZevGlobalLightSettings::Record {
    ZevColor ambientColor{0.4, 0.4, 0.4, 0.0};
    bool fogEnable = false;
    ZevColor fogColor{1.0, 1.0, 1.0, 0.0};
    int fogMode = 0;
    double fogStart = 0.3;
    double fogEnd = 1000.0;
    double fogDensity = 0.002;
    bool shadowEnable = false;
    double shadowIntensity = 0.0;
    ZevArray<ShadowPlane> shadowPlanes;
};

ZevGlobalLightSettings::ZevGlobalLightSettings() : mRecord(new (ZevMalloc(sizeof(Record))) Record()) {}

ZevGlobalLightSettings::~ZevGlobalLightSettings()
{
    // The record was placed in ZevMalloc memory, so its destructor is called by hand and the block
    // goes back through ZevFree; a plain delete would not match.
    mRecord->~Record();
    ZevFree(mRecord);
}

ZevGlobalLightSettings& ZevGlobalLightSettings::operator=(const ZevGlobalLightSettings& other)
{
    if (this != &other)
        *mRecord = *other.mRecord;
    return *this;
}

void ZevGlobalLightSettings::SetAmbientColor(const ZevColor& color) { mRecord->ambientColor = color; }
ZevColor ZevGlobalLightSettings::GetAmbientColor() const { return mRecord->ambientColor; }
void ZevGlobalLightSettings::SetFogEnable(bool enable) { mRecord->fogEnable = enable; }
bool ZevGlobalLightSettings::GetFogEnable() const { return mRecord->fogEnable; }
void ZevGlobalLightSettings::SetFogColor(const ZevColor& color) { mRecord->fogColor = color; }
ZevColor ZevGlobalLightSettings::GetFogColor() const { return mRecord->fogColor; }
void ZevGlobalLightSettings::SetFogMode(int mode) { mRecord->fogMode = mode; }
int ZevGlobalLightSettings::GetFogMode() const { return mRecord->fogMode; }
void ZevGlobalLightSettings::SetFogDensity(double density) { mRecord->fogDensity = density; }
double ZevGlobalLightSettings::GetFogDensity() const { return mRecord->fogDensity; }

void ZevGlobalLightSettings::SetFogStart(double start)
{
    // Depends on the current end: from the defaults, 1500 becomes 1000 and -5 becomes 0. To move
    // to 2000 .. 3000, set the end first, or the start stops at 1000.
    if (start > mRecord->fogEnd)
        start = mRecord->fogEnd;
    else if (start < 0.0)
        start = 0.0;
    mRecord->fogStart = start;
}

double ZevGlobalLightSettings::GetFogStart() const { return mRecord->fogStart; }

void ZevGlobalLightSettings::SetFogEnd(double end)
{
    // The end gives way, not the start: with the start at 0.3, an end of 0.1 is stored as 0.3.
    mRecord->fogEnd = end < mRecord->fogStart ? mRecord->fogStart : end;
}

double ZevGlobalLightSettings::GetFogEnd() const { return mRecord->fogEnd; }
void ZevGlobalLightSettings::SetShadowEnable(bool enable) { mRecord->shadowEnable = enable; }
bool ZevGlobalLightSettings::GetShadowEnable() const { return mRecord->shadowEnable; }

void ZevGlobalLightSettings::SetShadowIntensity(double intensity)
{
    mRecord->shadowIntensity = intensity < 0.0 ? 0.0 : (intensity > 300.0 ? 300.0 : intensity);
}

double ZevGlobalLightSettings::GetShadowIntensity() const { return mRecord->shadowIntensity; }
int ZevGlobalLightSettings::GetShadowPlaneCount() const { return mRecord->shadowPlanes.GetCount(); }

ZevGlobalLightSettings::ShadowPlane* ZevGlobalLightSettings::GetShadowPlane(int index, ZevStatus* status)
{
    if (status)
        status->Clear();
    // A null from the array is what reports a bad index, so the status is set after the lookup.
    ShadowPlane* plane = mRecord->shadowPlanes.GetAt(index);
    if (!plane && status)
        status->SetCode(ZevStatus::kIndexOutOfRange);
    return plane;
}

int ZevGlobalLightSettings::AddShadowPlane(const ShadowPlane& plane) { return mRecord->shadowPlanes.Add(plane); }

void ZevGlobalLightSettings::RemoveAllShadowPlanes() { mRecord->shadowPlanes.Clear(); }

// A fresh record brings back the initialisers and an empty plane list in one step.
void ZevGlobalLightSettings::RestoreDefaultSettings() { *mRecord = Record(); }
