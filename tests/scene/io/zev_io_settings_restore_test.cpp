/*
 * Checks that a settings tree whose values were changed can be brought back to match an untouched
 * prototype, or is refused and left as it was. A test changes a tree, calls
 * ZevIOSettingsRestoreValues with the prototype as the source, and compares the outcome with a
 * tree built by the ordinary Create. The comparison runs through ZevIOSettingsEqual, through the
 * values read as text, and through the preset files the trees write. Writing to the prototype
 * would spoil the checks that follow it in the same test, since it is the source of each restore.
 */
#include "scene/core/zev_manager.h"
#include "scene/core/zev_data_type_registry.h"
#include "scene/core/zev_property_types.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_io_settings_restore.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Three trees of one manager: the prototype never changes, `used` is the
// one conversions change and get back, `fresh` is built at the end to
// compare against.
class IOSettingsRestore : public ::testing::Test {
protected:
    IOSettingsRestore() : manager(ZevManager::Create())
    {
        prototype = ZevIOSettings::Create(manager, "IOSRoot");
        used = ZevIOSettings::Create(manager, "IOSRoot");
    }
    ~IOSettingsRestore() override { manager->Destroy(); }

    // The options whose values the random histories change.
    std::vector<ZevProperty> ValueOptions(ZevIOSettings& settings) const
    {
        std::vector<ZevProperty> options;
        const ZevProperty& root = settings.GetRootProperty();
        // The walk runs below the root and ends when the next descendant is invalid; the root
        // itself is not visited.
        for (ZevProperty option = root.GetFirstDescendent(); option.IsValid();
             option = root.GetNextDescendent(option)) {
            switch (option.GetPropertyDataType().GetType()) {
            case eZevTypeBool:
            case eZevTypeInteger:
            case eZevTypeDouble:
            case eZevTypeString:
            case eZevTypeEnum:
                options.push_back(option);
                break;
            // Properties of other types are left out because the random histories have no way to
            // set them. A type added above needs a matching case in the switch of the random test,
            // or drawing it would change nothing.
            default:
                break;
            }
        }
        return options;
    }

    // The tree as its preset file writes it, with the import and export
    // parts written separately: what a user sees saved.
    std::string PresetText(ZevIOSettings& settings)
    {
        std::string text;
        for (const char* part : {"", "Import", "Export"}) {
            // The parts share one file name, so the former file goes first: a write that fails
            // then adds no text left from the part before.
            const std::filesystem::path file = scratch.path / "preset.xml";
            std::filesystem::remove(file);
            if (*part)
                EXPECT_TRUE(settings.WriteOptionPresetFile(file.c_str(), part));
            else
                EXPECT_TRUE(settings.WritePresetFile(file.c_str()));
            std::ifstream in(file);
            std::stringstream content;
            // When the file is empty or could not be opened, nothing is inserted and the part adds
            // an empty text.
            content << in.rdbuf();
            text += content.str();
        }
        return text;
    }

    // Every option's value read as text, by hierarchical name.
    static std::string ValueText(ZevIOSettings& settings)
    {
        std::string text;
        const ZevProperty& root = settings.GetRootProperty();
        // Unlike ValueOptions, this keeps descendants of whatever type, so an added or removed
        // option shows as a line more or less.
        for (ZevProperty option = root.GetFirstDescendent(); option.IsValid();
             option = root.GetNextDescendent(option)) {
            text += option.GetHierarchicalName().Buffer();
            text += '=';
            text += option.Get<ZevString>().Buffer();
            text += '\n';
        }
        return text;
    }

    test_support::ScratchFolder scratch;
    ZevManager* manager;
    ZevIOSettings* prototype;
    ZevIOSettings* used;
};

TEST_F(IOSettingsRestore, TwoFreshTreesAreEqualAndNeedNothingPutBack)
{
    EXPECT_TRUE(ZevIOSettingsEqual(*used, *prototype));
    // With nothing changed, restoring must still report success, and the comparison after it shows
    // that it disturbed nothing.
    EXPECT_TRUE(ZevIOSettingsRestoreValues(*used, *prototype));
    EXPECT_TRUE(ZevIOSettingsEqual(*used, *prototype));
    // A floor, not an exact count: it catches a walk that ends early and would leave the random
    // histories little to change.
    EXPECT_GT(ValueOptions(*used).size(), 200u);
}

TEST_F(IOSettingsRestore, RandomValueHistoriesComeBackAsAFreshTree)
{
    // The seed is fixed, so a failing round comes back the same on the next run.
    std::mt19937 random(84);
    // These handles are taken once and used in all 20 rounds, so a restore has to keep the
    // properties in place and change only what they hold.
    const std::vector<ZevProperty> options = ValueOptions(*used);
    // An empty list would make the modulo by options.size() below a division by zero.
    ASSERT_FALSE(options.empty());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Between 1 and 40 changes. The same option may be drawn more than once in a round, and a
        // bool drawn twice is back where it began.
        const int changes = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
            ZevProperty option = options[random() % options.size()];
            switch (option.GetPropertyDataType().GetType()) {
            case eZevTypeBool:
                option.Set(!option.Get<bool>());
                break;
            case eZevTypeInteger:
                // The cast comes before the subtraction because random() is unsigned: 0 gives -500
                // and 999 gives 499, where an unsigned subtraction would wrap.
                option.Set(static_cast<int>(random() % 1000) - 500);
                break;
            case eZevTypeDouble:
                option.Set(static_cast<double>(random() % 100000) / 7.0);
                break;
            case eZevTypeString:
                option.Set(ZevString(("text " + std::to_string(random() % 100)).c_str()));
                break;
            case eZevTypeEnum: {
                const int count = option.GetEnumCount();
                // An enum without items takes index 0, which avoids a modulo by zero.
                const int index = count > 0 ? static_cast<int>(random() % count) : 0;
                option.Set(&index, eZevTypeEnum, true);
                break;
            }
            }
        }
        // The next round starts from this same tree, so a refusal ends the test here instead of
        // letting changes pile up.
        ASSERT_TRUE(ZevIOSettingsRestoreValues(*used, *prototype));
        EXPECT_TRUE(ZevIOSettingsEqual(*used, *prototype));
    }
    // A tree built now, by the general path, reads and saves the same.
    ZevIOSettings* fresh = ZevIOSettings::Create(manager, "IOSRoot");
    ASSERT_NE(fresh, nullptr);
    // Comparing the results as bools keeps a failure message short; comparing the texts directly
    // would print both trees in full.
    EXPECT_EQ(ValueText(*used) == ValueText(*fresh), true);
    EXPECT_EQ(PresetText(*used) == PresetText(*fresh), true);
    EXPECT_TRUE(ZevIOSettingsEqual(*used, *fresh));
}

