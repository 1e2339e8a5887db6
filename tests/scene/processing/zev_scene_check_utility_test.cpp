// The scene check: cycles in the node graph (any depth), layer elements
// against their mesh, polygon vertices, NURBS types, global settings,
// empty animation layers and key flags, each with its message text.

#include "tests/scene/model/scene_test_world.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_scene_check_utility.h"

#include <string>
#include <vector>

namespace {

using LE = ZevLayerElement;
using Check = ZevSceneCheckUtility;

// Runs the check on the inherited scene and keeps its two outputs, the status and the message
// texts, for the tests to compare.
class SceneCheckTest : public SceneTest {
protected:
    // A mesh with the given control-point count and one polygon per entry
    // of polygons, held by the given nodes.
    ZevMesh* CheckedMesh(const char* name, int controlPoints, const std::vector<std::vector<int>>& polygons,
                         const std::vector<ZevNode*>& holders = {})
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        // The indices given below are not checked against this count, which lets a test build a
        // polygon that points past the last control point.
        mesh->InitControlPoints(controlPoints);
        for (const std::vector<int>& polygon : polygons) {
            // One polygon is opened, filled and closed per entry; AddPolygon adds a single vertex
            // index to the open polygon.
            mesh->BeginPolygon();
            for (int vertex : polygon)
                mesh->AddPolygon(vertex);
            mesh->EndPolygon();
        }
        // The same mesh is attached to each holder, which is how the tests get a shared mesh. With
        // no holders it belongs to the scene alone.
        for (ZevNode* node : holders)
            node->AddNodeAttribute(mesh);
        return mesh;
    }

    void TearDown() override
    {
        // The status is a member and outlives this call, so the text it may hold is released
        // before the base class tears down.
        status.Clear();
        SceneTest::TearDown();
    }

    // Runs the check and keeps its messages; frees the detail strings.
    bool Run(int flags)
    {
        ZevArray<ZevString*> details;
        Check check(scene, &status, &details);
        // The result is kept while the details are copied and released. The status is not reset
        // here, so a test that expects success after a failed run has to clear it first.
        const bool valid = check.Validate(flags);
        messages.clear();
        for (ZevString* detail : details) {
            // The text is copied first because the next two lines destroy the string it comes
            // from.
            messages.emplace_back(detail->Buffer());
            // The caller owns the detail strings. They are ended by an explicit destructor call
            // and ZevFree, the library's own pair, and not by delete.
            detail->~ZevString();
            ZevFree(detail);
        }
        // Drops the pointers, which no longer point to live strings.
        details.Clear();
        return valid;
    }

    // Carries over from one Run to the next, unlike messages, which each Run replaces.
    ZevStatus status;
    std::vector<std::string> messages;
};

// Eight points, six quads: a cube's topology.
const std::vector<std::vector<int>> kCubeFaces = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                  {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

} // namespace

TEST_F(SceneCheckTest, CyclesAreLoopsThroughAnAncestorOnly)
{
    ZevNode* top = SceneNode("top");
    ZevNode* middle = SceneNode("middle", top);
    ZevNode* leaf = SceneNode("leaf", middle);
    EXPECT_TRUE(Run(Check::eCheckCycles));

    // A second parent is no cycle.
    SceneNode("other")->GetRootProperty().ConnectSrcObject(leaf);
    EXPECT_TRUE(Run(Check::eCheckCycles));
    EXPECT_EQ(status.GetCode(), ZevStatus::kSuccess);

    // Nodes out of the root's reach are not examined.
    ZevNode* loose = ZevNode::Create(scene, "loose");
    ZevNode* looseChild = ZevNode::Create(scene, "looseChild");
    // The two loose nodes are parents of each other, a true loop, but no path from the root leads
    // to it, so the check must still pass.
    loose->GetRootProperty().ConnectSrcObject(looseChild);
    looseChild->GetRootProperty().ConnectSrcObject(loose);
    EXPECT_TRUE(Run(Check::eCheckCycles));

    // Connecting a node as source makes it a child, so the path top, middle, leaf now leads back
    // to top. This differs from the second parent above, where leaf is reached twice but never
    // from below itself.
    leaf->GetRootProperty().ConnectSrcObject(top);
    EXPECT_FALSE(Run(Check::eCheckCycles));
    EXPECT_EQ(status.GetCode(), ZevStatus::kMalformedScene);
    EXPECT_STREQ(status.GetErrorText(), "Cycle(s) detected in the scene graph");
    EXPECT_TRUE(messages.empty()) << "the cycle text goes to the status only";
    // Both loops are opened again so that the teardown meets a graph without cycles.
    leaf->GetRootProperty().DisconnectSrcObject(top);
    looseChild->GetRootProperty().DisconnectSrcObject(loose);
}

