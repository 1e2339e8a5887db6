// Walks over connections end on cycles and on very long chains: recursive
// destruction, a scene's one-pass teardown and documents joining
// documents. No object, document or scene can be made its own member.

#include "scene_test_world.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_collection.h"

#include <functional>
#include <string>

namespace {

// The totals are taken after SceneTest::SetUp has run, so whatever the base fixture creates is
// part of the baseline. A test that is back at these totals has destroyed exactly as much as it
// made.
class ConnectionWalksTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        objectsAtStart = manager->GetObjectCount();
        documentsAtStart = manager->GetDocumentCount();
    }

    // Names are compared by content and every match is counted. This serves tests that destroy the
    // fixture's scene too, where the baseline total no longer applies.
    int CountObjectsNamed(const char* name) const
    {
        int count = 0;
        for (int i = 0; i < manager->GetObjectCount(); ++i)
            count += std::string(manager->GetObject(i)->GetName()) == name ? 1 : 0;
        return count;
    }

    int objectsAtStart = 0;
    int documentsAtStart = 0;
};

} // namespace

// arm > hand > hand_geo, hand_geo's mesh skinned by a cluster linked to
// hand: the sources of hand lead back to hand.
TEST_F(ConnectionWalksTest, RecursiveDestroyOfABoneAboveTheMeshItDeformsEnds)
{
    ZevNode* arm = Node("arm");
    ZevNode* hand = Node("hand");
    ZevNode* handGeometry = Node("hand_geo");
    arm->AddChild(hand);
    hand->AddChild(handGeometry);
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    handGeometry->SetNodeAttribute(mesh);
    ZevSkin* skin = ZevSkin::Create(manager, "skin");
    mesh->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(manager, "cluster");
    // This link closes the loop: hand leads to hand_geo, mesh, skin, cluster and back to hand. The
    // links made before it only run downward from arm.
    cluster->SetLink(hand);
    skin->AddCluster(cluster);

    // Destruction starts outside the loop, at arm, and has to take all six objects made here. A
    // walk that did not remember what it had visited would go round hand for ever.
    arm->Destroy(true);
    EXPECT_EQ(manager->GetObjectCount(), objectsAtStart);
}

TEST_F(ConnectionWalksTest, CollectionsAndScenesHoldingEachOtherAreDestroyedOnce)
{
    struct Case {
        const char* what;
        std::function<ZevCollection*(const char*)> make;
        std::function<void(ZevCollection*)> destroy;
    };
    // Both kinds are handled as ZevCollection pointers. The cast in the last case holds because
    // that case's own make returns a ZevScene.
    const Case cases[] = {
        {"collections, Destroy(true)", [this](const char* name) { return ZevCollection::Create(manager, name); },
         [](ZevCollection* first) { first->Destroy(true); }},
        {"scenes, Destroy(true)",
         [this](const char* name) -> ZevCollection* { return ZevScene::Create(manager, name); },
         [](ZevCollection* first) { first->Destroy(true); }},
        {"scenes, DestroyWithContent",
         [this](const char* name) -> ZevCollection* { return ZevScene::Create(manager, name); },
         [](ZevCollection* first) { static_cast<ZevScene*>(first)->DestroyWithContent(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevCollection* first = c.make("first");
        ZevCollection* second = c.make("second");
        // Both links are asserted, because with only one of them there is no cycle and the rest of
        // the case would prove nothing.
        ASSERT_TRUE(first->ConnectMember(second));
        ASSERT_TRUE(second->ConnectMember(first));
        // Only first is destroyed by name. second has to go through its membership, and its link
        // back must not destroy first again.
        c.destroy(first);
        EXPECT_EQ(manager->GetObjectCount(), objectsAtStart);
        EXPECT_EQ(manager->GetDocumentCount(), documentsAtStart);
    }
}

TEST_F(ConnectionWalksTest, NothingBecomesItsOwnMember)
{
    // join answers whether the object ended up connected to itself, so false is the right result
    // in each case.
    struct Case {
        const char* what;
        std::function<ZevObject*()> make;
        std::function<bool(ZevObject*)> join;
    };
    const auto plain = [this] { return ZevObject::Create(manager, "plain"); };
    const auto collection = [this]() -> ZevObject* { return ZevCollection::Create(manager, "collection"); };
    const auto document = [this]() -> ZevObject* { return ZevDocument::Create(manager, "document"); };
    const auto newScene = [this]() -> ZevObject* { return ZevScene::Create(manager, "scene"); };
    // The cast needs an object that is a collection, so this join is paired with collections,
    // documents and scenes but not with the plain object.
    const auto connectMember = [](ZevObject* object) {
        return static_cast<ZevCollection*>(object)->ConnectMember(object);
    };
    const auto connectSource = [](ZevObject* object) { return object->GetRootProperty().ConnectSrcObject(object); };
    // The result of SetDocument is not used here. The root property is asked instead whether the
    // object became its own source.
    const auto setDocument = [](ZevObject* object) {
        object->SetDocument(object);
        return object->GetRootProperty().IsConnectedSrcObject(object);
    };
    const Case cases[] = {
        {"object, source", plain, connectSource},
        {"object, document", plain, setDocument},
        {"collection, member", collection, connectMember},
        {"collection, source", collection, connectSource},
        {"document, member", document, connectMember},
        {"document, source", document, connectSource},
        {"document, document", document, setDocument},
        {"scene, member", newScene, connectMember},
        {"scene, source", newScene, connectSource},
        {"scene, document", newScene, setDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevObject* object = c.make();
        EXPECT_FALSE(c.join(object));
        // Checked apart from the answer of join, so that a call which reports failure but still
        // leaves the link behind is caught.
        EXPECT_FALSE(object->GetRootProperty().IsConnectedSrcObject(object));
        EXPECT_EQ(object->GetDocument(), nullptr);
        object->Destroy(true);
    }
}

TEST_F(ConnectionWalksTest, AVeryLongChainIsDestroyedAndJoinsAScene)
{
    // Deep enough that a walk using one stack frame per link would be likely to exhaust the call
    // stack.
    constexpr int kDepth = 100000;
    // The pass that joins the scene has to come last, because it destroys the fixture's scene and
    // with it the baseline the first pass compares against.
    for (const bool joinScene : {false, true}) {
        SCOPED_TRACE(joinScene ? "joins a scene, destroyed with it" : "destroyed from its top");
        ZevNode* top = Node("top");
        ZevNode* last = top;
        for (int i = 0; i < kDepth; ++i) {
            ZevNode* next = Node("link");
            last->AddChild(next);
            last = next;
        }
        if (!joinScene) {
            top->Destroy(true);
            EXPECT_EQ(manager->GetObjectCount(), objectsAtStart);
            continue;
        }
        scene->GetRootNode()->AddChild(top);
        // last is the deepest of the 100000 links, so the right answer here means that joining at
        // the top reached the whole chain.
        EXPECT_EQ(last->GetScene(), scene);
        scene->Destroy(true);
        // The fixture must not keep a pointer to the destroyed scene.
        scene = nullptr;
        // The scene's own objects are gone as well, so the total would not match objectsAtStart.
        // The chain is looked for by name instead.
        EXPECT_EQ(CountObjectsNamed("link"), 0);
        EXPECT_EQ(CountObjectsNamed("top"), 0);
    }
}
