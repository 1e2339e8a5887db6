// Global settings: resolved time mode and protocol, units, axes, and time
// markers stored as "name|ticks|loop".

#include "tests/scene/model/node_test_world.h"

#include "scene/core/zev_time_mode.h"
#include "scene/model/zev_global_settings.h"

#include <cmath>

using GlobalSettingsTest = NodeTest;
using Marker = ZevGlobalSettings::TimeMarker;

namespace {

// Takes raw ticks, the same number that the stored text holds between its last two bars.
Marker MakeMarker(const char* name, int64_t ticks, bool loop)
{
    Marker marker;
    marker.mName = name;
    marker.mTime = ZevTime(ticks);
    marker.mLoop = loop;
    return marker;
}

} // namespace

TEST_F(GlobalSettingsTest, NewObjectResolvesItsDefaults)
{
    ZevGlobalSettings* settings = ZevGlobalSettings::Create(manager, "settings");
    // A global mode of 0 can't be answered as a resolved mode, so 6 takes its place; protocol 2
    // likewise becomes 1. The expected values are worked out from the current globals, so the test
    // holds whatever they are set to.
    const int globalMode = ZevGetGlobalTimeMode();
    EXPECT_EQ(settings->GetTimeMode(), globalMode != 0 ? globalMode : 6);
    const int globalProtocol = ZevGetGlobalTimeProtocol();
    EXPECT_EQ(settings->GetTimeProtocol(), globalProtocol != 2 ? globalProtocol : 1);
    EXPECT_EQ(settings->GetCustomFrameRate(), -1.0);
    EXPECT_EQ(settings->GetAxisSystem(), ZevAxisSystem());
    EXPECT_EQ(settings->GetSystemUnit(), ZevSystemUnit::cm);
    EXPECT_EQ(settings->GetOriginalUpAxis(), -1);
    EXPECT_EQ(settings->GetDefaultCamera(), ZevString("Producer Perspective"));
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(settings->GetCurrentTimeMarker(), -1);
    ZevTimeSpan span;
    settings->GetTimelineDefaultTimeSpan(span);
    EXPECT_EQ(span.GetStop(), ZevTime(46186158000LL));

    // The rate is stored at once but reads as -1 until the time mode is 14. Switching the mode
    // afterwards brings out the 25.0 set earlier, with no second call.
    settings->SetCustomFrameRate(25.0);
    EXPECT_EQ(settings->GetCustomFrameRate(), -1.0);
    settings->SetTimeMode(14);
    EXPECT_EQ(settings->GetCustomFrameRate(), 25.0);
    EXPECT_FALSE(settings->SetDefaultCamera(nullptr));
}

TEST_F(GlobalSettingsTest, OutOfRangeAxisPropertiesReadAsDefaults)
{
    ZevGlobalSettings* settings = ZevGlobalSettings::Create(manager, "settings");
    // Writing the properties directly goes past the setters, so the getters have to do the
    // checking. The value 7 names no axis and reads as 0 for the up axis and -1 for the original
    // one.
    settings->UpAxis.Set(7);
    settings->OriginalUpAxis.Set(7);
    EXPECT_EQ(settings->GetAxisSystem().mUpAxis, 0);
    EXPECT_EQ(settings->GetOriginalUpAxis(), -1);
    // The multiplier doesn't survive being stored: 2.0 goes in and 1.0 comes out, while the scale
    // factor of 100 is kept.
    settings->SetSystemUnit(ZevSystemUnit(100.0, 2.0));
    EXPECT_EQ(settings->GetSystemUnit().GetMultiplier(), 1.0);
    EXPECT_EQ(settings->GetSystemUnit().GetScaleFactor(), 100.0);
}

TEST_F(GlobalSettingsTest, MarkersRoundTripThroughTheirText)
{
    ZevGlobalSettings* settings = ZevGlobalSettings::Create(manager, "settings");
    ZevStatus status;
    // A name may itself contain the separator. The text "a|b|100|0" still reads back correctly
    // because the last two bars mark off ticks and loop flag, and whatever stands before them is
    // the name.
    settings->AddTimeMarker(MakeMarker("a|b", 100, false), &status);
    settings->AddTimeMarker(MakeMarker("Start", 46186158000LL, true), &status);
    settings->AddTimeMarker(MakeMarker("end", -5, false), &status);
    ASSERT_FALSE(status.IsError());
    // Markers are child properties named after their index, counted from "0".
    EXPECT_EQ(settings->TimeMarkerProperty.Find("0").Get<ZevString>(), ZevString("a|b|100|0"));
    EXPECT_EQ(settings->TimeMarkerProperty.Find("1").Get<ZevString>(), ZevString("Start|46186158000|1"));
    EXPECT_TRUE(settings->TimeMarkerProperty.Find("2").IsValid());

    const Marker read = settings->GetTimeMarker(0, &status);
    EXPECT_FALSE(status.IsError());
    EXPECT_EQ(read.mName, ZevString("a|b"));
    EXPECT_EQ(read.mTime, ZevTime(100));
    EXPECT_FALSE(read.mLoop);
    EXPECT_TRUE(settings->GetTimeMarker(1).mLoop);

    // Three markers exist, so 3 is one past the end: replacing never appends. A negative index
    // fails with the same code.
    settings->ReplaceTimeMarker(3, MakeMarker("x", 1, false), &status);
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    settings->GetTimeMarker(-1, &status);
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    settings->ReplaceTimeMarker(2, MakeMarker("last", 9, true), &status);
    EXPECT_EQ(settings->GetTimeMarker(2).mName, ZevString("last"));
}

