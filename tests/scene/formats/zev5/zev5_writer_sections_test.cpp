/*
 * Writes scenes and then examines the file itself, either field by field through
 * ZevStreamFieldFile or as text from Dump, where the round trip tests compare scenes. Most tests
 * fill `scene`, call WriteFile and search the result for exact fields, such as shared gobos, media
 * entries, links and nested pose scenes. Others drive the writer directly, into a failing stream
 * or a field file that is already open, and check the status it leaves. Where the writer changes
 * nodes or options for the duration of a write, the tests set them to a differing value first and
 * check that it is back afterwards.
 */
#include "zev5_writer_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_global_camera_settings.h"
#include "tests/scene/io/zevfile/string_user_stream.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A stream that takes a few bytes and then refuses every write, as a full
// disk would.
class Zev5WriterFullStream : public StringUserStream {
public:
    uint64_t Write(const void* data, uint64_t size) override
    {
        // A write is taken whole or refused whole. With 2990 bytes held, one of 20 bytes would
        // reach 3010 and is refused with nothing stored, while one of 10 bytes still fits.
        if (bytes.size() + size > 3000)
            return 0;
        return StringUserStream::Write(data, size);
    }
};

class Zev5WriterSectionsTest : public Zev5WriterTest {
protected:
    // The light and its node get the same name, so the model name in the file, such as "Model::a",
    // tells which light an entry belongs to.
    ZevLight* LitNode(const char* name)
    {
        ZevLight* light = ZevLight::Create(scene, name);
        SceneNode(name)->SetNodeAttribute(light);
        return light;
    }

