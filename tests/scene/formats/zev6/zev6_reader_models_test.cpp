// Model records written by the ZEV 6 writer read back by the ZEV 6 model
// reader (binary and ASCII); crafted model blocks for the reader's own
// rules: old versions, shading letters, shared attributes, producer
// cameras, lights and skeleton sizes.

#include "tests/scene/formats/zev6/zev6_record_reading.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Expects at least three values in expected, since the entries are indexed without a size check.
// EXPECT is used rather than ASSERT, so one call reports each wrong component and the label tells
// which one it was.
void Zev6ExpectSameDouble3(const ZevDouble3& actual, const std::vector<double>& expected)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(actual[c], expected[c]) << "component " << c;
}

// Fixture with one reader per test, made on first use. What that reader learns from one record,
// such as an attribute it has entered under a name, is still there for the next one, and the
// shared attribute test depends on this. The file being read is the base fixture's read member,
// replaced whenever a test opens another file.
class Zev6ReaderModelsTest : public Zev6ObjectsTest {
protected:
    Zev6FileReader& Reader()
    {
        // Made only once: a new reader for each record would lose the table of objects it already
        // knows.
        if (!reader) {
            reader = std::make_unique<Zev6FileReader>(*manager, nullptr, 0, readStatus);
            reader->SetIOSettings(settings);
        }
        // Attached on each call, not just at creation, because a test may have opened another file
        // since. The written models test does so for its second form, and the reader holds only a
        // plain pointer to the file.
        reader->AttachFieldFile(read.get());
        return *reader;
    }

    // Reads the "Model" record of the name into a new node; null when
    // there is none.
    ZevNode* ReadModelRecord(const std::string& name)
    {
        // Starting from the top each time makes the search independent of the order of the records
        // and of where the last reading stopped.
        read->FieldReadRewind();
        while (read->FieldReadBegin("Model")) {
            // The two strings have to be taken in the order in which the record holds them, name
            // first and subtype second, even for a record that will be passed over.
            const std::string first = read->FieldReadString();
            const std::string subtype = read->FieldReadString();
            // The block is entered only when the name matches, as the second test is not reached
            // otherwise. A record that is passed over is therefore still closed by the plain
            // FieldReadEnd below.
            if (first == "Model::" + name && read->FieldReadBlockBegin()) {
                // Each call makes another node, so reading the same name twice gives two separate
                // nodes to compare.
                ZevNode* node = ZevNode::Create(scene, name.c_str());
                // The subtype goes along because the model's attribute depends on it: "LimbNode"
                // ends in a skeleton, "Camera" in a camera. A failure is reported here, yet the
                // node is still returned for the caller's own checks.
                EXPECT_TRUE(Reader().ReadModel(node, subtype.c_str(), nullptr));
                Zev6LeaveField(*read);
                return node;
            }
            read->FieldReadEnd();
        }
        return nullptr;
    }

    // A crafted file of "Model" records (ASCII) whose bodies the test
    // writes, opened at its main section.
    void Craft(const std::function<void(ZevStreamFieldFile&)>& records)
    {
        {
            // The inner scope ends the writing file's life before the same path is opened for
            // reading below.
            ZevStreamFieldFile file(false, &writeStatus);
            ASSERT_TRUE(CreateFieldFile(file, "crafted.zev", false));
            records(file);
            file.CloseSection();
            file.Close();
        }
        read = OpenWritten("crafted.zev");
        ASSERT_NE(read, nullptr);
    }

