// Scene settings read by the ZEV 6 reader: the "Version5" block of written
// files (light, time and renderer settings) read back whole, hand-made
// blocks for what the writer never leaves (no shadow planes with shadows on,
// an older time mode, no timeline), and the global settings object.

#include "tests/scene/formats/zev6/zev6_read_back_support.h"

#include "scene/core/zev_time_mode.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

#include <functional>
#include <string>
#include <vector>

// Fixture with two ways of reading, which differ in where the result lands. ReadVersion5 puts a
// hand-made block into the fixture's own scene, on top of what the test has set there, while
// ReadBack gives a separate scene to compare with the written one.
class Zev6ReaderSettingsTest : public Zev6ReadBackTest {
protected:
    // A hand-made "Version5" block read into the scene.
    void ReadVersion5(const std::string& name, const std::function<void(ZevStreamFieldFile&)>& body)
    {
        {
            ZevStreamFieldFile file(false, &writeStatus);
            ASSERT_TRUE(CreateFieldFile(file, name, false));
            file.FieldWriteBegin("Version5");
            file.FieldWriteBlockBegin();
            body(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            ASSERT_TRUE(file.Close());
        }
        auto file = OpenWritten(name);
        ASSERT_NE(file, nullptr);
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        reader.AttachFieldFile(file.get());
        // Called with the file at its start, so the reader finds the "Version5" block itself.
        // Settings made in the scene beforehand stay unless the reader replaces them, which lets a
        // test tell a default that was applied from a value that was left alone.
        reader.ReadVersion5Settings(scene);
    }

    // The body gets no file argument, unlike the bodies given to ReadVersion5, so a caller's
    // lambda has to capture the file it writes to.
    static void Block(ZevStreamFieldFile& file, const char* name, const std::function<void()>& body)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteBlockBegin();
        body();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
};

// Fills the light, time and camera settings, writes them in three forms and checks each field in
// the scene read back. Some values are stored once and expected in two places, as the ambient
// colour and the default camera are.
TEST_F(Zev6ReaderSettingsTest, WrittenSettingsComeBackWhole)
{
    ZevGlobalLightSettings& light = scene->GlobalLightSettings();
    // The scene's ambient colour is the global settings' one.
    scene->GetGlobalSettings()->SetAmbientColor(ZevColor(0.1, 0.2, 0.3, 1.0));
    light.SetFogEnable(true);
    light.SetFogMode(2);
    light.SetFogDensity(0.25);
    light.SetFogStart(3.0);
    light.SetFogEnd(30.0);
    light.SetFogColor(ZevColor(0.5, 0.6, 0.7, 1.0));
    ZevGlobalLightSettings::ShadowPlane plane;
    plane.mOrigin = ZevVector4(1, 2, 3);
    plane.mNormal = ZevVector4(0, 0, 1);
    // The plane is off while shadows as a whole are on, so a reader that mixed up the two switches
    // would fail.
    plane.mEnable = false;
    light.AddShadowPlane(plane);
    light.SetShadowEnable(true);
    light.SetShadowIntensity(0.75);
    ZevGlobalSettings* global = scene->GetGlobalSettings();
    global->SetTimeMode(eZevPal);
    global->AddTimeMarker({ZevString("start"), ZevTime(0), false});
    global->AddTimeMarker({ZevString("loop"), ZevTime(ZevTime::kTicksPerSecond), true});
    // Markers are counted from zero, so 1 selects "loop", the one with a time other than zero and
    // the loop flag set.
    global->SetCurrentTimeMarker(1);
    // A start of 5 ticks instead of 0 shows that the start is really read, and that it is kept to
    // the exact tick.
    global->SetTimelineDefaultTimeSpan(ZevTimeSpan(ZevTime(5), ZevTime(2 * ZevTime::kTicksPerSecond)));
    // Set on the global settings only, yet expected below in the scene's camera settings too,
    // since the reader fills both.
    global->SetDefaultCamera("Producer Front");
    scene->GlobalCameraSettings().SetDefaultViewingMode(2);

    for (int form : {0, 1, 2}) {
        ASSERT_EQ(WriteFile(scene, "settings.zev", "ZEV201000", form), "") << form;
        ZevScene* read = ReadBack("settings.zev");
        ASSERT_NE(read, nullptr) << form << " " << readStatus.GetErrorText();
        ZevGlobalLightSettings& readLight = read->GlobalLightSettings();
        // The ambient colour is checked once through the light settings and once through the
        // global settings, with a different component each time: 0.2 is the second, 0.3 the third.
        EXPECT_DOUBLE_EQ(readLight.GetAmbientColor()[1], 0.2) << form;
        EXPECT_DOUBLE_EQ(read->GetGlobalSettings()->GetAmbientColor()[2], 0.3) << form;
        EXPECT_TRUE(readLight.GetFogEnable()) << form;
        EXPECT_EQ(readLight.GetFogMode(), 2) << form;
        EXPECT_DOUBLE_EQ(readLight.GetFogDensity(), 0.25) << form;
        EXPECT_DOUBLE_EQ(readLight.GetFogStart(), 3.0) << form;
        EXPECT_DOUBLE_EQ(readLight.GetFogEnd(), 30.0) << form;
        EXPECT_DOUBLE_EQ(readLight.GetFogColor()[2], 0.7) << form;
        ASSERT_EQ(readLight.GetShadowPlaneCount(), 1) << form;
        const ZevGlobalLightSettings::ShadowPlane* readPlane = readLight.GetShadowPlane(0);
        EXPECT_DOUBLE_EQ(readPlane->mOrigin[2], 3.0) << form;
        EXPECT_DOUBLE_EQ(readPlane->mNormal[2], 1.0) << form;
        EXPECT_FALSE(readPlane->mEnable) << form;
        EXPECT_TRUE(readLight.GetShadowEnable()) << form;
        EXPECT_DOUBLE_EQ(readLight.GetShadowIntensity(), 0.75) << form;

        ZevGlobalSettings* readGlobal = read->GetGlobalSettings();
        EXPECT_EQ(readGlobal->GetTimeMode(), eZevPal) << form;
        ASSERT_EQ(readGlobal->GetTimeMarkerCount(), 2) << form;
        EXPECT_STREQ(readGlobal->GetTimeMarker(1).mName.Buffer(), "loop") << form;
        EXPECT_TRUE(readGlobal->GetTimeMarker(1).mLoop) << form;
        EXPECT_EQ(readGlobal->GetTimeMarker(1).mTime.Get(), ZevTime::kTicksPerSecond) << form;
        EXPECT_EQ(readGlobal->GetCurrentTimeMarker(), 1) << form;
        ZevTimeSpan timeline;
        readGlobal->GetTimelineDefaultTimeSpan(timeline);
        EXPECT_EQ(timeline.GetStart().Get(), 5) << form;
        EXPECT_EQ(timeline.GetStop().Get(), 2 * ZevTime::kTicksPerSecond) << form;
        EXPECT_STREQ(readGlobal->GetDefaultCamera().Buffer(), "Producer Front") << form;
        EXPECT_STREQ(read->GlobalCameraSettings().GetDefaultCamera(), "Producer Front") << form;
        EXPECT_EQ(read->GlobalCameraSettings().GetDefaultViewingMode(), 2) << form;
    }
}

// Fog is switched on and written, then the import option for global settings is turned off. The
// scene read back must still have fog off, which shows that the block in the file was passed over.
TEST_F(Zev6ReaderSettingsTest, GlobalSettingsOffLeavesTheVersion5BlockUnread)
{
    scene->GlobalLightSettings().SetFogEnable(true);
    ASSERT_EQ(WriteFile(scene, "settings.zev"), "");
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Global_Settings", false);
    ZevScene* read = ReadBack("settings.zev");
    // Put back right after the reading and before the ASSERT, which could leave the test early
    // with the option still off.
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Global_Settings", true);
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    EXPECT_FALSE(read->GlobalLightSettings().GetFogEnable());
}

TEST_F(Zev6ReaderSettingsTest, ACountOfNoShadowPlanesReadsNoPlaneAndNoShadowSwitch)
{
    ZevGlobalLightSettings::ShadowPlane plane;
    // Gives the scene one plane before the reading, so a count of zero afterwards means the reader
    // cleared it and not merely that it added none.
    scene->GlobalLightSettings().AddShadowPlane(plane);
    ReadVersion5("planes.zev", [](ZevStreamFieldFile& file) {
        Block(file, "ShadowPlanes", [&] {
            // The count decides: with 0, neither the "Plane" field that follows nor the
            // "UseShadow" switch has any effect, although both are present and the switch is true.
            file.FieldWriteNamedInt("Count", 0);
            file.FieldWriteBegin("Plane");
            const double values[3] = {1, 2, 3};
            file.FieldWriteDouble3(values);
            file.FieldWriteDouble3(values);
            file.FieldWriteBool(true);
            file.FieldWriteEnd();
            file.FieldWriteNamedBool("UseShadow", true);
        });
    });
    EXPECT_EQ(scene->GlobalLightSettings().GetShadowPlaneCount(), 0);
    EXPECT_FALSE(scene->GlobalLightSettings().GetShadowEnable());
}

TEST_F(Zev6ReaderSettingsTest, OlderTimeModesAndAMissingTimelineTakeTheirDefaults)
{
    // One row for each older time mode and the mode it should become; further pairs can be added
    // to the list in the loop.
    struct Case {
        int oldMode;
        int mode;
    };
    // An older value no rate knows gives 30 frames.
    for (const Case& c : {Case{-12345, eZevFrames30}}) {
        // Starts from another rate, so that 30 frames can only come from the reading.
        scene->GetGlobalSettings()->SetTimeMode(eZevFrames24);
        ReadVersion5("time.zev", [&](ZevStreamFieldFile& file) {
            Block(file, "Settings", [&] {
                // Neither a frame rate of zero nor the mode -12345 belongs to a known rate, so the
                // reader falls back to eZevFrames30.
                file.FieldWriteNamedString("FrameRate", "0.0");
                file.FieldWriteNamedInt("TimeMode", c.oldMode);
            });
        });
        EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), c.mode) << c.oldMode;
        ZevTimeSpan timeline;
        scene->GetGlobalSettings()->GetTimelineDefaultTimeSpan(timeline);
        // The block has no timeline, and the span becomes exactly one second from zero.
        EXPECT_EQ(timeline.GetStart().Get(), 0);
        EXPECT_EQ(timeline.GetStop().Get(), ZevTime::kTicksPerSecond);
    }
}

