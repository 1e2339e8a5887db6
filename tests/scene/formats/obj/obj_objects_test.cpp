// Objects named by "o": in a file without "g" statements each starts a node
// of its name, as a group does; a file with groups reads as if its "o"
// lines were not there.
#include "obj_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_polygon_materials.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

constexpr const char* kSquareCorners = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// One line per node under the parent: its name, then per polygon its
// corners' positions and the name of its material (the one the material
// converter makes for a node whose faces name none is "<node>Mat"; "-"
// when the mesh has none); a node
// that holds no mesh gives its attribute's type (0 for none).
std::string NodesBelow(ZevNode& parent)
{
    std::ostringstream text;
    for (int i = 0; i < parent.GetChildCount(); ++i) {
        ZevNode& node = *parent.GetChild(i);
        text << node.GetName() << ":";
        ZevMesh* mesh = node.GetMesh();
        if (!mesh) {
            text << " type " << (node.GetNodeAttribute() ? node.GetNodeAttribute()->GetAttributeType() : 0) << "\n";
            continue;
        }
        const ZevPolygonMaterials materials(mesh->GetLayer(0) ? mesh->GetLayer(0)->GetMaterials() : nullptr, node);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            text << " [";
            for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
                const ZevVector4 point = mesh->GetControlPointAt(mesh->GetPolygonVertex(p, k));
                text << (k ? " " : "") << point[0] << "," << point[1] << "," << point[2];
            }
            const int material = materials.OfPolygon(*mesh, p);
            text << " " << (material >= 0 ? node.GetMaterial(material)->GetName() : "-") << "]";
        }
        text << "\n";
    }
    return text.str();
}

// The file's text with each "o" statement made a comment.
std::string WithoutObjects(const std::string& text)
{
    return std::regex_replace(text, std::regex("(^|\n)o( [^\n]*)?(?=\n)"), "$1# o$2");
}

// Reads the text as model.obj into a fresh fixture: the nodes below the
// file node (with root, those below the root first: curves, surfaces and
// the file node), and the notes; the status when the read fails.
std::string ReadNodes(const std::string& text, std::vector<std::string>* said = nullptr, bool root = false)
{
    ObjReadFixture f;
    if (!f.ReadText(text))
        return std::string("refused: ") + f.status.GetErrorText();
    if (said)
        *said = f.Notifications();
    return (root ? NodesBelow(*f.scene->GetRootNode()) : std::string()) + NodesBelow(*f.Parent());
}

TEST(ObjObjects, EachObjectOfAFileWithoutGroupsIsANodeOfItsName)
{
    const std::string positions = kSquareCorners;
    struct Case {
        const char* what;
        std::string text;
        std::string nodes;
    };
    const Case cases[] = {
        {"two objects, the first named again", positions + "o b\nf 1 2 3\no a\nf 1 3 4\no b\nf 2 3 4\n",
         "a: [0,0,0 1,1,0 0,1,0 aMat]\n"
         "b: [0,0,0 1,0,0 1,1,0 bMat] [1,0,0 1,1,0 0,1,0 bMat]\n"},
        {"faces before the first object", positions + "f 1 2 3\no lid\nf 1 3 4\n",
         "default: [0,0,0 1,0,0 1,1,0 defaultMat]\nlid: [0,0,0 1,1,0 0,1,0 lidMat]\n"},
        {"an object without a name", positions + "o lid\nf 1 2 3\no\nf 1 3 4\n",
         "default: [0,0,0 1,1,0 0,1,0 defaultMat]\nlid: [0,0,0 1,0,0 1,1,0 lidMat]\n"},
        {"a name of two words", positions + "o front wall\nf 1 2 3\n", "front wall: [0,0,0 1,0,0 1,1,0 front wallMat]\n"},
        {"an object without faces", positions + "o empty\no full\nf 1 2 3\n",
         "empty: type 0\nfull: [0,0,0 1,0,0 1,1,0 fullMat]\n"},
        {"an object whose one face is dropped", positions + "o flat\nf 1 2\n", "flat: type 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadNodes(c.text), c.nodes);
    }
}

// A curve block takes its node's name from the object it stands in.
TEST(ObjObjects, ACurveInAnObjectIsNamedAfterIt)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kSquareCorners) +
                           "o rail\ncstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n"));
    EXPECT_EQ(NodesBelow(*f.scene->GetRootNode()), "rail: type 13\nmodel_root: type 0\n");
}

