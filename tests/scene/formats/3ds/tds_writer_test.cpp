// The 3DS writer: names, axes, triangles, materials, texture copies and
// keyframer sampling, and scenes written and read back.
#include "tds_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/3ds/plugins/tds_file_writer.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_camera.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/unprivileged_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// A scene to write, a writer over a file in the scratch folder and the
// written file loaded back as a toolkit database.
class TdsWriteFixture : public TdsReadFixture {
public:
    // `written` stays null in tests that never call Load. This body runs before the base fixture's
    // destructor, so the database goes while the rest of the fixture still stands.
    ~TdsWriteFixture() { ThreeDsReleaseDatabase(&written); }

    // Builds the mesh first, then hangs it on a new node under `parent`, or under the root when
    // that is null. Each polygon lists indices into `points`, which are not checked here. The node
    // is returned so that a test can add materials, placement or curves before writing.
    ZevNode* AddMeshNode(const char* name, const std::vector<ZevVector4>& points,
                         const std::vector<std::vector<int>>& polygons, ZevNode* parent = nullptr)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        // The control points must be sized before the loop below writes into them by index.
        mesh->InitControlPoints(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            mesh->GetControlPoints()[i] = points[i];
        for (const std::vector<int>& polygon : polygons) {
            mesh->BeginPolygon(-1, -1, -1, true);
            for (int corner : polygon)
                mesh->AddPolygon(corner, -1);
            mesh->EndPolygon();
        }
        ZevNode* node = ZevNode::Create(scene, name);
        node->SetNodeAttribute(mesh);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }

    // Sets `path` even when the write then fails, so a test can check that no file was left there.
    // The writer lives only inside this call and is gone before the file is read back. If
    // FileCreate fails, Write is not tried and `status` holds the reason.
    bool Write()
    {
        path = folder.Sub("written.3ds");
        ThreeDsFileWriter writer(*manager, 0, status);
        return writer.FileCreate(path.c_str()) && writer.Write(scene);
    }

    // Call it after Write, which sets `path`. Errors are cleared first because the toolkit opens
    // no file while one is pending. The database returned stays with the fixture, which releases
    // it, so callers must not.
    ThreeDsDatabase* Load()
    {
        ThreeDsClearErrors();
        ThreeDsInitDatabase(&written);
        ThreeDsLoadDatabase(ThreeDsOpenFile(path.c_str(), "rb"), written);
        return written;
    }

    // Empty until Write runs; tests that drive a ThreeDsFileWriter of their own keep their path in
    // a local instead.
    std::string path;
    ThreeDsDatabase* written = nullptr;
};

