/*
 * Checks the table of built-in reader and writer formats, and the factory that picks a ZEV reader
 * from the version in the file. The tests go in by format id through the registry, through an
 * importer or exporter, or straight to the writer info functions. Stub readers and writers note
 * what was made in gStubFormats, which the tests read back afterwards. The two aliases name one
 * fixture class, so the tests share its set-up but are reported as two suites.
 */
#include "io_format_stubs.h"

#include "scene/io/zev_builtin_io_plugins.h"

#include <string>
#include <vector>

namespace {

using BuiltInPlugins = StubFormatWorld;
using ZevReaderFactory = StubFormatWorld;

// Copies a null-terminated list. A null list and an empty one both give an empty vector, so a test
// that must tell them apart compares the pointer itself.
std::vector<std::string> TextsOfList(const char* const* list)
{
    std::vector<std::string> texts;
    for (; list && *list; ++list)
        texts.push_back(*list);
    return texts;
}

TEST_F(BuiltInPlugins, IdsExtensionsAndDescriptionsFollowTheTables)
{
    const ZevIOPluginRegistry& registry = Registry();
    ASSERT_EQ(registry.GetReaderFormatCount(), 15);
    ASSERT_EQ(registry.GetWriterFormatCount(), 17);
    EXPECT_EQ(registry.GetNativeReaderFormat(), 0);
    EXPECT_EQ(registry.GetNativeWriterFormat(), 0);

    // The position in this list is the format id. Inserting a format in the middle would renumber
    // those after it, and with them the ids used by the other tests.
    const std::vector<std::string> readerExtensions = {"zev", "dxf", "obj", "3ds", "dae", "abc", "bvh", "htr",
                                                       "trc", "asf", "amc", "c3d", "aoa", "mcd", "zip"};
    for (int id = 0; id < 15; ++id) {
        EXPECT_EQ(registry.GetReaderFormatExtension(id), readerExtensions[id]) << id;
        EXPECT_TRUE(registry.IsBuiltInReader(id)) << id;
        // Among the readers only id 0 is native, because one entry serves all ZEV versions; the
        // factory tests below cover the choice between them.
        EXPECT_EQ(registry.IsNativeZevReader(id), id == 0) << id;
    }
    EXPECT_STREQ(registry.GetReaderFormatDescription(2), "Dader OBJ (*.obj)");
    EXPECT_STREQ(registry.GetReaderFormatDescription(14), "(*.zip)");
    for (int id = 0; id < 17; ++id) {
        EXPECT_TRUE(registry.IsBuiltInWriter(id)) << id;
        // Ids 0 to 5 are ZEV writers: 0 to 2 carry the ZEV 7 version list and 3 to 5 the ZEV 6
        // list. Id 6 is the first writer of another format.
        EXPECT_EQ(registry.IsNativeZevWriter(id), id <= 5) << id;
    }
    EXPECT_STREQ(registry.GetWriterFormatDescription(0), "ZEV binary (*.zev)");
    EXPECT_STREQ(registry.GetWriterFormatDescription(16), "Superfluo MCD (*.mcd)");

    // Writers 0 and 4 both describe *.zev files, and the search by extension gives 0. To reach 4
    // the search must go by description.
    EXPECT_EQ(registry.FindWriterIdByExtension("zev"), 0);
    EXPECT_EQ(registry.FindWriterIdByDescription("ZEV 6.0 ascii (*.zev)"), 4);
    int id = -1;
    EXPECT_TRUE(registry.DetectReaderFileFormat("bundle.zip", id));
    EXPECT_EQ(id, 14);
    EXPECT_TRUE(registry.DetectReaderFileFormat("room.3ds", id));
    EXPECT_EQ(id, 3);
    // These extensions belong to readers 3, 5 and 14 but to no writer, so a name that can be
    // detected for reading is refused for writing.
    EXPECT_FALSE(registry.DetectWriterFileFormat("room.3ds", id));
    EXPECT_FALSE(registry.DetectWriterFileFormat("scene.abc", id));
    EXPECT_FALSE(registry.DetectWriterFileFormat("bundle.zip", id));
}

TEST_F(BuiltInPlugins, ZevWritersListTheirVersionsAndOthersNone)
{
    const ZevIOPluginRegistry& registry = Registry();
    const std::vector<std::string> zev7 = {"ZEV201900", "ZEV201800", "ZEV201600", "ZEV201400",
                                           "ZEV201300", "ZEV201200", "ZEV201100"};
    const std::vector<std::string> zev6 = {"ZEV201000", "ZEV200900", "ZEV200611"};
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(TextsOfList(registry.GetWriterVersions(id)), zev7) << id;
    for (int id = 3; id < 6; ++id)
        EXPECT_EQ(TextsOfList(registry.GetWriterVersions(id)), zev6) << id;
    // Compared as a pointer: a format without versions gives no list at all, which TextsOfList
    // would show as an empty one.
    EXPECT_EQ(registry.GetWriterVersions(6), nullptr);

    // The info functions return an untyped pointer whose real type depends on the query, hence the
    // casts. The second argument is the sub-format within the family, so 1 here is the middle one
    // of the three ZEV 6 writers, not registry id 1.
    EXPECT_EQ(TextsOfList(static_cast<const char* const*>(ZevZev6WriterInfo(eZevIOInfoVersionLabels, 1))),
              (std::vector<std::string>{"ZEV 2010", "ZEV 2009", "ZEV 2006"}));
    EXPECT_STREQ(static_cast<const char* const*>(ZevZev7WriterInfo(eZevIOInfoCompatibility, 2))[0],
                 "Compatible with Raviziru 2019 applications/ZEV plug-ins");
    // Sub-formats run from 0 to 2, so 3 is the first one out of range. It gives null, as does the
    // unknown query 99 below.
    EXPECT_EQ(ZevZev7WriterInfo(eZevIOInfoVersions, 3), nullptr);
    EXPECT_EQ(ZevZev7WriterInfo(99, 0), nullptr);
}

TEST_F(BuiltInPlugins, ZevWriterSubFormatsSelectBinaryAsciiAndEncryptedModes)
{
    ZevExporter* exporter = ZevExporter::Create(manager, "");
    ASSERT_NE(exporter, nullptr);
    // Indexed by writer id. Binary makes mode 1, ASCII 0 and encrypted 2, so the mode is not
    // simply the sub-format number.
    const int expectedModes[] = {1, 0, 2};
    for (int id = 0; id < 3; ++id) {
        // Reset to a value that is not among the expected modes, so that the mode left by the
        // previous writer cannot satisfy the check.
        gStubFormats.fileModeMade = -1;
        ZevFileWriter* writer = Registry().CreateWriter(*manager, *exporter, id);
        ASSERT_NE(writer, nullptr) << id;
        EXPECT_EQ(gStubFormats.fileModeMade, expectedModes[id]) << id;
        EXPECT_EQ(writer->GetIOSettings(), exporter->GetIOSettings());
        // The registry hands the writer over to the caller, so each pass deletes its own.
        delete writer;
    }
    // The ZEV 6 slot is empty here: its formats create nothing.
    EXPECT_EQ(Registry().CreateWriter(*manager, *exporter, 4), nullptr);
    exporter->Destroy();
}

TEST_F(BuiltInPlugins, AnEmptySlotCreatesNoReader)
{
    ZevImporter* importer = ZevImporter::Create(manager, "");
    // The text is that of a ZEV file but the name ends in .dxf. With -1 as the format the importer
    // settles on 1, the dxf reader, so the extension decided and not the contents.
    const std::string path = StubFile("drawing.dxf", "STUBZEV 7000");
    EXPECT_FALSE(importer->Initialize(path.c_str(), -1, nullptr));
    // The detected format stays readable although no reader could be made for it.
    EXPECT_EQ(importer->GetFileFormat(), 1);
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "Unexpected file type");
    importer->Destroy();
}

