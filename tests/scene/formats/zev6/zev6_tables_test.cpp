// The bookkeeping of ZEV 6 reads and writes: the Definitions table, the
// References entries and their resolution, document prefixes, connection
// redirection, and which objects get records of their own.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"

using Zev6TablesTest = Zev6Test;

TEST_F(Zev6TablesTest, DefinitionsCountPerTypeAndRefuseAnEmptyName)
{
    // The table is keyed by type name: three and two additions give two entries with counts 3 and
    // 2 and a total of 5.
    Zev6DefinitionTable table;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Zev6FileWriter::AddDefinition(table, "Geometry", ZevMesh::ClassId, true));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Zev6FileWriter::AddDefinition(table, "Material", ZevSurfacePhong::ClassId, true));
    // A refused addition must leave both the entry count and the total as they were.
    EXPECT_FALSE(Zev6FileWriter::AddDefinition(table, "", ZevMesh::ClassId, true));
    ASSERT_EQ(table.GetEntryCount(), 2);
    EXPECT_EQ(table.GetTotalCount(), 5);
    EXPECT_EQ(Zev6FileWriter::FindDefinition(table, "Geometry")->count, 3);
    EXPECT_EQ(Zev6FileWriter::FindDefinition(table, "Material")->count, 2);
    // Lookup is case-sensitive, so "geometry" does not find "Geometry".
    EXPECT_EQ(Zev6FileWriter::FindDefinition(table, "geometry"), nullptr);
}

TEST_F(Zev6TablesTest, MovingAnEntryToANegativeOrPastTheEndIndexPutsItLast)
{
    Zev6DefinitionTable table;
    for (const char* name : {"A", "B", "C"})
        Zev6FileWriter::AddDefinition(table, name, ZevMesh::ClassId, true);
    // Each move starts from the order the last one left. A, B, C becomes B, C, A with index -1,
    // then B, A, C with index 10, then C, B, A with index 0.
    table.MoveEntry("A", -1);
    EXPECT_STREQ(table.GetEntry(2).typeName.Buffer(), "A");
    table.MoveEntry("C", 10);
    EXPECT_STREQ(table.GetEntry(2).typeName.Buffer(), "C");
    table.MoveEntry("C", 0);
    EXPECT_STREQ(table.GetEntry(0).typeName.Buffer(), "C");
    // An unknown name is ignored and adds no entry.
    table.MoveEntry("missing", 0);
    EXPECT_EQ(table.GetEntryCount(), 3);
}

// Builds the smallest nested layout a reference path can describe: scene "Main" holds document
// "Lib", which holds node "Cube", so the cube's path is "Main::Lib".
class Zev6ReferenceTest : public Zev6Test {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it provides the scene that is named and filled
        // here.
        Zev6Test::SetUp();
        scene->SetName("Main");
        library = ZevDocument::Create(scene, "Lib");
        cube = ZevNode::Create(library, "Cube");
    }

    ZevDocument* library = nullptr;
    ZevNode* cube = nullptr;
};

TEST_F(Zev6ReferenceTest, AnEntryUnderANestedDocumentPathFindsItsObject)
{
    Zev6ReferenceList list;
    ASSERT_TRUE(list.Add(false, "Reference_1", "Model::Cube", "Main", "Main::Lib"));
    // The fixture has no "Sphere", so this entry stays unresolved and AllResolved must answer
    // false even though the first entry is found.
    ASSERT_TRUE(list.Add(true, "Reference_2", "Model::Sphere", "Main", "Main::Lib"));
    // The same scene is passed both as the one read into and as the one searched, so a match
    // counts as internal.
    Zev6FileReader::ResolveReferences(list, scene, scene, false);

    ZevString objectName;
    // Starts as true so that the later false proves Find wrote it.
    bool external = true;
    ZevObject* object = nullptr;
    ASSERT_TRUE(list.Find("Reference_1", objectName, external, object));
    EXPECT_EQ(object, cube);
    EXPECT_FALSE(external);
    EXPECT_STREQ(objectName.Buffer(), "Model::Cube");
    EXPECT_FALSE(list.AllResolved());
    // Names are matched by case here too. A failed Find also clears the object, which still
    // pointed at the cube from the call before.
    EXPECT_FALSE(list.Find("reference_1", objectName, external, object));
    EXPECT_EQ(object, nullptr);
}

TEST_F(Zev6ReferenceTest, AMatchInAnotherRootDocumentIsExternal)
{
    // Has the same names and nesting as the fixture's scene, so the path fits both and only the
    // scene that is searched decides which cube is found.
    ZevScene* other = ZevScene::Create(manager, "Main");
    ZevDocument* otherLibrary = ZevDocument::Create(other, "Lib");
    ZevNode* otherCube = ZevNode::Create(otherLibrary, "Cube");
    Zev6ReferenceList list;
    list.Add(false, "Reference_1", "Model::Cube", "Main", "Main::Lib");
    Zev6FileReader::ResolveReferences(list, scene, other, false);
    EXPECT_EQ(list.GetEntry(0).object, otherCube);
    EXPECT_TRUE(list.GetEntry(0).external);
    EXPECT_TRUE(list.AllResolved());
    // Destroyed last, because the list entry points at a cube inside this scene until the checks
    // are done.
    other->Destroy();
}