    // The string values of every field of that name in the block of the
    // first field called block, in file order.
    std::vector<std::string> ValuesInBlock(const std::string& path, const char* block, const char* field)
    {
        // A missing block gives the same empty list as a block without such fields. A file that
        // does not open is reported through ADD_FAILURE, because the ASSERT macros cannot be used
        // in a function that returns a value.
        std::vector<std::string> values;
        ZevStreamFieldFile file;
        if (!file.OpenFile(path.c_str())) {
            ADD_FAILURE() << file.GetStatus().GetErrorText();
            return values;
        }
        if (file.FieldReadBegin(block) && file.FieldReadBlockBegin()) {
            while (file.FieldReadBegin(field)) {
                // The values of one field are joined with single spaces: "Model::a" and "gobo-0"
                // become "Model::a gobo-0". An empty first value leaves a leading space, which one
                // of the expected lists below relies on.
                std::string joined;
                const int count = file.FieldReadGetValueCount();
                for (int i = 0; i < count; ++i)
                    joined += std::string(i ? " " : "") + file.FieldReadString();
                values.push_back(joined);
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        file.Close();
        return values;
    }

    ScratchDir dir;
};

bool Zev5SectionsContain(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Zev5WriterSectionsTest, EqualLightsShareAGoboWrittenInReverseOrder)
{
    for (const char* name : {"a", "b", "c"})
        LitNode(name);
    // The probe supplies the default of the setting, so "d" gets the opposite value whatever the
    // default is. Since C++17 LitNode("d") runs before the argument is evaluated, which makes "d"
    // the fourth light and the probe the fifth. The expected name "gobo-3" depends on that order.
    LitNode("d")->DrawVolumetricLight.Set(!ZevLight::Create(scene, "probe")->DrawVolumetricLight.Get());
    const std::string path = dir.File("gobos.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();

    std::vector<std::string> gobos;
    ZevStreamFieldFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("GoboManager") && file.FieldReadBlockBegin());
    // Repeated fields of one name are read by asking for the name until it is no longer found, and
    // each field has to be ended before the next is sought.
    while (file.FieldReadBegin("Gobo")) {
        if (file.FieldReadBlockBegin()) {
            gobos.push_back(file.FieldReadNamedString("GoboName", ""));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    file.Close();
    // The probe light is the fifth light of the scene, without a node.
    EXPECT_EQ(gobos, (std::vector<std::string>{"gobo-3", "gobo-0"}));
    // The probe kept the default settings, as "a", "b" and "c" did, so it shares gobo-0 with them.
    // It has no node, and its empty model name leaves just the space before the gobo.
    EXPECT_EQ(ValuesInBlock(path, "GoboManager", "LightGobo"),
              (std::vector<std::string>{"Model::a gobo-0", "Model::b gobo-0", "Model::c gobo-0", "Model::d gobo-3",
                                        " gobo-0"}));
}

TEST_F(Zev5WriterSectionsTest, MediaNamesAreSharedPerPathAndUniquePerBaseName)
{
    ZevFileTexture* first = ZevFileTexture::Create(scene, "first");
    first->SetFileName("/maps/one/x.png");
    ZevFileTexture* second = ZevFileTexture::Create(scene, "second");
    second->SetFileName("/maps/two/x.jpg");
    ZevFileTexture* again = ZevFileTexture::Create(scene, "again");
    // This path differs from the first one as text but names the same file once the "./" is
    // resolved, so it must share the first texture's media name.
    again->SetFileName("/maps/one/./x.png");
    const std::string path = dir.File("media.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();

    // The media name is the file name without folder and extension. Both x.png and x.jpg give "x",
    // so the second path gets a number and becomes "x1". The names are stored on the scene's
    // textures by the write.
    EXPECT_STREQ(first->GetMediaName(), "x");
    EXPECT_STREQ(second->GetMediaName(), "x1");
    EXPECT_STREQ(again->GetMediaName(), "x");
    std::vector<std::string> videos;
    ZevStreamFieldFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("Media") && file.FieldReadBlockBegin());
    // The media block holds a field called "Video" which in turn holds one "Video" field per
    // picture, so the same name is opened twice, first for the group and then for its entries.
    ASSERT_TRUE(file.FieldReadBegin("Video") && file.FieldReadBlockBegin());
    while (file.FieldReadBegin("Video")) {
        videos.push_back(file.FieldReadString());
        file.FieldReadEnd();
    }
    file.Close();
    // Three textures give two entries, because the first and the last share a file.
    EXPECT_EQ(videos, (std::vector<std::string>{"x", "x1"}));
    EXPECT_TRUE(Zev5SectionsContain(Dump(path), "Media: 2"));
}

// A picture named relative to the working folder is kept by its absolute
// name: the file may be read from any folder later.
TEST_F(Zev5WriterSectionsTest, MediaNamedRelativelyAreWrittenByTheirAbsoluteName)
{
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "bark");
    texture->SetFileName("maps/bark.png");
    const std::string path = dir.File("relative.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    // lexically_normal works on the text of the path alone, so the picture does not have to exist.
    const std::string absolute = (std::filesystem::current_path() / "maps/bark.png").lexically_normal().string();
    const std::string dump = Dump(path);
    EXPECT_NE(dump.find("\"" + absolute + "\""), std::string::npos) << dump;
    // The opening quote in the search text matters: the absolute name also ends in maps/bark.png,
    // and without the quote it would be found here as well.
    EXPECT_EQ(dump.find("\"maps/bark.png\""), std::string::npos) << dump;
}

TEST_F(Zev5WriterSectionsTest, EmbeddingSkipsFilesThatCannotBeRead)
{
    // One picture exists and the other is just named, so the same file shows both outcomes of
    // embedding.
    dir.Write("present.png", "PNGDATA");
    ZevFileTexture* present = ZevFileTexture::Create(scene, "present");
    present->SetFileName(dir.File("present.png").c_str());
    ZevFileTexture* missing = ZevFileTexture::Create(scene, "missing");
    missing->SetFileName(dir.File("missing.png").c_str());
    SetOption("EMBEDDED", true);
    const std::string path = dir.File("embedded.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string dump = Dump(path);
    const size_t presentEntry = dump.find("Video: \"present\"");
    const size_t missingEntry = dump.find("Video: \"missing\"");
    ASSERT_NE(presentEntry, std::string::npos) << dump;
    ASSERT_NE(missingEntry, std::string::npos) << dump;
    // The slice for the present picture runs from its own entry to that of the missing one, which
    // works only in this order.
    ASSERT_LT(presentEntry, missingEntry);
    const std::string presentBlock = dump.substr(presentEntry, missingEntry - presentEntry);
    // The missing picture's entry is cut at the first closing brace after it. It must keep its
    // file name, and the lack of content must not fail the write as a whole.
    const std::string missingBlock = dump.substr(missingEntry, dump.find("}", missingEntry) - missingEntry);
    EXPECT_TRUE(Zev5SectionsContain(missingBlock, "Filename")) << missingBlock;
    EXPECT_FALSE(Zev5SectionsContain(missingBlock, "Content")) << missingBlock;
    EXPECT_TRUE(Zev5SectionsContain(presentBlock, "Content")) << presentBlock;
    // Only the output and the file the scene named are in the folder.
    EXPECT_EQ(dir.EntryCount(), 2);
}

TEST_F(Zev5WriterSectionsTest, CharactersWithoutInputAndTheirConstraints)
{
    scene->CreateCharacter("hero");
    scene->CreateCharacter("villain");
    const std::string path = dir.File("characters.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string dump = Dump(path);
    EXPECT_TRUE(Zev5SectionsContain(dump, "INPUTOUTPUTTYPE: 4"));
    EXPECT_TRUE(Zev5SectionsContain(dump, "ACTORINDEX: -1"));
    EXPECT_TRUE(Zev5SectionsContain(dump, "CHARACTERINDEX: -1"));
    // Both characters' constraints belong to one block, which has a single Group field however
    // many characters there are.
    EXPECT_EQ(ValuesInBlock(path, "Constraints", "Group").size(), 1u);
    EXPECT_TRUE(Zev5SectionsContain(dump, "Constraint: \"Constraint::hero\""));
    EXPECT_TRUE(Zev5SectionsContain(dump, "Constraint: \"Constraint::villain\""));
    // The counts must agree with the two characters: each one adds a character and a constraint.
    EXPECT_TRUE(Zev5SectionsContain(dump, "Character: 2"));
    EXPECT_TRUE(Zev5SectionsContain(dump, "Constraint: 2"));
}

TEST_F(Zev5WriterSectionsTest, LinksAndShapesHoldTheMovedPointsOnly)
{
    ZevNode* node = SceneNode("body");
    ZevNode* bone = SceneNode("bone");
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    // Point i lies at (i, 0, 0), which makes the offsets expected from the shapes easy to work out
    // by hand.
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(ZevVector4(i, 0, 0, 1), i);
    mesh->BeginPolygon();
    for (int v : {0, 1, 2, 3})
        mesh->AddPolygon(v);
    mesh->EndPolygon();
    ZevSkin* skin = ZevSkin::Create(scene, "");
    ZevCluster* cluster = ZevCluster::Create(scene, "");
    cluster->SetLink(bone);
    // Points 1 and 3 of the four are weighted, so the written lists must hold two entries and skip
    // points 0 and 2.
    cluster->AddControlPointIndex(1, 0.5);
    cluster->AddControlPointIndex(3, 0.25);
    skin->AddCluster(cluster);
    // This cluster has a weight but no link node. There is no model its link could name, so it
    // must be left out of the file.
    ZevCluster* unlinked = ZevCluster::Create(scene, "");
    unlinked->AddControlPointIndex(0, 1.0);
    skin->AddCluster(unlinked);
    mesh->AddDeformer(skin);
    ZevBlendShape* blend = ZevBlendShape::Create(scene, "");
    // The shape "smile" moves point 2 from (2, 0, 0) to (2, 0, 3), so index 2 with the offset (0,
    // 0, 3) is expected. The shape "same" moves nothing and must still be written with one entry,
    // index 0 with a zero offset.
    for (const char* name : {"smile", "same"}) {
        ZevShape* shape = ZevShape::Create(scene, name);
        shape->InitControlPoints(4);
        for (int i = 0; i < 4; ++i)
            shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
        if (std::string(name) == "smile")
            shape->SetControlPointAt(ZevVector4(2, 0, 3, 1), 2);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "");
        channel->AddTargetShape(shape);
        blend->AddBlendShapeChannel(channel);
    }
    mesh->AddDeformer(blend);
    // The stored link name is taken before the write so that the last check can show it was put
    // back or left alone.
    const ZevString linkName = cluster->GetLinkName();

    const std::string path = dir.File("deformers.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string dump = Dump(path);
    const size_t link = dump.find("Link: \"bone\"");
    ASSERT_NE(link, std::string::npos) << dump;
    // The search is limited to the text just after the link, so that indexes from another block
    // are not likely to satisfy it. substr stops at the end of the dump when fewer characters are
    // left.
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(link, 800), "Indexes: 1 3"));
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(link, 800), "Weights: 0.5 0.25"));
    EXPECT_EQ(dump.find("Link: \"", link + 1), std::string::npos) << "a cluster without a link node was written";
    const size_t smile = dump.find("Shape: \"smile\"");
    ASSERT_NE(smile, std::string::npos);
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(smile, 200), "Indexes: 2"));
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(smile, 200), "Vertices: 0 0 3"));
    const size_t same = dump.find("Shape: \"same\"");
    ASSERT_NE(same, std::string::npos);
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(same, 200), "Indexes: 0"));
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(same, 200), "Vertices: 0 0 0"));
    // The scene keeps the cluster's stored link name.
    EXPECT_EQ(cluster->GetLinkName(), linkName);
}

