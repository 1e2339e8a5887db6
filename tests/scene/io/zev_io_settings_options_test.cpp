/*
 * Checks how a settings object handles its enum options, option flags and labels, and the separate
 * import and export records. The three suite names are aliases of one fixture, whose MakeSettings
 * supplies the settings under test. Options are reached by a path or by a ZevProperty handle, and
 * the tests change a value through one and read it through the other. The direction tests declare
 * extra options partway, because the records keep their frame rate and document ownership in the
 * option tree and act differently while those options are absent.
 */
#include "io_settings_world.h"

#include "scene/core/zev_time_mode.h"

#include <string>
#include <vector>

namespace {

using IOSettingsEnums = IOSettingsWorld;
using IOSettingsFlagsAndLabels = IOSettingsWorld;
using IOSettingsDirections = IOSettingsWorld;

// Names are joined with '|' and start below the root. Fresh settings give this enum three items:
// "Add" at 0, "Add and update animation" at 1 (checked ignoring case) and "Update animation" at 2.
// The expected indices below rest on that order.
constexpr char kMergeModePath[] = "Import|IncludeGrp|MergeMode";

std::vector<std::string> EnumItemsOf(const ZevProperty& option)
{
    std::vector<std::string> items;
    for (int i = 0; i < option.GetEnumCount(); ++i)
        items.push_back(option.GetEnumValue(i));
    return items;
}

TEST_F(IOSettingsEnums, LookupsSelectionsAndTheUnselectedDefault)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    const ZevProperty mergeMode = settings->GetProperty(kMergeModePath);
    ASSERT_TRUE(mergeMode.IsValid());

    // Lookup by path compares case exactly and returns -1 for an unknown text or path. The lookup
    // by property takes a flag instead, where true ignores case.
    EXPECT_EQ(settings->FindEnumItem(kMergeModePath, "Update animation"), 2);
    EXPECT_EQ(settings->FindEnumItem(kMergeModePath, "update animation"), -1);
    EXPECT_EQ(settings->FindEnumItem("Import|Nothing", "Add"), -1);
    EXPECT_EQ(settings->FindEnumItemIndex(mergeMode, "UPDATE ANIMATION", true), 2);
    EXPECT_EQ(settings->FindEnumItemIndex(mergeMode, "UPDATE ANIMATION", false), -1);
    EXPECT_TRUE(settings->HasEnumItem(mergeMode, "add"));
    EXPECT_FALSE(settings->HasEnumItem(mergeMode, "Replace"));

    settings->SelectEnumItem(kMergeModePath, "UPDATE animation");
    // The fallback -5 is no index a test selects, so getting 2 proves that a stored selection was
    // read. Selecting by text ignores case, and an unknown text leaves the selection alone.
    EXPECT_EQ(settings->GetEnumSelectedIndex(kMergeModePath, -5), 2);
    settings->SelectEnumItem(kMergeModePath, "Replace");
    EXPECT_EQ(settings->GetEnumSelectedIndex(kMergeModePath, -5), 2);

    // An index of -1 is accepted and means that nothing is selected, so asking for the text
    // returns the caller's fallback.
    EXPECT_TRUE(settings->SelectEnumIndex(kMergeModePath, -1));
    EXPECT_STREQ(settings->GetEnumSelectedText(kMergeModePath, "unset").Buffer(), "unset");
    EXPECT_FALSE(settings->SelectEnumIndex("Import|Nothing", 1));
    EXPECT_EQ(settings->GetEnumSelectedIndex("Import|Nothing", -5), -5);
}

TEST_F(IOSettingsEnums, RemovingItemsMovesOnlyARemovedSelection)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    const ZevProperty mergeMode = settings->GetProperty(kMergeModePath);

    // The selected item goes: the selection falls back to 0.
    settings->SelectEnumIndex(kMergeModePath, 1);
    // The selection must really be 1 here, or the fall back to 0 checked below would prove
    // nothing.
    ASSERT_EQ(settings->GetEnumSelectedIndex(kMergeModePath, -5), 1);
    settings->RemoveEnumItem(kMergeModePath, "ADD AND UPDATE ANIMATION");
    EXPECT_EQ(EnumItemsOf(mergeMode), (std::vector<std::string>{"Add", "Update animation"}));
    EXPECT_EQ(settings->GetEnumSelectedIndex(kMergeModePath, -5), 0);

    // An earlier item goes: the index stays and now names the next item on.
    settings->RemoveEnumItem(kMergeModePath, "Missing");
    EXPECT_EQ(EnumItemsOf(mergeMode).size(), 2u);
    ASSERT_TRUE(settings->SelectEnumIndex(kMergeModePath, 1));
    settings->RemoveEnumItem(kMergeModePath, "Add");
    EXPECT_EQ(settings->GetEnumSelectedIndex(kMergeModePath, -5), 1);
    // After "Add" goes, the one remaining item sits at 0 while the selection is still 1. That
    // index names no item, so the fallback text comes back.
    EXPECT_STREQ(settings->GetEnumSelectedText(kMergeModePath, "past the end").Buffer(), "past the end");

    EXPECT_TRUE(settings->ClearEnumItems(kMergeModePath));
    EXPECT_EQ(mergeMode.GetEnumCount(), 0);
    // Clearing resets the selection from 1 to 0 even though no item 0 is left.
    EXPECT_EQ(settings->GetEnumSelectedIndex(kMergeModePath, -5), 0);
    EXPECT_FALSE(settings->ClearEnumItems("Import|Nothing"));
}

