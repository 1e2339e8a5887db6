/*
 * Builds small scenes of unit quads, writes them with ObjFileWriter into a scratch folder, and
 * checks the text of the OBJ and MTL files, what is left on disk and what the manager's user
 * notification holds. The fixture keeps one manager and scene that a test fills first, with nodes,
 * then materials and textures, before WriteTo takes the writer through FileCreate, Write and
 * FileClose in that order. Expected text is found by filtering the written files by line prefix.
 * Some tests make the write fail and check that earlier files stay untouched. One test reads its
 * output back through ObjReadFixture, and the last one goes through the importer and exporter
 * instead of naming the writer.
 */
#include "obj_test_support.h"

#include "scene/formats/obj/obj_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_texture.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The one status object is passed to each writer and is not cleared between writes, so a test that
// expects a failure and then goes on calls status.Clear() itself.
class ObjWriterTest : public ::testing::Test {
protected:
    ObjWriterTest()
    {
        manager = ZevManager::Create();
        // The notification must be on the manager before a test runs, since tests dereference
        // GetUserNotification() without checking it.
        ZevUserNotification::Create(manager, nullptr, nullptr);
        scene = ZevScene::Create(manager, "scene");
    }
    // The body runs before the members are destroyed, so the scratch folder still exists while the
    // manager goes away.
    ~ObjWriterTest() override { manager->Destroy(); }
    // An empty scene in a manager of its own, nothing said yet.
    void FreshScene()
    {
        // Pointers to nodes, materials or textures made before this call belong to the old manager
        // and must not be used afterwards. The folder and the status carry over, so files from the
        // previous round are still there.
        manager->Destroy();
        manager = ZevManager::Create();
        ZevUserNotification::Create(manager, nullptr, nullptr);
        scene = ZevScene::Create(manager, "scene");
    }

    // A unit quad at height z as a node under the root.
    ZevNode* Quad(const char* name, double z)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        mesh->InitControlPoints(4);
        // The corners run counter-clockwise seen from +z. All quads cover the same x and y and
        // differ only in z, so tests tell them apart by vertex number or node name.
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
            mesh->GetControlPoints()[i] = ZevVector4(corners[i][0], corners[i][1], z, 1);
        // One polygon with the indices 0 to 3 is opened, filled and closed. The tests expect the
        // writer to turn it into two face lines.
        mesh->BeginPolygon();
        for (int i = 0; i < 4; ++i)
            mesh->AddPolygon(i);
        mesh->EndPolygon();
        ZevNode* node = ZevNode::Create(scene, name);
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        return node;
    }
    // Gives the node's mesh one material for its whole surface. The node must already carry a
    // mesh, as those from Quad do, because GetMesh() is dereferenced unchecked.
    ZevSurfacePhong* Material(ZevNode* node, const char* name)
    {
        ZevSurfacePhong* material = ZevSurfacePhong::Create(scene, name);
        ZevMesh* mesh = node->GetMesh();
        mesh->InitMaterialIndices(ZevLayerElement::AllSame);
        mesh->AddMaterial(material, 0, node, false);
        return material;
    }
    bool WriteTo(const std::string& path)
    {
        ObjFileWriter writer(*manager, 0, status);
        // Write is skipped when FileCreate fails, so a scene is not written to a file that was
        // never opened.
        const bool written = writer.FileCreate(path.c_str()) && writer.Write(scene);
        // FileClose stands on the left of && so that it runs even when the write failed. Swapping
        // the operands would skip closing after a failure.
        return writer.FileClose() && written;
    }
public:
    // Public and static because the registry test at the end, which does not use this fixture,
    // calls it too. Matching lines come back in file order with the prefix still on them.
    static std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // rfind from position 0 can match only at the start of the line. The blank in a prefix
            // matters: "v " leaves out "vn " lines, which "v" would let in.
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    ZevManager* manager;
    ZevScene* scene;
    // Holds the error text of a refused write, which tests compare through GetErrorText().
    ZevStatus status;
    ScratchFolder folder;
};

