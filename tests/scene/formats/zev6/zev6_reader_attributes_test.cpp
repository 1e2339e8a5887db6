// Whole ZEV 6 reads of model kinds and node attributes: "Model" records
// without subtype, producer cameras and camera switchers after the read,
// old model versions, "NodeAttribute" records of their own (crafted and
// as the writer leaves them), the top-level "Switcher" block, and the
// light angles and names a read settles.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The member of the document with the name and class, null when none.
template <typename T>
T* Zev6AttributesMember(ZevDocument* document, const char* name)
{
    // Name and class must both match, so a node and an attribute of one name are told apart. Of
    // several matches the first in member order is returned.
    const ZevProperty& members = document->GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(); ++i) {
        ZevObject* object = members.GetSrcObject(i);
        if (std::strcmp(object->GetName(), name) == 0 && ZevCast<T>(object))
            return ZevCast<T>(object);
    }
    return nullptr;
}

// Writes files of a Definitions and an Objects section from lists of kinds and records, so a test
// states just the fields it is about. Tests read such a file, or one the writer made from the
// fixture's scene, into a new scene with ReadInto and then look members up by name and class.
class Zev6ReaderAttributesTest : public Zev6Test {
protected:
    using Body = std::function<void(ZevStreamFieldFile&)>;

    // The type and subtype are bare pointers that MakeFile reads later, so they must live until
    // then, as string literals do. The full name owns its text because some tests put it together
    // at run time, such as "Model::v231".
    struct Record {
        const char* type;
        std::string fullName;
        const char* subtype;
        Body body;
    };

