/*
 * Builds small scenes, writes each to a scratch file, reads that file into a second scene and
 * compares the two. A test fills `scene`, calls RoundTrip, and then looks up nodes by name in
 * `copy`; the pointers it kept from the first scene give the expected values. Several tests also
 * look at the written scene afterwards, because the writer must leave names, materials, curves and
 * channel values as they were. The tests that write more than one source swap the `scene` and
 * `copy` pointers around RoundTrip, so both pointers are state that has to be put back in order.
 */
#include "zev5_writer_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/zev5/zev5_reader.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_marker.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_take_info.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Each round trip runs on the binary form (1) and the ASCII form (0).
class Zev5WriterRoundTripTest : public Zev5WriterTest, public ::testing::WithParamInterface<int> {
protected:
    // The base set-up has to run first, since the manager that creates the settings and the scene
    // below comes from the base class.
    void SetUp() override
    {
        Zev5WriterTest::SetUp();
        // The read side gets a settings object of its own, so options a test switches on for
        // writing have no bearing on how the file is read back.
        readSettings = ZevIOSettings::Create(manager, "read");
        ZevAddCommonIOSettings(*readSettings, true);
        ZevDeclareZevImportOptions(*readSettings);
        copy = ZevScene::Create(manager, "copy");
    }

    // Writes the scene and reads the file back into the copy.
    void RoundTrip()
    {
        // An ASSERT in this helper returns from the helper alone and the calling test carries on,
        // so callers must check what they look up before using it. The helper does not empty
        // `copy` either: a test that calls it twice has to clear `copy` or point it at a new scene
        // first. A second call in one test writes to the same path as the first.
        const std::string path = dir.File(GetParam() ? "binary.zev" : "ascii.zev");
        ASSERT_TRUE(WriteFile(path, GetParam())) << lastStatus.GetErrorText();
        ZevStatus readStatus;
        Zev5SceneReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(readSettings);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << readStatus.GetErrorText();
        // As the importer does: the take list comes with the read options.
        ASSERT_TRUE(reader.GetReadOptions(true)) << readStatus.GetErrorText();
        // Reading fills the scene `copy` points at when the call is made, which lets a test
        // redirect the result by changing the pointer beforehand.
        ASSERT_TRUE(reader.Read(copy)) << readStatus.GetErrorText();
        reader.FileClose();
    }

    // The lookup goes by name alone, so it cannot tell two nodes of one name apart; the test with
    // two nodes called "leg" reaches them through their parents instead.
    ZevNode* CopyNode(const char* name) const { return copy->FindNodeByName(name); }

    // The tests count on the exact shape of this mesh: a triangle and a quad, so 3 + 4 = 7 polygon
    // corners, over 5 control points with point i at (i, 2i, 0.5). They also use its layer 0 and
    // its UV set called "map". Changing the helper's mesh means changing those numbers here.
    ZevMesh* TriangleAndQuad(ZevNode* node) { return Zev5WriterTriangleAndQuad(*scene, *node); }

    // Creates a stack with a single layer already connected. The animation helpers and tests fetch
    // layer 0 of a stack without checking it, so a stack made without this step would not do for
    // them.
    ZevAnimStack* Take(const char* name)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        stack->ConnectMember(ZevAnimLayer::Create(scene, "base"));
        return stack;
    }

    // Holds the written files and any pictures a test creates, so that paths are separate from the
    // fixtures in the source tree.
    ScratchDir dir;
    ZevIOSettings* readSettings = nullptr;
    // The scene that RoundTrip reads into. It starts empty and is replaced or cleared by the tests
    // that make more than one pass.
    ZevScene* copy = nullptr;
};

// Compares the flat corner list and the points separately, so a failure shows whether the
// connectivity or the positions were lost.
TEST_P(Zev5WriterRoundTripTest, MeshComesBackWithItsPolygonsAndPoints)
{
    ZevMesh* mesh = TriangleAndQuad(SceneNode("tri"));
    RoundTrip();
    ZevNode* node = CopyNode("tri");
    ASSERT_NE(node, nullptr);
    ZevMesh* read = node->GetMesh();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetPolygonCount(), 2);
    ASSERT_EQ(read->GetPolygonVertexCount(), 7);
    // The corner list runs through the triangle first and then the quad: entries 0 to 2 belong to
    // polygon 0 and entries 3 to 6 to polygon 1. The order matters, as the same indices in another
    // order would describe other polygons.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(read->GetPolygonVertices()[i], mesh->GetPolygonVertices()[i]) << i;
    ASSERT_EQ(read->GetControlPointsCount(), 5);
    // Point 3, for example, is expected at (3, 6, 0.5); the three coordinates follow different
    // rules, so swapped axes would be noticed.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Zev5WriterSameXYZ(read->GetControlPointAt(i), i, i * 2, 0.5)) << i;
}