TEST_F(ObjWriterTest, VertexNumbersContinueFromMeshToMesh)
{
    Quad("first", 0);
    Quad("second", 1);
    ASSERT_TRUE(WriteTo(folder.Sub("out.obj")));
    const std::string text = ScratchFolder::ReadFile(folder.Sub("out.obj"));
    EXPECT_EQ(Lines(text, "v ").size(), 8u);
    EXPECT_EQ(Lines(text, "g "), (std::vector<std::string>{"g first", "g second"}));
    const std::vector<std::string> faces = Lines(text, "f ");
    // Two quads give four face lines, two for each quad, so indices 2 and 3 are the second mesh's
    // faces.
    ASSERT_EQ(faces.size(), 4u);
    for (int i = 2; i < 4; ++i) {
        // Dropping the first two characters removes "f ". These quads have no normals, so each
        // corner is a plain number that the stream can read. The second quad must use 5 to 8,
        // because OBJ numbers vertices from 1 through the whole file and the first quad took 1 to
        // 4.
        std::istringstream face(faces[i].substr(2));
        for (int number; face >> number;) {
            EXPECT_GE(number, 5) << faces[i];
            EXPECT_LE(number, 8) << faces[i];
        }
    }
    // Without materials no library is written.
    EXPECT_TRUE(Lines(text, "mtllib").empty());
}

// The scene renaming before writing already turns blanks into "_", so a
// second blank never reaches the writer's own first-blank rule.
TEST_F(ObjWriterTest, MaterialNamesLoseTheirBlanksAndMeshesWithoutOneGetTheDefault)
{
    ZevNode* first = Quad("first", 0);
    Material(first, "red paint");
    ZevNode* second = Quad("second", 1);
    Material(second, "red paint 2");
    // This quad is left without a material, and is the reason default1 must show up both in the
    // OBJ file and in the library.
    Quad("third", 2);
    ASSERT_TRUE(WriteTo(folder.Sub("out.obj")));
    const std::string text = ScratchFolder::ReadFile(folder.Sub("out.obj"));
    EXPECT_EQ(Lines(text, "usemtl "),
              (std::vector<std::string>{"usemtl red_paint", "usemtl red_paint_2", "usemtl default1"}));
    EXPECT_EQ(Lines(text, "mtllib "), std::vector<std::string>{"mtllib out.mtl"});
    const std::string library = ScratchFolder::ReadFile(folder.Sub("out.mtl"));
    EXPECT_EQ(Lines(library, "newmtl "),
              (std::vector<std::string>{"newmtl red_paint", "newmtl red_paint_2", "newmtl default1"}));
    EXPECT_EQ(Lines(library, "illum "), (std::vector<std::string>{"illum 2", "illum 2", "illum 2"}));
}

// The MTL names the renaming gives are kept; what a material will be called
// when the file is read back is said with what the write leaves out.
TEST_F(ObjWriterTest, RenamedMaterialsAreSaidWithTheirNewNames)
{
    Material(Quad("first", 0), "Material.001");
    // The blank, the hyphen and the blank each become "_", which gives the three underscores in
    // "2___Default". The leading digit is kept.
    Material(Quad("second", 1), "2 - Default");
    // A name that needs no change must not be counted, so the message speaks of 2 materials
    // although 3 are written.
    Material(Quad("third", 2), "plain");
    ASSERT_TRUE(WriteTo(folder.Sub("out.obj")));
    EXPECT_EQ(Lines(ScratchFolder::ReadFile(folder.Sub("out.mtl")), "newmtl "),
              (std::vector<std::string>{"newmtl Material_001", "newmtl 2___Default", "newmtl plain"}));
    ZevNotificationEntry* entry = manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> said;
    for (int i = 0; i < entry->GetDetailCount(); ++i)
        said.push_back(entry->GetDetail(i)->Buffer());
    // The whole list is compared, so a second message of any kind would fail the test as well.
    EXPECT_EQ(said, std::vector<std::string>{
                        "renamed 2 materials: \"Material.001\" as \"Material_001\", \"2 - Default\" as \"2___Default\""});
}