TEST_F(Zev6ReferenceTest, StrippingRemovesTheSubDocumentsPrefixOnly)
{
    // The cube lies in "Lib", so the prefix repeats its own document's name and goes. The node
    // below lies directly in the main scene, where the same prefix is an ordinary part of the name
    // and stays.
    cube->SetName("Lib::Cube");
    ZevNode* top = SceneNode("Lib::Top");
    Zev6FileReader::StripDocumentPrefixes(scene);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_STREQ(top->GetName(), "Lib::Top");
}

TEST_F(Zev6TablesTest, ConnectionsToANodeMoveToItsAttributeByKind)
{
    ZevNode* lamp = SceneNode("lamp");
    ZevLight* light = ZevLight::Create(scene, "light");
    lamp->SetNodeAttribute(light);
    ZevNode* box = SceneNode("box");
    box->SetNodeAttribute(ZevMesh::Create(scene, "boxMesh"));
    ZevNode* empty = SceneNode("empty");
    ZevObject* texture = ZevFileTexture::Create(scene, "gobo");
    ZevObject* skin = ZevSkin::Create(scene, "skin");

    ZevObject* source = texture;
    ZevObject* destination = lamp;
    // The call changes the pointers passed to it, so destination is set again before each case. A
    // texture moves from the node to its light.
    Zev6FileReader::RedirectConnectionToAttribute(source, destination);
    EXPECT_EQ(destination, light);
    destination = box;
    Zev6FileReader::RedirectConnectionToAttribute(source, destination);
    // A mesh does not take the texture, so the connection stays on the node.
    EXPECT_EQ(destination, box);
    source = skin;
    destination = empty;
    Zev6FileReader::RedirectConnectionToAttribute(source, destination);
    // A skin needs an attribute and this node has none. The destination becomes null, which a
    // caller must check before connecting.
    EXPECT_EQ(destination, nullptr);
}

TEST_F(Zev6TablesTest, InlineAttributesHaveNoRecordOfTheirOwn)
{
    ZevNode* box = SceneNode("box");
    ZevMesh* mesh = ZevMesh::Create(scene, "boxMesh");
    box->SetNodeAttribute(mesh);
    ZevNode* path = SceneNode("path");
    ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
    path->SetNodeAttribute(curve);
    ZevMesh* loose = ZevMesh::Create(scene, "loose");

    // A mesh on a node is written within the node's record, while a curve is separate geometry
    // with a record of its own.
    EXPECT_FALSE(Zev6FileWriter::IsSeparateGeometry(mesh));
    EXPECT_TRUE(Zev6FileWriter::IsSeparateGeometry(curve));
    EXPECT_FALSE(Zev6FileWriter::HasOwnRecord(mesh));
    EXPECT_TRUE(Zev6FileWriter::HasOwnRecord(curve));
    // With no node to carry it, even a mesh needs its own record.
    EXPECT_TRUE(Zev6FileWriter::HasOwnRecord(loose));
    EXPECT_TRUE(Zev6FileWriter::HasOwnRecord(box));
    // A null object answers true, so the result does not prove that there is an object.
    EXPECT_TRUE(Zev6FileWriter::HasOwnRecord(nullptr));
}

TEST_F(Zev6TablesTest, UserDataColumnsCountTheirValues)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    ZevArray<ZevDataType> types;
    types.Add(Type(ZevBuiltInDataType::Float));
    types.Add(Type(ZevBuiltInDataType::KString));
    ZevArray<const char*> names;
    names.Add("weight");
    names.Add("label");
    ZevLayerElementUserData* data = ZevLayerElementUserData::Create(mesh, "data", 1, types, names);
    ASSERT_NE(data, nullptr);
    // Gives both columns four rows, so the different answers below come from the column types
    // alone.
    data->ResizeAllDirectArrays(4);
    EXPECT_EQ(data->GetArrayCount(0), 4);
    // The string column gives -1, the same answer as the indexes 2 and -1 outside the two columns.
    // A result of -1 therefore does not by itself mean a bad index.
    EXPECT_EQ(data->GetArrayCount(1), -1);
    EXPECT_EQ(data->GetArrayCount(2), -1);
    EXPECT_EQ(data->GetArrayCount(-1), -1);
}

TEST_F(Zev6TablesTest, SubdivisionLevelsComeFromTheNodesAttributes)
{
    ZevNode* smooth = SceneNode("smooth");
    ZevSubDiv* subdiv = ZevSubDiv::Create(scene, "subdiv");
    subdiv->InitSubdivLevel(3);
    // The subdivision goes in first, so it takes index 0 and the meshes follow from index 1 in the
    // order they are added. That order is what tells the levels apart.
    smooth->SetNodeAttribute(subdiv);
    ZevMesh* base = ZevMesh::Create(scene, "base");
    ZevMesh* middle = ZevMesh::Create(scene, "middle");
    ZevMesh* finest = ZevMesh::Create(scene, "finest");
    for (ZevMesh* mesh : {base, middle, finest})
        ASSERT_TRUE(smooth->AddNodeAttribute(mesh));
    ASSERT_EQ(smooth->GetNodeAttributeByIndex(1), base);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    // Needs no attached file: the levels come from the attributes already on the scene's nodes,
    // the first mesh as the base and the last as the finest.
    reader.ConnectSubdivLevels(scene);
    EXPECT_EQ(subdiv->GetBaseMesh(), base);
    EXPECT_EQ(subdiv->GetFinestMesh(), finest);
}