// Without the block-tracking hooks: a hundred thousand nodes are slow to
// make under them.
TEST(SceneCheckDepthTest, AHundredThousandDeepChainIsWalkedWithoutRecursion)
{
    // A walk that called itself would need one stack frame per level, and this many could exhaust
    // the stack.
    constexpr int kDepth = 100000;
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* parent = scene->GetRootNode();
    ZevNode* first = nullptr;
    for (int i = 0; i < kDepth; ++i) {
        ZevNode* node = ZevNode::Create(scene, "n");
        parent->AddChild(node);
        // Remembers the topmost node of the chain, which is needed to close the loop later.
        first = first ? first : node;
        parent = node;
    }
    ZevStatus status;
    // No detail array is passed here; the status alone is enough for the cycle check.
    EXPECT_TRUE(Check(scene, &status).Validate(Check::eCheckCycles));
    // The last node gets the first as its child, so the loop runs through the whole chain and is
    // seen only at full depth.
    parent->GetRootProperty().ConnectSrcObject(first);
    EXPECT_FALSE(Check(scene, &status).Validate(Check::eCheckCycles));
    EXPECT_EQ(status.GetCode(), ZevStatus::kMalformedScene);
    // The loop is opened before the manager is destroyed by hand, as this test has no fixture to
    // do it.
    parent->GetRootProperty().DisconnectSrcObject(first);
    manager->Destroy();
}

TEST_F(SceneCheckTest, DirectNormalsShortOfTheExpectedCount)
{
    // The mesh has 8 control points and the normals are mapped by control point, so 8 are
    // expected. Seven are reported as too few, while an empty array is accepted without a message.
    struct Case {
        int normals;
        std::vector<std::string> expected;
    } cases[] = {
        {8, {}},
        {7, {"Mesh(Cube) [LayerElementNormal(0)]: Reference mode eDirect but normals DirectArray.Count (7) < "
             "expected count (8)"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        ZevMesh* mesh = CheckedMesh("Cube", 8, kCubeFaces, {SceneNode("cubeNode")});
        ZevLayerElementNormal* normals = mesh->CreateElementNormal();
        normals->SetMappingMode(LE::ByControlPoint);
        normals->SetReferenceMode(LE::Direct);
        for (int i = 0; i < c.normals; ++i)
            normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 1));
        // The case with 7 normals leaves an error code behind, which would otherwise fail the next
        // case.
        status.Clear();
        EXPECT_EQ(Run(Check::eCheckGeometry), c.expected.empty()) << c.normals;
        EXPECT_EQ(messages, c.expected) << c.normals;
        EXPECT_EQ(status.GetCode(), c.expected.empty() ? ZevStatus::kSuccess : ZevStatus::kMalformedScene);
        // The mesh goes before the next round, or its faulty normals would be reported again
        // there.
        mesh->Destroy();
    }
}

TEST_F(SceneCheckTest, SharedUnnamedMeshIsLabelledByItsFirstNode)
{
    // With 3 control points the valid indices are 0 to 2, so 5 is out of range. The mesh has no
    // name, so its label is the first holder's name with the number of holders, and three holders
    // still give one message.
    ZevMesh* mesh = CheckedMesh("", 3, {{0, 1, 5}}, {SceneNode("Box01"), SceneNode("Box02"), SceneNode("Box03")});
    EXPECT_FALSE(Run(Check::eCheckGeometry));
    ASSERT_EQ(messages.size(), 1u) << "one message however many bad indices";
    EXPECT_EQ(messages[0], "Mesh(Box01 (3) references) [PolygonVertices]: Invalid index");
    // Once the mesh has a name, that is used alone, without the reference count.
    mesh->SetName("Named");
    EXPECT_FALSE(Run(Check::eCheckGeometry));
    // A search from position 0 backwards can match only at the start, so this tests for a prefix.
    EXPECT_EQ(messages[0].rfind("Mesh(Named) ", 0), 0u);
}

