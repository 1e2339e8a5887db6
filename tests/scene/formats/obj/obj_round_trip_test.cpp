// Scenes written as OBJ and read back: corner normals of every mapping,
// materials of files named with blanks, textures of one name from several
// folders, and surface degrees no file may use.
#include "obj_test_support.h"
#include "tests/scene/formats/closed_box_mesh.h"

#include "scene/formats/obj/obj_file_writer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_texture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using LE = ZevLayerElement;
using Vec = std::array<double, 3>;

// The normal element's vector at a corner, by its mapping and reference.
Vec CornerNormal(ZevMesh& mesh, int polygon, int corner)
{
    // Turns a polygon and corner into a slot of layer 0's normal element. By polygon vertex the
    // slot is the polygon's first corner in the running count plus the corner: in a mesh of
    // triangles, corner 1 of polygon 2 is slot 6 + 1 = 7. The element must exist, since the
    // pointer is not checked.
    ZevLayerElementNormal* element = mesh.GetLayer(0)->GetNormals();
    int at = 0;
    switch (element->GetMappingMode()) {
    case LE::ByControlPoint: at = mesh.GetPolygonVertex(polygon, corner); break;
    case LE::ByPolygonVertex: at = mesh.GetPolygonVertexIndex(polygon) + corner; break;
    case LE::ByPolygon: at = polygon; break;
    // Mappings not listed above read slot 0, which suits one normal shared by the whole mesh.
    default: at = 0; break;
    }
    // With an index array the slot found so far selects an index, and that index selects the
    // vector.
    if (element->GetReferenceMode() != LE::Direct)
        at = element->GetIndexArray().GetAt(at);
    const ZevVector4 n = element->GetDirectArray().GetAt(at);
    return {n[0], n[1], n[2]};
}

Vec Global(ZevNode& node, const ZevVector4& p)
{
    const ZevVector4 g = node.EvaluateGlobalTransform().TransformPoint(p);
    return {g[0], g[1], g[2]};
}

Vec GlobalNormal(ZevNode& node, const Vec& n)
{
    // Normals go through the inverse transpose, which keeps them perpendicular to their surface
    // even when the node scales its axes unequally.
    ZevAffineMatrix m = node.EvaluateGlobalTransform().Inverse().Transpose();
    // A direction must not be shifted, so the last row is fixed to leave nothing of a translation
    // in the result.
    m.SetRow(3, ZevVector4(0, 0, 0, 1));
    ZevVector4 g = m.TransformPoint(ZevVector4(n[0], n[1], n[2], 1));
    // Scaling changes the vector's length, and Near compares components absolutely, so both sides
    // must be unit length.
    g.Normalize();
    return {g[0], g[1], g[2]};
}

// Searches depth first, the node itself before its children, so the earliest of several nodes with
// one name wins; nullptr when none has it.
ZevNode* NodeNamed(ZevNode& node, const std::string& name)
{
    if (name == node.GetName())
        return &node;
    for (int i = 0; i < node.GetChildCount(); ++i) {
        if (ZevNode* found = NodeNamed(*node.GetChild(i), name))
            return found;
    }
    return nullptr;
}

// The tolerance is absolute and applies to each component separately. A NaN component makes its
// comparison false, so broken vectors never count as near.
bool Near(const Vec& a, const Vec& b)
{
    return std::abs(a[0] - b[0]) < 1e-5 && std::abs(a[1] - b[1]) < 1e-5 && std::abs(a[2] - b[2]) < 1e-5;
}

// Holds one manager and one scene for a whole test. Nodes made by Box stay in that scene until
// destroyed, so a later WriteTo exports them as well.
class ObjRoundTrip : public ::testing::Test {
protected:
    ObjRoundTrip()
    {
        manager = ZevManager::Create();
        ZevUserNotification::Create(manager, nullptr, nullptr);
        scene = ZevScene::Create(manager, "scene");
    }
    ~ObjRoundTrip() override { manager->Destroy(); }

