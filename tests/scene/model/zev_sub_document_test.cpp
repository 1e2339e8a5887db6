// Documents made inside other objects, and the object another one stands
// for.

#include "tests/scene/model/node_test_world.h"

#include "scene/model/zev_document.h"
#include "scene/model/zev_library.h"

using SubDocumentTest = NodeTest;

TEST_F(SubDocumentTest, SubDocumentsLiveInsideTheirContainer)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "shelf");
    ZevDocument* inner = ZevDocument::CreateSubDocument(library, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->GetName(), "inner");
    EXPECT_EQ(inner->GetDocument(), library);
    EXPECT_EQ(inner->GetOwnerDocument(), library);
    EXPECT_EQ(inner->GetManagerInterface(), library->GetManagerInterface());
    EXPECT_TRUE(library->GetRootProperty().IsConnectedSrcObject(inner));
    ZevDocument* deeper = ZevDocument::CreateSubDocument(inner, "deeper");
    ASSERT_NE(deeper, nullptr);
    // The path runs from the outermost document inwards and starts at the library; the manager
    // does not appear in it.
    EXPECT_STREQ(deeper->GetPathToRootDocument().Buffer(), "shelf::inner::deeper");
    // Without a container no document is made and the result is null.
    EXPECT_EQ(ZevDocument::CreateSubDocument(nullptr, "none"), nullptr);
}

TEST_F(SubDocumentTest, ReferencedObjectsAreForgottenWhenDestroyed)
{
    ZevObject* stand = ZevObject::Create(manager, "stand");
    ZevObject* original = ZevObject::Create(manager, "original");
    EXPECT_EQ(stand->GetReferencedObject(), nullptr);
    EXPECT_TRUE(stand->SetReferencedObject(original));
    EXPECT_EQ(stand->GetReferencedObject(), original);
    // An object cannot stand for itself. The refused call leaves the earlier reference in place.
    EXPECT_FALSE(stand->SetReferencedObject(stand));
    EXPECT_EQ(stand->GetReferencedObject(), original);
    // A reference is no connection.
    EXPECT_EQ(stand->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(stand->GetRootProperty().GetDstObjectCount(), 0);
    // Although no connection links the two, destroying the original has to reset the reference in
    // stand, or it would keep a dangling pointer.
    original->Destroy();
    EXPECT_EQ(stand->GetReferencedObject(), nullptr);
    // Null is accepted as a value and reported as success, even when there is nothing left to
    // clear.
    EXPECT_TRUE(stand->SetReferencedObject(nullptr));
}