// Normals in every layout the scene keeps come back as the same normal at
// each polygon corner: the file holds one per control point or one per
// corner, so indexed, per-polygon and shared normals are written out as
// the corners see them.
TEST_P(Zev5WriterRoundTripTest, NormalsOfEveryLayoutComeBackAtEachCorner)
{
    using LE = ZevLayerElement;
    // One way of storing normals. The `what` text is both the trace message and the name of the
    // node, so it must be unique within the table. The index list stays empty for direct layouts,
    // and otherwise its entries must be below directCount.
    struct Layout {
        const char* what;
        LE::EMappingMode mapping;
        LE::EReferenceMode reference;
        int directCount;
        std::vector<int> indices;
    };
    // The counts follow from the mesh: 7 entries for a layout by corner, 5 by control point, 2 by
    // polygon and 1 for all. For the indexed layouts it is the index list that has this length,
    // while the direct array may be shorter, such as 3 normals shared by 7 corners.
    const Layout layouts[] = {
        {"by corner through an index", LE::ByPolygonVertex, LE::IndexToDirect, 3, {0, 1, 2, 1, 2, 0, 1}},
        {"by corner, direct", LE::ByPolygonVertex, LE::Direct, 7, {}},
        {"by control point through an index", LE::ByControlPoint, LE::IndexToDirect, 2, {1, 0, 1, 0, 1}},
        {"by control point, direct", LE::ByControlPoint, LE::Direct, 5, {}},
        {"by polygon", LE::ByPolygon, LE::Direct, 2, {}},
        {"one for all", LE::AllSame, LE::Direct, 1, {}},
    };
    // One node per layout, all in one file.
    std::vector<ZevMesh*> written;
    for (const Layout& layout : layouts) {
        ZevMesh* mesh = TriangleAndQuad(SceneNode(layout.what));
        ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "normals");
        normals->SetMappingMode(layout.mapping);
        normals->SetReferenceMode(layout.reference);
        // Direct entry 0 points along X, entry 1 along Y and any later one along Z. In the first
        // layout, corner 3 has index 1, so the first corner of the quad gets (0, 1, 0).
        for (int i = 0; i < layout.directCount; ++i)
            normals->GetDirectArray().Add(ZevVector4(i == 0 ? 1 : 0, i == 1 ? 1 : 0, i >= 2 ? 1 : 0, 0));
        for (int index : layout.indices)
            normals->GetIndexArray().Add(index);
        mesh->GetLayer(0)->SetNormals(normals);
        written.push_back(mesh);
    }
    RoundTrip();
    // `written` was filled in the order of the table, so position i stands for the same layout in
    // both.
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(layouts[i].what);
        ZevNode* node = CopyNode(layouts[i].what);
        ASSERT_NE(node, nullptr);
        ZevMesh* read = node->GetMesh();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetPolygonVertexCount(), 7);
        for (int p = 0; p < 2; ++p) {
            for (int k = 0; k < written[i]->GetPolygonSize(p); ++k) {
                // The mesh's corner query leaves one-for-all normals out.
                ZevVector4 before(1, 0, 0, 0), back;
                // For the one-for-all layout `before` keeps its starting value (1, 0, 0), which is
                // the single direct normal the loop above added for i == 0.
                if (layouts[i].mapping != LE::AllSame) {
                    ASSERT_TRUE(written[i]->GetPolygonVertexNormal(p, k, before));
                }
                // The result is kept so that the comparison below is skipped when there is no
                // normal, and a missing normal is not judged by the unset vector in `back`. These
                // checks do not stop the test, so one run lists all the corners that differ.
                const bool found = read->GetPolygonVertexNormal(p, k, back);
                EXPECT_TRUE(found) << "polygon " << p << " corner " << k;
                EXPECT_TRUE(found &&Zev5WriterSameXYZ(back, before[0], before[1], before[2]))
                    << "polygon " << p << " corner " << k << ": " << back[0] << " " << back[1] << " " << back[2];
            }
        }
    }
}

