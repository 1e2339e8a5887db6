// The "Version5" block of a written scene: light, time and renderer
// settings in their older records.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_time_mode.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"

#include <string>
#include <vector>

// Each test changes settings on the scene, writes it and checks the resulting records. The helper
// hands back a file already inside the block, so tests enter the inner records directly.
class Zev6SettingsTest : public Zev6Test {
protected:
    // The written file's "Version5" block, entered.
    std::unique_ptr<ZevStreamFieldFile> WriteAndEnterVersion5(int form = 0)
    {
        // The ASSERT macros need a function that returns void, so this one uses EXPECT and signals
        // a missing file or block by returning null, which callers assert on.
        EXPECT_EQ(WriteFile(scene, "settings.zev", "ZEV201000", form), "");
        auto file = OpenWritten("settings.zev");
        if (!file || !Zev6EnterField(*file, "Version5"))
            return nullptr;
        return file;
    }
};

TEST_F(Zev6SettingsTest, FrameRateTextFollowsTheTimeMode)
{
    struct Case {
        int mode;
        const char* text;
    };
    // Two modes with a rate text are set against two that give an empty one. The "missing" default
    // below keeps an empty FrameRate apart from an absent field.
    for (const Case& c : {Case{eZevFrames30, "30"}, Case{eZevPal, "25"}, Case{eZevCustom, ""}, Case{7, ""}}) {
        scene->GetGlobalSettings()->TimeMode.Set(c.mode);
        auto file = WriteAndEnterVersion5();
        ASSERT_NE(file, nullptr) << c.mode << ": " << writeStatus.GetErrorText();
        ASSERT_TRUE(Zev6EnterField(*file, "Settings"));
        EXPECT_STREQ(file->FieldReadNamedString("FrameRate", "missing"), c.text) << c.mode;
    }
}

TEST_F(Zev6SettingsTest, TimeMarkersAndTimelineAreWrittenInOrder)
{
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    settings->AddTimeMarker({ZevString("start"), ZevTime(0), false});
    // A marker exactly one second in, as kTicksPerSecond ticks make one second.
    settings->AddTimeMarker({ZevString("loop"), ZevTime(ZevTime::kTicksPerSecond), true});
    settings->TimeSpanStart.Set(ZevTime(5));
    settings->TimeSpanStop.Set(ZevTime(ZevTime::kTicksPerSecond * 2));
    auto file = WriteAndEnterVersion5(1);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Zev6EnterField(*file, "Settings"));
    ASSERT_EQ(file->FieldGetInstanceCount("TimeMarker"), 2);
    std::vector<std::string> names;
    std::vector<bool> loops;
    // Each pass begins the next TimeMarker, so the names and loop flags are collected in file
    // order and compared as whole lists afterwards.
    for (int i = 0; i < 2 && file->FieldReadBegin("TimeMarker"); ++i) {
        names.emplace_back(file->FieldReadString());
        ASSERT_TRUE(file->FieldReadBlockBegin());
        // Only the presence of the time is checked here, not its value.
        EXPECT_TRUE(file->FieldReadBegin("Time"));
        file->FieldReadEnd();
        loops.push_back(file->FieldReadNamedInt("Loop", -1) == 1);
        file->FieldReadBlockEnd();
        file->FieldReadEnd();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"start", "loop"}));
    EXPECT_EQ(loops, (std::vector<bool>{false, true}));
    // The times are written as plain tick counts: a start of ZevTime(5) reads back as 5. The
    // default of 0 differs from both expected values, so a missing field fails.
    EXPECT_EQ(file->FieldReadNamedInt64("TimeLineStartTime", 0), 5);
    EXPECT_EQ(file->FieldReadNamedInt64("TimeLineStopTime", 0), ZevTime::kTicksPerSecond * 2);
}

TEST_F(Zev6SettingsTest, FogColourEndsWithOneAndNoPlanesWriteNoShadowBlock)
{
    ZevGlobalLightSettings& light = scene->GlobalLightSettings();
    light.SetFogEnable(true);
    // The alpha of 0.5 is there to show that it is not written: the fourth value in the file is
    // 1.0 whatever the colour holds.
    light.SetFogColor(ZevColor(0.2, 0.3, 0.4, 0.5));
    auto file = WriteAndEnterVersion5();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Zev6EnterField(*file, "FogOptions"));
    // The field name is spelled "FlogEnable" in the file, and the lookup has to match that
    // spelling.
    EXPECT_EQ(file->FieldReadNamedInt("FlogEnable", 0), 1);
    double colour[4] = {};
    const double none[4] = {};
    file->FieldReadNamedDouble4("FogColor", colour, none);
    EXPECT_EQ(std::vector<double>(colour, colour + 4), (std::vector<double>{0.2, 0.3, 0.4, 1.0}));
    Zev6LeaveField(*file);
    EXPECT_FALSE(file->FieldReadBegin("ShadowPlanes"));
    // The renderer record shows that the block carries on after the fog settings, with just the
    // shadow planes left out.
    EXPECT_TRUE(file->FieldReadBegin("RendererSetting"));
}

TEST_F(Zev6SettingsTest, GlobalSettingsOffWritesNoVersion5Block)
{
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Global_Settings", false);
    ASSERT_EQ(WriteFile(scene, "plain.zev"), "");
    auto file = OpenWritten("plain.zev");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->FieldReadBegin("Version5"));
    // The sections after the settings must still be written when the option is off.
    EXPECT_TRUE(file->FieldReadBegin("Connections"));
}