TEST_F(ObjWriterTest, ColoursAreScaledByTheirFactors)
{
    ZevSurfacePhong* material = Material(Quad("quad", 0), "paint");
    material->Ambient.Set(ZevDouble3(0.2, 0.2, 0.2));
    // 0.2 times the factor 0.5 gives the 0.100000 expected on the Ka line.
    material->AmbientFactor.Set(0.5);
    ASSERT_TRUE(WriteTo(folder.Sub("out.obj")));
    const std::string library = ScratchFolder::ReadFile(folder.Sub("out.mtl"));
    EXPECT_EQ(Lines(library, "Ka "), std::vector<std::string>{"Ka 0.100000 0.100000 0.100000"});
}

TEST_F(ObjWriterTest, TransparencySurvivesAWriteAndARead)
{
    ZevSurfacePhong* material = Material(Quad("quad", 0), "glass");
    material->TransparentColor.Set(ZevDouble3(1, 1, 1));
    material->TransparencyFactor.Set(0.3);
    ASSERT_TRUE(WriteTo(folder.Sub("glass.obj")));
    // The read uses a manager and scene of its own, so the material found there can only have come
    // from the files.
    ObjReadFixture f;
    ASSERT_TRUE(f.Read(folder.Sub("glass.obj")));
    // The reader hangs its nodes under one named after the file, here "glass_root". Parent falls
    // back to the scene's root if that node is missing. The cast is unchecked but keeps a null
    // pointer null, so the assertion after it still catches a missing material.
    auto* read = static_cast<ZevSurfaceLambert*>(f.Parent("glass_root")->GetChild(0)->GetMaterial(0));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName(), "glass");
    // The value has passed through decimal text, so it is compared with a tolerance.
    EXPECT_NEAR(read->TransparencyFactor.Get(), 0.3, 1e-6);
}

TEST_F(ObjWriterTest, TheLibraryKeepsTheCaseOfTheObjPath)
{
    Material(Quad("quad", 0), "paint");
    std::filesystem::create_directory(folder.Sub("Mixed"));
    ASSERT_TRUE(WriteTo(folder.Sub("Mixed/Model.OBJ")));
    EXPECT_TRUE(std::filesystem::exists(folder.Sub("Mixed/Model.mtl")));
    // The stem keeps its capital while the library's extension is lower case. The text is checked
    // besides the file's existence because a file system that ignores case would find the file
    // under either spelling.
    EXPECT_EQ(Lines(ScratchFolder::ReadFile(folder.Sub("Mixed/Model.OBJ")), "mtllib "),
              std::vector<std::string>{"mtllib Model.mtl"});
}