TEST_F(IOSettingsFlagsAndLabels, FlagsVisibilityAndLabels)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    const ZevProperty group = settings->GetProperty("Import|AdvOptGrp|UnitsGrp");
    const ZevProperty scale = settings->GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsScale");
    ASSERT_TRUE(group.IsValid());
    ASSERT_TRUE(scale.IsValid());

    EXPECT_TRUE(settings->SetOptionFlag("Import|AdvOptGrp|UnitsGrp|UnitsScale", kZevIOFlagDisabled, true));
    EXPECT_TRUE(scale.GetFlag(kZevIOFlagDisabled));
    EXPECT_TRUE(settings->SetOptionFlag("Import|AdvOptGrp|UnitsGrp|UnitsScale", kZevIOFlagDisabled, false));
    EXPECT_FALSE(scale.GetFlag(kZevIOFlagDisabled));
    EXPECT_FALSE(settings->SetOptionFlag("Import|Nothing", kZevIOFlagDisabled, true));

    // The second argument extends the change to the children and the third is the visibility. So
    // this line shows scale alone, and the next hides the group without touching scale.
    settings->SetOptionVisible(scale, false, true);
    settings->SetOptionVisible(group, false, false);
    EXPECT_TRUE(group.GetFlag(kZevIOFlagHidden));
    EXPECT_FALSE(scale.GetFlag(kZevIOFlagHidden));
    settings->SetOptionVisible(group, true, false);
    // Hiding with children sets the flag on the child itself, so a later change to the group alone
    // would not show scale again.
    EXPECT_TRUE(scale.GetFlag(kZevIOFlagHidden));
    settings->SetOptionVisible(group, true, true);
    EXPECT_FALSE(group.GetFlag(kZevIOFlagHidden));
    EXPECT_FALSE(scale.GetFlag(kZevIOFlagHidden));
    // An invalid property has to be tolerated; the check is simply that the call returns.
    settings->SetOptionVisible(ZevProperty(), true, true);

    settings->SetOptionLabel(scale, "Scale factor");
    EXPECT_STREQ(settings->GetOptionLabel(scale).Buffer(), "Scale factor");
    EXPECT_STREQ(scale.GetLabel().Buffer(), "Scale factor");
    const ZevIOOptionInfo* info = settings->GetOptionInfo(scale);
    ASSERT_NE(info, nullptr);
    // Setting one label fills a slot for each language, so the list has its full count after a
    // single call. The text is also set on the property itself.
    EXPECT_EQ(info->labels.GetCount(), ZevIOOptionInfo::kLanguageCount);
    EXPECT_STREQ(info->labels.GetStringAt(0), "Scale factor");
    EXPECT_STREQ(settings->GetOptionLabel(ZevProperty()).Buffer(), "");
}

TEST_F(IOSettingsFlagsAndLabels, MergeModeDescriptions)
{
    EXPECT_STREQ(ZevIOSettings::GetMergeModeDescription(0), "Adds content to the scene.");
    EXPECT_STREQ(ZevIOSettings::GetMergeModeDescription(2),
                 "Updates only animation on matching objects in the scene.");
    // Outside 0 to 2 the result is a null pointer, not an empty string, so callers must test it
    // before use.
    EXPECT_EQ(ZevIOSettings::GetMergeModeDescription(3), nullptr);
    EXPECT_EQ(ZevIOSettings::GetMergeModeDescription(-1), nullptr);
}

