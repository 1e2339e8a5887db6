// Files written field by field: the order record kinds are read in, the
// classes records make, where "Doc" places a record, how connections
// resolve, and the failures of a read.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"

#include <fstream>
#include <functional>

namespace {

class Zev7DispatchTest : public Zev7RoundTripTest {
protected:
    // A 7.5 file in the given form whose main section the body writes.
    std::string Craft(const char* name, const std::function<void(ZevStreamFieldFile&)>& body, bool binary = false,
                      const char* password = nullptr, int version = 7500)
    {
        const std::string path = (scratch / name).string();
        ZevStreamFieldFile file(version >= 7500);
        file.SetArrayMode(true);
        ZevFileHeaderInfo info;
        info.mFileVersion = version;
        EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, &info)) << file.GetStatus().GetErrorText();
        body(file);
        if (password)
            file.SetPassword(password);
        EXPECT_TRUE(file.Close());
        return path;
    }

    // A file of one scene whose Definitions name the kinds and whose Objects
    // block the body fills.
    std::string CraftObjects(const char* name, std::initializer_list<const char*> kinds,
                             const std::function<void(ZevStreamFieldFile&)>& objects)
    {
        return Craft(name, [&](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, kinds);
            Block(file, "Objects", [&] { objects(file); });
        });
    }

    static void Documents(ZevStreamFieldFile& file, int count = 1)
    {
        file.FieldWriteBegin("Documents");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Count", count);
        file.FieldWriteBegin("Document");
        file.FieldWriteInt64(1);
        file.FieldWriteString("Scene::scene");
        file.FieldWriteString("Scene");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt64("RootNode", 0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        if (count > 1) {
            file.FieldWriteBegin("Document");
            file.FieldWriteInt64(2);
            file.FieldWriteString("Scene::inner");
            file.FieldWriteString("Scene");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt64("RootNode", 3);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    static void Definitions(ZevStreamFieldFile& file, std::initializer_list<const char*> kinds)
    {
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        for (const char* kind : kinds) {
            file.FieldWriteBegin("ObjectType");
            file.FieldWriteString(kind);
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("Count", 1);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // One record: kind, id, name, subtype and optional extra values.
    static void Record(ZevStreamFieldFile& file, const char* kind, int64_t id, const char* name, const char* subtype,
                       const std::function<void()>& extra = nullptr)
    {
        file.FieldWriteBegin(kind);
        file.FieldWriteInt64(id);
        file.FieldWriteString(name);
        file.FieldWriteString(subtype);
        if (extra)
            extra();
        file.FieldWriteBlockBegin();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    static void Connection(ZevStreamFieldFile& file, const char* kind, std::initializer_list<int64_t> ids,
                           const char* property = nullptr)
    {
        file.FieldWriteBegin("C");
        file.FieldWriteString(kind);
        auto id = ids.begin();
        file.FieldWriteInt64(*id++);
        if (property && std::string(kind) == "PO")
            file.FieldWriteString(property);
        for (; id != ids.end(); ++id)
            file.FieldWriteInt64(*id);
        if (property && std::string(kind) == "OP")
            file.FieldWriteString(property);
        file.FieldWriteEnd();
    }

    static void Block(ZevStreamFieldFile& file, const char* name, const std::function<void()>& body)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteBlockBegin();
        body();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    ZevObject* FindIn(ZevScene* read, const char* name) const
    {
        const ZevProperty& root = read->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            if (std::string(root.GetSrcObject(i)->GetName()) == name)
                return root.GetSrcObject(i);
        }
        return nullptr;
    }
};

// Creation order shows in the manager's object list.
int Zev7CreationIndex(ZevManager& manager, const char* name)
{
    for (int i = 0; i < manager.GetObjectCount(); ++i) {
        if (std::string(manager.GetObject(i)->GetName()) == name)
            return i;
    }
    return -1;
}

TEST_F(Zev7DispatchTest, NodeAttributesComeFirstThenModelsThenGeometry)
{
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
    ASSERT_GE(attribute, 0);
    EXPECT_LT(attribute, model);
    EXPECT_LT(model, geometry);
    EXPECT_TRUE(FindIn(read, "shape")->GetClassId().Is(ZevMesh::ClassId));
    EXPECT_TRUE(FindIn(read, "marker")->GetClassId().Is(ZevNodeAttribute::ClassId));
}

TEST_F(Zev7DispatchTest, UnknownKindMakesOneRuntimeClassAndUndefinedKindsAreNotRead)
{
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
    EXPECT_STREQ(first->GetRuntimeClassId().GetName(), "Foo_Bar");
    EXPECT_EQ(first->GetRuntimeClassId(), second->GetRuntimeClassId());
    // "Character" in the Definitions makes the constraint records read.
    EXPECT_NE(FindIn(read, "link"), nullptr);
    EXPECT_EQ(FindIn(read, "ghost"), nullptr);
}

TEST_F(Zev7DispatchTest, DocPlacesARecordInTheSubDocument)
{
    const std::string path = Craft("doc.zev", [](ZevStreamFieldFile& file) {
        Documents(file, 2);
        Definitions(file, {"Model"});
        Block(file, "Objects", [&] {
            Record(file, "Model", 10, "Model::inside", "Null", [&] {
                file.FieldWriteString("Doc");
                file.FieldWriteInt64(2);
            });
            Record(file, "Model", 11, "Model::outside", "Null");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevObject* inside = nullptr;
    for (int i = 0; i < manager->GetObjectCount(); ++i) {
        if (std::string(manager->GetObject(i)->GetName()) == "inside")
            inside = manager->GetObject(i);
    }
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(inside->GetDocument(), nullptr);
    EXPECT_STREQ(inside->GetDocument()->GetName(), "inner");
    EXPECT_EQ(FindIn(read, "outside")->GetDocument(), read);
}

TEST_F(Zev7DispatchTest, ConnectionsResolveOrAreDropped)
{
    const std::string path = Craft("connections.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Model", "Geometry", "LayeredTexture", "Texture"});
        Block(file, "Objects", [&] {
            Record(file, "Model", 5, "Model::child", "Null");
            Record(file, "Model", 7, "Model::holder", "Null");
            Record(file, "Geometry", 9, "Geometry::shape", "Mesh");
            Record(file, "LayeredTexture", 20, "LayeredTexture::stack", "");
            Record(file, "Texture", 21, "Texture::image", "");
        });
        Block(file, "Connections", [&] {
            Connection(file, "OO", {5, 0});
            Connection(file, "PO", {9, 7}, "Lcl Translation");
            Connection(file, "OO", {9, 7});
            Connection(file, "OO", {9, 7});
            Connection(file, "OO", {21, 20});
            Connection(file, "OO", {21, 20});
            Connection(file, "OO", {7, 7});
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
    const std::string path = Craft(
        "locked.zev",
        [](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, {"Model"});
            Block(file, "Objects", [&] { Record(file, "Model", 5, "Model::secret", "Null"); });
        },
        true, "open sesame");
    ZevNode* stale = SceneNode("stale");
    (void)stale;
    ZevStatus status;
    Zev7FileReader reader(*manager, nullptr, 0, status);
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
    for (int version : {7200, 7300}) {
        const std::string path = Craft(
            ("light" + std::to_string(version) + ".zev").c_str(),
            [](ZevStreamFieldFile& file) {
                Documents(file);
                Definitions(file, {"NodeAttribute"});
                file.FieldWriteBegin("Objects");
                file.FieldWriteBlockBegin();
                file.FieldWriteBegin("NodeAttribute");
                file.FieldWriteInt64(10);
                file.FieldWriteString("NodeAttribute::lamp");
                file.FieldWriteString("Light");
                file.FieldWriteBlockBegin();
                Block(file, "Properties70", [&] {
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
        EXPECT_EQ(lamp->FindProperty("InnerAngle").Get<double>(), version == 7200 ? 30.0 : 0.0) << version;
        read->Destroy();
    }
}

TEST_F(Zev7DispatchTest, PosesByKindAndStacksGetALayer)
{
    const std::string path = CraftObjects("poses.zev", {"Pose", "AnimationStack"}, [](ZevStreamFieldFile& file) {
        Record(file, "Pose", 10, "Pose::bind", "BindPose");
        Record(file, "Pose", 11, "Pose::rest", "RestPose");
        Record(file, "Pose", 12, "Pose::other", "Whatever");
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
    ASSERT_EQ(stack->GetMemberCount(ZevCriteria::ObjectType(ZevAnimLayer::ClassId)), 1);
    EXPECT_STREQ(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId))->GetName(), "Base Layer");
}

TEST_F(Zev7DispatchTest, DocumentsWithoutCountAreCorrupt)
{
    const std::string path = Craft("nodocs.zev", [](ZevStreamFieldFile& file) { Documents(file, 0); });
    ZevScene* read = ReadScene(path);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(lastStatus.GetCode(), 7);
    EXPECT_STREQ(lastStatus.GetErrorText(), "File is corrupted nodocs.zev");
}

} // namespace
