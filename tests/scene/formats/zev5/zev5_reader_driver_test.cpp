// The ZEV 5 reader class: opening, the layout rule, passwords, the checks
// at the end of a read, and its slot in the built-in plug-ins.

#include "zev5_reader_test_support.h"

#include "scene/formats/zev5/zev5_reader.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"

namespace {

// Drives a reader through whole files on disk: a test writes a small file into the scratch folder,
// opens it with FileOpen, may ask for statistics with GetReadOptions, then reads it into the
// scene. The outcome is judged by what the tests share with the reader: the scene, the status and
// the import settings. Read needs a successful FileOpen first, and the tests that write a second
// file close the reader before they do so. The layout rule and the plug-in slots are checked
// without a file.
class Zev5DriverTest : public Zev5SceneReaderTest {
protected:
    // Each call uses the same file name, so a second call in one test targets the first file's
    // path. A write error is recorded as a test failure, but the path is still returned.
    std::string Written(const Zev5TestBody& body, bool binary = true)
    {
        const std::string path = scratch.Sub("file.zev");
        // An empty string means the write went well; otherwise the text shows up in the failure
        // message. The 5800 here is what GetVersion later gives back as 5, 8, 0.
        EXPECT_EQ(WriteZev5TestFile(path, binary, 5800, body), "");
        return path;
    }
};

// Writes a model with no type string after its name. A negative entry in the polygon list ends a
// polygon and stands for -i - 1, so {0, 1, -3} is the triangle 0, 1, 2.
void WriteZev5DriverTestModel(ZevStreamFieldFile& file, const char* name, std::initializer_list<int> polygons)
{
    file.FieldWriteBegin("Model");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    // Three points, so the polygon lists passed in may refer to 0, 1 and 2.
    WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
    WriteZev5TestInts(file, "PolygonVertexIndex", polygons);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

TEST(Zev5LayoutRule, VersionsAndDefinitionsPickTheLayout)
{
    struct Case {
        int major, minor, revision;
        bool definitions, legacy;
    };
    // Just one version depends on the definitions flag: 5.8.0 is legacy without definitions and
    // not legacy with them. Below it the layout is legacy even when the flag is true, and above it
    // the layout is not legacy even when the flag is false.
    const Case cases[] = {{4, 9, 9, true, true},   {5, 7, 0, true, true},   {5, 8, 0, false, true},
                          {5, 8, 0, true, false},  {5, 8, 1, false, false}, {5, 9, 0, false, false},
                          {6, 0, 0, false, false}, {7, 5, 0, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Zev5ContentReader::IsLegacyVersion(c.major, c.minor, c.revision, c.definitions), c.legacy)
            << c.major << "." << c.minor << "." << c.revision;
}

TEST_F(Zev5DriverTest, OpensReadsAndClosesALegacyFile)
{
    const std::string path = Written([](ZevStreamFieldFile& file) { WriteZev5DriverTestModel(file, "Model::Tri", {0, 1, -3}); });
    ASSERT_TRUE(reader->FileOpen(path.c_str())) << status.GetErrorText();
    int major = 0, minor = 0, revision = 0;
    reader->GetVersion(major, minor, revision);
    // Packs the three numbers into one comparison: 5 * 100 + 8 * 10 + 0 = 580.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 580);
    // The file has no summary, so the statistics have to come from parsing it. The Read further
    // down then has to work on the same open file, which means this pass must not use it up.
    ASSERT_TRUE(reader->GetReadOptions(true));
    // The default of -1 cannot be mistaken for a count, so a property that was never set fails the
    // check.
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", -1), 1);
    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    // The node is found without the "Model::" prefix that the file stores.
    ZevNode* node = scene->GetRootNode()->FindChild("Tri");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetMesh(), nullptr);
    EXPECT_EQ(node->GetMesh()->GetPolygonCount(), 1);
    EXPECT_TRUE(reader->FileClose());
    EXPECT_FALSE(reader->IsFileOpen());
    // With nothing open any more, a second close reports false.
    EXPECT_FALSE(reader->FileClose());
}

TEST_F(Zev5DriverTest, AWrongPasswordFailsAndKeepsTheScene)
{
    const std::string path = Written([](ZevStreamFieldFile& file) {
        // Inside a lambda a failed ASSERT leaves the lambda alone; the test around it goes on.
        ASSERT_TRUE(file.WritePassword("secret"));
        WriteZev5DriverTestModel(file, "Model::Tri", {0, 1, -3});
    });
    // A node that is in the scene before the read shows whether a failed read has cleared it.
    ZevNode* kept = ZevNode::Create(scene, "kept");
    scene->GetRootNode()->AddChild(kept);
    // Opening succeeds without the password; it is Read that refuses.
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    EXPECT_FALSE(reader->Read(scene));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidPassword);
    EXPECT_STREQ(status.GetErrorText(), "Wrong password");
    // Comparing pointers proves that this is the same node and not a new one with the same name.
    EXPECT_EQ(scene->GetRootNode()->FindChild("kept"), kept);

    // The password is taken from the settings at the time of the read, so the file that is already
    // open can be read again without another FileOpen.
    settings->SetStringProp("Import|AdvOptGrp|FileFormat|Zev|Password", "secret");
    status.Clear();
    EXPECT_TRUE(reader->Read(scene)) << status.GetErrorText();
    EXPECT_NE(scene->GetRootNode()->FindChild("Tri"), nullptr);
    // A read that succeeds replaces the old content, in contrast to the refused one above.
    EXPECT_EQ(scene->GetRootNode()->FindChild("kept"), nullptr);
}

TEST_F(Zev5DriverTest, AFileThatDoesNotOpenKeepsTheScene)
{
    ZevNode* kept = ZevNode::Create(scene, "kept");
    scene->GetRootNode()->AddChild(kept);
    EXPECT_FALSE(reader->FileOpen(scratch.Sub("missing.zev").c_str()));
    // With no file open, Read has to give up before it touches the scene.
    EXPECT_FALSE(reader->Read(scene));
    EXPECT_EQ(scene->GetRootNode()->FindChild("kept"), kept);
    // The cast gives the null a document pointer type. No file is open at this point either, yet
    // the error reported is the one about the document.
    EXPECT_FALSE(reader->Read(static_cast<ZevDocument*>(nullptr)));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
}

TEST_F(Zev5DriverTest, AnInvalidFileStatusFailsUnlessTheCheckIsRelaxed)
{
    // Object layout: the object reader goes on after the bad mesh, so only
    // the status tells.
    const auto body = [](ZevStreamFieldFile& objects) {
        WriteZev5TestObjects(objects, {"Model"}, [](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Bad");
            file.FieldWriteString("Mesh");
            file.FieldWriteBlockBegin();
            WriteZev5TestDoubles(file, "Vertices", {0, 0, 0});
            // The -9 stands for index 8, but the mesh has a single control point, so index 0 is
            // the one valid value.
            WriteZev5TestInts(file, "PolygonVertexIndex", {0, 0, -9});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    };
    for (const bool relaxed : {false, true}) {
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", relaxed);
        // Without this, the code left by the first pass could satisfy the status check in the
        // second.
        status.Clear();
        const std::string path = Written(body);
        ASSERT_TRUE(reader->FileOpen(path.c_str()));
        // Strict reading returns false and relaxed reading returns true for the same file, so the
        // flag itself is the expected result.
        EXPECT_EQ(reader->Read(scene), relaxed);
        // Relaxing the check changes the return value but does not hide the error: the status
        // holds the same code in both passes.
        EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidFile);
        // The next pass writes to the same path, so the reader lets go of the file first.
        reader->FileClose();
    }
}

// Adds one summary in a section of its own. The model count is whatever the caller passes and need
// not match the models in the file, which lets a test tell where a number came from.
void WriteZev5DriverTestSummary(ZevStreamFieldFile& file, int version, int models, const char* title)
{
    // Ends the section written so far, be it the main one or an earlier summary, so that two calls
    // leave two separate summaries.
    file.CloseSection();
    ASSERT_TRUE(file.CreateExtraSection(false));
    file.FieldWriteBegin("Summary");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", version);
    file.FieldWriteBegin("ContentCount");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Model", models);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("SceneInfo");
    file.FieldWriteString("SceneInfo::GlobalInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", "UserData");
    file.FieldWriteBegin("MetaData");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Title", title);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

TEST_F(Zev5DriverTest, TheLastSummaryWinsAndVersion100HasNoSceneInfo)
{
    for (const int lastVersion : {101, 100}) {
        const std::string path = Written([lastVersion](ZevStreamFieldFile& file) {
            // The file holds one model while its summaries claim 7 and 9. A result of 1 would mean
            // that the models were counted, 7 that the first summary was used.
            WriteZev5DriverTestModel(file, "Model::Tri", {0, 1, -3});
            WriteZev5DriverTestSummary(file, 101, 7, "first");
            WriteZev5DriverTestSummary(file, lastVersion, 9, "last");
        });
        ASSERT_TRUE(reader->FileOpen(path.c_str()));
        // Without parsing: a summary answers alone.
        ASSERT_TRUE(reader->GetReadOptions(false)) << status.GetErrorText();
        EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", -1), 9);
        if (lastVersion == 101) {
            ASSERT_NE(reader->GetSceneInfo(), nullptr);
            EXPECT_EQ(reader->GetSceneInfo()->mTitle, ZevString("last"));
        } else {
            // The version 100 summary does contain a scene info block, and the earlier version 101
            // summary has one titled "first". Neither may be used when the last summary has
            // version 100.
            EXPECT_EQ(reader->GetSceneInfo(), nullptr);
        }
        // The summaries sit after the main section, so the reader must find its way back to the
        // models once the statistics are done.
        ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
        EXPECT_NE(scene->GetRootNode()->FindChild("Tri"), nullptr);
        reader->FileClose();
    }
}

TEST_F(Zev5DriverTest, WithoutSummaryOrParsingNothingIsPublished)
{
    const std::string path = Written([](ZevStreamFieldFile& file) { WriteZev5DriverTestModel(file, "Model::Tri", {0, 1, -3}); });
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    EXPECT_FALSE(reader->GetReadOptions(false));
    // The result is 0 and not the default of -1, so the property exists but the file's one model
    // has not been counted into it.
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", -1), 0);
}

TEST_F(Zev5DriverTest, AfterAReadNamesAreDecodedAndCharactersBroughtUpToDate)
{
    const std::string path = Written([](ZevStreamFieldFile& file) {
        // The suffix is part of the stored name. The two lookups below show that the node is
        // renamed and that no node keeps the stored name.
        WriteZev5DriverTestModel(file, "Model::Box_ncl1_2", {0, 1, -3});
        file.FieldWriteBegin("CHARACTER");
        file.FieldWriteBlockBegin();
        // The block gives no version number, so the current version checked below cannot come from
        // the file.
        file.FieldWriteNamedInt("CHARACTERIZE", 1);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    EXPECT_NE(scene->GetRootNode()->FindChild("Box"), nullptr);
    EXPECT_EQ(scene->GetRootNode()->FindChild("Box_ncl1_2"), nullptr);
    ASSERT_EQ(scene->GetCharacterCount(), 1);
    EXPECT_EQ(scene->GetCharacter(0)->GetVersion(), ZevCharacter::kCurrentVersion);
}

TEST_F(Zev5DriverTest, AfterAReadProducerCameraNodesMoveWithTheirCameras)
{
    const std::string path = Written([](ZevStreamFieldFile& file) { WriteZev5DriverTestModel(file, "Model::Tri", {0, 1, -3}); });
    const ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    // The pointers are taken before the read and used after it, so the test also relies on the
    // read keeping these camera objects.
    ZevCamera* producers[] = {cameras.GetCameraProducerPerspective(), cameras.GetCameraProducerBack(),
                              cameras.GetCameraProducerBottom(), cameras.GetCameraProducerFront(),
                              cameras.GetCameraProducerLeft(), cameras.GetCameraProducerRight(),
                              cameras.GetCameraProducerTop()};
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    double offset = 0;
    for (ZevCamera* camera : producers) {
        ASSERT_NE(camera, nullptr);
        ZevNode* node = camera->GetNode();
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(node->GetName());
        // Runs through 10, 20 and so on up to 70, so a value that reached the wrong camera would
        // not match.
        offset += 10;
        camera->Position.Set(ZevDouble3(offset, 2, 3));
        const ZevDouble3 translation = node->LclTranslation.Get();
        EXPECT_TRUE(translation[0] == offset && translation[1] == 2 && translation[2] == 3);
        // Now the other direction, from node to camera. The first camera goes from (10, 2, 3) to
        // (4, 5, 10), so a position left from the step above cannot pass.
        node->LclTranslation.Set(ZevDouble3(4, 5, offset));
        const ZevDouble3 position = camera->Position.Get();
        EXPECT_TRUE(position[0] == 4 && position[1] == 5 && position[2] == offset);
    }
}

TEST_F(Zev5DriverTest, MainSectionStatisticsCountTemplatesConstraintsAndClips)
{
    const std::string path = Written([](ZevStreamFieldFile& file) {
        WriteZev5DriverTestModel(file, "Model::Plain", {0, 1, -3});
        // The marker stands behind a namespace prefix and must still be recognised; the model
        // before it has an ordinary name.
        WriteZev5DriverTestModel(file, "Model::ns:~zevexport~", {0, 1, -3});
        WriteZev5TestNamedBlock(file, "Constraints", nullptr, [](ZevStreamFieldFile& constraints) {
            // The first group holds one constraint and the second holds two. The expected 3 is
            // therefore the sum over the groups, not the number of groups, which is 2.
            for (int group = 1; group <= 2; ++group) {
                WriteZev5TestNamedBlock(constraints, "Group", "Constraint Group", [&](ZevStreamFieldFile& g) {
                    for (int i = 0; i < group; ++i)
                        WriteZev5TestNamedBlock(g, "Constraint", "Constraint::c", [](ZevStreamFieldFile&) {});
                });
            }
        });
        WriteZev5TestNamedBlock(file, "Media", nullptr, [](ZevStreamFieldFile& media) {
            WriteZev5TestNamedBlock(media, "Video", nullptr, [](ZevStreamFieldFile& videos) {
                // Three videos, two of them of type "Clip", give a media count of 2.
                for (const char* type : {"Clip", "Other", "Clip"})
                    WriteZev5TestNamedBlock(videos, "Video", "Video::v",
                                             [&](ZevStreamFieldFile& v) { v.FieldWriteNamedString("Type", type); });
            });
        });
        // There is no summary in this file, so the title has to be picked up from the main section
        // while it is parsed.
        WriteZev5TestNamedBlock(file, "SceneGenericPersistence", nullptr, [](ZevStreamFieldFile& sgp) {
            WriteZev5TestNamedBlock(sgp, "SceneInfo", "SceneInfo::GlobalInfo", [](ZevStreamFieldFile& info) {
                info.FieldWriteNamedString("Type", "UserData");
                WriteZev5TestNamedBlock(info, "MetaData", nullptr,
                                         [](ZevStreamFieldFile& meta) { meta.FieldWriteNamedString("Title", "kept"); });
            });
        });
    });
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    ASSERT_TRUE(reader->GetReadOptions(true));
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", false));
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Constraint_Count", -1), 3);
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Media_Count", -1), 2);
    ASSERT_NE(reader->GetSceneInfo(), nullptr);
    EXPECT_EQ(reader->GetSceneInfo()->mTitle, ZevString("kept"));
}

TEST_F(Zev5DriverTest, StartUpFillsTheZev5Slots)
{
    // The test body registers nothing, so both slots must have been filled before it runs.
    // Comparing addresses shows that they hold exactly these functions.
    EXPECT_EQ(ZevGetReaderCreator(eZev5SceneReader), &Zev5CreateSceneReader);
    EXPECT_EQ(ZevGetZev5ReadFromFieldFile(), &Zev5ReadSceneFromFieldFile);
}

} // namespace