TEST_F(ObjWriterTest, NormalNumbersCountNormalLinesAndEachFileStartsAtOne)
{
    Quad("plain", 0);
    ZevNode* lit = Quad("lit", 1);
    // Only the second quad gets normals, so its vertex numbers and normal numbers differ by the 4
    // vertices of the first quad.
    lit->GetMesh()->InitNormals(4);
    // One writer serves both files on purpose: counters carried over from a.obj would give wrong
    // numbers in b.obj.
    ObjFileWriter writer(*manager, 0, status);
    for (const char* name : {"a.obj", "b.obj"}) {
        ASSERT_TRUE(writer.FileCreate(folder.Sub(name).c_str()) && writer.Write(scene));
        ASSERT_TRUE(writer.FileClose());
        const std::string text = ScratchFolder::ReadFile(folder.Sub(name));
        EXPECT_EQ(Lines(text, "vn ").size(), 4u);
        const std::vector<std::string> faces = Lines(text, "f ");
        ASSERT_EQ(faces.size(), 4u);
        // The first mesh's faces name vertices 1..4; the second's name
        // vertices 5..8 with normals 1..4.
        EXPECT_EQ(faces[0].find('/'), std::string::npos) << faces[0];
        for (const std::string& corner : {faces[2].substr(2), faces[3].substr(2)}) {
            std::istringstream in(corner);
            for (std::string token; in >> token;) {
                // The vertex number is the text before the first slash and the normal number the
                // text after the last one. For "5//1" that is 5 and 1, and 5 - 4 = 1. A token
                // without a slash yields the same number twice, since npos + 1 wraps to 0, and so
                // fails the comparison.
                const int vertex = std::stoi(token.substr(0, token.find('/')));
                const int normal = std::stoi(token.substr(token.rfind('/') + 1));
                EXPECT_EQ(normal, vertex - 4) << token;
            }
        }
    }
}

TEST_F(ObjWriterTest, DeformedExportsLeaveTheSceneMeshAsItWas)
{
    ZevNode* quad = Quad("quad", 0);
    ZevNode* bone = ZevNode::Create(scene, "bone");
    scene->GetRootNode()->AddChild(bone);
    // With all four corners bound to the bone at weight 1.0, the move by 10 in y reaches them in
    // full: corner 0 goes from y = 0 to y = 10.
    bone->LclTranslation.Set(ZevDouble3(0, 10, 0));
    ZevSkin* skin = ZevSkin::Create(scene, "");
    quad->GetMesh()->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(scene, "");
    cluster->SetLink(bone);
    for (int i = 0; i < 4; ++i)
        cluster->AddControlPointIndex(i, 1.0);
    skin->AddCluster(cluster);

    ASSERT_TRUE(WriteTo(folder.Sub("one.obj")));
    const std::string first = ScratchFolder::ReadFile(folder.Sub("one.obj"));
    EXPECT_EQ(Lines(first, "v ")[0], "v 0.000000 10.000000 0.000000");
    EXPECT_DOUBLE_EQ(quad->GetMesh()->GetControlPoints()[0][1], 0.0);
    // A second export shows whether deformed positions stayed in the mesh. If they had, the bone
    // would move them again and the two files would differ.
    ASSERT_TRUE(WriteTo(folder.Sub("two.obj")));
    EXPECT_EQ(ScratchFolder::ReadFile(folder.Sub("two.obj")), first);
}

