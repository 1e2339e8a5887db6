/*
 * Registers the built-in readers and writers with the IO plug-in registry. Two constexpr tables
 * describe the formats, and templates indexed by row number turn a row into the plain create and
 * info callbacks the registry takes. ZEV files are handled apart: the reader class is chosen by
 * probing the source with three generations of reader, and two writer classes each offer binary,
 * ASCII and encrypted output. Writers, and readers made from a table row, are handed the settings
 * of their exporter or importer before they are returned.
 */
#include "scene/io/zev_builtin_io_plugins.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// ---- readers

struct BuiltInReaderRow {
    // One extension and a closing null. The array itself is returned as the answer to the
    // extensions query, so the null must stay.
    const char* extensions[2];
    // Matches extensions by position and ends with a null in the same way.
    const char* descriptions[2];
    ZevReaderClass readerClass;
    // Handed to the reader through its creation data. It tells apart formats that share a class:
    // AOA passes 0 and MCD passes 1 to the same reader.
    int variant;
    // Null for formats that declare no import options: DAE, ABC and ZIP.
    ZevIOSettingsFillCallback fill;
    // True for the ZEV row alone; it decides the answer to the native-ZEV query.
    bool native;
};

// A row's position is its template argument and its place in the registration order. ZEV has to
// stay at row 0, because that row is registered with the version-probing callback while the others
// use the generic one.
constexpr BuiltInReaderRow kBuiltInReaders[] = {
    {{"zev", nullptr}, {"ZEV (*.zev)", nullptr}, eZev7FileReader, 0, &ZevDeclareZevImportOptions, true},
    {{"dxf", nullptr}, {"AutoCAD DXF (*.dxf)", nullptr}, eDxfFileReader, 0, &ZevDeclareDxfImportOptions, false},
    {{"obj", nullptr}, {"Dader OBJ (*.obj)", nullptr}, eObjFileReader, 0, &ZevDeclareObjImportOptions, false},
    {{"3ds", nullptr}, {"3D Studio 3DS (*.3ds)", nullptr}, eThreeDsFileReader, 0, &ZevDeclareThreeDsImportOptions,
     false},
    {{"dae", nullptr}, {"Collada DAE (*.dae)", nullptr}, eColladaFileReader, 0, nullptr, false},
    {{"abc", nullptr}, {"Alembic ABC (*.abc)", nullptr}, eAbcFileReader, 0, nullptr, false},
    {{"bvh", nullptr}, {"Biovision BVH (*.bvh)", nullptr}, eBvhFileReader, 0, &ZevDeclareBvhImportOptions, false},
    {{"htr", nullptr}, {"Motion Analysis HTR (*.htr)", nullptr}, eHtrFileReader, 0, &ZevDeclareHtrImportOptions,
     false},
    {{"trc", nullptr}, {"Motion Analysis TRC (*.trc)", nullptr}, eTrcFileReader, 0, &ZevDeclareTrcImportOptions,
     false},
    {{"asf", nullptr}, {"Acclaim ASF (*.asf)", nullptr}, eAsfFileReader, 0, &ZevDeclareAsfImportOptions, false},
    {{"amc", nullptr}, {"Acclaim AMC (*.amc)", nullptr}, eAmcFileReader, 0, &ZevDeclareAmcImportOptions, false},
    {{"c3d", nullptr}, {"Vicon C3D (*.c3d)", nullptr}, eC3dFileReader, 0, &ZevDeclareMotionImportBase, false},
    {{"aoa", nullptr}, {"Adaptive Optics AOA (*.aoa)", nullptr}, eMcdAoaFileReader, 0, &ZevDeclareMotionImportBase,
     false},
    {{"mcd", nullptr}, {"Superfluo MCD (*.mcd)", nullptr}, eMcdAoaFileReader, 1, &ZevDeclareMotionImportBase,
     false},
    {{"zip", nullptr}, {"(*.zip)", nullptr}, eZipContainerReader, 0, nullptr, false},
};
// Sets the length of the index sequence used at registration, so a new row is picked up there, but
// the static_assert on the count has to be raised with it.
constexpr int kBuiltInReaderCount = static_cast<int>(sizeof(kBuiltInReaders) / sizeof(kBuiltInReaders[0]));

