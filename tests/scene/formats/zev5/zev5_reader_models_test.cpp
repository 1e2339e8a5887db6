// ZEV 5 models: node fields, attributes by "Type", cameras, skeletons.

#include "zev5_reader_test_support.h"

#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

namespace {

using Zev5ModelsTest = Zev5ReaderTest;

// Takes the node by its bare name, without the "Model::" prefix used inside the file. Callers pass
// the fixture's scene after a Read, so that the lookup sees what was just read.
ZevNode* Zev5ModelsTestNode(ZevScene* scene, const char* name)
{
    return scene->GetRootNode()->FindChild(name);
}

// "TRUE" hides the node whatever its case, but "1" does not count as true. The field has the
// opposite sense of the property it sets: hidden means Show is false.
TEST_P(Zev5ModelsTest, HiddenOnlyForTrueInAnyCase)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Upper", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            f.FieldWriteNamedString("Hidden", "TRUE");
        });
        WriteZev5TestModel(file, "One", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            f.FieldWriteNamedString("Hidden", "1");
        });
    }));
    ASSERT_NE(Zev5ModelsTestNode(scene, "Upper"), nullptr);
    ASSERT_NE(Zev5ModelsTestNode(scene, "One"), nullptr);
    EXPECT_FALSE(Zev5ModelsTestNode(scene, "Upper")->Show.Get());
    EXPECT_TRUE(Zev5ModelsTestNode(scene, "One")->Show.Get());
}

// Covers the three outcomes of the type lookup: an unknown type leaves the node without an
// attribute, a known one creates it, and a model with no "Type" field at all becomes a mesh, even
// with no geometry written.
TEST_P(Zev5ModelsTest, TypeNamesPickTheAttribute)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Foo", [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Foo"); });
        WriteZev5TestModel(file, "Null", [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Null"); });
        WriteZev5TestModel(file, "Mesh", [](ZevStreamFieldFile&) {});
    }));
    EXPECT_EQ(Zev5ModelsTestNode(scene, "Foo")->GetNodeAttribute(), nullptr);
    EXPECT_NE(Zev5ModelsTestNode(scene, "Null")->GetNull(), nullptr);
    EXPECT_NE(Zev5ModelsTestNode(scene, "Mesh")->GetMesh(), nullptr);
}

// The same 0.5 is read in two ways. Directly in the model it is multiplied by 100 and gives 50;
// inside "Properties" it is taken unscaled and stays 0.5. Applying the factor in both places would
// make the second node's size 50 as well.
TEST_P(Zev5ModelsTest, LimbNodeSizeFromTheModelIsInHundredths)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Old", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "LimbNode");
            f.FieldWriteNamedDouble("Size", 0.5);
        });
        WriteZev5TestModel(file, "New", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "LimbNode");
            f.FieldWriteBegin("Properties");
            f.FieldWriteBlockBegin();
            f.FieldWriteNamedDouble("Size", 0.5);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        });
    }));
    ASSERT_NE(Zev5ModelsTestNode(scene, "Old")->GetSkeleton(), nullptr);
    EXPECT_DOUBLE_EQ(Zev5ModelsTestNode(scene, "Old")->GetSkeleton()->Size.Get(), 50.0);
    EXPECT_EQ(Zev5ModelsTestNode(scene, "Old")->GetSkeleton()->GetSkeletonType(), ZevSkeleton::eLimbNode);
    EXPECT_DOUBLE_EQ(Zev5ModelsTestNode(scene, "New")->GetSkeleton()->Size.Get(), 0.5);
}

// Reads the same camera at three versions on either side of the limits 117 and 210. The aspect
// width shows the first limit, and the meaning of "Aperture" shows the second.
TEST_P(Zev5ModelsTest, CameraFieldsFollowTheCameraVersion)
{
    // Only one of focal and fieldOfView is compared in a case, depending on the version. The 35.0
    // of the first two rows and the -1.0 of the last are never looked at.
    struct Case {
        int version;
        double aspectW;
        double focal;
        double fieldOfView;
    };
    // Before 117 the aspect was an integer; before 210 "Aperture" was the
    // field of view.
    for (const Case& c : {Case{116, 640.0, 35.0, 33.0}, Case{117, 640.5, 35.0, 33.0}, Case{210, 640.5, 50.0, -1.0}}) {
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
            WriteZev5TestModel(file, "Cam", [&](ZevStreamFieldFile& f) {
                // The model's own version comes first, the camera's after.
                f.FieldWriteNamedInt("Version", 232);
                f.FieldWriteNamedString("Type", "Camera");
                f.FieldWriteNamedInt("Version", c.version);
                // The value has to be written in the type the version calls for: an integer 640
                // for version 116, a double 640.5 from 117 on.
                if (c.version < 117)
                    f.FieldWriteNamedInt("AspectW", 640);
                else
                    f.FieldWriteNamedDouble("AspectW", 640.5);
                f.FieldWriteNamedDouble("FocalLength", 50.0);
                f.FieldWriteNamedDouble("Aperture", 33.0);
            });
        }));
        ZevCamera* camera = Zev5ModelsTestNode(scene, "Cam")->GetCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_DOUBLE_EQ(camera->AspectWidth.Get(), c.aspectW) << c.version;
        // From 210 on, FocalLength is used and gives 50. Below that, the 33 written as "Aperture"
        // must turn up as the field of view.
        if (c.version >= 210)
            EXPECT_DOUBLE_EQ(camera->FocalLength.Get(), c.focal);
        else
            EXPECT_DOUBLE_EQ(camera->FieldOfView.Get(), c.fieldOfView);
        // Neither format is written to the file, and all three versions are expected to give the
        // same two values.
        EXPECT_EQ(camera->GetApertureFormat(), 4);
        EXPECT_EQ(camera->GetFormat(), 0);
    }
}

// "Parent" names a child that is defined after it, and also one that does not exist. The first
// must be found although it comes later in the file, the second skipped without failing the read.
TEST_P(Zev5ModelsTest, ChildrenByNameWithoutCyclesOrUnknownNames)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Parent", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            f.FieldWriteBegin("Children");
            f.FieldWriteString("Model::Child");
            f.FieldWriteString("Model::Nobody");
            f.FieldWriteEnd();
        });
        // A child naming its parent back must not close a cycle.
        WriteZev5TestModel(file, "Child", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            f.FieldWriteNamedString("Children", "Model::Parent");
            f.FieldWriteNamedString("LookAtModel", "Model::Parent");
        });
    }));
    ZevNode* root = scene->GetRootNode();
    // Counts the whole tree below the root. Exactly 2 means that "Nobody" produced no node and
    // that neither real node was lost while the cycle was broken.
    EXPECT_EQ(root->GetChildCount(true), 2);
    ZevNode* parent = root->FindChild("Parent");
    ZevNode* child = root->FindChild("Child");
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    // One holds the other and the top one hangs under the root.
    ZevNode* top = parent->GetParent() == root ? parent : child;
    // The test leaves open which of the two names wins. If neither node hung directly under the
    // root, top would be the child and this check would fail.
    EXPECT_EQ(top->GetParent(), root);
    EXPECT_EQ(top->GetChildCount(), 1);
    // The look-at link is separate from the hierarchy and must be resolved whichever node ended up
    // on top.
    EXPECT_EQ(child->GetTarget(), parent);
}

// Runs each test above for both values of the fixture's parameter, the binary and the ASCII form.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5ModelsTest, ::testing::Bool());

} // namespace
