#include "obj_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "tests/scene/core/counting_hooks.h"
#include "tests/scene/core/polygons_below.h"
#include "tests/scene/geometry/poisoned_alloc_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kFourPositions = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// Sixteen positions on a 4 x 4 grid and a rational bicubic B-spline surface
// over them (lines 17 on: the group text, "cstype", "deg", "surf", two
// "parm"), without its "end".
std::string BicubicPatchText(const std::string& group)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += "v " + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 0 1\n";
    text += group + "cstype rat bspline\ndeg 3 3\nsurf 0 1 0 1";
    for (int i = 1; i <= 16; ++i)
        text += " " + std::to_string(i);
    return text + "\nparm u 0 0 0 0 1 1 1 1\nparm v 0 0 0 0 1 1 1 1\n";
}

TEST(ObjReader, RepeatedGroupsFormOneMeshAndNodesFollowNameOrderUnderTheFileNode)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.Read(f.Write("chair.obj", std::string(kFourPositions) +
                                                "g b\nf 1 2 3\ng a\nf 1 2 3\ng b\nf 2 3 4\ng a\nf 1 3 4\n")));
    ZevNode* parent = f.Parent("chair_root");
    ASSERT_STREQ(parent->GetName(), "chair_root");
    ASSERT_EQ(parent->GetChildCount(), 2);
    EXPECT_STREQ(parent->GetChild(0)->GetName(), "a");
    EXPECT_STREQ(parent->GetChild(1)->GetName(), "b");
    EXPECT_EQ(parent->GetChild(0)->GetMesh()->GetPolygonCount(), 2);
    EXPECT_EQ(parent->GetChild(1)->GetMesh()->GetPolygonCount(), 2);
}

TEST(ObjReader, ControlPointsSpanTheGroupsSmallestToLargestPosition)
{
    ObjReadFixture f;
    std::string text;
    for (int i = 1; i <= 20; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    // Fresh memory reads as a pattern: points not written would show.
    PoisonedAllocHooks poisoned;
    ASSERT_TRUE(f.ReadText(text + "f 10 20 15\n"));
    ZevMesh* mesh = f.MeshOf("default");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 11);
    EXPECT_EQ(ObjReadFixture::PolygonOf(*mesh, 0), (std::vector<int>{0, 10, 5}));
    // The positions between those used are points as well.
    for (int i = 0; i < 11; ++i) {
        const ZevVector4 point = mesh->GetControlPointAt(i);
        EXPECT_EQ(std::vector<double>({point[0], point[1], point[2], point[3]}),
                  std::vector<double>({10.0 + i, 0, 0, 1}))
            << i;
    }
}

TEST(ObjReader, FaceIndicesMixPositiveNegativeAndNormalOnlyForms)
{
    ObjReadFixture f;
    // Fresh memory reads as a pattern: values not written would show.
    PoisonedAllocHooks poisoned;
    ASSERT_TRUE(f.ReadText(std::string(kFourPositions) + "v 5 5 5\nvt 0 0\nvt 1 0\nvt 1 1\n" +
                           "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nvn 1 1 0\nvn 0 1 1\n" + "f 1/2/3 -1/-2/-3 4//5\n"));
    ZevMesh* mesh = f.MeshOf("default");
    ASSERT_NE(mesh, nullptr);
    // Positions 1, 5 and 4 (0-based 0, 4, 3) over control points 0..4.
    EXPECT_EQ(ObjReadFixture::PolygonOf(*mesh, 0), (std::vector<int>{0, 4, 3}));
    ZevLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uvs, nullptr);
    // The third vertex has no UV and repeats the second's (vt -2 = vt 2).
    EXPECT_DOUBLE_EQ(uvs->GetDirectArray().GetAt(0)[0], 1.0);
    EXPECT_DOUBLE_EQ(uvs->GetDirectArray().GetAt(1)[0], 1.0);
    EXPECT_DOUBLE_EQ(uvs->GetDirectArray().GetAt(2)[0], 1.0);
    // Normals 3, -3 (= 3) and 5 on every vertex: the group keeps them.
    ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    EXPECT_EQ(normals->GetReferenceMode(), ZevLayerElement::Direct);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 3);
    const std::vector<std::vector<double>> expected = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        const ZevVector4 n = normals->GetDirectArray().GetAt(i);
        EXPECT_EQ(std::vector<double>({n[0], n[1], n[2], n[3]}), expected[i]) << i;
    }
}

TEST(ObjReader, WithoutTextureCoordinatesMeshesHaveNoUVElement)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kFourPositions) + "f 1 2 3 4\n"));
    ZevMesh* mesh = f.MeshOf("default");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(), nullptr);
}

TEST(ObjReader, BackslashContinuesAStatementOnTheNextLine)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kFourPositions) + "f 1 2 \\\r\n3\r\n"));
    ZevMesh* mesh = f.MeshOf("default");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(ObjReadFixture::PolygonOf(*mesh, 0), (std::vector<int>{0, 1, 2}));
}

TEST(ObjReader, PolygonsComeBySmoothingGroupWithNegativeGroupsLast)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kFourPositions) +
                           "s 2\nf 1 2 3\ns -1\nf 2 3 4\ns 1\nf 1 3 4\ns off\nf 1 2 4\n"));
    ZevMesh* mesh = f.MeshOf("default");
    ASSERT_NE(mesh, nullptr);
    ZevLayerElementSmoothing* smoothing = mesh->GetLayer(0)->GetSmoothing();
    ASSERT_NE(smoothing, nullptr);
    EXPECT_EQ(smoothing->GetMappingMode(), ZevLayerElement::ByPolygon);
    std::vector<int> groups;
    for (int i = 0; i < smoothing->GetDirectArray().GetCount(); ++i)
        groups.push_back(smoothing->GetDirectArray().GetAt(i));
    EXPECT_EQ(groups, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(ObjReadFixture::PolygonOf(*mesh, 0), (std::vector<int>{0, 1, 3}));
}

