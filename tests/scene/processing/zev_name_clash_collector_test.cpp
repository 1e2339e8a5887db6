// The name-clash collector: node names met twice or already in a reference
// scene, materials and textures of the walked geometry by their switches,
// generic names, a graph that loops, and the readers' duplicate-name text.

#include "tests/scene/model/scene_test_world.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_name_clash_collector.h"

#include <string>

namespace {

using Collector = ZevNameClashCollector;

// Most cases need bare nodes, the material case needs geometry too, so one helper hangs a mesh and
// materials on a node.
class NameClashTest : public SceneTest {
protected:
    // A node holding a mesh whose material element points at the node's
    // materials, with the given materials connected.
    ZevNode* NodeWithMaterials(const char* name, std::initializer_list<ZevSurfaceMaterial*> materials)
    {
        ZevNode* node = SceneNode(name);
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        node->SetNodeAttribute(mesh);
        ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
        element->SetMappingMode(ZevLayerElement::AllSame);
        element->SetReferenceMode(ZevLayerElement::IndexToDirect);
        // The same material may be handed to several nodes; it is then one object reached by two
        // paths, not two objects of one name.
        for (ZevSurfaceMaterial* material : materials)
            node->AddMaterial(material);
        return node;
    }
};

} // namespace

// The third Cube is a child of the second one, so the two expected clashes also show that names
// are compared across levels and not just among siblings. The first Cube met is not a clash; the
// later ones are.
TEST_F(NameClashTest, ASecondSiblingOfTheSameNameClashes)
{
    ZevNode* first = SceneNode("Cube");
    ZevNode* second = SceneNode("Cube");
    SceneNode("Cube", second);
    SceneNode("Sphere");

    Collector collector;
    const ZevArray<ZevNode*>& accepted = collector.Start(scene->GetRootNode());
    ASSERT_EQ(collector.GetNodeClashes().GetCount(), 2);
    EXPECT_EQ(collector.GetNodeClashes()[0], second);
    EXPECT_EQ(collector.GetNodes().GetCount(), 5) << "the root node too";
    // Start returns the nodes that brought a clash, here the second Cube and its child, and not
    // the whole list of walked nodes.
    EXPECT_EQ(accepted.GetCount(), 2);
    EXPECT_EQ(collector.GetNodes().Find(first), 1);

    ZevString text("Duplicates:");
    EXPECT_FALSE(Collector::CheckDuplicateNodeNames(scene->GetRootNode(), text));
    // Three nodes are called Cube, yet the name is listed once, on its own indented line after the
    // text the caller passed in.
    EXPECT_STREQ(text.Buffer(), "Duplicates:\n    Cube");
    ZevString none;
    EXPECT_TRUE(Collector::CheckDuplicateNodeNames(first, none));
    EXPECT_TRUE(none.IsEmpty());
}

// Lamp sits one level down in the reference scene, so its clash shows that the reference is
// collected below its top level too. Group2 against Group gives none, since whole names are
// compared.
TEST_F(NameClashTest, AReferenceSceneNameClashesAtOnce)
{
    ZevScene* reference = ZevScene::Create(manager, "reference");
    ZevNode* group = ZevNode::Create(reference, "Group");
    reference->GetRootNode()->AddChild(group);
    group->AddChild(ZevNode::Create(reference, "Lamp"));
    ZevNode* lamp = SceneNode("Lamp");
    SceneNode("Group2");

    Collector collector(reference);
    collector.Start(scene->GetRootNode());
    ASSERT_EQ(collector.GetNodeClashes().GetCount(), 1);
    EXPECT_EQ(collector.GetNodeClashes()[0], lamp);

    collector.GetGenericNodes().Add(ZevGenericNode::Create(manager, "Setting"));
    EXPECT_TRUE(collector.CheckGenericNodeName("Setting"));
    EXPECT_FALSE(collector.CheckGenericNodeName("Other"));
    collector.SetSwitch(Collector::eGenericNodes, false);
    EXPECT_FALSE(collector.CheckGenericNodeName("Setting"));
    // Switching a kind off stops new matches but keeps the clash already recorded by the one true
    // answer.
    EXPECT_EQ(collector.GetGenericNodeClashes().GetCount(), 1);
    collector.Clear();
    EXPECT_EQ(collector.GetNodes().GetCount(), 0);
}

