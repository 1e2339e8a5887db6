/*
 * Stores the scene-wide settings as properties and applies fallback and range rules as they are
 * read. Two members sit beside the properties: an axis system, refreshed from the axis properties
 * by its getter, and a marker count, filled on demand. Markers are text children of one compound
 * property, named by decimal index, and adding, replacing and copying them all go through
 * SetTimeMarker. Because other code can write marker children directly, GetTimeMarkerCount should
 * run before markers are read or replaced by index.
 */
#include "scene/model/zev_global_settings.h"

#include "scene/core/zev_time_mode.h"
#include "scene/model/zev_class_property.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Type = ZevBuiltInDataType;

// The position of a name is its stored enum value, so the order must not change: "Frames30" is 6
// and "Custom" is 14, as the constants below expect.
const char* const kTimeModes[] = {"Default",        "Frames120",      "Frames100", "Frames60",   "Frames50",
                                  "Frames48",       "Frames30",       "Frames30_DROP",  "NTSC_DropFrame",
                                  "NTSC_FullFrame", "PAL",            "Frames24",  "Frames1000", "Film_FullFrame",
                                  "Custom",         "Frames96",       "Frames72",  "Frames5994", "TimeModeCount"};
const char* const kTimeProtocols[] = {"SMPTE", "FrameCount", "DefaultProtocol"};
const char* const kSnapModes[] = {"NoSnap", "SnapOnFrame", "PlayOnFrame", "SnapAndPlayOnFrame"};

// Positions in the name tables above; they must move with any entry that moves there.
constexpr int kDefaultMode = 0;
constexpr int kFrames30 = 6;
constexpr int kCustomMode = 14;
constexpr int kDefaultProtocol = 2;
constexpr int kFrameCountProtocol = 1;
constexpr int64_t kOneSecond = 46186158000LL;

ZevString MarkerText(const ZevGlobalSettings::TimeMarker& marker)
{
    // The name is joined separately, so its length is not bound by this buffer, which has to hold
    // two bars, a 64-bit number and one digit. A looping marker "A" at tick 100 gives "A|100|1".
    char tail[64];
    std::snprintf(tail, sizeof(tail), "|%lld|%d", static_cast<long long>(marker.mTime.Get()), marker.mLoop ? 1 : 0);
    ZevString text(marker.mName);
    text += tail;
    return text;
}

ZevString IndexName(int index)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%d", index);
    return ZevString(name);
}

// Name, time and loop flag from "name|ticks|loop"; false when the text
// does not have that form or the time does not fit 64 bits.
bool ParseMarker(const ZevString& stored, ZevGlobalSettings::TimeMarker& marker)
{
    // The shortest complete text, with an empty name, has four characters, such as "|0|1".
    if (stored.GetLength() <= 3)
        return false;
    // Splitting writes terminators into the text, so it works on a copy and the caller's string
    // stays whole.
    ZevString text(stored);
    char* buffer = text.Buffer();
    // Searching from the right lets a name contain bars: "a|b|100|1" splits into "a|b", 100 and
    // loop.
    char* lastBar = std::strrchr(buffer, '|');
    if (!lastBar)
        return false;
    // Read before the text is cut at this bar. The cut then makes the next search find the bar in
    // front of the time.
    const bool loop = std::atoi(lastBar + 1) == 1;
    *lastBar = '\0';
    char* timeBar = std::strrchr(buffer, '|');
    if (!timeBar)
        return false;
    // Checked as a double first, since converting an out-of-range or non-finite double to int64_t
    // is undefined.
    const double ticks = std::atof(timeBar + 1);
    // 2^63 itself does not fit.
    if (!std::isfinite(ticks) || ticks >= 9223372036854775808.0 || ticks < -9223372036854775808.0)
        return false;
    *timeBar = '\0';
    // The marker is filled after the last check, so a failed parse leaves it as it was.
    marker.mName = ZevString(buffer);
    marker.mTime = ZevTime(static_cast<int64_t>(ticks));
    marker.mLoop = loop;
    return true;
}

} // namespace

// ---- construction