TEST_F(ObjWriterTest, ARefusedWriteLeavesTheOldFileInPlace)
{
    const std::string path = folder.Sub("keep.obj");
    ScratchFolder::WriteFile(path, "old");
    ObjFileWriter writer(*manager, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    // A null scene makes Write fail after the file has been created, so FileClose must report
    // failure too and must not put the unfinished output in the old file's place.
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_FALSE(writer.FileClose());
    EXPECT_EQ(ScratchFolder::ReadFile(path), "old");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(ObjWriterTest, AFailedObjWriteLeavesTheObjAndItsLibraryAsTheyWere)
{
    // Enough corners that the OBJ file outgrows what its library needs.
    for (int i = 0; i < 200; ++i)
        Quad(("quad" + std::to_string(i)).c_str(), i);
    // Only the first of the 200 quads gets this material and its picture.
    ZevSurfacePhong* paint = Material(scene->GetRootNode()->GetChild(0), "paint");
    // Its picture is copied beside the OBJ file during the write: a write
    // that fails takes the copy away with it.
    std::filesystem::create_directory(folder.Sub("pictures"));
    ScratchFolder::WriteFile(folder.Sub("pictures/paint.png"), "pixels");
    ZevFileTexture* picture = ZevFileTexture::Create(scene, "paint");
    picture->SetFileName(folder.Sub("pictures/paint.png").c_str());
    paint->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(picture);
    // The first way fails while data is being written, the second because the finished file cannot
    // take its name. FileCreate has to succeed in both, so the failure must come from Write or
    // FileClose.
    enum class How { kDiskStopsShort, kObjCannotBePlaced };
    struct Case {
        const char* what;
        How how;
    };
    for (const Case& c : {Case{"the disk stops short", How::kDiskStopsShort},
                          Case{"a folder stands at the OBJ's name", How::kObjCannotBePlaced}}) {
        SCOPED_TRACE(c.what);
        // Each case gets an empty folder, so the entry count below is exact: the OBJ name and the
        // old library make 2.
        ScratchFolder place;
        const std::string obj = place.Sub("model.obj");
        const std::string mtl = place.Sub("model.mtl");
        if (c.how == How::kObjCannotBePlaced)
            std::filesystem::create_directory(obj);
        else
            ScratchFolder::WriteFile(obj, "old obj");
        ScratchFolder::WriteFile(mtl, "old mtl");
        // Drops the error that the case before this one may have left.
        status.Clear();
        {
            // The inner block destroys the writer before the folder is looked at, so whatever it
            // cleans up on destruction is done by then.
            ObjFileWriter writer(*manager, 0, status);
            ASSERT_TRUE(writer.FileCreate(obj.c_str()));
            std::optional<test_support::FileSizeLimit> limit;
            if (c.how == How::kDiskStopsShort) {
                // The limit is set after FileCreate, so creating the file is not affected. 800
                // vertex lines of about 29 characters come to over 23,000, far beyond 4096.
                limit.emplace(4096);
                ASSERT_TRUE(limit->IsSet());
            }
            const bool written = writer.Write(scene);
            // Closing is tried even after a failed write. It does not matter which of the two
            // calls reports the failure, only that they do not both succeed.
            const bool closed = writer.FileClose();
            // Lifted right after closing, so the checks that follow run without the limit.
            limit.reset();
            EXPECT_FALSE(written && closed);
        }
        if (c.how == How::kObjCannotBePlaced)
            EXPECT_TRUE(std::filesystem::is_directory(obj));
        else
            EXPECT_EQ(ScratchFolder::ReadFile(obj), "old obj");
        // The library fits within the limit by itself, so this shows that it is not replaced when
        // its OBJ file fails.
        EXPECT_EQ(ScratchFolder::ReadFile(mtl), "old mtl");
        // No temporary file nor picture copy is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(place.Path()), std::filesystem::directory_iterator()),
                  2);
        EXPECT_FALSE(std::filesystem::exists(place.Sub("paint.png")));
    }
    // Where nothing stands in the way both are written.
    ASSERT_TRUE(WriteTo(folder.Sub("model.obj")));
    EXPECT_EQ(Lines(ScratchFolder::ReadFile(folder.Sub("model.obj")), "mtllib "),
              std::vector<std::string>{"mtllib model.mtl"});
    // The longer prefix selects this one material, as the quads without a material add a default
    // entry to the library.
    EXPECT_EQ(Lines(ScratchFolder::ReadFile(folder.Sub("model.mtl")), "newmtl paint"),
              std::vector<std::string>{"newmtl paint"});
    EXPECT_EQ(ScratchFolder::ReadFile(folder.Sub("paint.png")), "pixels");
}

TEST_F(ObjWriterTest, TexturesAreCopiedOnceBesideTheObjFile)
{
    ZevNode* quad = Quad("quad", 0);
    ZevSurfacePhong* material = Material(quad, "wood");
    // Separate source and target folders make the copy a different file from the original.
    std::filesystem::create_directory(folder.Sub("in"));
    std::filesystem::create_directory(folder.Sub("out"));
    ScratchFolder::WriteFile(folder.Sub("in/wood.png"), "pixels");
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "wood");
    texture->SetFileName(folder.Sub("in/wood.png").c_str());
    material->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
    ASSERT_TRUE(WriteTo(folder.Sub("out/model.obj")));
    EXPECT_EQ(ScratchFolder::ReadFile(folder.Sub("out/wood.png")), "pixels");
    // The library names the copy by its bare file name, without the source folder.
    EXPECT_EQ(Lines(ScratchFolder::ReadFile(folder.Sub("out/model.mtl")), "map_Kd "),
              std::vector<std::string>{"map_Kd wood.png"});

    // A copy already there is kept.
    ScratchFolder::WriteFile(folder.Sub("out/wood.png"), "edited");
    ASSERT_TRUE(WriteTo(folder.Sub("out/model.obj")));
    EXPECT_EQ(ScratchFolder::ReadFile(folder.Sub("out/wood.png")), "edited");
}