    // Writes the heading just as ReadModelRecord looks for it: the name with its "Model::" prefix,
    // then the subtype, then a block. Callers pass the bare name, and the body writes only what
    // goes inside the block.
    static void Record(ZevStreamFieldFile& file, const char* name, const char* subtype,
                       const std::function<void(ZevStreamFieldFile&)>& body)
    {
        file.FieldWriteBegin("Model");
        file.FieldWriteString((std::string("Model::") + name).c_str());
        file.FieldWriteString(subtype);
        file.FieldWriteBlockBegin();
        body(file);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    static void Double3(ZevStreamFieldFile& file, const char* name, double x, double y, double z)
    {
        Zev6WriteDouble3(file, name, x, y, z);
    }

    // The reader was built on the base fixture's manager and points to its open file, so it has to
    // go before the base class tears down. Left to the member's destructor, it would outlive
    // TearDown.
    void TearDown() override
    {
        reader.reset();
        Zev6ObjectsTest::TearDown();
    }

    std::unique_ptr<Zev6FileReader> reader;
};

// Builds one node for each of five attribute kinds, writes the scene in two forms and reads every
// model into a new node. The components of each vector differ from one another, so a swapped pair
// would be noticed.
TEST_F(Zev6ReaderModelsTest, WrittenModelsReadBackEqualInBothForms)
{
    ZevNode* cameraNode = SceneNode("cam");
    ZevCamera* camera = ZevCamera::Create(scene, "camAttr");
    camera->Position.Set(ZevDouble3(1.0, 2.0, 3.0));
    camera->InterestPosition.Set(ZevDouble3(0.0, 0.5, -4.0));
    camera->OrthoZoom.Set(2.5);
    camera->FocalLength.Set(50.0);
    cameraNode->SetNodeAttribute(camera);
    cameraNode->SetShadingMode(2);
    cameraNode->SetCullingMode(2);
    cameraNode->LclTranslation.Set(ZevDouble3(4.0, 5.0, 6.0));

    ZevNode* lightNode = SceneNode("lamp");
    ZevLight* light = ZevLight::Create(scene, "lampAttr");
    light->Intensity.Set(75.0);
    light->LightType.Set(2);
    light->Color.Set(ZevDouble3(0.25, 0.5, 1.0));
    lightNode->SetNodeAttribute(light);

    ZevNode* boneNode = SceneNode("bone");
    ZevSkeleton* bone = ZevSkeleton::Create(scene, "boneAttr");
    bone->SetSkeletonType(ZevSkeleton::eLimbNode);
    bone->Size.Set(3.5);
    boneNode->SetNodeAttribute(bone);

    ZevNode* markerNode = SceneNode("mark");
    ZevMarker* marker = ZevMarker::Create(scene, "markAttr");
    marker->SetType(ZevMarker::eEffectorIK);
    marker->Size.Set(7.0);
    markerNode->SetNodeAttribute(marker);

    ZevNode* nullNode = SceneNode("empty");
    nullNode->SetNodeAttribute(ZevNull::Create(scene, "emptyAttr"));

    // Both rounds use the same file name, so the second form replaces the first. The reader stays
    // the same over both rounds and is attached to the newly opened file by Reader().
    for (int form : {1, 0}) {
        SCOPED_TRACE(form);
        WriteAndOpen("models.zev", form);

        ZevNode* cameraRead = ReadModelRecord("cam");
        ASSERT_NE(cameraRead, nullptr);
        EXPECT_EQ(cameraRead->GetShadingMode(), 2);
        EXPECT_EQ(cameraRead->GetCullingMode(), 2);
        // Goes with the version rule checked in the next test: a model counts as old at version
        // 231 and not at 232.
        EXPECT_FALSE(cameraRead->IsOldModel());
        Zev6ExpectSameDouble3(cameraRead->LclTranslation.Get(), {4.0, 5.0, 6.0});
        ZevCamera* cameraBack = cameraRead->GetCamera();
        ASSERT_NE(cameraBack, nullptr);
        Zev6ExpectSameDouble3(cameraBack->Position.Get(), {1.0, 2.0, 3.0});
        Zev6ExpectSameDouble3(cameraBack->InterestPosition.Get(), {0.0, 0.5, -4.0});
        EXPECT_DOUBLE_EQ(cameraBack->OrthoZoom.Get(), 2.5);
        // Kept on the model by the file, moved onto the attribute.
        EXPECT_DOUBLE_EQ(cameraBack->FocalLength.Get(), 50.0);

        ZevNode* lightRead = ReadModelRecord("lamp");
        ASSERT_NE(lightRead, nullptr);
        ZevLight* lightBack = lightRead->GetLight();
        ASSERT_NE(lightBack, nullptr);
        EXPECT_DOUBLE_EQ(lightBack->Intensity.Get(), 75.0);
        EXPECT_EQ(lightBack->LightType.Get(), 2);
        Zev6ExpectSameDouble3(lightBack->Color.Get(), {0.25, 0.5, 1.0});

        ZevNode* boneRead = ReadModelRecord("bone");
        ASSERT_NE(boneRead, nullptr);
        ASSERT_NE(boneRead->GetSkeleton(), nullptr);
        EXPECT_EQ(boneRead->GetSkeleton()->GetSkeletonType(), ZevSkeleton::eLimbNode);
        EXPECT_DOUBLE_EQ(boneRead->GetSkeleton()->Size.Get(), 3.5);

        ZevNode* markerRead = ReadModelRecord("mark");
        ASSERT_NE(markerRead, nullptr);
        // The cast gives null for an attribute of another class, so the null check below also
        // proves that the kind of attribute came back.
        ZevMarker* markerBack = ZevCast<ZevMarker>(markerRead->GetNodeAttribute());
        ASSERT_NE(markerBack, nullptr);
        EXPECT_EQ(markerBack->GetType(), ZevMarker::eEffectorIK);
        EXPECT_DOUBLE_EQ(markerBack->Size.Get(), 7.0);

        ZevNode* nullRead = ReadModelRecord("empty");
        ASSERT_NE(nullRead, nullptr);
        EXPECT_NE(ZevCast<ZevNull>(nullRead->GetNodeAttribute()), nullptr);
        EXPECT_EQ(readStatus.GetCode(), ZevStatus::kSuccess) << readStatus.GetErrorText();
    }
}

// Each crafted record holds just the fields one rule needs. What is left out matters as much as
// what is written, since several of the expected values come from no field at all.
TEST_F(Zev6ReaderModelsTest, ModelFieldsFollowTheirOwnRules)
{
    Craft([](ZevStreamFieldFile& file) {
        Record(file, "old", "Null", [](ZevStreamFieldFile& f) {
            // Version 231 reads as an old model and the 232 of the next record does not, which
            // puts the limit between the two. The letter 'Z' ends as shading mode 0 here, while
            // 'T' below ends as mode 4.
            f.FieldWriteNamedInt("Version", 231);
            f.FieldWriteBegin("Shading");
            f.FieldWriteCharacter('Z');
            f.FieldWriteEnd();
        });
        Record(file, "new", "Null", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("Version", 232);
            f.FieldWriteBegin("Shading");
            f.FieldWriteCharacter('T');
            f.FieldWriteEnd();
            // Culling is kept as a word in the file and becomes a number on the node:
            // "CullingOnCCW" gives mode 1.
            f.FieldWriteNamedString("Culling", "CullingOnCCW");
        });
        // The size of this limb is multiplied by 100 on reading, so 1.5 becomes 150. The bone sent
        // through the writer in the test above comes back with the 3.5 it was given.
        Record(file, "limb", "LimbNode", [](ZevStreamFieldFile& f) { f.FieldWriteNamedDouble("Size", 1.5); });
        // Holds nothing but a version, so the green audio colour and the ortho zoom of 1.0
        // expected below are what a camera has when the file is silent about them.
        Record(file, "lens", "Camera", [](ZevStreamFieldFile& f) { f.FieldWriteNamedInt("Version", 1); });
        Record(file, "lampOld", "Light", [](ZevStreamFieldFile& f) {
            // At 201 the intensity of 10.0 in the file is passed over. At 202, the next record,
            // the field is taken into account, and because it is missing there the light ends with
            // 0.0.
            f.FieldWriteNamedInt("LightTypeVersion", 201);
            f.FieldWriteNamedDouble("Intensity", 10.0);
        });
        Record(file, "lampNew", "Light", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("LightTypeVersion", 202);
            f.FieldWriteNamedInt("LightType", 1);
        });
    });
    ZevNode* old = ReadModelRecord("old");
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->IsOldModel());
    EXPECT_EQ(old->GetShadingMode(), 0);
    ZevNode* fresh = ReadModelRecord("new");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IsOldModel());
    EXPECT_EQ(fresh->GetShadingMode(), 4);
    EXPECT_EQ(fresh->GetCullingMode(), 1);

    ZevNode* limb = ReadModelRecord("limb");
    ASSERT_NE(limb, nullptr);
    ASSERT_NE(limb->GetSkeleton(), nullptr);
    EXPECT_DOUBLE_EQ(limb->GetSkeleton()->Size.Get(), 150.0);

    ZevNode* lens = ReadModelRecord("lens");
    ASSERT_NE(lens, nullptr);
    ASSERT_NE(lens->GetCamera(), nullptr);
    Zev6ExpectSameDouble3(lens->GetCamera()->AudioColor.Get(), {0.0, 1.0, 0.0});
    EXPECT_DOUBLE_EQ(lens->GetCamera()->OrthoZoom.Get(), 1.0);

    // Up to version 201 the colour and intensity stay the attribute's own.
    ZevNode* lampOld = ReadModelRecord("lampOld");
    ASSERT_NE(lampOld, nullptr);
    ASSERT_NE(lampOld->GetLight(), nullptr);
    // Compared with a newly made light instead of a fixed number, so the check holds whatever
    // default the class has.
    EXPECT_DOUBLE_EQ(lampOld->GetLight()->Intensity.Get(), ZevLight::Create(scene, "fresh")->Intensity.Get());
    ZevNode* lampNew = ReadModelRecord("lampNew");
    ASSERT_NE(lampNew, nullptr);
    ASSERT_NE(lampNew->GetLight(), nullptr);
    EXPECT_DOUBLE_EQ(lampNew->GetLight()->Intensity.Get(), 0.0);
    EXPECT_EQ(lampNew->GetLight()->LightType.Get(), 1);
}