    ZevNode* Box(const char* name) { return AddClosedBoxNode(scene, name); }
    // The face normal of each triangle, put on the box by the mapping.
    static void HardNormals(ZevMesh& mesh, int mapping, int reference)
    {
        // Face normals are taken from the first three corners, and their direction follows the
        // winding: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Reversing the corners would flip it.
        std::vector<Vec> faces;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            ZevVector4 a = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, 0)];
            ZevVector4 b = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, 1)];
            ZevVector4 c = mesh.GetControlPoints()[mesh.GetPolygonVertex(p, 2)];
            ZevVector4 n = (b - a).CrossProduct(c - a);
            n.Normalize();
            faces.push_back({n[0], n[1], n[2]});
        }
        mesh.InitNormals();
        ZevLayerElementNormal* element = mesh.GetLayer(0)->GetNormals();
        element->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
        element->SetReferenceMode(static_cast<LE::EReferenceMode>(reference));
        auto& direct = element->GetDirectArray();
        // Emptied so that the vectors added below are numbered from 0, which the indices rely on.
        direct.Clear();
        auto add = [&](const Vec& n) { return direct.Add(ZevVector4(n[0], n[1], n[2], 0)); };
        // One vector per polygon. When indexed, polygon p simply points at entry p, because the
        // vectors were added in polygon order.
        if (mapping == LE::ByPolygon) {
            for (const Vec& n : faces)
                add(n);
            if (reference != LE::Direct) {
                element->GetIndexArray().Clear();
                for (size_t p = 0; p < faces.size(); ++p)
                    element->GetIndexArray().Add(static_cast<int>(p));
            }
            return;
        }
        // By polygon vertex; indexed: one entry per face, three indices.
        if (reference != LE::Direct)
            element->GetIndexArray().Clear();
        // Any mapping other than ByPolygon is filled as by polygon vertex, so callers must not
        // pass ByControlPoint. Two triangles give six vectors when direct, or two vectors with the
        // indices 0 0 0 1 1 1 when indexed. The fixed 3 requires a mesh of triangles; other sizes
        // would put later corners out of step.
        for (size_t p = 0; p < faces.size(); ++p) {
            if (reference == LE::Direct) {
                for (int k = 0; k < 3; ++k)
                    add(faces[p]);
            } else {
                const int entry = add(faces[p]);
                for (int k = 0; k < 3; ++k)
                    element->GetIndexArray().Add(entry);
            }
        }
    }

    bool WriteTo(const std::string& path)
    {
        ObjFileWriter writer(*manager, 0, status);
        // Write is skipped when the file cannot be created.
        const bool written = writer.FileCreate(path.c_str()) && writer.Write(scene);
        // FileClose stands left of the && so that it runs even after a failed create or write;
        // success needs all three steps.
        return writer.FileClose() && written;
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
    ScratchFolder folder;
};