TEST_F(ObjWriterTest, TextureSourcesThatAreNotFilesAreReported)
{
    ZevNode* quad = Quad("quad", 0);
    ZevSurfacePhong* material = Material(quad, "odd");
    // A folder with a picture's name exists on disk but cannot be copied as a file. The write must
    // still succeed and leave exactly one message.
    std::filesystem::create_directories(folder.Sub("in/folder.png"));
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "odd");
    texture->SetFileName(folder.Sub("in/folder.png").c_str());
    material->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
    ASSERT_TRUE(WriteTo(folder.Sub("model.obj")));
    EXPECT_FALSE(std::filesystem::exists(folder.Sub("folder.png")));
    ZevNotificationEntry* entry = manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetDetailCount(), 1);
    // Only the start of the message is compared, so the test does not depend on the rest of it.
    EXPECT_EQ(std::string(entry->GetDetail(0)->Buffer()).rfind("Unable to locate texture file", 0), 0u);
}

// A picture that cannot be put beside the OBJ file refuses the write,
// naming the picture and what stands in its way, and nothing is written; a
// texture naming no file has no picture to lose: it is said, and the
// library names it as the material has it.
TEST_F(ObjWriterTest, PictureCopiesThatFailRefuseTheWriteAndMissingPicturesAreSaid)
{
    ScratchFolder::WriteFile(folder.Sub("wood.png"), "pixels");
    // This folder occupies the name the copy would need, and it stays there through both cases.
    std::filesystem::create_directories(folder.Sub("out/wood.png"));
    struct Case {
        const char* what;
        std::string source; // empty: the texture names no file
        std::string refusal; // empty: the write goes on
        std::string said;
    };
    // The refused case has to come first. Both cases write to the same path, and files left by the
    // successful one would break the check that a refusal leaves neither an OBJ file nor a
    // library.
    const Case cases[] = {
        {"a folder at the copy's name", folder.Sub("wood.png"),
         "The texture file " + folder.Sub("out/wood.png") +
             " beside the OBJ file cannot be written: Is a directory; no OBJ file is written",
         ""},
        {"a texture naming no file", "", "", "Unable to locate texture file \"\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager starts with no messages, so those of the previous case cannot be counted
        // here.
        FreshScene();
        ZevSurfacePhong* material = Material(Quad("quad", 0), "wood");
        ZevFileTexture* texture = ZevFileTexture::Create(scene, "wood");
        if (!c.source.empty())
            texture->SetFileName(c.source.c_str());
        material->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
        status.Clear();
        // An empty refusal stands for an expected success: the first case must return false and
        // the second true. The same rule decides whether the two files may exist.
        EXPECT_EQ(WriteTo(folder.Sub("out/model.obj")), c.refusal.empty()) << status.GetErrorText();
        EXPECT_EQ(status.GetErrorText(), c.refusal);
        EXPECT_EQ(std::filesystem::exists(folder.Sub("out/model.obj")), c.refusal.empty());
        EXPECT_EQ(std::filesystem::exists(folder.Sub("out/model.mtl")), c.refusal.empty());
        ZevNotificationEntry* entry =
            manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
        std::vector<std::string> said;
        // The entry can be null when nothing was reported, which the loop condition allows for.
        for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
            said.push_back(entry->GetDetail(i)->Buffer());
        if (!c.said.empty()) {
            // Counts this one message among others that may be there; it must appear exactly once.
            EXPECT_EQ(std::count(said.begin(), said.end(), c.said), 1) << ::testing::PrintToString(said);
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder.Sub("out/wood.png")));
    }
}

