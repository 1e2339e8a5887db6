// The 3DS reader on files made with the toolkit: nodes, geometry, scale,
// cameras, materials and keyframer tracks.
#include "tds_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/formats/3ds/plugins/tds_file_writer.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_camera_settings.h"
#include "tests/scene/core/file_notifications.h"
#include "tests/scene/geometry/poisoned_alloc_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kTdsPi = 3.14159265358979323846;

// Gives null when the property has no curve node, so a missing track fails the caller's check for
// null before any key is read.
ZevAnimCurve* TdsCurve(ZevProperty property, unsigned int channel)
{
    ZevAnimCurveNode* node = property.GetCurveNode(false);
    return node ? node->GetCurve(channel) : nullptr;
}

// The motion has one position, one rotation and one scale key, left as the init call makes them.
// Names must stay below ten characters: strncpy adds no terminator once it has copied ten.
void TdsPutObjectNode(ThreeDsDatabase* database, const char* name, const ThreeDsPoint& pivot,
                      const char* instance = "")
{
    ThreeDsObjectMotion* motion = nullptr;
    ThreeDsInitObjectMotion(&motion, 1, 1, 1, 0, 0);
    std::strncpy(motion->name, name, 10);
    std::strncpy(motion->instance, instance, 10);
    motion->pivot = pivot;
    ThreeDsPutObjectMotion(database, motion);
    ThreeDsReleaseObjectMotion(&motion);
}

// The multiplier is what the tests recognise a light by afterwards, since the reader turns it into
// an intensity a hundred times as large.
void TdsPutOmniLight(ThreeDsDatabase* database, const char* name, float multiplier)
{
    ThreeDsLight* light = nullptr;
    ThreeDsInitOmniLight(&light);
    std::strncpy(light->name, name, 10);
    light->multiplier = multiplier;
    ThreeDsPutOmniLight(database, light);
    ThreeDsReleaseLight(&light);
}

// The node holds no light data. It is tied to a light by its name alone, so the name may also be
// one that no light has.
void TdsPutOmniLightNode(ThreeDsDatabase* database, const char* name)
{
    ThreeDsOmniLightMotion* motion = nullptr;
    ThreeDsInitOmniLightMotion(&motion, 1, 0);
    std::strncpy(motion->name, name, 10);
    ThreeDsPutOmniLightMotion(database, motion);
    ThreeDsReleaseOmniLightMotion(&motion);
}

// A camera of the name with the record's defaults, then what setUp sets.
void TdsPutCamera(ThreeDsDatabase* database, const char* name,
                  const std::function<void(ThreeDsCamera&)>& setUp = nullptr)
{
    ThreeDsCamera* camera = nullptr;
    ThreeDsInitCamera(&camera);
    std::strncpy(camera->name, name, 10);
    // Without an argument the function object is empty, and calling it would throw. It runs before
    // the put so that its changes reach the database.
    if (setUp)
        setUp(*camera);
    ThreeDsPutCamera(database, camera);
    ThreeDsReleaseCamera(&camera);
}

// Puts the node whether or not the database has a camera of that name, which the tests for
// unmatched nodes depend on.
void TdsPutCameraNode(ThreeDsDatabase* database, const char* name)
{
    ThreeDsCameraMotion* motion = nullptr;
    ThreeDsInitCameraMotion(&motion, 1, 0, 0, 1);
    std::strncpy(motion->name, name, 10);
    ThreeDsPutCameraMotion(database, motion);
    ThreeDsReleaseCameraMotion(&motion);
}

TEST(TdsReader, AFileWithoutKeyframerGivesOneNodePerMesh)
{
    TdsReadFixture f;
    f.PutMesh("Box", TdsReadFixture::CubeVertices(), TdsReadFixture::CubeFaces());
    f.PutMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    // Both mesh nodes hang under the reference node Zev_Root, not directly under the scene's root.
    ZevNode* root = f.Node("Zev_Root");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 2);
    ASSERT_NE(f.Node("Box"), nullptr);
    ASSERT_NE(f.Node("Box")->GetMesh(), nullptr);
    // Six sides of two triangles each make twelve polygons.
    EXPECT_EQ(f.Node("Box")->GetMesh()->GetPolygonCount(), 12);
    EXPECT_EQ(f.Node("Tri")->GetParent(), root);
    // A file without tracks still gets the take, 0 to 5 seconds.
    EXPECT_STREQ(f.scene->ActiveAnimStackName.Get().Buffer(), "Take 001");
}

TEST(TdsReader, VerticesTurnToYUpThroughTheInversePlacement)
{
    const float zero[12] = {};
    // The first nine numbers are the axes, here the identity, and the last three the origin, here
    // 5 along x.
    const float translated[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
    struct Case {
        const float* matrix;
        ThreeDsPoint vertex;
    };
    // A zero placement counts as identity; a translated one is undone.
    for (const Case& c : {Case{zero, {1, 2, 3}}, Case{translated, {6, 2, 3}}}) {
        TdsReadFixture f;
        // The tested vertex goes first so that it comes back as control point 0; the other two
        // merely complete the triangle.
        f.PutMesh("Tri", {c.vertex, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2, 0}}, {}, c.matrix);
        ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
        const ZevVector4 point = f.Node("Tri")->GetMesh()->GetControlPoints()[0];
        // Undoing the placement turns x = 6 into 6 - 5 = 1, so both cases reach (1, 2, 3). The
        // turn to Y-up maps (x, y, z) to (x, z, -y), which gives (1, 3, -2).
        EXPECT_NEAR(point[0], 1.0, 1e-6);
        EXPECT_NEAR(point[1], 3.0, 1e-6);
        EXPECT_NEAR(point[2], -2.0, 1e-6);
    }
}