TEST(ObjReader, GroupsAllInSmoothingGroupZeroGetNoSmoothingElement)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kFourPositions) + "s 0\nf 1 2 3\n"));
    EXPECT_EQ(f.MeshOf("default")->GetLayer(0)->GetSmoothing(), nullptr);
}

// A smoothing group statement takes one value, a number or "off". One
// holding more (a face or position whose keyword became "s") is read by its
// first and said; one of no such value changes nothing and is said; each
// kind once with its first lines.
TEST(ObjReader, SmoothingStatementsOfOtherValuesAreSaid)
{
    const struct {
        const char* statements; // lines 5 and 6, before a face
        std::vector<int> groups;
        std::vector<std::string> said;
    } cases[] = {
        {"s 2\ns off\n", {}, {}},
        {"s 2\ns 3\n", {3}, {}},
        {"s 1 2 3\ns 4\n", {4}, {"Smoothing group statement of more than one value read by its first on line 5\n"}},
        {"s 2\ns 0.0 1.0 2.0\n", {}, {"Smoothing group statement of more than one value read by its first on line 6\n"}},
        {"s 2\ns on\n", {2}, {"Smoothing group statement of no number nor \"off\" left out on line 6\n"}},
        {"s x\ns y z\n", {}, {"Smoothing group statement of no number nor \"off\" left out 2 times, on lines 5, 6\n"}},
        {"s off 2\ns\n", {}, {"Smoothing group statement of more than one value read by its first on line 5\n",
                              "Smoothing group statement of no number nor \"off\" left out on line 6\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements);
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(std::string(kFourPositions) + c.statements + "f 1 2 3\n")) << f.status.GetErrorText();
        ZevMesh* mesh = f.MeshOf("default");
        ASSERT_NE(mesh, nullptr);
        std::vector<int> groups;
        if (ZevLayerElementSmoothing* smoothing = mesh->GetLayer(0)->GetSmoothing()) {
            for (int i = 0; i < smoothing->GetDirectArray().GetCount(); ++i)
                groups.push_back(smoothing->GetDirectArray().GetAt(i));
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(f.Notifications(), c.said);
    }
}

TEST(ObjReader, FacesWithoutTextureReferToAnEmptyTextureOfAlphaZero)
{
    ObjReadFixture f;
    f.Write("model.mtl", "newmtl tex\nKd 0 0 0\nmap_Kd wood.png\n\nnewmtl plain\nKd 1 0 0\n");
    ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kFourPositions +
                           "usemtl plain\nf 1 2 3\nusemtl tex\nf 2 3 4\n"));
    ZevMesh* mesh = f.MeshOf("default");
    ASSERT_NE(mesh, nullptr);
    // The read ends by moving layer textures onto the materials; the
    // textures themselves stay in the scene.
    ZevTexture* empty = nullptr;
    ZevTexture* wood = nullptr;
    for (int i = 0; i < f.scene->GetSrcObjectCount<ZevTexture>(); ++i) {
        ZevTexture* texture = f.scene->GetSrcObject<ZevTexture>(i);
        if (std::string(texture->GetName()) == "_empty_")
            empty = texture;
        if (std::string(texture->GetName()) == "tex")
            wood = texture;
    }
    ASSERT_NE(empty, nullptr);
    EXPECT_DOUBLE_EQ(empty->GetDefaultAlpha(), 0.0);
    ASSERT_NE(wood, nullptr);
    ASSERT_TRUE(wood->GetClassId().Is(ZevFileTexture::ClassId));
    EXPECT_EQ(std::string(static_cast<ZevFileTexture*>(wood)->GetFileName()), f.folder.Sub("wood.png"));
    EXPECT_EQ(f.Parent()->GetChild(0)->GetShadingMode(), 5);
    // The textured material's black diffuse became white.
    auto* material = f.Parent()->GetChild(0)->GetMaterial(1);
    ASSERT_NE(material, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<ZevSurfaceLambert*>(material)->Diffuse.Get()[0], 1.0);
}

TEST(ObjReader, RationalBsplineSurfaceBecomesAFourByFourNurbs)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(BicubicPatchText("g patch\n") + "end\n"));
    ZevNode* root = f.scene->GetRootNode();
    ZevNode* patch = nullptr;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (std::string(root->GetChild(i)->GetName()) == "patch")
            patch = root->GetChild(i);
    }
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->GetNodeAttribute()->GetAttributeType(), 5);
    auto* nurbs = static_cast<ZevNurbs*>(patch->GetNodeAttribute());
    EXPECT_EQ(nurbs->GetControlPointsCount(), 16);
    EXPECT_EQ(nurbs->GetUOrder(), 4);
    EXPECT_EQ(nurbs->GetVOrder(), 4);
    EXPECT_EQ(nurbs->GetUCount(), 4);
    EXPECT_EQ(nurbs->GetVCount(), 4);
    // OBJ control point 1 (u = 1, v = 0) lands at (1 mod 4) * 4 + 0.
    EXPECT_DOUBLE_EQ(nurbs->GetControlPoints()[4][0], 1.0);
}