// ---- the ZEV reader factory

enum class StubSource { Name, File, Stream };

// Initialises the importer on the text through the given source; the class
// of the reader chosen, or -1 when none was.
int ReaderClassChosen(ZevImporter& importer, StubSource source, const std::string& path, StubMemoryStream& stream)
{
    bool opened = false;
    switch (source) {
    case StubSource::Name: opened = importer.Initialize(path.c_str(), 0, nullptr); break;
    case StubSource::File: {
        auto* file = new ZevFile();
        EXPECT_TRUE(file->Open(path.c_str(), ZevFile::eRead));
        opened = importer.InitializeFromFile(file, nullptr);
        break;
    }
    case StubSource::Stream: opened = importer.InitializeFromStream(&stream, nullptr, 0, nullptr); break;
    }
    // The cast gives null both when there is no reader and when the reader is not a stub, and the
    // check below then requires that the initialisation failed too.
    const auto* reader = dynamic_cast<const StubVersionReader*>(importer.GetReader());
    EXPECT_EQ(opened, reader != nullptr);
    return reader ? reader->ReaderClass() : -1;
}

TEST_F(ZevReaderFactory, TheFileVersionPicksTheReaderFromEverySource)
{
    // One version for each older reader and two for ZEV 7, which takes both. No reader accepts
    // 8000, so -1 is expected there.
    const struct {
        int version;
        int readerClass;
    } cases[] = {
        {5800, eZev5SceneReader}, {6100, eZev6FileReader}, {7400, eZev7FileReader},
        {7500, eZev7FileReader},  {8000, -1},
    };
    // One importer serves every case, so each initialisation must replace the reader of the one
    // before. The 8000 case comes after 7500 and would find a ZEV 7 reader if a failed attempt
    // left the old one in place.
    ZevImporter* importer = ZevImporter::Create(manager, "");
    for (const auto& c : cases) {
        const std::string text = "STUBZEV " + std::to_string(c.version);
        const std::string path = StubFile("v" + std::to_string(c.version) + ".zev", text);
        for (StubSource source : {StubSource::Name, StubSource::File, StubSource::Stream}) {
            // Made anew for each source, so reading starts at the beginning of the text.
            StubMemoryStream stream(text);
            EXPECT_EQ(ReaderClassChosen(*importer, source, path, stream), c.readerClass)
                << c.version << " source " << static_cast<int>(source);
            if (c.readerClass < 0) {
                EXPECT_EQ(importer->GetStatus().GetCode(), 1);
                EXPECT_STREQ(importer->GetStatus().GetErrorText(), "Unexpected file type");
            }
        }
    }
    importer->Destroy();
}