TEST(TdsReader, AFaceIndexAtTheVertexCountFailsTheReadWithCode4)
{
    // Smoothing groups change how control points are made, as the cube test shows with 24 against
    // 8, so the bad index is tried with and without them.
    for (bool smoothing : {true, false}) {
        TdsReadFixture g;
        // Three vertices allow the indices 0 to 2, so 3 is the smallest index that is wrong.
        g.PutMesh("Bad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3, 0}},
                  smoothing ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        EXPECT_FALSE(g.SaveAndRead());
        // The read reports failure through its return value, the status code and the toolkit's own
        // error name in the text, and all three are checked.
        EXPECT_EQ(g.status.GetCode(), 4);
        EXPECT_NE(std::string(g.status.GetErrorText()).find("3DS-ERR_INVALID_DATA"), std::string::npos);
        // The scene was built all the same.
        EXPECT_NE(g.Node("Bad"), nullptr);
    }
}

TEST(TdsReader, AMeshWithoutFacesStaysEmpty)
{
    TdsReadFixture f;
    f.PutMesh("Points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    f.PutMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevMesh* points = f.Node("Points")->GetMesh();
    ASSERT_NE(points, nullptr);
    // The file holds three vertices, but without a face none of them becomes a control point and
    // the mesh gets no layer.
    EXPECT_EQ(points->GetControlPointsCount(), 0);
    EXPECT_EQ(points->GetLayerCount(), 0);
    // The mesh after it is built as usual.
    EXPECT_EQ(f.Node("Tri")->GetMesh()->GetControlPointsCount(), 3);
}

TEST(TdsReader, PointsAndNormalsNoFaceReachesReadZeroAfterGoodAndFailedBuilds)
{
    // Fresh memory reads as a pattern here: a point or normal the build
    // did not write would show through instead of zero.
    const ZevVector4 zero(0, 0, 0, 0);
    // The flag says whether the read as a whole is expected to succeed.
    struct Case {
        std::vector<ThreeDsFace> faces;
        bool good;
    };
    // Vertex 3 is used by no good face; the second case fails on its second face.
    for (const Case& c : {Case{{{0, 1, 2, 0}}, true}, Case{{{0, 1, 2, 0}, {0, 1, 9, 0}}, false}}) {
        // Built before the hooks below and so destroyed after them: the scene is taken down when
        // the usual handlers are back.
        TdsReadFixture f;
        f.PutMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, c.faces);
        // Starts after the mesh is put and covers both the save and the read, so memory the build
        // takes is filled with the pattern.
        PoisonedAllocHooks poisoned;
        EXPECT_EQ(f.SaveAndRead(), c.good) << f.status.GetErrorText();
        // The vector comparison leaves w out.
        auto all4 = [](const ZevVector4& v) { return std::vector<double>({v[0], v[1], v[2], v[3]}); };
        ZevMesh* mesh = f.Node("Tri")->GetMesh();
        ASSERT_EQ(mesh->GetControlPointsCount(), 4);
        // Vertex 1 is used by the good face in both cases, so its point is written even when a
        // later face fails the read. The turn to Y-up leaves a point on the x axis as it is.
        EXPECT_EQ(all4(mesh->GetControlPointAt(1)), all4(ZevVector4(1, 0, 0, 0)));
        // Vertex 3 lies at (5, 5, 5) in the file, so a zero here shows that points are written by
        // way of the faces and not copied from the vertex list.
        EXPECT_EQ(all4(mesh->GetControlPointAt(3)), all4(zero));
        ZevLayerElementArrayTemplate<ZevVector4>& normals = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
        ASSERT_EQ(normals.GetCount(), 4);
        // The triangle faces +Z, which is +Y once turned to Y-up; w counts the faces.
        EXPECT_EQ(all4(normals.GetAt(0)), all4(c.good ? ZevVector4(0, 1, 0, 1) : zero));
        EXPECT_EQ(all4(normals.GetAt(3)), all4(zero));
    }
}

TEST(TdsReader, AFailedReadReleasesItsFileAndDatabaseEveryTime)
{
    // More failed reads than the toolkit has file slots: each must give its
    // slot back, and the same reader then reads a good file.
    TdsReadFixture bad;
    // One face with one smoothing group, whose index 3 is past the last vertex.
    bad.PutMesh("Bad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3, 0}}, {1});
    const std::string badPath = bad.Save("bad.3ds");
    TdsReadFixture good;
    good.PutMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    const std::string goodPath = good.Save("good.3ds");

    // The reader borrows the manager, status and settings of the first fixture, so the good file
    // is later read into that fixture's scene as well.
    ThreeDsFileReader reader(*bad.manager, 0, bad.status);
    reader.SetIOSettings(bad.settings);
    // A slot lost on each failure would use up the table, and FileOpen would then fail before the
    // loop ends.
    for (int i = 0; i < kThreeDsMaxFiles + 8; ++i) {
        // Each failed read gets a scene of its own, destroyed at the end of the round, so no
        // half-built nodes gather in the scene that is used for the good file.
        ZevScene* scene = ZevScene::Create(bad.manager, "");
        ASSERT_TRUE(reader.FileOpen(badPath.c_str())) << i << ": " << bad.status.GetErrorText();
        ASSERT_FALSE(reader.Read(scene)) << i;
        ASSERT_EQ(bad.status.GetCode(), 4) << i;
        // The caller does not close the file. Read has to do so itself, on failure here and on
        // success at the end.
        ASSERT_FALSE(reader.IsFileOpen()) << i;
        scene->Destroy();
    }
    // The status is the caller's: the last failure stays in it until cleared.
    bad.status.Clear();
    ASSERT_TRUE(reader.FileOpen(goodPath.c_str())) << bad.status.GetErrorText();
    ASSERT_TRUE(reader.Read(bad.scene)) << bad.status.GetErrorText();
    EXPECT_NE(bad.Node("Tri"), nullptr);
    EXPECT_FALSE(reader.IsFileOpen());
}

TEST(TdsReader, SmoothingGroupsSplitTheCubeIntoSides)
{
    // One bit for each side, given twice because a side is two triangles. Neighbouring sides share
    // no bit and so are not smoothed together.
    const std::vector<uint32_t> sides = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    for (bool withGroups : {true, false}) {
        TdsReadFixture f;
        f.PutMesh("Cube", TdsReadFixture::CubeVertices(), TdsReadFixture::CubeFaces(),
                  withGroups ? sides : std::vector<uint32_t>{});
        ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
        ZevMesh* mesh = f.Node("Cube")->GetMesh();
        // With groups each of the six sides has four corners of its own, 6 * 4 = 24. Without them
        // the sides share the cube's eight corners.
        ASSERT_EQ(mesh->GetControlPointsCount(), withGroups ? 24 : 8);
        ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
        ASSERT_NE(normals, nullptr);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            for (int k = 0; k < 3; ++k) {
                // Normals are stored by control point, so the polygon's corner index is also the
                // index of its normal.
                const ZevVector4 n = normals->GetDirectArray().GetAt(mesh->GetPolygonVertex(p, k));
                EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-9);
                // For a unit vector the sum of the absolute parts is 1 when it lies along an axis
                // and larger otherwise, up to about 1.73 for a diagonal.
                if (withGroups) {
                    // A side normal: one axis only.
                    EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0, 1e-9);
                }
            }
        }
    }
}

TEST(TdsReader, FacesWithoutSmoothingGroupShareOneCopyPerVertex)
{
    TdsReadFixture f;
    // The last list holds the smoothing groups, one number per face. Zero puts a face in no group,
    // which differs from leaving the list out.
    f.PutMesh("Pair", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 0}, {1, 3, 2, 0}}, {0, 0});
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevMesh* mesh = f.Node("Pair")->GetMesh();
    // No control point that no polygon uses.
    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
    // Corner 1 of the first face and corner 0 of the second are both vertex 1 in the file, so they
    // must lead to the same control point.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 1), mesh->GetPolygonVertex(1, 0));
}

