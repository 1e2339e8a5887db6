// Scenes written as ZEV 7 files in every form and read back; versions and
// record widths; the failures of a read and a write.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/formats/zev7/zev7_convert.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/io/zevfile/zev_field_dump.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_library.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// Each form gets its own file, and the scene read from it is compared with the one built here. A
// failed write or read ends the test at once through ASSERT, while a difference is only recorded
// by EXPECT and the remaining forms still run.
TEST_F(Zev7RoundTripTest, EveryFormKeepsTheScene)
{
    BuildCheckedScene(scene);
    for (int form : {0, 1, 2}) {
        const std::string path = (scratch / ("form" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "") << form;
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << form << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << "form " << form;
        read->Destroy();
    }
}

TEST_F(Zev7RoundTripTest, ConversionInEveryFormKeepsTheScene)
{
    // The scene passes through two files before it is compared: the source, written with the
    // default version ZEV201900, and the converted one in ZEV201400. Each pass therefore changes
    // the version, and for some names the form as well.
    BuildCheckedScene(scene);
    const std::string source = (scratch / "source.zev").string();
    ASSERT_EQ(WriteScene(scene, source), "");
    for (const char* form : {"ascii", "binary", "encrypted"}) {
        const std::string converted = (scratch / (std::string(form) + ".zev")).string();
        ASSERT_EQ(Zev7ConvertFile(source.c_str(), converted.c_str(), "ZEV201400", Zev7FormFromName(form)), "");
        ZevScene* read = ReadScene(converted);
        ASSERT_NE(read, nullptr) << form << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;
        read->Destroy();
    }
    // An unknown form name gives -1, and a source that does not exist gives a non-empty error
    // text; the empty string stands for success.
    EXPECT_EQ(Zev7FormFromName("zip"), -1);
    EXPECT_NE(Zev7ConvertFile((scratch / "missing.zev").string().c_str(), source.c_str(), "", 1), "");
}

TEST_F(Zev7RoundTripTest, ReadWriteReadGivesTheSameScene)
{
    BuildCheckedScene(scene);
    const std::string first = (scratch / "first.zev").string();
    const std::string second = (scratch / "second.zev").string();
    ASSERT_EQ(WriteScene(scene, first), "");
    ZevScene* once = ReadScene(first, "once");
    ASSERT_NE(once, nullptr) << lastStatus.GetErrorText();
    ASSERT_EQ(WriteScene(once, second), "");
    ZevScene* twice = ReadScene(second, "twice");
    ASSERT_NE(twice, nullptr) << lastStatus.GetErrorText();
    // The two read scenes are compared with each other and not with the built one: what the first
    // read produced must survive another write and read unchanged.
    EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*once, *twice)), "");
    once->Destroy();
    twice->Destroy();
}

// One row of a version table: the name handed to the writer, the version number the file must then
// carry, and whether its records are wide. In the rows below, 7500 goes with wide records and the
// lower versions with narrow ones.
struct VersionCase {
    const char* name;
    int fileVersion;
    bool wide;
};

TEST_F(Zev7RoundTripTest, VersionNamesChooseVersionAndRecordWidth)
{
    BuildCheckedScene(scene);
    const VersionCase cases[] = {
        {"ZEV201400", 7400, false}, {"ZEV201600", 7500, true}, {"", 7500, true}, {"ZEV201100", 7100, false}};
    for (const VersionCase& c : cases) {
        const std::string path = (scratch / ("v" + std::string(c.name) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.name), "") << c.name;
        // Opening with the opposite width has to fail. This shows that the records themselves
        // differ in width, which the version number alone would not prove.
        ZevStreamFieldFile wrongWidth(!c.wide);
        wrongWidth.SetArrayMode(true);
        EXPECT_FALSE(wrongWidth.OpenFile(path.c_str())) << c.name;
        ZevStreamFieldFile rightWidth(c.wide);
        rightWidth.SetArrayMode(true);
        ASSERT_TRUE(rightWidth.OpenFile(path.c_str())) << c.name;
        EXPECT_EQ(rightWidth.GetFileVersion(), c.fileVersion) << c.name;
        // Closed before ReadScene opens the same path again.
        rightWidth.Close();
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << c.name << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << c.name;
        read->Destroy();
    }
}

