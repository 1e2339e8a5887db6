// Documents: stacks and takes, copying takes, nesting paths, members taken
// once, off-loading without a peripheral, and videos for file names.

#include "tests/scene/model/node_test_world.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_string_list.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_take_info.h"

#include <string>

using DocumentTest = NodeTest;

TEST_F(DocumentTest, SecondStackOfOneNameFailsAndTheFirstHoldsLayer0)
{
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevStatus status;
    ASSERT_TRUE(document->CreateAnimStack("Take 001", &status));
    EXPECT_FALSE(status.IsError());
    // The name is compared with the stacks already in the document. The failed call must leave
    // nothing behind, which the count of 1 below confirms.
    EXPECT_FALSE(document->CreateAnimStack("Take 001", &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_STREQ(status.GetErrorText(), "An AnimStack with this name already exists: Take 001");

    ZevAnimStack* stack = document->GetSrcObject<ZevAnimStack>(0);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(document->GetSrcObjectCount<ZevAnimStack>(), 1);
    // Creating a stack also creates its first layer, so a new stack is never without one.
    ASSERT_EQ(stack->GetMemberCount(), 1);
    EXPECT_STREQ(stack->GetMember(0)->GetName(), "Layer0");
    EXPECT_TRUE(stack->GetMember(0)->GetClassId().Is(ZevAnimLayer::ClassId));

    EXPECT_TRUE(document->RemoveAnimStack("Take 001"));
    // The result tells whether a stack of that name was there to remove.
    EXPECT_FALSE(document->RemoveAnimStack("Take 001"));
}

TEST_F(DocumentTest, TakeInfoNeedsAStackAndReplacesByName)
{
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevTakeInfo take;
    take.mName = "Run";
    take.mDescription = "first";
    take.mLocalTimeSpan.Set(ZevTime(10), ZevTime(20));
    // A take describes a stack, so it is refused until a stack of the same name exists, and the
    // refusal stores nothing.
    EXPECT_FALSE(document->SetTakeInfo(take));
    EXPECT_EQ(document->GetTakeInfoCount(), 0);

    document->CreateAnimStack("Run");
    ASSERT_TRUE(document->SetTakeInfo(take));
    take.mDescription = "second";
    // Takes are keyed by name. The second call replaces the first entry, and the count stays at 1.
    ASSERT_TRUE(document->SetTakeInfo(take));
    EXPECT_EQ(document->GetTakeInfoCount(), 1);
    EXPECT_EQ(document->GetTakeInfo(ZevString("Run"))->mDescription, ZevString("second"));
    ZevAnimStack* stack = document->GetSrcObject<ZevAnimStack>(0);
    // SetTakeInfo also writes the description and the time span through to the stack, so the two
    // places agree.
    EXPECT_EQ(stack->Description.Get(), ZevString("second"));
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop(), ZevTime(20));

    // Reset works on the stack's own properties: the description becomes empty and the span ends
    // at 0.
    stack->Reset();
    EXPECT_EQ(stack->Description.Get(), ZevString(""));
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop(), ZevTime(0));
}

TEST_F(DocumentTest, CopyAppendsTheOtherTakesToItsOwn)
{
    ZevDocument* source = ZevDocument::Create(manager, "source");
    ZevDocument* target = ZevDocument::Create(manager, "target");
    for (const char* name : {"a", "b"}) {
        // The stack has to come first, since SetTakeInfo refuses a take without one.
        source->CreateAnimStack(name);
        ZevTakeInfo take;
        take.mName = name;
        source->SetTakeInfo(take);
    }
    target->CreateAnimStack("c");
    ZevTakeInfo own;
    own.mName = "c";
    target->SetTakeInfo(own);
    source->ActiveAnimStackName.Set(ZevString("b"));
    source->GetDocumentInfo()->mTitle = "titled";

    target->Copy(*source);
    // The target's own c stays and a and b are added, which makes 3. The active stack name and the
    // document info are not merged but taken from the source.
    EXPECT_EQ(target->GetTakeInfoCount(), 3);
    EXPECT_EQ(target->ActiveAnimStackName.Get(), ZevString("b"));
    EXPECT_EQ(target->GetDocumentInfo()->mTitle, ZevString("titled"));
}

TEST_F(DocumentTest, PathsRunFromTheRootDocument)
{
    ZevDocument* root = ZevDocument::Create(manager, "Root");
    ZevDocument* parent = ZevDocument::Create(root, "Parent");
    ZevDocument* child = ZevDocument::Create(parent, "Child");
    EXPECT_EQ(child->GetPathToRootDocument(), ZevString("Root::Parent::Child"));
    EXPECT_EQ(root->GetPathToRootDocument(), ZevString("Root"));
    ZevArray<ZevDocument*> chain;
    // The nesting is known from the child upward, yet the array comes back with the root first, in
    // the same order as the names in the path.
    child->GetDocumentPathToRootDocument(chain);
    ASSERT_EQ(chain.GetCount(), 3);
    EXPECT_EQ(chain[0], root);
    EXPECT_EQ(chain[1], parent);
    EXPECT_EQ(chain[2], child);
}

