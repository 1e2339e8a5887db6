/*
 * Checks the option groups that the built-in file formats add to a settings object: their
 * defaults, enum texts and flags. Each test creates a ZevIOSettings from the fixture's manager,
 * reads options by a path whose levels are split by |, and destroys the settings at the end. The
 * groups are in place as soon as Create returns, so the two explicit declare calls only test that
 * a repeated declaration changes nothing. The fallback given to a typed getter differs from the
 * expected value, so a missing option fails the check.
 */
#include "io_format_stubs.h"

#include "scene/core/zev_time_mode.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"

#include <set>
#include <string>
#include <vector>

namespace {

using BuiltInOptions = StubFormatWorld;

// Returns the enum texts in index order. Validity is tested in the loop condition before the count
// is asked for, so an invalid path gives an empty list.
std::vector<std::string> EnumTextsOf(const ZevIOSettings& settings, const char* path)
{
    std::vector<std::string> items;
    const ZevProperty option = settings.GetProperty(path);
    for (int i = 0; option.IsValid() && i < option.GetEnumCount(); ++i)
        items.push_back(option.GetEnumValue(i));
    return items;
}

TEST_F(BuiltInOptions, ZevGroupsHoldTheirDefaultsAndTheVersionLists)
{
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Model", false));
    EXPECT_FALSE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Merge_Layer_and_Timewarp", true));
    EXPECT_EQ(settings->GetStringProp("Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "x"), ZevString(""));
    EXPECT_EQ(settings->GetIntProp("Export|AdvOptGrp|Zev|Compress_Minsize", 0), 1024);
    // The option's own name holds a space, and the path must repeat it; only | separates levels.
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Zev|COLLAPSE EXTERNALS", false));
    // Import options are neither shown nor saved.
    const ZevProperty model = settings->GetProperty("Import|AdvOptGrp|FileFormat|Zev|Model");
    EXPECT_TRUE(model.GetFlag(kZevIOFlagHidden));
    EXPECT_TRUE(model.GetFlag(kZevIOFlagNotSavable));
    EXPECT_FALSE(settings->GetProperty("Export|AdvOptGrp|Zev|AsciiZev").GetFlag(kZevIOFlagNotSavable));

    EXPECT_EQ(settings->GetEnumSelectedText("Export|AdvOptGrp|Zev|AsciiZev", ""), ZevString("Binary"));
    EXPECT_EQ(settings->GetEnumSelectedText("Export|AdvOptGrp|Zev|ExportFileVersion", ""), ZevString("ZEV201900"));
    const std::vector<std::string> versions = EnumTextsOf(*settings, "Export|AdvOptGrp|Zev|ExportFileVersion");
    EXPECT_EQ(versions.size(), 10u);
    // The set drops repeats, so 10 here together with 10 above means that no version is listed
    // twice.
    EXPECT_EQ(std::set<std::string>(versions.begin(), versions.end()).size(), 10u);
    EXPECT_EQ(versions.back(), "ZEV200611");
    const std::vector<std::string> labels = EnumTextsOf(*settings, "Export|AdvOptGrp|Zev|VersionsUIDader");
    ASSERT_EQ(labels.size(), 10u);
    // A fixed index pins the order as well as the text: an entry added or removed before it would
    // move another label into place 3.
    EXPECT_EQ(labels[3], "ZEV 2014/2015");
    const std::vector<std::string> texts = EnumTextsOf(*settings, "Export|AdvOptGrp|Zev|VersionsCompDescriptions");
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[7], "Compatible with Raviziru 2010 applications/ZEV plug-ins and Raviziru Motion 2009");

    // Another declaration adds nothing.
    ZevDeclareZevExportOptions(*settings);
    EXPECT_EQ(EnumTextsOf(*settings, "Export|AdvOptGrp|Zev|ExportFileVersion").size(), 10u);
    settings->Destroy();
}

TEST_F(BuiltInOptions, OtherFormatsDeclareTheirGroups)
{
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->GetProperty("Import|AdvOptGrp|Dxf").GetFlag(kZevIOFlagHidden));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Dxf").GetFlag(kZevIOFlagHidden));
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|Collada").GetFlag(kZevIOFlagHidden));
    EXPECT_EQ(settings->GetEnumSelectedText("Import|AdvOptGrp|Dxf|ObjectDerivation", ""), ZevString("By layer"));
    // Create has already declared the Dxf options. If this second call appended its items, the
    // list below would hold six texts instead of three.
    ZevDeclareDxfImportOptions(*settings);
    EXPECT_EQ(EnumTextsOf(*settings, "Import|AdvOptGrp|Dxf|ObjectDerivation"),
              (std::vector<std::string>{"By layer", "By entity", "By block"}));

    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", false));
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", -1.0), 0.0);
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Smoothgroup", false));
    EXPECT_FALSE(settings->GetProperty("Export|AdvOptGrp|FileFormat|Max_3ds").IsValid());

    const ZevProperty trc = settings->GetProperty("Import|AdvOptGrp|FileFormat|MotionAnalysis_TRC");
    ASSERT_TRUE(trc.IsValid());
    // A format without options still gets its group, which is valid but has no children.
    EXPECT_FALSE(trc.GetChild().IsValid());
    EXPECT_TRUE(trc.GetFlag(kZevIOFlagNotSavable));
    EXPECT_FALSE(settings->GetProperty("Import|AdvOptGrp|FileFormat|Motion_Base").GetFlag(kZevIOFlagNotSavable));
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Acclaim_AMC|MotionLimits", false));
    EXPECT_FALSE(settings->GetBoolProp("Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionWriteDefaultAsBaseTR", true));
    settings->Destroy();
}

TEST_F(BuiltInOptions, ExportFrameRateIsTheGlobalRateAtDeclaration)
{
    // The mode is global to the process, so it is kept here to be put back below.
    const int previousMode = ZevGetGlobalTimeMode();
    // Mode 6 is 30 fps; take another one so the default cannot pass by chance.
    const int mode = previousMode == 11 ? 6 : 11;
    ZevSetGlobalTimeMode(mode);
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    // Restored before the first ASSERT, which could leave the test early and pass the changed mode
    // on to later tests. It also shows that the default was fixed during Create, since the checks
    // run under the old mode.
    ZevSetGlobalTimeMode(previousMode);
    ASSERT_NE(settings, nullptr);
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", -1.0),
                     ZevGetFrameRate(mode));
    // If both modes had the same rate, the check above would pass whichever mode was read.
    EXPECT_NE(ZevGetFrameRate(mode), ZevGetFrameRate(previousMode));
    // The import option of the same name does not follow the global rate; it holds 0.0.
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", -1.0), 0.0);
    settings->Destroy();
}

} // namespace