TEST_F(Zev5WriterSectionsTest, ProducerCamerasAreWrittenHiddenAndLeftAsTheyWere)
{
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    ZevCamera* perspective = cameras.GetCameraProducerPerspective();
    ASSERT_NE(perspective, nullptr);
    ZevNode* node = perspective->GetNode(0);
    ASSERT_NE(node, nullptr);
    // These values are chosen to differ from what the file must contain, which is a hidden camera
    // with shading 'W'. If the writer changed the node and did not restore it, the two checks
    // after the write would fail.
    node->Visibility.Set(1.0);
    node->SetShadingMode(3);
    const std::string path = dir.File("producers.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    EXPECT_DOUBLE_EQ(node->Visibility.Get(), 1.0);
    EXPECT_EQ(node->GetShadingMode(), 3);
    const std::string dump = Dump(path);
    const size_t camera = dump.find("Camera: \"Producer Perspective\"");
    ASSERT_NE(camera, std::string::npos);
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(camera, 3000), "Hidden: \"True\""));
    EXPECT_TRUE(Zev5SectionsContain(dump.substr(camera, 3000), "Shading: 'W'"));
}

TEST_F(Zev5WriterSectionsTest, StatusLeftFromEarlierDoesNotFailTheWrite)
{
    SceneNode("n");
    // The writer is given a status that already holds an error. Write must judge its own outcome
    // and not the old code, and the status must be free of errors at the end.
    lastStatus.SetCode(ZevStatus::kUnknownError, "left over");
    Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
    const std::string path = dir.File("clear.zev");
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    EXPECT_TRUE(writer.Write(scene)) << lastStatus.GetErrorText();
    EXPECT_TRUE(writer.FileClose());
    EXPECT_FALSE(lastStatus.IsError());
}