// With a limit of 10, "Cube_Left_Arm" becomes "Cube_Left_". "Cube_Left_Leg" would be cut to the
// same text, so it drops to the seven characters "Cube_Le", and the third name, finding that taken
// too, gets "Cube_Le1". "Box1" comes after a repeated "Box" has already taken that name, and so
// turns into "Box11".
TEST(TdsWriterNames, CutToTheLimitAndMadeUnique)
{
    // `names` and `expected` pair up by index, and their order matters, since each result depends
    // on the names given before it.
    struct Case {
        std::vector<const char*> names;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {{"Cube_Left_Arm", "Cube_Left_Leg", "Cube_Left_Hand"}, {"Cube_Left_", "Cube_Le", "Cube_Le1"}},
        {{"Model::Box"}, {"Box"}},
        {{"Box", "Box", "Box", "Box1"}, {"Box", "Box1", "Box2", "Box11"}},
        // A repeated name at the limit keeps within it.
        {{"TenLetters", "TenLetters"}, {"TenLetters", "TenLetter1"}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh renamer, as it remembers the names it gave: the "Box" of the
        // second case would otherwise change what the third case gets.
        ThreeDsNameRenamer renamer;
        for (size_t i = 0; i < c.names.size(); ++i) {
            ZevString name(c.names[i]);
            // The name is changed in place, so `name` holds the result afterwards.
            renamer.RenameToLimit(name, 10);
            EXPECT_STREQ(name.Buffer(), c.expected[i]);
        }
    }
}

// Names the format cannot hold (a sign, a blank, past its length) are said
// with what was written, each quoted with a byte that is no UTF-8 escaped.
TEST(TdsWriterNames, NamesCutToTheLimitAreSaidWithTheNamesWritten)
{
    TdsWriteFixture f;
    const std::vector<ZevVector4> triangle = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    ZevNode* arm = f.AddMeshNode("Cube_Left_Arm", triangle, {{0, 1, 2}});
    f.AddMeshNode("Box", triangle, {{0, 1, 2}});
    // The byte E9 and both blanks turn into underscores and the cut falls at ten characters,
    // giving "caf__long_". "Box" above already fits, so the note must not mention it.
    f.AddMeshNode("caf\xE9 long name", triangle, {{0, 1, 2}});
    ZevSurfacePhong* material = ZevSurfacePhong::Create(f.scene, "a rather long material name");
    arm->AddMaterial(material);
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
    std::vector<std::string> said;
    // The entry can be null when nothing was said, which the loop condition allows for; `said`
    // then stays empty and the comparison below shows what was expected.
    ZevNotificationEntry* entry = f.manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
        said.push_back(entry->GetDetail(i)->Buffer());
    // One line is expected for each kind, nodes before materials, with the count and a singular or
    // plural noun. The material is cut at 15 characters, not at the 10 of nodes:
    // "a_rather_long_m".
    EXPECT_EQ(said, (std::vector<std::string>{
                        "renamed 2 nodes: \"Cube_Left_Arm\" as \"Cube_Left_\", \"caf\\xe9 long name\" as \"caf__long_\"",
                        "renamed 1 material: \"a rather long material name\" as \"a_rather_long_m\""}));
}

// The 3DS writer has no slot in the converter: the names of the converter's
// table of written texts, written here and read back. Each mesh and
// material reads back as given or as the writer said it wrote it, none
// empty and none two alike, and the file reads with nothing said.
TEST(TdsWriterNames, EveryNameReadsBackAsGivenOrAsSaidAndApart)
{
    const std::string longName(9999, 'm');
    // The names are chosen to fall together once changed. The two long ones differ only in their
    // last character, past the cut; "box 1" and "box_1" become alike when the blank is replaced,
    // as do "c\x01d" and "c_d"; "Box" and "box" differ only in case.
    const std::vector<std::vector<std::string>> sets = {
        {longName + "a", longName + "b"},
        {"box 1", "box_1", "a&b", "a<b", "a_b", "caf\xC3\xA9", "caf__", "\xE4\xB8\xAD\xE6\x96\x87",
         "\xE6\x97\xA5\xE6\x9C\xAC", "c\x01" "d", "c_d"},
        {"x_ncl1_1", "x", "fooZEVASC038bar", "foo&bar", "Box_ncl2_ul1", "box", "Box(1)", "Box"},
    };
    const std::vector<ZevVector4> triangle = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    for (const std::vector<std::string>& names : sets) {
        // Only twelve characters go into the trace, as the first set's names are 10000 characters
        // long.
        SCOPED_TRACE(names.front().substr(0, 12));
        TdsWriteFixture f;
        for (const std::string& name : names) {
            ZevNode* node = f.AddMeshNode(name.c_str(), triangle, {{0, 1, 2}});
            // The blank after "paint" cannot be kept, so every material is written under another
            // name and the notes must account for each of them.
            node->AddMaterial(ZevSurfacePhong::Create(f.scene, ("paint " + name).c_str()));
        }
        ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
        std::vector<std::string> said;
        ZevNotificationEntry* entry = f.manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
        for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
            said.push_back(entry->GetDetail(i)->Buffer());
        // The name said written instead of the given one (those written hold
        // nothing the notes quote otherwise); the given one when none is said.
        const auto writtenAs = [&said](const std::string& given) {
            // Looks for the given name, quoted the way the notes quote it, followed by ` as "`.
            // The closing quote keeps a name such as "Box" from matching the start of "Box(1)".
            const std::string lead = std::string(ZevQuotedInNote(given.c_str()).Buffer()) + " as \"";
            for (const std::string& line : said) {
                const size_t at = line.find(lead);
                if (at != std::string::npos) {
                    const size_t start = at + lead.size();
                    return line.substr(start, line.find('"', start) - start);
                }
            }
            return given;
        };
        TdsReadFixture back;
        ASSERT_TRUE(back.Read(f.path)) << back.status.GetErrorText();
        // A read can succeed and still leave text in the status, so the text is checked apart from
        // the result of Read.
        EXPECT_EQ(back.status.GetErrorText(), std::string()) << "a note on reading";
        std::vector<std::string> nodes;
        std::vector<std::string> materials;
        for (const std::string& name : names) {
            SCOPED_TRACE(name.substr(0, 12));
            const std::string node = writtenAs(name);
            ASSERT_NE(back.Node(node.c_str()), nullptr) << node;
            EXPECT_FALSE(node.empty());
            // The count is taken before this name is added, so it finds only earlier nodes; a 1
            // here means two given names ended up as the same one.
            EXPECT_EQ(std::count(nodes.begin(), nodes.end(), node), 0) << node;
            nodes.push_back(node);
            ASSERT_EQ(back.Node(node.c_str())->GetMaterialCount(), 1);
            const std::string material = writtenAs("paint " + name);
            EXPECT_STREQ(back.Node(node.c_str())->GetMaterial(0)->GetName(), material.c_str());
            EXPECT_EQ(std::count(materials.begin(), materials.end(), material), 0) << material;
            materials.push_back(material);
        }
    }
}

// "Brick_Wall_Texture" is cut to its first eight characters and keeps ".bmp", while a name without
// a dot is simply cut to eight. "Abcdefgh.bmp" stands exactly at the limit. "tex.diffuse.png"
// stays whole although eleven characters come before its last dot.
TEST(TdsWriterNames, LongFileNamesTakeThe83Form)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    for (const Case& c : {Case{"Brick_Wall_Texture.bmp", "Brick_Wa.bmp"}, Case{"PhotographicBackground", "Photogra"},
                          Case{"tex.diffuse.png", "tex.diffuse.png"}, Case{"Abcdefgh.bmp", "Abcdefgh.bmp"}}) {
        ZevString name(c.name);
        ThreeDsShortenFileName(name);
        EXPECT_STREQ(name.Buffer(), c.expected);
    }
}

TEST(TdsWriterTextures, CopiesWhoseShortNamesCollideGetTheirOwnNames)
{
    TdsWriteFixture f;
    std::filesystem::create_directories(f.folder.Sub("maps"));
    std::filesystem::create_directories(f.folder.Sub("out"));
    // Both names shorten to "Brick_Wa.bmp". The differing contents tell below which picture ended
    // up under which name.
    ScratchFolder::WriteFile(f.folder.Sub("maps/Brick_Wall_Texture.bmp"), "first");
    ScratchFolder::WriteFile(f.folder.Sub("maps/Brick_Wall_B.bmp"), "second");
    ThreeDsFileWriter writer(*f.manager, 0, f.status);
    // FileCreate must come first: the pictures are copied into the folder of the file it names,
    // here "out".
    ASSERT_TRUE(writer.FileCreate(f.folder.Sub("out/scene.3ds").c_str()));
    EXPECT_TRUE(writer.CopyTextureFile(f.folder.Sub("maps/Brick_Wall_Texture.bmp").c_str()));
    EXPECT_TRUE(writer.CopyTextureFile(f.folder.Sub("maps/Brick_Wall_B.bmp").c_str()));
    // The first copy keeps the plain short name. The second gives up its last letter for a number,
    // "Brick_W1", and so stays within eight characters.
    EXPECT_EQ(ScratchFolder::ReadFile(f.folder.Sub("out/Brick_Wa.bmp")), "first");
    EXPECT_EQ(ScratchFolder::ReadFile(f.folder.Sub("out/Brick_W1.bmp")), "second");
    // A folder is no texture file.
    EXPECT_FALSE(writer.CopyTextureFile(f.folder.Sub("maps").c_str()));
}

