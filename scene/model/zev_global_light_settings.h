#pragma once

// A scene's ambient light, fog and shadow settings: a plain record the
// scene owns (not a toolkit object, no properties).

#include "scene/core/zev_array.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_vector.h"

class ZevGlobalLightSettings {
public:
    struct ShadowPlane {
        bool mEnable = true;
        ZevVector4 mOrigin{0.0, 0.0, 0.0, 0.0};
        ZevVector4 mNormal{0.0, 1.0, 0.0, 0.0};
    };

    ZevGlobalLightSettings();
    ~ZevGlobalLightSettings();
    ZevGlobalLightSettings(const ZevGlobalLightSettings&) = delete;
    ZevGlobalLightSettings& operator=(const ZevGlobalLightSettings& other);

    void SetAmbientColor(const ZevColor& color);
    ZevColor GetAmbientColor() const;
    void SetFogEnable(bool enable);
    bool GetFogEnable() const;
    void SetFogColor(const ZevColor& color);
    ZevColor GetFogColor() const;
    void SetFogMode(int mode);
    int GetFogMode() const;
    void SetFogDensity(double density);
    double GetFogDensity() const;
    // Kept within 0 .. fog end.
    void SetFogStart(double start);
    double GetFogStart() const;
    // Kept at or above the fog start.
    void SetFogEnd(double end);
    double GetFogEnd() const;
    void SetShadowEnable(bool enable);
    bool GetShadowEnable() const;
    // Clamped to 0 .. 300.
    void SetShadowIntensity(double intensity);
    double GetShadowIntensity() const;

    int GetShadowPlaneCount() const;
    // Null and status 4 out of range.
    ShadowPlane* GetShadowPlane(int index, ZevStatus* status = nullptr);
    // The new index, or -1 when the storage cannot grow.
    int AddShadowPlane(const ShadowPlane& plane);
    void RemoveAllShadowPlanes();
    void RestoreDefaultSettings();

private:
    struct Record;
    Record* mRecord;
};