// Writes a box per normal layout, reads the file into a separate fixture and compares corner by
// corner. Equal polygon and corner numbers are compared directly, so a changed order or winding
// fails too.
TEST_F(ObjRoundTrip, EveryCornerComesBackWithItsPlaceWindingAndNormalWhateverTheNormalMapping)
{
    struct Case {
        const char* what;
        int mapping;
        int reference;
    };
    const Case cases[] = {{"by polygon vertex", LE::ByPolygonVertex, LE::Direct},
                          {"by polygon vertex, indexed", LE::ByPolygonVertex, LE::IndexToDirect},
                          {"by polygon", LE::ByPolygon, LE::Direct},
                          {"by polygon, indexed", LE::ByPolygon, LE::IndexToDirect},
                          {"by control point", LE::ByControlPoint, LE::Direct}};
    for (const Case& c : cases) {
        ZevNode* box = Box("box");
        ZevMesh& mesh = *box->GetMesh();
        if (c.mapping == LE::ByControlPoint) {
            // Smooth: each corner's normal points from the box's centre.
            mesh.InitNormals();
            ZevLayerElementNormal* element = mesh.GetLayer(0)->GetNormals();
            element->SetMappingMode(LE::ByControlPoint);
            element->SetReferenceMode(LE::Direct);
            // SetAt overwrites existing slots instead of adding, so the element must already hold
            // eight. A control point at the origin gets about -0.577 on each axis.
            for (int k = 0; k < 8; ++k) {
                ZevVector4 n = mesh.GetControlPoints()[k] - ZevVector4(0.5, 0.5, 0.5, 1);
                n.Normalize();
                element->GetDirectArray().SetAt(k, n);
            }
        } else {
            HardNormals(mesh, c.mapping, c.reference);
        }
        const std::string path = folder.Sub("box.obj");
        ASSERT_TRUE(WriteTo(path)) << c.what;
        // Fetched again from the node, so the comparison uses the mesh the node holds after
        // writing.
        ZevMesh& written = *box->GetMesh();
        ObjReadFixture f;
        ASSERT_TRUE(f.Read(path)) << c.what;
        ZevNode* readNode = NodeNamed(*f.scene->GetRootNode(), "box");
        ASSERT_NE(readNode, nullptr) << c.what;
        ZevMesh* read = readNode->GetMesh();
        ASSERT_NE(read, nullptr) << c.what;
        // Stops here on a mismatch, because the loops below index the read mesh with the written
        // mesh's polygon numbers.
        ASSERT_EQ(read->GetPolygonCount(), written.GetPolygonCount()) << c.what;
        // Normal mismatches are counted and reported once per case, while misplaced corners are
        // reported individually.
        int wrong = 0;
        for (int p = 0; p < written.GetPolygonCount(); ++p) {
            ASSERT_EQ(read->GetPolygonSize(p), written.GetPolygonSize(p));
            for (int k = 0; k < written.GetPolygonSize(p); ++k) {
                // Compared in global space, so the read node may carry a different transform as
                // long as the corner ends up in the same place.
                const Vec place = Global(*box, written.GetControlPoints()[written.GetPolygonVertex(p, k)]);
                const Vec placeRead = Global(*readNode, read->GetControlPoints()[read->GetPolygonVertex(p, k)]);
                EXPECT_TRUE(Near(place, placeRead)) << c.what << " polygon " << p << " corner " << k;
                // CornerNormal resolves each mesh by its own mapping, so the read mesh need not
                // use the layout that was written.
                const Vec normal = GlobalNormal(*box, CornerNormal(written, p, k));
                const Vec normalRead = GlobalNormal(*readNode, CornerNormal(*read, p, k));
                wrong += Near(normal, normalRead) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << c.what;
        // The next case adds another node called "box" to the same scene; leaving this one would
        // put two in the next file.
        box->Destroy(true);
    }
}

// "newmtl" name to its "map_Kd" file in an MTL text.
std::map<std::string, std::string> TextureOfMaterial(const std::string& mtl)
{
    // Remembers the latest material name and files texture lines under it. Both prefixes are seven
    // characters long, hence substr(7): "map_Kd a.png" yields "a.png". A repeated map_Kd replaces
    // the earlier one, and a material without any gets no entry.
    std::map<std::string, std::string> textures;
    std::istringstream in(mtl);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("newmtl ", 0) == 0)
            current = line.substr(7);
        else if (line.rfind("map_Kd ", 0) == 0)
            textures[current] = line.substr(7);
    }
    return textures;
}