    // A file of the object kinds (in that order) and records; other
    // top-level fields after the objects.
    void MakeFile(const std::string& name, const std::vector<const char*>& kinds, const std::vector<Record>& records,
                  const Body& after = nullptr)
    {
        ZevStreamFieldFile file(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(file, name, false));
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        // A record whose type is not declared here makes no object when the file is read, so a
        // test has to list each type its records use.
        for (const char* kind : kinds) {
            file.FieldWriteBegin("ObjectType");
            file.FieldWriteString(kind);
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBegin("Objects");
        file.FieldWriteBlockBegin();
        for (const Record& record : records) {
            file.FieldWriteBegin(record.type);
            file.FieldWriteString(record.fullName.c_str());
            file.FieldWriteString(record.subtype);
            file.FieldWriteBlockBegin();
            // A record without a body still gets its block, which is then empty.
            if (record.body)
                record.body(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // This runs once the Objects block is closed, so its fields stand beside Objects at the
        // top level, still inside the main section that CloseSection ends.
        if (after)
            after(file);
        file.CloseSection();
        ASSERT_TRUE(file.Close());
    }

    bool ReadInto(const std::string& name, ZevScene*& target) { return ReadFileInto(Path(name), target); }

    static void Double3(ZevStreamFieldFile& file, const char* name, double x, double y, double z)
    {
        Zev6WriteDouble3(file, name, x, y, z);
    }

    static Body SwitcherBody(int cameraId)
    {
        // The id is captured by value because the body runs later, inside MakeFile, when this
        // function has already returned.
        return [cameraId](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("CameraId", cameraId);
            f.FieldWriteBegin("CameraIndexName");
            f.FieldWriteString("Model::left");
            f.FieldWriteEnd();
        };
    }
};

TEST_F(Zev6ReaderAttributesTest, AModelWithoutSubtypeIsASwitcherByItsNameElseAMesh)
{
    // Neither record gives a subtype, so the name alone decides: "Camera Switcher" becomes a
    // switcher and the other model gets a mesh.
    MakeFile("kinds.zev", {"Model"},
             {{"Model", "Model::Camera Switcher", "", SwitcherBody(4)}, {"Model", "Model::plain", "", nullptr}});
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("kinds.zev", read)) << readStatus.GetErrorText();
    ZevCameraSwitcher* switcher = read->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    // The 4 shows that the record's fields were also read as those of a switcher, not just that
    // the class was chosen by name.
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 4);
    ASSERT_NE(switcher->GetNode(), nullptr);
    EXPECT_STREQ(switcher->GetNode()->GetName(), "Camera Switcher");
    ZevNode* plain = Zev6AttributesMember<ZevNode>(read, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(ZevCast<ZevMesh>(plain->GetNodeAttribute()), nullptr);
    // A subtype that is given wins over the name, so a Null called "Camera Switcher" stays a Null.
    // With neither name nor subtype the answer is Mesh, and null is accepted for both.
    EXPECT_STREQ(Zev6FileReader::ModelSubtype("Null", "Camera Switcher"), "Null");
    EXPECT_STREQ(Zev6FileReader::ModelSubtype(nullptr, nullptr), "Mesh");
}

TEST_F(Zev6ReaderAttributesTest, OfTwoSwitchersTheLaterWinsAndTheEarlierNodeGoes)
{
    // The ids 1 and 2 tell the switchers apart. The scene settings hold one switcher, so reading
    // the second replaces the first, and the node of the first must leave the scene with it. The
    // names differ so that the node left over can be looked up.
    MakeFile("switchers.zev", {"Model"},
             {{"Model", "Model::Camera Switcher", "CameraSwitcher", SwitcherBody(1)},
              {"Model", "Model::second switcher", "CameraSwitcher", SwitcherBody(2)}});
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("switchers.zev", read)) << readStatus.GetErrorText();
    ZevCameraSwitcher* switcher = read->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
    ASSERT_NE(switcher->GetNode(), nullptr);
    EXPECT_STREQ(switcher->GetNode()->GetName(), "second switcher");
    EXPECT_EQ(Zev6AttributesMember<ZevNode>(read, "Camera Switcher"), nullptr);
}

TEST_F(Zev6ReaderAttributesTest, AProducerCameraModelMovesIntoTheSceneSettings)
{
    // The second name begins with the whole of the first, so a comparison of the first letters
    // alone would catch it too. It has to stay an ordinary camera node.
    MakeFile("producer.zev", {"Model"},
             {{"Model", "Model::Producer Top", "Camera",
               [](ZevStreamFieldFile& f) {
                   Double3(f, "Position", 0.0, 4000.0, 0.0);
                   Double3(f, "Up", 0.0, 0.0, -1.0);
                   Double3(f, "LookAt", 0.0, 0.0, 0.0);
               }},
              {"Model", "Model::Producer Topless", "Camera", nullptr}});
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("producer.zev", read)) << readStatus.GetErrorText();
    // The producer camera does not stay in the scene as a node; its camera is found through the
    // scene settings below.
    EXPECT_EQ(Zev6AttributesMember<ZevNode>(read, "Producer Top"), nullptr);
    // Only the exact names are producer cameras.
    EXPECT_NE(Zev6AttributesMember<ZevNode>(read, "Producer Topless"), nullptr);
    ZevCamera* top = read->GlobalCameraSettings().GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    // The fields of the record move along with the camera: its Position and Up are found as
    // Position and UpVector of the camera in the settings.
    const ZevDouble3 position = top->Position.Get();
    EXPECT_DOUBLE_EQ(position[1], 4000.0);
    EXPECT_DOUBLE_EQ(top->UpVector.Get()[2], -1.0);
}

TEST_F(Zev6ReaderAttributesTest, OnlyModelsBeforeVersion232AreFlaggedOld)
{
    struct Case {
        int version;
        bool old;
    };
    // Versions 231 and 232 stand on the two sides of the limit, so a comparison that is off by one
    // fails here. The outer values 100 and 300 check that the flag does not change again further
    // away.
    const Case cases[] = {{100, true}, {231, true}, {232, false}, {300, false}};
    std::vector<Record> records;
    // The capture copies the number, so each body writes its own version when MakeFile runs it
    // after this loop.
    for (const Case& c : cases)
        records.push_back({"Model", "Model::v" + std::to_string(c.version), "Null",
                           [version = c.version](ZevStreamFieldFile& f) { f.FieldWriteNamedInt("Version", version); }});
    MakeFile("versions.zev", {"Model"}, records);
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("versions.zev", read)) << readStatus.GetErrorText();
    for (const Case& c : cases) {
        // The name is built the same way as in the records, without the "Model::" prefix, which
        // the reader takes off. The temporary string lives until the end of the statement, long
        // enough for the lookup.
        ZevNode* node = Zev6AttributesMember<ZevNode>(read, ("v" + std::to_string(c.version)).c_str());
        ASSERT_NE(node, nullptr) << c.version;
        EXPECT_EQ(node->IsOldModel(), c.old) << c.version;
    }
}