// The texts of the native-ZEV query answer.
const bool kBuiltInNativeZev = true;

// The info callback receives a query and a format index but no row, so the row is fixed at compile
// time and each table entry gets its own function.
template <int Row>
void* BuiltInReaderInfo(int query, int formatIndex)
{
    const BuiltInReaderRow& row = kBuiltInReaders[Row];
    switch (query) {
    // The cast only fits the void pointer result. The tables are constexpr, so callers must not
    // write through it.
    case eZevIOInfoExtensions: return const_cast<const char**>(row.extensions);
    case eZevIOInfoDescriptions: return const_cast<const char**>(row.descriptions);
    case eZevIOInfoIsNativeZev:
        // Yes is a pointer to a true flag and no is null, so a caller can test the pointer. A
        // negative format index also gets null.
        return row.native && formatIndex >= 0 ? const_cast<bool*>(&kBuiltInNativeZev) : nullptr;
    default: return nullptr;
    }
}

// The common body behind the per-row create callbacks. The new reader reports into the importer's
// own status; a class that cannot be made gives null, which is passed on unchanged.
ZevFileReader* CreateBuiltInReaderOfRow(const BuiltInReaderRow& row, ZevManager& manager, ZevImporter& importer,
                                        int id)
{
    const ZevReaderCreation creation{manager, importer, id, importer.GetStatus(), row.variant};
    ZevFileReader* reader = ZevCreateReaderOfClass(row.readerClass, creation);
    if (reader)
        reader->SetIOSettings(importer.GetIOSettings());
    return reader;
}

// The unnamed argument goes unused, since a table row describes one format and there is nothing to
// choose between.
template <int Row>
ZevFileReader* BuiltInReaderCreate(ZevManager& manager, ZevImporter& importer, int, int id)
{
    return CreateBuiltInReaderOfRow(kBuiltInReaders[Row], manager, importer, id);
}

// A null create callback selects the generic one for the row; only ZEV passes its own.
template <int Row>
void RegisterBuiltInReader(ZevIOPluginRegistry& registry, ZevReaderCreateCallback create)
{
    // Both variables are there because RegisterReader takes them as arguments; their values are
    // not used afterwards.
    int firstId = -1;
    int count = 0;
    registry.RegisterReader(create ? create : &BuiltInReaderCreate<Row>, &BuiltInReaderInfo<Row>, firstId, count,
                            kBuiltInReaders[Row].fill, false);
}

// The sequence starts at 0 but row 0 is already registered, hence the shift by one: with fifteen
// readers it runs from 0 to 13 and covers rows 1 to 14. The comma fold registers them in table
// order.
template <int... Rows>
void RegisterOtherBuiltInReaders(ZevIOPluginRegistry& registry, std::integer_sequence<int, Rows...>)
{
    (RegisterBuiltInReader<Rows + 1>(registry, nullptr), ...);
}

// ---- writers

constexpr const char* kZev7Versions[] = {"ZEV201900", "ZEV201800", "ZEV201600", "ZEV201400",
                                         "ZEV201300", "ZEV201200", "ZEV201100", nullptr};
// Item i is the label of item i in kZev7Versions, so index 2 pairs "ZEV201600" with "ZEV
// 2016/2017". A version added to one list needs an entry at the same place in the other two.
constexpr const char* kZev7VersionLabels[] = {"ZEV 2019", "ZEV 2018", "ZEV 2016/2017", "ZEV 2014/2015",
                                              "ZEV 2013", "ZEV 2012", "ZEV 2011",      nullptr};