TEST_F(SceneCheckTest, ElementModesAndIndices)
{
    // Each case builds one element on a fresh mesh of 4 points and one quad
    // held by a node with two materials.
    struct Case {
        const char* what;
        int type;
        // Kept as int, like the reference below, so that a row can hold values outside the enum,
        // such as mapping 7 or reference 3.
        int mapping;
        int reference;
        // Material indices are measured against the holder's two materials: 0 and 1 are valid and
        // 2 is not. The index -1 is accepted by polygon but refused by control point. Without a
        // holder there is no count to compare with, and even 40 passes.
        std::vector<int> indices;
        // Size of the direct array, the limit for UV indices: with 3 entries the indices 0, 1, 2,
        // 3 fail on the last one, while 0, 1, 2, 2 pass.
        int directCount;
        bool withNode;
        bool valid;
        // Empty when no message is expected. In the last row mapping None ends the examination
        // early, so the reference mode 9 is not reported.
        std::string message;
    } cases[] = {
        {"material direct", LE::Material, LE::ByPolygon, LE::Direct, {}, 1, true, false,
         "Mesh(m) [LayerElementMaterial(0)]: Reference mode is not eIndexToDirect"},
        {"material index mode", LE::Material, LE::ByPolygon, LE::Index, {1}, 0, true, true, ""},
        {"material -1 by polygon", LE::Material, LE::ByPolygon, LE::IndexToDirect, {-1}, 0, true, true, ""},
        {"material at the node's count", LE::Material, LE::ByPolygon, LE::IndexToDirect, {2}, 0, true, false,
         "Mesh(m) [LayerElementMaterial(0)]: Invalid index"},
        {"material without a node", LE::Material, LE::ByPolygon, LE::IndexToDirect, {-1, 40}, 0, false, true, ""},
        {"material -1 by control point", LE::Material, LE::ByControlPoint, LE::IndexToDirect, {-1}, 0, true, false,
         "Mesh(m) [LayerElementMaterial(0)]: Invalid index"},
        {"smoothing indexed", LE::Smoothing, LE::ByPolygon, LE::IndexToDirect, {0}, 1, true, false,
         "Mesh(m) [LayerElementSmoothing(0)]: Reference mode is not eDirect"},
        {"mapping 7", LE::Normal, 7, LE::Direct, {}, 4, true, false,
         "Mesh(m) [LayerElementNormal(0)]: Invalid mapping mode(7)"},
        {"reference 3", LE::Normal, LE::ByControlPoint, 3, {}, 4, true, false,
         "Mesh(m) [LayerElementNormal(0)]: Invalid reference mode(3)"},
        {"uv past its direct array", LE::UV, LE::ByPolygonVertex, LE::IndexToDirect, {0, 1, 2, 3}, 3, true, false,
         "Mesh(m) [LayerElementUV(0)]: Invalid index"},
        {"uv within", LE::UV, LE::ByPolygonVertex, LE::IndexToDirect, {0, 1, 2, 2}, 3, true, true, ""},
        {"mapping none", LE::Hole, LE::None, 9, {}, 0, true, true, ""},
    };
    for (const Case& c : cases) {
        ZevNode* node = c.withNode ? SceneNode("holder") : nullptr;
        if (node) {
            // Two materials make index 2 the first invalid one.
            node->AddMaterial(ZevSurfaceLambert::Create(scene, "red"));
            node->AddMaterial(ZevSurfaceLambert::Create(scene, "blue"));
        }
        ZevMesh* mesh = CheckedMesh("m", 4, {{0, 1, 2, 3}}, node ? std::vector<ZevNode*>{node} : std::vector<ZevNode*>{});
        // A UV element is made through its own call, which takes the name of the set; the other
        // types are made by number.
        ZevLayerElement* element = c.type == LE::UV ? mesh->CreateElementUV("map") : mesh->CreateElement(c.type);
        ASSERT_NE(element, nullptr) << c.what;
        element->SetMappingMode(static_cast<LE::EMappingMode>(c.mapping));
        element->SetReferenceMode(static_cast<LE::EReferenceMode>(c.reference));
        // The array is sized without filling it, as only its count matters to the check.
        element->DirectArrayOrNull()->Resize(c.directCount);
        for (int index : c.indices)
            element->IndexArrayOrNull()->Add(index);

        status.Clear();
        EXPECT_EQ(Run(Check::eCheckGeometry), c.valid) << c.what;
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.what;
        EXPECT_EQ(status.GetCode(), c.message.empty() ? ZevStatus::kSuccess : ZevStatus::kMalformedScene) << c.what;
        // Removes the faulty element along with its mesh, so that the next case sees its own
        // messages only. The holder nodes stay in the scene.
        mesh->Destroy();
    }
}