TEST_F(NameClashTest, MaterialsCountOnlyWithTheirSwitch)
{
    ZevSurfaceMaterial* shared = ZevSurfaceLambert::Create(scene, "Shared");
    NodeWithMaterials("a", {ZevSurfaceLambert::Create(scene, "Red"), shared});
    ZevNode* b = NodeWithMaterials("b", {ZevSurfaceLambert::Create(scene, "Red"), shared});

    // With the material switch at its default, materials are still recorded, two Reds and one
    // Shared, but none is reported as a clash.
    Collector off;
    EXPECT_EQ(off.Start(scene->GetRootNode()).GetCount(), 0);
    EXPECT_EQ(off.GetMaterials().GetCount(), 3);
    EXPECT_EQ(off.GetMaterialClashes().GetCount(), 0);

    Collector on;
    on.SetSwitch(Collector::eMaterials, true);
    const ZevArray<ZevNode*>& accepted = on.Start(scene->GetRootNode());
    ASSERT_EQ(accepted.GetCount(), 1);
    EXPECT_EQ(accepted[0], b);
    ASSERT_EQ(on.GetMaterialClashes().GetCount(), 1) << "a material met twice does not clash with itself";
    EXPECT_STREQ(on.GetMaterialClashes()[0]->GetName(), "Red");
}

TEST_F(NameClashTest, TexturesClashWithTheirSwitchAndVideosAreOnlyRecorded)
{
    ZevNode* node = SceneNode("board");
    ZevMesh* mesh = ZevMesh::Create(scene, "board");
    node->SetNodeAttribute(mesh);
    mesh->CreateLayer();
    ZevLayerElementTexture* element = ZevLayerElementTexture::Create(mesh, "diffuse");
    mesh->GetLayer(0)->SetTextures(ZevLayerElement::TextureDiffuse, element);
    // Two textures of one name each get their own video, again of one name, so the scene holds one
    // texture clash and one video clash.
    for (int i = 0; i < 2; ++i) {
        ZevFileTexture* texture = ZevFileTexture::Create(scene, "wood");
        texture->GetRootProperty().ConnectSrcObject(ZevVideo::Create(scene, "clip"));
        element->GetDirectArray().Add(static_cast<void*>(texture));
    }

    Collector collector;
    collector.SetSwitch(Collector::eNodes, false);
    collector.SetSwitch(Collector::eVideos, true);
    EXPECT_EQ(collector.Start(scene->GetRootNode()).GetCount(), 0) << "a video clash is not counted";
    EXPECT_EQ(collector.GetTextures().GetCount(), 2);
    EXPECT_EQ(collector.GetVideoClashes().GetCount(), 1);

    // Emptying the records lets the same two textures be met afresh by the second walk.
    collector.Clear();
    collector.SetSwitch(Collector::eTextures, true);
    EXPECT_EQ(collector.Start(node).GetCount(), 1);
    EXPECT_EQ(collector.GetTextureClashes().GetCount(), 1);
}

TEST_F(NameClashTest, AGraphThatLoopsIsWalkedOnce)
{
    ZevNode* top = SceneNode("top");
    ZevNode* leaf = SceneNode("leaf", SceneNode("middle", top));
    // Connecting top as a source of leaf closes the loop top, middle, leaf, top. Coming back to
    // top must end the walk there: three nodes are recorded, and top does not clash with itself.
    leaf->GetRootProperty().ConnectSrcObject(top);
    Collector collector;
    EXPECT_EQ(collector.Start(top).GetCount(), 0);
    EXPECT_EQ(collector.GetNodes().GetCount(), 3);
    leaf->GetRootProperty().DisconnectSrcObject(top);
}