constexpr const char* kZev7Compatibility[] = {
    "Compatible with Raviziru 2019 applications/ZEV plug-ins",
    "Compatible with Raviziru 2018 applications/ZEV plug-ins",
    "Compatible with Raviziru 2016/2017 applications/ZEV plug-ins",
    "Compatible with Raviziru 2014/2015 applications/ZEV plug-ins",
    "Compatible with Raviziru 2013 applications/ZEV plug-ins",
    "Compatible with Raviziru 2012 applications/ZEV plug-ins",
    "Compatible with Raviziru 2011 applications/ZEV plug-ins",
    nullptr,
};
// These follow the ZEV 7 items when the export options merge both writers' lists, so the
// newest-first order continues across the two arrays.
constexpr const char* kZev6Versions[] = {"ZEV201000", "ZEV200900", "ZEV200611", nullptr};
constexpr const char* kZev6VersionLabels[] = {"ZEV 2010", "ZEV 2009", "ZEV 2006", nullptr};
constexpr const char* kZev6Compatibility[] = {
    "Compatible with Raviziru 2010 applications/ZEV plug-ins and Raviziru Motion 2009",
    "Compatible with Raviziru 2009 applications/ZEV plug-ins",
    "Compatible with Raviziru 2006 ZEV plug-ins and Raviziru Motion 7.5, 7.0 and 6.0",
    nullptr,
};

// One entry per output format. The three share an extension, so only the sub-format index tells
// them apart.
constexpr const char* kZevWriterExtensions[] = {"zev", "zev", "zev", nullptr};
// The order, binary, ASCII, encrypted, is that of kZevWriterFileModes: the position of a
// description is the sub-format that the create callback receives.
constexpr const char* kZev7WriterDescriptions[] = {"ZEV binary (*.zev)", "ZEV ascii (*.zev)",
                                                   "ZEV encrypted (*.zev)", nullptr};
constexpr const char* kZev6WriterDescriptions[] = {"ZEV 6.0 binary (*.zev)", "ZEV 6.0 ascii (*.zev)",
                                                   "ZEV 6.0 encrypted (*.zev)", nullptr};
// Has to equal the number of entries before the null in the extension and description lists, as it
// bounds the sub-format index.
constexpr int kZevWriterFormatCount = 3;
// File modes of the binary, ASCII and encrypted formats.
constexpr int kZevWriterFileModes[kZevWriterFormatCount] = {1, 0, 2};

// Answers for both ZEV writers, which differ only in the lists they pass in. The type behind the
// returned pointer depends on the query: a null-terminated string list, or a bool for the
// native-ZEV query.
void* ZevWriterInfo(int query, int formatIndex, const char* const* descriptions, const char* const* versions,
                    const char* const* compatibility, const char* const* labels)
{
    // Extensions and descriptions cover all formats at once and ignore the index. The other
    // answers are given for an index from 0 to 2 and are null outside it.
    const bool knownFormat = formatIndex >= 0 && formatIndex < kZevWriterFormatCount;
    switch (query) {
    case eZevIOInfoExtensions: return const_cast<const char**>(kZevWriterExtensions);
    case eZevIOInfoDescriptions: return const_cast<const char**>(descriptions);
    case eZevIOInfoVersions: return knownFormat ? const_cast<const char**>(versions) : nullptr;
    case eZevIOInfoCompatibility: return knownFormat ? const_cast<const char**>(compatibility) : nullptr;
    case eZevIOInfoVersionLabels: return knownFormat ? const_cast<const char**>(labels) : nullptr;
    case eZevIOInfoIsNativeZev: return knownFormat ? const_cast<bool*>(&kBuiltInNativeZev) : nullptr;
    default: return nullptr;
    }
}

// Used by the ZEV and the table-driven writers alike. Here variant is either a ZEV file mode or
// the variant of a table row, and a null writer is returned without settings being applied.
ZevFileWriter* CreateBuiltInWriter(ZevWriterClass writerClass, int variant, ZevManager& manager,
                                   ZevExporter& exporter, int id)
{
    const ZevWriterCreation creation{manager, exporter, id, exporter.GetStatus(), variant};
    ZevFileWriter* writer = ZevCreateWriterOfClass(writerClass, creation);
    if (writer)
        writer->SetIOSettings(exporter.GetIOSettings());
    return writer;
}