// Reads the text, checking what the read said and, when refused words are
// given, that it was refused with them; true when it was read.
bool ReadSaidOrRefused(ObjReadFixture& f, const std::string& text, const std::vector<std::string>& said,
                       const std::string& refused)
{
    const bool read = f.ReadText(text);
    EXPECT_EQ(f.Notifications(), said);
    if (!refused.empty()) {
        EXPECT_FALSE(read);
        EXPECT_EQ(f.status.GetErrorText(), refused);
        return false;
    }
    EXPECT_TRUE(read) << f.status.GetErrorText();
    return read;
}

// The first node below the root whose attribute is a NURBS curve (13) or
// surface (5).
ZevNodeAttribute* FreeFormBelowRoot(ZevScene& scene)
{
    ZevNode* root = scene.GetRootNode();
    for (int i = 0; i < root->GetChildCount(); ++i) {
        ZevNodeAttribute* attribute = root->GetChild(i)->GetNodeAttribute();
        if (attribute && (attribute->GetAttributeType() == 5 || attribute->GetAttributeType() == 13))
            return attribute;
    }
    return nullptr;
}

// Curves and surfaces of the types the scene holds as NURBS are read, the
// weights of a non-rational one all 1 whatever its "v" lines give, a
// Bezier's breakpoints as the knots of the same shape. A block of another
// type, a curve in parameter space and a range narrower than the knots are
// said with their line; a block naming a position the file lacks, or whose
// knots do not fit it, refuses the file.
TEST(ObjReader, FreeFormBlocksAreReadSaidOrRefusedWithTheirLine)
{
    // Sixteen positions of weight 2 on a 4 x 4 grid (lines 1 to 16).
    std::string head;
    for (int i = 0; i < 16; ++i)
        head += "v " + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 0 2\n";
    std::string grid;
    for (int i = 1; i <= 16; ++i)
        grid += " " + std::to_string(i);
    const std::string cubicKnots = "0 0 0 0 1 1 1 1";
    struct Case {
        const char* what;
        std::string text;        // after the positions; the block on line 19
        int type;                // attribute of the node built: 13 curve, 5 surface, 0 none
        int points;
        std::vector<double> knots; // a curve's, a surface's NURBS U knots (its OBJ v knots)
        double weight;           // of control point 1
        std::vector<std::string> said;
        std::string refused;
    };
    const Case cases[] = {
        {"a B-spline surface", "cstype bspline\ndeg 3 3\nsurf 0 1 0 1" + grid + "\nparm u " + cubicKnots +
                                   "\nparm v " + cubicKnots + "\nend\n",
         5, 16, {0, 0, 0, 0, 1, 1, 1, 1}, 1.0, {}, ""},
        {"a rational B-spline surface", "cstype rat bspline\ndeg 3 3\nsurf 0 1 0 1" + grid + "\nparm u " +
                                            cubicKnots + "\nparm v " + cubicKnots + "\nend\n",
         5, 16, {0, 0, 0, 0, 1, 1, 1, 1}, 2.0, {}, ""},
        {"a B-spline curve", "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\nparm u " + cubicKnots + "\nend\n", 13, 4,
         {0, 0, 0, 0, 1, 1, 1, 1}, 1.0, {}, ""},
        {"a rational quadratic B-spline curve", "cstype rat bspline\ndeg 2\ncurv 0 2 1 2 3 4\nparm u 0 0 0 1 2 2 2\nend\n",
         13, 4, {0, 0, 0, 1, 2, 2, 2}, 2.0, {}, ""},
        {"a Bezier curve of two segments", "cstype bezier\ndeg 3\ncurv 0 2 1 2 3 4 5 6 7\nparm u 0 1 2\nend\n", 13, 7,
         {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 1.0, {}, ""},
        {"a Bezier surface", "cstype bezier\ndeg 3 3\nsurf 0 1 0 1" + grid + "\nparm u 0 1\nparm v 0 1\nend\n", 5, 16,
         {0, 0, 0, 0, 1, 1, 1, 1}, 1.0, {}, ""},
        {"a cardinal surface", "cstype cardinal\ndeg 3 3\nsurf 0 1 0 1" + grid + "\nparm u 0 1\nparm v 0 1\nend\n", 0,
         0, {}, 0, {"Surface of type cardinal begun on line 19 not read\n"}, ""},
        {"a Taylor curve", "cstype taylor\ndeg 3\ncurv 0 1 1 2 3 4\nparm u 0 1\nend\n", 0, 0, {}, 0,
         {"Curve of type taylor begun on line 19 not read\n"}, ""},
        {"a basis-matrix surface", "cstype bmatrix\ndeg 3 3\nsurf 0 1 0 1" + grid + "\nparm u 0 1\nparm v 0 1\nend\n",
         0, 0, {}, 0, {"Surface of type bmatrix begun on line 19 not read\n"}, ""},
        {"a curve in parameter space", "cstype bspline\ndeg 3\ncurv2 1 2 3 4\nparm u " + cubicKnots + "\nend\n", 0, 0,
         {}, 0, {"Curve in parameter space (curv2) begun on line 19 not read\n"}, ""},
        {"a range inside the knots", "cstype bspline\ndeg 3\ncurv 0.25 0.75 1 2 3 4\nparm u " + cubicKnots + "\nend\n",
         13, 4, {0, 0, 0, 0, 1, 1, 1, 1}, 1.0,
         {"Curve begun on line 19 read over all its knots: its parameter range u 0.25 to 0.75 of the knots' 0 to 1 "
          "is not held\n"},
         ""},
        {"a control point past the positions", "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 17\nparm u " + cubicKnots +
                                                   "\nend\n",
         0, 0, {}, 0, {}, "Curve control point \"17\" names position 17 of the 16 read so far on line 19"},
        {"a surface control point past the positions", "cstype bspline\ndeg 1 1\nsurf 0 1 0 1 1 2 3 -17\n", 0, 0, {},
         0, {}, "Surface control point \"-17\" names position -17 of the 16 read so far on line 19"},
        {"too few control points", "cstype bspline\ndeg 3\ncurv 0 1 1 2 3\nparm u " + cubicKnots + "\nend\n", 0, 0,
         {}, 0, {}, "Curve begun on line 19: 3 control points where its knots take 4"},
        {"a grid too small", "cstype rat bspline\ndeg 3 3\nsurf 0 1 0 1 1 2 3 4\nparm u " + cubicKnots +
                                 "\nparm v " + cubicKnots + "\nend\n",
         0, 0, {}, 0, {}, "Surface begun on line 19: 4 control points where its knots take 16 (4 x 4)"},
        {"knots that decrease", "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\nparm u 0 0 0 0 1 0.5 1 1\nend\n", 0, 0, {},
         0, {}, "Curve begun on line 19: u knots that decrease (0.5 after 1)"},
        {"a parm keyword damaged", "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\nparn u " + cubicKnots + "\nend\n", 0, 0,
         {}, 0, {"Object not supported : parn on line 20, inside the curve block begun on line 19\n"},
         "Curve begun on line 19: 0 u knots for degree 3, which takes at least 8"},
        {"no curve type", "deg 3\n\ncurv 0 1 1 2 3 4\nparm u " + cubicKnots + "\nend\n", 0, 0, {}, 0, {},
         "Curve without a curve type on line 19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjReadFixture f;
        if (!ReadSaidOrRefused(f, head + c.text, c.said, c.refused))
            continue;
        ZevNodeAttribute* built = FreeFormBelowRoot(*f.scene);
        if (c.type == 0) {
            EXPECT_EQ(built, nullptr);
            continue;
        }
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->GetAttributeType(), c.type);
        std::vector<double> knots;
        ZevVector4 point;
        if (c.type == 13) {
            auto* curve = static_cast<ZevNurbsCurve*>(built);
            ASSERT_EQ(curve->GetControlPointsCount(), c.points);
            knots.assign(curve->GetKnotVector(), curve->GetKnotVector() + curve->GetKnotCount());
            point = curve->GetControlPoints()[1];
        } else {
            auto* nurbs = static_cast<ZevNurbs*>(built);
            ASSERT_EQ(nurbs->GetControlPointsCount(), c.points);
            knots.assign(nurbs->GetUKnotVector(), nurbs->GetUKnotVector() + nurbs->GetUKnotCount());
            // OBJ control point 1 (u = 1, v = 0) lands at 1 * 4 + 0.
            point = nurbs->GetControlPoints()[4];
        }
        EXPECT_EQ(knots, c.knots);
        EXPECT_EQ(std::vector<double>({point[0], point[1], point[3]}), std::vector<double>({1.0, 0.0, c.weight}));
    }
}

// A line of a whole file replaced, as a file damaged or written wrong
// would hold it.
std::string WithObjLine(const std::string& text, const std::string& line, const std::string& replacement)
{
    const size_t at = text.find(line);
    return at == std::string::npos ? std::string() : text.substr(0, at) + replacement + text.substr(at + line.size());
}

// An index a face gives that names no item (0, no number, past either end of
// what was read so far) refuses the file, naming the vertex and its line:
// read, the face would lose a corner (a quad become a triangle) or be
// dropped, its group its UVs or normals. An index left out ("1//3") is
// none; a face of fewer than 3 vertices is dropped and said, one naming a
// position twice kept and said. The whole files read without a word of
// their faces.
TEST(ObjReader, FaceIndicesThatNameNoItemRefuseTheFile)
{
    struct Case {
        const char* file;
        const char* replacement; // of the file's first face
        std::string refused;
        std::vector<std::string> said; // of a file read
        int polygonsLost;
    };
    const std::string cornell = "f 1 2 3 4 ";           // line 27 of cornell_box.obj, after 12 positions
    const std::string bump = "f 103/1/1 102/2/1 6/3/1"; // line 417 of map-bump.obj, after 109 UVs and 82 normals
    const Case cases[] = {
        {"cornell_box.obj", "f 1 2 3 13", "Face vertex \"13\" names position 13 of the 12 read so far on line 27", {}, 0},
        {"cornell_box.obj", "f 1 2 -13 4", "Face vertex \"-13\" names position -13 of the 12 read so far on line 27", {}, 0},
        {"cornell_box.obj", "f 0 2 3 4", "Face vertex \"0\" names no position on line 27", {}, 0},
        {"cornell_box.obj", "f x 2 3 4", "Face vertex \"x\" names no position on line 27", {}, 0},
        {"cornell_box.obj", "f 1 2 -0", "Face vertex \"-0\" names no position on line 27", {}, 0},
        {"cornell_box.obj", "f 1 99", "Face vertex \"99\" names position 99 of the 12 read so far on line 27", {}, 0},
        {"cornell_box.obj", "f 1 2", "", {"Face with fewer than 3 vertices dropped on line 27\n"}, 1},
        // An index damaged into another of the face's own: the face is kept as
        // given, the position it named lost to a mesh no other face takes it
        // to, and said.
        {"cornell_box.obj", "f 1 2 2 4", "", {"Face naming a position at more than one corner kept as given on line 27\n"}, 0},
        {"cornell_box.obj", "f 1 2 3 -12", "", {"Face naming a position at more than one corner kept as given on line 27\n"}, 0},
        {"map-bump.obj", "f 103/110/1 102/2/1 6/3/1",
         "Face vertex \"103/110/1\" names texture coordinate 110 of the 109 read so far on line 417", {}, 0},
        {"map-bump.obj", "f 103/0/1 102/2/1 6/3/1", "Face vertex \"103/0/1\" names no texture coordinate on line 417", {}, 0},
        {"map-bump.obj", "f 103/x/1 102/2/1 6/3/1", "Face vertex \"103/x/1\" names no texture coordinate on line 417", {}, 0},
        {"map-bump.obj", "f 103/1/0 102/2/1 6/3/1", "Face vertex \"103/1/0\" names no normal on line 417", {}, 0},
        {"map-bump.obj", "f 103/1/1 102/2/-999 6/3/1",
         "Face vertex \"102/2/-999\" names normal -999 of the 82 read so far on line 417", {}, 0},
        {"map-bump.obj", "f 103//1 102//1 6//1", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        const std::string whole = ScratchFolder::ReadFile(ObjDataFolder() + c.file);
        const std::string text = WithObjLine(whole, std::string(c.file) == "map-bump.obj" ? bump : cornell, c.replacement);
        ASSERT_FALSE(text.empty()) << c.file;
        ObjReadFixture wholeRead;
        ASSERT_TRUE(wholeRead.Read(ObjDataFolder() + c.file)) << c.file;
        ObjReadFixture f;
        const bool read = f.ReadText(text, c.file);
        if (!c.refused.empty()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(f.status.GetErrorText(), c.refused);
            continue;
        }
        ASSERT_TRUE(read) << f.status.GetErrorText();
        EXPECT_EQ(f.NotificationsStarting("Face"), c.said);
        EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()),
                  PolygonsBelow(*wholeRead.scene->GetRootNode()) - c.polygonsLost);
    }
}