void ZevGlobalSettings::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    UpAxis = ZevInitClassProperty(*this, Type::Integer, "UpAxis", force, 1);
    UpAxisSign = ZevInitClassProperty(*this, Type::Integer, "UpAxisSign", force, 1);
    FrontAxis = ZevInitClassProperty(*this, Type::Integer, "FrontAxis", force, 2);
    FrontAxisSign = ZevInitClassProperty(*this, Type::Integer, "FrontAxisSign", force, 1);
    CoordAxis = ZevInitClassProperty(*this, Type::Integer, "CoordAxis", force, 0);
    CoordAxisSign = ZevInitClassProperty(*this, Type::Integer, "CoordAxisSign", force, 1);
    // -1 stands for no recorded axis, the same value GetOriginalUpAxis gives for anything outside
    // 0 .. 2.
    OriginalUpAxis = ZevInitClassProperty(*this, Type::Integer, "OriginalUpAxis", force, -1);
    OriginalUpAxisSign = ZevInitClassProperty(*this, Type::Integer, "OriginalUpAxisSign", force, 1);
    UnitScaleFactor = ZevInitClassProperty(*this, Type::Number, "UnitScaleFactor", force, 1.0);
    OriginalUnitScaleFactor = ZevInitClassProperty(*this, Type::Number, "OriginalUnitScaleFactor", force, 1.0);
    AmbientColor = ZevInitClassProperty(*this, Type::Color, "AmbientColor", force, ZevDouble3(0.0, 0.0, 0.0));
    DefaultCamera = ZevInitClassProperty(*this, Type::KString, "DefaultCamera", force,
                                         ZevString("Producer Perspective"));
    TimeMode = ZevInitClassProperty(*this, Type::Enum, "TimeMode", force, kDefaultMode);
    ZevAddEnumValues(TimeMode, kTimeModes, static_cast<int>(sizeof(kTimeModes) / sizeof(kTimeModes[0])));
    TimeProtocol = ZevInitClassProperty(*this, Type::Enum, "TimeProtocol", force, kDefaultProtocol);
    ZevAddEnumValues(TimeProtocol, kTimeProtocols, 3);
    SnapOnFrameMode = ZevInitClassProperty(*this, Type::Enum, "SnapOnFrameMode", force, 0);
    ZevAddEnumValues(SnapOnFrameMode, kSnapModes, 4);
    TimeSpanStart = ZevInitClassProperty(*this, Type::Time, "TimeSpanStart", force, ZevTime(0));
    TimeSpanStop = ZevInitClassProperty(*this, Type::Time, "TimeSpanStop", force, ZevTime(kOneSecond));
    CustomFrameRate = ZevInitClassProperty(*this, Type::Number, "CustomFrameRate", force, -1.0);
    // A parent of marker children only: no value, no flag.
    TimeMarkerProperty =
        ZevProperty::Create(GetRootProperty(), ZevGetBuiltInDataType(Type::Compound), "TimeMarker", "", true);
    CurrentTimeMarker = ZevInitClassProperty(*this, Type::Integer, "CurrentTimeMarker", force, -1);
}

void ZevGlobalSettings::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // Must come before RestoreDefaultSettings, which writes this member into the axis properties.
    mAxisSystem = ZevAxisSystem();
    mTimeMarkerCount = 0;
    if (!cloneSource) {
        RestoreDefaultSettings();
        return;
    }
    // A source of another class has no axis system or markers to take, and the cast below would be
    // invalid for it.
    if (!cloneSource->GetClassId().Is(ZevGlobalSettings::ClassId))
        return;
    // The cast drops const because counting the source's markers may update its cached count.
    ZevGlobalSettings& source = const_cast<ZevGlobalSettings&>(static_cast<const ZevGlobalSettings&>(*cloneSource));
    mAxisSystem = source.mAxisSystem;
    CopyMarkersFrom(source);
}

void ZevGlobalSettings::RestoreDefaultSettings()
{
    // The class defaults go in first; the axis properties are then written from mAxisSystem, so
    // the reverse order would lose those values.
    ResetPropertiesToClassDefaults();
    WriteAxisProperties();
    RemoveAllTimeMarkers();
}