// The pictures a 3DS file names go beside it: one that cannot be put there
// (a folder at its name) refuses the write, naming it and why, and leaves
// nothing, no 3DS file and none of the pictures copied before it.
TEST(TdsWriterTextures, APictureThatCannotBePutBesideTheFileRefusesTheWrite)
{
    // The run with nothing in the way is the control: it shows that this same scene does copy both
    // pictures, so the refusal in the other run comes from the folder alone.
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a folder at b.png" : "nothing in the way");
        TdsWriteFixture f;
        ScratchFolder::WriteFile(f.folder.Sub("a.png"), "first");
        ScratchFolder::WriteFile(f.folder.Sub("b.png"), "second");
        std::filesystem::create_directories(f.folder.Sub("out"));
        if (blocked)
            std::filesystem::create_directories(f.folder.Sub("out/b.png"));
        // "a" goes in before "b", so that its picture can be copied before the blocked one is met;
        // the empty folder checked below then shows that the copy was taken back.
        for (const char* picture : {"a", "b"}) {
            ZevNode* node = f.AddMeshNode(picture, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
            ZevSurfacePhong* material = ZevSurfacePhong::Create(f.scene, picture);
            node->AddMaterial(material);
            ZevMesh* mesh = node->GetMesh();
            // One material index serves the whole mesh, and the mesh gets a diffuse UV layer by
            // control point to go with the texture connected below.
            mesh->InitMaterialIndices(ZevLayerElement::AllSame);
            mesh->InitTextureUV(ZevLayerElement::ByControlPoint, ZevLayerElement::TextureDiffuse);
            ZevFileTexture* texture = ZevFileTexture::Create(f.scene, picture);
            texture->SetFileName(f.folder.Sub(std::string(picture) + ".png").c_str());
            // The texture counts as the material's diffuse picture through this connection to the
            // property; creating it in the scene alone would not tie it to the material.
            material->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
        }
        const std::string out = f.folder.Sub("out/scene.3ds");
        ThreeDsFileWriter writer(*f.manager, 0, f.status);
        ASSERT_TRUE(writer.FileCreate(out.c_str()));
        EXPECT_EQ(writer.Write(f.scene), !blocked);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(f.folder.Sub("out")))
            left.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so the names are sorted before they are compared.
        std::sort(left.begin(), left.end());
        const std::vector<std::string> written = {"a.png", "b.png", "scene.3ds"};
        // In the blocked run the one entry left, "b.png", is the folder this test made itself, not
        // a copied picture.
        EXPECT_EQ(left, blocked ? std::vector<std::string>{"b.png"} : written);
        if (blocked) {
            EXPECT_EQ(std::string(f.status.GetErrorText()),
                      "The texture file " + f.folder.Sub("out/b.png") +
                          " beside the 3DS file cannot be written: Is a directory; no 3DS file is written");
        } else {
            EXPECT_EQ(ScratchFolder::ReadFile(f.folder.Sub("out/b.png")), "second");
        }
    }
}

// A textured material's record takes a name of the mesh and its texture
// ("1.Mat0Tex0"), which is what a reader gives back: it is said with the
// material's own name, and a material written untextured too keeps both.
TEST(TdsWriterTextures, ATexturedMaterialsMadeUpNameIsSaid)
{
    TdsWriteFixture f;
    ScratchFolder::WriteFile(f.folder.Sub("a.png"), "picture");
    const std::vector<ZevVector4> triangle = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    // One material is shared by two meshes. Each mesh gives it a record of its own, numbered by
    // the mesh, so the note speaks of 2 materials although the scene has a single "Skin".
    ZevSurfacePhong* skin = ZevSurfacePhong::Create(f.scene, "Skin");
    for (const char* name : {"Body", "Leg"}) {
        ZevNode* node = f.AddMeshNode(name, triangle, {{0, 1, 2}});
        node->AddMaterial(skin);
        ZevMesh* mesh = node->GetMesh();
        mesh->InitMaterialIndices(ZevLayerElement::AllSame);
        mesh->InitTextureUV(ZevLayerElement::ByControlPoint, ZevLayerElement::TextureDiffuse);
    }
    ZevFileTexture* texture = ZevFileTexture::Create(f.scene, "a");
    texture->SetFileName(f.folder.Sub("a.png").c_str());
    // Connected once, after both nodes hold the material, and so it serves Body and Leg alike.
    skin->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
    // A material with no texture keeps its name, unsaid.
    f.AddMeshNode("Plain", triangle, {{0, 1, 2}})->AddMaterial(ZevSurfacePhong::Create(f.scene, "Paint"));
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
    std::vector<std::string> said;
    ZevNotificationEntry* entry = f.manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
        said.push_back(entry->GetDetail(i)->Buffer());
    EXPECT_EQ(said, (std::vector<std::string>{
                        "renamed 2 materials: \"Skin\" as \"1.Mat0Tex0\", \"Skin\" as \"2.Mat0Tex0\""}));
    TdsReadFixture back;
    ASSERT_TRUE(back.Read(f.path)) << back.status.GetErrorText();
    EXPECT_EQ(back.status.GetErrorText(), std::string()) << "a note on reading";
    // "Paint" is the only name that comes back as given; the textured ones come back under the
    // names of their records.
    const std::pair<const char*, const char*> expected[] = {{"Body", "1.Mat0Tex0"}, {"Leg", "2.Mat0Tex0"},
                                                            {"Plain", "Paint"}};
    for (const auto& [node, material] : expected) {
        ASSERT_NE(back.Node(node), nullptr) << node;
        ASSERT_EQ(back.Node(node)->GetMaterialCount(), 1) << node;
        EXPECT_STREQ(back.Node(node)->GetMaterial(0)->GetName(), material) << node;
    }
}