TEST(ObjReader, AFailureThatStopsTheReadNamesTheLine)
{
    ObjReadFixture f;
    EXPECT_FALSE(f.ReadText("v 0 0 0\nv 1 2\n"));
    EXPECT_EQ(f.status.GetCode(), 1);
    EXPECT_NE(std::string(f.status.GetErrorText()).find("line 2"), std::string::npos);
}

// An OBJ file may end after any line, its last one without a line end. Such
// a last line was cut off with the file only when it is no whole statement:
// refused, naming the line. A whole statement there reads as any other.
TEST(ObjReader, ALastLineWithoutItsEndIsRefusedOnlyWhenNoWholeStatement)
{
    const std::string head = std::string(kFourPositions) + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n";
    const struct {
        const char* last;
        bool cut;
    } cases[] = {
        {"f 1 2 3", false},
        {"f 1/1/1 2/2/1 3/3/1 4/3/1", false},
        {"f -1 -2 -3", false},
        {"v 1 2 3", false},
        {"vt 0.5 0.25", false},
        {"vn 0 1 0", false},
        {"g name", false},
        {"g", false},
        {"s off", false},
        {"# a comment cut somewh", false},
        {"o obj", false},
        {"f 1 2", true},
        {"f 1/1/1 2/2/1 3/", true},
        {"f 1/1/1 2/2/1 3/3", true},
        {"f 1//1 2//1 3//", true},
        {"f 1 2 -", true},
        {"f 1 2 9", true},
        {"f 1/1/1 2/2/1 3/7/1", true},
        {"v 1 2 3.5e-", true},
        {"v 1 2 3.", true},
        {"v 1 2", true},
        {"vt 0.5", true},
        {"vn 0 1", true},
        {"usemtl", true},
        {"use", true},
        {"mtll", true},
        {"s", true},
        {"f", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        ObjReadFixture f;
        const bool read = f.ReadText(head + c.last);
        EXPECT_EQ(read, !c.cut) << f.status.GetErrorText();
        if (c.cut) {
            EXPECT_STREQ(f.status.GetErrorText(), "Unexpected end of file inside a statement on line 9");
        }
        // The same line with its line end is no cut: what it lacks, the
        // reader judges as it always did.
        ObjReadFixture ended;
        ended.ReadText(head + c.last + "\n");
        EXPECT_EQ(std::string(ended.status.GetErrorText()).find("Unexpected end of file"), std::string::npos);
    }
}

// A curve or surface block runs to its "end": cut before it, the surface is
// no whole one.
TEST(ObjReader, ASurfaceBlockTheFileCutsOffIsRefused)
{
    ObjReadFixture surface;
    EXPECT_FALSE(surface.ReadText(BicubicPatchText("")));
    EXPECT_STREQ(surface.status.GetErrorText(), "Unexpected end of file inside the surface block begun on line 19");
    ObjReadFixture curve;
    EXPECT_FALSE(curve.ReadText(std::string(kFourPositions) + "cstype bspline\ncurv 0 1 1 2 3 4\nparm u 0 0 1 1\n"));
    EXPECT_STREQ(curve.status.GetErrorText(), "Unexpected end of file inside the curve block begun on line 6");
}

// What a surface block holds besides its "parm" and "end" statements is said
// with its line, as statements the reader does not take are elsewhere: a
// trimming loop is not read. A "parm" whose keyword was damaged leaves the
// surface without its knots: said, and the file refused. Comments say
// nothing.
TEST(ObjReader, StatementsASurfaceBlockDoesNotReadAreSaidWithTheirLines)
{
    // "surf" on line 20, "parm v" on line 22.
    const std::string patch = BicubicPatchText("g patch\n");
    std::string misspelt = patch;
    misspelt.replace(misspelt.find("parm v"), 4, "parn");
    struct Case {
        const char* what;
        std::string text;
        bool built;
        std::vector<std::string> said;
        std::string refused;
    };
    const Case cases[] = {
        {"a parm misspelt", misspelt + "end\n", false,
         {"Object not supported : parn on line 22, inside the surface block begun on line 20\n"},
         "Surface begun on line 20: 0 v knots for degree 3, which takes at least 8"},
        {"a trimming loop and a comment", patch + "trim 0 1 1\n# loop\nend\n", true,
         {"Object not supported : trim on line 23, inside the surface block begun on line 20\n"}, ""},
        {"a comment alone", patch + "# nothing more\nend\n", true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjReadFixture f;
        if (!ReadSaidOrRefused(f, c.text, c.said, c.refused))
            continue;
        bool built = false;
        for (int i = 0; i < f.scene->GetRootNode()->GetChildCount(); ++i)
            built = built || std::string(f.scene->GetRootNode()->GetChild(i)->GetName()) == "patch";
        EXPECT_EQ(built, c.built);
    }
}

// What a curve block holds besides its "parm" and "end" statements (a
// damaged keyword, statements its lost "end" ran over) is said with its
// line, as in a surface block, whether the curve is read or, in parameter
// space, said as not read.
TEST(ObjReader, StatementsACurveBlockDoesNotTakeAreSaidWithTheirLines)
{
    // A face on line 7, the block on line 8.
    const std::string head = std::string(kFourPositions) + "cstype bspline\ndeg 1\nf 1 2 3\n";
    const auto said = [](const char* keyword, int line) {
        return std::string("Object not supported : ") + keyword + " on line " + std::to_string(line) +
               ", inside the curve block begun on line 8\n";
    };
    const std::string notRead = "Curve in parameter space (curv2) begun on line 8 not read\n";
    struct Case {
        const char* what;
        std::string block;
        int polygons;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a curve whole", "curv 0 3 1 2 3 4\nparm u 0 0 1 2 3 3\n# knots\nend\nf 2 3 4\n", 2, {}},
        {"a 2D curve whole", "curv2 1 2 3\nparm u 0 0 1 1\nend\nf 2 3 4\n", 2, {notRead}},
        {"a parm misspelt", "curv2 1 2 3\nparn u 0 0 1 1\nend\nf 2 3 4\n", 2, {said("parn", 9), notRead}},
        {"a 2D curve's special point", "curv2 1 2 3\nparm u 0 0 1 1\nsp 2\nend\n", 1, {said("sp", 10), notRead}},
        {"its end misspelt before a face", "curv 0 1 1 2\nparm u 0 0 1 1\nenf\nf 2 3 4\nend\n", 1,
         {said("enf", 10), said("f", 11)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(head + c.block)) << f.status.GetErrorText();
        EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons);
        EXPECT_EQ(f.Notifications(), c.said);
    }
}

// Lines are read where the reader's 64 KB blocks hold them: every kind of
// line end falling on a block's last byte, and lines running across it,
// must still read as one line each.
TEST(ObjReader, LinesEndingAtAndCrossingReadBlocksReadWhole)
{
    constexpr int kBlock = 1 << 16;
    struct Case {
        const char* name;
        const char* ending;
        int endAt; // offset of the line end's first byte from the block's end
    };
    const Case cases[] = {{"CR LF split", "\r\n", 1},   {"CR last", "\r", 1},       {"LF last", "\n", 1},
                          {"CR LF inside", "\r\n", 2}, {"line crosses", "\r\n", -4}};
    for (const Case& c : cases) {
        std::string text;
        int count = 0;
        const char* endings[] = {"\n", "\r\n", "\r"};
        auto add = [&](const char* ending) {
            ++count;
            text += "v " + std::to_string(count) + " 0 0" + ending;
        };
        for (int block = 1; block <= 2; ++block) {
            while (text.size() + 40 < static_cast<size_t>(block) * kBlock)
                add(endings[count % 3]);
            // A comment pads the next line so that its end falls where the case wants it.
            const std::string line = "v " + std::to_string(count + 1) + " 0 0";
            const long want = static_cast<long>(block) * kBlock - c.endAt - static_cast<long>(line.size());
            text += "#" + std::string(static_cast<size_t>(want - static_cast<long>(text.size()) - 2), 'x') + "\n";
            ASSERT_EQ(text.size() + line.size(), static_cast<size_t>(block * kBlock - c.endAt)) << c.name;
            add(c.ending);
        }
        add("\n");
        // One face over every position: a line longer than a block.
        std::string face = "f";
        for (int i = 1; i <= count; ++i)
            face += " " + std::to_string(i);
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(text + face + "\n")) << c.name;
        ZevMesh* mesh = f.MeshOf("default");
        ASSERT_NE(mesh, nullptr) << c.name;
        ASSERT_EQ(mesh->GetControlPointsCount(), count) << c.name;
        ASSERT_EQ(mesh->GetPolygonSize(0), count) << c.name;
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(mesh->GetControlPointAt(i)[0], i + 1.0) << c.name << " position " << i;
        // Line numbers count every kind of line end once: the positions, two
        // comments, the face, then the bad line.
        const int lines = count + 4;
        ObjReadFixture failing;
        EXPECT_FALSE(failing.ReadText(text + face + "\nv 1\n")) << c.name;
        EXPECT_NE(std::string(failing.status.GetErrorText()).find("line " + std::to_string(lines)), std::string::npos)
            << c.name << ": " << failing.status.GetErrorText();
    }
}

// Files read whole by one block are not read again; the ones just over
// it are. A carriage return as the file's last byte ends its last line.
TEST(ObjReader, FilesAroundOneBlockEndingInACarriageReturnReadWhole)
{
    for (const size_t size : {65535u, 65536u, 65537u}) {
        const std::string head = "v 1 0 0\nv 2 0 0\nv 3 0 0\n";
        const std::string face = "f 1 2 3\r";
        std::string text = head + "#" + std::string(size - head.size() - face.size() - 2, 'x') + "\n" + face;
        ASSERT_EQ(text.size(), size);
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(text)) << size;
        ZevMesh* mesh = f.MeshOf("default");
        ASSERT_NE(mesh, nullptr) << size;
        EXPECT_EQ(ObjReadFixture::PolygonOf(*mesh, 0), (std::vector<int>{0, 1, 2})) << size;
        EXPECT_EQ(mesh->GetControlPointAt(2)[0], 3.0) << size;
    }
}