// The version is the open file's own; a reader without a file has none.
TEST_F(Zev7RoundTripTest, ReaderReportsTheOpenFilesVersion)
{
    BuildCheckedScene(scene);
    const VersionCase cases[] = {{"ZEV201100", 7100, false}, {"ZEV201400", 7400, false}, {"ZEV201900", 7500, true}};
    for (const VersionCase& c : cases) {
        const std::string path = (scratch / ("version" + std::string(c.name) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.name), "") << c.name;
        ZevStatus status;
        Zev7FileReader reader(*manager, nullptr, 0, status);
        // Starting from -1 proves that GetVersion writes all three numbers even without a file:
        // left untouched they would add up to -1101, not 0.
        int major = -1, minor = -1, revision = -1;
        reader.GetVersion(major, minor, revision);
        EXPECT_EQ(major * 1000 + minor * 100 + revision, 0) << c.name;
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorText();
        reader.GetVersion(major, minor, revision);
        // Folds the three parts into the file's own notation: 7, 4 and 0 give 7400.
        EXPECT_EQ(major * 1000 + minor * 100 + revision, c.fileVersion) << c.name;
        reader.FileClose();
    }
}

TEST_F(Zev7RoundTripTest, TwoWritesDumpAlike)
{
    BuildCheckedScene(scene);
    const std::string first = (scratch / "a.zev").string();
    const std::string second = (scratch / "b.zev").string();
    // Form 0 is used because its output can be searched as text.
    ASSERT_EQ(WriteScene(scene, first, "ZEV201900", 0), "");
    ASSERT_EQ(WriteScene(scene, second, "ZEV201900", 0), "");
    const std::string a = test_support::ReadFileBytes(first);
    const std::string b = test_support::ReadFileBytes(second);
    // The comparison starts at "Documents:", since the header ahead of it carries a creation time
    // that can differ between two writes.
    const size_t pastHeaderA = a.find("Documents:");
    const size_t pastHeaderB = b.find("Documents:");
    ASSERT_NE(pastHeaderA, std::string::npos);
    EXPECT_EQ(a.substr(pastHeaderA), b.substr(pastHeaderB));
    // The stack "Walk Cycle" must appear with an underscore in place of its space, and no take
    // named "Default" may be added, as the scene has no such stack.
    EXPECT_NE(a.find("\"Walk_Cycle.tak\""), std::string::npos);
    EXPECT_EQ(a.find("Take: \"Default\""), std::string::npos);
    for (const char* type : {"Scene", "SceneInfo", "GlobalSettings"}) {
        const size_t at = a.find(std::string("ObjectType: \"") + type + "\"");
        // A type that the file does not list is skipped; the check concerns only entries that are
        // there.
        if (at == std::string::npos)
            continue;
        // Searching from at + 1 steps over the "ObjectType:" found at at itself. The entry runs up
        // to the next one, or to the end of the text for the last.
        const size_t next = a.find("ObjectType:", at + 1);
        const std::string entry = a.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_EQ(entry.find("PropertyTemplate"), std::string::npos) << type;
    }
}

// The event types take their ids (and the registry its memory) before any
// test counts toolkit blocks.
const int kZev7ExportEventIds[] = {ZevEventPreExport::StaticTypeId(), ZevEventPostExport::StaticTypeId()};

// Events count what they saw.
struct Zev7EventCounts {
    int pre = 0;
    int post = 0;
};