TEST_F(Zev5WriterSectionsTest, StreamFailureReportsOutOfDiskSpace)
{
    // Twenty nodes take the output past the stream's limit of 3000 bytes, while creating the file
    // still fits below it, so the failure falls within Write.
    for (int i = 0; i < 20; ++i)
        SceneNode(("node" + std::to_string(i)).c_str());
    Zev5WriterFullStream stream;
    Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
    ASSERT_TRUE(writer.FileCreate(&stream, nullptr)) << lastStatus.GetErrorText();
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_EQ(lastStatus.GetCode(), ZevStatus::kUnknownError);
    EXPECT_STREQ(lastStatus.GetErrorText(), "Out of disk space");
    writer.FileClose();
}

TEST_F(Zev5WriterSectionsTest, RefusedDocumentsAndMissingFiles)
{
    Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
    // No file has been created either, so this call has two faults at once; the message shows that
    // the document is checked before the file. The second call passes a valid scene and gets to
    // the file check.
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(lastStatus.GetErrorText(), "Invalid document handle");
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(lastStatus.GetErrorText(), "File not created");
    EXPECT_FALSE(writer.FileClose());
    EXPECT_STREQ(lastStatus.GetErrorText(), "File not opened");
}

// A field file another writer holds open: the scene goes in after its
// blocks, the file stays open, no summary, the options as they were.
TEST_F(Zev5WriterSectionsTest, ExportToFieldFileLeavesTheFileOpenWithoutSummary)
{
    SceneNode("nested");
    SetOption("EMBEDDED", true);
    const std::string path = dir.File("host.zev");
    ZevStreamFieldFile file;
    ZevFileHeaderInfo info;
    // The test creates the file itself, so it also has to supply the version for the header.
    info.mFileVersion = 5800;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info));
    // The fields before and after the export stand for the host's own data. Writing "After" and
    // closing without an error shows that the export left the file open and its blocks balanced.
    file.FieldWriteNamedInt("Before", 1);
    ASSERT_TRUE(exporter->ExportToFieldFile(scene, &file)) << exporter->GetStatus().GetErrorText();
    file.FieldWriteNamedInt("After", 2);
    ASSERT_TRUE(file.Close());
    const std::string dump = Dump(path);
    EXPECT_TRUE(Zev5SectionsContain(dump, "Model: \"Model::nested\""));
    EXPECT_TRUE(Zev5SectionsContain(dump, "After: 2"));
    // The summary belongs to a file the writer creates itself, so its absence tells a nested
    // export from a full one.
    EXPECT_FALSE(Zev5SectionsContain(dump, "Summary"));
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", false));
}