// Face tokens of plain digits are read in one walk; every other form goes
// the general way. Both must give the vertices, UVs and normals the index
// rules give.
TEST(ObjReader, FaceTokenFormsGiveTheirIndices)
{
    struct Case {
        const char* face;
        std::vector<int> polygon; // empty: the face refuses the file
        std::vector<double> uvX;  // empty: no UV element
        bool normals;
    };
    const Case cases[] = {
        {"f 1/1/1 2/2/2 3/3/3", {0, 1, 2}, {0.1, 0.2, 0.3}, true},
        {"f +1/+2 2/3 3/1", {0, 1, 2}, {0.2, 0.3, 0.1}, false},
        {"f 0000000001/1 2/1 3/1", {0, 1, 2}, {0.1, 0.1, 0.1}, false},
        {"f 1/ 2/ 3/2", {0, 1, 2}, {0.0, 0.0, 0.2}, false},
        // "%d" skips the tab, and the slash after it still starts the UV.
        {"f 1\t/2 2 3", {0, 1, 2}, {0.2, 0.2, 0.2}, false},
        {"f 1//2 -3//1 4//3", {0, 1, 3}, {0.0, 0.0, 0.0}, true},
        {"f 1 2 3 5", {}, {}, false},
        {"f 1/1/1 2/2/ 3/3/3", {0, 1, 2}, {0.1, 0.2, 0.3}, false},
        {"f 1 2 99999999999", {}, {}, false},
        {"f 1 2 -0", {}, {}, false},
    };
    const std::string pools = std::string(kFourPositions) + "vt 0.1 0\nvt 0.2 0\nvt 0.3 0\nvn 1 0 0\nvn 0 1 0\nvn 0 0 1\n";
    for (const Case& c : cases) {
        ObjReadFixture f;
        PoisonedAllocHooks poisoned;
        const bool read = f.ReadText(pools + c.face + "\n");
        if (c.polygon.empty()) {
            EXPECT_FALSE(read) << c.face;
            EXPECT_NE(std::string(f.status.GetErrorText()).find("names"), std::string::npos) << c.face;
            continue;
        }
        ASSERT_TRUE(read) << c.face;
        ZevMesh* mesh = f.MeshOf("default");
        ASSERT_NE(mesh, nullptr) << c.face;
        EXPECT_EQ(ObjReadFixture::PolygonOf(*mesh, 0), c.polygon) << c.face;
        ZevLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
        ASSERT_NE(uvs, nullptr) << c.face;
        std::vector<double> uvX;
        for (int i = 0; i < uvs->GetDirectArray().GetCount(); ++i)
            uvX.push_back(uvs->GetDirectArray().GetAt(i)[0]);
        EXPECT_EQ(uvX, c.uvX) << c.face;
        EXPECT_EQ(mesh->GetLayer(0)->GetNormals() != nullptr, c.normals) << c.face;
    }
}

