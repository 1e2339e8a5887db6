// The words of what a write leaves out: kinds counted in their order with
// their plurals, a marker some camera aims at called a target, keys of one
// value no motion, the takes beside the one written, the name of the take
// written where the format's reader names it otherwise, and what the written
// meshes lose of their materials, textures, normals (not those the shape
// gives), UV sets, vertex colours and smoothing groups.
#include "scene/formats/export/write_left_out.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class WriteLeftOutTest : public ::testing::Test {
protected:
    WriteLeftOutTest() : manager(ZevManager::Create()), scene(ZevScene::Create(manager, "scene")) {}
    ~WriteLeftOutTest() override { manager->Destroy(); }

    ZevNode* NodeOf(const char* name, ZevNodeAttribute* attribute)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(attribute);
        return node;
    }

    ZevAnimLayer* Take(const char* name)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
        stack->ConnectMember(layer);
        return layer;
    }

    static void Key(ZevNode& node, ZevAnimLayer* layer, const std::vector<float>& values)
    {
        ZevAnimCurve* curve = node.LclTranslation.GetCurve(layer, nullptr, "X", true);
        ASSERT_NE(curve, nullptr);
        curve->KeyModifyBegin();
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            ZevTime time;
            time.SetSeconds(i);
            curve->KeySet(i, time, values[static_cast<size_t>(i)], 4u, 0u, 0.0f, 0.0f, 0u, 0.3333333f, 0.3333333f,
                          0.0f, 0.0f);
        }
        curve->KeyModifyEnd();
    }

    // A triangle mesh of the polygons, each with its smoothing group (none
    // when the list is empty).
    ZevNode* MeshOf(const char* name, const std::vector<int>& smoothing)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        mesh->InitControlPoints(3);
        for (int p = 0; p < static_cast<int>(smoothing.size()) || p == 0; ++p) {
            mesh->BeginPolygon();
            for (int k = 0; k < 3; ++k)
                mesh->AddPolygon(k);
            mesh->EndPolygon();
        }
        if (!smoothing.empty()) {
            ZevLayerElementSmoothing* element = ZevLayerElementSmoothing::Create(mesh, "");
            element->SetMappingMode(ZevLayerElement::ByPolygon);
            for (int group : smoothing)
                element->GetDirectArray().Add(group);
            mesh->GetLayer(0)->SetSmoothing(element);
        }
        return NodeOf(name, mesh);
    }

    ZevSurfacePhong* MaterialOn(ZevNode& node, const char* name)
    {
        ZevSurfacePhong* material = ZevSurfacePhong::Create(scene, name);
        node.AddMaterial(material);
        return material;
    }

    ZevFileTexture* TextureOn(ZevSurfaceMaterial& material, const char* channel, const char* file)
    {
        ZevFileTexture* texture = ZevFileTexture::Create(scene, file);
        texture->SetFileName(file);
        material.FindProperty(channel).ConnectSrcObject(texture);
        return texture;
    }

    // A roof: two triangles meeting at a ridge, so flat normals and those
    // shared by each control point differ.
    ZevMesh* Roof(const char* name)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        mesh->InitControlPoints(4);
        const ZevVector4 points[4] = {ZevVector4(0, 0, 0), ZevVector4(1, 0, 0), ZevVector4(0, 1, 1),
                                      ZevVector4(0, -1, 1)};
        for (int k = 0; k < 4; ++k)
            mesh->SetControlPointAt(points[k], k);
        for (const auto& triangle : {std::vector<int>{0, 1, 2}, std::vector<int>{1, 0, 3}}) {
            mesh->BeginPolygon();
            for (int k : triangle)
                mesh->AddPolygon(k);
            mesh->EndPolygon();
        }
        NodeOf(name, mesh);
        return mesh;
    }

    static ZevLayerElementUV* UVsOn(ZevMesh& mesh, int layer, const std::vector<ZevVector2>& values)
    {
        while (mesh.GetLayerCount() <= layer)
            mesh.CreateLayer();
        ZevLayerElementUV* uvs = ZevLayerElementUV::Create(&mesh, "");
        uvs->SetMappingMode(ZevLayerElement::ByControlPoint);
        for (const ZevVector2& uv : values)
            uvs->GetDirectArray().Add(uv);
        mesh.GetLayer(layer)->SetUVs(uvs, ZevLayerElement::TextureDiffuse);
        return uvs;
    }

    ZevManager* manager;
    ZevScene* scene;
};

