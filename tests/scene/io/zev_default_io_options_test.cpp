/*
 * Checks the default tree of import and export options that a new settings object holds: values,
 * enum items, data types, limits, flags, order of children and label records. Most tests run a
 * table of paths against one settings object made by the fixture. Each row first asserts that the
 * path resolves, because the getters answer a missing option with the caller's fallback. Import
 * and Export are separate branches with many names in common but not the same shape, so a path
 * valid in one may not exist in the other.
 */
#include "io_settings_world.h"

#include "scene/io/zev_default_io_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using DefaultIOOptions = IOSettingsWorld;

// The flag masks are written out as numbers, so a bit changed in the library must be changed here
// too. Each is a single bit, which lets the flag test join them with |.
constexpr uint32_t kGroup = 0x10000;
// Marks a Bool option that has children of its own, such as Import|IncludeGrp|Animation. The flag
// test expects it in place of kGroup, not beside it.
constexpr uint32_t kBoolGroup = 0x20000;
constexpr uint32_t kUiState = 0x40000;
constexpr uint32_t kRootGroup = 0x80000;
constexpr uint32_t kUiPresentation = 0x100000;
constexpr uint32_t kAutomatic = 0x200000;
constexpr uint32_t kHidden = 0x400000;
constexpr uint32_t kNotSavable = 0x40;
constexpr uint32_t kDisabled = 0x8000;

// Lists the direct children in sibling order, without going deeper, so the result can be compared
// with the order of declaration. A leaf gives an empty list.
std::vector<std::string> ChildNames(const ZevProperty& parent)
{
    std::vector<std::string> names;
    for (ZevProperty child = parent.GetChild(); child.IsValid(); child = child.GetSibling())
        names.push_back(child.GetNameAsCStr());
    return names;
}

