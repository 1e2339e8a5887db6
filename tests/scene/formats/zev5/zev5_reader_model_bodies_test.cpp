// ZEV 5 marker, effector and optical bodies, legacy limits and pivots,
// pivots of object-layout properties, and the later camera fields.

#include "zev5_reader_test_support.h"

#include "scene/animation/zev_limits_utilities.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"

namespace {

using Zev5ModelBodiesTest = Zev5ReaderTest;

// Compares with plain ==, without a tolerance, so a value such as 0.1 must come back from the file
// as exactly the double that was written, in either file form.
bool Zev5BodiesSame(const ZevDouble3& value, double x, double y, double z)
{
    return value[0] == x && value[1] == y && value[2] == z;
}

// Looks at the first three components only. A wrong fourth component of the vector would not make
// a test fail.
bool Zev5BodiesSame(const ZevVector4& value, double x, double y, double z)
{
    return value[0] == x && value[1] == y && value[2] == z;
}

// Writes five models and checks that the "Type" string picks the attribute: "Marker",
// "OpticalMarker", "IKEffector" and "FKEffector" all give a ZevMarker of differing type, while
// "Optical" gives an attribute of another kind. The first two models also show the two places a
// marker's colour can come from, a "Properties" block and nested "Channel" blocks.
TEST_P(Zev5ModelBodiesTest, MarkersTakeTheirTypeAndColourFromPropertiesOrChannels)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Plain", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Marker");
            // These fields carry the names of the marker's own properties. ShowLabel is written as
            // the integer 1 and has to arrive as true.
            WriteZev5TestNamedBlock(f, "Properties", nullptr, [](ZevStreamFieldFile& p) {
                p.FieldWriteNamedInt("Look", 3);
                p.FieldWriteNamedDouble("Size", 42.0);
                WriteZev5TestDoubles(p, "Color", {0.1, 0.2, 0.3});
                p.FieldWriteNamedInt("ShowLabel", 1);
            });
        });
        WriteZev5TestModel(file, "Channels", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "OpticalMarker");
            WriteZev5TestNamedBlock(f, "Channel", "Transform", [](ZevStreamFieldFile&) {});
            // The colour channel stands beside "Transform" in the model, with one nested channel
            // for each component. Only X and Z are written, so red becomes 0.5, blue becomes 0.25,
            // and the missing Y shows what happens to a component the file does not give.
            WriteZev5TestNamedBlock(f, "Channel", "Color", [](ZevStreamFieldFile& color) {
                WriteZev5TestNamedBlock(color, "Channel", "X", [](ZevStreamFieldFile& c) { c.FieldWriteNamedDouble("Default", 0.5); });
                WriteZev5TestNamedBlock(color, "Channel", "Z", [](ZevStreamFieldFile& c) { c.FieldWriteNamedDouble("Default", 0.25); });
            });
        });
        WriteZev5TestModel(file, "Reach", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "IKEffector");
            f.FieldWriteNamedDouble("IKReachTranslation", 30.0);
            f.FieldWriteNamedDouble("IKReachRotation", 40.0);
        });
        WriteZev5TestModel(file, "Fk", [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "FKEffector"); });
        WriteZev5TestModel(file, "Reference", [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Optical"); });
    }));
    ZevNode* root = scene->GetRootNode();
    ZevMarker* plain = static_cast<ZevMarker*>(root->FindChild("Plain")->GetNodeAttribute());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetType(), ZevMarker::eStandard);
    EXPECT_EQ(plain->Look.Get(), 3);
    EXPECT_DOUBLE_EQ(plain->Size.Get(), 42.0);
    EXPECT_TRUE(plain->ShowLabel.Get());
    EXPECT_TRUE(Zev5BodiesSame(plain->Color.Get(), 0.1, 0.2, 0.3));

    ZevMarker* channels = static_cast<ZevMarker*>(root->FindChild("Channels")->GetNodeAttribute());
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->GetType(), ZevMarker::eOptical);
    // Y keeps the marker's own green.
    const double green = ZevMarker::Create(manager, "fresh")->Color.Get()[1];
    // The expected green is taken from a newly created marker, so this check keeps working if the
    // default colour of markers changes.
    EXPECT_TRUE(Zev5BodiesSame(channels->Color.Get(), 0.5, green, 0.25));

    ZevMarker* reach = static_cast<ZevMarker*>(root->FindChild("Reach")->GetNodeAttribute());
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->GetType(), ZevMarker::eEffectorIK);
    // The two reach values sit directly in the model, outside any "Properties" block, and are
    // expected as the effector's default reaches, unscaled.
    EXPECT_DOUBLE_EQ(reach->GetDefaultIKReachTranslation(), 30.0);
    EXPECT_DOUBLE_EQ(reach->GetDefaultIKReachRotation(), 40.0);
    EXPECT_EQ(static_cast<ZevMarker*>(root->FindChild("Fk")->GetNodeAttribute())->GetType(), ZevMarker::eEffectorFK);
    ASSERT_NE(root->FindChild("Reference")->GetNodeAttribute(), nullptr);
    // This attribute is not a marker, so it is checked through the general attribute type and not
    // cast to ZevMarker as the others are.
    EXPECT_EQ(root->FindChild("Reference")->GetNodeAttribute()->GetAttributeType(), ZevNodeAttribute::eOpticalReference);
}