// Whatever stands between the "o" statements and the groups, a file with
// "g" statements gives the nodes it gives without its "o" statements, with
// the same notes.
TEST(ObjObjects, AFileWithGroupsReadsAsWithoutItsObjectStatements)
{
    const std::string positions = kSquareCorners;
    const std::string curve = "cstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n";
    const std::string cases[] = {
        positions + "o a\nf 1 2 3\ng x\nf 1 3 4\no b\nf 2 3 4\n",
        positions + "f 1 2 3\no a\ns 1\nf 1 3 4\no b\nf 2 3 4\no a\ns off\nf 1 2 4\ng x\nf 1 2 3\n",
        positions + "o x\nf 1 2 3\ng x\nf 1 3 4\n",
        positions + "g x\no a\nf 1 2 3\n",
        positions + "o a\n" + curve + "o b\n" + curve + "f 1 2 3\ng x\n" + curve + "f 2 3 4\n",
        positions + "o a\nf 1 2\nl 1 2\ng\nf 1 2 3\n",
        positions + "vt 0 0\nvn 0 0 1\no a\nf 1/1/1 2/1/1 3/1/1\no b\nf 1/1 3/1 4/1\ng x\nf 1 2 3\n",
        positions + "o a\nusemtl red\nf 1 2 3\no b\nusemtl blue\nf 1 3 4\no a\nf 2 3 4\ng\nf 1 2 4\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::vector<std::string> said;
        std::vector<std::string> saidWithout;
        const std::string nodes = ReadNodes(text, &said, true);
        EXPECT_EQ(nodes, ReadNodes(WithoutObjects(text), &saidWithout, true));
        EXPECT_EQ(nodes.find("refused"), std::string::npos);
        EXPECT_EQ(said, saidWithout);
    }
}

// The Cornell box names its nine objects with "o" and no groups: each is a
// node of its name with its faces and its material; the front wall, whose
// one face the file comments out, is a node without a mesh.
TEST(ObjObjects, TheCornellBoxIsReadAsItsNineObjects)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.Read(ObjDataFolder() + "cornell_box.obj")) << f.status.GetErrorText();
    EXPECT_EQ(f.Notifications(), std::vector<std::string>{});
    ZevNode* parent = f.Parent("cornell_box_root");
    ASSERT_STREQ(parent->GetName(), "cornell_box_root");
    struct Object {
        const char* name;
        int faces;
        const char* material;
    };
    const Object objects[] = {
        {"back_wall", 1, "white"}, {"ceiling", 1, "white"},     {"floor", 3, "white"},
        {"front_wall", 0, ""},     {"green_wall", 1, "green"},  {"light", 1, "light"},
        {"red_wall", 1, "red"},    {"short_block", 5, "white"}, {"tall_block", 5, "white"},
    };
    ASSERT_EQ(parent->GetChildCount(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(objects[i].name);
        ZevNode& node = *parent->GetChild(i);
        EXPECT_STREQ(node.GetName(), objects[i].name);
        ZevMesh* mesh = node.GetMesh();
        if (objects[i].faces == 0) {
            EXPECT_EQ(node.GetNodeAttribute(), nullptr);
            continue;
        }
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), objects[i].faces);
        EXPECT_EQ(mesh->GetPolygonVertexCount(), 4 * objects[i].faces);
        EXPECT_EQ(ObjReadFixture::MaterialNames(node), std::vector<std::string>{objects[i].material});
    }
}

} // namespace