TEST_F(DefaultIOOptions, ValuesReadByPath)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);

    struct DoubleCase {
        const char* path;
        double value;
    };
    // CurveFilterSamplingRate is in both branches at different places: under SamplingPanel for
    // import, and below CurveFilterApplyCstKeyRed for export. Moving an option breaks its path
    // even when its name and value stay the same.
    const DoubleCase doubles[] = {
        {"Import|AdvOptGrp|UnitsGrp|UnitsScale", 1.0},
        {"Import|AdvOptGrp|UnitsGrp|MasterScale", 1.0},
        {"Import|IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate", 30.0},
        {"Export|AdvOptGrp|UnitsGrp|UnitsScale", 1.0},
        {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterSamplingRate", 30.0},
        {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec", 0.00009},
        {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec", 0.009},
        {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedSPrec", 0.004},
        {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedOPrec", 0.009},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(c.path);
        // A fatal check, so a wrong path stops the test here under the traced path instead of
        // being reported as a wrong value.
        ASSERT_TRUE(settings->GetProperty(c.path).IsValid());
        // The fallback -99.0 is no row's value, so it cannot be mistaken for a default.
        EXPECT_DOUBLE_EQ(settings->GetDoubleProp(c.path, -99.0), c.value);
    }

    struct IntCase {
        const char* path;
        int value;
    };
    // An enum read as an int gives the selected index. MergeMode is 1, the second of its three
    // items; Take is -1 because nothing is selected.
    const IntCase ints[] = {
        {"Import|AdvOptGrp|Cache|CacheSize", 8},
        {"Export|AdvOptGrp|Cache|CacheSize", 8},
        {"Import|IncludeGrp|Animation|ExtraGrp|Take", -1},
        {"Import|IncludeGrp|MergeMode", 1},
        {"Import|PlugInGrp|PlugInUIWidth", 500},
        {"Import|PlugInGrp|PlugInUIYpos", 100},
        {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStart", 1},
        {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 200},
        {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStep", 1},
        {"Import|AdvOptGrp|UnitsGrp|UnitsSelector", 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(settings->GetProperty(c.path).IsValid());
        // The usual -1 would not do as a fallback here, since it is the real value of Take.
        EXPECT_EQ(settings->GetIntProp(c.path, -99), c.value);
    }

    struct BoolCase {
        const char* path;
        bool value;
    };
    // Some of these paths are also parents in other rows: Animation is a Bool with a value of its
    // own, and the options below it are reached through it.
    const BoolCase bools[] = {
        {"Import|IncludeGrp|Animation", true},
        {"Import|IncludeGrp|Animation|CurveFilter", false},
        {"Import|IncludeGrp|Animation|Deformation|Skins", true},
        {"Import|IncludeGrp|Animation|Deformation|UseMatrixFromPose", false},
        {"Import|IncludeGrp|Animation|ExtraGrp|BakeAnimationLayers", true},
        {"Import|IncludeGrp|OneClickMerge", false},
        {"Import|AdvOptGrp|AxisConvGrp|AutoAxis", true},
        {"Export|IncludeGrp|BindPose", true},
        {"Export|IncludeGrp|PivotToNulls", false},
        {"Export|IncludeGrp|Animation|BakeComplexAnimation", false},
        {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|AutoTangentsOnly", true},
        {"Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", false},
        {"Export|PlugInGrp|UseTmpFilePeripheral", false},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(settings->GetProperty(c.path).IsValid());
        // The fallback is the opposite of the expected value, so for true and false alike an
        // answer that came from the fallback fails.
        EXPECT_EQ(settings->GetBoolProp(c.path, !c.value), c.value);
    }

    struct TextCase {
        const char* path;
        const char* value;
    };
    // FirstTimeRunNotice stands twice in its path because the group and the option inside it have
    // the same name.
    const TextCase texts[] = {
        {"Import|FirstTimeRunNotice|FirstTimeRunNotice", "*** Welcome! ***"},
        {"Export|FirstTimeRunNotice|FirstTimeRunNotice", "*** Welcome! ***"},
        {"Import|ZEVExtentionsSDK|ZEVExtentionsSDKWarning", "Add your custom properties here."},
        {"Import|IncludeGrp|MergeModeDescription", "---"},
        {"Import|IncludeGrp|EmbedTexture|ExtractFolder", ""},
        // Nothing may fetch the version list, so no address is given.
        {"Import|AdvOptGrp|UI|PluginVersionsURL", ""},
        {"Export|AdvOptGrp|UI|PluginVersionsURL", ""},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(settings->GetProperty(c.path).IsValid());
        // The fallback text tells an option declared as empty from one that could not be read.
        EXPECT_STREQ(settings->GetStringProp(c.path, "missing").Buffer(), c.value);
    }
}

TEST_F(DefaultIOOptions, EnumItemsAndSelections)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);

    struct Case {
        const char* path;
        std::vector<std::string> items;
    };
    // Two rows expect no items: the export UnitsSelector and Take are declared as enums but start
    // empty. The import UnitsSelector has nine units, so the two branches are not copies of each
    // other.
    const Case cases[] = {
        {"Import|PlugInGrp|UILIndex", {"ENU", "DEU", "FRA", "JPN", "KOR", "CHS", "PTB"}},
        {"Export|PlugInGrp|UILIndex", {"ENU", "DEU", "FRA", "JPN", "KOR", "CHS", "PTB"}},
        {"Import|AdvOptGrp|UnitsGrp|UnitsSelector",
         {"Millimeters", "Centimeters", "Decimeters", "Meters", "Kilometers", "Inches", "Feet", "Yards", "Miles"}},
        {"Export|AdvOptGrp|UnitsGrp|UnitsSelector", {}},
        {"Import|IncludeGrp|MergeMode", {"Add", "Add and update animation", "Update animation"}},
        {"Import|IncludeGrp|Animation|SamplingPanel|SamplingRateSelector", {"Scene", "File", "Custom"}},
        {"Import|IncludeGrp|Animation|ExtraGrp|Take", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ZevProperty option = settings->GetProperty(c.path);
        // Needed for the rows with an empty list, where an invalid option and an empty enum could
        // otherwise look alike.
        ASSERT_TRUE(option.IsValid());
        std::vector<std::string> items;
        for (int i = 0; i < option.GetEnumCount(); ++i)
            items.push_back(option.GetEnumValue(i));
        // The whole list is compared, order included, because the selection is held as an index:
        // swapping two items would change what a default selects.
        EXPECT_EQ(items, c.items);
    }
    // Agrees with the values read as ints in the first test: index 1 for MergeMode, and index 0
    // for UnitsSelector on the next line.
    EXPECT_STREQ(settings->GetEnumSelectedText("Import|IncludeGrp|MergeMode", "").Buffer(), "Add and update animation");
    EXPECT_STREQ(settings->GetEnumSelectedText("Import|AdvOptGrp|UnitsGrp|UnitsSelector", "").Buffer(), "Millimeters");
    // Take starts unselected.
    EXPECT_STREQ(settings->GetEnumSelectedText("Import|IncludeGrp|Animation|ExtraGrp|Take", "none").Buffer(), "none");
}

TEST_F(DefaultIOOptions, DataTypesAndLimits)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    struct Case {
        const char* path;
        const char* dataType;
    };
    // Groups have a data type too: the plain ones here are KString. Warning, TextLine, Presets and
    // Statistics are types in their own right, so an option that merely shows text must not be
    // declared as a KString.
    const Case cases[] = {
        {"Import", "KString"},
        {"Import|AdvOptGrp|UnitsGrp", "KString"},
        {"Import|FirstTimeRunNotice|FirstTimeRunNotice", "Warning"},
        {"Import|PresetsGrp|Presets", "Presets"},
        {"Export|StatisticsGrp|Statistics", "Statistics"},
        {"Import|AdvOptGrp|UnitsGrp|TotalUnitsScale", "TextLine"},
        {"Import|IncludeGrp|MergeModeDescription", "TextLine"},
        {"Import|AdvOptGrp|UnitsGrp|UnitsScale", "Number"},
        {"Import|AdvOptGrp|Cache|CacheSize", "Integer"},
        {"Import|IncludeGrp|Animation", "Bool"},
        {"Import|PlugInGrp|UILIndex", "Enum"},
        {"Import|AdvOptGrp|UI|PluginVersionsURL", "KString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ZevProperty option = settings->GetProperty(c.path);
        ASSERT_TRUE(option.IsValid());
        // The expected type is looked up by its name and the types are compared, so a row fails if
        // the option has another type of the same kind of value, for example Number for Integer.
        EXPECT_EQ(option.GetPropertyDataType(), ZevGetDataTypeFromName(c.dataType));
    }

    const ZevProperty precision =
        settings->GetProperty("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec");
    ASSERT_TRUE(precision.IsValid());
    // The presence of both limits is asserted first, so the values below are read only from limits
    // that exist.
    ASSERT_TRUE(precision.HasMinLimit());
    ASSERT_TRUE(precision.HasMaxLimit());
    EXPECT_DOUBLE_EQ(precision.GetMinLimit(), 0.0);
    EXPECT_DOUBLE_EQ(precision.GetMaxLimit(), 1.0);
    // A Number has no upper limit unless one is declared: the precision above is held between 0
    // and 1, the units scale is not.
    EXPECT_FALSE(settings->GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsScale").HasMaxLimit());
}

TEST_F(DefaultIOOptions, FlagsOfGroupsAndOptions)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    struct Case {
        const char* path;
        // Bits that must all be on.
        uint32_t set;
        // Bits that must all be off. A bit named in neither mask is not checked, so a row says
        // nothing about it.
        uint32_t clear;
    };
    // The root can be reached by its own name, IOSRoot, while the other paths start one level
    // below it and leave that name out.
    const Case cases[] = {
        {"IOSRoot", kGroup | kHidden, 0},
        {"Import", kGroup | kRootGroup, kHidden | kNotSavable | kDisabled},
        {"Export", kGroup | kRootGroup, kHidden},
        {"Import|FirstTimeRunNotice", kGroup | kNotSavable | kUiState, kHidden},
        {"Import|PlugInGrp", kGroup | kHidden, kNotSavable | kDisabled},
        {"Import|PresetsGrp", kGroup | kUiPresentation, kHidden},
        {"Import|StatisticsGrp", kGroup | kUiState, kHidden},
        {"Export|StatisticsGrp", kGroup | kUiState | kHidden, kNotSavable},
        {"Import|AdvOptGrp|AxisConvGrp", kGroup | kHidden | kNotSavable, kDisabled},
        {"Export|AdvOptGrp|AxisConvGrp", kGroup, kHidden | kNotSavable},
        {"Import|IncludeGrp|EmbedTexture", kGroup | kHidden | kNotSavable, 0},
        {"Export|IncludeGrp|EmbedTextureGrp", kGroup, kHidden | kNotSavable},
        {"Import|IncludeGrp|Animation", kBoolGroup, kGroup | kHidden},
        {"Import|IncludeGrp|Animation|CurveFilter", kBoolGroup | kHidden, kNotSavable | kGroup},
        {"Import|IncludeGrp|MergeModeDescription", kNotSavable, kHidden | kGroup},
        {"Import|IncludeGrp|OneClickMerge", kHidden | kNotSavable, kDisabled},
        {"Import|AdvOptGrp|UnitsGrp|UnitsSelector", kDisabled, kHidden | kNotSavable},
        {"Import|AdvOptGrp|UnitsGrp|DynamicScaleConversion", kAutomatic, kHidden},
        {"Import|AdvOptGrp|Cache|CacheSize", kHidden | kNotSavable, kDisabled | kGroup},
        {"Import|AdvOptGrp|FileFormat", kGroup | kHidden | kNotSavable, kDisabled},
        {"Export|IncludeGrp|Animation|CurveFilter", kBoolGroup, kHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ZevProperty property = settings->GetProperty(c.path);
        ASSERT_TRUE(property.IsValid());
        const uint32_t flags = property.GetFlags();
        // For Import the first mask is 0x90000 and the second 0x408040. Flags of 0x90000 pass both
        // checks; 0x90040 still passes this one but fails the next, because the not-savable bit
        // remains. Failures print in hex to match the constants.
        EXPECT_EQ(flags & c.set, c.set) << std::hex << flags;
        EXPECT_EQ(flags & c.clear, 0u) << std::hex << flags;
    }
}

TEST_F(DefaultIOOptions, ImportAndExportTreesDifferWhereTheyShould)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    // Paths that must resolve, most of them found in one branch only; FileFormat is listed for
    // both.
    const char* const present[] = {
        "Import|IncludeGrp|MergeMode", "Import|IncludeGrp|Animation|SamplingPanel|SamplingRateSelector",
        "Import|IncludeGrp|Animation|Deformation|UseMatrixFromPose", "Import|IncludeGrp|EmbedTexture|ExtractFolder",
        "Export|IncludeGrp|BindPose", "Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStepNoReset",
        "Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", "Export|PlugInGrp|UseTmpFilePeripheral",
        "Import|AdvOptGrp|FileFormat", "Export|AdvOptGrp|FileFormat",
    };
    // Mostly shapes that belong to the other branch. EmbedTexture, for instance, is a group
    // directly under IncludeGrp for import, while for export the option of that name lies inside
    // EmbedTextureGrp, so the shorter export path must not resolve.
    const char* const absent[] = {
        "Export|IncludeGrp|MergeMode", "Export|IncludeGrp|Animation|SamplingPanel",
        "Export|IncludeGrp|Animation|Deformation|UseMatrixFromPose", "Export|IncludeGrp|EmbedTexture",
        "Import|IncludeGrp|BindPose", "Import|IncludeGrp|Animation|BakeComplexAnimation",
        "Import|IncludeGrp|EmbedTextureGrp", "Import|PlugInGrp|UseTmpFilePeripheral",
        "Export|AdvOptGrp|UnitsGrp|ScaleConversion",
    };
    // These checks are not fatal, so one run reports every wrong path, each named in its message.
    for (const char* path : present)
        EXPECT_TRUE(settings->GetProperty(path).IsValid()) << path;
    for (const char* path : absent)
        EXPECT_FALSE(settings->GetProperty(path).IsValid()) << path;
}

TEST_F(DefaultIOOptions, ChildrenKeepTheirDeclarationOrder)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    using Names = std::vector<std::string>;
    // The comparisons are exact: an option added to one of these groups, at any place, needs its
    // name added to the list here.
    EXPECT_EQ(ChildNames(settings->GetRootProperty()), (Names{"Import", "Export"}));
    EXPECT_EQ(ChildNames(settings->GetProperty("Import")),
              (Names{"FirstTimeRunNotice", "PlugInGrp", "PresetsGrp", "StatisticsGrp", "IncludeGrp", "AdvOptGrp",
                     "ZEVExtentionsSDK"}));
    EXPECT_EQ(ChildNames(settings->GetProperty("Import|IncludeGrp")),
              (Names{"MergeMode", "MergeModeDescription", "OneClickMerge", "OneClickMergeTexture", "Geometry",
                     "Animation", "CameraGrp", "LightGrp", "Audio", "EmbedTexture"}));
    // Format groups such as Export|AdvOptGrp|Zev are not in this list: the settings made here hold
    // the default tree without the options of the built-in formats.
    EXPECT_EQ(ChildNames(settings->GetProperty("Export|AdvOptGrp")),
              (Names{"UnitsGrp", "AxisConvGrp", "UI", "Cache", "FileFormat"}));
    // UseTmpFilePeripheral comes last and belongs to export alone; the test above checks that the
    // import group lacks it.
    EXPECT_EQ(ChildNames(settings->GetProperty("Export|PlugInGrp")),
              (Names{"PlugInUIWidth", "PlugInUIHeight", "PlugInUIXpos", "PlugInUIYpos", "UILIndex",
                     "PluginProductFamily", "PresetSelected", "UseTmpFilePeripheral"}));
}

TEST_F(DefaultIOOptions, EveryOptionCarriesItsLabelRecord)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    // The walk visits what lies below the root and not the root itself, so the root's own record
    // is not checked. Both calls are made on the root, which keeps the walk inside its tree.
    const ZevProperty& root = settings->GetRootProperty();
    int described = 0;
    for (ZevProperty property = root.GetFirstDescendent(); property.IsValid();
         property = root.GetNextDescendent(property)) {
        SCOPED_TRACE(property.GetNameAsCStr());
        const ZevIOOptionInfo* info = settings->GetOptionInfo(property);
        // Fatal, because the lines below read through the pointer; the count after it is fatal
        // too, since the labels are then read by index.
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->labels.GetCount(), ZevIOOptionInfo::kLanguageCount);
        // Slot 0 must repeat the property's own label. The slots of the other languages must exist
        // but stay empty.
        EXPECT_STREQ(info->labels.GetStringAt(0), property.GetLabel(true).Buffer());
        for (int language = 1; language < ZevIOOptionInfo::kLanguageCount; ++language)
            EXPECT_STREQ(info->labels.GetStringAt(language), "");
        ++described;
    }
    // If the walk found nothing, the loop would pass without a single check; the counter rules
    // that out.
    EXPECT_GT(described, 0);
    // The loop only compares two copies of a label with each other. This compares one with a fixed
    // text, so a mistake made in both copies is noticed.
    EXPECT_STREQ(settings->GetOptionInfo(settings->GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsScale"))
                     ->labels.GetStringAt(0),
                 "Units Conversion Factor");
}

} // namespace
