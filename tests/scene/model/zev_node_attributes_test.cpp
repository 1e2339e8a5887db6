/*
 * Checks how a node holds a list of attributes, with one of them as the default, and what happens
 * to that default and to the attributes' lifetime as the list changes. Attributes are created in
 * the manager and may be shared by several nodes, so replacing a node's list destroys just those
 * that no other node holds, while the former default goes back to the caller. Further tests cover
 * the typed getters, the way from an attribute back to its nodes, and the mapping between type
 * codes and classes.
 */
#include "node_test_world.h"

#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

namespace {

// Gives the tests a node with three attributes and a way to ask whether an object still exists.
class AttributeTest : public NodeTest {
protected:
    // A node holding three base attributes.
    ZevNode* NodeWithThree()
    {
        ZevNode* node = Node("n");
        // The loop variable is a reference to the pointer, so each new attribute lands in the held
        // array. A second call overwrites the array, which then describes the latest node only.
        for (ZevNodeAttribute*& attribute : held) {
            attribute = Make<ZevNodeAttribute>("attr");
            node->AddNodeAttribute(attribute);
        }
        return node;
    }
    // Compares addresses and never looks inside the object, so it may be called with a pointer to
    // something already destroyed. The answer is reliable as long as no newer object has taken
    // over the same address.
    bool IsAlive(ZevObject* object) const
    {
        for (int i = 0; i < manager->GetObjectCount(); ++i) {
            if (manager->GetObject(i) == object)
                return true;
        }
        return false;
    }

    ZevNodeAttribute* held[3] = {};
};

TEST_F(AttributeTest, FirstAttributeBecomesTheDefault)
{
    ZevNode* node = Node("n");
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    ZevNodeAttribute* attribute = Make<ZevNodeAttribute>("a");
    EXPECT_TRUE(node->AddNodeAttribute(attribute));
    EXPECT_EQ(node->GetNodeAttribute(), attribute);
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);
    // Adding the same attribute twice, or null, is refused and leaves the count at 1.
    EXPECT_FALSE(node->AddNodeAttribute(attribute));
    EXPECT_FALSE(node->AddNodeAttribute(nullptr));
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
}

TEST_F(AttributeTest, IndexLookupsReportThroughTheStatus)
{
    ZevNode* node = NodeWithThree();
    ZevStatus status;
    EXPECT_EQ(node->GetNodeAttributeIndex(held[2], &status), 2);
    EXPECT_EQ(status.GetCode(), ZevStatus::kSuccess);
    // Null is a bad argument, while a real attribute that the node doesn't hold is a failed
    // search; both give -1 but with different codes.
    EXPECT_EQ(node->GetNodeAttributeIndex(nullptr, &status), -1);
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_EQ(node->GetNodeAttributeIndex(Make<ZevNodeAttribute>("stranger"), &status), -1);
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_STREQ(status.GetErrorText(), "Cannot find node attribute");
    EXPECT_FALSE(node->SetDefaultNodeAttributeIndex(3, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);
    // The status still holds the range error from the refused call, so a success must overwrite
    // it.
    EXPECT_TRUE(node->SetDefaultNodeAttributeIndex(2, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kSuccess);
    EXPECT_EQ(node->GetNodeAttribute(), held[2]);
}

TEST_F(AttributeTest, SetNodeAttributeWithAHeldOneOnlyMovesTheDefault)
{
    ZevNode* node = NodeWithThree();
    // Nothing is displaced when the node already holds the attribute, so there is nothing to hand
    // back and the result is null.
    EXPECT_EQ(node->SetNodeAttribute(held[1]), nullptr);
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 1);
    EXPECT_EQ(node->GetNodeAttributeCount(), 3);
}

TEST_F(AttributeTest, SetNodeAttributeReplacesAllAndHandsBackTheDefault)
{
    ZevNode* node = NodeWithThree();
    // A default other than 0 shows that the attribute handed back is the default and not simply
    // the first.
    node->SetDefaultNodeAttributeIndex(1);
    // Created before the replacement, so it can't land on the address of a destroyed attribute and
    // mislead IsAlive.
    ZevNodeAttribute* fresh = Make<ZevNodeAttribute>("fresh");
    ZevNodeAttribute* former = node->SetNodeAttribute(fresh);
    EXPECT_EQ(former, held[1]);
    EXPECT_TRUE(IsAlive(held[1]));
    EXPECT_FALSE(IsAlive(held[0]));
    EXPECT_FALSE(IsAlive(held[2]));
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(node->GetNodeAttribute(), fresh);
    // The former default comes back detached from the node and still alive; from here on the
    // caller has to destroy it.
    EXPECT_EQ(former->GetNodeCount(), 0);
    former->Destroy();
}

TEST_F(AttributeTest, SetNodeAttributeKeepsAnAttributeAnotherNodeHolds)
{
    ZevNode* node = NodeWithThree();
    ZevNode* other = Node("other");
    // The second node's hold is what saves this attribute: held[1], which nobody else holds, is
    // destroyed by the same call.
    other->AddNodeAttribute(held[2]);
    node->SetNodeAttribute(nullptr);
    EXPECT_TRUE(IsAlive(held[2]));
    EXPECT_EQ(other->GetNodeAttribute(), held[2]);
    EXPECT_FALSE(IsAlive(held[1]));
    EXPECT_EQ(node->GetNodeAttributeCount(), 0);
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), -1);
    EXPECT_TRUE(IsAlive(held[0])); // the former default, handed back
    held[0]->Destroy();
}