template <ZevWriterClass Class>
ZevFileWriter* ZevWriterCreate(ZevManager& manager, ZevExporter& exporter, int subFormat, int id)
{
    // Keeps the index within kZevWriterFileModes, which is read just below.
    if (subFormat < 0 || subFormat >= kZevWriterFormatCount)
        return nullptr;
    // The sub-format is a position, not the mode itself: 0 (binary) becomes mode 1, 1 (ASCII)
    // becomes mode 0, and 2 (encrypted) stays 2.
    return CreateBuiltInWriter(Class, kZevWriterFileModes[subFormat], manager, exporter, id);
}

// The writer counterpart of BuiltInReaderRow. It has no native flag because the ZEV writers are
// not in this table.
struct BuiltInWriterRow {
    const char* extensions[2];
    const char* descriptions[2];
    ZevWriterClass writerClass;
    // Separates AOA (0) from MCD (1), which share one writer class; the other rows pass 0.
    int variant;
    ZevIOSettingsFillCallback fill;
};

// The ZEV writers are left out since each has three sub-formats, and a row here holds one. C3D,
// AOA and MCD have no export group of their own and declare just the shared motion base.
constexpr BuiltInWriterRow kOtherBuiltInWriters[] = {
    {{"dxf", nullptr}, {"AutoCAD DXF (*.dxf)", nullptr}, eDxfFileWriter, 0, &ZevDeclareDxfExportOptions},
    {{"obj", nullptr}, {"Dader OBJ (*.obj)", nullptr}, eObjFileWriter, 0, &ZevDeclareObjExportOptions},
    {{"dae", nullptr}, {"Collada DAE (*.dae)", nullptr}, eColladaFileWriter, 0, &ZevDeclareColladaExportOptions},
    {{"bvh", nullptr}, {"Biovision BVH (*.bvh)", nullptr}, eBvhFileWriter, 0, &ZevDeclareBvhExportOptions},
    {{"htr", nullptr}, {"Motion Analysis HTR (*.htr)", nullptr}, eHtrFileWriter, 0, &ZevDeclareHtrExportOptions},
    {{"trc", nullptr}, {"Motion Analysis TRC (*.trc)", nullptr}, eTrcFileWriter, 0, &ZevDeclareTrcExportOptions},
    {{"asf", nullptr}, {"Acclaim ASF (*.asf)", nullptr}, eAsfFileWriter, 0, &ZevDeclareAsfExportOptions},
    {{"amc", nullptr}, {"Acclaim AMC (*.amc)", nullptr}, eAmcFileWriter, 0, &ZevDeclareAmcExportOptions},
    {{"c3d", nullptr}, {"Vicon C3D (*.c3d)", nullptr}, eC3dFileWriter, 0, &ZevDeclareMotionExportBase},
    {{"aoa", nullptr}, {"Adaptive Optics AOA (*.aoa)", nullptr}, eMcdAoaFileWriter, 0, &ZevDeclareMotionExportBase},
    {{"mcd", nullptr}, {"Superfluo MCD (*.mcd)", nullptr}, eMcdAoaFileWriter, 1, &ZevDeclareMotionExportBase},
};
constexpr int kOtherBuiltInWriterCount =
    static_cast<int>(sizeof(kOtherBuiltInWriters) / sizeof(kOtherBuiltInWriters[0]));

// Answers for extensions and descriptions; the version and native-ZEV queries fall to the default
// and get null.
template <int Row>
void* OtherBuiltInWriterInfo(int query, int)
{
    const BuiltInWriterRow& row = kOtherBuiltInWriters[Row];
    switch (query) {
    case eZevIOInfoExtensions: return const_cast<const char**>(row.extensions);
    case eZevIOInfoDescriptions: return const_cast<const char**>(row.descriptions);
    default: return nullptr;
    }
}

template <int Row>
ZevFileWriter* OtherBuiltInWriterCreate(ZevManager& manager, ZevExporter& exporter, int, int id)
{
    const BuiltInWriterRow& row = kOtherBuiltInWriters[Row];
    return CreateBuiltInWriter(row.writerClass, row.variant, manager, exporter, id);
}