TEST_F(Zev5WriterSectionsTest, ObjectLayoutPropertiesHoldMatricesAndDistances)
{
    ZevNode* node = SceneNode("held");
    // Element (row, column) is row * 4 + column + 0.5, so (1, 2) is 6.5. All sixteen values
    // differ, and the expected text lists them row by row, which would expose a transposed matrix.
    ZevDouble4x4 matrix;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix[row][column] = row * 4 + column + 0.5;
    ZevProperty::Create(node, ZevGetBuiltInDataType(ZevBuiltInDataType::Matrix), "Held Matrix").Set(matrix);
    ZevProperty::Create(node, ZevGetBuiltInDataType(ZevBuiltInDataType::Distance), "Held Reach")
        .Set(ZevDistance(2.5f, "ft"));
    const std::string path = dir.File("object-layout.zev");
    ZevStreamFieldFile file;
    ZevFileHeaderInfo info;
    info.mFileVersion = 5800;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info));
    // The layout has to be chosen before the writer starts, as it decides the form in which the
    // properties go into the file.
    file.SetLegacyLayout(false);
    Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
    ASSERT_TRUE(writer.WriteToFieldFile(scene, &file)) << lastStatus.GetErrorText();
    ASSERT_TRUE(file.Close());
    const std::string dump = Dump(path);
    EXPECT_TRUE(Zev5SectionsContain(dump, "Held Matrix: 0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5 10.5 11.5 12.5 13.5 14.5 15.5"))
        << dump;
    // A distance is written as two values, the number and then its unit as quoted text.
    EXPECT_TRUE(Zev5SectionsContain(dump, "Held Reach: 2.5 \"ft\""));
}