// The file links a model to its children by name: two nodes of one name
// under different parents (a 3DS hierarchy's instances) are written under
// names of their own, so each parent gets its child back, and the scene
// written keeps its names.
TEST_P(Zev5WriterRoundTripTest, NodesOfOneNameKeepTheirParents)
{
    ZevNode* left = SceneNode("left");
    ZevNode* right = SceneNode("right");
    // The two children share a name, so their X translation, 1 under "left" and 2 under "right",
    // is what shows which parent each one came back to.
    SceneNode("leg", left)->LclTranslation.Set(ZevDouble3(1, 0, 0));
    SceneNode("leg", right)->LclTranslation.Set(ZevDouble3(2, 0, 0));
    RoundTrip();
    // These two checks look at the source scene: whatever names the writer used in the file, both
    // children must be called "leg" again once it is done.
    EXPECT_STREQ(left->GetChild(0)->GetName(), "leg");
    EXPECT_STREQ(right->GetChild(0)->GetName(), "leg");
    for (const auto& [parent, x] : {std::pair<const char*, double>{"left", 1}, {"right", 2}}) {
        SCOPED_TRACE(parent);
        ZevNode* read = CopyNode(parent);
        ASSERT_NE(read, nullptr);
        // A count of exactly 1 rules out both children ending up under one parent, which the
        // translation of child 0 alone could miss.
        ASSERT_EQ(read->GetChildCount(), 1);
        const ZevDouble3 t = read->GetChild(0)->LclTranslation.Get();
        EXPECT_TRUE(Zev5WriterSameXYZ(t, x, 0, 0)) << t[0] << " " << t[1] << " " << t[2];
    }
}

// A texture the scene connects to a material, as the OBJ, 3DS and COLLADA
// readers do, is written as the model's texture with the mesh's UVs, as
// the other writers hand such textures to their layers; the scene keeps
// the texture on its material.
TEST_P(Zev5WriterRoundTripTest, TextureOfAMaterialComesBackWithItsUVs)
{
    ZevNode* node = SceneNode("box");
    ZevMesh* mesh = TriangleAndQuad(node);
    auto* material = ZevSurfacePhong::Create(scene, "wood");
    node->AddMaterial(material);
    // The mesh has one material for all its polygons, and the single index 0 added next picks the
    // node's first material, the one that carries the texture.
    mesh->InitMaterialIndices(ZevLayerElement::AllSame);
    mesh->GetLayer(0)->GetMaterials()->GetIndexArray().Add(0);
    // The picture really exists when the scene is written. The temporary stream below is destroyed
    // at the end of its statement, which flushes and closes the file before RoundTrip starts.
    const std::string picture = dir.File("wood.jpg");
    { std::ofstream(picture) << "jpg"; }
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "grain");
    texture->SetFileName(picture.c_str());
    material->Diffuse.ConnectSrcObject(texture);

    RoundTrip();
    // The node's material holds its texture again (the other writers give
    // it back the same way, a material of the same settings).
    ASSERT_EQ(node->GetMaterialCount(), 1);
    // The material found on the node is judged by its texture and not by comparing it with
    // `material`, because a replacement object with the same settings is accepted here.
    auto* after = dynamic_cast<ZevSurfaceLambert*>(node->GetMaterial(0));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Diffuse.GetSrcObject(), texture);
    // The mesh must not be left with a layer of diffuse textures, since the scene had the texture
    // on its material and nowhere else.
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(ZevLayerElement::TextureDiffuse), nullptr);

    ZevNode* read = CopyNode("box");
    ASSERT_NE(read, nullptr);
    ZevMesh* readMesh = read->GetMesh();
    ASSERT_NE(readMesh, nullptr);
    bool found = false;
    // The search covers all textures of the copy and matches the full path, so it depends neither
    // on the texture's name nor on its position. Textures of another kind give a null cast and are
    // passed over.
    for (int i = 0; i < copy->GetTextureCount(); ++i) {
        auto* file = dynamic_cast<ZevFileTexture*>(copy->GetTexture(i));
        found = found || (file && std::string(file->GetFileName()) == picture);
    }
    EXPECT_TRUE(found) << "no texture of " << picture << " among " << copy->GetTextureCount();
    ASSERT_NE(readMesh->GetLayer(0), nullptr);
    ZevLayerElementUV* uvs = readMesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uvs, nullptr);
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
            ZevVector2 before, back;
            bool unmapped = false;
            // The source is asked for its UV set "map", while the copy is asked under whatever
            // name its first set has. The values at each corner must agree; the name of the set is
            // not part of this check.
            ASSERT_TRUE(mesh->GetPolygonVertexUV(p, k, "map", before, unmapped));
            ASSERT_TRUE(readMesh->GetPolygonVertexUV(p, k, uvs->GetName(), back, unmapped))
                << "polygon " << p << " corner " << k;
            EXPECT_EQ(back[0], before[0]) << "polygon " << p << " corner " << k;
            EXPECT_EQ(back[1], before[1]) << "polygon " << p << " corner " << k;
        }
    }
}