// Unlike the reader version there is no shift, as row 0 is an ordinary format here. The fold makes
// one RegisterWriter call per row, in table order.
template <int... Rows>
void RegisterOtherBuiltInWriters(ZevIOPluginRegistry& registry, std::integer_sequence<int, Rows...>)
{
    int firstId = -1;
    int count = 0;
    (registry.RegisterWriter(&OtherBuiltInWriterCreate<Rows>, &OtherBuiltInWriterInfo<Rows>, firstId, count,
                             kOtherBuiltInWriters[Rows].fill, false),
     ...);
}

// ---- the ZEV reader factory

// One probe: a reader of the class opened on the importer's source; its
// major version, or -1 when it could not be made or opened.
int ProbeZevMajorVersion(ZevReaderClass readerClass, ZevManager& manager, ZevImporter& importer, int id)
{
    // The probe shares the importer's status, so what goes wrong while opening can be read there
    // after this function returns.
    const ZevReaderCreation creation{manager, importer, id, importer.GetStatus(), 0};
    ZevFileReader* probe = ZevCreateReaderOfClass(readerClass, creation);
    if (!probe)
        return -1;
    // The source is taken in a fixed order: the file name if there is one, then an open file, then
    // the stream. The local string also keeps the buffer alive during the open call.
    const ZevString fileName = importer.GetFileName();
    bool opened = false;
    if (!fileName.IsEmpty())
        opened = probe->FileOpen(fileName.Buffer());
    else if (importer.GetFile())
        opened = probe->FileOpen(importer.GetFile());
    else
        opened = probe->FileOpen(importer.GetStream(), importer.GetStreamData());
    // Stays -1 unless the open succeeds, so callers can tell failure from any real major version
    // by its sign.
    int major = -1;
    if (opened) {
        int minor = 0;
        int revision = 0;
        probe->GetVersion(major, minor, revision);
        // Each probe opens the same source anew, so this one lets go of it before the next begins.
        probe->FileClose();
    }
    // The probe exists only to read the version. The reader handed to the importer is created
    // separately and has not been opened yet.
    delete probe;
    return major;
}

// Compared as a prefix: sizeof counts the closing null, so 18 - 1 = 17 characters are checked, and
// any detail following them in the error text is ignored.
constexpr char kCorruptedStart[] = "File is corrupted";

// Tries the three reader classes from oldest to newest and returns a new reader of the first that
// fits. If none does, it falls back on the version the header gave, then on a reported damage, and
// at last on null. Take a header that says 7 in a file the ZEV 7 reader cannot open: the first
// probe gives 7, the next two do not match, and the ZEV 7 reader is returned so that its own open
// reports the error.
ZevFileReader* ChooseZevReaderByVersion(ZevManager& manager, ZevImporter& importer, int id)
{
    const ZevReaderCreation creation{manager, importer, id, importer.GetStatus(), 0};
    // The first probe that found a ZEV file it could not read for damage
    // (its header extension, say): that reader's own open names the place
    // rather than "Unexpected file type". The field file says so with code
    // 7 and "File is corrupted"; a file of another kind gets neither.
    int damagedClass = -1;
    const auto probe = [&](ZevReaderClass readerClass) {
        // Without this, an error left by an earlier probe could be taken for the result of the
        // current one.
        importer.GetStatus().Clear();
        const int major = ProbeZevMajorVersion(readerClass, manager, importer, id);
        const ZevStatus& said = importer.GetStatus();
        // Only the first damaged result is kept, and only for a probe that failed. Both the code
        // and the text must match, as the code alone would not single out damage.
        if (major < 0 && damagedClass < 0 && said.GetCode() == ZevStatus::kInvalidFile &&
            std::strncmp(said.GetErrorText(), kCorruptedStart, sizeof(kCorruptedStart) - 1) == 0)
            damagedClass = readerClass;
        return major;
    };
    const int zev5Major = probe(eZev5SceneReader);
    // A major from 0 to 5 belongs to this reader. It can also open the header of a newer file, so
    // 6 and above go on to the later probes.
    if (zev5Major >= 0 && zev5Major < 6)
        return ZevCreateReaderOfClass(eZev5SceneReader, creation);
    // The major must be exactly 6; a file that opens but reports another version is not accepted
    // here.
    if (probe(eZev6FileReader) == 6)
        return ZevCreateReaderOfClass(eZev6FileReader, creation);
    if (probe(eZev7FileReader) == 7)
        return ZevCreateReaderOfClass(eZev7FileReader, creation);
    // The header (all the first probe reads) names a version whose reader
    // could not open the file: the file is damaged, cut short say, and that
    // reader's own open says so rather than "Unexpected file type".
    if (zev5Major == 6 || zev5Major == 7)
        return ZevCreateReaderOfClass(zev5Major == 6 ? eZev6FileReader : eZev7FileReader, creation);
    // Reached when the first probe gave no major of 6 or 7 to go by. The class was stored as an
    // int so that -1 could mean none.
    if (damagedClass >= 0)
        return ZevCreateReaderOfClass(static_cast<ZevReaderClass>(damagedClass), creation);
    // A file that no probe recognises or calls damaged ends here, as does one that opens with an
    // unsupported major such as 8.
    return nullptr;
}

} // namespace