TEST_F(IOSettingsDirections, TimeModesAndFramePeriods)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    ZevIODirectionInfo& import = settings->GetImportInfo();
    EXPECT_EQ(import.direction, 0u);
    EXPECT_EQ(import.owner, settings);
    EXPECT_EQ(settings->GetExportInfo().direction, 1u);

    // No rate option yet: a custom rate still gives a usable period.
    ZevTime period;
    import.SetTimeMode(0, 0.0);
    import.timeMode = 0;
    import.GetFramePeriod(period);
    // Mode 0 stands for a custom rate read from an option. With no such option the period comes
    // from the global time mode.
    EXPECT_EQ(period.Get(), ZevTime::GetTicksPerFrame(ZevGetGlobalTimeMode()));

    const ZevProperty motion = settings->AddSubGroup(settings->GetProperty("Import|AdvOptGrp|FileFormat"),
                                                     "Motion_Base", ZevGetDataTypeFromName("KString"), "Motion");
    const double zero = 0.0;
    ASSERT_TRUE(settings->AddOption(motion, "MotionFrameRate", ZevGetDataTypeFromName("Number"), "Rate", &zero)
                    .IsValid());
    import.GetFramePeriod(period);
    // The option now exists but holds 0, which has no frame period, so the global mode is used
    // again.
    EXPECT_EQ(period.Get(), ZevTime::GetTicksPerFrame(ZevGetGlobalTimeMode()));

    const char* ratePath = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
    import.SetTimeMode(0, 29.97);
    // A custom rate that fits a known mode is replaced by that mode, while the option still stores
    // the 29.97 that was passed.
    EXPECT_NE(import.timeMode, 0u);
    EXPECT_NEAR(ZevGetFrameRate(static_cast<int>(import.timeMode)), 29.97, 0.001);
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp(ratePath, 0.0), 29.97);

    import.SetTimeMode(0, 12.8);
    // No mode runs at 12.8, so the mode returns to 0 and the period is worked out from the option:
    // 1 / 12.8 = 0.078125 seconds.
    EXPECT_EQ(import.timeMode, 0u);
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp(ratePath, 0.0), 12.8);
    import.GetFramePeriod(period);
    EXPECT_NEAR(period.GetSeconds(), 1.0 / 12.8, 1e-9);

    import.SetTimeMode(eZevFrames24, 0.0);
    EXPECT_EQ(import.timeMode, static_cast<uint32_t>(eZevFrames24));
    // With a named mode the rate argument of 0.0 is ignored and the mode's own 24 is stored.
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp(ratePath, 0.0), 24.0);
    import.GetFramePeriod(period);
    EXPECT_EQ(period.Get(), ZevTime::kTicksPerSecond / 24);
}

// Counts its frees instead of freeing.
class CountedHeldDocument : public ZevIOHeldDocument {
public:
    // Lets documents on the stack be handed over as owned, and makes a second free show up as a
    // count of 2.
    void DestroyAndFree() override { ++frees; }
    int frees = 0;
};

TEST_F(IOSettingsDirections, ResetFreesAnOwnedSkeletonDocument)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    ZevIODirectionInfo& info = settings->GetExportInfo();

    // No owned option in the tree: the held document counts as owned.
    CountedHeldDocument first;
    info.SetAsfScene(&first, false);
    info.Reset(1);
    EXPECT_EQ(info.asfDocument, nullptr);
    EXPECT_EQ(first.frees, 1);
    EXPECT_EQ(info.timeMode, static_cast<uint32_t>(ZevGetGlobalTimeMode()));

    // Declared and false: the document stays the caller's.
    const ZevProperty motion = settings->AddSubGroup(settings->GetProperty("Export|AdvOptGrp|FileFormat"),
                                                     "Motion_Base", ZevGetDataTypeFromName("KString"), "Motion");
    // Starts as true, and the read below also falls back to true, so reading false proves that
    // SetAsfScene wrote the option.
    const bool owned = true;
    ASSERT_TRUE(settings->AddOption(motion, "MotionASFSceneOwned", ZevGetDataTypeFromName("Bool"), "Owned", &owned)
                    .IsValid());
    CountedHeldDocument second;
    info.SetAsfScene(&second, false);
    EXPECT_FALSE(settings->GetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", true));
    info.Reset(1);
    // A document that is not owned also stays attached after the reset, unlike the owned one
    // above, whose pointer became null.
    EXPECT_EQ(info.asfDocument, &second);
    EXPECT_EQ(second.frees, 0);

    // Owned again: freed once on the next reset.
    info.SetAsfScene(&second, true);
    info.Reset(1);
    info.Reset(1);
    EXPECT_EQ(second.frees, 1);
}

// Destroying the settings frees what their records own, and only that.
TEST_F(IOSettingsDirections, DestroyingTheSettingsFreesOwnedSkeletonDocuments)
{
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "owned" : "not owned");
        ZevIOSettings* settings = MakeSettings();
        ASSERT_NE(settings, nullptr);
        // Without this option a held document counts as owned whatever was passed, and the "not
        // owned" pass would see frees. Each direction has its own option under its own branch.
        const bool declared = true;
        for (const char* side : {"Import|AdvOptGrp|FileFormat", "Export|AdvOptGrp|FileFormat"}) {
            const ZevProperty motion = settings->AddSubGroup(settings->GetProperty(side), "Motion_Base",
                                                             ZevGetDataTypeFromName("KString"), "Motion");
            ASSERT_TRUE(settings->AddOption(motion, "MotionASFSceneOwned", ZevGetDataTypeFromName("Bool"), "Owned",
                                            &declared)
                            .IsValid());
        }
        CountedHeldDocument imported;
        CountedHeldDocument exported;
        settings->GetImportInfo().SetAsfScene(&imported, owned);
        settings->GetExportInfo().SetAsfScene(&exported, owned);
        // Must run while both documents are in scope, because destroying the settings calls
        // DestroyAndFree on the owned ones.
        settings->Destroy();
        EXPECT_EQ(imported.frees, owned ? 1 : 0);
        EXPECT_EQ(exported.frees, owned ? 1 : 0);
    }
}

} // namespace