// Going from Y-up to Z-up, the old y becomes z and the old z becomes minus y: (1, 2, 3) gives (1,
// -3, 2). Scales have no direction, so ThreeDsSwapYZ only trades the two and gives (1, 3, 2) with
// no sign change.
TEST(TdsWriterAxes, PositionsAndRotationsTurnToZUp)
{
    const ZevVector4 position = ThreeDsToZUp(ZevVector4(1, 2, 3, 1));
    EXPECT_DOUBLE_EQ(position[0], 1.0);
    EXPECT_DOUBLE_EQ(position[1], -3.0);
    EXPECT_DOUBLE_EQ(position[2], 2.0);
    const ZevVector4 scale = ThreeDsSwapYZ(ZevVector4(1, 2, 3, 1));
    EXPECT_DOUBLE_EQ(scale[1], 3.0);
    EXPECT_DOUBLE_EQ(scale[2], 2.0);
    struct Case {
        ZevVector4 rotation;
        ZevVector4 expected;
    };
    // Angles follow their axes: 45 about z becomes -45 about y, since z maps to minus y; 30 about
    // y becomes 30 about z, and a turn about x stays. Only turns about a single axis are covered
    // here.
    for (const Case& c : {Case{{0, 0, 45}, {0, -45, 0}}, Case{{0, 30, 0}, {0, 0, 30}}, Case{{90, 0, 0}, {90, 0, 0}}}) {
        const ZevVector4 converted = ThreeDsConvertRotation(c.rotation);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(converted[k], c.expected[k], 1e-6);
    }
}

TEST(TdsWriterMesh, APentagonIsCutIntoAStripOfTriangles)
{
    TdsWriteFixture f;
    ZevNode* node = f.AddMeshNode("Penta", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4}});
    ThreeDsFileWriter writer(*f.manager, 0, f.status);
    // ExportMesh is called directly, with no file created, since only the record it returns is
    // looked at. The caller must free that record.
    ThreeDsMeshObject* record =
        writer.ExportMesh(node->GetMesh(), ZevVector4(0, 0, 0, 1), ZevVector4(0, 0, 0, 1), ZevVector4(1, 1, 1, 1), "Penta");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->faceCount, 3);
    // The cut takes triangles from alternating sides: 0-1-2 first, then 2-3-0, then 0-3-4. A plain
    // fan from corner 0 would list the second as 0-2-3. Each triangle keeps the winding of the
    // pentagon.
    const int expected[3][3] = {{0, 1, 2}, {2, 3, 0}, {0, 3, 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record->faces[i].v1, expected[i][0]);
        EXPECT_EQ(record->faces[i].v2, expected[i][1]);
        EXPECT_EQ(record->faces[i].v3, expected[i][2]);
        // Every face carries the same flags, the ones whose sides run through the inside of the
        // pentagon included.
        EXPECT_EQ(record->faces[i].flags, 7);
    }
    ThreeDsFreeMeshObject(&record);
}

TEST(TdsWriterMesh, APlanarProjectionOverAFlatExtentGivesZero)
{
    TdsWriteFixture f;
    // All points share y: the projection's v extent is 0.
    ZevNode* node = f.AddMeshNode("Flat", {{0, 0, 0}, {2, 0, 0}, {1, 0, 1}}, {{0, 1, 2}});
    ZevMesh* mesh = node->GetMesh();
    // The mesh gets a texture and a UV layer but no coordinates, so the writer has to project them
    // from the points.
    mesh->InitTextureUV(ZevLayerElement::AllSame, ZevLayerElement::TextureDiffuse);
    mesh->AddTexture(ZevFileTexture::Create(f.scene, "map"), 0, ZevLayerElement::TextureDiffuse);
    ThreeDsFileWriter writer(*f.manager, 0, f.status);
    ThreeDsMeshObject* record =
        writer.ExportMesh(mesh, ZevVector4(0, 0, 0, 1), ZevVector4(0, 0, 0, 1), ZevVector4(1, 1, 1, 1), "Flat");
    ASSERT_NE(record, nullptr);
    // x runs from 0 to 2, so u is x / 2: 0, 1 and 0.5 for the three points. Dividing by the zero v
    // extent would give NaN, which fails both comparisons below, so v must come out as exactly 0.
    const float expectedU[3] = {0.0f, 1.0f, 0.5f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(record->texVerts[k].u, expectedU[k], 1e-6);
        EXPECT_EQ(record->texVerts[k].v, 0.0f);
    }
    ThreeDsFreeMeshObject(&record);
}

TEST(TdsWriterFiles, AFileThatCannotBeCreatedIsRefusedInTheOneFormOfAFailedWrite)
{
    TdsWriteFixture f;
    ThreeDsFileWriter writer(*f.manager, 0, f.status);
    const std::string path = f.folder.Sub("no/such/folder/scene.3ds");
    EXPECT_FALSE(writer.FileCreate(path.c_str()));
    EXPECT_FALSE(writer.IsFileOpen());
    // rfind with position 0 only asks whether the text starts with the lead. The reason after the
    // colon is left open here.
    EXPECT_EQ(std::string(f.status.GetErrorText()).rfind("cannot write " + path + ": ", 0), 0u)
        << f.status.GetErrorText();
    // Write without an open file has to return false, not run on into a missing one.
    EXPECT_FALSE(writer.Write(f.scene));
}