TEST_F(ObjRoundTrip, MaterialsOfAFileNamedWithBlanksComeBack)
{
    ZevNode* box = Box("box");
    ZevSurfacePhong* paint = ZevSurfacePhong::Create(scene, "paint");
    paint->Diffuse.Set(ZevDouble3(0.25, 0.5, 0.75));
    box->GetMesh()->InitMaterialIndices(LE::AllSame);
    box->GetMesh()->AddMaterial(paint, 0, box, false);
    const std::string path = folder.Sub("My Model.obj");
    ASSERT_TRUE(WriteTo(path));
    const std::string text = ScratchFolder::ReadFile(path);
    // Blanks separate the file names of an mtllib statement, so the library is written with an
    // underscore in place of the blank, and the statement and the file on disk must agree on it.
    EXPECT_NE(text.find("mtllib My_Model.mtl\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.Sub("My_Model.mtl")));
    ObjReadFixture f;
    ASSERT_TRUE(f.Read(path));
    ZevNode* read = NodeNamed(*f.scene->GetRootNode(), "box");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(ObjReadFixture::MaterialNames(*read), std::vector<std::string>{"paint"});
    // The name check above has already established that material 0 exists.
    const ZevDouble3 diffuse = static_cast<ZevSurfaceLambert*>(read->GetMaterial(0))->Diffuse.Get();
    EXPECT_NEAR(diffuse[0], 0.25, 1e-6);
    EXPECT_NEAR(diffuse[2], 0.75, 1e-6);
}

TEST(ObjMaterialLibraries, AMtllibWhoseWordsNameNoFileIsTakenWhole)
{
    const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\ng tri\nusemtl red\nf 1 2 3\n";
    const std::string red = "newmtl red\nKd 1 0 0\n";
    struct Case {
        const char* line;
        std::vector<std::string> files;
        // Whether the face's material comes out as exactly "red"; the OBJ itself must be read
        // either way.
        bool loaded;
    };
    // In the first case neither "Other" nor "Library.mtl" is a file, so the rest of the line is
    // one name. The second adds surrounding blanks that must be dropped, the third has words that
    // are files themselves, and the last matches nothing.
    const Case cases[] = {
        {"mtllib Other Library.mtl", {"Other Library.mtl"}, true},
        {"mtllib  Other Library.mtl  ", {"Other Library.mtl"}, true},
        {"mtllib one.mtl two.mtl", {"one.mtl", "two.mtl"}, true},
        {"mtllib Missing Library.mtl", {}, false},
    };
    for (const Case& c : cases) {
        // A new fixture per case keeps libraries written for one case from being found by the
        // next.
        ObjReadFixture f;
        for (const std::string& file : c.files)
            f.Write(file, red);
        ASSERT_TRUE(f.ReadText(std::string(c.line) + "\n" + faces)) << c.line;
        ASSERT_EQ(f.Parent()->GetChildCount(), 1) << c.line;
        const std::vector<std::string> names = ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0));
        EXPECT_EQ(names == std::vector<std::string>{"red"}, c.loaded) << c.line;
    }
}

TEST_F(ObjRoundTrip, TexturesOfOneNameFromTwoFoldersAreCopiedApartAndEachMaterialNamesItsOwn)
{
    ZevNode* first = Box("first");
    ZevNode* second = Box("second");
    for (const char* folderName : {"wood", "metal"}) {
        std::filesystem::create_directory(folder.Sub(folderName));
        // The contents differ by folder, so the copies can be told apart although both sources are
        // called diffuse.png.
        ScratchFolder::WriteFile(folder.Sub(std::string(folderName) + "/diffuse.png"), std::string(folderName) + " pixels");
    }
    std::filesystem::create_directory(folder.Sub("out"));
    for (const auto& [node, name] : {std::pair<ZevNode*, const char*>{first, "wood"}, {second, "metal"}}) {
        ZevSurfacePhong* material = ZevSurfacePhong::Create(scene, name);
        node->GetMesh()->InitMaterialIndices(LE::AllSame);
        node->GetMesh()->AddMaterial(material, 0, node, false);
        ZevFileTexture* texture = ZevFileTexture::Create(scene, name);
        texture->SetFileName(folder.Sub(std::string(name) + "/diffuse.png").c_str());
        material->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
    }
    ASSERT_TRUE(WriteTo(folder.Sub("out/model.obj")));
    const std::map<std::string, std::string> textures =
        TextureOfMaterial(ScratchFolder::ReadFile(folder.Sub("out/model.mtl")));
    // Must hold before the at() calls below, which throw for a missing material.
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_NE(textures.at("wood"), textures.at("metal"));
    for (const char* name : {"wood", "metal"})
        EXPECT_EQ(ScratchFolder::ReadFile(folder.Sub("out/" + textures.at(name))), std::string(name) + " pixels") << name;
    // Written again, the same names go to the same files.
    ASSERT_TRUE(WriteTo(folder.Sub("out/model.obj")));
    // Comparing the whole map shows that copies left by the first export do not push the second
    // one to new names.
    EXPECT_EQ(TextureOfMaterial(ScratchFolder::ReadFile(folder.Sub("out/model.mtl"))), textures);
}