// One property with an unusual value is enough for each attribute: a position of (1, 2, 3) for the
// camera and an intensity of 42 for the light show that the values came from the file.
TEST_P(Zev5WriterRoundTripTest, CameraAndLightComeBack)
{
    ZevNode* cameraNode = SceneNode("cam");
    ZevCamera* camera = ZevCamera::Create(scene, "cam");
    camera->Position.Set(ZevDouble3(1, 2, 3));
    cameraNode->SetNodeAttribute(camera);
    ZevNode* lightNode = SceneNode("lamp");
    ZevLight* light = ZevLight::Create(scene, "lamp");
    light->Intensity.Set(42.0);
    lightNode->SetNodeAttribute(light);

    RoundTrip();
    ZevNode* readCamera = CopyNode("cam");
    ASSERT_NE(readCamera, nullptr);
    ASSERT_NE(readCamera->GetNodeAttribute(), nullptr);
    EXPECT_EQ(readCamera->GetNodeAttribute()->GetAttributeType(), ZevNodeAttribute::eCamera);
    EXPECT_TRUE(Zev5WriterSameXYZ(static_cast<ZevCamera*>(readCamera->GetNodeAttribute())->Position.Get(), 1, 2, 3));
    ZevNode* readLight = CopyNode("lamp");
    ASSERT_NE(readLight, nullptr);
    ASSERT_NE(readLight->GetNodeAttribute(), nullptr);
    // The attribute type is asserted before the static_cast below, which does no checking of its
    // own.
    ASSERT_EQ(readLight->GetNodeAttribute()->GetAttributeType(), ZevNodeAttribute::eLight);
    EXPECT_DOUBLE_EQ(static_cast<ZevLight*>(readLight->GetNodeAttribute())->Intensity.Get(), 42.0);
}

// Each name holds a character that can have a meaning in the file: quotes and newlines in quoted
// text, a backslash as an escape, and a colon because object names are written with a prefix such
// as "Model::".
TEST_P(Zev5WriterRoundTripTest, NamesWithQuotesNewlinesAndColonsComeBackUnchanged)
{
    const char* const names[] = {"say \"hi\"", "two\nlines", "ns:part", "back\\slash"};
    for (const char* name : names)
        SceneNode(name);
    RoundTrip();
    for (const char* name : names)
        EXPECT_NE(CopyNode(name), nullptr) << name;
    // The count shows that no name was split into two nodes and that no extra node was added
    // beside the four.
    EXPECT_EQ(copy->GetRootNode()->GetChildCount(), 4);
}

// What the reader keeps of a scene: the node tree with attribute kinds,
// and each mesh's points and polygons.
std::string Zev5WriterSceneOutline(ZevNode& node, int depth = 0)
{
    // Builds one line per node, indented by two spaces for each level, and then appends the
    // children's lines in order, so two outlines are equal when the trees match in order as well
    // as content. std::to_string prints six decimals, as in "(1.000000,2.000000,0.500000)", so
    // smaller differences in a point do not show.
    std::string out(static_cast<size_t>(depth) * 2, ' ');
    out += node.GetName();
    if (const ZevNodeAttribute* attribute = node.GetNodeAttribute())
        out += " attribute " + std::to_string(attribute->GetAttributeType());
    if (ZevMesh* mesh = node.GetMesh()) {
        for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
            const ZevVector4 point = mesh->GetControlPointAt(i);
            out += " (" + std::to_string(point[0]) + "," + std::to_string(point[1]) + "," + std::to_string(point[2]) + ")";
        }
        // The flat index list is followed by the polygon sizes, because the indices alone do not
        // tell where a polygon ends. A triangle and a quad add seven indices and then " |3 |4".
        for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i)
            out += " " + std::to_string(mesh->GetPolygonVertices()[i]);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            out += " |" + std::to_string(mesh->GetPolygonSize(p));
    }
    out += "\n";
    for (int i = 0; i < node.GetChildCount(); ++i)
        out += Zev5WriterSceneOutline(*node.GetChild(i), depth + 1);
    return out;
}