TEST_F(Zev7RoundTripTest, WriteEventsComeAlsoOnFailureButNotAfterAPriorError)
{
    Zev7EventCounts counts;
    // The lambdas capture nothing, so they can serve as plain function pointers; the counters
    // reach them through the data pointer instead.
    auto* pre = ZevCreateEventHandler<ZevCallbackEventHandler<ZevEventPreExport>>(
        [](void* data, const ZevEventPreExport&) { ++static_cast<Zev7EventCounts*>(data)->pre; }, &counts);
    auto* post = ZevCreateEventHandler<ZevCallbackEventHandler<ZevEventPostExport>>(
        [](void* data, const ZevEventPostExport&) { ++static_cast<Zev7EventCounts*>(data)->post; }, &counts);
    scene->GetEmitter().AddHandler(pre);
    scene->GetEmitter().AddHandler(post);
    ZevStatus status;
    Zev7FileWriter writer(*manager, nullptr, 1, 0, status);
    // No file created: the write fails, the events still come.
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorText(), "File not created");
    EXPECT_EQ(counts.pre, 1);
    EXPECT_EQ(counts.post, 1);
    // With the error standing, nothing happens at all.
    EXPECT_FALSE(writer.Write(scene));
    // Still 1, so the second Write returned before it sent the pre-export event.
    EXPECT_EQ(counts.pre, 1);
    EXPECT_FALSE(writer.Write(nullptr));
    // The handlers hold the address of the local counts, while the scene lives on until the
    // fixture is torn down. They have to come off before this function returns.
    scene->GetEmitter().RemoveHandler(pre);
    scene->GetEmitter().RemoveHandler(post);
}

TEST_F(Zev7RoundTripTest, NullDocumentIsRefused)
{
    ZevStatus status;
    Zev7FileReader reader(*manager, nullptr, 0, status);
    // No file is open either, yet the error expected is the one about the document, so a null
    // scene is reported ahead of the missing file.
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
}

TEST_F(Zev7RoundTripTest, FileThatIsNoZevFileFailsToOpen)
{
    const std::string path = (scratch / "junk.zev").string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the reader opens it.
    std::ofstream(path) << "not a file of fields at all\x01\x02";
    ZevStatus status;
    Zev7FileReader reader(*manager, nullptr, 0, status);
    // Either step may refuse the file: the test accepts a failed open as well as an open followed
    // by a failed read. Read is not called when the open fails.
    EXPECT_FALSE(reader.FileOpen(path.c_str()) && reader.Read(scene));
}

// A scene whose object instances one of a library with a source file names
// that file relative to the file written.
TEST_F(Zev7RoundTripTest, ReferencedDocumentsWithASourceAreNamedByTheirFile)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "shelf");
    ZevDocumentInfo* info = ZevDocumentInfo::Create(manager, "");
    // Only the path is recorded; no file is created at libs/shelf.zev, and the test does not need
    // one.
    info->SrcDocumentUrl.Set(ZevString((scratch / "libs" / "shelf.zev").string().c_str()));
    library->SetDocumentInfo(info);
    ZevObject* original = ZevObject::Create(library, "original");
    ASSERT_NE(original->Clone(1, scene), nullptr);
    // The library stays outside the file only without the collapse.
    ZevIOSettings* settings = SettingsWith("Export|AdvOptGrp|Zev|COLLAPSE EXTERNALS", false);
    const std::string path = (scratch / "referencing.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0, settings), "");

    const std::string text = test_support::ReadFileBytes(path);
    const size_t at = text.find("FilePathUrl:");
    ASSERT_NE(at, std::string::npos) << text;
    // Cuts out the text from "FilePathUrl:" up to the next "Reference:", so the checks below
    // cannot be met by matching text elsewhere in the file.
    const std::string entry = text.substr(at, text.find("Reference:", at) - at);
    // The library's path is scratch/libs/shelf.zev and the written file lies in scratch, which
    // leaves "libs/shelf.zev" as the relative name.
    EXPECT_NE(entry.find("FilePathUrl: \"libs/shelf.zev\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("ObjectType: \"Library\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("DocumentPath: \"shelf\""), std::string::npos) << entry;
    // One library is referenced, so there must be no second entry.
    EXPECT_EQ(text.find("FilePathUrl:", at + 1), std::string::npos);
}

