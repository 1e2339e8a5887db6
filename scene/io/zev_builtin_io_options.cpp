/*
 * Declares the import and export options of the built-in file formats on an IO settings object.
 * Most options sit in constexpr row tables, where a group row stands ahead of the option rows that
 * name its path as their parent, and the declaring functions pass these tables to AddRows in that
 * order. The motion formats first run a shared base declaration, which adds its group once per
 * settings object, and then add their own rows. The ZEV functions guard against repeat runs in the
 * same way, and the export one fills its version lists from the info functions of the two ZEV
 * writers.
 */
#include "scene/io/zev_builtin_io_options.h"

#include "scene/core/zev_data_type_registry.h"
#include "scene/core/zev_time_mode.h"
#include "scene/io/zev_builtin_io_plugins.h"
#include "scene/io/zev_io_option_rows.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"

namespace {

using ZevIOOptionRows::AddRows;
using ZevIOOptionRows::Bool;
using ZevIOOptionRows::Double;
using ZevIOOptionRows::Group;
using ZevIOOptionRows::Int;
using ZevIOOptionRows::N;
using ZevIOOptionRows::None;
using ZevIOOptionRows::Option;
using ZevIOOptionRows::Row;
using ZevIOOptionRows::Text;
using ZevIOOptionRows::Y;

// Paths join the names from the root down with '|'. A group row placed under this path with the
// name "Obj" is then reached as "Import|AdvOptGrp|FileFormat|Obj", which its option rows must
// spell exactly as their parent.
constexpr const char kImportFileFormat[] = "Import|AdvOptGrp|FileFormat";
constexpr const char kExportFileFormat[] = "Export|AdvOptGrp|FileFormat";

// Serves two purposes below: as a once-only guard, when the path is a group this code adds itself,
// and as a check that a parent exists before rows are put under it.
bool HasOption(const ZevIOSettings& settings, const char* path)
{
    return settings.GetProperty(path).IsValid();
}

// Adds each item the option does not yet hold (ignoring case).
void AddEnumItemsOnce(ZevIOSettings& settings, const char* path, const char* const* items)
{
    ZevProperty option = settings.GetProperty(path);
    // A missing option or a null list, which the writer info functions return for queries they do
    // not answer, leaves the settings as they are.
    if (!option.IsValid() || !items)
        return;
    // The list carries no count; a null pointer ends it, so every array passed here needs that
    // last entry.
    for (const char* const* item = items; *item; ++item) {
        // Empty strings are skipped. The test runs again before each insertion, so a second list
        // for the same option adds only what the first did not bring.
        if (**item && !settings.HasEnumItem(option, *item))
            option.AddEnumValue(*item);
    }
}

// ---- ZEV

constexpr const char kZevImportGroup[] = "Import|AdvOptGrp|FileFormat|Zev";
// Unlike the import group, this one sits directly under "Export|AdvOptGrp" and not under its
// FileFormat group, so the two paths differ in more than their root.
constexpr const char kZevExportGroup[] = "Export|AdvOptGrp|Zev";

// clang-format off
constexpr Row kZevImportRows[] = {
    Group(kImportFileFormat, "Zev", "Zev", Y, Y, Y),
    Option(kZevImportGroup, "Current_Take_Name", "KString", "Current Take Name", Text(""), N, N, Y),
    Option(kZevImportGroup, "Model", "Bool", "Model", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Texture", "Bool", "Texture", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Material", "Bool", "Material", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Link", "Bool", "Link", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Shape", "Bool", "Shape", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Gobo", "Bool", "Gobo", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Audio", "Bool", "Audio", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Animation", "Bool", "Animation", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Character", "Bool", "Character", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Global_Settings", "Bool", "Global Settings", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Pivot", "Bool", "Pivot", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Merge_Layer_and_Timewarp", "Bool", "Merge Layer and Timewarp", Bool(false), N, N, Y),
    Option(kZevImportGroup, "Template", "Bool", "Template", Bool(false), N, N, Y),
    Option(kZevImportGroup, "Constraint", "Bool", "Constraint", Bool(true), N, N, Y),
    Option(kZevImportGroup, "ExtractEmbeddedData", "Bool", "ExtractEmbeddedData", Bool(true), N, N, Y),
    Option(kZevImportGroup, "Password_Enable", "Bool", "Password Enable", Bool(false), N, N, Y),
    Option(kZevImportGroup, "Password", "KString", "Password", Text(""), N, N, Y),
    Option(kZevImportGroup, "Model_Count", "Integer", "Model Count", Int(0), N, N, Y),
    Option(kZevImportGroup, "Device_Count", "Integer", "Device Count", Int(0), N, N, Y),
    Option(kZevImportGroup, "Character_Count", "Integer", "Character Count", Int(0), N, N, Y),
    Option(kZevImportGroup, "Actor_Count", "Integer", "Actor Count", Int(0), N, N, Y),
    Option(kZevImportGroup, "Constraint_Count", "Integer", "Constraint Count", Int(0), N, N, Y),
    Option(kZevImportGroup, "Media_Count", "Integer", "Media Count", Int(0), N, N, Y),
    Option(kZevImportGroup, "RelaxedZevCheck", "Bool", "RelaxedZevCheck", Bool(false), N, N, Y),
};

// The default of 0 in the AsciiZev row below is the position of "Binary" here, so reordering the
// items changes what the default selects.
constexpr const char* kZevExportTypes[] = {"Binary", "ASCII", nullptr};

// These two rows go in before the label and description options, which is why they are not part of
// kZevExportRows. ExportFileVersion has no item list in its row; its items are added afterwards
// from the writers.
constexpr Row kZevExportVersionRows[] = {
    Option(kZevExportGroup, "AsciiZev", "Enum", "Type", Int(0), Y, Y, Y, 0, kZevExportTypes),
    Option(kZevExportGroup, "ExportFileVersion", "Dader", "Version", Int(0), Y, Y, Y),
};

// Added last, after the version, label and description options. Each row names kZevExportGroup as
// its parent, so the group has to be in place by then.
constexpr Row kZevExportRows[] = {
    Option(kZevExportGroup, "Model", "Bool", "Model", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Texture", "Bool", "Texture", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Material", "Bool", "Material", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Shape", "Bool", "Shape", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Gobo", "Bool", "Gobo", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Audio", "Bool", "Audio", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Animation", "Bool", "Animation", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Character", "Bool", "Character", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Global_Settings", "Bool", "Global settings", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Pivot", "Bool", "Pivot", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Template", "Bool", "Template", Bool(false), N, N, Y),
    Option(kZevExportGroup, "Constraint", "Bool", "Constraint", Bool(true), N, N, Y),
    Option(kZevExportGroup, "EMBEDDED", "Bool", "Embedded", Bool(false), N, N, Y),
    Option(kZevExportGroup, "Password_Enable", "Bool", "Password Enable", Bool(false), N, N, Y),
    Option(kZevExportGroup, "Password", "KString", "Password", Text(""), N, N, Y),
    Option(kZevExportGroup, "COLLAPSE EXTERNALS", "Bool", "Collapse Externals", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Compress_Arrays", "Bool", "Compress Arrays", Bool(true), N, N, Y),
    Option(kZevExportGroup, "Compress_Level", "Integer", "Compress Level", Int(1), N, N, Y),
    Option(kZevExportGroup, "Compress_Minsize", "Integer", "Compress MinSize", Int(1024), N, N, Y),
    Option(kZevExportGroup, "Embedded_Skipped_Properties", "KString", "Skipped Properties", Text(""), N, N, Y),
};
// clang-format on

// The items of one list of the two ZEV writer plug-ins, ZEV 7 first.
void AddZevWriterLists(ZevIOSettings& settings, const char* path, int query)
{
    // Format index 0 is within the range the info functions accept for version queries; a negative
    // one would yield null and add nothing. The result is a void pointer whose real type depends
    // on the query, so query must be one that answers with a string list: the native-ZEV query
    // points to a bool, and this cast would misread it.
    AddEnumItemsOnce(settings, path, static_cast<const char* const*>(ZevZev7WriterInfo(query, 0)));
    // Starting from an empty option, the seven ZEV 7 items take positions 0 to 6 and the three ZEV
    // 6 items 7 to 9, so "ZEV201000" is item 7. Versions, labels and descriptions line up by
    // position across their three options only while the texts within each list stay distinct,
    // because a repeated text is dropped and shifts those after it.
    AddEnumItemsOnce(settings, path, static_cast<const char* const*>(ZevZev6WriterInfo(query, 0)));
}

// ---- other formats

constexpr uint32_t kHiddenGroupFlag = kZevIOFlagHidden;

// clang-format off
constexpr const char* kDxfDerivations[] = {"By layer", "By entity", "By block", nullptr};

// ObjectDerivation is declared without items; ZevDeclareDxfImportOptions adds them from
// kDxfDerivations, whose first entry, "By layer", is what the default of 0 stands for. The group
// row carries the hidden flag itself.
constexpr Row kDxfImportRows[] = {
    Group("Import|AdvOptGrp", "Dxf", "Dxf", Y, Y, Y, kHiddenGroupFlag),
    Option("Import|AdvOptGrp|Dxf", "WeldVertices", "Bool", "Weld Vertices", Bool(true), Y, Y, Y),
    Option("Import|AdvOptGrp|Dxf", "ObjectDerivation", "Enum", "Object Derivation", Int(0), Y, Y, Y),
    Option("Import|AdvOptGrp|Dxf", "ReferenceNode", "Bool", "Reference Node", Bool(true), Y, Y, Y),
};

// Both DXF groups sit directly under AdvOptGrp, beside FileFormat and not inside it, so their
// options are looked up by a path one level shorter than those of OBJ.
constexpr Row kDxfExportRows[] = {
    Group("Export|AdvOptGrp", "Dxf", "Dxf", Y, Y, Y, kHiddenGroupFlag),
    Option("Export|AdvOptGrp|Dxf", "Deformation", "Bool", "Deformed Models", Bool(true), Y, Y, Y),
    Option("Export|AdvOptGrp|Dxf", "Triangulate", "Bool", "Triangulate", Bool(true), Y, Y, Y),
};

// The option row repeats the group's full path as its parent, so renaming the group means changing
// both rows.
constexpr Row kObjImportRows[] = {
    Group(kImportFileFormat, "Obj", "Obj", Y, Y, Y),
    Option("Import|AdvOptGrp|FileFormat|Obj", "ReferenceNode", "Bool", "Reference Node", Bool(true), Y, Y, Y),
};

// The same group name under the Export root makes a separate set of options: setting a value on
// the import side does not touch this one.
constexpr Row kObjExportRows[] = {
    Group(kExportFileFormat, "Obj", "Obj", Y, Y, Y),
    Option("Export|AdvOptGrp|FileFormat|Obj", "Triangulate", "Bool", "Triangulate", Bool(true), Y, Y, Y),
    Option("Export|AdvOptGrp|FileFormat|Obj", "Deformation", "Bool", "Deformation", Bool(true), Y, Y, Y),
};

// The group path is spelled out again in ZevDeclareColladaExportOptions, which sets the hidden
// flag on it there and not in the group row. Both places have to agree.
constexpr Row kColladaExportRows[] = {
    Group("Export|AdvOptGrp", "Collada", "Collada", Y, Y, Y),
    Option("Export|AdvOptGrp|Collada", "Triangulate", "Bool", "Triangulate", Bool(true), Y, Y, Y),
    Option("Export|AdvOptGrp|Collada", "SingleMatrix", "Bool", "Single Matrix", Bool(true), Y, Y, Y),
    // 0: the scene's own rate.
    Option("Export|AdvOptGrp|Collada", "FrameRate", "Number", "Frame Rate", Double(0.0), Y, Y, Y),
};

// Built from the group's name, "Max_3ds", and not from its label, "3ds Max". If the path and the
// name in the first row drift apart, the option rows name a parent that does not exist.
constexpr const char kThreeDsImportGroup[] = "Import|AdvOptGrp|FileFormat|Max_3ds";
constexpr Row kThreeDsImportRows[] = {
    Group(kImportFileFormat, "Max_3ds", "3ds Max", Y, Y, Y),
    Option(kThreeDsImportGroup, "ReferenceNode", "Bool", "Reference node", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Texture", "Bool", "Texture", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Material", "Bool", "Material", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Animation", "Bool", "Animation", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Mesh", "Bool", "Mesh", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Light", "Bool", "Light", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Camera", "Bool", "Camera", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "AmbientLight", "Bool", "Ambien light", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Rescaling", "Bool", "Rescaling light", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Filter", "Bool", "Filter", Bool(true), Y, Y, Y),
    Option(kThreeDsImportGroup, "Smoothgroup", "Bool", "Smoothgroup", Bool(true), Y, Y, Y),
};

// ---- motion formats

constexpr const char kMotionImportBase[] = "Import|AdvOptGrp|FileFormat|Motion_Base";
// Also the key of the once-only check in ZevDeclareMotionExportBase, so it must keep matching the
// group row that the first table adds.
constexpr const char kMotionExportBase[] = "Export|AdvOptGrp|FileFormat|Motion_Base";

// Shared by all motion import formats, so a change here reaches each of them. The frame rate is a
// fixed 0.0 on this side, which lets it stay in the constexpr table, while the export side takes
// its default from the global time mode at run time.
constexpr Row kMotionImportBaseRows[] = {
    Group(kImportFileFormat, "Motion_Base", "Motion_Base", Y, Y, Y),
    Option(kMotionImportBase, "MotionStart", "Time", "Frame Start", None(), Y, Y, Y),
    Option(kMotionImportBase, "MotionFrameCount", "Integer", "Frame Count", Int(0), Y, Y, Y),
    Option(kMotionImportBase, "MotionFrameRate", "Number", "Frame Rate", Double(0.0), Y, Y, Y),
    Option(kMotionImportBase, "MotionActorPrefix", "Bool", "Actor Prefix", Bool(true), Y, Y, Y),
    Option(kMotionImportBase, "MotionRenameDuplicateNames", "Bool", "Rename Duplicate Names", Bool(true), Y, Y, Y),
    Option(kMotionImportBase, "MotionExactZeroAsOccluded", "Bool", "Exact Zero As Occluded", Bool(true), Y, Y, Y),
    Option(kMotionImportBase, "MotionSetOccludedToLastValidPos", "Bool", "Set Occluded To Last Valid Pos",
           Bool(true), Y, Y, Y),
    Option(kMotionImportBase, "MotionAsOpticalSegments", "Bool", "As Optical Segments", Bool(true), Y, Y, Y),
    Option(kMotionImportBase, "MotionASFSceneOwned", "Bool", "ASF Scene Owned", Bool(true), Y, Y, Y),
};

// The frame rate comes after these rows, from the global time mode.
constexpr Row kMotionExportBaseRows[] = {
    Group(kExportFileFormat, "Motion_Base", "Motion_Base", Y, Y, Y),
    Option(kMotionExportBase, "MotionStart", "Time", "Frame Start", None(), Y, Y, Y),
    Option(kMotionExportBase, "MotionFrameCount", "Integer", "Frame Count", Int(0), Y, Y, Y),
    Option(kMotionExportBase, "MotionFromGlobalPosition", "Bool", "From Global Position", Bool(true), Y, Y, Y),
};
// The rest of the export base group, split off because the frame rate row stands between the two
// tables and needs a value that is not known at compile time. Merging the tables would move that
// row in the declaration order.
constexpr Row kMotionExportBaseRowsAfterRate[] = {
    Option(kMotionExportBase, "MotionGapsAsValidData", "Bool", "Gaps As Valid Data", Bool(false), Y, Y, Y),
    Option(kMotionExportBase, "MotionC3DRealFormat", "Bool", "C3d Real Format", Bool(false), Y, Y, Y),
    Option(kMotionExportBase, "MotionASFSceneOwned", "Bool", "ASF Scene Owned", Bool(true), Y, Y, Y),
};

// The format's own group holds just what the shared Motion_Base group lacks; frame start, count
// and rate are declared there.
constexpr Row kBvhImportRows[] = {
    Group(kImportFileFormat, "Biovision_BVH", "Biovision .bvh", Y, N, Y),
    Option("Import|AdvOptGrp|FileFormat|Biovision_BVH", "MotionCreateReferenceNode", "Bool", "Create Reference Node",
           Bool(true), Y, Y, Y),
};
// Translation defaults to true here, while the Acclaim export option of the same name defaults to
// false. The two live under different groups and do not affect each other.
constexpr Row kBvhExportRows[] = {
    Group(kExportFileFormat, "Biovision_BVH", "Biovision .bvh", Y, N, Y),
    Option("Export|AdvOptGrp|FileFormat|Biovision_BVH", "MotionTranslation", "Bool", "Translation", Bool(true),
           Y, Y, Y),
};

constexpr const char kHtrImportGroup[] = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR";
// The last two options repeat names found in kAcclaimImportRows, but each group holds its own
// copy, so a setting made for HTR does not carry over to ASF or AMC.
constexpr Row kHtrImportRows[] = {
    Group(kImportFileFormat, "MotionAnalysis_HTR", "Motionanalysis .htr", Y, N, Y),
    Option(kHtrImportGroup, "MotionCreateReferenceNode", "Bool", "Create reference node", Bool(true), Y, Y, Y),
    Option(kHtrImportGroup, "MotionBaseTInOffset", "Bool", "Rename Base T in Offset", Bool(true), Y, Y, Y),
    Option(kHtrImportGroup, "MotionBaseRInPrerotation", "Bool", "Rename Base R in Prerotation", Bool(true), Y, Y, Y),
};
// A group without options of its own: the motion options declared for HTR export are those of
// Motion_Base.
constexpr Row kHtrExportRows[] = {
    Group(kExportFileFormat, "MotionAnalysis_HTR", "Motionanalysis .htr", Y, N, Y),
};
// As with HTR export, only the group is added, which still gives the format its place under
// FileFormat.
constexpr Row kTrcImportRows[] = {
    Group(kImportFileFormat, "MotionAnalysis_TRC", "Motionanalysis .trc", Y, N, Y),
};
constexpr Row kTrcExportRows[] = {
    Group(kExportFileFormat, "MotionAnalysis_TRC", "Motionanalysis .trc", Y, N, Y),
};

// The ASF and AMC groups hold the same options in each direction; the
// parent is the group's path.
constexpr Row kAcclaimImportRows[] = {
    Option(nullptr, "MotionCreateReferenceNode", "Bool", "Create reference node", Bool(true), Y, Y, Y),
    Option(nullptr, "MotionDummyNodes", "Bool", "Dummy nodes", Bool(true), Y, Y, Y),
    Option(nullptr, "MotionLimits", "Bool", "Limits", Bool(true), Y, Y, Y),
    Option(nullptr, "MotionBaseTInOffset", "Bool", "Rename Base T in Offset", Bool(true), Y, Y, Y),
    Option(nullptr, "MotionBaseRInPrerotation", "Bool", "Rename Base R in Prerotation", Bool(true), Y, Y, Y),
};
// Translation dofs on every joint only when asked for: without them a
// joint gets them where its translation moves, and no other joint's frames
// carry three zeros.
constexpr Row kAcclaimExportRows[] = {
    Option(nullptr, "MotionTranslation", "Bool", "Translation", Bool(false), Y, Y, Y),
    Option(nullptr, "MotionFrameRateUsed", "Bool", "Frame rate used", Bool(true), Y, Y, Y),
    Option(nullptr, "MotionFrameRange", "Bool", "Frame range", Bool(true), Y, Y, Y),
    Option(nullptr, "MotionWriteDefaultAsBaseTR", "Bool", "Write default as base TR", Bool(false), Y, Y, Y),
};
// clang-format on

template <size_t Count>
void AddAcclaimGroup(ZevIOSettings& settings, const char* parent, const char* name, const char* label,
                     const Row (&options)[Count])
{
    // The group row is built here because parent and name differ from call to call. It has to be
    // added before the options, which are placed under it.
    const Row group[] = {Group(parent, name, label, Y, N, Y)};
    AddRows(settings, group);
    // Takes the place of the null parents in the Acclaim tables. For example,
    // "Import|AdvOptGrp|FileFormat" and "Acclaim_ASF" give
    // "Import|AdvOptGrp|FileFormat|Acclaim_ASF". The string is a local, so its buffer is valid
    // only until this function returns.
    const ZevString path = ZevString(parent) + "|" + name;
    ZevIOOptionRows::AddRowsUnder(settings, path.Buffer(), options, Count);
}

} // namespace

void ZevDeclareZevImportOptions(ZevIOSettings& settings)
{
    // Stops when an earlier run has already added the group, and also when the FileFormat group
    // that would hold it is missing.
    if (HasOption(settings, kZevImportGroup) || !HasOption(settings, kImportFileFormat))
        return;
    AddRows(settings, kZevImportRows);
}

// Works in stages: group, version options, then the label and description lists, then the
// remaining rows. Each enum option is declared before it is filled, since AddEnumItemsOnce passes
// over a path it cannot find.
void ZevDeclareZevExportOptions(ZevIOSettings& settings)
{
    // The group's presence is the mark of an earlier run. Both ZEV writers register this function,
    // so without the check the second one would put all its rows in again.
    if (HasOption(settings, kZevExportGroup))
        return;
    const Row group[] = {Group("Export|AdvOptGrp", "Zev", "ZEV File Format", Y, Y, Y)};
    AddRows(settings, group);
    // Looking the group up again tells whether the call above took effect. It does not when
    // "Export|AdvOptGrp" is missing, and then the rows below would have no parent.
    if (!HasOption(settings, kZevExportGroup))
        return;
    AddRows(settings, kZevExportVersionRows);
    // With this query the option receives the version identifiers, "ZEV201900" first. The default
    // of 0 therefore points at the newest version listed.
    AddZevWriterLists(settings, "Export|AdvOptGrp|Zev|ExportFileVersion", eZevIOInfoVersions);
    // A parallel option holding the readable names of the versions: item 3 of ExportFileVersion is
    // "ZEV201400" and item 3 here is "ZEV 2014/2015". Both are filled by the same helper in the
    // same writer order, which keeps them in step.
    const Row labels[] = {Option(kZevExportGroup, "VersionsUIDader", "Enum", "Labels", Int(0), N, N, Y)};
    AddRows(settings, labels);
    AddZevWriterLists(settings, "Export|AdvOptGrp|Zev|VersionsUIDader", eZevIOInfoVersionLabels);
    // The third parallel list, with one compatibility text per version at the same position.
    const Row descriptions[] = {Option(kZevExportGroup, "VersionsCompDescriptions", "Enum", "Desc", Int(0), N, N, Y)};
    AddRows(settings, descriptions);
    AddZevWriterLists(settings, "Export|AdvOptGrp|Zev|VersionsCompDescriptions", eZevIOInfoCompatibility);
    AddRows(settings, kZevExportRows);
}

void ZevDeclareDxfImportOptions(ZevIOSettings& settings)
{
    // The rows go first because the item list below is attached to ObjectDerivation by path, and
    // that option exists only after this call.
    AddRows(settings, kDxfImportRows);
    AddEnumItemsOnce(settings, "Import|AdvOptGrp|Dxf|ObjectDerivation", kDxfDerivations);
}

void ZevDeclareDxfExportOptions(ZevIOSettings& settings)
{
    AddRows(settings, kDxfExportRows);
}

// No once-only check here, unlike the ZEV and Motion_Base declarations: a single row of the reader
// table names this function, so it is not shared between plug-ins.
void ZevDeclareObjImportOptions(ZevIOSettings& settings)
{
    AddRows(settings, kObjImportRows);
}

void ZevDeclareObjExportOptions(ZevIOSettings& settings)
{
    AddRows(settings, kObjExportRows);
}

void ZevDeclareThreeDsImportOptions(ZevIOSettings& settings)
{
    AddRows(settings, kThreeDsImportRows);
}

void ZevDeclareColladaExportOptions(ZevIOSettings& settings)
{
    // Creates the group that SetOptionFlag then finds by path; with the two calls swapped there
    // would be no group to flag.
    AddRows(settings, kColladaExportRows);
    // Hidden once its options are in.
    settings.SetOptionFlag("Export|AdvOptGrp|Collada", kZevIOFlagHidden, true);
}

// Reached from eight readers: BVH, HTR, TRC, ASF and AMC call it before adding their own group,
// and C3D, AOA and MCD register it directly as their whole declaration.
void ZevDeclareMotionImportBase(ZevIOSettings& settings)
{
    // Whichever motion reader runs first adds the group, and the others return here, so values
    // already set in it are not declared over.
    if (HasOption(settings, kMotionImportBase))
        return;
    AddRows(settings, kMotionImportBaseRows);
}

// The export twin of the import base, added in three steps so that the rate row can be computed
// between two constant tables.
void ZevDeclareMotionExportBase(ZevIOSettings& settings)
{
    if (HasOption(settings, kMotionExportBase))
        return;
    AddRows(settings, kMotionExportBaseRows);
    // The global time mode is read at this moment. If ZevGetFrameRate gives 24, the default
    // becomes 24.0, and a later change of the global mode does not alter the value placed in these
    // settings.
    const Row rate[] = {Option(kMotionExportBase, "MotionFrameRate", "Number", "Frame Rate",
                               Double(ZevGetFrameRate(ZevGetGlobalTimeMode())), Y, Y, Y)};
    AddRows(settings, rate);
    AddRows(settings, kMotionExportBaseRowsAfterRate);
}

void ZevDeclareBvhImportOptions(ZevIOSettings& settings)
{
    // Does nothing when another motion reader has already declared the base, so the motion
    // declarations can run in any order among themselves.
    ZevDeclareMotionImportBase(settings);
    AddRows(settings, kBvhImportRows);
}

void ZevDeclareBvhExportOptions(ZevIOSettings& settings)
{
    // Brings in the frame range and rate options that the BVH group itself does not declare.
    ZevDeclareMotionExportBase(settings);
    AddRows(settings, kBvhExportRows);
}

void ZevDeclareHtrImportOptions(ZevIOSettings& settings)
{
    ZevDeclareMotionImportBase(settings);
    AddRows(settings, kHtrImportRows);
}

void ZevDeclareHtrExportOptions(ZevIOSettings& settings)
{
    // All the motion options of HTR export come from this call; the table after it adds just the
    // empty group.
    ZevDeclareMotionExportBase(settings);
    AddRows(settings, kHtrExportRows);
}

void ZevDeclareTrcImportOptions(ZevIOSettings& settings)
{
    // TRC likewise relies on the base for its options in both directions.
    ZevDeclareMotionImportBase(settings);
    AddRows(settings, kTrcImportRows);
}

void ZevDeclareTrcExportOptions(ZevIOSettings& settings)
{
    ZevDeclareMotionExportBase(settings);
    AddRows(settings, kTrcExportRows);
}

void ZevDeclareAsfImportOptions(ZevIOSettings& settings)
{
    ZevDeclareMotionImportBase(settings);
    // The shared table names no parents, so the helper supplies the path of the ASF group for all
    // five options.
    AddAcclaimGroup(settings, kImportFileFormat, "Acclaim_ASF", "Acclaim .asf", kAcclaimImportRows);
}

void ZevDeclareAsfExportOptions(ZevIOSettings& settings)
{
    ZevDeclareMotionExportBase(settings);
    // Adds the four Acclaim export options under "Export|AdvOptGrp|FileFormat|Acclaim_ASF",
    // separate from the import group of the same name.
    AddAcclaimGroup(settings, kExportFileFormat, "Acclaim_ASF", "Acclaim .asf", kAcclaimExportRows);
}

void ZevDeclareAmcImportOptions(ZevIOSettings& settings)
{
    ZevDeclareMotionImportBase(settings);
    // Uses the same table as ASF import, so a row added or a default changed there applies to both
    // formats, yet each group keeps its own values.
    AddAcclaimGroup(settings, kImportFileFormat, "Acclaim_AMC", "Acclaim .amc", kAcclaimImportRows);
}

void ZevDeclareAmcExportOptions(ZevIOSettings& settings)
{
    ZevDeclareMotionExportBase(settings);
    // Shares its table with ASF export in the same way. An option meant for AMC alone would need a
    // table of its own.
    AddAcclaimGroup(settings, kExportFileFormat, "Acclaim_AMC", "Acclaim .amc", kAcclaimExportRows);
}