TEST_F(DocumentTest, AMemberIsTakenOnceAndSetDocumentKeepsOneLink)
{
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevObject* member = ZevObject::Create(document, "member");
    // Creating the object inside the document has already made it a member, so connecting it again
    // is refused and the count stays at 1.
    EXPECT_FALSE(document->GetRootProperty().ConnectSrcObject(member));
    EXPECT_EQ(document->GetMemberCount(), 1);

    ZevDocument* inner = ZevDocument::Create(document, "inner");
    // Setting the document it is already in must not add a second link. The count of destinations
    // would show one.
    inner->SetDocument(document);
    EXPECT_EQ(inner->GetRootProperty().GetDstObjectCount(), 1);
    ZevDocument* other = ZevDocument::Create(manager, "other");
    // Moving to another document also drops the link to the old one, so a document has one owner
    // at a time.
    inner->SetDocument(other);
    EXPECT_EQ(inner->GetOwnerDocument(), other);
    EXPECT_FALSE(document->HasMember(inner));
}

TEST_F(DocumentTest, ClearDropsTheInfoAndUnloadWithoutPeripheralFails)
{
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    // Starts with an error code that UnloadContent does not give here, so that a status left alone
    // can be told from one that was written.
    ZevStatus status(ZevStatus::kIndexOutOfRange);
    EXPECT_EQ(document->UnloadContent(&status), 0);
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange) << "no members: status untouched";

    ZevObject::Create(document, "member");
    // With a member there is something to unload, and only now does the lack of a peripheral count
    // as an error. The returned number is 0 either way, so a caller has to look at the status.
    EXPECT_EQ(document->UnloadContent(&status), 0);
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_STREQ(status.GetErrorText(), "There is no Off-load peripheral associated to the Document");

    ZevArray<ZevString*> names;
    names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString("stale"));
    document->FillAnimStackNameArray(names);
    // The document has no stacks, so an empty array shows that old entries are cleared before
    // filling.
    EXPECT_EQ(names.GetCount(), 0);

    ASSERT_NE(document->GetDocumentInfo(), nullptr);
    document->Clear();
    // Clear destroys the info along with the members. Callers that use GetDocumentInfo after it
    // have to expect null.
    EXPECT_EQ(document->GetDocumentInfo(), nullptr);
    EXPECT_EQ(document->GetMemberCount(), 0);
}

TEST_F(DocumentTest, ConnectVideosGivesATextureOneVideo)
{
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevFileTexture* texture = ZevFileTexture::Create(document, "wood");
    texture->SetFileName("/data/wood.png");
    // A texture without a file name has nothing to make a video from, and ConnectVideos has to get
    // past it.
    ZevFileTexture::Create(document, "blank");
    document->ConnectVideos();
    // The second call has to find the video already connected. Otherwise each call would add one
    // more.
    document->ConnectVideos();
    const ZevCriteria videos = ZevCriteria::ObjectType(ZevVideo::ClassId);
    EXPECT_EQ(texture->GetRootProperty().GetSrcObjectCount(videos), 1);
    // The criterion lets only videos through, which is what makes this cast valid.
    ZevVideo* video = static_cast<ZevVideo*>(texture->GetRootProperty().GetSrcObject(videos, 0));
    EXPECT_STREQ(video->GetName(), "wood");
}

TEST_F(DocumentTest, ReferencingQueriesFollowPropertyTemplates)
{
    ZevDocument* library = ZevDocument::Create(manager, "library");
    ZevDocument* scene = ZevDocument::Create(manager, "scene");
    ZevDocument* nested = ZevDocument::Create(scene, "nested");
    ZevObject* original = ZevObject::Create(library, "original");
    // The clone refers back to the original through its property template. It sits in nested, two
    // levels below the manager, so the queries on scene have to look into inner documents.
    ZevObject* instance = original->Clone(1, nested);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetPropertyTemplateObject(), original);

    ZevArray<ZevDocument*> documents;
    // The document reported is the one that directly holds the clone, not the scene around it.
    EXPECT_EQ(library->GetReferencingDocuments(documents), 1);
    EXPECT_EQ(documents[0], nested);
    EXPECT_EQ(scene->GetReferencedDocuments(documents), 1);
    // The array is used again without being cleared by hand, and each query leaves its own result
    // at index 0.
    EXPECT_EQ(documents[0], library);
    ZevArray<ZevObject*> objects;
    EXPECT_EQ(library->GetReferencingObjects(scene, objects), 1) << "found through the nested document";
    EXPECT_EQ(objects[0], instance);
    EXPECT_EQ(scene->GetReferencedObjects(library, objects), 1);
    EXPECT_EQ(objects[0], original);
    // Without a document to look for, nothing is found.
    EXPECT_EQ(scene->GetReferencedObjects(nullptr, objects), 0);
}

TEST_F(DocumentTest, AStackWhoseLayerCannotBeMadeIsNotLeftBehind)
{
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    // The class id is a static shared by the whole test program, so it is kept here to be put
    // back.
    const ZevClassId layerClass = ZevAnimLayer::ClassId;
    // Without a class id the factory cannot make the layer.
    ZevAnimLayer::ClassId = ZevClassId();
    ZevStatus status;
    const bool created = document->CreateAnimStack("Take 001", &status);
    // Put back before the first check, so that no later step in this test or another runs without
    // a valid id.
    ZevAnimLayer::ClassId = layerClass;
    EXPECT_FALSE(created);
    EXPECT_STREQ(status.GetErrorText(), "Unable to create the the animation stack: Take 001");
    // The stack exists before its layer is made, so a failed layer means the stack must be taken
    // out again.
    EXPECT_EQ(document->GetSrcObjectCount<ZevAnimStack>(), 0);
    // A stack left over would hold the name, and this call would fail as a duplicate.
    EXPECT_TRUE(document->CreateAnimStack("Take 001", &status));
}
