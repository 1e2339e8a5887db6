// Model and NodeAttribute records: older records, shading and culling,
// the attribute kinds' own fields, the camera switcher's indices and the
// repair of older skeleton inheritance.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"
#include "tests/support/scratch_folder.h"

namespace {

// The fixture adds a property writer, a lookup by name and an ASCII writer to the crafted-file
// base. Tests either craft records straight into a file and read it, or build nodes in the base's
// scene and check the text written from it; the switcher test calls its conversion directly.
class Zev7ModelsTest : public Zev7CraftedFileTest {
protected:
    // The inherit type, and the attribute the node shows.
    static void InheritTypeProperty(ZevStreamFieldFile& file, int value)
    {
        // Both properties share one Properties70 block, and each P record is four strings followed
        // by its value. The attribute index is fixed at 0 because the models crafted with this
        // helper have a single attribute connected to them.
        Block(file, "Properties70", [&] {
            file.FieldWriteBegin("P");
            for (const char* text : {"InheritType", "enum", "", ""})
                file.FieldWriteString(text);
            file.FieldWriteInt(value);
            file.FieldWriteEnd();
            file.FieldWriteBegin("P");
            for (const char* text : {"DefaultAttributeIndex", "int", "Integer", ""})
                file.FieldWriteString(text);
            file.FieldWriteInt(0);
            file.FieldWriteEnd();
        });
    }

    ZevNode* FindNode(ZevScene* read, const char* name)
    {
        return ZevNode::Cast(FindIn(read, name));
    }