TEST_P(Zev5WriterRoundTripTest, ReaderFixturesWrittenAndReadAgainGiveTheSameScene)
{
    // The fixtures are found from the source directory given at compile time, so the test does not
    // depend on the folder it is started from.
    const std::string corpus = std::string(TEST_SOURCE_DIR) + "/../../../../fuzz/corpus/zev5_reader/";
    for (const char* fixture : {"legacy_binary.zev", "legacy_ascii.zev", "objects_binary.zev", "objects_ascii.zev"}) {
        SCOPED_TRACE(fixture);
        ZevStatus readStatus;
        ZevScene* first = ZevScene::Create(manager, "first");
        {
            // The reader lives in a block of its own and is closed and destroyed before RoundTrip
            // opens another. This read leaves out the call to GetReadOptions that RoundTrip makes
            // for the take list; the outline compares no animation.
            Zev5SceneReader reader(*manager, nullptr, 0, readStatus);
            reader.SetIOSettings(readSettings);
            ASSERT_TRUE(reader.FileOpen((corpus + fixture).c_str())) << readStatus.GetErrorText();
            ASSERT_TRUE(reader.Read(first)) << readStatus.GetErrorText();
            reader.FileClose();
        }
        // Without this check a fixture that read as an empty scene would pass, as two empty
        // outlines are equal.
        ASSERT_GT(first->GetRootNode()->GetChildCount(), 0);
        // RoundTrip writes the scene that `scene` points at, so the fixture's scene takes its
        // place for the call. The swap back afterwards is needed before the destroy at the end of
        // the loop, which would otherwise hit the scene owned by the test set-up.
        std::swap(scene, first);
        // The loop reuses one target, so nodes of the fixture before must be gone or they would
        // show up in the outline.
        copy->Clear();
        RoundTrip();
        std::swap(scene, first);
        EXPECT_EQ(Zev5WriterSceneOutline(*copy->GetRootNode()), Zev5WriterSceneOutline(*first->GetRootNode()));
        readStatus.Clear();
        first->DestroyWithContent();
    }
}

// The nodes of the copy are other objects than those of the source, so entries are matched by
// position and compared by node name. The two matrices differ, which makes exchanged entries
// visible.
TEST_P(Zev5WriterRoundTripTest, PoseComesBackWithItsNodesAndMatrices)
{
    ZevNode* hip = SceneNode("hip");
    ZevNode* knee = SceneNode("knee", hip);
    ZevPose* pose = ZevPose::Create(scene, "bind");
    pose->SetIsBindPose(true);
    pose->Add(hip, ZevMatrix(ZevVector4(1, 2, 3), ZevVector4(0, 90, 0), ZevVector4(1, 1, 1)));
    pose->Add(knee, ZevMatrix(ZevVector4(0, -4, 0), ZevVector4(), ZevVector4(2, 2, 2)), true);
    RoundTrip();
    ASSERT_EQ(copy->GetPoseCount(), 1);
    ZevPose* read = copy->GetPose(0);
    EXPECT_TRUE(read->IsBindPose());
    ASSERT_EQ(read->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(read->GetNode(i), nullptr);
        EXPECT_STREQ(read->GetNode(i)->GetName(), pose->GetNode(i)->GetName());
        // All sixteen elements are compared, with a small tolerance that leaves room for rounding
        // in the elements of the rotated matrix.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(read->GetMatrix(i).Get(row, column), pose->GetMatrix(i).Get(row, column), 1e-9)
                    << i << " " << row << " " << column;
    }
}