TEST(ObjReader, EachReadStartsFromAnEmptyState)
{
    ObjReadFixture f;
    const std::string first = f.Write("first.obj", std::string(kFourPositions) + "f 1 2 3\n");
    const std::string second = f.Write("second.obj", "v 5 5 5\nv 6 5 5\nv 6 6 5\nf -3 -2 -1\n");
    ObjFileReader reader(*f.manager, 0, f.status);
    ASSERT_TRUE(reader.FileOpen(first.c_str()) && reader.Read(f.scene));
    ZevScene* other = ZevScene::Create(f.manager, "other");
    ASSERT_TRUE(reader.FileOpen(second.c_str()) && reader.Read(other));
    ZevNode* parent = other->GetRootNode()->GetChild(0);
    ASSERT_STREQ(parent->GetName(), "second_root");
    ZevMesh* mesh = parent->GetChild(0)->GetMesh();
    // Negative indices count only this file's positions.
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[0][0], 5.0);
    EXPECT_STREQ(parent->GetChild(0)->GetName(), "default");
}

TEST(ObjReader, GroupsSpanningAllPositionsStopCopyingUnusedOnes)
{
    ObjReadFixture f;
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    for (int g = 0; g < 50; ++g)
        text += "g part" + std::to_string(g) + "\nf 1 " + std::to_string(2 + g) + " 100\n";
    PoisonedAllocHooks poisoned;
    ASSERT_TRUE(f.ReadText(text));
    long long total = 0;
    ZevNode* parent = f.Parent();
    ASSERT_EQ(parent->GetChildCount(), 50);
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        ZevMesh* mesh = parent->GetChild(i)->GetMesh();
        total += mesh->GetControlPointsCount();
        // Whatever the numbering, each face still points at its positions.
        const std::vector<int> face = ObjReadFixture::PolygonOf(*mesh, 0);
        EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[face[0]][0], 0.0);
        EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[face[2]][0], 99.0);
        // Every point kept is a position read, none left unwritten.
        for (int p = 0; p < mesh->GetControlPointsCount(); ++p) {
            const ZevVector4 point = mesh->GetControlPointAt(p);
            EXPECT_EQ(std::vector<double>({point[1], point[2], point[3]}), std::vector<double>({0, 0, 1}))
                << i << " " << p;
        }
    }
    EXPECT_LE(total, 4 * 100 + 4 + 100 + 3 * 50);
}