ZevObject& ZevGlobalSettings::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    ZevGlobalSettings& source = const_cast<ZevGlobalSettings&>(static_cast<const ZevGlobalSettings&>(other));
    mAxisSystem = source.mAxisSystem;
    SetAmbientColor(source.GetAmbientColor());
    DefaultCamera.Set(source.DefaultCamera.Get());
    // A copy never keeps "Default": it keeps what that resolved to.
    TimeMode.Set(source.GetTimeMode());
    TimeSpanStart.Set(source.TimeSpanStart.Get());
    TimeSpanStop.Set(source.TimeSpanStop.Get());
    // The getter yields -1 unless the source's resolved mode is "Custom", so a rate left over from
    // another mode is not carried across.
    CustomFrameRate.Set(source.GetCustomFrameRate());
    // CopyMarkersFrom appends, so markers already here would otherwise stay in front of the copied
    // ones.
    RemoveAllTimeMarkers();
    CopyMarkersFrom(source);
    return *this;
}

void ZevGlobalSettings::CopyMarkersFrom(ZevGlobalSettings& source)
{
    // This call also fills the source's cached count, which GetTimeMarker tests the index against;
    // without it, markers not yet counted would come back as out of range.
    const int count = source.GetTimeMarkerCount();
    for (int i = 0; i < count; ++i)
        SetTimeMarker(mTimeMarkerCount, source.GetTimeMarker(i), nullptr, true);
    // After the markers, so the index can be tested against them.
    const int current = source.GetCurrentTimeMarker();
    // An index that fits no copied marker falls back to -1, no current marker.
    if (!SetCurrentTimeMarker(current))
        CurrentTimeMarker.Set(-1);
}

// ---- axes, units, colour, camera

void ZevGlobalSettings::WriteAxisProperties()
{
    UpAxis.Set(mAxisSystem.mUpAxis);
    UpAxisSign.Set(mAxisSystem.mUpSign);
    FrontAxis.Set(mAxisSystem.mFrontAxis);
    FrontAxisSign.Set(mAxisSystem.mFrontSign);
    CoordAxis.Set(mAxisSystem.mCoordAxis);
    CoordAxisSign.Set(mAxisSystem.mCoordSign);
}

void ZevGlobalSettings::SetAxisSystem(const ZevAxisSystem& axes)
{
    mAxisSystem = axes;
    WriteAxisProperties();
}

ZevAxisSystem ZevGlobalSettings::GetAxisSystem()
{
    // The properties are public and may hold any integer, so values are normalised on the way into
    // mAxisSystem: axis 5 becomes 0, sign -7 becomes -1 and sign 0 becomes 1. The properties keep
    // what they held.
    auto axis = [](int value) { return value < 0 || value > 2 ? 0 : value; };
    auto sign = [](int value) { return value < 0 ? -1 : 1; };
    mAxisSystem.mUpAxis = axis(UpAxis.Get());
    mAxisSystem.mUpSign = sign(UpAxisSign.Get());
    mAxisSystem.mFrontAxis = axis(FrontAxis.Get());
    mAxisSystem.mFrontSign = sign(FrontAxisSign.Get());
    mAxisSystem.mCoordAxis = axis(CoordAxis.Get());
    mAxisSystem.mCoordSign = sign(CoordAxisSign.Get());
    return mAxisSystem;
}

void ZevGlobalSettings::SetOriginalUpAxis(const ZevAxisSystem& axes)
{
    // Just the up axis and its sign are recorded; the front and coordinate axes of the argument
    // are ignored.
    OriginalUpAxis.Set(axes.mUpAxis);
    OriginalUpAxisSign.Set(axes.mUpSign);
}

int ZevGlobalSettings::GetOriginalUpAxis() const
{
    const int axis = OriginalUpAxis.Get();
    return axis >= 0 && axis <= 2 ? axis : -1;
}

void ZevGlobalSettings::SetSystemUnit(const ZevSystemUnit& unit) { UnitScaleFactor.Set(unit.GetScaleFactor()); }