// Degrees no surface over its knots can have, however large, are checked
// before any arithmetic: the file is refused, the surface and why named.
TEST(ObjSurfaces, DegreesNoSurfaceCanHaveRefuseTheFileNamingTheSurface)
{
    std::string points;
    for (int i = 0; i < 16; ++i)
        points += "v " + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 0 1\n";
    std::string indices;
    for (int i = 1; i <= 16; ++i)
        indices += " " + std::to_string(i);
    // Four points per direction at degree 3 take 4 + 3 + 1 = 8 knots, so only the degrees vary
    // between the cases.
    const std::string knots = "parm u 0 0 0 0 1 1 1 1\nparm v 0 0 0 0 1 1 1 1\nend\n";
    const std::string minimum = std::to_string(INT_MIN);
    const std::string maximum = std::to_string(INT_MAX);
    struct Case {
        std::string degrees;
        std::string refused; // after "Surface begun on line 20: "; empty: read
    };
    // The least knot count is twice the degree plus one: 2 * (8 + 1) = 18, and for INT_MAX 2 *
    // 2147483648 = 4294967296, which does not fit in 32 bits. When both degrees are bad, u is the
    // one reported.
    const Case cases[] = {{"3 3", ""},
                          {minimum + " 3", "degree " + minimum + " in u"},
                          {"3 " + minimum, "degree " + minimum + " in v"},
                          {minimum + " " + minimum, "degree " + minimum + " in u"},
                          {maximum + " 3", "8 u knots for degree " + maximum + ", which takes at least 4294967296"},
                          {"-1 3", "degree -1 in u"},
                          {"8 3", "8 u knots for degree 8, which takes at least 18"},
                          {"3 " + maximum, "8 v knots for degree " + maximum + ", which takes at least 4294967296"}};
    for (const Case& c : cases) {
        ObjReadFixture f;
        // The triangle after the surface uses points 1, 2 and 5, which do not lie on one line, and
        // shows that reading carries on past the surface's end.
        const std::string text = points + "g patch\ncstype rat bspline\ndeg " + c.degrees + "\nsurf 0 1 0 1" + indices +
                                 "\n" + knots + "g tri\nf 1 2 5\n";
        const bool read = f.ReadText(text);
        if (!c.refused.empty()) {
            EXPECT_FALSE(read) << c.degrees;
            EXPECT_EQ(f.status.GetErrorText(), "Surface begun on line 20: " + c.refused);
            // A refused file has no scene content to check.
            continue;
        }
        ASSERT_TRUE(read) << f.status.GetErrorText();
        ZevNode* patch = NodeNamed(*f.scene->GetRootNode(), "patch");
        ZevNode* triangle = NodeNamed(*f.scene->GetRootNode(), "tri");
        ASSERT_NE(patch, nullptr);
        ASSERT_NE(patch->GetNodeAttribute(), nullptr);
        EXPECT_EQ(patch->GetNodeAttribute()->GetAttributeType(), 5);
        ASSERT_NE(triangle, nullptr);
        ASSERT_NE(triangle->GetMesh(), nullptr);
        EXPECT_EQ(triangle->GetMesh()->GetPolygonCount(), 1);
    }
}

} // namespace