TEST_P(Zev5WriterRoundTripTest, UserPropertyComesBackWithItsLabelValueAndLimits)
{
    ZevNode* node = SceneNode("holder");
    // The name contains a space and parentheses and the label is a different word, so a reader
    // that cut the name short or mixed the two up would fail the checks below.
    ZevProperty speed =
        ZevProperty::Create(node, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Speed (Number)", "fast", true);
    speed.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
    speed.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    // The value lies strictly between the limits, 0 < 3.5 < 10, and all three have exact binary
    // forms, so they can be compared without a tolerance even after the ASCII form.
    speed.Set(3.5);
    speed.SetMinLimit(0.0);
    speed.SetMaxLimit(10.0);
    RoundTrip();
    ZevNode* read = CopyNode("holder");
    ASSERT_NE(read, nullptr);
    ZevProperty back = read->FindProperty("Speed (Number)", true);
    ASSERT_TRUE(back.IsValid());
    EXPECT_TRUE(back.GetFlag(ZevPropertyFlags::kUserDefined));
    EXPECT_STREQ(back.GetLabel(false).Buffer(), "fast");
    EXPECT_EQ(back.Get<double>(), 3.5);
    EXPECT_EQ(back.GetMinLimit(), 0.0);
    EXPECT_EQ(back.GetMaxLimit(), 10.0);
}

TEST_P(Zev5WriterRoundTripTest, MarkerAndControlSetComeBack)
{
    ZevNode* hips = SceneNode("hips");
    ZevNode* markerNode = SceneNode("dot");
    ZevMarker* marker = ZevMarker::Create(scene, "dot");
    marker->SetType(ZevMarker::eOptical);
    marker->Look.Set(2);
    marker->Size.Set(7.5);
    markerNode->SetNodeAttribute(marker);
    // CreateCharacter gives back an index, not a pointer, and GetCharacter turns that index into
    // the object.
    ZevCharacter* character = scene->GetCharacter(scene->CreateCharacter("hero"));
    ZevCharacterLink reference;
    reference.node = hips;
    // The character and its control set each hold a link for the same node id, and both point at
    // "hips". The checks after the round trip follow the control set's link.
    ASSERT_TRUE(character->SetCharacterLink(ZevCharacter::kReferenceNodeId, reference, true));
    ZevControlSet* controls = character->GetControlSet();
    ASSERT_NE(controls, nullptr);
    controls->SetType(1);
    controls->SetLockXForm(true);
    ZevControlSetLink hipsControl;
    hipsControl.node = hips;
    ASSERT_TRUE(controls->SetControlSetLink(ZevCharacter::kReferenceNodeId, hipsControl));

    RoundTrip();
    ZevNode* readDot = CopyNode("dot");
    ASSERT_NE(readDot, nullptr);
    ZevMarker* readMarker = readDot->GetMarker();
    ASSERT_NE(readMarker, nullptr);
    EXPECT_EQ(readMarker->GetType(), ZevMarker::eOptical);
    EXPECT_EQ(readMarker->Look.Get(), 2);
    EXPECT_EQ(readMarker->Size.Get(), 7.5);
    ASSERT_EQ(copy->GetCharacterCount(), 1);
    ZevControlSet* readControls = copy->GetCharacter(0)->GetControlSet();
    ASSERT_NE(readControls, nullptr);
    EXPECT_EQ(readControls->GetType(), 1);
    EXPECT_TRUE(readControls->GetLockXForm());
    ZevControlSetLink readLink;
    ASSERT_TRUE(readControls->GetControlSetLink(ZevCharacter::kReferenceNodeId, &readLink));
    // The link has to lead to the "hips" node of the copy; a pointer into the source scene or a
    // null one would not be equal.
    EXPECT_EQ(readLink.node, CopyNode("hips"));
}

// Keys (second, value) on the channel's "DeformPercent" in the stack's first layer.
ZevAnimCurve* Zev5WriterAnimateChannel(ZevBlendShapeChannel& channel, ZevAnimStack& stack,
                                       const std::vector<std::pair<int, float>>& keys)
{
    // Passing true asks for the curve node to be made when the property has none in this layer;
    // the reading helper below passes false so that looking for keys adds nothing to the scene.
    ZevAnimCurveNode* node = channel.DeformPercent.GetCurveNode(stack.GetSrcObject<ZevAnimLayer>(0), true);
    ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
    curve->KeyModifyBegin();
    // KeyAdd returns the index of the new key, which KeySetValue needs. Key times are in ticks, so
    // the pair {2, 20.0f} becomes a key at 2 * kTicksPerSecond with the value 20. The edits stay
    // between the begin and end calls.
    for (const auto& [second, value] : keys)
        curve->KeySetValue(curve->KeyAdd(ZevTime(second * ZevTime::kTicksPerSecond)), value);
    curve->KeyModifyEnd();
    return curve;
}

// (second, value) of every key of the channel's curve in the named take.
std::vector<std::pair<int64_t, float>> Zev5WriterChannelKeys(ZevScene& scene, const char* take,
                                                             ZevBlendShapeChannel& channel)
{
    // Stacks are found by name because the copy has stack objects of its own. A take that does not
    // exist, a missing curve node and a missing curve all give an empty list. Times come back as
    // raw ticks, so a key at second 1 reads as kTicksPerSecond.
    std::vector<std::pair<int64_t, float>> keys;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimStack>(); ++i) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (std::string(stack->GetName()) != take)
            continue;
        ZevAnimCurveNode* node = channel.DeformPercent.GetCurveNode(stack->GetSrcObject<ZevAnimLayer>(0), false);
        ZevAnimCurve* curve = node ? node->GetCurve(0u) : nullptr;
        for (int k = 0; curve && k < curve->KeyGetCount(); ++k)
            keys.emplace_back(curve->KeyGetTime(k).Get(), curve->KeyGetValue(k));
    }
    return keys;
}

