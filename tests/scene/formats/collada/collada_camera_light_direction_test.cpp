// Cameras and lights point along other axes in COLLADA than in a scene: the
// writer turns them and the reader turns them back. Through a write and a
// read, in both transform modes, each node keeps its global orientation,
// and a file another program wrote points its camera and light where its
// transforms say.

#include "collada_writer_test_support.h"

#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ColladaCameraLightDirection = ColladaWriterTest;

constexpr double kDegrees = 57.29577951308232;

double AngleBetween(const ZevVector4& a, const ZevVector4& b)
{
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos(c) * kDegrees;
}

ZevVector4 Axis(const ZevAffineMatrix& global, int row, double sign = 1.0)
{
    const ZevVector4 r = global.GetRow(row);
    return ZevVector4(sign * r[0], sign * r[1], sign * r[2], 0.0);
}

struct Pose {
    std::string name;
    ZevAffineMatrix global;
};

ZevNode* AddRigNode(ZevScene* scene, const char* name, ZevNode* parent)
{
    ZevNode* node = ZevNode::Create(scene, name);
    (parent ? parent : scene->GetRootNode())->AddChild(node);
    return node;
}

// Cameras and lights of several kinds of rotation set-up, and a child below
// a turned camera.
void BuildRig(ZevScene* scene)
{
    const int set = ZevNode::kSourcePivot;
    // Rotation inactive: its leftover pre- and post-rotation do not count.
    ZevNode* eye = AddRigNode(scene, "eye", nullptr);
    eye->SetNodeAttribute(ZevCamera::Create(scene, "eyeCam"));
    eye->LclTranslation.Set(ZevDouble3(1, 2, 3));
    eye->LclRotation.Set(ZevDouble3(10, 30, -20));
    eye->SetPreRotation(set, ZevVector4(15, 0, 0));
    eye->SetPostRotation(set, ZevVector4(0, 0, 40));
    ZevNode* rig = AddRigNode(scene, "rig", eye);
    rig->LclTranslation.Set(ZevDouble3(0, 0, 5));
    rig->LclRotation.Set(ZevDouble3(0, 25, 0));

    // Rotation active with a pre- and a post-rotation of its own.
    ZevNode* lens = AddRigNode(scene, "lens", nullptr);
    lens->SetNodeAttribute(ZevCamera::Create(scene, "lensCam"));
    lens->SetRotationActive(true);
    lens->LclRotation.Set(ZevDouble3(0, -30, 10));
    lens->SetPreRotation(set, ZevVector4(0, 20, 0));
    lens->SetPostRotation(set, ZevVector4(5, 10, 0));
    lens->SetRotationOrder(set, 4);

    ZevLight* spot = ZevLight::Create(scene, "spotLight");
    spot->LightType.Set(ZevLight::eSpot);
    ZevNode* lamp = AddRigNode(scene, "lamp", nullptr);
    lamp->SetNodeAttribute(spot);
    lamp->LclTranslation.Set(ZevDouble3(-4, 6, 0));
    lamp->LclRotation.Set(ZevDouble3(0, 45, 15));

    ZevLight* directional = ZevLight::Create(scene, "sunLight");
    directional->LightType.Set(ZevLight::eDirectional);
    ZevNode* sun = AddRigNode(scene, "sun", nullptr);
    sun->SetNodeAttribute(directional);
    sun->SetRotationActive(true);
    sun->LclRotation.Set(ZevDouble3(-60, 0, 0));
    sun->SetPostRotation(set, ZevVector4(0, 0, 25));
}