TEST_F(AttributeTest, RemovalMovesTheDefaultOnlyToAValidIndex)
{
    struct Case {
        int defaultIndex;
        int removed;
        int expectedDefault;
    };
    // After one removal the valid indices are 0 and 1. A default of 2 therefore drops to 1,
    // whether index 1 or 2 was removed. A default of 0 stays 0 when its own attribute goes and now
    // means the next one; a default of 1 is untouched by removing index 2.
    const Case cases[] = {{2, 1, 1}, {0, 0, 0}, {1, 2, 1}, {2, 2, 1}};
    for (const Case& c : cases) {
        ZevNode* node = NodeWithThree();
        node->SetDefaultNodeAttributeIndex(c.defaultIndex);
        EXPECT_EQ(node->RemoveNodeAttributeByIndex(c.removed), held[c.removed]);
        EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), c.expectedDefault)
            << "default " << c.defaultIndex << " removed " << c.removed;
        EXPECT_EQ(node->GetNodeAttributeCount(), 2);
    }
    ZevNode* node = NodeWithThree();
    EXPECT_EQ(node->RemoveNodeAttributeByIndex(3), nullptr);
    EXPECT_EQ(node->RemoveNodeAttribute(held[1]), held[1]);
    EXPECT_EQ(node->RemoveNodeAttribute(held[1]), nullptr);
}

TEST_F(AttributeTest, TypedGettersCheckTypeAndClass)
{
    ZevNode* node = Node("n");
    ZevCamera* camera = Make<ZevCamera>("camera");
    ZevMesh* mesh = Make<ZevMesh>("mesh");
    node->AddNodeAttribute(camera);
    node->AddNodeAttribute(mesh);
    // The camera is the default here. GetCamera, GetLight and GetGeometry judge the default alone,
    // so GetGeometry is null even though a mesh is held; GetMesh finds the mesh at index 1 all the
    // same.
    EXPECT_EQ(node->GetCamera(), camera);
    EXPECT_EQ(node->GetLight(), nullptr);
    EXPECT_EQ(node->GetGeometry(), nullptr);
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(node->GetNurbs(), nullptr);
    // With the mesh as default the answers swap: it counts as geometry, and the camera is no
    // longer found although the node still holds it.
    node->SetDefaultNodeAttributeIndex(1);
    EXPECT_EQ(node->GetGeometry(), mesh);
    EXPECT_EQ(node->GetCamera(), nullptr);

    ZevNode* shaped = Node("shaped");
    // A shape is not accepted as geometry by this getter, even as the node's sole and therefore
    // default attribute.
    shaped->AddNodeAttribute(Make<ZevShape>("shape"));
    EXPECT_EQ(shaped->GetGeometry(), nullptr);
}

TEST_F(AttributeTest, AttributeBaseAnswersItsNodesAndTypes)
{
    ZevNodeAttribute* attribute = Make<ZevNodeAttribute>("a");
    EXPECT_EQ(attribute->GetAttributeType(), 0);
    EXPECT_TRUE(SameXYZ(attribute->Color.Get(), 0.8, 0.8, 0.8));
    EXPECT_EQ(attribute->GetNodeCount(), 0);
    EXPECT_EQ(attribute->GetNode(), nullptr);
    ZevNode* first = Node("first");
    ZevNode* second = Node("second");
    first->AddNodeAttribute(attribute);
    second->AddNodeAttribute(attribute);
    // Connects the attribute to an object that is not a node. The count below must stay at 2, so
    // an attribute filters its connections by class.
    Make<ZevNodeAttribute>("not a node")->GetRootProperty().ConnectSrcObject(attribute);
    EXPECT_EQ(attribute->GetNodeCount(), 2);
    EXPECT_EQ(attribute->GetNode(0), first);
    EXPECT_EQ(attribute->GetNode(1), second);
    EXPECT_EQ(attribute->GetNode(2), nullptr);

    EXPECT_EQ(ZevNodeAttribute::GetClassIdOfType(12), ZevMarker::ClassId);
    EXPECT_EQ(ZevNodeAttribute::GetClassIdOfType(4), ZevMesh::ClassId);
    // Codes outside the known range, above or below, fall back to the base attribute class instead
    // of failing.
    EXPECT_EQ(ZevNodeAttribute::GetClassIdOfType(22), ZevNodeAttribute::ClassId);
    EXPECT_EQ(ZevNodeAttribute::GetClassIdOfType(-1), ZevNodeAttribute::ClassId);
}

TEST_F(AttributeTest, EveryAttributeClassAnswersItsTypeCode)
{
    for (int type = 1; type <= 21; ++type) {
        if (type == 12)
            continue;
        const ZevClassId classId = ZevNodeAttribute::GetClassIdOfType(type);
        ZevObject* object = manager->CreateNewObjectFromClassId(classId, "x");
        if (!object) // classes without an allocator
            continue;
        // Has to be an ASSERT: it leaves the test before the cast below could treat an unrelated
        // object as an attribute.
        ASSERT_TRUE(object->GetClassId().Is(ZevNodeAttribute::ClassId));
        // Closes the circle: the class was looked up from the code, and an object of that class
        // must answer the same code.
        EXPECT_EQ(static_cast<ZevNodeAttribute*>(object)->GetAttributeType(), type) << classId.GetName();
    }
}

TEST_F(AttributeTest, ReconstructingWithoutForceKeepsAChangedColor)
{
    ZevNodeAttribute* attribute = Make<ZevNodeAttribute>("a");
    attribute->Color.Set(ZevDouble3(0.1, 0.2, 0.3));
    // Passing false asks for no forced defaults, so the colour set above must survive instead of
    // going back to 0.8 in each component.
    attribute->ConstructProperties(false);
    EXPECT_TRUE(SameXYZ(attribute->Color.Get(), 0.1, 0.2, 0.3));
}

} // namespace