TEST(ObjReader, AReaderKeptForTheNextFileHoldsNoPoolsOfTheLastOne)
{
    // 20,000 positions, texture coordinates and normals, one triangle: the
    // mesh takes three of each, the pools the reader gathered (1.6 MB) go.
    constexpr int kCount = 20000;
    std::string text;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        text += "v " + n + " 1 2\nvt 0." + n + " 0.5\nvn 0 0 1\n";
    }
    text += "f 1/1/1 2/2/2 3/3/3\n";
    ObjReadFixture f;
    const std::string path = f.Write("pools.obj", text);
    CountingHooks hooks;
    ObjFileReader reader(*f.manager, 0, f.status);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    const size_t before = hooks.LiveBytes();
    ASSERT_TRUE(reader.Read(f.scene));
    ZevNode* parent = f.Parent("pools_root");
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->GetChildCount(), 1);
    ZevMesh* mesh = parent->GetChild(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[2][0], 2.0);
    // The scene's new node, mesh and material are some kilobytes; one
    // pool alone would be 320 kB or more.
    EXPECT_LT(hooks.LiveBytes() - before, size_t(kCount) * sizeof(ZevVector2));
}

// A count of the counting hooks over the second read of a file: what the
// first read of a manager sets up once is not counted.
size_t CountSecondRead(ObjReadFixture& f, const std::string& path, size_t (CountingHooks::*count)() const)
{
    EXPECT_TRUE(f.Read(path));
    CountingHooks hooks;
    EXPECT_TRUE(f.Read(path));
    return (hooks.*count)();
}