    // The file as the ASCII writer puts it.
    std::string WriteAscii(const char* name, const char* version = "ZEV201900")
    {
        // The last argument of 0 asks for the ASCII form. The file stays in the scratch folder
        // under the given name, so a caller can search the returned text and then read the same
        // file back as a scene, as the culling test does.
        const std::string path = (scratch / name).string();
        EXPECT_EQ(WriteScene(scene, path, version, 0), "");
        return test_support::ReadFileBytes(path);
    }
};

TEST_F(Zev7ModelsTest, OnlyModelsWithoutACurrentVersionAreOld)
{
    const std::string path = CraftObjects("old.zev", {"Model"}, [](ZevStreamFieldFile& file) {
        // The three records lie around the version boundary: no Version field at all, 231 and 232.
        // A model without the field has to count as old just as 231 does, and 232 must already
        // count as current.
        RecordWith(file, "Model", 10, "Model::unversioned", "Null", [] {});
        RecordWith(file, "Model", 11, "Model::older", "Null", [&] { file.FieldWriteNamedInt("Version", 231); });
        RecordWith(file, "Model", 12, "Model::current", "Null", [&] {
            file.FieldWriteNamedInt("Version", 232);
            file.FieldWriteNamedCharacter("Shading", 'T');
            file.FieldWriteNamedString("Culling", "CullingOnCW");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_TRUE(FindNode(read, "unversioned")->IsOldModel());
    EXPECT_TRUE(FindNode(read, "older")->IsOldModel());
    ZevNode* current = FindNode(read, "current");
    EXPECT_FALSE(current->IsOldModel());
    // The character 'T' comes back as shading mode 4 and the name "CullingOnCW" as culling mode 2.
    // The record of version 231 has no Shading field and stays at mode 0.
    EXPECT_EQ(current->GetShadingMode(), 4);
    EXPECT_EQ(current->GetCullingMode(), 2);
    EXPECT_EQ(FindNode(read, "older")->GetShadingMode(), 0);
    read->Destroy();
}

TEST_F(Zev7ModelsTest, UnknownCullingIsWrittenOffAndShadingZeroIsLeftOut)
{
    ZevNode* plain = ZevNode::Create(scene, "plain");
    scene->GetRootNode()->AddChild(plain);
    // Mode 3 has no name the writer knows, so it is expected to go out as "CullingOff". The other
    // node uses mode 1, which has a name and survives the round trip.
    plain->SetCullingMode(3);
    ZevNode* shaded = ZevNode::Create(scene, "shaded");
    scene->GetRootNode()->AddChild(shaded);
    plain->SetShadingMode(0);
    shaded->SetShadingMode(3);
    shaded->SetCullingMode(1);
    const std::string text = WriteAscii("culling.zev");
    const size_t plainAt = text.find("\"Model::plain\"");
    const size_t shadedAt = text.find("\"Model::shaded\"");
    ASSERT_NE(plainAt, std::string::npos);
    ASSERT_NE(shadedAt, std::string::npos);
    // The search is limited to the text from the plain model up to the shaded one, or to the end
    // of the file when the shaded one comes first. Without the cut, the "Shading:" field of the
    // shaded model would be found and the check for its absence would fail.
    const std::string plainRecord = text.substr(plainAt, shadedAt > plainAt ? shadedAt - plainAt : std::string::npos);
    EXPECT_NE(plainRecord.find("Culling: \"CullingOff\""), std::string::npos) << plainRecord;
    EXPECT_EQ(plainRecord.find("Shading:"), std::string::npos) << plainRecord;
    const std::string path = (scratch / "culling.zev").string();
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The 3 set on the scene is not preserved: it was written as "CullingOff", which reads back as
    // 0.
    EXPECT_EQ(FindNode(read, "plain")->GetCullingMode(), 0);
    EXPECT_EQ(FindNode(read, "shaded")->GetShadingMode(), 3);
    EXPECT_EQ(FindNode(read, "shaded")->GetCullingMode(), 1);
    read->Destroy();
}

TEST_F(Zev7ModelsTest, AttributeSubtypesReadTheirOwnFields)
{
    const std::string path = CraftObjects("attributes.zev", {"NodeAttribute"}, [](ZevStreamFieldFile& file) {
        // The limb is the one record here with a field of its own. The others have empty bodies,
        // so what the test finds on them comes from their subtype string alone.
        RecordWith(file, "NodeAttribute", 10, "NodeAttribute::limb", "LimbNode",
                   [&] { file.FieldWriteNamedDouble("Size", 0.5); });
        RecordWith(file, "NodeAttribute", 11, "NodeAttribute::camera", "Camera", [] {});
        RecordWith(file, "NodeAttribute", 12, "NodeAttribute::effector", "IKEffector", [] {});
        RecordWith(file, "NodeAttribute", 13, "NodeAttribute::longer", "LimbNodes", [] {});
        RecordWith(file, "NodeAttribute", 14, "NodeAttribute::nothing", "Null", [] {});
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevSkeleton* limb = ZevSkeleton::Cast(FindIn(read, "limb"));
    ASSERT_NE(limb, nullptr);
    EXPECT_EQ(limb->GetSkeletonType(), ZevSkeleton::eLimbNode);
    // A Size of 0.5 in the file becomes 50.0 on the skeleton, so the value is scaled by 100 on
    // reading.
    EXPECT_DOUBLE_EQ(limb->Size.Get(), 50.0);
    ZevCamera* camera = ZevCamera::Cast(FindIn(read, "camera"));
    ASSERT_NE(camera, nullptr);
    // The camera record holds no fields, so the colour (0, 1, 0) and the zoom of 1 are what a
    // camera shows when the file says nothing about them.
    const ZevDouble3 audio = camera->AudioColor.Get();
    EXPECT_DOUBLE_EQ(audio[0], 0.0);
    EXPECT_DOUBLE_EQ(audio[1], 1.0);
    EXPECT_DOUBLE_EQ(audio[2], 0.0);
    EXPECT_DOUBLE_EQ(camera->OrthoZoom.Get(), 1.0);
    ZevMarker* effector = ZevMarker::Cast(FindIn(read, "effector"));
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(effector->GetType(), ZevMarker::eEffectorIK);
    // The effector record names none of these four properties. They must still exist on the
    // marker, hence the validity check before each value is read, and each must be 0.
    for (const ZevProperty& property :
         {effector->GetIKReachTranslation(), effector->GetIKReachRotation(), effector->GetIKPull(), effector->GetIKPullHips()}) {
        ASSERT_TRUE(property.IsValid());
        EXPECT_DOUBLE_EQ(property.Get<double>(), 0.0);
    }
    // A name that only begins like a skeleton subtype is a class of its own.
    const ZevObject* longer = FindIn(read, "longer");
    // The object has to be found first, since otherwise the null cast below would not show that
    // the reader gave it another class.
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(ZevSkeleton::Cast(longer), nullptr);
    EXPECT_NE(ZevNull::Cast(FindIn(read, "nothing")), nullptr);
    read->Destroy();
}

TEST_F(Zev7ModelsTest, OlderMarkersKeepTheirColourInChannels)
{
    const std::string path = CraftObjects("marker.zev", {"NodeAttribute"}, [](ZevStreamFieldFile& file) {
        RecordWith(file, "NodeAttribute", 10, "NodeAttribute::marker", "Marker", [&] {
            // Writes one Channel record: its name, then a block filled by the body. A body may
            // call the helper again, which is how the colour channel gets its X, W and Z channels
            // nested one level down.
            auto channel = [&](const char* name, const std::function<void()>& body) {
                file.FieldWriteBegin("Channel");
                file.FieldWriteString(name);
                file.FieldWriteBlockBegin();
                body();
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            };
            // This channel stands beside the colour at the same level and has a Default of its
            // own, so a reader that took the first Default it met would return 9.0 for the colour.
            channel("Size", [&] { file.FieldWriteNamedDouble("Default", 9.0); });
            channel("Channel::Color", [&] {
                channel("X", [&] { file.FieldWriteNamedDouble("Default", 0.25); });
                channel("W", [&] { file.FieldWriteNamedDouble("Default", 0.75); });
                channel("Z", [&] { file.FieldWriteNamedDouble("Default", 0.5); });
            });
            Block(file, "Properties70", [] {});
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevMarker* marker = ZevMarker::Cast(FindIn(read, "marker"));
    ASSERT_NE(marker, nullptr);
    const ZevColor color = marker->GetDefaultColor();
    // Red comes from channel X and blue from channel Z, the third one written. Index 1 is not
    // checked, as the file has no channel named Y.
    EXPECT_DOUBLE_EQ(color[0], 0.25);
    EXPECT_DOUBLE_EQ(color[2], 0.5);
    read->Destroy();
}

TEST_F(Zev7ModelsTest, NonSavableCachedEffectNamesItsModelNull)
{
    ZevNode* node = ZevNode::Create(scene, "effect");
    scene->GetRootNode()->AddChild(node);
    ZevCachedEffect* effect = ZevCachedEffect::Create(scene, "cached");
    node->SetNodeAttribute(effect);
    // The same scene is written twice and just the savable flag changes in between, so the
    // different subtype on the model record can come from nothing else.
    EXPECT_NE(WriteAscii("savable.zev").find("\"Model::effect\", \"CachedEffect\""), std::string::npos);
    effect->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    EXPECT_NE(WriteAscii("unsavable.zev").find("\"Model::effect\", \"Null\""), std::string::npos);
}

TEST_F(Zev7ModelsTest, SwitcherKeysBecomePositionsInTheScenesCameras)
{
    // The cameras are added in the order first, second, third, which gives them the positions 0, 1
    // and 2 in the scene. The expected key values below are these positions.
    ZevCamera* cameras[3];
    const char* names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        ZevNode* node = ZevNode::Create(scene, names[i]);
        scene->GetRootNode()->AddChild(node);
        cameras[i] = ZevCamera::Create(scene, names[i]);
        node->SetNodeAttribute(cameras[i]);
    }
    ZevNode* switcherNode = ZevNode::Create(scene, "Camera Switcher");
    scene->GetRootNode()->AddChild(switcherNode);
    ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "switcher");
    switcherNode->SetNodeAttribute(switcher);
    // Only two of the three cameras are listed, so an index into the names and a position in the
    // scene differ. Name 1 is "first" at position 0, and name 2 is "third" at position 2.
    switcher->AddCameraName("first");
    switcher->AddCameraName("third");
    // The conversion is handed nothing but the scene, so the switcher has to be registered with it
    // beforehand.
    scene->GlobalCameraSettings().SetCameraSwitcher(switcher);
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "stack");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    stack->ConnectMember(layer);
    ZevProperty index = switcher->FindProperty("Camera Index");
    // The property has no curve yet, and the last argument asks for one to be created on the
    // layer.
    ZevAnimCurve* curve = index.GetCurve(layer, nullptr, nullptr, true);
    ASSERT_NE(curve, nullptr);
    for (int key = 0; key < 4; ++key) {
        const int at = curve->KeyAdd(ZevTime(ZevTime::kTicksPerSecond * key));
        // The keys at 0, 1, 2 and 3 seconds get the values 0, 1, 2 and 7. The first and last match
        // no camera name, as names are counted from 1 and there are two.
        curve->KeySetValue(at, static_cast<float>(key == 3 ? 7 : key));
    }
    ZevStatus status;
    // The reader is needed only for its conversion step, which works on the scene in memory. No
    // file is opened, and the curve built above is changed in place.
    Zev7FileReader reader(*manager, nullptr, 0, status);
    EXPECT_TRUE(reader.ConvertCameraSwitcherIndices(scene));
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 0.0f); // 0 is no position: kept
    // Key value 1 means the first name, "first", and that camera is at position 0.
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 0.0f);
    // Key value 2 means the second name, "third", whose position is 2. The number looks unchanged
    // here but is the result of the lookup.
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(3), 7.0f); // past the names: kept
}

TEST_F(Zev7ModelsTest, OldRootlessSkeletonsInheritRotationAndScaleFromAParentWithoutSkeleton)
{
    const std::string path = Craft("inherit.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Model", "NodeAttribute"});
        Block(file, "Objects", [&] {
            // The holder is a current model and gets no attribute, so it is a parent without a
            // skeleton. The two limb models below carry no Version field, which makes them old.
            RecordWith(file, "Model", 10, "Model::holder", "Null", [&] { file.FieldWriteNamedInt("Version", 232); });
            // Both limb models start with inherit type 2, so a difference after reading can come
            // only from their parents.
            RecordWith(file, "Model", 11, "Model::underNull", "LimbNode", [&] { InheritTypeProperty(file, 2); });
            RecordWith(file, "Model", 12, "Model::underSkeleton", "LimbNode", [&] { InheritTypeProperty(file, 2); });
            RecordWith(file, "NodeAttribute", 20, "NodeAttribute::a", "LimbNode", [] {});
            RecordWith(file, "NodeAttribute", 21, "NodeAttribute::b", "LimbNode", [] {});
        });
        Block(file, "Connections", [&] {
            // Each pair names the child first and then its parent, with 0 for the scene's root.
            // This gives holder > underNull > underSkeleton, and attributes 20 and 21 go to the
            // two limb models.
            Connection(file, "OO", {10, 0});
            Connection(file, "OO", {11, 10});
            Connection(file, "OO", {12, 11});
            Connection(file, "OO", {20, 11});
            Connection(file, "OO", {21, 12});
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevNode* underNull = FindNode(read, "underNull");
    ZevNode* underSkeleton = FindNode(read, "underSkeleton");
    ASSERT_NE(underNull, nullptr);
    ASSERT_NE(underSkeleton, nullptr);
    ASSERT_NE(underNull->GetSkeleton(), nullptr);
    // The parent of underNull is the holder, which has no skeleton, so its 2 is repaired to 1. The
    // parent of underSkeleton has one, so there the 2 stays.
    EXPECT_EQ(underNull->InheritType.Get(), 1);
    EXPECT_EQ(underSkeleton->InheritType.Get(), 2);
    read->Destroy();
}

} // namespace