// A take's channel holds a default value that the reader gives the
// property; a channel its curve drives may hold any value there (readers
// of other formats leave 0), so the node's own transform is what is
// written for it, and the node reads back as it was.
TEST_P(Zev5WriterRoundTripTest, TransformDrivenInATakeComesBackAsTheNodeHeldIt)
{
    ZevNode* bone = SceneNode("bone");
    bone->LclTranslation.Set(ZevDouble3(0, 0, -1));
    bone->LclRotation.Set(ZevDouble3(90, 0, 0));
    ZevAnimLayer* layer = Take("bend")->GetSrcObject<ZevAnimLayer>(0);
    // One animated component: the property, the index of the component within its three values,
    // and the key values at 0 and 1 second.
    struct Driven {
        ZevTypedProperty<ZevDouble3>* property;
        unsigned int channel;
        float first, second;
    };
    // The first key equals what the node holds, -1 for the Z translation and 90 for the X
    // rotation, and the second key moves away from it.
    for (const Driven& driven : {Driven{&bone->LclTranslation, 2u, -1.0f, -2.0f}, Driven{&bone->LclRotation, 0u, 90.0f, 45.0f}}) {
        // All channel values are set to 0 on purpose, against the node's own (0, 0, -1) and (90,
        // 0, 0). If the writer stored these zeros as defaults, the copy would come back without
        // its translation and rotation.
        ZevAnimCurveNode* node = driven.property->GetCurveNode(layer, true);
        for (unsigned int c = 0; c < node->GetChannelsCount(); ++c)
            node->SetChannelValue(static_cast<int>(c), 0.0);
        ZevAnimCurve* curve = node->CreateCurve(node->GetName(), driven.channel);
        curve->KeyModifyBegin();
        curve->KeySetValue(curve->KeyAdd(ZevTime(0)), driven.first);
        curve->KeySetValue(curve->KeyAdd(ZevTime(ZevTime::kTicksPerSecond)), driven.second);
        curve->KeyModifyEnd();
    }

    RoundTrip();
    // The write leaves the channels' own values as they were.
    EXPECT_EQ(bone->LclTranslation.GetCurveNode(layer, false)->GetChannelValue(2, 1.0f), 0.0f);
    ZevNode* read = CopyNode("bone");
    ASSERT_NE(read, nullptr);
    const ZevDouble3 t = read->LclTranslation.Get();
    const ZevDouble3 r = read->LclRotation.Get();
    EXPECT_TRUE(Zev5WriterSameXYZ(t, 0, 0, -1)) << t[0] << " " << t[1] << " " << t[2];
    EXPECT_NEAR(r[0], 90, 1e-4) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
}