TEST_F(GlobalSettingsTest, BadMarkerTextsReadAsTheDefaultMarkerWithStatus1)
{
    // Each text breaks the parse in its own way: missing bars, a tick field that is not a number
    // or is infinite, and values too large for 64-bit ticks. The limit is about 9.22e18 either
    // way, so both 1e30 and -1e19 fall outside it.
    const char* const texts[] = {"no bars here", "x|nan|0", "x|inf|1", "x|1e30|0", "x|-1e19|0", "ab"};
    for (const char* text : texts) {
        ZevGlobalSettings* settings = ZevGlobalSettings::Create(manager, "settings");
        // The name, time and loop flag here all differ from a default marker, so the checks below
        // would notice if anything of the earlier marker leaked through.
        settings->AddTimeMarker(MakeMarker("ok", 1, true));
        settings->TimeMarkerProperty.Find("0").Set(ZevString(text));
        ZevStatus status;
        const Marker read = settings->GetTimeMarker(0, &status);
        EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError) << text;
        EXPECT_EQ(read.mName, ZevString("")) << text;
        EXPECT_EQ(read.mTime, ZevTime(0)) << text;
        EXPECT_FALSE(read.mLoop) << text;
        settings->Destroy();
    }
}

TEST_F(GlobalSettingsTest, AddingNeverOverwritesAMarkerWrittenByOtherMeans)
{
    ZevGlobalSettings* settings = ZevGlobalSettings::Create(manager, "settings");
    // A reader writes a child directly; the cached count has not seen it.
    ZevProperty::Create(settings->TimeMarkerProperty, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "0")
        .Set(ZevString("fromfile|5|0"));
    // The new marker has to look for a free child name instead of trusting the count. Starting
    // from a count of 0 it would write over "0"; it goes to "1", and the marker count then takes
    // in both.
    settings->AddTimeMarker(MakeMarker("added", 6, false));
    EXPECT_EQ(settings->TimeMarkerProperty.Find("0").Get<ZevString>(), ZevString("fromfile|5|0"));
    EXPECT_EQ(settings->GetTimeMarkerCount(), 2);
    EXPECT_EQ(settings->GetTimeMarker(1).mName, ZevString("added"));
}

TEST_F(GlobalSettingsTest, CurrentMarkerStaysInRange)
{
    ZevGlobalSettings* settings = ZevGlobalSettings::Create(manager, "settings");
    ZevStatus status;
    // The value -1 means no current marker, so it is accepted even while the list is empty; 0 is
    // refused until a marker exists.
    EXPECT_TRUE(settings->SetCurrentTimeMarker(-1, &status));
    EXPECT_FALSE(settings->SetCurrentTimeMarker(0, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    settings->AddTimeMarker(MakeMarker("one", 1, false));
    EXPECT_TRUE(settings->SetCurrentTimeMarker(0, &status));
    EXPECT_FALSE(settings->SetCurrentTimeMarker(-2, &status));
    // Emptying the list also resets the current index, which would otherwise still be 0 and point
    // at nothing.
    settings->RemoveAllTimeMarkers();
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(settings->GetCurrentTimeMarker(), -1);
}

TEST_F(GlobalSettingsTest, CopyResolvesTheModeAndKeepsMarkersAndCurrentMarker)
{
    ZevGlobalSettings* source = ZevGlobalSettings::Create(manager, "source");
    ZevGlobalSettings* copy = ZevGlobalSettings::Create(manager, "copy");
    // Stores the unresolved mode. The copy must end up with the resolved one in its raw property,
    // which is why the checks read TimeMode directly and not just through the getter.
    source->SetTimeMode(0);
    source->AddTimeMarker(MakeMarker("a", 1, false));
    source->AddTimeMarker(MakeMarker("b", 2, true));
    source->SetCurrentTimeMarker(1);
    // Gives the copy a marker of its own, to show that copying replaces the list: appending would
    // leave three markers, not two.
    copy->AddTimeMarker(MakeMarker("old", 3, false));
    copy->Copy(*source);
    EXPECT_EQ(copy->TimeMode.Get(), source->GetTimeMode());
    EXPECT_NE(copy->TimeMode.Get(), 0);
    ASSERT_EQ(copy->GetTimeMarkerCount(), 2);
    EXPECT_EQ(copy->GetTimeMarker(1).mName, ZevString("b"));
    // Index 1 is valid only once both markers are there, so the copy must take over the markers
    // before the current index, or set the index without the range check.
    EXPECT_EQ(copy->GetCurrentTimeMarker(), 1);
}