// The first half reads two models that name the same attribute, the second makes a name lead to an
// object that is no attribute.
TEST_F(Zev6ReaderModelsTest, AttributeNamesShareOneObjectAndOtherObjectsGiveNone)
{
    Craft([](ZevStreamFieldFile& file) {
        for (const char* name : {"first", "second"})
            Record(file, name, "Null", [](ZevStreamFieldFile& f) {
                // Reading "first" makes the attribute and reading "second" finds it again by this
                // name, which works only because both go through the same reader. The prefix is
                // dropped, so the object is called "shared".
                f.FieldWriteNamedString("NodeAttributeName", "NodeAttribute::shared");
            });
        Record(file, "wrong", "Null", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("NodeAttributeName", "Model::someNode");
        });
    });
    ZevNode* first = ReadModelRecord("first");
    ZevNode* second = ReadModelRecord("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->GetNodeAttribute(), nullptr);
    EXPECT_EQ(first->GetNodeAttribute(), second->GetNodeAttribute());
    EXPECT_STREQ(first->GetNodeAttribute()->GetName(), "shared");

    // The table names a node: the model is left without attribute.
    Reader().EnterObject("Model::someNode", SceneNode("someNode"));
    ZevNode* wrong = ZevNode::Create(scene, "wrongRead");
    read->FieldReadRewind();
    // The record is entered by hand because ReadModelNodeAttribute is called directly here, to see
    // its own result and flag. It expects the file to stand inside the model's block already.
    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::wrong"));
    // Starts as true so that the false expected afterwards can only have been set by the call.
    bool allProperties = true;
    EXPECT_FALSE(Reader().ReadModelNodeAttribute(wrong, "Null", allProperties, nullptr));
    EXPECT_FALSE(allProperties);
    EXPECT_EQ(wrong->GetNodeAttribute(), nullptr);
    Zev6LeaveField(*read);
}