TEST(TdsReader, MasterScaleAndRescalingScaleTheReferenceNode)
{
    struct Case {
        float masterScale;
        bool rescaling;
        double expected;
    };
    // A master scale of 10 with rescaling gives 10 * 2.54 = 25.4. A master scale of 0 counts as 1,
    // which leaves 2.54 with rescaling and 1 without.
    for (const Case& c : {Case{10.0f, true, 25.4}, Case{0.0f, true, 2.54}, Case{0.0f, false, 1.0}}) {
        TdsReadFixture f;
        ThreeDsMeshSettings* settings = nullptr;
        ThreeDsInitMeshSettings(&settings);
        settings->masterScale = c.masterScale;
        ThreeDsPutMeshSettings(f.database, settings);
        ThreeDsReleaseMeshSettings(&settings);
        f.PutMesh("Tri", {{1, 2, 3}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
        f.Option("Rescaling", c.rescaling);
        ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
        EXPECT_NEAR(f.Node("Zev_Root")->LclScaling.Get()[0], c.expected, 1e-5);
        // Positions stay in file units under the reference node.
        EXPECT_NEAR(f.Node("Tri")->GetMesh()->GetControlPoints()[0][1], 3.0, 1e-6);
    }
}

TEST(TdsReader, CamerasTakeFocalLengthAndScaledPlanesAndATarget)
{
    TdsReadFixture f;
    // Switched off so that no factor of 2.54 can enter the expected numbers.
    f.Option("Rescaling", false);
    TdsPutCamera(f.database, "Cam", [](ThreeDsCamera& camera) {
        camera.fieldOfView = 45.0f;
        camera.nearRange = 10.0f;
        camera.farRange = 1000.0f;
        camera.target = {0, 10, 0};
    });
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevNode* node = f.Node("Cam");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCamera(), nullptr);
    EXPECT_NEAR(node->GetCamera()->FocalLength.Get(), 53.333, 1e-3);
    // The near plane comes back as it was stored, while the far range of 1000 becomes ten times as
    // large.
    EXPECT_NEAR(node->GetCamera()->NearPlane.Get(), 10.0, 1e-9);
    EXPECT_NEAR(node->GetCamera()->FarPlane.Get(), 10000.0, 1e-6);
    EXPECT_NEAR(node->GetCamera()->FieldOfView.Get(), 45.0, 1e-9);
    // The target is a node of its own that carries a marker and is named after the camera with
    // ".Target" added.
    ASSERT_NE(f.Node("Cam.Target"), nullptr);
    EXPECT_NE(f.Node("Cam.Target")->GetMarker(), nullptr);
    EXPECT_EQ(node->GetTarget(), f.Node("Cam.Target"));
}

// Notes at the start of the build whether the file is still open.
class TdsBuildWatchReader : public ThreeDsFileReader {
public:
    using ThreeDsFileReader::ThreeDsFileReader;
    // The check has to come before the base class builds, because it is the state at the start of
    // the build that counts.
    bool BuildScene(ZevScene* scene) override
    {
        fileOpenAtBuild = ThreeDsFindOpenFile(path.c_str()) != nullptr;
        return ThreeDsFileReader::BuildScene(scene);
    }
    // Set by the test before it calls Read; the lookup of the open file goes by this path.
    std::string path;
    // Starts as true, so the test also fails if BuildScene is not called at all.
    bool fileOpenAtBuild = true;
};

TEST(TdsReader, TheFileIsClosedBeforeTheBuildAndTheBackgroundStillReachesTheCameras)
{
    TdsReadFixture f;
    ThreeDsBackground* background = nullptr;
    ThreeDsInitBackground(&background);
    // Says which kind of background is in effect; the colour below belongs to the solid one.
    background->inUse = kThreeDsSolidBackground;
    background->solid = ThreeDsColor{0.25f, 0.5f, 0.75f};
    ThreeDsPutBackground(f.database, background);
    ThreeDsReleaseBackground(&background);
    TdsPutCamera(f.database, "Cam", [](ThreeDsCamera& camera) { camera.target = {0, 10, 0}; });

    TdsBuildWatchReader reader(*f.manager, 0, f.status);
    reader.SetIOSettings(f.settings);
    // The file must be on disk under this path before the reader opens it, and the same string is
    // what the watcher looks up.
    reader.path = f.Save();
    ASSERT_TRUE(reader.FileOpen(reader.path.c_str()));
    ASSERT_TRUE(reader.Read(f.scene)) << f.status.GetErrorText();
    EXPECT_FALSE(reader.fileOpenAtBuild);
    const auto rgb = [](const ZevDouble3& c) { return std::vector<double>{c[0], c[1], c[2]}; };
    // These fractions are exact in both float and double, so the colours can be compared without a
    // tolerance.
    const std::vector<double> expected{0.25, 0.5, 0.75};
    ASSERT_NE(f.Node("Cam"), nullptr);
    EXPECT_EQ(rgb(f.Node("Cam")->GetCamera()->BackgroundColor.Get()), expected);
    // The background reaches the scene's own perspective camera as well as the camera that was
    // read from the file.
    EXPECT_EQ(rgb(f.scene->GlobalCameraSettings().GetCameraProducerPerspective()->BackgroundColor.Get()), expected);
}

TEST(TdsReader, LightsBecomePointAndSpotLightsWithIntensity)
{
    TdsReadFixture f;
    TdsPutOmniLight(f.database, "Omni", 1.5f);
    ThreeDsLight* spot = nullptr;
    ThreeDsInitSpotLight(&spot);
    std::strncpy(spot->name, "Spot", 10);
    ThreeDsPutSpotLight(f.database, spot);
    ThreeDsReleaseLight(&spot);
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ASSERT_NE(f.Node("Omni")->GetLight(), nullptr);
    // Type 0 is the point light an omni light turns into, and type 2 below is the spotlight.
    EXPECT_EQ(f.Node("Omni")->GetLight()->LightType.Get(), 0);
    // The multiplier becomes a percentage: 1.5 * 100 = 150.
    EXPECT_NEAR(f.Node("Omni")->GetLight()->Intensity.Get(), 150.0, 1e-4);
    ASSERT_NE(f.Node("Spot")->GetLight(), nullptr);
    EXPECT_EQ(f.Node("Spot")->GetLight()->LightType.Get(), 2);
    // No target was set on the record, yet the spotlight still gets a target node and points at
    // it.
    EXPECT_EQ(f.Node("Spot")->GetTarget(), f.Node("Spot.Target"));
}

// Light and camera nodes meet their objects by name, whatever the order
// or number of either: each light node takes the multiplier of the light it
// names, a node past the lights' count is read, and a node whose light or
// camera the 3D editor lacks, or an object no node names, is said.
TEST(TdsReader, LightAndCameraNodesMeetTheirObjectsByName)
{
    TdsReadFixture f;
    for (const auto& [name, multiplier] : {std::pair<const char*, float>{"Omni", 1.5f}, {"Lamp", 2.0f}, {"Spare", 0.5f}})
        TdsPutOmniLight(f.database, name, multiplier);
    // Neither the order nor the number agrees with the lights above. Matching by position would
    // give Lamp the 150 of Omni and would find no light for Spare, the fourth node.
    for (const char* name : {"Lamp", "Omni", "Ghost", "Spare"})
        TdsPutOmniLightNode(f.database, name);
    // Camera and camera node have different names on purpose, so that one is left without a node
    // and the other without a camera.
    TdsPutCamera(f.database, "Lens");
    TdsPutCameraNode(f.database, "Cam");

    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    // The multipliers 2, 1.5 and 0.5 come back as 200, 150 and 50, each under the node that names
    // the light.
    for (const auto& [name, intensity] : {std::pair<const char*, double>{"Lamp", 200.0}, {"Omni", 150.0}, {"Spare", 50.0}}) {
        ASSERT_NE(f.Node(name), nullptr) << name;
        ASSERT_NE(f.Node(name)->GetLight(), nullptr) << name;
        EXPECT_NEAR(f.Node(name)->GetLight()->Intensity.Get(), intensity, 1e-4) << name;
    }
    // A node without its light is kept, so whatever is parented to it or animated by it still has
    // a node.
    ASSERT_NE(f.Node("Ghost"), nullptr);
    EXPECT_EQ(f.Node("Ghost")->GetLight(), nullptr);
    ASSERT_NE(f.Node("Cam"), nullptr);
    EXPECT_EQ(f.Node("Cam")->GetCamera(), nullptr);
    // The target belongs to the node and not to the camera, so it is made and linked even though
    // no camera was found.
    EXPECT_EQ(f.Node("Cam")->GetTarget(), f.Node("Cam.Target"));
    // The whole list is compared, so its order counts: nodes come in the file's order, then the
    // objects that no node names. Any further message fails the test.
    EXPECT_EQ(FileNotificationDetails(*f.manager),
              (std::vector<std::string>{
                  "LIGHT_NODE_TAG \"Ghost\" names \"Ghost\", which is no omni light the 3D editor holds: the node is "
                  "read without a light\n",
                  "CAMERA_NODE_TAG \"Cam\" names \"Cam\", which is no camera the 3D editor holds: the node and its "
                  "target are read without a camera\n",
                  "camera \"Lens\" of the 3D editor is named by no keyframer node: left out\n"}));
}

// A keyframer with a node of a kind whose object the 3D editor lacks, and
// an object of that kind no node names: both are said, the object left out.
TEST(TdsReader, ALightOrCameraNoNodeNamesIsSaidAndLeftOut)
{
    struct Case {
        // Chooses the branch below that fills the database, and labels the case when a check
        // fails.
        const char* kind;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"omni light",
         {"LIGHT_NODE_TAG \"Other\" names \"Other\", which is no omni light the 3D editor holds: the node is read "
          "without a light\n",
          "omni light \"Alone\" of the 3D editor is named by no keyframer node: left out\n"}},
        {"spotlight",
         {"SPOTLIGHT_NODE_TAG \"Other\" names \"Other\", which is no spotlight the 3D editor holds: the node and its "
          "target are read without a light\n",
          "spotlight \"Alone\" of the 3D editor is named by no keyframer node: left out\n"}},
        {"camera",
         {"CAMERA_NODE_TAG \"Other\" names \"Other\", which is no camera the 3D editor holds: the node and its "
          "target are read without a camera\n",
          "camera \"Alone\" of the 3D editor is named by no keyframer node: left out\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new fixture for each case keeps the messages of one case out of the list that the next
        // one compares.
        TdsReadFixture f;
        const std::string kind = c.kind;
        if (kind == "camera") {
            TdsPutCamera(f.database, "Alone");
            TdsPutCameraNode(f.database, "Other");
        } else if (kind == "omni light") {
            TdsPutOmniLight(f.database, "Alone", 1.0f);
            TdsPutOmniLightNode(f.database, "Other");
        } else {
            // No helper exists for spotlights, so the light and its node are put by hand with the
            // same steps: init, name, put, release.
            ThreeDsLight* light = nullptr;
            ThreeDsInitSpotLight(&light);
            std::strncpy(light->name, "Alone", 10);
            ThreeDsPutSpotLight(f.database, light);
            ThreeDsReleaseLight(&light);
            ThreeDsSpotLightMotion* node = nullptr;
            ThreeDsInitSpotLightMotion(&node, 1, 0, 0, 0, 0, 1);
            std::strncpy(node->name, "Other", 10);
            ThreeDsPutSpotLightMotion(f.database, node);
            ThreeDsReleaseSpotLightMotion(&node);
        }
        ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
        // The node is reported before the object in each of the three kinds.
        EXPECT_EQ(FileNotificationDetails(*f.manager), c.said);
        // Once the file has keyframer nodes, an object that none of them names gets no node made
        // up for it.
        EXPECT_EQ(f.Node("Alone"), nullptr);
        ASSERT_NE(f.Node("Other"), nullptr);
    }
}

// A file without keyframer nodes: each light and camera gets a node of its
// own name that stands where its record puts it, a target node where the
// record aims, and the record's colour, hotspot, field of view and roll;
// two lights of one name (the second renamed in the file) each keep their
// own. Nothing is said.
TEST(TdsReader, WithoutKeyframerNodesLightsAndCamerasStandWhereTheirRecordsPutThem)
{
    TdsReadFixture f;
    // Unlike TdsPutOmniLight this sets position and colour, which tell the two lamps apart once
    // they share a name.
    auto putOmni = [&f](const char* name, const ThreeDsPoint& position, const ThreeDsColor& color) {
        ThreeDsLight* light = nullptr;
        ThreeDsInitOmniLight(&light);
        std::strncpy(light->name, name, 10);
        light->position = position;
        light->color = color;
        ThreeDsPutOmniLight(f.database, light);
        ThreeDsReleaseLight(&light);
    };
    putOmni("LampA", {1, 2, 3}, {0.25f, 0.5f, 0.75f});
    putOmni("LampB", {-1, -2, -3}, {0.5f, 0.0f, 1.0f});
    ThreeDsLight* spot = nullptr;
    ThreeDsInitSpotLight(&spot);
    std::strncpy(spot->name, "Spot", 10);
    spot->position = {4, 5, 6};
    spot->color = {1.0f, 0.5f, 0.0f};
    // The parts that an omni light lacks, target, hotspot and falloff, sit in a record of their
    // own behind this pointer.
    spot->spot->target = {7, 8, 9};
    spot->spot->hotspot = 30.0f;
    spot->spot->falloff = 40.0f;
    ThreeDsPutSpotLight(f.database, spot);
    ThreeDsReleaseLight(&spot);
    TdsPutCamera(f.database, "Cam", [](ThreeDsCamera& camera) {
        camera.position = {10, 11, 12};
        camera.target = {13, 14, 15};
        camera.fieldOfView = 60.0f;
        camera.roll = 15.0f;
    });
    std::string bytes = ScratchFolder::ReadFile(f.Save());
    // The terminating zero is part of the search, so a longer name that merely begins with LampB
    // would not match.
    const size_t renamed = bytes.find(std::string("LampB") + '\0');
    ASSERT_NE(renamed, std::string::npos);
    // Old and new name are both five bytes long, so the lengths stored in the chunks around them
    // stay right.
    bytes.replace(renamed, 5, "LampA");
    const std::string path = f.folder.Sub("renamed.3ds");
    ScratchFolder::WriteFile(path, bytes);
    ASSERT_TRUE(f.Read(path)) << f.status.GetErrorText();
    EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{});

    std::vector<ZevNode*> lamps;
    // A lookup by name yields one node and two share this name, so the scene's nodes are gone
    // through one by one and both are collected in scene order.
    for (int i = 0; i < f.scene->GetSrcObjectCount<ZevNode>(); ++i) {
        if (std::string(f.scene->GetSrcObject<ZevNode>(i)->GetName()) == "LampA")
            lamps.push_back(f.scene->GetSrcObject<ZevNode>(i));
    }
    ASSERT_EQ(lamps.size(), 2u);
    struct Placed {
        ZevNode* node;
        ThreeDsPoint at;
    };
    // Each node is paired with the position of its record in file axes. The first lamp found is
    // expected to be the first one in the file.
    const Placed placed[] = {{lamps[0], {1, 2, 3}},          {lamps[1], {-1, -2, -3}},
                             {f.Node("Spot"), {4, 5, 6}},    {f.Node("Spot.Target"), {7, 8, 9}},
                             {f.Node("Cam"), {10, 11, 12}},  {f.Node("Cam.Target"), {13, 14, 15}}};
    // Rescaling: the reference node scales file units by 2.54.
    const double scale = 2.54;
    for (const Placed& p : placed) {
        ASSERT_NE(p.node, nullptr);
        const ZevVector4 at = p.node->EvaluateGlobalTransform().GetTranslation();
        // The position (1, 2, 3) becomes (x, z, -y) times 2.54, which is (2.54, 7.62, -5.08).
        EXPECT_NEAR(at[0], p.at.x * scale, 1e-5) << p.node->GetName();
        EXPECT_NEAR(at[1], p.at.z * scale, 1e-5) << p.node->GetName();
        EXPECT_NEAR(at[2], -p.at.y * scale, 1e-5) << p.node->GetName();
    }
    const auto rgb = [](const ZevDouble3& c) { return std::vector<double>{c[0], c[1], c[2]}; };
    ASSERT_NE(lamps[0]->GetLight(), nullptr);
    ASSERT_NE(lamps[1]->GetLight(), nullptr);
    // The colours are exact in binary, so equality can be asked for; they also show that each lamp
    // kept its own record.
    EXPECT_EQ(rgb(lamps[0]->GetLight()->Color.Get()), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(rgb(lamps[1]->GetLight()->Color.Get()), (std::vector<double>{0.5, 0.0, 1.0}));
    ASSERT_NE(f.Node("Spot")->GetLight(), nullptr);
    EXPECT_EQ(rgb(f.Node("Spot")->GetLight()->Color.Get()), (std::vector<double>{1.0, 0.5, 0.0}));
    // The outer angle follows the hotspot of 30 and not the falloff of 40.
    EXPECT_NEAR(f.Node("Spot")->GetLight()->OuterAngle.Get(), 30.0, 1e-5);
    ASSERT_NE(f.Node("Cam")->GetCamera(), nullptr);
    EXPECT_NEAR(f.Node("Cam")->GetCamera()->FieldOfView.Get(), 60.0, 1e-4);
    EXPECT_NEAR(f.Node("Cam")->GetCamera()->Roll.Get(), 15.0, 1e-5);
}

TEST(TdsReader, TracksBecomeCurvesInYUp)
{
    TdsReadFixture f;
    // Without the reference node there is nothing above the mesh node to carry the file's scale,
    // so the master scale must show in the node's own translation.
    f.Option("ReferenceNode", false);
    f.Option("Rescaling", false);
    f.Option("Filter", false);
    ThreeDsMeshSettings* settings = nullptr;
    ThreeDsInitMeshSettings(&settings);
    settings->masterScale = 2.0f;
    ThreeDsPutMeshSettings(f.database, settings);
    ThreeDsReleaseMeshSettings(&settings);
    f.PutMesh("Box", TdsReadFixture::CubeVertices(), TdsReadFixture::CubeFaces());
    ThreeDsObjectMotion* motion = nullptr;
    ThreeDsInitObjectMotion(&motion, 1, 1, 1, 0, 0);
    std::strncpy(motion->name, "Box", 10);
    motion->position.values[0] = {1, 2, 3};
    // A rotation is stored as an angle in radians followed by its axis, so this is a quarter turn
    // about x.
    motion->rotation.values[0] = {float(kTdsPi / 2), 1, 0, 0};
    motion->scale.values[0] = {2, 3, 4};
    ThreeDsPutObjectMotion(f.database, motion);
    ThreeDsReleaseObjectMotion(&motion);
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevNode* node = f.Node("Box");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(f.Node("Zev_Root"), nullptr);
    EXPECT_EQ(node->GetParent(), f.scene->GetRootNode());
    const ZevDouble3 translation = node->LclTranslation.Get();
    // With the master scale of 2, the position (1, 2, 3) becomes (1 * 2, 3 * 2, -2 * 2) = (2, 6,
    // -4).
    EXPECT_NEAR(translation[0], 2.0, 1e-5);
    EXPECT_NEAR(translation[1], 6.0, 1e-5);
    EXPECT_NEAR(translation[2], -4.0, 1e-5);
    const ZevDouble3 rotation = node->LclRotation.Get();
    // The quarter turn comes out with its sign reversed, as -90 degrees about x, an axis that the
    // turn to Y-up leaves in place.
    EXPECT_NEAR(rotation[0], -90.0, 1e-4);
    EXPECT_NEAR(rotation[1], 0.0, 1e-4);
    EXPECT_NEAR(rotation[2], 0.0, 1e-4);
    const ZevDouble3 scaling = node->LclScaling.Get();
    // Scale factors swap y and z but take no minus sign, so (2, 3, 4) becomes (2, 4, 3). The
    // master scale does not enter them.
    EXPECT_NEAR(scaling[0], 2.0, 1e-6);
    EXPECT_NEAR(scaling[1], 4.0, 1e-6);
    EXPECT_NEAR(scaling[2], 3.0, 1e-6);
    // Channel 1 is y. Property and curve must agree, so the value of the curve's single key is
    // compared with the same 6 as above.
    ZevAnimCurve* y = TdsCurve(node->LclTranslation, 1);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->KeyGetCount(), 1);
    EXPECT_NEAR(y->KeyGetValue(0), 6.0f, 1e-5);
    ZevAnimCurve* x = TdsCurve(node->LclRotation, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(x->KeyGetValue(0), -90.0f, 1e-3);
}

TEST(TdsReader, KeysNotAfterTheLastWrittenFrameLeaveNoSlots)
{
    TdsReadFixture f;
    f.Option("Filter", false);
    f.PutMesh("Box", TdsReadFixture::CubeVertices(), TdsReadFixture::CubeFaces());
    ThreeDsObjectMotion* motion = nullptr;
    ThreeDsInitObjectMotion(&motion, 5, 1, 1, 0, 0);
    std::strncpy(motion->name, "Box", 10);
    // The second 10 and the 5 do not come after the last frame written, which is 10, so those two
    // keys are dropped and 20 is taken again.
    const uint32_t frames[5] = {0, 10, 10, 5, 20};
    for (int i = 0; i < 5; ++i) {
        motion->position.keys[i].frame = frames[i];
        // Each value is the key's own index, so the values left on the curve tell which keys were
        // kept.
        motion->position.values[i] = {float(i), 0, 0};
    }
    // Flags 5: tension and bias, no continuity.
    motion->position.keys[1].splineFlags = 5;
    motion->position.keys[1].tension = 0.5f;
    motion->position.keys[1].continuity = 0.3f;
    motion->position.keys[1].bias = -0.2f;
    ThreeDsPutObjectMotion(f.database, motion);
    ThreeDsReleaseObjectMotion(&motion);
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevAnimCurve* x = TdsCurve(f.Node("Box")->LclTranslation, 0);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 3);
    // Frames 0, 10 and 20 at 30 frames a second are 0, 1/3 and 2/3 of a second. The values 0, 1
    // and 4 show that keys 2 and 3 left no gap behind.
    const double expected[3][2] = {{0.0, 0.0}, {1.0 / 3.0, 1.0}, {2.0 / 3.0, 4.0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(x->KeyGetTime(k).GetSeconds(), expected[k][0], 1e-9);
        EXPECT_NEAR(x->KeyGetValue(k), expected[k][1], 1e-6);
    }
}

TEST(TdsReader, ShininessAndTexturesOfMaterials)
{
    TdsReadFixture f;
    // Both materials name the same image, which makes the reader find a name for a second texture
    // object.
    for (const char* name : {"First", "Second"}) {
        ThreeDsMaterial* material = nullptr;
        ThreeDsInitMaterial(&material);
        std::strncpy(material->name, name, 16);
        material->shininess = 0.25f;
        std::strncpy(material->texture.name, "wood.jpg", 12);
        material->texture.percent = 0.5f;
        ThreeDsPutMaterial(f.database, material);
        ThreeDsReleaseMaterial(&material);
    }
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    // The search is limited to objects of this class, which is what makes the cast valid when it
    // finds one.
    auto* first = static_cast<ZevSurfacePhong*>(f.scene->GetRootProperty().FindSrcObject(
        ZevCriteria::ObjectType(ZevSurfacePhong::ClassId), "First"));
    ASSERT_NE(first, nullptr);
    // The file's fraction of 0.25 comes back as 32, that is 128 times as much.
    EXPECT_NEAR(first->Shininess.Get(), 32.0, 1e-9);
    ZevFileTexture* wood = ThreeDsFindFileTexture(f.scene, "wood.jpg");
    // Each material has a texture of its own. The second gets "-1" added to its object name, while
    // the file name, compared below, is the same for both.
    ZevFileTexture* second = ThreeDsFindFileTexture(f.scene, "wood.jpg-1");
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(wood->GetFileName(), second->GetFileName());
    // The map's strength of 50 percent ends up as the texture's alpha.
    EXPECT_NEAR(wood->TextureAlpha.Get(), 0.5, 1e-6);
    EXPECT_FALSE(wood->UseMaterial.Get());
}

// The file names of the textures a material names, over all its channels.
std::set<std::string> TdsMaterialTextureNames(ZevSurfaceMaterial& material)
{
    std::set<std::string> names;
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevFileTexture::ClassId);
    // Goes through all properties of the material, so a texture on an unexpected channel is found
    // too. The set keeps a texture that sits on several channels from counting twice.
    for (ZevProperty p = material.GetFirstProperty(); p.IsValid(); p = material.GetNextProperty(p)) {
        for (int i = 0; i < p.GetSrcObjectCount(textures); ++i)
            names.insert(static_cast<ZevFileTexture*>(p.GetSrcObject(textures, i))->GetName());
    }
    return names;
}

TEST(TdsReader, OnlyFacesOfATexturedMaterialGetItsTextures)
{
    // One material of the mesh has a map, the others none: no face may
    // borrow a texture its material does not have.
    struct Case {
        const char* what;
        std::vector<const char*> materials;  // in group order
    };
    // The order of the groups is what differs, so that a texture is looked for both after and
    // before a material without one.
    const Case cases[] = {
        {"a textured material first", {"Wood", "Plain", "Bare"}},
        {"an untextured material first", {"Plain", "Wood", "Bare"}},
    };
    const std::map<std::string, std::pair<const char*, const char*>> maps{
        {"Wood", {"wood.jpg", ""}}, {"Plain", {"", ""}}, {"Bare", {"", ""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TdsReadFixture f;
        for (const char* name : c.materials) {
            ThreeDsMaterial* material = nullptr;
            ThreeDsInitMaterial(&material);
            std::strncpy(material->name, name, 16);
            std::strncpy(material->texture.name, maps.at(name).first, 12);
            std::strncpy(material->texture2.name, maps.at(name).second, 12);
            ThreeDsPutMaterial(f.database, material);
            ThreeDsReleaseMaterial(&material);
        }
        // Six triangles over four textured corners, two per material.
        ThreeDsMeshObject* mesh = nullptr;
        // The texture coordinates are asked for here because the mesh would otherwise have no
        // array to write them to below.
        ThreeDsInitMeshObject(&mesh, 4, 6, kThreeDsMeshTexVerts);
        std::strncpy(mesh->name, "Box", 10);
        const ThreeDsPoint corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int v = 0; v < 4; ++v) {
            mesh->vertices[v] = corners[v];
            mesh->texVerts[v] = {corners[v].x, corners[v].y};
        }
        // The square is split along its diagonal from corner 0 to corner 2, and the two halves
        // take turns over the six faces.
        for (int face = 0; face < 6; ++face)
            mesh->faces[face] = face % 2 ? ThreeDsFace{0, 2, 3, 0} : ThreeDsFace{0, 1, 2, 0};
        // The allocation is given just the mesh and the kind of array, so the number of groups has
        // to be in the record before the call.
        mesh->materialGroupCount = uint16_t(c.materials.size());
        ThreeDsAllocMeshArrays(mesh, kThreeDsMeshMaterialGroups);
        for (uint16_t g = 0; g < mesh->materialGroupCount; ++g) {
            std::strncpy(mesh->materialGroups[g].name, c.materials[g], 16);
            mesh->materialGroups[g].faceCount = 2;
            ThreeDsAllocMaterialGroupFaces(mesh, g, 2);
            // Group g takes faces 2g and 2g + 1: the first group 0 and 1, the second 2 and 3, the
            // third 4 and 5.
            mesh->materialGroups[g].faces[0] = uint16_t(g * 2);
            mesh->materialGroups[g].faces[1] = uint16_t(g * 2 + 1);
        }
        ThreeDsPutMesh(f.database, mesh);
        ThreeDsFreeMeshObject(&mesh);
        ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();

        ZevNode* box = f.Node("Box");
        ASSERT_NE(box, nullptr);
        std::map<std::string, std::set<std::string>> named;
        for (int m = 0; m < box->GetMaterialCount(); ++m)
            named[box->GetMaterial(m)->GetName()] = TdsMaterialTextureNames(*box->GetMaterial(m));
        // Each material gets an entry even when its set stays empty, so a material missing from
        // the node fails the comparison too.
        std::map<std::string, std::set<std::string>> expected;
        for (const char* name : c.materials) {
            std::set<std::string>& files = expected[name];
            for (const char* map : {maps.at(name).first, maps.at(name).second}) {
                if (*map)
                    files.insert(map);
            }
        }
        EXPECT_EQ(named, expected);
    }
}

// A material's textures as file names in stacking order: a file texture
// alone, or the layers of a layered texture one after the other.
std::vector<std::string> TdsDiffuseTextureNames(ZevSurfaceMaterial& material)
{
    std::vector<std::string> names;
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    const ZevProperty diffuse = material.FindProperty(ZevSurfaceMaterial::sDiffuse);
    // The validity test is part of the loop condition, so a material without the diffuse property
    // gives an empty list.
    for (int i = 0; diffuse.IsValid() && i < diffuse.GetSrcObjectCount(textures); ++i) {
        auto* texture = static_cast<ZevTexture*>(diffuse.GetSrcObject(textures, i));
        if (auto* layered = ZevLayeredTexture::Cast(texture)) {
            // The layers are the texture's connected sources, and their connection order is the
            // stacking order that the callers compare.
            const ZevProperty& stack = layered->GetRootProperty();
            for (int k = 0; k < stack.GetSrcObjectCount(textures); ++k)
                names.push_back(static_cast<ZevTexture*>(stack.GetSrcObject(textures, k))->GetName());
        } else {
            names.push_back(texture->GetName());
        }
    }
    return names;
}

// A material with two maps: the first map is the first layer's texture and
// the second the second layer's, on the faces of that material only, so the
// node's material shows both, the first below.
TEST(TdsReader, EachMapOfAMaterialGoesToItsLayer)
{
    TdsReadFixture f;
    // The position in this array is used again below, as the group index and, by face % 2, as the
    // material expected on a face.
    const std::pair<const char*, std::pair<const char*, const char*>> materials[] = {
        {"Duo", {"base.jpg", "detail.jpg"}}, {"Plain", {"", ""}}};
    for (const auto& [name, maps] : materials) {
        ThreeDsMaterial* material = nullptr;
        ThreeDsInitMaterial(&material);
        std::strncpy(material->name, name, 16);
        std::strncpy(material->texture.name, maps.first, 12);
        std::strncpy(material->texture2.name, maps.second, 12);
        material->texture2.percent = 0.5f;
        ThreeDsPutMaterial(f.database, material);
        ThreeDsReleaseMaterial(&material);
    }
    // Four triangles over four textured corners, two per material.
    ThreeDsMeshObject* mesh = nullptr;
    ThreeDsInitMeshObject(&mesh, 4, 4, kThreeDsMeshTexVerts);
    std::strncpy(mesh->name, "Box", 10);
    const ThreeDsPoint corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int v = 0; v < 4; ++v) {
        mesh->vertices[v] = corners[v];
        mesh->texVerts[v] = {corners[v].x, corners[v].y};
    }
    for (int face = 0; face < 4; ++face)
        mesh->faces[face] = face % 2 ? ThreeDsFace{0, 2, 3, 0} : ThreeDsFace{0, 1, 2, 0};
    mesh->materialGroupCount = 2;
    ThreeDsAllocMeshArrays(mesh, kThreeDsMeshMaterialGroups);
    for (uint16_t g = 0; g < 2; ++g) {
        std::strncpy(mesh->materialGroups[g].name, materials[g].first, 16);
        mesh->materialGroups[g].faceCount = 2;
        ThreeDsAllocMaterialGroupFaces(mesh, g, 2);
        // The groups interleave: Duo has faces 0 and 2, Plain has 1 and 3. A reader that took
        // faces in blocks would be caught by the check per face.
        mesh->materialGroups[g].faces[0] = uint16_t(g);
        mesh->materialGroups[g].faces[1] = uint16_t(g + 2);
    }
    ThreeDsPutMesh(f.database, mesh);
    ThreeDsFreeMeshObject(&mesh);
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();

    ZevNode* box = f.Node("Box");
    ASSERT_NE(box, nullptr);
    ZevMesh* built = box->GetMesh();
    ASSERT_NE(built, nullptr);
    // The textures became the materials' own: no texture element is left.
    for (int k = 0; k < built->GetLayerCount(); ++k)
        EXPECT_EQ(built->GetLayer(k)->GetTextures(ZevLayerElement::TextureDiffuse), nullptr) << "layer " << k;
    // Lists are compared here and not sets, so base.jpg and detail.jpg in the wrong order would
    // fail.
    std::map<std::string, std::vector<std::string>> named;
    for (int m = 0; m < box->GetMaterialCount(); ++m)
        named[box->GetMaterial(m)->GetName()] = TdsDiffuseTextureNames(*box->GetMaterial(m));
    const std::map<std::string, std::vector<std::string>> expected{{"Duo", {"base.jpg", "detail.jpg"}},
                                                                   {"Plain", {}}};
    EXPECT_EQ(named, expected);
    // Faces keep their own material.
    ZevLayerElementMaterial* faceMaterials = built->GetLayer(0)->GetMaterials();
    ASSERT_NE(faceMaterials, nullptr);
    // One material index for each of the four faces.
    ASSERT_EQ(faceMaterials->GetIndexArray().GetCount(), 4);
    for (int face = 0; face < 4; ++face) {
        const int index = faceMaterials->GetIndexArray().GetAt(face);
        // Checked before the index is used, as a face without a material would otherwise make the
        // next line reach outside the node's list.
        ASSERT_TRUE(index >= 0 && index < box->GetMaterialCount()) << face;
        EXPECT_STREQ(box->GetMaterial(index)->GetName(), materials[face % 2].first) << face;
    }

    // Written and read again, the faces keep both maps, in their order.
    const std::string again = f.folder.Sub("again.3ds");
    {
        // The writer lives in a block of its own, so it is gone before the file is opened for
        // reading.
        ThreeDsFileWriter writer(*f.manager, 0, f.status);
        ASSERT_TRUE(writer.FileCreate(again.c_str()) && writer.Write(f.scene)) << f.status.GetErrorText();
    }
    // A second fixture gives the file an empty scene, so nothing from the first read can be
    // mistaken for a result of this one.
    TdsReadFixture back;
    ASSERT_TRUE(back.Read(again)) << back.status.GetErrorText();
    ZevNode* backBox = back.Node("Box");
    ASSERT_NE(backBox, nullptr);
    // Materials are compared by their texture lists alone and not by name. A multiset is used so
    // that a surplus or doubled material would still show.
    std::multiset<std::vector<std::string>> shown;
    for (int m = 0; m < backBox->GetMaterialCount(); ++m)
        shown.insert(TdsDiffuseTextureNames(*backBox->GetMaterial(m)));
    EXPECT_EQ(shown, (std::multiset<std::vector<std::string>>{{"base.jpg", "detail.jpg"}, {}}));
}

TEST(TdsReader, NodesSharingAMeshWithOtherPivotsGetTheirOwnCopy)
{
    TdsReadFixture f;
    f.Option("Rescaling", false);
    f.PutMesh("Tri", {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    // Three nodes name the one mesh and differ by instance. The first and third have the same
    // pivot, the second another.
    TdsPutObjectNode(f.database, "Tri", {1, 0, 0}, "a");
    TdsPutObjectNode(f.database, "Tri", {2, 0, 0}, "b");
    TdsPutObjectNode(f.database, "Tri", {1, 0, 0}, "c");
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevMesh* a = f.Node("Tri.a")->GetMesh();
    ZevMesh* b = f.Node("Tri.b")->GetMesh();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Equal pivots need no copy, so the third node shares the first node's mesh even though
    // another one was read in between.
    EXPECT_EQ(f.Node("Tri.c")->GetMesh(), a);
    // The mesh names no material: the nodes of one mesh share the default
    // material of the first, a copy has its own.
    ASSERT_EQ(f.Node("Tri.a")->GetMaterialCount(), 1);
    ASSERT_EQ(f.Node("Tri.b")->GetMaterialCount(), 1);
    ASSERT_EQ(f.Node("Tri.c")->GetMaterialCount(), 1);
    // A default material is named after the node that first needed it, with "Mat" added.
    EXPECT_STREQ(f.Node("Tri.a")->GetMaterial(0)->GetName(), "Tri.aMat");
    EXPECT_STREQ(f.Node("Tri.b")->GetMaterial(0)->GetName(), "Tri.bMat");
    EXPECT_EQ(f.Node("Tri.c")->GetMaterial(0), f.Node("Tri.a")->GetMaterial(0));
    // The pivot is taken off the points: 5 - 1 = 4 for the first mesh and 5 - 2 = 3 for the copy.
    // This is why a mesh cannot be shared between different pivots.
    EXPECT_NEAR(a->GetControlPoints()[0][0], 4.0, 1e-6);
    EXPECT_NEAR(b->GetControlPoints()[0][0], 3.0, 1e-6);
}

// Each node names the one before as its parent; a name no node has, or a
// node's own name, leaves the node under the top node.
TEST(TdsReader, NamedParentsLinkALongChain)
{
    TdsReadFixture f;
    // Deep enough that the links are tested over a long chain and not just between one parent and
    // child.
    constexpr int kDepth = 300;
    // Each node gets a mesh of its own name first, then a motion that refers to its parent by
    // name. All names used here fit within the ten characters copied.
    const auto put = [&f](const std::string& name, const std::string& parent) {
        f.PutMesh(name.c_str(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
        ThreeDsObjectMotion* motion = nullptr;
        ThreeDsInitObjectMotion(&motion, 1, 1, 1, 0, 0);
        std::strncpy(motion->name, name.c_str(), 10);
        std::strncpy(motion->parent, parent.c_str(), 10);
        ThreeDsPutObjectMotion(f.database, motion);
        ThreeDsReleaseObjectMotion(&motion);
    };
    for (int i = 0; i < kDepth; ++i)
        put("N" + std::to_string(i), i > 0 ? "N" + std::to_string(i - 1) : "");
    put("Lost", "Nowhere");
    put("Self", "Self");
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    ZevNode* root = f.Node("Zev_Root");
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < kDepth; ++i) {
        ZevNode* node = f.Node(("N" + std::to_string(i)).c_str());
        ASSERT_NE(node, nullptr) << i;
        // The chain is checked link by link, so a single node left at the top or hung under the
        // wrong parent is reported with its index.
        EXPECT_EQ(node->GetParent(), i > 0 ? f.Node(("N" + std::to_string(i - 1)).c_str()) : root) << i;
    }
    EXPECT_EQ(f.Node("Lost")->GetParent(), root);
    EXPECT_EQ(f.Node("Self")->GetParent(), root);
}

TEST(TdsReader, AnEarlierToolkitErrorDoesNotFailTheNextFile)
{
    TdsReadFixture f;
    f.PutMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}});
    const std::string path = f.Save();
    // The error is pushed after the save and left pending, so it is there when the read begins and
    // must not be taken for one of its own.
    ThreeDsPushError(ERR_INVALID_DATA);
    EXPECT_TRUE(f.Read(path)) << f.status.GetErrorText();
}

TEST(TdsReader, AMissingFileIsRefusedWithTheToolkitText)
{
    TdsReadFixture f;
    ThreeDsFileReader reader(*f.manager, 0, f.status);
    EXPECT_FALSE(reader.FileOpen(f.folder.Sub("missing.3ds").c_str()));
    EXPECT_FALSE(reader.IsFileOpen());
    EXPECT_NE(f.status.GetCode(), 0);
    // The status carries the toolkit's own error name, so the reason is not lost between the
    // toolkit and the reader.
    EXPECT_NE(std::string(f.status.GetErrorText()).find("3DS-ERR"), std::string::npos);
    // A reader whose open failed must refuse to read even when it is given a valid scene.
    EXPECT_FALSE(reader.Read(f.scene));
}

TEST(TdsReader, ADocumentThatIsNoSceneIsRefused)
{
    TdsReadFixture f;
    ThreeDsFileReader reader(*f.manager, 0, f.status);
    // No file is open here either, yet the message concerns the document, so the scene is checked
    // first.
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(f.status.GetErrorText(), "Invalid document handle");
}

// Each mesh with a keyframer node of one key per track becomes a mesh, a
// node, its default material and the curves of its three tracks. The mesh
// has no map, so nothing is left for the material converter to copy:
// nothing the read makes is left unconnected.
TEST(TdsReaderObjects, AFileOfManyMeshesGivesAFixedSetOfObjectsPerMesh)
{
    TdsReadFixture f;
    const int meshes = 30;
    for (int i = 0; i < meshes; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "M%d", i);
        f.PutMesh(name, TdsReadFixture::CubeVertices(), TdsReadFixture::CubeFaces());
        ThreeDsObjectMotion* motion = nullptr;
        ThreeDsInitObjectMotion(&motion, 1, 1, 1, 0, 0);
        // The node's name has to equal the mesh's for the two to meet; "M29" is the longest one
        // used.
        std::strcpy(motion->name, name);
        ThreeDsPutObjectMotion(f.database, motion);
        ThreeDsReleaseObjectMotion(&motion);
    }
    std::map<std::string, int> made;
    // What the manager holds before the read, such as the fixture's scene, is noted so that the
    // count covers just what is added.
    std::set<ZevObject*> before;
    for (int i = 0; i < f.manager->GetObjectCount(); ++i)
        before.insert(f.manager->GetObject(i));
    ASSERT_TRUE(f.SaveAndRead()) << f.status.GetErrorText();
    std::set<std::string> loose;
    for (int i = 0; i < f.manager->GetObjectCount(); ++i) {
        ZevObject* object = f.manager->GetObject(i);
        if (before.count(object))
            continue;
        ++made[object->GetClassId().GetName()];
        // An object with neither a source nor a destination is connected to nothing. Its name is
        // kept so that a failure says which one it was.
        if (object->GetRootProperty().GetSrcObjectCount() == 0 && object->GetRootProperty().GetDstObjectCount() == 0)
            loose.insert(object->GetName());
    }
    // For 30 meshes that is 31 nodes, the extra one being the reference node, 90 curve nodes for
    // three tracks each, and 270 curves, since each track has three channels. Whole maps are
    // compared, so an object of any other class fails too.
    const std::map<std::string, int> expected = {
        {"ZevMesh", meshes},           {"ZevNode", meshes + 1},     {"ZevSurfacePhong", meshes},
        {"ZevAnimCurveNode", 3 * meshes}, {"ZevAnimCurve", 9 * meshes}, {"ZevAnimStack", 1},
        {"ZevAnimLayer", 1}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(loose, std::set<std::string>());
    for (int i = 0; i < meshes; ++i) {
        ZevNode* node = f.Node(("M" + std::to_string(i)).c_str());
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetMaterialCount(), 1);
        EXPECT_STREQ(node->GetMaterial(0)->GetName(), ("M" + std::to_string(i) + "Mat").c_str());
        // No face shows a map: no texture element either.
        ZevMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetLayer(0)->GetTextures(ZevLayerElement::TextureDiffuse), nullptr);
    }
}

} // namespace