TEST_F(Zev6ReaderAttributesTest, NodeAttributeRecordsAreTheirKindAndModelsShareThem)
{
    // The camera models carry no camera fields, only a NodeAttributeName with the full name of a
    // record of its own. Both name the lens, so one camera has to serve two nodes.
    MakeFile("attributes.zev", {"NodeAttribute", "Model"},
             {{"NodeAttribute", "NodeAttribute::lens", "Camera",
               [](ZevStreamFieldFile& f) {
                   Double3(f, "Position", 1.0, 2.0, 3.0);
                   f.FieldWriteNamedDouble("CameraOrthoZoom", 3.5);
               }},
              {"NodeAttribute", "NodeAttribute::lamp", "Light",
               [](ZevStreamFieldFile& f) {
                   f.FieldWriteNamedInt("LightTypeVersion", 202);
                   f.FieldWriteNamedDouble("Intensity", 40.0);
                   f.FieldWriteNamedInt("LightType", 2);
               }},
              {"NodeAttribute", "NodeAttribute::gizmo", "FutureKind", nullptr},
              {"Model", "Model::eye", "Camera",
               [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("NodeAttributeName", "NodeAttribute::lens"); }},
              {"Model", "Model::otherEye", "Camera",
               [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("NodeAttributeName", "NodeAttribute::lens"); }}});
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("attributes.zev", read)) << readStatus.GetErrorText();
    ZevCamera* lens = Zev6AttributesMember<ZevCamera>(read, "lens");
    ASSERT_NE(lens, nullptr);
    EXPECT_DOUBLE_EQ(lens->Position.Get()[2], 3.0);
    EXPECT_DOUBLE_EQ(lens->OrthoZoom.Get(), 3.5);
    ZevLight* lamp = Zev6AttributesMember<ZevLight>(read, "lamp");
    ASSERT_NE(lamp, nullptr);
    // For a light of LightTypeVersion 202 the intensity and type must come back as written, 40 and
    // 2.
    EXPECT_DOUBLE_EQ(lamp->Intensity.Get(), 40.0);
    EXPECT_EQ(lamp->LightType.Get(), 2);
    // A kind without fields of its own keeps its record as a class of it.
    ZevNodeAttribute* gizmo = Zev6AttributesMember<ZevNodeAttribute>(read, "gizmo");
    ASSERT_NE(gizmo, nullptr);
    // The class name is the record type and the subtype joined by an underscore, so the unknown
    // subtype is not lost.
    EXPECT_STREQ(gizmo->GetRuntimeClassId().GetName(), "NodeAttribute_FutureKind");
    ZevNode* eye = Zev6AttributesMember<ZevNode>(read, "eye");
    ZevNode* otherEye = Zev6AttributesMember<ZevNode>(read, "otherEye");
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(otherEye, nullptr);
    // Pointers are compared, not values: a copy of the camera with equal fields would not pass.
    EXPECT_EQ(eye->GetNodeAttribute(), lens);
    EXPECT_EQ(otherEye->GetNodeAttribute(), lens);
}

TEST_F(Zev6ReaderAttributesTest, AttributesWithoutNodesComeBackInEveryForm)
{
    // None of the three attributes is set on a node, so no model record can carry them and they
    // have to come back through records of their own.
    ZevCamera* lens = ZevCamera::Create(scene, "looseLens");
    lens->FocalLength.Set(85.0);
    lens->OrthoZoom.Set(2.0);
    ZevLight* lamp = ZevLight::Create(scene, "looseLamp");
    lamp->Intensity.Set(60.0);
    lamp->LightType.Set(1);
    ZevNull* null = ZevNull::Create(scene, "looseNull");
    null->Size.Set(250.0);
    for (int form : {0, 1, 2}) {
        // The trace adds the form to each failure message until the end of the pass, so the checks
        // need not stream it themselves.
        SCOPED_TRACE(form);
        ASSERT_EQ(WriteFile(scene, "loose.zev", "ZEV201000", form), "");
        ZevScene* read = nullptr;
        ASSERT_TRUE(ReadInto("loose.zev", read)) << readStatus.GetErrorText();
        ZevCamera* lensBack = Zev6AttributesMember<ZevCamera>(read, "looseLens");
        ASSERT_NE(lensBack, nullptr);
        EXPECT_DOUBLE_EQ(lensBack->FocalLength.Get(), 85.0);
        EXPECT_DOUBLE_EQ(lensBack->OrthoZoom.Get(), 2.0);
        ZevLight* lampBack = Zev6AttributesMember<ZevLight>(read, "looseLamp");
        ASSERT_NE(lampBack, nullptr);
        EXPECT_DOUBLE_EQ(lampBack->Intensity.Get(), 60.0);
        EXPECT_EQ(lampBack->LightType.Get(), 1);
        ZevNull* nullBack = Zev6AttributesMember<ZevNull>(read, "looseNull");
        ASSERT_NE(nullBack, nullptr);
        EXPECT_DOUBLE_EQ(nullBack->Size.Get(), 250.0);
        read->Destroy();
    }
}

