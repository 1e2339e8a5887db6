/*
 * Tests a settings tree through its paths, its typed reads and writes, and the calls that declare
 * options in it. The two aliases name one fixture, so they divide the tests into groups without
 * giving them different set-up. A test makes its tree with MakeSettings, changes it by path or by
 * parent property, and reads it back by path. Those reads pass a fallback that differs from the
 * expected value, so a path that finds nothing cannot pass for a stored value.
 */
#include "io_settings_world.h"

#include "scene/io/zev_default_io_options.h"

#include <string>
#include <vector>

namespace {

using IOSettingsLookup = IOSettingsWorld;
using IOSettingsBuilders = IOSettingsWorld;

TEST_F(IOSettingsLookup, PathsAreExactAndMayStartAtTheRoot)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetProperty("IOSRoot"), settings->GetRootProperty());

    const ZevProperty group = settings->GetProperty("Import|AdvOptGrp");
    ASSERT_TRUE(group.IsValid());
    EXPECT_STREQ(group.GetNameAsCStr(), "AdvOptGrp");
    EXPECT_EQ(settings->GetProperty("IOSRoot|Import|AdvOptGrp"), group);
    // A lookup from a given parent takes a path relative to it and reaches the same property.
    EXPECT_EQ(settings->GetProperty(settings->GetProperty("Import"), "AdvOptGrp"), group);

    // Names are compared with their case, and a doubled, leading or trailing separator makes the
    // whole path fail instead of being skipped.
    for (const char* missing : {"iosroot|Import|AdvOptGrp", "import|AdvOptGrp", "Import|advOptGrp", "Import||AdvOptGrp",
                                "Import|", "|Import", "", "IOSRoot|", "IOSRootImport", "Import|AdvOptGrp|Nothing"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(settings->GetProperty(missing).IsValid());
    }
    // A null path is allowed and gives an invalid property.
    EXPECT_FALSE(settings->GetProperty(nullptr).IsValid());
}

TEST_F(IOSettingsLookup, TypedAccessFallsBackOnlyForMissingOptions)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|Cache|Nothing", 77), 77);
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Export|Nothing", 2.5), 2.5);
    // Setting a missing option returns false; the setter does not create it.
    EXPECT_FALSE(settings->SetDoubleProp("Export|Nothing", 1.0));
    EXPECT_STREQ(settings->GetStringProp("Nothing", "fallback").Buffer(), "fallback");

    EXPECT_TRUE(settings->SetDoubleProp("Import|AdvOptGrp|UnitsGrp|UnitsScale", 2.54));
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Import|AdvOptGrp|UnitsGrp|UnitsScale", 0.0), 2.54);
    EXPECT_TRUE(settings->SetBoolProp("Import|IncludeGrp|Animation", false));
    // The fallback is true and the stored value false, so this tells a stored false apart from an
    // option that was not found.
    EXPECT_FALSE(settings->GetBoolProp("Import|IncludeGrp|Animation", true));
    EXPECT_TRUE(settings->SetIntProp("Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 120));
    EXPECT_EQ(settings->GetIntProp("Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 0), 120);
    settings->SetStringProp("Import|IncludeGrp|EmbedTexture|ExtractFolder", "media");
    EXPECT_STREQ(settings->GetStringProp("Import|IncludeGrp|EmbedTexture|ExtractFolder", "").Buffer(), "media");
}

TEST_F(IOSettingsBuilders, RedeclaringKeepsThePropertyAndRestoresItsDefaults)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    const char* path = "Import|AdvOptGrp|Cache|CacheSize";
    const ZevProperty before = settings->GetProperty(path);
    ASSERT_TRUE(before.IsValid());
    // Moves the value off its default, so that the 8 read below must come from declaring the
    // options again.
    ASSERT_TRUE(settings->SetIntProp(path, 64));

    ZevAddCommonIOSettings(*settings, true);

    const ZevProperty after = settings->GetProperty(path);
    // The property is the same one as before, so a handle taken before the second declaration
    // still refers to the option.
    EXPECT_EQ(after, before);
    EXPECT_EQ(settings->GetIntProp(path, 0), 8);
    ASSERT_NE(settings->GetOptionInfo(after), nullptr);
    EXPECT_STREQ(settings->GetOptionInfo(after)->labels.GetStringAt(0), "Cache size");

    // A same-named option of another type keeps the first type.
    const ZevProperty cache = settings->GetProperty("Import|AdvOptGrp|Cache");
    const double number = 3.5;
    // Asks for a Number under a name held by an Integer. The call returns the existing property,
    // and its type stays Integer.
    const ZevProperty again = settings->AddOption(cache, "CacheSize", ZevGetDataTypeFromName("Number"), "Other",
                                                  &number);
    EXPECT_EQ(again, before);
    EXPECT_STREQ(again.GetPropertyDataType().GetName(), "Integer");
}

TEST_F(IOSettingsBuilders, BuildersUnderAMissingParentCreateNothing)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    // The failed lookup yields an invalid property, which both builders must accept as a parent
    // and answer with an invalid property.
    const ZevProperty missing = settings->GetProperty("Import|NoSuchGroup");
    const bool value = true;
    EXPECT_FALSE(settings->AddSubGroup(missing, "G", ZevGetDataTypeFromName("KString"), "G").IsValid());
    EXPECT_FALSE(settings->AddOption(missing, "O", ZevGetDataTypeFromName("Bool"), "O", &value).IsValid());
}

TEST_F(IOSettingsBuilders, OptionsWithLimitsKeepTheirRange)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    const ZevProperty group = settings->GetProperty("Export|AdvOptGrp");
    const double value = 0.25;
    const double minimum = -1.0;
    // Limits are passed by address, and a null one means no limit on that side: here the minimum
    // is -1.0 and there is no maximum.
    ZevProperty option = settings->AddOptionWithLimits(group, "Ratio", ZevGetDataTypeFromName("Number"), "Ratio",
                                                       &value, &minimum, nullptr);
    ASSERT_TRUE(option.IsValid());
    EXPECT_TRUE(option.HasMinLimit());
    EXPECT_DOUBLE_EQ(option.GetMinLimit(), -1.0);
    EXPECT_FALSE(option.HasMaxLimit());
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Export|AdvOptGrp|Ratio", 0.0), 0.25);
}

TEST_F(IOSettingsBuilders, TwoSettingsObjectsKeepTheirOwnValues)
{
    ZevIOSettings* first = MakeSettings("first");
    ZevIOSettings* second = MakeSettings("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const char* path = "Import|AdvOptGrp|UnitsGrp|UnitsScale";
    ASSERT_TRUE(first->SetDoubleProp(path, 10.0));
    // The second tree still reads the default of 1.0 after the first was set to 10.0.
    EXPECT_DOUBLE_EQ(second->GetDoubleProp(path, 0.0), 1.0);
    EXPECT_NE(second->GetOptionInfo(second->GetProperty(path)), nullptr);

    // The first goes while the second still reads its options.
    first->Destroy();
    // Destroying the first tree must not take away anything the second one reads.
    EXPECT_DOUBLE_EQ(second->GetDoubleProp(path, 0.0), 1.0);
    EXPECT_EQ(second->GetEnumSelectedText("Import|PlugInGrp|UILIndex", ""), ZevString("ENU"));
}

} // namespace