TEST_F(WriteLeftOutTest, KindsAreCountedInOrderAndATargetIsNamedSo)
{
    ZevNode* mesh = NodeOf("mesh", ZevMesh::Create(scene, ""));
    ZevNode* aimed = NodeOf("cam", ZevCamera::Create(scene, ""));
    NodeOf("cam2", ZevCamera::Create(scene, ""));
    NodeOf("lamp", ZevLight::Create(scene, ""));
    aimed->SetTarget(NodeOf("cam.target", ZevMarker::Create(scene, "")));
    NodeOf("dot", ZevMarker::Create(scene, ""));
    // A group carries its transform alone, which the written mesh keeps.
    NodeOf("group", nullptr)->AddChild(mesh);

    const ZevWrittenContent meshes = ZevMeshesOnlyContent();
    EXPECT_EQ(ZevWordLeftOut(*scene, meshes, "obj"),
              std::vector<std::string>{"not written: 2 cameras, 1 light, 1 target, 1 marker (.obj holds meshes only)"});

    ZevWrittenContent everything;
    everything.writesNode = [](const ZevNode&) { return true; };
    EXPECT_TRUE(ZevWordLeftOut(*scene, everything, "zev").empty());
}

// A node holding no object of a kind and placing nothing written is lost
// to a file of meshes: an object without faces, a group over a camera or
// over other such nodes. Formats that keep every node say none.
TEST_F(WriteLeftOutTest, NodesWithoutAMeshPlacingNothingWrittenAreCountedWhereTheFileHoldsMeshesOnly)
{
    ZevNode* group = NodeOf("group", nullptr);
    group->AddChild(MeshOf("tri", {}));
    NodeOf("empty", nullptr);
    NodeOf("rig", nullptr)->AddChild(NodeOf("cam", ZevCamera::Create(scene, "")));
    ZevNode* outer = NodeOf("outer", nullptr);
    outer->AddChild(NodeOf("inner", nullptr));

    EXPECT_EQ(ZevWordLeftOut(*scene, ZevMeshesOnlyContent(), "dxf"),
              std::vector<std::string>{"not written: 1 camera, 4 nodes without a mesh (.dxf holds meshes only)"});

    ZevWrittenContent cameras;
    cameras.holds = "cameras only";
    cameras.writesNode = [](const ZevNode& node) { return node.GetCamera() != nullptr; };
    EXPECT_EQ(ZevWordLeftOut(*scene, cameras, "cam"),
              std::vector<std::string>{"not written: 1 mesh (.cam holds cameras only)"});
}

TEST_F(WriteLeftOutTest, KeysOfOneValueAreNoAnimation)
{
    ZevNode* still = NodeOf("still", ZevMesh::Create(scene, ""));
    ZevAnimLayer* take = Take("still");
    Key(*still, take, {2.0f, 2.0f, 2.0f});
    EXPECT_FALSE(ZevTakeMoves(*scene, scene->GetSrcObject<ZevAnimStack>(0)));
    EXPECT_TRUE(ZevWordLeftOut(*scene, ZevMeshesOnlyContent(), "obj").empty());

    Key(*still, take, {2.0f, 2.5f});
    EXPECT_TRUE(ZevTakeMoves(*scene, scene->GetSrcObject<ZevAnimStack>(0)));
    EXPECT_EQ(ZevWordLeftOut(*scene, ZevMeshesOnlyContent(), "obj"),
              std::vector<std::string>{"not written: the animation (.obj holds meshes only)"});
}