TEST(ObjReader, MaterialSwitchesCostNoAllocationEach)
{
    // Faces alternating between two library materials: the allocations of
    // a read grow with the faces' arrays (doubling), not by one a line.
    auto allocationsFor = [](int pairs) {
        ObjReadFixture f;
        f.Write("model.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
        std::string text = std::string("mtllib model.mtl\n") + kFourPositions;
        for (int i = 0; i < pairs; ++i)
            text += "usemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\n";
        return CountSecondRead(f, f.Write("switches.obj", text), &CountingHooks::Allocations);
    };
    const size_t few = allocationsFor(100);
    const size_t many = allocationsFor(300);
    EXPECT_LT(many, few + 40) << few << " " << many;
}

TEST(ObjReader, GroupsOfTheAverageSizeRoundedUpDoNotGrowTheirArrays)
{
    // 150 groups of 3 faces, then perhaps one of 1: with it the faces per
    // group average 2.99, and groups holding that many rounded up must fit
    // in what they were given, as they do without it (average 3). The
    // scene's own reallocations are the same per node in both files.
    auto reallocationsFor = [](bool smallLastGroup) {
        ObjReadFixture f;
        std::string text = std::string(kFourPositions) + "vt 0 0\nvn 0 0 1\n";
        for (int g = 0; g < 150; ++g) {
            text += "g part" + std::to_string(g) + "\n";
            for (int k = 0; k < 3; ++k)
                text += "f 1/1/1 2/1/1 3/1/1\n";
        }
        if (smallLastGroup)
            text += "g last\nf 1/1/1 3/1/1 4/1/1\n";
        return CountSecondRead(f, f.Write("groups.obj", text), &CountingHooks::Reallocations);
    };
    const size_t even = reallocationsFor(false);
    const size_t uneven = reallocationsFor(true);
    EXPECT_LT(uneven, even + 40) << even << " " << uneven;
}

// A statement the reader does not take (a line, a point, a curve's
// approximation technique, ...) is skipped and said once per keyword at the
// read's end, with its first lines.
TEST(ObjReader, UnsupportedStatementsAreSaidWithTheirLinesAndSkipped)
{
    const std::string positions = kFourPositions;
    std::string points;
    for (int i = 0; i < 10; ++i)
        points += "p 1\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a line", positions + "l 1 2\nf 1 2 3\n", {"Object not supported : l on line 5\n"}},
        {"techniques among lines", positions + "ctech cparm 1\nl 1 2\nf 1 2 3\nl 2 3\nstech cparma 1 1\nl 3 4\n",
         {"Object not supported : ctech on line 5\n", "Object not supported : l 3 times, on lines 6, 8, 10\n",
          "Object not supported : stech on line 9\n"}},
        {"more points than are named", positions + "f 1 2 3\n" + points,
         {"Object not supported : p 10 times, on lines 6, 7, 8, 9, 10, 11, 12, 13, ...\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(c.text));
        EXPECT_EQ(f.Notifications(), c.said);
        ASSERT_NE(f.MeshOf("default"), nullptr);
        EXPECT_EQ(f.MeshOf("default")->GetPolygonCount(), 1);
    }
}

TEST(ObjReader, RefusesMissingDocumentsAndOtherDocumentKinds)
{
    ObjReadFixture f;
    ObjFileReader reader(*f.manager, 0, f.status);
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(f.status.GetErrorText(), "Invalid document handle");
    EXPECT_FALSE(reader.FileOpen(f.folder.Sub("missing.obj").c_str()));
    EXPECT_STREQ(f.status.GetErrorText(), "File not opened");
}

} // namespace
