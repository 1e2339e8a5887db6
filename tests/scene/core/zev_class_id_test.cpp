/*
 * Tests class ids, handles to a shared record with a class's name, parent, allocator, type names,
 * prefix, instance count and root property. The fixture builds a three-level chain plus a separate
 * class with a repeated name, and destroys the records after each test under a leak check. Lookups
 * of type name and prefix can climb the chain, while creation and instance counts stay with the
 * one class asked. A null id has no record, so its setters report failure and its getters give
 * empty, zero or null answers.
 */
#include "scene/core/zev_class_id.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

namespace {

struct AllocatorCall {
    int calls = 0;
    ZevManager* manager = nullptr;
    const char* name = nullptr;
    const ZevObject* source = nullptr;
};

// Global because the allocator is a plain function with nowhere else to record its call; SetUp
// resets it for each test.
AllocatorCall gCall;

ZevObject* RecordingAllocator(ZevManager& manager, const char* name, const ZevObject* cloneSource)
{
    ++gCall.calls;
    gCall.manager = &manager;
    gCall.name = name;
    gCall.source = cloneSource;
    // The address of gCall stands for the created object. It may be compared but not dereferenced,
    // since no ZevObject lives there.
    return reinterpret_cast<ZevObject*>(&gCall);
}

// Base <- Node <- Camera, and an unrelated class also named "Node".
class ClassChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCall = AllocatorCall();
        // Parents come before children because each constructor takes its parent's id. Node passes
        // a null type name and Camera an empty one, so both ways of having none are covered.
        mBase = ZevClassId("Base", ZevClassId(), nullptr, "Object", nullptr);
        mNode = ZevClassId("Node", mBase, RecordingAllocator, nullptr, "Null");
        mCamera = ZevClassId("Camera", mNode, nullptr, "", "Camera");
        mOtherNode = ZevClassId("Node", ZevClassId(), nullptr);
    }
    void TearDown() override
    {
        // Base goes first, so a parent's record must be destroyable while its children still
        // exist.
        for (ZevClassId* id : {&mBase, &mNode, &mCamera, &mOtherNode}) {
            id->Destroy();
            EXPECT_TRUE(id->IsNull());
        }
        EXPECT_EQ(mHooks.LiveBlocks(), 0u);
    }

    // Declared first, so it is constructed before the ids and outlives them.
    CountingHooks mHooks;
    ZevClassId mBase, mNode, mCamera, mOtherNode;
};

TEST_F(ClassChain, IsWalksParentRecordsNeverNames)
{
    struct Case {
        const ZevClassId* self;
        const ZevClassId* other;
        bool is;
    };
    const ZevClassId none;
    // Camera is not the other Node although its own parent has that name. A null id answers false
    // even against another null id, although the two compare equal.
    const Case cases[] = {
        {&mCamera, &mCamera, true}, {&mCamera, &mNode, true},  {&mCamera, &mBase, true},
        {&mNode, &mCamera, false},  {&mBase, &mNode, false},   {&mCamera, &mOtherNode, false},
        {&mOtherNode, &mNode, false}, {&none, &mBase, false},  {&none, &none, false},
        {&mBase, &none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.self->GetName() << " is " << c.other->GetName());
        EXPECT_EQ(c.self->Is(*c.other), c.is);
    }
    EXPECT_NE(mNode, mOtherNode);
    EXPECT_EQ(mCamera.GetParent(), mNode);
    EXPECT_EQ(mBase.GetParent(), ZevClassId());
    EXPECT_EQ(ZevClassId(mCamera.GetInfo()), mCamera);
}

TEST_F(ClassChain, TypeNamesInheritOnlyWhenAskedAndSubtypesNever)
{
    EXPECT_STREQ(mCamera.GetZevTypeName(false), "");
    EXPECT_STREQ(mCamera.GetZevTypeName(true), "Object");
    EXPECT_STREQ(mNode.GetZevTypeName(true), "Object");
    EXPECT_STREQ(mCamera.GetZevSubTypeName(), "Camera");
    EXPECT_STREQ(mBase.GetZevSubTypeName(), "");
    EXPECT_STREQ(mOtherNode.GetZevTypeName(true), "") << "a root without a name answers its own empty one";

    // Names are looked up at the time of the call: Node had none, so Camera's search went on to
    // Base; now it stops at Node.
    ASSERT_TRUE(mNode.SetZevTypeName("Model"));
    EXPECT_STREQ(mCamera.GetZevTypeName(true), "Model");
    ASSERT_TRUE(mNode.SetZevSubTypeName("Mesh"));
    EXPECT_STREQ(mCamera.GetZevSubTypeName(), "Camera");
}