// The record gives the position twice, as the field (0, 4000, 0) and as the property (1, 1, 1).
// The field has to win, although the property comes later in the record.
TEST_F(Zev6ReaderModelsTest, ProducerCameraTakesTheCameraFieldsOverItsProperties)
{
    Craft([](ZevStreamFieldFile& file) {
        Record(file, "Producer Top", "Camera", [](ZevStreamFieldFile& f) {
            Double3(f, "Position", 0.0, 4000.0, 0.0);
            Double3(f, "Up", 0.0, 0.0, -1.0);
            Double3(f, "LookAt", 0.0, 0.0, 0.0);
            f.FieldWriteBegin("Properties60");
            f.FieldWriteBlockBegin();
            // A property is one field with three strings, the first being its name, followed by
            // its values, here the three components of the vector.
            f.FieldWriteBegin("Property");
            f.FieldWriteString("Position");
            f.FieldWriteString("Vector");
            f.FieldWriteString("");
            f.FieldWriteDouble(1.0);
            f.FieldWriteDouble(1.0);
            f.FieldWriteDouble(1.0);
            f.FieldWriteEnd();
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        });
    });
    ZevNode* node = ReadModelRecord("Producer Top");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCamera(), nullptr);
    Zev6ExpectSameDouble3(node->GetCamera()->Position.Get(), {0.0, 4000.0, 0.0});
    Zev6ExpectSameDouble3(node->GetCamera()->UpVector.Get(), {0.0, 0.0, -1.0});
}