ZevSystemUnit ZevGlobalSettings::GetSystemUnit() const { return ZevSystemUnit(UnitScaleFactor.Get(), 1.0); }

void ZevGlobalSettings::SetOriginalSystemUnit(const ZevSystemUnit& unit)
{
    OriginalUnitScaleFactor.Set(unit.GetScaleFactor());
}

ZevSystemUnit ZevGlobalSettings::GetOriginalSystemUnit() const
{
    return ZevSystemUnit(OriginalUnitScaleFactor.Get(), 1.0);
}

void ZevGlobalSettings::SetAmbientColor(const ZevColor& color)
{
    // Alpha is not stored: a colour set with alpha 0.5 reads back with alpha 1.0.
    AmbientColor.Set(ZevDouble3(color[0], color[1], color[2]));
}

ZevColor ZevGlobalSettings::GetAmbientColor() const { return ZevColor(AmbientColor.Get(), 1.0); }

bool ZevGlobalSettings::SetDefaultCamera(const char* name)
{
    // Null leaves the current name in place. Other names are stored without a check that such a
    // camera exists.
    if (!name)
        return false;
    DefaultCamera.Set(ZevString(name));
    return true;
}

ZevString ZevGlobalSettings::GetDefaultCamera() const { return DefaultCamera.Get(); }

// ---- time

void ZevGlobalSettings::SetTimeMode(int mode) { TimeMode.Set(mode); }

int ZevGlobalSettings::GetTimeMode() const
{
    // Resolved at each read and not written back, so a stored 0 follows later changes of the
    // global mode. With both at 0 the result is 6.
    const int mode = TimeMode.Get();
    if (mode != kDefaultMode)
        return mode;
    const int global = ZevGetGlobalTimeMode();
    return global != kDefaultMode ? global : kFrames30;
}

void ZevGlobalSettings::SetTimeProtocol(int protocol) { TimeProtocol.Set(protocol); }

int ZevGlobalSettings::GetTimeProtocol() const
{
    // Same scheme as GetTimeMode, but the default here is 2, not 0; 0 is "SMPTE", a real choice.
    const int protocol = TimeProtocol.Get();
    if (protocol != kDefaultProtocol)
        return protocol;
    const int global = ZevGetGlobalTimeProtocol();
    return global != kDefaultProtocol ? global : kFrameCountProtocol;
}

void ZevGlobalSettings::SetSnapOnFrameMode(int mode) { SnapOnFrameMode.Set(mode); }

int ZevGlobalSettings::GetSnapOnFrameMode() const { return SnapOnFrameMode.Get(); }

void ZevGlobalSettings::SetTimelineDefaultTimeSpan(const ZevTimeSpan& span)
{
    TimeSpanStart.Set(span.GetStart());
    TimeSpanStop.Set(span.GetStop());
}

void ZevGlobalSettings::GetTimelineDefaultTimeSpan(ZevTimeSpan& span) const
{
    span.Set(TimeSpanStart.Get(), TimeSpanStop.Get());
}

void ZevGlobalSettings::SetCustomFrameRate(double rate) { CustomFrameRate.Set(rate); }

double ZevGlobalSettings::GetCustomFrameRate() const
{
    // Tests the resolved mode, so a stored "Default" with a global mode of 14 also returns the
    // custom rate.
    return GetTimeMode() == kCustomMode ? CustomFrameRate.Get() : -1.0;
}

// ---- markers

int ZevGlobalSettings::CountMarkerChildren() const
{
    // Counts children whatever their name or text, including ones that GetTimeMarker could not
    // parse.
    int count = 0;
    for (ZevProperty child = TimeMarkerProperty.GetChild(); child.IsValid(); child = child.GetSibling())
        ++count;
    return count;
}

int ZevGlobalSettings::GetTimeMarkerCount()
{
    // Zero doubles as "not counted yet", so children written by a file reader are picked up here.
    // Once the count is above zero it is trusted and no longer recounted by this method.
    if (mTimeMarkerCount == 0 && TimeMarkerProperty.IsValid())
        mTimeMarkerCount = CountMarkerChildren();
    return mTimeMarkerCount;
}