// A write the file system stops is told in the one form every writer tells
// it in, "cannot write <file>: <reason>", the reason the system's, and the
// file there before stays whole with nothing beside it: a file that grows
// past what may be written (a full disk alike), a folder no one may write in.
TEST(TdsWriterFiles, AWriteTheFileSystemStopsIsSaidInTheOneFormAndLeavesTheOldFile)
{
    enum class How { kFileStopsShort, kFolderLocked };
    for (const How how : {How::kFileStopsShort, How::kFolderLocked}) {
        SCOPED_TRACE(how == How::kFileStopsShort ? "stops short" : "folder locked");
        TdsWriteFixture f;
        std::vector<ZevVector4> points;
        std::vector<std::vector<int>> polygons;
        // 300 points and 298 triangles need well over 1024 bytes, the points alone 3600 at three
        // floats each, so the size limit is sure to stop the write midway.
        for (int i = 0; i < 300; ++i) {
            points.push_back({double(i), double(i % 7), 0, 1});
            if (i >= 2)
                polygons.push_back({i - 2, i - 1, i});
        }
        f.AddMeshNode("Strip", points, polygons);
        const std::string folder = f.folder.Sub("out");
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/scene.3ds";
        // The old content is what shows, at the end, that the failed write never touched the file.
        ScratchFolder::WriteFile(path, "old 3ds");
        ThreeDsFileWriter writer(*f.manager, 0, f.status);
        if (how == How::kFileStopsShort) {
            // The file is created before the limit is set, so that FileCreate succeeds and it is
            // Write that fails.
            ASSERT_TRUE(writer.FileCreate(path.c_str())) << f.status.GetErrorText();
            test_support::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.IsSet());
            EXPECT_FALSE(writer.Write(f.scene));
        } else {
            // The outer folder must stay open to other users, or the run below would fail before
            // it reached the locked one. 0555 lets anyone list and enter the inner folder but not
            // create files in it.
            std::filesystem::permissions(f.folder.Path(), std::filesystem::perms(0755));
            std::filesystem::permissions(folder, std::filesystem::perms(0555));
            // A superuser is not held back by permission bits, so the write runs in a child under
            // another user. What the child does to its `status` is not seen here, so the text
            // comes back as the returned string.
            const std::optional<std::string> said = test_support::RunUnprivileged([&] {
                return writer.FileCreate(path.c_str()) && writer.Write(f.scene) ? std::string("written")
                                                                                 : f.status.GetErrorText();
            });
            // Writing is allowed again before the assertion, so the scratch folder can still be
            // emptied if the test returns at that point.
            std::filesystem::permissions(folder, std::filesystem::perms(0755));
            ASSERT_TRUE(said.has_value()) << "no child could run as another user";
            // The child's text is put into this process's status so that both cases share the
            // checks below.
            f.status.SetCodeText(ZevStatus::kUnknownError, said->c_str());
        }
        // The locked case also names the folder in its reason, since the folder, not the file, is
        // what refused.
        const std::string reason =
            how == How::kFileStopsShort ? std::strerror(EFBIG) : "folder " + folder + ": " + std::strerror(EACCES);
        EXPECT_EQ(std::string(f.status.GetErrorText()), "cannot write " + path + ": " + reason);
        EXPECT_EQ(ScratchFolder::ReadFile(path), "old 3ds");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        // Only the old file may be in the folder: a partial or temporary file left beside it would
        // show up in this list.
        EXPECT_EQ(left, std::vector<std::string>{"scene.3ds"});
    }
}

// The exponent is undone by its base 2 logarithm over 20: 32 is 2 to the 5th, so 5 / 20 = 0.25,
// and 1024 gives 10 / 20 = 0.5. 4096 would give 0.6 and is held at 0.5; 1 gives 0.
TEST(TdsWriterMaterials, ShininessExponentBecomesTheFileShininess)
{
    TdsWriteFixture f;
    ZevNode* node = f.AddMeshNode("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    struct Case {
        double exponent;
        float expected;
    };
    // The reader takes 2 to the power of 20 x shininess (up to 0.5): the
    // exponent written is the one read back.
    for (const Case& c : {Case{32.0, 0.25f}, Case{1024.0, 0.5f}, Case{4096.0, 0.5f}, Case{1.0, 0.0f}}) {
        ZevSurfacePhong* phong = ZevSurfacePhong::Create(f.scene, "Shiny");
        phong->Shininess.Set(c.exponent);
        // The old material has to go first, so that the new one stands at index 0, the one
        // ExportMaterial is asked for below.
        node->RemoveAllMaterials();
        node->AddMaterial(phong);
        // A new writer for each case keeps the name given in one case from bearing on the next, as
        // every material here is called "Shiny".
        ThreeDsFileWriter writer(*f.manager, 0, f.status);
        ThreeDsMaterial* material = writer.ExportMaterial(node->GetMesh(), 0, -1, -1);
        ASSERT_NE(material, nullptr);
        EXPECT_NEAR(material->shininess, c.expected, 1e-6);
        EXPECT_STREQ(material->name, "Shiny");
        ThreeDsReleaseMaterial(&material);
    }
}