// The cache layer keeps a block from its first file written for the rest
// of the process: one write happens before any test counts toolkit blocks.
bool Zev7WriteOnePointCache(ZevCache* cache, const std::string& description, const char* interpretation)
{
    cache->SetCacheFileFormat(ZevCache::FormatMC);
    cache->SetCacheFileName(description.c_str(), description.c_str());
    ZevStatus cacheStatus;
    if (!cache->OpenFileForWrite(ZevCache::MCOneFile, 24.0, "pts", ZevCache::MC32, ZevCache::DoubleVectorArray,
                                 interpretation, &cacheStatus))
        return false;
    // Three doubles make up one vector, hence the point count of 1 in the Write call.
    const double values[] = {1, 2, 3};
    const ZevTime time(ZevTime::kTicksPerSecond);
    const bool wrote = cache->Write(0, &time, values, 1, &cacheStatus);
    // CloseFile stands on the left of && so that it runs even when the write failed; the other way
    // round, a failed write would leave the cache file open.
    return cache->CloseFile(&cacheStatus) && wrote;
}

// GoogleTest runs the SetUp of a global environment before the first test, which is early enough
// for the block to exist when the counting starts.
class Zev7CacheLayerWarmUp : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_support::ScratchFolder folder;
        ZevManager* manager = ZevManager::Create();
        // The result is ignored, as the call is made for its lasting effect on the cache layer and
        // not as a check.
        Zev7WriteOnePointCache(ZevCache::Create(manager, "warm"), (folder / "warm.xml").string(), "positions");
        manager->Destroy();
    }
};
// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object and deletes it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kZev7CacheLayerWarmUp =
    ::testing::AddGlobalTestEnvironment(new Zev7CacheLayerWarmUp);

// A vertex cache deformer read back takes its channel type from what its
// cache file says the channel holds.
TEST_F(Zev7RoundTripTest, VertexCacheDeformersTakeTheirChannelTypeFromTheCache)
{
    // Each pair gives the interpretation written into the cache file and the channel type expected
    // after reading: 1 for "normals", 4 for "binormals".
    for (const auto& [interpretation, expected] : {std::make_pair("normals", 1), std::make_pair("binormals", 4)}) {
        const std::string folder = (scratch / interpretation).string();
        // A folder for each interpretation keeps the two runs from sharing points.xml and
        // scene.zev.
        std::filesystem::create_directories(folder);
        const std::string description = folder + "/points.xml";
        ZevScene* written = ZevScene::Create(manager, "written");
        ZevCache* cache = ZevCache::Create(written, "cache");
        ASSERT_TRUE(Zev7WriteOnePointCache(cache, description, interpretation));
        ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Create(written, "deformer");
        deformer->SetCache(cache);
        deformer->ChannelName.Set(ZevString("pts"));
        // 0 is neither of the expected values, so a type merely carried over from the scene file
        // would fail the check below.
        deformer->ChannelType.Set(0);
        const std::string path = folder + "/scene.zev";
        ASSERT_EQ(WriteScene(written, path), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        const ZevCriteria deformers = ZevCriteria::ObjectType(ZevVertexCacheDeformer::ClassId);
        // Asserted before object 0 is fetched, so the cast below works on a deformer that exists.
        ASSERT_EQ(read->GetRootProperty().GetSrcObjectCount(deformers), 1);
        auto* readDeformer = static_cast<ZevVertexCacheDeformer*>(read->GetRootProperty().GetSrcObject(deformers, 0));
        EXPECT_EQ(readDeformer->ChannelType.Get(), expected) << interpretation;
        read->Destroy();
        written->Destroy();
    }
}

// Opening through an importer leaves the file's header with the importer.
TEST_F(Zev7RoundTripTest, OpeningFillsTheImportersHeaderInformation)
{
    const std::string path = (scratch / "header.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201400", 1), "");
    ZevImporter* importer = ZevImporter::Create(manager, "importer");
    ASSERT_NE(importer->GetFileHeaderInfo(), nullptr);
    ZevStatus status;
    Zev7FileReader reader(*manager, importer, 0, status);
    // Read is not called in this test: opening the file must be enough to fill the importer's
    // header information.
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorText();
    EXPECT_EQ(importer->GetFileHeaderInfo()->mFileVersion, 7400);
    EXPECT_TRUE(importer->GetFileHeaderInfo()->mCreationTimeStampPresent);
    // The year is checked only loosely, because it comes from the time of the run.
    EXPECT_GT(importer->GetFileHeaderInfo()->mYear, 2000);
    reader.FileClose();
}

} // namespace