TEST_P(Zev5WriterRoundTripTest, BlendShapeAnimatedInTwoTakesComesBackPerTake)
{
    ZevNode* node = SceneNode("face");
    ZevMesh* mesh = TriangleAndQuad(node);
    auto* blendShape = ZevBlendShape::Create(scene, "blend");
    mesh->AddDeformer(blendShape);
    auto* channel = ZevBlendShapeChannel::Create(scene, "");
    blendShape->AddBlendShapeChannel(channel);
    ZevShape* smile = ZevShape::Create(scene, "Smile");
    // The target shape holds a full set of five points. They equal the mesh's points except point
    // 3, which moves from (3, 6, 0.5) to (9, 9, 9).
    smile->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
        smile->SetControlPointAt(mesh->GetControlPointAt(i), i);
    smile->SetControlPointAt(ZevVector4(9, 9, 9, 1), 3);
    ASSERT_TRUE(channel->AddTargetShape(smile, 100.0));
    channel->DeformPercent.Set(0.0);
    ZevAnimStack* walkTake = Take("walk");
    // The takes have different key counts, 2 and 3, and different values, so keys that landed in
    // the wrong take or were merged would be seen.
    ZevAnimCurve* walk = Zev5WriterAnimateChannel(*channel, *walkTake, {{0, 0.0f}, {1, 75.0f}});
    Zev5WriterAnimateChannel(*channel, *Take("run"), {{0, 100.0f}, {2, 20.0f}, {3, 40.0f}});
    // The expected keys are read through the same helper that later reads the copy, so both sides
    // are in ticks and can be compared directly. The size checks keep two empty lists from passing
    // as equal.
    const auto walkKeys = Zev5WriterChannelKeys(*scene, "walk", *channel);
    const auto runKeys = Zev5WriterChannelKeys(*scene, "run", *channel);
    ASSERT_EQ(walkKeys.size(), 2u);
    ASSERT_EQ(runKeys.size(), 3u);

    RoundTrip();
    // The write leaves the scene as it was: its own curve, no channels kept.
    EXPECT_EQ(channel->DeformPercent.GetCurveNode(walkTake->GetSrcObject<ZevAnimLayer>(0), false)->GetCurve(0u), walk);
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("walk"), 0);
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("run"), 0);

    ZevNode* read = CopyNode("face");
    ASSERT_NE(read, nullptr);
    ZevGeometry* geometry = read->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetShapeCount(), 1);
    ZevShape* readSmile = geometry->GetShape(0, 0, 0);
    ASSERT_NE(readSmile, nullptr);
    EXPECT_STREQ(readSmile->GetName(), "Smile");
    ZevBlendShapeChannel* readChannel = readSmile->GetBlendShapeChannel();
    ASSERT_NE(readChannel, nullptr);
    EXPECT_EQ(Zev5WriterChannelKeys(*copy, "walk", *readChannel), walkKeys);
    EXPECT_EQ(Zev5WriterChannelKeys(*copy, "run", *readChannel), runKeys);

    // The scene read, written and read again keeps the animation.
    ZevScene* original = scene;
    // The result of the first pass becomes the source of the second, and a new scene receives it,
    // so the original plays no part in what is written.
    scene = copy;
    copy = ZevScene::Create(manager, "second");
    RoundTrip();
    // The set-up's own scene is put back at once. An ASSERT that fails within RoundTrip returns to
    // this point, so the pointer is restored in that case too.
    scene = original;
    ZevNode* again = CopyNode("face");
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetGeometry(), nullptr);
    ZevShape* againSmile = again->GetGeometry()->GetShape(0, 0, 0);
    ASSERT_NE(againSmile, nullptr);
    ASSERT_NE(againSmile->GetBlendShapeChannel(), nullptr);
    EXPECT_EQ(Zev5WriterChannelKeys(*copy, "walk", *againSmile->GetBlendShapeChannel()), walkKeys);
    EXPECT_EQ(Zev5WriterChannelKeys(*copy, "run", *againSmile->GetBlendShapeChannel()), runKeys);
}

// The test adds no camera names to the switcher. The copy must still list "A" and "B", in the
// order in which the cameras were created.
TEST_P(Zev5WriterRoundTripTest, CameraSwitcherComesBackWithItsCameras)
{
    for (const char* name : {"A", "B"})
        SceneNode(name)->SetNodeAttribute(ZevCamera::Create(scene, name));
    ZevNode* switcherNode = ZevNode::Create(scene, "Camera Switcher");
    ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "");
    switcherNode->SetNodeAttribute(switcher);
    switcher->SetDefaultCameraIndex(2);
    // The global camera settings must know the switcher, since the check after reading asks the
    // copy's settings for it and not a node.
    scene->GlobalCameraSettings().SetCameraSwitcher(switcher);

    RoundTrip();
    ZevCameraSwitcher* read = copy->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDefaultCameraIndex(), 2);
    ASSERT_EQ(read->GetCameraNameCount(), 2);
    EXPECT_STREQ(read->GetCameraName(0), "A");
    EXPECT_STREQ(read->GetCameraName(1), "B");
}

INSTANTIATE_TEST_SUITE_P(Forms, Zev5WriterRoundTripTest, ::testing::Values(1, 0));

} // namespace