// One "Null" model carries a "Limits" and a "Pivots" block, and their fields end up in several
// places of the node: rotation defaults in the pre-rotation, axis values in the post-rotation,
// scaling defaults in the limits. The pivots of "Package" belong to set 0 and those of "File" to
// set 1.
TEST_P(Zev5ModelBodiesTest, LegacyLimitsAndPivotsFillThePivotSets)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Joint", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            WriteZev5TestNamedBlock(f, "Limits", nullptr, [](ZevStreamFieldFile& l) {
                l.FieldWriteNamedInt("REnable", 1);
                // Only X is given. The pre-rotation of set 0 is therefore expected as (10, 0, 0),
                // the components left out being 0.
                l.FieldWriteNamedDouble("RXDefault", 10.0);
                // A scaling component left out counts as 1 and not as 0, so Y alone gives a
                // maximum of (1, 2, 1).
                l.FieldWriteNamedDouble("SYDefault", 2.0);
                // The number is not carried over as it stands: the 0 written here is expected back
                // as rotation order 6.
                l.FieldWriteNamedInt("RType", 0);
                l.FieldWriteNamedDouble("RZAxis", 5.0);
            });
            WriteZev5TestNamedBlock(f, "Pivots", nullptr, [](ZevStreamFieldFile& p) {
                p.FieldWriteNamedInt("Version", 1);
                WriteZev5TestNamedBlock(p, "Package", nullptr, [](ZevStreamFieldFile& set) {
                    WriteZev5TestDoubles(set, "RotationPivot", {1, 2, 3});
                });
                WriteZev5TestNamedBlock(p, "File", nullptr, [](ZevStreamFieldFile& set) {
                    set.FieldWriteNamedInt("PivotEnabled", 1);
                    WriteZev5TestDoubles(set, "ScalingPivot", {4, 5, 6});
                });
            });
        });
    }));
    ZevNode* node = scene->GetRootNode()->FindChild("Joint");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(Zev5BodiesSame(node->GetPreRotation(0), 10.0, 0.0, 0.0));
    EXPECT_TRUE(Zev5BodiesSame(node->GetPostRotation(0), 0.0, 0.0, 5.0));
    // Starts at a value no check accepts, so the test fails if the getter leaves the variable
    // untouched.
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, 6);
    ZevLimitsUtilities limits(node);
    // The limits are addressed by index: 1 is the rotation, switched on by REnable, and 2 below is
    // the scaling, filled from SYDefault.
    EXPECT_TRUE(limits.GetEnable(1));
    EXPECT_TRUE(Zev5BodiesSame(limits.GetMax(2), 1.0, 2.0, 1.0));
    EXPECT_TRUE(Zev5BodiesSame(node->GetRotationPivot(0), 1.0, 2.0, 3.0));
    EXPECT_TRUE(Zev5BodiesSame(node->GetScalingPivot(1), 4.0, 5.0, 6.0));
    int state = -1;
    node->GetPivotState(1, state);
    // PivotEnabled was written as 1, yet the state expected for set 1 is 0. The -1 above makes
    // sure that this 0 really came from the getter.
    EXPECT_EQ(state, 0);
}

// In the object layout the rotation pivot is an entry of the model's "Properties", with no
// "Pivots" block in the file. The value must still reach pivot set 0.
TEST_P(Zev5ModelBodiesTest, ObjectLayoutPivotsComeFromTheProperties)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& objects) {
        WriteZev5TestObjects(objects, {"Model"}, [](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Pivoted");
            file.FieldWriteString("Null");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Type", "Null");
            WriteZev5TestNamedBlock(file, "Properties", nullptr, [](ZevStreamFieldFile& p) {
                p.FieldWriteNamedInt("Version", 101);
                WriteZev5TestDoubles(p, "RotationPivot", {7, 8, 9});
            });
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    }));
    // No link to the scene is written, so the node is looked up by name through the scene and not
    // among the root's children.
    ZevNode* node = scene->FindNodeByName("Pivoted");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(Zev5BodiesSame(node->GetRotationPivot(0), 7.0, 8.0, 9.0));
}

