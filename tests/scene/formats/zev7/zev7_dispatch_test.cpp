// Files written field by field: the order record kinds are read in, the
// classes records make, where "Doc" places a record, how connections
// resolve, and the failures of a read.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

// Each test writes a small zev7 file field by field, reads it back, and compares the resulting
// objects with what was written. The usual path is a Craft helper that returns a path, ReadScene
// that returns a scene or null and leaves its status in lastStatus, then lookups by object name.
// Tests that need the result of Read itself, a handler on the target or their own settings drive a
// Zev7FileReader directly: FileOpen first, then Read. Record ids are local to one file and are
// what its connections and references refer to, so they can repeat from test to test.
class Zev7DispatchTest : public Zev7CraftedFileTest {};

// Creation order shows in the manager's object list.
int Zev7CreationIndex(ZevManager& manager, const char* name)
{
    // The first match wins, so if two objects share a name this gives the position of the earlier
    // one.
    for (int i = 0; i < manager.GetObjectCount(); ++i) {
        if (std::string(manager.GetObject(i)->GetName()) == name)
            return i;
    }
    // A missing name gives -1, which sorts before every real index. A caller comparing positions
    // has to rule it out for the smallest one.
    return -1;
}

TEST_F(Zev7DispatchTest, NodeAttributesComeFirstThenModelsThenGeometry)
{
    // The records and the definitions are written in the reverse of the expected order. If the
    // reader simply followed the file, "shape" would come first and "marker" last, and both
    // comparisons below would fail.
    const std::string path =
        CraftObjects("order.zev", {"Geometry", "Model", "NodeAttribute"}, [](ZevStreamFieldFile& file) {
            Record(file, "Geometry", 10, "Geometry::shape", "Mesh");
            Record(file, "Model", 11, "Model::holder", "Mesh");
            Record(file, "NodeAttribute", 12, "NodeAttribute::marker", "Null");
        });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const int attribute = Zev7CreationIndex(*manager, "marker");
    const int model = Zev7CreationIndex(*manager, "holder");
    const int geometry = Zev7CreationIndex(*manager, "shape");
    // Checking this one index is enough: when it is at least 0 and the two comparisons hold, the
    // model and geometry indices are above 0, so neither of them can be the -1 of a missing
    // object.
    ASSERT_GE(attribute, 0);
    EXPECT_LT(attribute, model);
    EXPECT_LT(model, geometry);
    EXPECT_TRUE(FindIn(read, "shape")->GetClassId().Is(ZevMesh::ClassId));
    EXPECT_TRUE(FindIn(read, "marker")->GetClassId().Is(ZevNodeAttribute::ClassId));
}