TEST_F(ObjWriterTest, TexturesBesideTheDiffuseOnesAreSaidToBeLeftOut)
{
    // The library holds one diffuse picture per material: the bump map is
    // not written.
    ZevNode* quad = Quad("quad", 0);
    ZevSurfacePhong* material = Material(quad, "wood");
    ScratchFolder::WriteFile(folder.Sub("grain.png"), "pixels");
    ScratchFolder::WriteFile(folder.Sub("dents.png"), "pixels");
    ZevFileTexture* grain = ZevFileTexture::Create(scene, "grain");
    grain->SetFileName(folder.Sub("grain.png").c_str());
    material->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(grain);
    ZevFileTexture* dents = ZevFileTexture::Create(scene, "dents");
    dents->SetFileName(folder.Sub("dents.png").c_str());
    material->FindProperty(ZevSurfaceMaterial::sBump).ConnectSrcObject(dents);
    std::filesystem::create_directory(folder.Sub("out"));
    ASSERT_TRUE(WriteTo(folder.Sub("out/model.obj")));
    // The prefix "map_" catches a line for any kind of picture, so a bump map written under
    // another keyword would show up here.
    EXPECT_EQ(Lines(ScratchFolder::ReadFile(folder.Sub("out/model.mtl")), "map_"),
              std::vector<std::string>{"map_Kd grain.png"});
    ZevNotificationEntry* entry = manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetDetailCount(), 1);
    const std::string said = entry->GetDetail(0)->Buffer();
    // The text is cut at the first " (", so only the count and kind are compared. Without a " ("
    // the whole text would be compared.
    EXPECT_EQ(said.substr(0, said.find(" (")), "not written: 1 texture");
}

} // namespace

namespace {

// What zevconvert does: the registry picks the OBJ reader and writer.
TEST(ObjThroughTheRegistry, AnObjFileConvertsToAnObjFile)
{
    ObjReadFixture f;
    // Two quads in groups a and b, with the second using vertices 5 to 8, so numbering across
    // meshes is tested on data that was read from a file.
    const std::string input = f.Write("two_quads.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                        "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                                        "g a\nf 1 2 3 4\ng b\nf 5 6 7 8\n");
    ZevImporter* importer = ZevImporter::Create(f.manager, "");
    ASSERT_TRUE(importer->Initialize(input.c_str(), -1, nullptr));
    ASSERT_TRUE(importer->Import(f.scene, false));
    // The importer is no longer needed once the scene is filled. The scene belongs to the fixture
    // and goes on to the exporter.
    importer->Destroy();
    ZevExporter* exporter = ZevExporter::Create(f.manager, "");
    const std::string output = f.folder.Sub("out.obj");
    ASSERT_TRUE(exporter->Initialize(output.c_str(), -1, nullptr));
    ASSERT_TRUE(exporter->Export(f.scene, false)) << exporter->GetStatus().GetErrorText();
    exporter->Destroy();
    const std::string text = ScratchFolder::ReadFile(output);
    EXPECT_EQ(ObjWriterTest::Lines(text, "v ").size(), 8u);
    const std::vector<std::string> faces = ObjWriterTest::Lines(text, "f ");
    ASSERT_EQ(faces.size(), 4u);
    // faces[2] is the first face of the second quad. Numbering that started again for that mesh
    // would use only 1 to 4, so no 5 would appear.
    EXPECT_NE(faces[2].find('5'), std::string::npos);
}

} // namespace