// A step's own failure keeps its text; only bare stream failures read
// "Out of disk space".
TEST_F(Zev5WriterSectionsTest, NestingPastTheFieldLayerLimitFailsWithItsOwnStatus)
{
    SceneNode("deep");
    const std::string path = dir.File("deep_host.zev");
    ZevStreamFieldFile file;
    ZevFileHeaderInfo info;
    info.mFileVersion = 5800;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info));
    int opened = 0;
    // Blocks are opened until the file refuses one, so the test does not need to know the limit.
    // The stop after 300 levels keeps the loop from running on if no limit is ever reported, and
    // the check after it then fails.
    while (!file.GetStatus().IsError()) {
        file.FieldWriteBegin("Level");
        file.FieldWriteBlockBegin();
        ++opened;
        if (opened > 300)
            break;
    }
    ASSERT_TRUE(file.GetStatus().IsError());
    // The error raised by the loop is cleared so that the writer starts with a clean file status
    // and the failure below is one it ran into itself.
    file.GetStatus().Clear();
    // The field whose block was refused.
    file.FieldWriteEnd();
    ZevStatus status;
    Zev5SceneWriter writer(*manager, exporter, 0, status);
    EXPECT_FALSE(writer.WriteToFieldFile(scene, &file));
    // The file is already as deep as it may go, so a block opened by the writer is refused. The
    // code and text must be those of the nesting error.
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_STREQ(status.GetErrorText(), "Write field error : Too many nested blocks");
    status.Clear();
    file.GetStatus().Clear();
}

TEST_F(Zev5WriterSectionsTest, CharacterPoseSceneIsWrittenNestedWithTheOptionsOff)
{
    SetOption("EMBEDDED", true);
    ZevCharacterPose* pose = scene->GetCharacterPose(scene->CreateCharacterPose("stance"));
    ASSERT_NE(pose, nullptr);
    ZevScene* poseScene = pose->GetPoseScene();
    // The pose has a scene of its own, so its nodes are created in that scene and attached to its
    // root here.
    ZevNode* hips = ZevNode::Create(poseScene, "hips");
    poseScene->GetRootNode()->AddChild(hips);
    ZevMesh* mesh = ZevMesh::Create(poseScene, "mesh");
    // The mesh is there to be left out: the node must appear in the nested scene as a plain "Null"
    // model without any vertices.
    hips->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    const std::string path = dir.File("pose.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string dump = Dump(path);
    const size_t block = dump.find("PoseScene: {");
    ASSERT_NE(block, std::string::npos) << dump;
    // The slice ends at the type field of the character pose, which follows the nested scene, so
    // models of the outer scene cannot affect the checks.
    const std::string nested = dump.substr(block, dump.find("Type: \"CharacterPose\"", block) - block);
    EXPECT_TRUE(Zev5SectionsContain(nested, "Model: \"Model::hips\"")) << nested;
    EXPECT_TRUE(Zev5SectionsContain(nested, "TypeFlags: \"Null\"")) << nested;
    EXPECT_FALSE(Zev5SectionsContain(nested, "Vertices")) << nested;
    // Options switched off for the nested scene must be on again in the shared settings
    // afterwards, or later writes would leave out models and embedded files.
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", false));
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Zev|Model", false));
}

TEST_F(Zev5WriterSectionsTest, PoseScenesNestedTooDeeplyFailWithAClearStatus)
{
    ZevScene* current = scene;
    // The loop includes the limit itself, so it makes one pose scene more than the permitted
    // depth, each inside the one before. For a limit of N that is N + 1 scenes.
    for (int depth = 0; depth <= Zev5SceneWriter::kMaxPoseNesting; ++depth) {
        ZevCharacterPose* pose = current->GetCharacterPose(current->CreateCharacterPose("level"));
        ASSERT_NE(pose, nullptr);
        current = pose->GetPoseScene();
    }
    const std::string path = dir.File("deep.zev");
    EXPECT_FALSE(WriteFile(path));
    EXPECT_STREQ(lastStatus.GetErrorText(), "Character poses nested too deeply");
}

} // namespace
