/*
 * Holds two constant tables of option rows, one for import and one for export, and adds the chosen
 * one to a settings object through AddRows. A row names its parent by a path with "|" between the
 * steps, as in "Import|IncludeGrp|Animation", so its own path is that path plus its name. Both
 * tables list a parent above its children, and new rows should keep to that. A parent need not be
 * a Group: Animation is a Bool option with rows of its own below it. The tables are constexpr and
 * point at static text and lists, so they need no setup before the call.
 */
#include "scene/io/zev_default_io_options.h"

#include "scene/io/zev_io_option_rows.h"
#include "scene/io/zev_io_settings.h"

#include <cstdint>

namespace {

using ZevIOOptionRows::Bool;
using ZevIOOptionRows::Double;
using ZevIOOptionRows::Group;
using ZevIOOptionRows::Int;
using ZevIOOptionRows::Kind;
using ZevIOOptionRows::Limited;
using ZevIOOptionRows::N;
using ZevIOOptionRows::None;
using ZevIOOptionRows::Option;
using ZevIOOptionRows::Row;
using ZevIOOptionRows::Text;
using ZevIOOptionRows::Y;
using ZevIOOptionRows::kAutomaticFlag;
using ZevIOOptionRows::kBoolGroupFlag;
using ZevIOOptionRows::kRootGroupFlag;
using ZevIOOptionRows::kUiPresentationFlag;
using ZevIOOptionRows::kUiStateFlag;
using ZevIOOptionRows::AddRows;

// The default of MergeMode, Int(1), is a position in this list. Counted from zero it gives "Add
// and update animation", while 0 is "Add" and 2 is "Update animation". A name put in front, or a
// new order, would change what the default means without any compile error. The row passes the
// list without a count, so the closing nullptr marks its end and has to stay last. Only the import
// tree has this option.
constexpr const char* kMergeModes[] = {"Add", "Add and update animation", "Update animation", nullptr};
// Choices of UILIndex, which both trees offer with a default of 0, the first entry "ENU". The
// position is the value, so a new language belongs after "PTB" and before the nullptr. Put in the
// middle it would shift the later ones: a name inserted before "JPN" would take over the value 3,
// and "JPN" would become 4. Both tables point at this one list, so an edit changes import and
// export together.
constexpr const char* kLanguages[] = {"ENU", "DEU", "FRA", "JPN", "KOR", "CHS", "PTB", nullptr};
// Names for the import tree's UnitsSelector: 0 is "Millimeters", 1 "Centimeters" and 8 "Miles".
// The metric units come first by growing size, then the others by growing size, and this order is
// the numbering, so the list must not be sorted anew. The selector starts at 0 with
// kZevIOFlagDisabled, while DynamicScaleConversion next to it starts as true, so the 0 alone does
// not say that a file is converted to millimeters. The export tree's UnitsSelector has the same
// default and flag but is given no list of names.
constexpr const char* kUnitNames[] = {"Millimeters", "Centimeters", "Decimeters", "Meters", "Kilometers",
                                      "Inches",      "Feet",        "Yards",      "Miles",  nullptr};
// Choices of SamplingRateSelector, an import option whose default 0 is "Scene"; "File" is 1 and
// "Custom" 2. The value says where a rate comes from, not which rate it is. The number itself is a
// separate option, CurveFilterSamplingRate, in the same SamplingPanel group and with a default of
// 30.0.
constexpr const char* kSamplingSources[] = {"Scene", "File", "Custom", nullptr};

// Text for the FirstTimeRunNotice option of both trees. It goes in as the last argument of Option,
// after a nullptr where an Enum row may give its list of names, and the default stays None(), so
// the text is kept apart from the option's value. The group and the option share one name, which
// makes the option's path end in "FirstTimeRunNotice|FirstTimeRunNotice"; the shorter path means
// the group, which carries kZevIOFlagNotSavable.
constexpr const char kWelcome[] = "*** Welcome! ***";
// Passed in the same way as kWelcome, to the ZEVExtentionsSDKWarning row, the one row below the
// ZEVExtentionsSDK group in each tree. The group's name is repeated in that row's parent path, so
// the two have to be spelled alike, letter for letter.
constexpr const char kSdkWarning[] = "Add your custom properties here.";

// Nothing in this program fetches the plug-in version list, so the
// address stays empty.
constexpr const char kPluginVersionsUrl[] = "";

// clang-format off
constexpr Row kImportRows[] = {
    {nullptr, "Import", Kind::RootGroup, "KString", "Import", None(), Y, Y, Y, kRootGroupFlag},

    Group("Import", "FirstTimeRunNotice", "Welcome!", Y, Y, Y, kZevIOFlagNotSavable | kUiStateFlag),
    Group("Import", "PlugInGrp", "Plugin Information", N, Y, Y),
    Group("Import", "PresetsGrp", "Presets", Y, Y, Y, kUiPresentationFlag),
    Group("Import", "StatisticsGrp", "Statistics", Y, Y, Y, kUiStateFlag),
    Group("Import", "IncludeGrp", "Include", Y, Y, Y, kUiStateFlag),
    Group("Import", "AdvOptGrp", "Advanced Options", Y, Y, Y),
    Group("Import", "ZEVExtentionsSDK", "ZEV Extensions SDK", N, Y, Y),

    Option("Import|FirstTimeRunNotice", "FirstTimeRunNotice", "Warning", "FirstTimeRunNotice", None(), Y, Y, Y, 0,
           nullptr, kWelcome),
    Option("Import|PresetsGrp", "Presets", "Presets", "Current Preset", None(), Y, Y, Y),
    Option("Import|StatisticsGrp", "Statistics", "Statistics", "Statistics", None(), Y, Y, Y),

    Option("Import|IncludeGrp", "MergeMode", "Enum", "File content", Int(1), Y, Y, Y, 0, kMergeModes),
    Option("Import|IncludeGrp", "MergeModeDescription", "TextLine", "MergeModeDescription", Text("---"), Y, N, Y),
    Option("Import|IncludeGrp", "OneClickMerge", "Bool", "One Click Merge", Bool(false), N, N, Y),
    Option("Import|IncludeGrp", "OneClickMergeTexture", "Bool", "One Click Merge for Texture only", Bool(false), N, N, Y),
    Group("Import|IncludeGrp", "Geometry", "Geometry", Y, Y, Y),
    Option("Import|IncludeGrp", "Animation", "Bool", "Animation", Bool(true), Y, Y, Y, kBoolGroupFlag),
    Group("Import|IncludeGrp", "CameraGrp", "Cameras", Y, Y, Y),
    Group("Import|IncludeGrp", "LightGrp", "Lights", Y, Y, Y),
    Option("Import|IncludeGrp", "Audio", "Bool", "Audio", Bool(true), Y, Y, Y, kBoolGroupFlag),
    Group("Import|IncludeGrp", "EmbedTexture", "Embed Media", N, N, Y),

    Group("Import|IncludeGrp|Animation", "ExtraGrp", "Extra Options", Y, Y, Y),
    Option("Import|IncludeGrp|Animation", "Deformation", "Bool", "Deformations", Bool(true), Y, Y, Y, kBoolGroupFlag),
    Group("Import|IncludeGrp|Animation", "SamplingPanel", "Sampling Rate", N, N, Y),
    Option("Import|IncludeGrp|Animation", "CurveFilter", "Bool", "Curve Filters", Bool(false), N, Y, Y, kBoolGroupFlag),

    Option("Import|IncludeGrp|EmbedTexture", "ExtractFolder", "KString", "Extract Folder", Text(""), Y, Y, Y),

    Option("Import|ZEVExtentionsSDK", "ZEVExtentionsSDKWarning", "Warning", "ZEV Extensions SDK Warning", None(),
           Y, Y, Y, 0, nullptr, kSdkWarning),

    Group("Import|AdvOptGrp", "UnitsGrp", "Units", Y, Y, Y),
    Group("Import|AdvOptGrp", "AxisConvGrp", "Axis Conversion", N, N, Y),
    Group("Import|AdvOptGrp", "UI", "UI", Y, Y, Y),
    Group("Import|AdvOptGrp", "Cache", "Cache", N, N, Y),

    Option("Import|PlugInGrp", "PlugInUIWidth", "Integer", "Plugin UI Width", Int(500), N, Y, Y),
    Option("Import|PlugInGrp", "PlugInUIHeight", "Integer", "Plugin UI Height", Int(500), N, Y, Y),
    Option("Import|PlugInGrp", "PlugInUIXpos", "Integer", "Plugin UI X Position", Int(100), N, Y, Y),
    Option("Import|PlugInGrp", "PlugInUIYpos", "Integer", "Plugin UI Y Position", Int(100), N, Y, Y),
    Option("Import|PlugInGrp", "PresetSelected", "KString", "Preset Selected", Text(""), N, Y, Y),
    Option("Import|PlugInGrp", "UILIndex", "Enum", "UI language", Int(0), N, Y, Y, 0, kLanguages),
    Option("Import|PlugInGrp", "PluginProductFamily", "KString", "Plugin product family", Text(""), Y, Y, Y),

    Option("Import|AdvOptGrp|UnitsGrp", "ScaleConversion", "Bool", "Use Scale Conversion", Bool(true), N, N, Y),
    Option("Import|AdvOptGrp|UnitsGrp", "TotalUnitsScale", "TextLine", "Total Units Scale", None(), Y, Y, Y),
    Option("Import|AdvOptGrp|UnitsGrp", "DynamicScaleConversion", "Bool", "Automatic", Bool(true), Y, Y, Y,
           kAutomaticFlag),
    Option("Import|AdvOptGrp|UnitsGrp", "UnitsSelector", "Enum", "File units converted to", Int(0), Y, Y, Y,
           kZevIOFlagDisabled, kUnitNames),
    Option("Import|AdvOptGrp|UnitsGrp", "MasterScale", "Number", "Additional Scale Factor", Double(1.0), N, N, Y),
    Option("Import|AdvOptGrp|UnitsGrp", "UnitsScale", "Number", "Units Conversion Factor", Double(1.0), N, N, Y),

    Option("Import|IncludeGrp|Animation|SamplingPanel", "SamplingRateSelector", "Enum", "Use sampling rate from",
           Int(0), Y, Y, Y, 0, kSamplingSources),
    Option("Import|IncludeGrp|Animation|SamplingPanel", "CurveFilterSamplingRate", "Number",
           "Convert Animation Curves At: (fps)", Double(30.0), Y, Y, Y),

    Option("Import|IncludeGrp|Animation|ExtraGrp", "Take", "Enum", "Animation Take", Int(-1), Y, Y, Y),
    Option("Import|IncludeGrp|Animation|ExtraGrp", "KeepFrameRate", "Bool", "Keep file frame", Bool(false), N, N, Y),
    Option("Import|IncludeGrp|Animation|ExtraGrp", "TimeLine", "Bool", "Fill Timeline", Bool(false), Y, Y, Y),
    Option("Import|IncludeGrp|Animation|ExtraGrp", "TimeLineSpan", "Bool", "Fill Timeline Span", Bool(false), N, N, Y),
    Option("Import|IncludeGrp|Animation|ExtraGrp", "BakeAnimationLayers", "Bool", "Bake Animation Layers", Bool(true),
           Y, Y, Y),
    Option("Import|IncludeGrp|Animation|ExtraGrp", "Markers", "Bool", "Optical Markers", Bool(false), Y, Y, Y),

    Option("Import|IncludeGrp|CameraGrp", "Camera", "Bool", "Cameras", Bool(true), Y, Y, Y),
    Option("Import|IncludeGrp|LightGrp", "Light", "Bool", "Lights", Bool(true), Y, Y, Y),

    Option("Import|AdvOptGrp|UI", "ShowWarningsManager", "Bool", "Show Warning Manager", Bool(true), Y, Y, Y),
    Option("Import|AdvOptGrp|UI", "GenerateLogData", "Bool", "Generate Log Data", Bool(true), Y, Y, Y),
    Option("Import|AdvOptGrp|UI", "PluginVersionsURL", "KString", "Plugin Versions URL", Text(kPluginVersionsUrl),
           N, Y, Y),
    Option("Import|AdvOptGrp|UI", "ShowUIMode", "Bool", "Show UI", Bool(true), N, N, Y),

    Option("Import|IncludeGrp|Animation|Deformation", "Skins", "Bool", "Skins", Bool(true), Y, Y, Y),
    Option("Import|IncludeGrp|Animation|Deformation", "UseMatrixFromPose", "Bool", "Use Matrix From Pose",
           Bool(false), N, N, Y),

    Option("Import|AdvOptGrp|AxisConvGrp", "AxisConversion", "Bool", "Axis Conversion", Bool(true), Y, Y, Y),
    Option("Import|AdvOptGrp|AxisConvGrp", "AutoAxis", "Bool", "Auto Axis Conversion", Bool(true), N, N, Y),

    Option("Import|AdvOptGrp|Cache", "CacheSize", "Integer", "Cache size", Int(8), N, N, Y),

    Group("Import|AdvOptGrp", "FileFormat", "File Format", N, N, Y),
};

// Close to the import table, but a path cannot be carried over by changing its root alone.
// Embedding is the Bool "Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", default false, while the
// import tree has a group called EmbedTexture that holds ExtractFolder. CurveFilterSamplingRate
// sits under CurveFilter|CurveFilterApplyCstKeyRed here and under SamplingPanel there. The key
// reducer has separate precisions for translation (0.00009), rotation (0.009), scaling (0.004) and
// the rest (0.009). Baking has a start of 1, an end of 200 and a step of 1 ready, although
// BakeComplexAnimation itself starts as false.
constexpr Row kExportRows[] = {
    {nullptr, "Export", Kind::RootGroup, "KString", "Export", None(), Y, Y, Y, kRootGroupFlag},

    Group("Export", "FirstTimeRunNotice", "Welcome!", Y, Y, Y, kZevIOFlagNotSavable | kUiStateFlag),
    Group("Export", "PlugInGrp", "Plugin Information", N, Y, Y),
    Group("Export", "PresetsGrp", "Presets", Y, Y, Y, kUiPresentationFlag),
    Group("Export", "StatisticsGrp", "Statistics", Y, Y, Y, kUiStateFlag | kZevIOFlagHidden),
    Group("Export", "IncludeGrp", "Include", Y, Y, Y, kUiStateFlag),
    Group("Export", "AdvOptGrp", "Advanced Options", Y, Y, Y),
    Group("Export", "ZEVExtentionsSDK", "ZEV Extensions SDK", N, Y, Y),

    Option("Export|FirstTimeRunNotice", "FirstTimeRunNotice", "Warning", "FirstTimeRunNotice", None(), Y, Y, Y, 0,
           nullptr, kWelcome),
    Option("Export|PresetsGrp", "Presets", "Presets", "Current Preset", None(), Y, Y, Y),
    Option("Export|StatisticsGrp", "Statistics", "Statistics", "Statistics", None(), Y, Y, Y),

    Group("Export|IncludeGrp", "Geometry", "Geometry", Y, Y, Y),
    Option("Export|IncludeGrp", "Animation", "Bool", "Animation", Bool(true), Y, Y, Y, kBoolGroupFlag),
    Group("Export|IncludeGrp", "CameraGrp", "Cameras", Y, Y, Y),
    Group("Export|IncludeGrp", "LightGrp", "Lights", Y, Y, Y),
    Option("Export|IncludeGrp", "Audio", "Bool", "Audio", Bool(true), Y, Y, Y, kBoolGroupFlag),
    Group("Export|IncludeGrp", "EmbedTextureGrp", "Embed Media", Y, Y, Y),
    Option("Export|IncludeGrp", "BindPose", "Bool", "Bind Pose", Bool(true), N, Y, Y),
    Option("Export|IncludeGrp", "PivotToNulls", "Bool", "Pivot To Null", Bool(false), N, Y, Y),

    Group("Export|IncludeGrp|Animation", "ExtraGrp", "Extra Options", Y, Y, Y),
    Option("Export|IncludeGrp|Animation", "BakeComplexAnimation", "Bool", "Bake Animation", Bool(false), Y, Y, Y,
           kBoolGroupFlag),
    Option("Export|IncludeGrp|Animation", "Deformation", "Bool", "Deformations", Bool(true), Y, Y, Y, kBoolGroupFlag),
    Option("Export|IncludeGrp|Animation", "CurveFilter", "Bool", "Curve Filters", Bool(false), Y, Y, Y, kBoolGroupFlag),

    Option("Export|ZEVExtentionsSDK", "ZEVExtentionsSDKWarning", "Warning", "ZEV Extensions SDK Warning", None(),
           Y, Y, Y, 0, nullptr, kSdkWarning),

    Group("Export|AdvOptGrp", "UnitsGrp", "Units", Y, Y, Y),
    Group("Export|AdvOptGrp", "AxisConvGrp", "Axis Conversion", Y, Y, Y),
    Group("Export|AdvOptGrp", "UI", "UI", Y, Y, Y),
    Group("Export|AdvOptGrp", "Cache", "Cache", N, N, Y),

    Option("Export|PlugInGrp", "PlugInUIWidth", "Integer", "Plugin UI Width", Int(500), N, Y, Y),
    Option("Export|PlugInGrp", "PlugInUIHeight", "Integer", "Plugin UI Height", Int(500), N, Y, Y),
    Option("Export|PlugInGrp", "PlugInUIXpos", "Integer", "Plugin UI X Position", Int(100), N, Y, Y),
    Option("Export|PlugInGrp", "PlugInUIYpos", "Integer", "Plugin UI Y Position", Int(100), N, Y, Y),
    Option("Export|PlugInGrp", "UILIndex", "Enum", "UI language", Int(0), N, Y, Y, 0, kLanguages),
    Option("Export|PlugInGrp", "PluginProductFamily", "KString", "Plugin product family", Text(""), Y, Y, Y),
    Option("Export|PlugInGrp", "PresetSelected", "KString", "Preset Selected", Text(""), N, Y, Y),
    Option("Export|PlugInGrp", "UseTmpFilePeripheral", "Bool", "Use Offload Peripheral", Bool(false), N, N, Y),

    Option("Export|AdvOptGrp|UnitsGrp", "TotalUnitsScale", "TextLine", "Total Units Scale", None(), Y, Y, Y),
    Option("Export|AdvOptGrp|UnitsGrp", "DynamicScaleConversion", "Bool", "Automatic", Bool(true), Y, Y, Y,
           kAutomaticFlag),
    Option("Export|AdvOptGrp|UnitsGrp", "UnitsSelector", "Enum", "Scene units converted to", Int(0), Y, Y, Y,
           kZevIOFlagDisabled),
    Option("Export|AdvOptGrp|UnitsGrp", "UnitsScale", "Number", "Unit Scale Factor", Double(1.0), N, N, Y),
    Option("Export|AdvOptGrp|UnitsGrp", "MasterScale", "Number", "Additional Scale Factor", Double(1.0), N, N, Y),

    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStart", "Integer", "Start", Int(1), Y, Y, Y),
    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameEnd", "Integer", "End", Int(200), Y, Y, Y),
    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStep", "Integer", "Step", Int(1), Y, Y, Y),
    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "ResampleAnimationCurves", "Bool", "Resample All",
           Bool(false), Y, Y, Y),
    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStartNoReset", "Bool",
           "Bake Frame Start No Reset", Bool(false), N, N, Y),
    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameEndNoReset", "Bool",
           "Bake Frame End No Reset", Bool(false), N, N, Y),
    Option("Export|IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStepNoReset", "Bool",
           "Bake Frame Step No Reset", Bool(false), N, N, Y),

    Option("Export|IncludeGrp|Animation|CurveFilter", "CurveFilterApplyCstKeyRed", "Bool", "Constant Key Reducer",
           Bool(false), Y, Y, Y, kBoolGroupFlag),

    Option("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterSamplingRate", "Number",
           "Resampling Rate (fps)", Double(30.0), N, N, Y),
    Limited("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedTPrec",
            "Translation Precision", 0.00009),
    Limited("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedRPrec",
            "Rotation Precision", 0.009),
    Limited("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedSPrec",
            "Scaling Precision", 0.004),
    Limited("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedOPrec",
            "Other Precision", 0.009),
    Option("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "AutoTangentsOnly", "Bool",
           "Auto tangents only", Bool(true), Y, Y, Y),

    Option("Export|IncludeGrp|Animation|ExtraGrp", "UseSceneName", "Bool", "Use scene name", Bool(false), Y, Y, Y),
    Option("Export|IncludeGrp|Animation|ExtraGrp", "RemoveSingleKey", "Bool", "Remove single key", Bool(false),
           Y, Y, Y),

    Option("Export|IncludeGrp|EmbedTextureGrp", "EmbedTexture", "Bool", "Embed Media", Bool(false), Y, Y, Y),
    Option("Export|IncludeGrp|CameraGrp", "Camera", "Bool", "Cameras", Bool(true), Y, Y, Y),
    Option("Export|IncludeGrp|LightGrp", "Light", "Bool", "Lights", Bool(true), Y, Y, Y),
    Option("Export|IncludeGrp|Animation|Deformation", "Skins", "Bool", "Skins", Bool(true), Y, Y, Y),

    Option("Export|AdvOptGrp|UI", "ShowWarningsManager", "Bool", "Show Warning Manager", Bool(true), Y, Y, Y),
    Option("Export|AdvOptGrp|UI", "GenerateLogData", "Bool", "Generate Log Data", Bool(true), Y, Y, Y),
    Option("Export|AdvOptGrp|UI", "PluginVersionsURL", "KString", "Plugin Versions URL", Text(kPluginVersionsUrl),
           N, Y, Y),
    Option("Export|AdvOptGrp|UI", "ShowUIMode", "Bool", "Show UI", Bool(true), N, N, Y),

    Option("Export|AdvOptGrp|Cache", "CacheSize", "Integer", "Cache size", Int(8), N, N, Y),

    Group("Export|AdvOptGrp", "FileFormat", "File Format", N, N, Y),
};
// clang-format on

} // namespace

// Adds one tree per call, so a settings object that is to hold both needs two calls, one with true
// and one with false. The trees cannot clash, because the paths of one begin with "Import" and
// those of the other with "Export". With import = true, for example, the object gets the "Import"
// root and rows down to "Import|AdvOptGrp|Cache|CacheSize" with its default of 8.
void ZevAddCommonIOSettings(ZevIOSettings& settings, bool import)
{
    // The two calls are written out because the tables differ in length. Neither table has an end
    // row and AddRows is given no count, so it has to take the number of rows from the array's
    // type. Picking the table first, as in import ? kImportRows : kExportRows, would turn the
    // array into a plain pointer and lose that number. In return, rows can be added or removed
    // with no count to keep in step.
    if (import)
        AddRows(settings, kImportRows);
    else
        AddRows(settings, kExportRows);
}