TEST_F(ClassChain, ObjectTypePrefixComesFromTheNearestClassThatHasOne)
{
    EXPECT_STREQ(mCamera.GetObjectTypePrefix(), "");
    ASSERT_TRUE(mBase.SetObjectTypePrefix("Thumbnail::"));
    EXPECT_STREQ(mCamera.GetObjectTypePrefix(), "Thumbnail::");
    ASSERT_TRUE(mCamera.SetObjectTypePrefix("Cam::"));
    EXPECT_STREQ(mCamera.GetObjectTypePrefix(), "Cam::");
    EXPECT_STREQ(mNode.GetObjectTypePrefix(), "Thumbnail::");
}

TEST_F(ClassChain, CreateCallsTheAllocatorWithExactlyItsArguments)
{
    alignas(8) char managerBytes[8] = {};
    auto& manager = *reinterpret_cast<ZevManager*>(managerBytes);
    // Four bytes past the manager, so the two recorded addresses differ. Neither is read as an
    // object.
    const auto* source = reinterpret_cast<const ZevObject*>(managerBytes + 4);

    EXPECT_EQ(mNode.Create(manager, "cube", source), reinterpret_cast<ZevObject*>(&gCall));
    EXPECT_EQ(gCall.calls, 1);
    EXPECT_EQ(gCall.manager, &manager);
    EXPECT_STREQ(gCall.name, "cube");
    EXPECT_EQ(gCall.source, source);

    // Camera does not fall back on Node's allocator; the call count, still 1 below, shows that it
    // did not run.
    EXPECT_EQ(mCamera.Create(manager, "cam", nullptr), nullptr) << "no allocator of its own";
    EXPECT_EQ(ZevClassId().Create(manager, "x", nullptr), nullptr);
    EXPECT_EQ(gCall.calls, 1);

    ASSERT_TRUE(mCamera.SetAllocator(RecordingAllocator));
    EXPECT_NE(mCamera.Create(manager, "cam", nullptr), nullptr);
    EXPECT_EQ(gCall.calls, 2);
    EXPECT_FALSE(ZevClassId().SetAllocator(RecordingAllocator));
}

TEST_F(ClassChain, InstanceCountsAndClassRootPropertyLiveInTheRecord)
{
    EXPECT_EQ(mNode.AddInstance(), 1);
    EXPECT_EQ(ZevClassId(mNode.GetInfo()).AddInstance(), 2) << "copies share the record";
    EXPECT_EQ(mNode.ReleaseInstance(), 1);
    EXPECT_EQ(mNode.GetInstanceCount(), 1);
    EXPECT_EQ(mCamera.GetInstanceCount(), 0);

    // The pointer leads into the record, so a handle written through it is found by the next call.
    // Id 0 counts as valid once the handle has a table.
    ZevPropertyHandle* root = mNode.GetClassRootProperty();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsValid());
    *root = ZevPropertyHandle(reinterpret_cast<ZevPropertyTable*>(&gCall), 0);
    EXPECT_EQ(mNode.GetClassRootProperty()->GetId(), 0);
    EXPECT_TRUE(mNode.GetClassRootProperty()->IsValid());
}

TEST(ZevClassIdTest, NullIdGivesNeutralAnswers)
{
    const ZevClassId none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_STREQ(none.GetName(), "");
    EXPECT_TRUE(none.GetParent().IsNull());
    EXPECT_STREQ(none.GetZevTypeName(true), "");
    EXPECT_STREQ(none.GetZevSubTypeName(), "");
    EXPECT_STREQ(none.GetObjectTypePrefix(), "");
    EXPECT_FALSE(none.SetZevTypeName("x"));
    EXPECT_FALSE(none.SetZevSubTypeName("x"));
    EXPECT_FALSE(none.SetObjectTypePrefix("x"));
    EXPECT_EQ(none.GetClassRootProperty(), nullptr);
    EXPECT_EQ(none.AddInstance(), 0);
    EXPECT_EQ(none.ReleaseInstance(), 0);
    EXPECT_EQ(none.GetInstanceCount(), 0);
}

}  // namespace