TEST(TdsWriterMaterials, AMaterialWithoutNameGetsANumberedOne)
{
    TdsWriteFixture f;
    ZevNode* node = f.AddMeshNode("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ThreeDsFileWriter writer(*f.manager, 0, f.status);
    // No material of that index and no texture: nothing to name it after.
    ThreeDsMaterial* material = writer.ExportMaterial(node->GetMesh(), 3, -1, -1);
    ASSERT_NE(material, nullptr);
    EXPECT_GT(std::strlen(material->name), 0u);
    // At most 15 characters, the length at which material names are cut; the exact made-up name is
    // left open.
    EXPECT_LT(std::strlen(material->name), 16u);
    ThreeDsReleaseMaterial(&material);
}

TEST(TdsWriterTracks, ACameraWithoutTargetLooksDownXWithoutRoll)
{
    TdsWriteFixture f;
    ZevCamera* camera = ZevCamera::Create(f.scene, "");
    ZevNode* node = ZevNode::Create(f.scene, "Cam");
    node->SetNodeAttribute(camera);
    f.scene->GetRootNode()->AddChild(node);
    ThreeDsFileWriter writer(*f.manager, 0, f.status);
    ThreeDsCameraMotion* motion = writer.ExportCameraMotion(node);
    ASSERT_NE(motion, nullptr);
    // A camera that does not move gets one key in each of these tracks. Taking pi as 3.1416 would
    // leave a roll of about 0.0002 degrees, far outside the tolerance of 1e-6.
    ASSERT_EQ(motion->roll.keyCount, 1u);
    // 90 - acos(0) in degrees is 0 exactly with pi, not with 3.1416.
    EXPECT_NEAR(motion->roll.values[0], 0.0f, 1e-6);
    // With no target node, a point 10 units along x from the camera, which stands at the origin,
    // is written in its place.
    ASSERT_EQ(motion->targetPosition.keyCount, 1u);
    EXPECT_NEAR(motion->targetPosition.values[0].x, 10.0f, 1e-5);
    EXPECT_NEAR(motion->targetPosition.values[0].y, 0.0f, 1e-5);
    EXPECT_NEAR(motion->targetPosition.values[0].z, 0.0f, 1e-5);
    ThreeDsReleaseCameraMotion(&motion);
}

TEST(TdsWriterTracks, AnIntervalToTwoSecondsGives61Keys)
{
    TdsWriteFixture f;
    ZevNode* node = f.AddMeshNode("Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ZevAnimStack* stack = ZevAnimStack::Create(f.scene, "Take 001");
    ZevAnimLayer* layer = ZevAnimLayer::Create(f.scene, "Base Layer");
    // The layer must belong to the stack for the curve made on it to count as part of the take.
    stack->ConnectMember(layer);
    // The curve node is created first, with `true`; the X curve asked for next hangs on it.
    node->LclTranslation.GetCurveNode(layer, true);
    ZevAnimCurve* x = node->LclTranslation.GetCurve(layer, nullptr, "X", true);
    ASSERT_NE(x, nullptr);
    ZevTime start;
    ZevTime stop;
    stop.SetSeconds(2.0);
    // Keys are set between KeyModifyBegin and KeyModifyEnd, in rising time order and by index.
    x->KeyModifyBegin();
    x->KeySetTCB(0, start, 0.0f, 0, 0, 0);
    x->KeySetTCB(1, stop, 6.0f, 0, 0, 0);
    x->KeyModifyEnd();
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
    ThreeDsObjectMotion* motion = nullptr;
    ThreeDsGetObjectMotionByName(f.Load(), "Box", &motion);
    ASSERT_NE(motion, nullptr);
    // Two seconds at 30 frames a second are 60 steps, and the key at frame 0 makes 61. The last
    // one, at index 60, must hold the curve's end value of 6.
    ASSERT_EQ(motion->position.keyCount, 61u);
    EXPECT_EQ(motion->position.keys[60].frame, 60u);
    EXPECT_NEAR(motion->position.values[60].x, 6.0f, 1e-4);
    ThreeDsReleaseObjectMotion(&motion);
}

TEST(TdsWriterTracks, ANodeTakesTheKeysOfItsWholeSubtreesInterval)
{
    TdsWriteFixture f;
    ZevAnimStack* stack = ZevAnimStack::Create(f.scene, "Take 001");
    ZevAnimLayer* layer = ZevAnimLayer::Create(f.scene, "Base Layer");
    stack->ConnectMember(layer);
    // Gives a node two keys on its X translation, at 0 and at `seconds`; all nodes share the one
    // layer, and so the one take.
    const auto animate = [&](ZevNode* node, double seconds) {
        node->LclTranslation.GetCurveNode(layer, true);
        ZevAnimCurve* x = node->LclTranslation.GetCurve(layer, nullptr, "X", true);
        ZevTime stop;
        stop.SetSeconds(seconds);
        x->KeyModifyBegin();
        x->KeySetTCB(0, ZevTime(), 0.0f, 0, 0, 0);
        x->KeySetTCB(1, stop, 1.0f, 0, 0, 0);
        x->KeyModifyEnd();
    };
    const std::vector<ZevVector4> triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A (still) holds B (to 1 s) holds C (to 2 s); D (to 0.5 s) stands beside A.
    ZevNode* a = f.AddMeshNode("A", triangle, {{0, 1, 2}});
    ZevNode* b = f.AddMeshNode("B", triangle, {{0, 1, 2}}, a);
    ZevNode* c = f.AddMeshNode("C", triangle, {{0, 1, 2}}, b);
    ZevNode* d = f.AddMeshNode("D", triangle, {{0, 1, 2}});
    animate(b, 1.0);
    animate(c, 2.0);
    animate(d, 0.5);
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
    ThreeDsDatabase* database = f.Load();
    // C runs to 2 s, 2 x 30 + 1 = 61 keys, and its ancestors take the same: A though it has no
    // curve, B though its own would need only 31. D has 0.5 x 30 + 1 = 16, since a sibling's
    // length does not count.
    for (const auto& [name, keys] : std::vector<std::pair<const char*, uint32_t>>{{"A", 61}, {"B", 61}, {"C", 61}, {"D", 16}}) {
        ThreeDsObjectMotion* motion = nullptr;
        ThreeDsGetObjectMotionByName(database, name, &motion);
        ASSERT_NE(motion, nullptr) << name;
        EXPECT_EQ(motion->position.keyCount, keys) << name;
        ThreeDsReleaseObjectMotion(&motion);
    }
}

TEST(TdsWriterTracks, AStaticSceneGetsOneKeyAndA100FrameLength)
{
    TdsWriteFixture f;
    f.AddMeshNode("Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
    ThreeDsDatabase* database = f.Load();
    ThreeDsObjectMotion* motion = nullptr;
    ThreeDsGetObjectMotionByName(database, "Box", &motion);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->position.keyCount, 1u);
    // A node without rotation still gets a rotation key, with -1 as the x of its value.
    EXPECT_EQ(motion->rotation.values[0].x, -1.0f);
    ThreeDsReleaseObjectMotion(&motion);
    ThreeDsKeyframeSettings* settings = nullptr;
    ThreeDsGetKeyframeSettings(database, &settings);
    ASSERT_NE(settings, nullptr);
    // With no animation to measure, the length falls back to 100 frames, though the track itself
    // holds a single key.
    EXPECT_EQ(settings->animationLength, 100);
    ThreeDsFreeKeyframeSettings(&settings);
}

TEST(TdsWriterMesh, AMeshPastTheFormatsCountsIsRefusedNamingItsNode)
{
    TdsWriteFixture f;
    // 65536 points are one more than a 16-bit count can hold. The polygon uses index 65535, the
    // last point.
    std::vector<ZevVector4> points(65536, ZevVector4(0, 0, 0, 1));
    f.AddMeshNode("Huge", points, {{0, 1, 65535}});
    EXPECT_FALSE(f.Write());
    EXPECT_EQ(f.status.GetCode(), 1);
    EXPECT_NE(std::string(f.status.GetErrorText()).find("Huge"), std::string::npos);
    // Write has set `path` by now, so this shows that the refused scene left no file behind.
    EXPECT_FALSE(std::filesystem::exists(f.path));
}

TEST(TdsWriterMesh, APatchNodeIsWrittenAsTrianglesOverItsSurface)
{
    // A flat linear patch on the unit square (Y-up: x and -z), three steps
    // a span: the writer triangulates it and the triangles cover the square.
    TdsWriteFixture f;
    ZevPatch* patch = ZevPatch::Create(f.scene, "");
    // Two linear control points each way make the patch a single flat quad, with the four corners
    // given below row by row.
    patch->InitControlPoints(2, ZevPatch::eLinear, 2, ZevPatch::eLinear);
    patch->SetStep(3, 3);
    const ZevVector4 corners[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, -1, 1}, {1, 0, -1, 1}};
    for (int k = 0; k < 4; ++k)
        patch->GetControlPoints()[k] = corners[k];
    ZevNode* sheet = ZevNode::Create(f.scene, "Sheet");
    sheet->SetNodeAttribute(patch);
    f.scene->GetRootNode()->AddChild(sheet);
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();

    TdsReadFixture back;
    // Rescaling is turned off so that the coordinates read back can be compared with the unit
    // square as they are.
    back.Option("Rescaling", false);
    ASSERT_TRUE(back.Read(f.path)) << back.status.GetErrorText();
    ZevNode* node = back.Node("Sheet");
    ASSERT_NE(node, nullptr);
    ZevMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // The number of triangles is left open, as it hangs on the step count; the bounds and the area
    // judge the result instead.
    ASSERT_GE(mesh->GetPolygonCount(), 2);
    // The bounds show that the triangles reach all four sides, and the summed area shows that they
    // leave no hole and do not overlap: either one alone could be right for a wrong surface.
    double area = 0;
    // The bounds start inside out, so the first point always replaces them.
    ZevVector4 low(1e9, 1e9, 1e9);
    ZevVector4 high(-1e9, -1e9, -1e9);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        ASSERT_EQ(mesh->GetPolygonSize(p), 3);
        ZevVector4 point[3];
        for (int k = 0; k < 3; ++k) {
            point[k] = mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)];
            EXPECT_NEAR(point[k][1], 0.0, 1e-5);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], point[k][c]);
                high[c] = std::max(high[c], point[k][c]);
            }
        }
        // Half the size of the cross product of two edges, taken in x and z because y is flat. The
        // absolute value makes the winding irrelevant. Corners (0,0), (1,0) and (0,-1) give 0.5.
        const double ax = point[1][0] - point[0][0], az = point[1][2] - point[0][2];
        const double bx = point[2][0] - point[0][0], bz = point[2][2] - point[0][2];
        area += std::fabs(ax * bz - az * bx) / 2;
    }
    EXPECT_NEAR(low[0], 0.0, 1e-5);
    EXPECT_NEAR(high[0], 1.0, 1e-5);
    EXPECT_NEAR(low[2], -1.0, 1e-5);
    EXPECT_NEAR(high[2], 0.0, 1e-5);
    EXPECT_NEAR(area, 1.0, 1e-4);
}