TEST_F(Zev7DispatchTest, UnknownKindMakesOneRuntimeClassAndUndefinedKindsAreNotRead)
{
    // Four records are written but only "Foo" and "Character" are defined. That separates three
    // cases: a kind that is defined but unknown to the reader ("Foo"), a kind let in by another
    // kind's definition ("Constraint"), and a kind with no definition at all ("Unlisted").
    const std::string path = CraftObjects("unknown.zev", {"Foo", "Character"}, [](ZevStreamFieldFile& file) {
        Record(file, "Foo", 10, "Foo::first", "Bar");
        Record(file, "Foo", 11, "Foo::second", "Bar");
        Record(file, "Constraint", 12, "Constraint::link", "Custom");
        Record(file, "Unlisted", 13, "Unlisted::ghost", "X");
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const ZevObject* first = FindIn(read, "first");
    const ZevObject* second = FindIn(read, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The runtime class is named from the record's kind and subtype joined by an underscore: "Foo"
    // and "Bar" give "Foo_Bar". The second record has the same pair, so it must reuse the class
    // and not register another.
    EXPECT_STREQ(first->GetRuntimeClassId().GetName(), "Foo_Bar");
    EXPECT_EQ(first->GetRuntimeClassId(), second->GetRuntimeClassId());
    // "Character" in the Definitions makes the constraint records read.
    EXPECT_NE(FindIn(read, "link"), nullptr);
    // The undefined record is passed over without failing the read, which is why the scene is
    // there to search.
    EXPECT_EQ(FindIn(read, "ghost"), nullptr);
}

TEST_F(Zev7DispatchTest, DocPlacesARecordInTheSubDocument)
{
    const std::string path = Craft("doc.zev", [](ZevStreamFieldFile& file) {
        // The second argument is the "Count" of the documents section. With 2 there is a
        // sub-document next to the scene, and the checks below know it by the name "inner".
        Documents(file, 2);
        Definitions(file, {"Model"});
        Block(file, "Objects", [&] {
            Record(file, "Model", 10, "Model::inside", "Null", [&] {
                // "Doc" sits inside the record's own block and carries the id of the document the
                // object belongs to. The record after it has no such field and so falls to the
                // scene being read.
                file.FieldWriteString("Doc");
                file.FieldWriteInt64(2);
            });
            Record(file, "Model", 11, "Model::outside", "Null");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The search goes through the manager, which lists objects whichever document holds them,
    // because this one is expected to belong to "inner" and not to the scene.
    ZevObject* inside = nullptr;
    for (int i = 0; i < manager->GetObjectCount(); ++i) {
        if (std::string(manager->GetObject(i)->GetName()) == "inside")
            inside = manager->GetObject(i);
    }
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(inside->GetDocument(), nullptr);
    EXPECT_STREQ(inside->GetDocument()->GetName(), "inner");
    // This is the counterpart: without "Doc" the object's document is the scene itself.
    EXPECT_EQ(FindIn(read, "outside")->GetDocument(), read);
}

TEST_F(Zev7DispatchTest, ConnectionsResolveOrAreDropped)
{
    const std::string path = Craft("connections.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Model", "Geometry", "LayeredTexture", "Texture"});
        // Ids 5, 7, 9, 20 and 21 are the endpoints used by the connections below. Id 0 has no
        // record, as it stands for the root of the scene.
        Block(file, "Objects", [&] {
            Record(file, "Model", 5, "Model::child", "Null");
            Record(file, "Model", 7, "Model::holder", "Null");
            Record(file, "Geometry", 9, "Geometry::shape", "Mesh");
            Record(file, "LayeredTexture", 20, "LayeredTexture::stack", "");
            Record(file, "Texture", 21, "Texture::image", "");
        });
        Block(file, "Connections", [&] {
            // The pair is source, then destination. {5, 0} puts "child" under the root node, which
            // the parent check confirms.
            Connection(file, "OO", {5, 0});
            // A property connection that cannot be made is dropped: "holder" must end with no
            // source property, and the read still succeeds.
            Connection(file, "PO", {9, 7}, "Lcl Translation");
            // The same object pair is written twice on purpose. For a mesh under a node the repeat
            // adds nothing, so "shape" must be found once among the sources of "holder".
            Connection(file, "OO", {9, 7});
            Connection(file, "OO", {9, 7});
            // The repeated pair has the opposite outcome here. A layered texture may use one image
            // in several layers, so both connections must survive and the image is counted twice.
            Connection(file, "OO", {21, 20});
            Connection(file, "OO", {21, 20});
            // An object connected to itself is dropped. Keeping it would make "holder" its own
            // source.
            Connection(file, "OO", {7, 7});
            // "XX" is no known connection type. It must neither fail the read nor move "child"
            // away from the root.
            Connection(file, "XX", {7, 5});
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* child = static_cast<ZevNode*>(FindIn(read, "child"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), read->GetRootNode());
    ZevObject* holder = FindIn(read, "holder");
    ZevObject* shape = FindIn(read, "shape");
    EXPECT_EQ(holder->GetRootProperty().GetSrcPropertyCount(), 0);
    // The comparison yields 0 or 1, so the sum counts how often the very same object occurs. A
    // plain "is connected" query could not tell one link from two.
    int meshLinks = 0;
    for (int i = 0; i < holder->GetRootProperty().GetSrcObjectCount(); ++i)
        meshLinks += holder->GetRootProperty().GetSrcObject(i) == shape;
    EXPECT_EQ(meshLinks, 1);
    EXPECT_FALSE(holder->GetRootProperty().IsConnectedSrcObject(holder));
    ZevObject* layered = FindIn(read, "stack");
    ZevObject* image = FindIn(read, "image");
    int textureLinks = 0;
    for (int i = 0; i < layered->GetRootProperty().GetSrcObjectCount(); ++i)
        textureLinks += layered->GetRootProperty().GetSrcObject(i) == image;
    EXPECT_EQ(textureLinks, 2);
}

TEST_F(Zev7DispatchTest, WrongPasswordReadsNothingAndClearsTheScene)
{
    // The two arguments after the writer make the file binary and lock it with a password. The
    // reader below is never given that password.
    const std::string path = Craft(
        "locked.zev",
        [](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, {"Model"});
            Block(file, "Objects", [&] { Record(file, "Model", 5, "Model::secret", "Null"); });
        },
        true, "open sesame");
    // This node is in the scene before the read. Its absence afterwards shows that a refused read
    // empties the target as well as adding nothing to it.
    ZevNode* stale = SceneNode("stale");
    (void)stale;
    ZevStatus status;
    Zev7FileReader reader(*manager, nullptr, 0, status);
    // Opening succeeds even though the password is missing. The refusal comes only from Read, so a
    // caller must check both results.
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_EQ(status.GetCode(), 5);
    EXPECT_STREQ(status.GetErrorText(), "Wrong password");
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(FindIn(scene, "secret"), nullptr);
}

// A light record whose "HotSpot" is 30: files up to 7200 move it into
// "InnerAngle", later ones leave "InnerAngle" alone.
TEST_F(Zev7DispatchTest, OlderLightsTakeTheirAnglesFromOlderProperties)
{
    // The two versions lie on either side of the limit, with 7200 itself still counted as old. The
    // file content is the same in both passes, so the version alone decides the outcome.
    for (int version : {7200, 7300}) {
        const std::string path = Craft(
            ("light" + std::to_string(version) + ".zev").c_str(),
            [](ZevStreamFieldFile& file) {
                Documents(file);
                Definitions(file, {"NodeAttribute"});
                file.FieldWriteBegin("Objects");
                file.FieldWriteBlockBegin();
                // A record is its kind as the field name, then the 64-bit id, the name prefixed
                // with a kind, and the subtype, followed by a block. Begin and block calls nest,
                // so they have to be closed in the reverse of the order they were opened in.
                file.FieldWriteBegin("NodeAttribute");
                file.FieldWriteInt64(10);
                file.FieldWriteString("NodeAttribute::lamp");
                file.FieldWriteString("Light");
                file.FieldWriteBlockBegin();
                Block(file, "Properties70", [&] {
                    // A property line holds four strings (name, type, label, flags) and then the
                    // value. The value must come last and match the type named in the second
                    // string.
                    file.FieldWriteBegin("P");
                    for (const char* text : {"HotSpot", "double", "Number", ""})
                        file.FieldWriteString(text);
                    file.FieldWriteDouble(30.0);
                    file.FieldWriteEnd();
                });
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            },
            false, nullptr, version);
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << version << ": " << lastStatus.GetErrorText();
        ZevObject* lamp = FindIn(read, "lamp");
        ASSERT_NE(lamp, nullptr);
        // For 7200 the 30.0 of "HotSpot" arrives in "InnerAngle". For 7300 the property still
        // exists but stays at 0.0.
        EXPECT_EQ(lamp->FindProperty("InnerAngle").Get<double>(), version == 7200 ? 30.0 : 0.0) << version;
        // Each pass drops its scene, so the lamps of the two versions never exist side by side in
        // the manager.
        read->Destroy();
    }
}

TEST_F(Zev7DispatchTest, PosesByKindAndStacksGetALayer)
{
    // The pose subtype decides everything: "BindPose" and "RestPose" make a pose with the matching
    // flag, and any other subtype makes no object. The stack is written without a layer and
    // without connections.
    const std::string path = CraftObjects("poses.zev", {"Pose", "AnimationStack"}, [](ZevStreamFieldFile& file) {
        Record(file, "Pose", 10, "Pose::bind", "BindPose");
        Record(file, "Pose", 11, "Pose::rest", "RestPose");
        Record(file, "Pose", 12, "Pose::other", "Whatever");
        // The prefix in the name differs from the record's kind, yet the object is still found as
        // "take": the part after "::" is what becomes the name.
        Record(file, "AnimationStack", 13, "AnimStack::take", "");
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* bind = ZevPose::Cast(FindIn(read, "bind"));
    auto* rest = ZevPose::Cast(FindIn(read, "rest"));
    ASSERT_NE(bind, nullptr);
    ASSERT_NE(rest, nullptr);
    EXPECT_TRUE(bind->IsBindPose());
    EXPECT_FALSE(rest->IsBindPose());
    EXPECT_EQ(FindIn(read, "other"), nullptr);
    auto* stack = static_cast<ZevAnimStack*>(FindIn(read, "take"));
    ASSERT_NE(stack, nullptr);
    // A stack that comes without layers is given exactly one, named "Base Layer", so code that
    // uses a read stack can count on having a layer.
    ASSERT_EQ(stack->GetMemberCount(ZevCriteria::ObjectType(ZevAnimLayer::ClassId)), 1);
    EXPECT_STREQ(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId))->GetName(), "Base Layer");
}

// Producer cameras and the switcher are nodes outside the tree in a file:
// the scene's own take them over, and the producer nodes follow their
// cameras' positions afterwards.
TEST_F(Zev7DispatchTest, ProducerCamerasAndTheSwitcherGoToTheScenesSettings)
{
    // A record with one property.
    const auto record = [](ZevStreamFieldFile& file, const char* kind, int64_t id, const char* name,
                           const char* subtype, const char* property, const char* type, double value) {
        file.FieldWriteBegin(kind);
        file.FieldWriteInt64(id);
        file.FieldWriteString(name);
        file.FieldWriteString(subtype);
        file.FieldWriteBlockBegin();
        Block(file, "Properties70", [&] {
            file.FieldWriteBegin("P");
            for (const char* text : {property, type, "", ""})
                file.FieldWriteString(text);
            // The value is passed as a double for every type, but the field has to be written in
            // the type the property line names, so "int" is cast and written as an integer.
            if (std::string(type) == "int")
                file.FieldWriteInt(static_cast<int>(value));
            else
                file.FieldWriteDouble(value);
            file.FieldWriteEnd();
        });
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    };
    const auto node = [&](ZevStreamFieldFile& file, int64_t id, const char* name, const char* subtype) {
        record(file, "Model", id, name, subtype, "DefaultAttributeIndex", "int", 0);
    };
    // Camera attributes get only a prefix and no name, so they cannot be looked up by name. The
    // test reaches them through the settings or through their nodes.
    const auto camera = [&](ZevStreamFieldFile& file, int64_t id, double fieldOfView) {
        record(file, "NodeAttribute", id, "NodeAttribute::", "Camera", "FieldOfView", "double", fieldOfView);
    };
    const std::string path = Craft("producers.zev", [&](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Model", "NodeAttribute"});
        Block(file, "Objects", [&] {
            // Node 5 with camera 6 and node 7 with attribute 8 are never connected to 0, so they
            // stay outside the tree. That is what marks them as the scene's own producer camera
            // and switcher.
            node(file, 5, "Model::Producer Perspective", "Camera");
            camera(file, 6, 55.0);
            node(file, 7, "Model::Switcher", "CameraSwitcher");
            Record(file, "NodeAttribute", 8, "NodeAttribute::", "CameraSwitcher");
            node(file, 9, "Model::Producer Top", "Camera");
            camera(file, 10, 66.0);
        });
        Block(file, "Connections", [&] {
            Connection(file, "OO", {6, 5});
            Connection(file, "OO", {8, 7});
            Connection(file, "OO", {10, 9});
            // This single connection is what makes "Producer Top" different from "Producer
            // Perspective": it places the node under the root. Without it the 66.0 would be
            // expected in the scene's own top camera.
            Connection(file, "OO", {9, 0});
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevGlobalCameraSettings& settings = read->GlobalCameraSettings();
    ZevCamera* perspective = settings.GetCameraProducerPerspective();
    ASSERT_NE(perspective, nullptr);
    // The 55.0 written for camera 6 has reached the scene's own perspective camera.
    EXPECT_EQ(perspective->FieldOfView.Get(), 55.0);
    ZevObject* readPerspective = FindIn(read, "Producer Perspective");
    // Either no node of that name is left in the scene, or the one found is the node of the
    // scene's own camera. A second, separate node would mean the read one was not taken over.
    EXPECT_TRUE(readPerspective == nullptr || readPerspective == perspective->GetNode());
    // A producer name on a node inside the tree is an ordinary node.
    ASSERT_NE(settings.GetCameraProducerTop(), nullptr);
    // The scene's own top camera keeps 40.0. Finding 66.0 here would mean the ordinary node's
    // camera had been taken for the producer camera.
    EXPECT_EQ(settings.GetCameraProducerTop()->FieldOfView.Get(), 40.0);
    auto* top = ZevNode::Cast(FindIn(read, "Producer Top"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetParent(), read->GetRootNode());
    ZevCameraSwitcher* switcher = settings.GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    ASSERT_NE(switcher->GetNode(), nullptr);
    EXPECT_STREQ(switcher->GetNode()->GetName(), "Switcher");

    ZevNode* producerNode = perspective->GetNode();
    ASSERT_NE(producerNode, nullptr);
    // Moving the node must show in the camera's "Position". This works only if the link between
    // the two is in place after the read, not just copied values.
    producerNode->LclTranslation.Set(ZevDouble3(1, 2, 3));
    const ZevDouble3 position = perspective->Position.Get();
    EXPECT_EQ(position[0], 1.0);
    EXPECT_EQ(position[1], 2.0);
    EXPECT_EQ(position[2], 3.0);
    read->Destroy();
}

// Characters, control set plugs and character poses are made in the scene
// itself; a plug of another subtype is skipped.
TEST_F(Zev7DispatchTest, CharactersPlugsAndCharacterPosesLiveInTheScene)
{
    const std::string path =
        CraftObjects("characters.zev", {"Constraint", "ControlSetPlug", "Pose"}, [](ZevStreamFieldFile& file) {
            // A character is stored as a "Constraint" record whose subtype is "Character", so it
            // is the subtype and not the kind that makes it a character.
            Record(file, "Constraint", 10, "Character::walker", "Character");
            Record(file, "ControlSetPlug", 11, "ControlSetPlug::plug", "ControlSetPlug");
            Record(file, "ControlSetPlug", 12, "ControlSetPlug::odd", "Other");
            // The character pose comes as a "Pose" record holding a "PoseScene" block. The block
            // is empty here: the pose must be made and named even with nothing in it.
            RecordWith(file, "Pose", 13, "Pose::stance", "CharacterPose",
                       [&] { Block(file, "PoseScene", [] {}); });
        });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The counts are asserted before the indexed access. They also show that each object was made
    // once and is registered with this scene, not merely present in the manager.
    ASSERT_EQ(read->GetCharacterCount(), 1);
    EXPECT_STREQ(read->GetCharacter(0)->GetName(), "walker");
    ASSERT_EQ(read->GetControlSetPlugCount(), 1);
    EXPECT_STREQ(read->GetControlSetPlug(0)->GetName(), "plug");
    EXPECT_EQ(FindIn(read, "odd"), nullptr);
    ASSERT_EQ(read->GetCharacterPoseCount(), 1);
    EXPECT_STREQ(read->GetCharacterPose(0)->GetName(), "stance");
    read->Destroy();
}

// A material record referring to something that is no material is made
// as if it referred to nothing.
TEST_F(Zev7DispatchTest, MaterialReferringToANodeIsAPlainMaterial)
{
    const std::string path = Craft("material_reference.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        // The reference entry maps the name "Reference_1" to id 5, which is a model. The material
        // names that entry below, so following the reference leads to an object of the wrong
        // class.
        InternalReference(file, "Reference_1", 5, "Model::source");
        Definitions(file, {"Material", "Model"});
        Block(file, "Objects", [&] {
            Record(file, "Model", 5, "Model::source", "Null");
            Record(file, "Material", 6, "Material::paint", "Lambert", [&] {
                file.FieldWriteString("ReferenceTo");
                file.FieldWriteString("Reference_1");
            });
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevObject* paint = FindIn(read, "paint");
    ASSERT_NE(paint, nullptr);
    // The class check tells a material made from its own record apart from a copy of the node it
    // refers to.
    EXPECT_TRUE(paint->GetClassId().Is(ZevSurfaceMaterial::ClassId));
    read->Destroy();
}

// Registered before any test counts toolkit blocks: with a handler on the
// document, every event of a read asks for its id.
const int kZev7ReadEventIds[] = {ZevEventReferencedDocument::StaticTypeId(), ZevEventPreImport::StaticTypeId(),
                                 ZevEventPostImport::StaticTypeId()};

// Collects one entry of four strings for each announcement: document name, object type, parent
// document path, file URL. The callback is static because the handler takes a plain function
// pointer; the collecting object travels along as the untyped data pointer and has to outlive the
// handler.
struct Zev7ReferencedDocumentCalls {
    std::vector<std::vector<std::string>> calls;
    static void Record(void* data, const ZevEventReferencedDocument& event)
    {
        static_cast<Zev7ReferencedDocumentCalls*>(data)->calls.push_back(
            {event.GetDocumentName().Buffer(), event.GetObjectType().Buffer(), event.GetParentDocumentPath().Buffer(),
             event.GetFilePathUrl().Buffer()});
    }
};

// The file of a document an external reference points into is announced to
// the document read; files no external reference needs are not.
TEST_F(Zev7DispatchTest, FilesOfExternallyReferencedDocumentsAreAnnounced)
{
    // Writes one entry that ties a file to a document. The names are the path to that document
    // from the outside in, each as a separate value of "DocumentPath".
    const auto url = [](ZevStreamFieldFile& file, const char* value, std::initializer_list<const char*> names) {
        file.FieldWriteBegin("FilePathUrl");
        file.FieldWriteString(value);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("ObjectType", "Library");
        file.FieldWriteBegin("DocumentPath");
        for (const char* name : names)
            file.FieldWriteString(name);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    };
    const std::string path = Craft("referenced.zev", [&](ZevStreamFieldFile& file) {
        Documents(file);
        Block(file, "References", [&] {
            // Only this entry has the same document path as the external reference below, "shelf"
            // then "inner". The "unused.zev" entry is the control: nothing refers to "elsewhere",
            // so it must cause no call.
            url(file, "libs/other.zev", {"shelf", "inner"});
            url(file, "unused.zev", {"elsewhere"});
            // An external reference names the object it wants and the document that holds it.
            // Nothing here provides "Model::far", so it stays unresolved.
            file.FieldWriteBegin("Reference");
            file.FieldWriteString("Reference_1");
            file.FieldWriteString("External");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Object");
            file.FieldWriteString("Model::far");
            file.FieldWriteEnd();
            file.FieldWriteBegin("DocumentPath");
            file.FieldWriteString("shelf");
            file.FieldWriteString("inner");
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    });
    ASSERT_GE(kZev7ReadEventIds[0], 0);
    Zev7ReferencedDocumentCalls seen;
    ZevScene* target = ZevScene::Create(manager, "target");
    auto* handler = ZevCreateEventHandler<ZevCallbackEventHandler<ZevEventReferencedDocument>>(
        &Zev7ReferencedDocumentCalls::Record, &seen);
    // The handler must be on the target before Read, since the announcements are made while
    // reading.
    ASSERT_TRUE(target->GetEmitter().AddHandler(handler));
    ZevStatus status;
    Zev7FileReader reader(*manager, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    // An unresolved reference does not fail the read. Read returns true and the status still
    // carries the message, so the two have to be judged separately.
    EXPECT_TRUE(reader.Read(target)) << status.GetErrorText();
    // Named by the line of the last reference read.
    EXPECT_STREQ(status.GetErrorText(), "line 32: Unresolved external references");
    reader.FileClose();
    ASSERT_EQ(seen.calls.size(), 1u);
    // The document path is split at its last name: "inner" becomes the document name and "shelf"
    // the parent path. Object type and URL are passed on as written.
    EXPECT_EQ(seen.calls[0], (std::vector<std::string>{"inner", "Library", "shelf", "libs/other.zev"}));
    status.Clear();
    // The handler points at the local "seen", so it is taken off the target before either of them
    // goes away.
    target->GetEmitter().RemoveHandler(handler);
    target->Destroy();
}

// A binary record whose property block cannot be parsed sets status 7
// while the record itself is read: the read goes on, and fails at its end
// unless "RelaxedZevCheck" is set.
TEST_F(Zev7DispatchTest, CorruptRecordFailsTheReadUnlessRelaxed)
{
    // The property name doubles as a landmark: it is distinctive enough to be found in the raw
    // bytes, and the record's start is computed back from it.
    const char marker[] = "MarkerProperty";
    std::string path = Craft(
        "corrupt_record.zev",
        [&](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, {"Model"});
            Block(file, "Objects", [&] {
                file.FieldWriteBegin("Model");
                file.FieldWriteInt64(5);
                file.FieldWriteString("Model::broken");
                file.FieldWriteString("Null");
                file.FieldWriteBlockBegin();
                Block(file, "Properties70", [&] {
                    file.FieldWriteBegin("P");
                    for (const char* text : {marker, "double", "Number", ""})
                        file.FieldWriteString(text);
                    file.FieldWriteDouble(1.5);
                    file.FieldWriteEnd();
                });
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            });
        },
        true);
    std::string bytes;
    {
        // The stream lives in its own scope so that it is closed before the same path is rewritten
        // below.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find(marker);
    // The "P" record starts with its 64-bit end offset, then value count and
    // value bytes, the name length and name, the string type and length.
    const size_t recordStart = at - (4 + 1 + 1 + 1 + 3 * 8);
    ASSERT_NE(at, std::string::npos);
    // Guards the offset arithmetic: 24 bytes into the record there must be a name length of 1
    // followed by "P". If the binary layout changes, the test stops here instead of damaging some
    // other bytes.
    ASSERT_EQ(bytes.compare(recordStart + 3 * 8, 2, "\x01P", 2), 0);
    // Only the end offset is overwritten. Eight bytes of 0x7f form a number far beyond the end of
    // the file, so the record cannot be parsed, while the file keeps its length and everything
    // around it.
    for (size_t i = 0; i < 8; ++i)
        bytes[recordStart + i] = '\x7f';
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    // The options are declared before the loop sets one of them; the assertion inside the loop
    // checks that the setting took hold.
    ZevAddCommonIOSettings(*settings, true);
    ZevDeclareZevImportOptions(*settings);
    for (const bool relaxed : {false, true}) {
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", relaxed);
        // The fallback passed here is the opposite of the expected value. If the option did not
        // exist, the fallback would come back and the comparison would fail, so a misspelt path
        // cannot go unnoticed.
        ASSERT_EQ(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", !relaxed), relaxed);
        ZevStatus status;
        Zev7FileReader reader(*manager, nullptr, 0, status);
        reader.SetIOSettings(settings);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorText();
        ZevScene* read = ZevScene::Create(manager, "read");
        // Only the return value depends on the option. The status code is the same in both passes,
        // so relaxed callers still learn that something was lost.
        EXPECT_EQ(reader.Read(read), relaxed) << relaxed;
        EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidFile) << relaxed;
        // The record itself was read; only its properties were lost.
        EXPECT_NE(FindIn(read, "broken"), nullptr) << relaxed;
        reader.FileClose();
        read->Destroy();
        status.Clear();
    }
}

TEST_F(Zev7DispatchTest, DocumentsWithoutCountAreCorrupt)
{
    // The zero is written as the "Count" of the documents section. No objects are needed, as the
    // read already stops there.
    const std::string path = Craft("nodocs.zev", [](ZevStreamFieldFile& file) { Documents(file, 0); });
    ZevScene* read = ReadScene(path);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(lastStatus.GetCode(), 7);
    // The message names the file without its folder, the line, and the offending value, so it
    // stays the same wherever the scratch folder lies.
    EXPECT_STREQ(lastStatus.GetErrorText(),
                 "File is corrupted nodocs.zev: line 19: \"Documents\" gives its \"Count\" as 0");
}

} // namespace