TEST_F(Zev6ReaderAttributesTest, LightAnglesOfTheFileReachTheLightAndEncodedNamesAreDecoded)
{
    ZevNode* lampNode = ZevNode::Create(scene, "spot");
    scene->GetRootNode()->AddChild(lampNode);
    ZevLight* lamp = ZevLight::Create(scene, "spotLight");
    lamp->LightType.Set(2);
    // The two angles differ, so a read that swapped them or filled both from one field would fail.
    lamp->InnerAngle.Set(20.0);
    lamp->OuterAngle.Set(35.0);
    lampNode->SetNodeAttribute(lamp);
    // Two nodes of one name: the second is written under an encoded name.
    for (const char* name : {"twin", "twin"})
        scene->GetRootNode()->AddChild(ZevNode::Create(scene, name));
    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(WriteFile(scene, "lights.zev", "ZEV201000", form), "");
        ZevScene* read = nullptr;
        ASSERT_TRUE(ReadInto("lights.zev", read)) << readStatus.GetErrorText();
        ZevNode* spot = Zev6AttributesMember<ZevNode>(read, "spot");
        ASSERT_NE(spot, nullptr);
        ZevLight* light = spot->GetLight();
        ASSERT_NE(light, nullptr);
        EXPECT_DOUBLE_EQ(light->InnerAngle.Get(), 20.0);
        EXPECT_DOUBLE_EQ(light->OuterAngle.Get(), 35.0);
        // Both twins were added right under the root, so its children are all that need counting.
        // If the second came back under its encoded name, the count would be 1.
        int twins = 0;
        for (int i = 0; i < read->GetRootNode()->GetChildCount(); ++i)
            twins += std::strcmp(read->GetRootNode()->GetChild(i)->GetName(), "twin") == 0;
        EXPECT_EQ(twins, 2);
        read->Destroy();
    }
}

TEST_F(Zev6ReaderAttributesTest, TheSwitcherBlockFillsTheScenesSwitcherBeforeTheObjects)
{
    // The block reaches a switcher the scene holds when the objects are
    // read; none is there after the scene was cleared, so nothing changes
    // and the model's switcher is the one kept.
    MakeFile("block.zev", {"Model"}, {{"Model", "Model::Camera Switcher", "", SwitcherBody(3)}},
             [](ZevStreamFieldFile& file) {
                 // The id is 7 here and 3 in the model's record, so the index found after the read
                 // tells which of the two was kept.
                 file.FieldWriteBegin("Switcher");
                 file.FieldWriteBlockBegin();
                 file.FieldWriteNamedInt("CameraId", 7);
                 file.FieldWriteBlockEnd();
                 file.FieldWriteEnd();
             });
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("block.zev", read)) << readStatus.GetErrorText();
    ZevCameraSwitcher* switcher = read->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 3);

    // With a switcher in the scene the block's fields reach it.
    ZevCameraSwitcher* held = ZevCameraSwitcher::Create(scene, "held");
    // The scene must hold the switcher before the section is read, because the block fills a
    // switcher that is there and does not make one.
    scene->GlobalCameraSettings().SetCameraSwitcher(held);
    auto file = OpenWritten("block.zev");
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    // The file is attached and one section read, instead of a whole Read, so the scene is not
    // cleared and its switcher is still in place when the block arrives.
    reader.AttachFieldFile(file.get());
    reader.ReadSwitcherSection(scene);
    EXPECT_EQ(held->GetDefaultCameraIndex(), 7);
}

} // namespace