TEST(TdsWriterRoundTrip, AQuadAMaterialAndASpotLightReadBack)
{
    TdsWriteFixture f;
    ZevNode* quad = f.AddMeshNode("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    quad->LclTranslation.Set(ZevDouble3(5, 0, 0));
    ZevSurfacePhong* phong = ZevSurfacePhong::Create(f.scene, "Paint");
    phong->Diffuse.Set(ZevDouble3(1, 0, 0));
    quad->AddMaterial(phong);
    ZevLight* light = ZevLight::Create(f.scene, "");
    light->LightType.Set(2);
    ZevNode* spot = ZevNode::Create(f.scene, "Spot");
    spot->SetNodeAttribute(light);
    f.scene->GetRootNode()->AddChild(spot);
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();

    TdsReadFixture back;
    back.Option("Rescaling", false);
    ASSERT_TRUE(back.Read(f.path)) << back.status.GetErrorText();
    ZevNode* node = back.Node("Quad");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetMesh(), nullptr);
    const ZevVector4 expected[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ZevMesh* mesh = node->GetMesh();
    // The file holds triangles only, so the quad comes back as two, 0-1-2 and 2-3-0.
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 3; ++k) {
            const int corner = mesh->GetPolygonVertex(p, k);
            const ZevVector4 point = mesh->GetControlPoints()[corner];
            // Maps corner k of triangle p to the quad's corner it came from. Positions are
            // compared instead of indices, so the order in which the reader stores its points does
            // not matter.
            const int original = p == 0 ? (k == 0 ? 0 : k == 1 ? 1 : 2) : (k == 0 ? 2 : k == 1 ? 3 : 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(point[c], expected[original][c], 1e-5);
        }
    }
    EXPECT_NEAR(node->LclTranslation.Get()[0], 5.0, 1e-5);
    ASSERT_EQ(node->GetMaterialCount(), 1);
    EXPECT_STREQ(node->GetMaterial(0)->GetName(), "Paint");
    ASSERT_NE(back.Node("Spot"), nullptr);
    ASSERT_NE(back.Node("Spot")->GetLight(), nullptr);
    EXPECT_EQ(back.Node("Spot")->GetLight()->LightType.Get(), 2);
    // The spot light's target reads back as a node of its own, named after the light's node with
    // ".Target" added, although the scene written had none.
    EXPECT_NE(back.Node("Spot.Target"), nullptr);
}