TEST_F(ColladaCameraLightDirection, CamerasAndLightsPointTheSameWayAfterAWriteAndARead)
{
    const char* names[] = {"eye", "rig", "lens", "lamp", "sun"};
    for (bool singleMatrix : {true, false}) {
        SCOPED_TRACE(singleMatrix ? "single matrix" : "transform stack");
        scene = ZevScene::Create(manager, singleMatrix ? "matrix" : "stack");
        BuildRig(scene);
        std::vector<Pose> before;
        for (const char* name : names)
            before.push_back({name, FindNode(name)->EvaluateGlobalTransform()});
        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        ASSERT_TRUE(writeResult) << status.GetErrorText();
        // The write leaves the scene pointing where it did.
        for (const Pose& pose : before) {
            const ZevAffineMatrix now = FindNode(pose.name.c_str())->EvaluateGlobalTransform();
            for (int row = 0; row < 3; ++row)
                EXPECT_LT(AngleBetween(Axis(now, row), Axis(pose.global, row)), 1e-4) << pose.name << " row " << row;
        }

        scene = ZevScene::Create(manager, "again");
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        for (const Pose& pose : before) {
            ZevNode* read = FindNode(pose.name.c_str());
            ASSERT_NE(read, nullptr) << pose.name;
            const ZevAffineMatrix global = read->EvaluateGlobalTransform();
            // A camera looks down its X axis, a light shines down -Y.
            if (read->GetCamera()) {
                EXPECT_LT(AngleBetween(Axis(global, 0), Axis(pose.global, 0)), 1e-4)
                    << "the camera " << pose.name << " looks "
                    << AngleBetween(Axis(global, 0), Axis(pose.global, 0)) << " degrees away";
            }
            if (read->GetLight()) {
                EXPECT_LT(AngleBetween(Axis(global, 1, -1.0), Axis(pose.global, 1, -1.0)), 1e-4)
                    << "the light " << pose.name << " shines "
                    << AngleBetween(Axis(global, 1, -1.0), Axis(pose.global, 1, -1.0)) << " degrees away";
            }
            for (int row = 0; row < 3; ++row)
                EXPECT_LT(AngleBetween(Axis(global, row), Axis(pose.global, row)), 1e-4) << pose.name << " row " << row;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(global.Get(3, c), pose.global.Get(3, c), 1e-5) << pose.name;
        }
    }
}

TEST_F(ColladaCameraLightDirection, TwoWritesOfATurnedSceneWriteTheSameFile)
{
    for (bool singleMatrix : {true, false}) {
        scene = ZevScene::Create(manager, singleMatrix ? "matrix" : "stack");
        BuildRig(scene);
        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        const std::string first = WrittenText();
        ASSERT_NE(Export(), nullptr);
        EXPECT_EQ(WrittenText(), first) << "single matrix " << singleMatrix;
    }
}

// A column-vector rotation about one axis, degrees.
void RotateAbout(int axis, double degrees, double v[3])
{
    const double a = degrees / kDegrees;
    const double c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    const double vi = v[i], vj = v[j];
    v[i] = c * vi - s * vj;
    v[j] = s * vi + c * vj;
}

// Where a COLLADA node whose rotate elements are Z, Y and X (document order)
// sends its -Z axis.
ZevVector4 ColladaDownZ(double z, double y, double x)
{
    double v[3] = {0, 0, -1};
    RotateAbout(0, x, v);
    RotateAbout(1, y, v);
    RotateAbout(2, z, v);
    return ZevVector4(v[0], v[1], v[2], 0.0);
}

TEST_F(ColladaCameraLightDirection, TheDucksCameraAndLightPointWhereTheFileSays)
{
    ASSERT_TRUE(ReadFile(std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/duck.dae"));
    // The manifest: nodes camera1 (camera cameraShape1) and
    // directionalLight1 (a directional light).
    ZevNode* camera = FindNode("camera1");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetCamera(), nullptr);
    EXPECT_EQ(std::string(camera->GetCamera()->GetName()), "cameraShape1");
    ZevNode* light = FindNode("directionalLight1");
    ASSERT_NE(light, nullptr);
    ASSERT_NE(light->GetLight(), nullptr);
    EXPECT_EQ(light->GetLight()->LightType.Get(), ZevLight::eDirectional);

    // rotateZ 0, rotateY -223.2, rotateX -38.4; and -12.8709, -191.679,
    // -45.6358.
    EXPECT_LT(AngleBetween(Axis(camera->EvaluateGlobalTransform(), 0), ColladaDownZ(0, -223.2, -38.4)), 1e-4);
    EXPECT_LT(AngleBetween(Axis(light->EvaluateGlobalTransform(), 1, -1.0), ColladaDownZ(-12.8709, -191.679, -45.6358)),
              1e-4);
}

} // namespace