TEST_F(WriteLeftOutTest, OnlyOtherTakesThatMoveAreNamed)
{
    ZevNode* joint = NodeOf("joint", nullptr);
    Key(*joint, Take("walk"), {0.0f, 1.0f});
    Key(*joint, Take("run"), {0.0f, 3.0f});
    Key(*joint, Take("rest"), {1.0f, 1.0f});
    Key(*joint, Take("jump"), {0.0f, 2.0f});

    ZevWrittenContent motion;
    motion.holds = "one skeleton and its motion";
    motion.holdsMotion = true;
    motion.take = scene->GetSrcObject<ZevAnimStack>(1);
    EXPECT_EQ(ZevWordLeftOut(*scene, motion, "bvh"),
              std::vector<std::string>{"wrote take \"run\"; left out \"walk\", \"jump\""});
}

// A format whose reader names the take after its file keeps a take of
// that name, and loses another name only of a take that moves; names are
// quoted as the notes quote texts.
TEST_F(WriteLeftOutTest, TheTakeNameIsSaidWhereTheReaderNamesTheTakeOtherwise)
{
    const struct {
        const char* what;
        const char* take;
        std::vector<float> keys;
        std::optional<std::string> nameRead;
        const char* otherTake; // moves beside it when given
        std::vector<std::string> said;
    } cases[] = {
        {"another name", "walk", {0.0f, 1.0f}, "skeleton", nullptr,
         {"not written: the take's name \"walk\" (.bvh holds one skeleton and its motion)"}},
        {"the reader's name", "walk", {0.0f, 1.0f}, "walk", nullptr, {}},
        {"a take that does not move", "walk", {1.0f, 1.0f}, "skeleton", nullptr, {}},
        {"a format that keeps the name", "walk", {0.0f, 1.0f}, std::nullopt, nullptr, {}},
        {"no name", "", {0.0f, 1.0f}, "skeleton", nullptr, {}},
        {"quotes and a control byte", "walk \"1\"\x01", {0.0f, 1.0f}, "skeleton", nullptr,
         {"not written: the take's name \"walk \\x221\\x22\\x01\" (.bvh holds one skeleton and its motion)"}},
        {"another take beside it", "walk", {0.0f, 1.0f}, "walk", "run\x01",
         {"wrote take \"walk\"; left out \"run\\x01\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene = ZevScene::Create(manager, "scene");
        ZevNode* joint = NodeOf("joint", nullptr);
        Key(*joint, Take(c.take), c.keys);
        if (c.otherTake)
            Key(*joint, Take(c.otherTake), {0.0f, 2.0f});
        ZevWrittenContent motion;
        motion.holds = "one skeleton and its motion";
        motion.holdsMotion = true;
        motion.take = scene->GetSrcObject<ZevAnimStack>(0);
        motion.takeNameRead = c.nameRead;
        EXPECT_EQ(ZevWordLeftOut(*scene, motion, "bvh"), c.said);
    }
}

TEST_F(WriteLeftOutTest, WrittenMeshesLoseTheirMaterialNamesTexturesAndSmoothingGroupsCounted)
{
    // Two meshes share "blue"; each texture is counted once however many
    // materials or layers hold it.
    ZevNode* boat = MeshOf("boat", {0, 3});
    ZevSurfacePhong* red = MaterialOn(*boat, "red");
    ZevSurfacePhong* blue = MaterialOn(*boat, "blue");
    ZevFileTexture* paint = TextureOn(*red, ZevSurfaceMaterial::sDiffuse, "paint.png");
    ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, "layers");
    ZevFileTexture* dents = ZevFileTexture::Create(scene, "dents");
    dents->SetFileName("dents.png");
    layered->GetRootProperty().ConnectSrcObject(dents);
    layered->GetRootProperty().ConnectSrcObject(paint);
    blue->FindProperty(ZevSurfaceMaterial::sBump).ConnectSrcObject(layered);
    // A bare texture is a reader's stand-in for "no texture".
    blue->FindProperty(ZevSurfaceMaterial::sSpecular).ConnectSrcObject(ZevTexture::Create(scene, "_empty_"));
    ZevNode* raft = MeshOf("raft", {0, 0});
    raft->AddMaterial(blue);
    // Stand-ins the toolkit names: after the node, and the DXF reader's.
    MaterialOn(*raft, "raftMat");
    MaterialOn(*raft, "Material3");
    ZevNode* lamp = NodeOf("lamp", ZevLight::Create(scene, ""));
    MaterialOn(*lamp, "glass");

    ZevWrittenContent drawing = ZevMeshesOnlyContent();
    drawing.dropsMaterialNames = true;
    drawing.dropsTexture = [](const ZevTexture&) { return true; };
    EXPECT_EQ(ZevWordLeftOut(*scene, drawing, "dxf"),
              std::vector<std::string>{"not written: 1 light, 2 material names, 2 textures, the smoothing groups of 1 "
                                       "mesh (.dxf holds meshes only)"});

    // A format that writes the diffuse textures names only the others.
    ZevWrittenContent diffuseOnly = ZevMeshesOnlyContent();
    diffuseOnly.dropsTexture = [paint](const ZevTexture& texture) { return &texture != paint; };
    EXPECT_EQ(ZevWordLeftOut(*scene, diffuseOnly, "obj"),
              std::vector<std::string>{"not written: 1 light, 1 texture, the smoothing groups of 1 mesh (.obj holds "
                                       "meshes only)"});

    ZevWrittenContent everything;
    everything.writesNode = [](const ZevNode&) { return true; };
    EXPECT_TRUE(ZevWordLeftOut(*scene, everything, "zev").empty());
}

TEST_F(WriteLeftOutTest, MeshesWithoutMaterialsOrSmoothingGroupsLoseNothing)
{
    MeshOf("plain", {});
    MeshOf("flat", {0, 0, 0});
    ZevWrittenContent drawing = ZevMeshesOnlyContent();
    drawing.dropsMaterialNames = true;
    drawing.dropsTexture = [](const ZevTexture&) { return true; };
    EXPECT_TRUE(ZevWordLeftOut(*scene, drawing, "dxf").empty());
}

TEST_F(WriteLeftOutTest, OnlyNormalsTheShapeDoesNotGiveAreCounted)
{
    ZevWrittenContent drawing = ZevMeshesOnlyContent();
    drawing.dropsNormals = true;
    const std::vector<std::string> lost{"not written: the normals of 1 mesh (.dxf holds meshes only)"};
    ZevMesh* mesh = Roof("roof");
    EXPECT_TRUE(ZevWordLeftOut(*scene, drawing, "dxf").empty());

    // Flat, or shared by each control point, as readers compute them; also
    // as a text file keeps them, to six decimals.
    for (bool byControlPoint : {false, true}) {
        SCOPED_TRACE(byControlPoint);
        mesh->GenerateNormals(true, byControlPoint, false);
        EXPECT_TRUE(ZevWordLeftOut(*scene, drawing, "dxf").empty());
        auto& normals = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
        ZevVector4 rounded = normals.GetAt(0);
        rounded[0] += 4e-7;
        normals.SetAt(0, rounded);
        EXPECT_TRUE(ZevWordLeftOut(*scene, drawing, "dxf").empty());
        EXPECT_TRUE(ZevWordLeftOut(*scene, ZevMeshesOnlyContent(), "obj").empty());
    }

    // A normal leaning away from both is the mesh's own.
    auto& normals = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
    normals.SetAt(2, ZevVector4(0, 0.6, 0.8));
    EXPECT_EQ(ZevWordLeftOut(*scene, drawing, "dxf"), lost);

    // Flat at one polygon and shared at the other, as smoothing groups
    // would make them: no reader gets them from the shape alone.
    mesh->GenerateNormals(true, false, false);
    ZevArray<ZevMesh::NormalAccumulator> shared;
    mesh->ComputeControlPointNormalSums(shared, false);
    for (int k = 0; k < 3; ++k) {
        ZevVector4 sum = shared[mesh->GetPolygonVertex(0, k)].sum;
        sum.Normalize();
        normals.SetAt(k, sum);
    }
    EXPECT_EQ(ZevWordLeftOut(*scene, drawing, "dxf"), lost);

    // Zero normals say nothing.
    for (int i = 0; i < normals.GetCount(); ++i)
        normals.SetAt(i, ZevVector4(0, 0, 0, 0));
    EXPECT_TRUE(ZevWordLeftOut(*scene, drawing, "dxf").empty());
}

TEST_F(WriteLeftOutTest, UVSetsAndVertexColoursAreCountedByMeshWhereTheFileDropsThem)
{
    ZevWrittenContent drawing = ZevMeshesOnlyContent();
    drawing.uvSetsHeld = ZevWrittenContent::UVSets::kNone;
    ZevWrittenContent oneSet = ZevMeshesOnlyContent();
    oneSet.uvSetsHeld = ZevWrittenContent::UVSets::kFirst;
    ZevWrittenContent everything;
    everything.writesNode = [](const ZevNode&) { return true; };

    // Only zeros: a reader's stand-in for no coordinates.
    ZevMesh* blank = Roof("blank");
    UVsOn(*blank, 0, {ZevVector2(0, 0), ZevVector2(0, 0), ZevVector2(0, 0), ZevVector2(0, 0)});
    // A second set that copies the first loses nothing beside it.
    ZevMesh* copied = Roof("copied");
    const std::vector<ZevVector2> mapped{ZevVector2(0, 0), ZevVector2(1, 0), ZevVector2(0, 1), ZevVector2(1, 1)};
    UVsOn(*copied, 0, mapped);
    UVsOn(*copied, 1, mapped);
    EXPECT_EQ(ZevWordLeftOut(*scene, drawing, "dxf"),
              std::vector<std::string>{"not written: the UVs of 1 mesh (.dxf holds meshes only)"});
    EXPECT_TRUE(ZevWordLeftOut(*scene, oneSet, "obj").empty());

    ZevMesh* second = Roof("second");
    UVsOn(*second, 0, mapped);
    UVsOn(*second, 1, {ZevVector2(0.5, 0.5), ZevVector2(1, 0.5), ZevVector2(0.5, 1), ZevVector2(1, 1)});
    ZevLayerElementVertexColor* colours = ZevLayerElementVertexColor::Create(second, "");
    colours->SetMappingMode(ZevLayerElement::ByControlPoint);
    for (int k = 0; k < 4; ++k)
        colours->GetDirectArray().Add(ZevColor(1, 0, 0, 1));
    second->GetLayer(0)->SetVertexColors(colours);
    EXPECT_EQ(ZevWordLeftOut(*scene, drawing, "dxf"),
              std::vector<std::string>{
                  "not written: the UVs of 2 meshes, the vertex colours of 1 mesh (.dxf holds meshes only)"});
    EXPECT_EQ(ZevWordLeftOut(*scene, oneSet, "obj"),
              std::vector<std::string>{
                  "not written: the extra UV sets of 1 mesh, the vertex colours of 1 mesh (.obj holds meshes only)"});
    EXPECT_TRUE(ZevWordLeftOut(*scene, everything, "zev").empty());
}

TEST_F(WriteLeftOutTest, MaterialsNoPolygonUsesAreCountedOnceAndNotAgainByName)
{
    ZevNode* boat = MeshOf("boat", {});
    ZevSurfacePhong* red = MaterialOn(*boat, "red");
    ZevSurfacePhong* blue = MaterialOn(*boat, "blue");
    ZevNode* raft = MeshOf("raft", {});
    raft->AddMaterial(blue);
    raft->AddMaterial(red);

    ZevWrittenContent drawing = ZevMeshesOnlyContent();
    drawing.dropsMaterialNames = true;
    drawing.dropsMaterial = [blue](const ZevSurfaceMaterial& material) { return &material == blue; };
    EXPECT_EQ(ZevWordLeftOut(*scene, drawing, "dxf"),
              std::vector<std::string>{
                  "not written: 1 material no polygon uses, 1 material name (.dxf holds meshes only)"});
    ZevWrittenContent objects = ZevMeshesOnlyContent();
    objects.dropsMaterial = [](const ZevSurfaceMaterial&) { return true; };
    EXPECT_EQ(ZevWordLeftOut(*scene, objects, "obj"),
              std::vector<std::string>{"not written: 2 materials no polygon uses (.obj holds meshes only)"});
}

} // namespace