// A material's shininess exponent reads back as written, to the file's
// precision (RotatingCube.3DS's 20 among them), each on a quad of its own.
TEST(TdsWriterRoundTrip, ShininessExponentsReadBackAsWritten)
{
    TdsWriteFixture f;
    // All are whole numbers, so the int cast gives each its own node name. None is above 1024,
    // where the file's shininess is held at 0.5 and the exponent would not come back.
    const double exponents[] = {1.0, 4.0, 20.0, 32.0, 50.0, 1024.0};
    for (double exponent : exponents) {
        const std::string name = "Q" + std::to_string(int(exponent));
        ZevNode* quad = f.AddMeshNode(name.c_str(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
        ZevSurfacePhong* phong = ZevSurfacePhong::Create(f.scene, ("M" + name).c_str());
        phong->Shininess.Set(exponent);
        quad->AddMaterial(phong);
    }
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();

    TdsReadFixture back;
    ASSERT_TRUE(back.Read(f.path)) << back.status.GetErrorText();
    for (double exponent : exponents) {
        const std::string name = "Q" + std::to_string(int(exponent));
        SCOPED_TRACE(name);
        ZevNode* node = back.Node(name.c_str());
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetMaterialCount(), 1);
        // The cast also checks that the material is read back as a Phong one; any other kind has
        // no shininess exponent and gives null.
        auto* phong = dynamic_cast<ZevSurfacePhong*>(node->GetMaterial(0));
        ASSERT_NE(phong, nullptr);
        // The file keeps whole percents of shininess: within one percent's
        // step of 2 to the power of 0.2.
        const double ratio = phong->Shininess.Get() / exponent;
        // For 20, the logarithm 4.32 over 20 is 21.6 percent; kept as 21 or 22 it reads back as
        // about 18.4 or 21.1, both within the allowed factor of about 0.87 to 1.15.
        EXPECT_GE(ratio, std::pow(2.0, -0.2)) << phong->Shininess.Get();
        EXPECT_LE(ratio, std::pow(2.0, 0.2)) << phong->Shininess.Get();
    }
}

// Still nodes in a row, each with its own placement: every node's keys carry
// its own values, not those of a node written before it.
TEST(TdsWriterTracks, StillNodesInARowKeepTheirOwnPlacements)
{
    struct Case {
        const char* name;
        ZevDouble3 translation;
        ZevDouble3 rotation;
        ZevDouble3 scaling;
    };
    // Neighbours differ in every value, and the zeros follow other numbers: "Second" has no
    // rotation after a turn of 30, and "Third" stands at the origin after (-4, 0.5, 7), so a value
    // kept from the node before would show. Each turn is about y alone, which lets the angles be
    // compared one by one.
    const Case cases[] = {
        {"First", {1, 2, 3}, {0, 30, 0}, {1, 1, 1}},
        {"Second", {-4, 0.5, 7}, {0, 0, 0}, {2, 3, 4}},
        {"Third", {0, 0, 0}, {0, -60, 0}, {0.5, 0.5, 0.5}},
        {"Fourth", {10, -10, 0.25}, {0, 90, 0}, {1, 2, 1}},
    };
    TdsWriteFixture f;
    for (const Case& c : cases) {
        ZevNode* node = f.AddMeshNode(c.name, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
        node->LclTranslation.Set(c.translation);
        node->LclRotation.Set(c.rotation);
        node->LclScaling.Set(c.scaling);
    }
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();

    TdsReadFixture back;
    // Without this the reader could change the sizes and positions that are compared below.
    back.Option("Rescaling", false);
    ASSERT_TRUE(back.Read(f.path)) << back.status.GetErrorText();
    for (const Case& c : cases) {
        ZevNode* node = back.Node(c.name);
        ASSERT_NE(node, nullptr) << c.name;
        const ZevDouble3 translation = node->LclTranslation.Get();
        const ZevDouble3 rotation = node->LclRotation.Get();
        const ZevDouble3 scaling = node->LclScaling.Get();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(translation[k], c.translation[k], 1e-4) << c.name << " translation " << k;
            // Angles are in degrees and get a tolerance ten times wider than lengths and scales.
            EXPECT_NEAR(rotation[k], c.rotation[k], 1e-3) << c.name << " rotation " << k;
            EXPECT_NEAR(scaling[k], c.scaling[k], 1e-4) << c.name << " scaling " << k;
        }
    }
}

// A scene of many small meshes whose names clash once cut to the format's
// ten characters, as the writer wrote it before (written/many_meshes.3ds).
TEST(TdsWriterFiles, AManyMeshSceneIsWrittenByteForByteAsBefore)
{
    TdsWriteFixture f;
    // The first 36 names all cut to "Part_Of_Mo" and the last 12 are all "Box", so numbering is
    // tried both on names that were cut and on names that fit.
    for (int i = 0; i < 48; ++i) {
        char name[32];
        // "Box" has no place for the number, and snprintf passes over an argument its format does
        // not use.
        std::snprintf(name, sizeof(name), i < 36 ? "Part_Of_Model_%02d" : "Box", i);
        const double x = i * 2.0;
        // The quads stand two units apart, and the third corner rises by 0.25 with each, so no two
        // meshes hold the same points and a mix-up between them changes the bytes.
        f.AddMeshNode(name, {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, i * 0.25}, {x, 1, 0}}, {{0, 1, 2, 3}});
    }
    ASSERT_TRUE(f.Write()) << f.status.GetErrorText();
    // Reads a whole file in blocks until fread returns 0. A file that cannot be opened gives an
    // empty vector and no error.
    auto bytesOf = [](const std::string& path) {
        std::vector<char> bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char block[4096];
            for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;)
                bytes.insert(bytes.end(), block, block + got);
            std::fclose(file);
        }
        return bytes;
    };
    const std::vector<char> written = bytesOf(f.path);
    const std::vector<char> expected = bytesOf(std::string(TEST_SOURCE_DIR) + "/written/many_meshes.3ds");
    // Needed because a missing reference file reads as empty, which would match a written file
    // that could not be read either.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written.size(), expected.size());
    // Compared as one truth value, so a mismatch does not print both files; the size check before
    // it gives the first hint of what differs.
    EXPECT_TRUE(written == expected);
}

} // namespace