// The camera names its background texture by the bare name "backdrop", while the texture itself is
// defined inside the mesh model written before it. The reader has to bring the two together across
// models.
TEST_P(Zev5ModelBodiesTest, LaterCameraFieldsAndTheBackgroundTexture)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Textured", [](ZevStreamFieldFile& f) {
            WriteZev5TestDoubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
            // A negative index closes the polygon and stands for its bitwise complement: -3 is
            // vertex 2, so this is the triangle 0, 1, 2.
            WriteZev5TestInts(f, "PolygonVertexIndex", {0, 1, -3});
            WriteZev5TestNamedBlock(f, "Texture", "Texture::backdrop", [](ZevStreamFieldFile&) {});
        });
        WriteZev5TestModel(file, "Cam", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Camera");
            f.FieldWriteNamedInt("Version", 150);
            f.FieldWriteNamedDouble("TurnTable", 12.0);
            f.FieldWriteNamedString("BackgroundTexture", "backdrop");
            f.FieldWriteNamedInt("DisplayMode", 9);
            f.FieldWriteNamedInt("ShowGrid", 0);
            WriteZev5TestDoubles(f, "AudioColor", {1, 0, 1});
            f.FieldWriteNamedDouble("CameraOrthoZoom", 3.0);
            WriteZev5TestNamedBlock(f, "CameraAndLens", nullptr, [](ZevStreamFieldFile& lens) {
                // One field with four values whose order matters. The first switches depth of
                // field on, the second is the focus source and the fourth the focus distance; the
                // third, 3.5, is not checked below.
                lens.FieldWriteBegin("DepthOfField");
                lens.FieldWriteInt(1);
                lens.FieldWriteInt(2);
                lens.FieldWriteDouble(3.5);
                lens.FieldWriteDouble(4.5);
                lens.FieldWriteEnd();
                lens.FieldWriteNamedInt("UseOverSamplingTime", 0);
            });
        });
    }));
    ZevCamera* camera = scene->GetRootNode()->FindChild("Cam")->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_DOUBLE_EQ(camera->TurnTable.Get(), 12.0);
    // With DisplayMode 9 the back plate is expected to be fitted and cropped but not centred.
    EXPECT_TRUE(camera->BackPlateFitImage.Get());
    EXPECT_FALSE(camera->BackPlateCenter.Get());
    EXPECT_TRUE(camera->BackPlateCrop.Get());
    EXPECT_FALSE(camera->ShowGrid.Get());
    EXPECT_TRUE(Zev5BodiesSame(camera->AudioColor.Get(), 1.0, 0.0, 1.0));
    EXPECT_DOUBLE_EQ(camera->OrthoZoom.Get(), 3.0);
    EXPECT_TRUE(camera->UseDepthOfField.Get());
    EXPECT_EQ(camera->FocusSource.Get(), 2);
    EXPECT_DOUBLE_EQ(camera->FocusDistance.Get(), 4.5);
    // UseOverSamplingTime was written as 0, and the real-time switch is expected to be on: the two
    // have opposite senses.
    EXPECT_TRUE(camera->UseRealTimeDOFAndAA.Get());
    // The texture is attached to the property as a connected source object, so it is fetched by
    // connection index and not as a value.
    ZevObject* background = camera->BackgroundTexture.GetSrcObject(0);
    ASSERT_NE(background, nullptr);
    EXPECT_STREQ(background->GetName(), "backdrop");
}

// Writes three fields directly into an object-layout camera, of which only the zoom is expected to
// have an effect. Reading the others here would break the rule this test holds.
TEST_P(Zev5ModelBodiesTest, ObjectLayoutCamerasReadOnlyTheSharedDisplayFields)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& objects) {
        WriteZev5TestObjects(objects, {"Model"}, [](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Cam");
            file.FieldWriteString("Camera");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Type", "Camera");
            file.FieldWriteNamedDouble("TurnTable", 12.0);
            file.FieldWriteNamedInt("ShowGrid", 0);
            file.FieldWriteNamedDouble("CameraOrthoZoom", 3.0);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    }));
    ZevNode* node = scene->FindNodeByName("Cam");
    ASSERT_NE(node, nullptr);
    ZevCamera* camera = node->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_DOUBLE_EQ(camera->TurnTable.Get(), ZevCamera::Create(manager, "fresh")->TurnTable.Get());
    // The file says 0, so a true here shows that the field was passed over and the camera kept its
    // own setting.
    EXPECT_TRUE(camera->ShowGrid.Get());
    EXPECT_DOUBLE_EQ(camera->OrthoZoom.Get(), 3.0);
}

// Bool() yields false and true, so every TEST_P above runs twice, once for each file form.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5ModelBodiesTest, ::testing::Bool());

} // namespace