ZevFileReader* ZevCreateZevReaderByVersion(ZevManager& manager, ZevImporter& importer, int, int id)
{
    // With no name, file or stream there is nothing to probe, so the ZEV 7 reader is returned
    // directly.
    if (importer.GetFileName().IsEmpty() && !importer.GetFile() && !importer.GetStream()) {
        const ZevReaderCreation creation{manager, importer, id, importer.GetStatus(), 0};
        return ZevCreateReaderOfClass(eZev7FileReader, creation);
    }
    // A probe that fails reports into the importer's status; the choice,
    // not the probes, decides what the importer reports.
    const ZevStatus before = importer.GetStatus();
    ZevFileReader* reader = ChooseZevReaderByVersion(manager, importer, id);
    // This also undoes the clearing done before each probe, so an error the importer held
    // beforehand is still there.
    importer.GetStatus() = before;
    return reader;
}

// Has external linkage because the export option declarations call it directly to fill their
// version lists, besides its use as a registry callback.
void* ZevZev7WriterInfo(int query, int formatIndex)
{
    return ZevWriterInfo(query, formatIndex, kZev7WriterDescriptions, kZev7Versions, kZev7Compatibility,
                         kZev7VersionLabels);
}

void* ZevZev6WriterInfo(int query, int formatIndex)
{
    return ZevWriterInfo(query, formatIndex, kZev6WriterDescriptions, kZev6Versions, kZev6Compatibility,
                         kZev6VersionLabels);
}

// Registers the readers first, then the two ZEV writers, then the other writers.
void ZevRegisterBuiltInIOPlugins(ZevIOPluginRegistry& registry)
{
    static_assert(kBuiltInReaderCount == 15, "fifteen built-in readers");
    static_assert(kOtherBuiltInWriterCount == 11, "six ZEV and eleven other built-in writers");
    // Row 0 supplies the info and option callbacks, while creation goes through the version
    // probing.
    RegisterBuiltInReader<0>(registry, &ZevCreateZevReaderByVersion);
    RegisterOtherBuiltInReaders(registry, std::make_integer_sequence<int, kBuiltInReaderCount - 1>());

    int firstId = -1;
    int count = 0;
    // ZEV 7 goes in ahead of ZEV 6, the same order the version lists use. Both name the same
    // option function, whose group check makes the later runs add nothing.
    registry.RegisterWriter(&ZevWriterCreate<eZev7FileWriter>, &ZevZev7WriterInfo, firstId, count,
                            &ZevDeclareZevExportOptions, false);
    registry.RegisterWriter(&ZevWriterCreate<eZev6FileWriter>, &ZevZev6WriterInfo, firstId, count,
                            &ZevDeclareZevExportOptions, false);
    RegisterOtherBuiltInWriters(registry, std::make_integer_sequence<int, kOtherBuiltInWriterCount>());
}