TEST_F(ZevReaderFactory, WithoutAnySourceItMakesAZev7Reader)
{
    ZevImporter* importer = ZevImporter::Create(manager, "");
    // The importer was never initialised, so there is no version to read and the factory falls
    // back to its default.
    ZevFileReader* reader = ZevCreateZevReaderByVersion(*manager, *importer, 0, 0);
    const auto* stub = dynamic_cast<const StubVersionReader*>(reader);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->ReaderClass(), eZev7FileReader);
    // A single entry: with nothing to probe, the default reader is made at once.
    EXPECT_EQ(gStubFormats.readersMade, std::vector<int>{eZev7FileReader});
    delete reader;
    importer->Destroy();
}

// With version 7500 the ZEV 5 probe is made to fail before the ZEV 7 reader is chosen. Its error
// must be cleared, or a successful Initialize would end with the status of a rejected probe.
TEST_F(ZevReaderFactory, AProbeThatFailedLeavesNoErrorBehind)
{
    gStubFormats.zev5RefusesNewer = true;
    ZevImporter* importer = ZevImporter::Create(manager, "");
    const std::string path = StubFile("new.zev", "STUBZEV 7500");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    EXPECT_EQ(importer->GetStatus().GetCode(), 0);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "");
    // Three probes, then the chosen reader.
    EXPECT_EQ(gStubFormats.readersMade,
              (std::vector<int>{eZev5SceneReader, eZev6FileReader, eZev7FileReader, eZev7FileReader}));
    importer->Destroy();
}

} // namespace