// The name is written as "Model::Producer Perspective" and must arrive without "Model::" in both
// the global settings and the camera settings. A prefix left on would keep it from matching the
// plain camera name.
TEST_F(Zev6ReaderSettingsTest, DefaultCamerasLoseTheirClassPrefix)
{
    ReadVersion5("camera.zev", [](ZevStreamFieldFile& file) {
        Block(file, "RendererSetting", [&] {
            file.FieldWriteNamedString("DefaultCamera", "Model::Producer Perspective");
            file.FieldWriteNamedInt("DefaultViewingMode", 1);
        });
    });
    EXPECT_STREQ(scene->GetGlobalSettings()->GetDefaultCamera().Buffer(), "Producer Perspective");
    EXPECT_STREQ(scene->GlobalCameraSettings().GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(scene->GlobalCameraSettings().GetDefaultViewingMode(), 1);
}

TEST_F(Zev6ReaderSettingsTest, TheGlobalSettingsObjectComesBack)
{
    scene->GetGlobalSettings()->SetTimeMode(eZevFrames48);
    // Set and read by property name, so the test also covers a value that travels as an ordinary
    // property of the object, next to the time mode.
    scene->GetGlobalSettings()->FindProperty("UnitScaleFactor").Set(2.54);
    // Without the Version5 block the object alone holds the time mode.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Global_Settings", false);
    ASSERT_EQ(WriteFile(scene, "global.zev"), "");
    ZevScene* read = ReadBack("global.zev");
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    EXPECT_EQ(read->GetGlobalSettings()->GetTimeMode(), eZevFrames48);
    EXPECT_DOUBLE_EQ(read->GetGlobalSettings()->FindProperty("UnitScaleFactor").Get<double>(), 2.54);
}