TEST_F(Zev6ReaderModelsTest, SwitcherReadsItsCameraNamesWithoutPrefix)
{
    Craft([](ZevStreamFieldFile& file) {
        Record(file, "switch", "CameraSwitcher", [](ZevStreamFieldFile& f) {
            // The number is taken over as it is: 2 in the file is 2 as the default index.
            f.FieldWriteNamedInt("CameraId", 2);
            f.FieldWriteBegin("CameraIndexName");
            // One name is written with the class prefix and one without. Both must come back bare,
            // and since they are values of a single field, the count of two comes from the number
            // of values.
            f.FieldWriteString("Model::left");
            f.FieldWriteString("right");
            f.FieldWriteEnd();
        });
    });
    ZevNode* node = ReadModelRecord("switch");
    ASSERT_NE(node, nullptr);
    ZevCameraSwitcher* switcher = ZevCast<ZevCameraSwitcher>(node->GetNodeAttribute());
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(0), "left");
    EXPECT_STREQ(switcher->GetCameraName(1), "right");
}

// A key holds a one-based index into the switcher's own names, and the remap turns it into the
// one-based position of that camera in the scene. Key 2 means the second name, "third", which is
// the third camera, so it becomes 3. Values that lead to no name stay as they are.
TEST_F(Zev6ReaderModelsTest, SwitcherIndicesBecomeOneBasedCameraPositions)
{
    const char* names[] = {"first", "second", "third"};
    // The cameras enter the scene in this order, which gives them the positions 1, 2 and 3.
    for (const char* name : names) {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(ZevCamera::Create(scene, name));
    }
    ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "switcher");
    SceneNode("Camera Switcher")->SetNodeAttribute(switcher);
    // "second" is left out on purpose for the check: with all three names, index and position
    // would be equal and a remap that did nothing would pass.
    switcher->AddCameraName("first");
    switcher->AddCameraName("third");
    // The remap is given only the scene, so the switcher, like the stack and layer with its curve
    // below, has to be reachable from there.
    scene->GlobalCameraSettings().SetCameraSwitcher(switcher);
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "stack");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    stack->ConnectMember(layer);
    // The last argument asks for a curve to be made, as the property has none on this layer yet.
    ZevAnimCurve* curve = switcher->FindProperty("Camera Index").GetCurve(layer, nullptr, nullptr, true);
    ASSERT_NE(curve, nullptr);
    // Four keys one second apart hold the values 0 to 3, covering one value below the range of
    // names, the two valid ones and one above it.
    for (int key = 0; key < 4; ++key) {
        const int at = curve->KeyAdd(ZevTime(ZevTime::kTicksPerSecond * key));
        curve->KeySetValue(at, static_cast<float>(key));
    }
    Reader().RemapCameraSwitcherIndices(scene);
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 0.0f); // no position: kept
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 1.0f); // "first"
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 3.0f); // "third"
    EXPECT_FLOAT_EQ(curve->KeyGetValue(3), 3.0f); // past the two names: kept
}

} // namespace