TEST_F(IOSettingsRestore, AChangedValueMakesTheTreesDiffer)
{
    ZevIOSettings* fresh = ZevIOSettings::Create(manager, "IOSRoot");
    ASSERT_TRUE(used->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", 12));
    EXPECT_FALSE(ZevIOSettingsEqual(*used, *prototype));
    EXPECT_EQ(ValueText(*used) == ValueText(*fresh), false);
    ASSERT_TRUE(ZevIOSettingsRestoreValues(*used, *prototype));
    // The fallback of -1 cannot hide a missing path on both sides, since the SetIntProp above
    // already proved that the option exists.
    EXPECT_EQ(used->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", -1),
              fresh->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", -1));
    EXPECT_EQ(ValueText(*used) == ValueText(*fresh), true);
}

// Option definitions live in a table the settings objects of a class
// share, so a flag, label, limit or enum item changed on one shows in every
// tree, a fresh one too. Whatever a conversion changed, the tree after
// putting back is the tree a fresh build gives now; when it cannot be put
// back it is refused and left as it is, for the caller to build anew.
TEST_F(IOSettingsRestore, AfterAnyChangeTheTreeIsFreshOrRefusedAndLeftAlone)
{
    // `change` is applied on top of two ordinary value changes, and `refused` says that the
    // restore must return false.
    struct Case {
        const char* what;
        std::function<void(ZevIOSettings&)> change;
        bool refused;
    };
    // The order matters little to the outcome but not to the definitions: what one case changes in
    // the shared table is still there for the next. The cases expected to be refused are the new
    // option, the time mode and the connection.
    const std::vector<Case> cases = {
        {"only values", [](ZevIOSettings&) {}, false},
        {"a flag",
         [](ZevIOSettings& s) {
             s.SetOptionFlag("Import|AdvOptGrp|FileFormat|Zev|Model_Count", kZevIOFlagHidden, true);
         },
         false},
        {"a new option",
         [](ZevIOSettings& s) {
             s.AddOption(s.GetProperty("Import"), "Extra", ZevGetDataTypeFromName("Bool"), "extra");
         },
         true},
        {"an enum item",
         [](ZevIOSettings& s) { s.GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsSelector").AddEnumValue("x"); },
         false},
        {"a label", [](ZevIOSettings& s) { s.SetOptionLabel(s.GetProperty("Import|AdvOptGrp"), "other"); }, false},
        {"a limit", [](ZevIOSettings& s) { s.GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsScale").SetMaxLimit(3.0); },
         false},
        {"a removed option",
         [](ZevIOSettings& s) { s.GetProperty("Import|AdvOptGrp|FileFormat|Zev|Device_Count").Destroy(); }, false},
        {"a time mode", [](ZevIOSettings& s) { s.GetImportInfo().timeMode = 3; }, true},
        {"a connection",
         [](ZevIOSettings& s) {
             s.GetProperty("Import|AdvOptGrp|FileFormat|Zev|Model_Count")
                 .ConnectSrc(s.GetProperty("Import|AdvOptGrp|FileFormat|Zev|Media_Count"));
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ASSERT_NE(settings, nullptr);
        // These two values go into each case, so even "only values" has something to put back, and
        // a refused tree has something to keep.
        ASSERT_TRUE(settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", true));
        ASSERT_TRUE(settings->SetIntProp("Export|AdvOptGrp|Zev|Compress_Level", 7));
        test.change(*settings);
        // Taken before the attempt, so a refusal that had already written some values would show.
        const std::string changed = ValueText(*settings);
        const bool restored = ZevIOSettingsRestoreValues(*settings, *prototype);
        EXPECT_EQ(restored, !test.refused);
        // Built after the change, so that it has the shared definitions as they are now; a tree
        // built earlier could differ for that reason alone.
        ZevIOSettings* fresh = ZevIOSettings::Create(manager, "IOSRoot");
        ASSERT_NE(fresh, nullptr);
        if (restored) {
            EXPECT_TRUE(ZevIOSettingsEqual(*settings, *fresh));
            EXPECT_EQ(ValueText(*settings) == ValueText(*fresh), true);
            EXPECT_EQ(PresetText(*settings) == PresetText(*fresh), true);
        } else {
            EXPECT_FALSE(ZevIOSettingsEqual(*settings, *fresh));
            EXPECT_EQ(ValueText(*settings) == changed, true);
            // The fallback is false, so true can only be the value set before the refusal.
            EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", false));
        }
        settings->GetImportInfo().timeMode = 0;
        settings->Destroy();
        fresh->Destroy();
    }
}

} // namespace
