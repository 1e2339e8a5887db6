#pragma once

// The scene-wide settings object: axis convention, system unit, ambient
// colour, default camera, time mode, protocol and snap mode, the default
// timeline span, the custom frame rate and named time markers. Everything
// lives in ordinary properties so file code stores it without special
// cases; the accessors add the resolution rules.

#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_system_unit.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_span.h"
#include "scene/model/zev_axis_system.h"

class ZevGlobalSettings : public ZevRegisteredClass<ZevGlobalSettings, ZevObject> {
public:
    struct TimeMarker {
        ZevString mName;
        ZevTime mTime;
        bool mLoop = false;
    };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;

    // Every property to its default, markers removed.
    void RestoreDefaultSettings();

    void SetAxisSystem(const ZevAxisSystem& axes);
    // Axis indices outside 0..2 read as 0; negative signs as -1.
    ZevAxisSystem GetAxisSystem();
    void SetOriginalUpAxis(const ZevAxisSystem& axes);
    // -1 unless 0, 1 or 2.
    int GetOriginalUpAxis() const;
    // Only the scale factor is stored.
    void SetSystemUnit(const ZevSystemUnit& unit);
    ZevSystemUnit GetSystemUnit() const;
    void SetOriginalSystemUnit(const ZevSystemUnit& unit);
    ZevSystemUnit GetOriginalSystemUnit() const;
    void SetAmbientColor(const ZevColor& color);
    ZevColor GetAmbientColor() const;
    bool SetDefaultCamera(const char* name);
    ZevString GetDefaultCamera() const;

    void SetTimeMode(int mode);
    // "Default" resolves to the global mode, and that to 6 (30 frames).
    int GetTimeMode() const;
    void SetTimeProtocol(int protocol);
    // "DefaultProtocol" resolves to the global one, and that to frames.
    int GetTimeProtocol() const;
    void SetSnapOnFrameMode(int mode);
    int GetSnapOnFrameMode() const;
    void SetTimelineDefaultTimeSpan(const ZevTimeSpan& span);
    void GetTimelineDefaultTimeSpan(ZevTimeSpan& span) const;
    void SetCustomFrameRate(double rate);
    // -1 unless the mode is "Custom".
    double GetCustomFrameRate() const;

    // ---- time markers, stored as "name|ticks|loop" children of "TimeMarker"
    int GetTimeMarkerCount();
    // Status 4 out of range, 1 for a text that does not parse; the default
    // marker then.
    TimeMarker GetTimeMarker(int index, ZevStatus* status = nullptr);
    // Appends after every existing marker child; never overwrites one.
    void AddTimeMarker(const TimeMarker& marker, ZevStatus* status = nullptr);
    void ReplaceTimeMarker(int index, const TimeMarker& marker, ZevStatus* status = nullptr);
    void RemoveAllTimeMarkers();
    // -1 .. count-1; status 4 otherwise.
    bool SetCurrentTimeMarker(int index, ZevStatus* status = nullptr);
    int GetCurrentTimeMarker() const;

    ZevTypedProperty<int> UpAxis;
    ZevTypedProperty<int> UpAxisSign;
    ZevTypedProperty<int> FrontAxis;
    ZevTypedProperty<int> FrontAxisSign;
    ZevTypedProperty<int> CoordAxis;
    ZevTypedProperty<int> CoordAxisSign;
    ZevTypedProperty<int> OriginalUpAxis;
    ZevTypedProperty<int> OriginalUpAxisSign;
    ZevTypedProperty<double> UnitScaleFactor;
    ZevTypedProperty<double> OriginalUnitScaleFactor;
    ZevTypedProperty<ZevDouble3> AmbientColor;
    ZevTypedProperty<ZevString> DefaultCamera;
    ZevTypedProperty<int> TimeMode;
    ZevTypedProperty<int> TimeProtocol;
    ZevTypedProperty<int> SnapOnFrameMode;
    ZevTypedProperty<ZevTime> TimeSpanStart;
    ZevTypedProperty<ZevTime> TimeSpanStop;
    ZevTypedProperty<double> CustomFrameRate;
    ZevProperty TimeMarkerProperty;
    ZevTypedProperty<int> CurrentTimeMarker;

private:
    void WriteAxisProperties();
    void SetTimeMarker(int index, const TimeMarker& marker, ZevStatus* status, bool add);
    int CountMarkerChildren() const;
    void CopyMarkersFrom(ZevGlobalSettings& source);

    ZevAxisSystem mAxisSystem;
    int mTimeMarkerCount = 0;
};