ZevGlobalSettings::TimeMarker ZevGlobalSettings::GetTimeMarker(int index, ZevStatus* status)
{
    if (status)
        status->Clear();
    TimeMarker marker;
    if (!TimeMarkerProperty.IsValid()) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError);
        return marker;
    }
    // Tests the cached count without refreshing it; GetTimeMarkerCount does that.
    if (index < 0 || index >= mTimeMarkerCount) {
        if (status)
            status->SetCode(ZevStatus::kIndexOutOfRange);
        return marker;
    }
    // Markers are looked up by name, "0", "1" and so on, not by their place among the children.
    const ZevProperty child = TimeMarkerProperty.Find(IndexName(index).Buffer(), true);
    if (!child.IsValid())
        return marker;
    if (!ParseMarker(child.Get<ZevString>(), marker)) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError);
        return TimeMarker();
    }
    return marker;
}

void ZevGlobalSettings::AddTimeMarker(const TimeMarker& marker, ZevStatus* status)
{
    SetTimeMarker(mTimeMarkerCount, marker, status, true);
}

void ZevGlobalSettings::ReplaceTimeMarker(int index, const TimeMarker& marker, ZevStatus* status)
{
    SetTimeMarker(index, marker, status, false);
}

void ZevGlobalSettings::SetTimeMarker(int index, const TimeMarker& marker, ZevStatus* status, bool add)
{
    if (status)
        status->Clear();
    if (!TimeMarkerProperty.IsValid()) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError);
        return;
    }
    // When adding, an upper limit would be pointless, as the index is worked out again below.
    if (index < 0 || (!add && index >= mTimeMarkerCount)) {
        if (status)
            status->SetCode(ZevStatus::kIndexOutOfRange);
        return;
    }
    const ZevString text = MarkerText(marker);
    ZevProperty child;
    if (add) {
        // Children written by other means (file readers) are not in the
        // count yet: skip past them rather than overwrite one.
        mTimeMarkerCount = CountMarkerChildren();
        index = mTimeMarkerCount;
        while (TimeMarkerProperty.Find(IndexName(index).Buffer(), true).IsValid())
            ++index;
        // With "0" and "1" already present, the new child is "2". The count goes up after creation
        // has succeeded, so a failure leaves it equal to the number of children.
        child = ZevProperty::Create(TimeMarkerProperty, ZevGetBuiltInDataType(Type::KString),
                                    IndexName(index).Buffer(), "", true);
        if (!child.IsValid()) {
            if (status)
                status->SetCode(ZevStatus::kUnknownError);
            return;
        }
        ++mTimeMarkerCount;
    } else {
        child = TimeMarkerProperty.Find(IndexName(index).Buffer(), true);
        if (!child.IsValid()) {
            if (status)
                status->SetCode(ZevStatus::kUnknownError);
            return;
        }
    }
    // Reached by both branches with a valid child; replacing changes its text and keeps its name.
    child.Set(text);
}

void ZevGlobalSettings::RemoveAllTimeMarkers()
{
    if (TimeMarkerProperty.IsValid())
        TimeMarkerProperty.DestroyChildren();
    // Count and current index are reset with the children; otherwise they would still refer to
    // markers that are gone.
    mTimeMarkerCount = 0;
    CurrentTimeMarker.Set(-1);
}

bool ZevGlobalSettings::SetCurrentTimeMarker(int index, ZevStatus* status)
{
    if (status)
        status->Clear();
    // -1 is accepted and means no current marker. Going through GetTimeMarkerCount lets an index
    // match markers that have not been counted yet; with no markers, -1 is the one valid value.
    if (index >= -1 && index < GetTimeMarkerCount()) {
        CurrentTimeMarker.Set(index);
        return true;
    }
    if (status)
        status->SetCode(ZevStatus::kIndexOutOfRange);
    return false;
}

int ZevGlobalSettings::GetCurrentTimeMarker() const { return CurrentTimeMarker.Get(); }