TEST_F(SceneCheckTest, NurbsTypesAndSurfaceMode)
{
    ZevNurbs* nurbs = ZevNurbs::Create(scene, "patch");
    nurbs->SetOrder(4, 4);
    nurbs->InitControlPoints(4, ZevNurbs::eOpen, 4, ZevNurbs::ePeriodic);
    EXPECT_TRUE(Run(Check::eCheckGeometry));
    EXPECT_TRUE(messages.empty());

    // The cast passes a type outside the enum for V, while U stays valid, so the message must name
    // V alone.
    nurbs->InitControlPoints(4, ZevNurbs::eOpen, 4, static_cast<ZevNurbs::EType>(3));
    nurbs->SetSurfaceMode(-1);
    EXPECT_FALSE(Run(Check::eCheckGeometry));
    // Both faults come out of one run, surface mode first, so the check does not stop at the first
    // fault it finds.
    EXPECT_EQ(messages, (std::vector<std::string>{"Nurbs(patch) Invalid surface mode(-1)",
                                                  "Nurbs(patch) Invalid NURBS V type (3)"}));
}

TEST_F(SceneCheckTest, GlobalSettingsRunWithTheAnimationBitsOnly)
{
    // The value 4 is out of range but is stored as given. The geometry run passes over it, and the
    // empty-layer run reports it although this test adds no layers.
    scene->GetGlobalSettings()->SetSnapOnFrameMode(4);
    EXPECT_TRUE(Run(Check::eCheckGeometry));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Run(Check::eCheckEmptyAnimLayers));
    EXPECT_EQ(messages, (std::vector<std::string>{"GlobalSettings: Invalid SnapOnFrameMode value(4)"}));
    EXPECT_EQ(status.GetCode(), ZevStatus::kMalformedScene);
}

TEST_F(SceneCheckTest, EmptyLayersAreListedWithoutTouchingTheStatus)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "Take 001");
    ZevAnimLayer* used = ZevAnimLayer::Create(scene, "used");
    ZevAnimLayer* empty = ZevAnimLayer::Create(scene, "empty");
    stack->ConnectMember(used);
    stack->ConnectMember(empty);
    // A single curve node is enough for a layer not to count as empty, even though the node has no
    // curves here.
    used->ConnectMember(ZevAnimCurveNode::Create(scene, "node"));

    // An unrelated code is set beforehand, so the test would notice the check either writing its
    // own code or clearing this one.
    status.SetCode(ZevStatus::kInvalidFile);
    EXPECT_FALSE(Run(Check::eCheckEmptyAnimLayers));
    // Both numbers count from 0: the empty layer was connected second and is layer 1, and its
    // stack is the first, 0.
    EXPECT_EQ(messages, (std::vector<std::string>{"Empty AnimLayer 1 on AnimStack(0) [Take 001]"}));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidFile);
}

TEST_F(SceneCheckTest, EveryKeyWithUnknownFlagsHasItsMessage)
{
    ZevAnimCurve* good = ZevAnimCurve::Create(scene, "good");
    ZevAnimCurve* bad = ZevAnimCurve::Create(scene, "bad");
    for (int i = 0; i < 3; ++i) {
        ZevTime time;
        time.SetSeconds(i);
        // Cubic keys need a known tangent mode. This curve has one and must give no message.
        good->KeySet(i, time, 0.0f, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantAuto, 0.0f, 0.0f, 0,
                     kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
        // The same key with tangent flags of 0, which the check does not know.
        bad->KeySet(i, time, 0.0f, KFCurveKeyFlag::Cubic, 0, 0.0f, 0.0f, 0, kKFCurveOneThird, kKFCurveOneThird,
                    0.0f, 0.0f);
    }
    EXPECT_FALSE(Run(Check::eCheckAnimCurveKeys));
    // The curve made second has index 1. The text does not name the key, so three bad keys give
    // three equal messages.
    EXPECT_EQ(messages, std::vector<std::string>(3, "AnimationCurve(1): Unknown TangentMode flag"));
}

TEST_F(SceneCheckTest, WithoutASceneEverythingPasses)
{
    // With a null scene each of the four checks has nothing to examine, so the result is true and
    // the status stays untouched.
    Check check(nullptr, &status);
    EXPECT_TRUE(check.Validate(Check::eCheckCycles | Check::eCheckEmptyAnimLayers | Check::eCheckAnimCurveKeys |
                               Check::eCheckGeometry));
    EXPECT_EQ(status.GetCode(), ZevStatus::kSuccess);
    // The first argument selects one of the counts that follow: 4 returns the fourth, and 5 the
    // fifth, which is 9.
    EXPECT_EQ(Check::ExpectedCount(4, 1, 2, 3, 4, 9), 4);
    EXPECT_EQ(Check::ExpectedCount(5, 1, 2, 3, 4, 9), 9);
}
