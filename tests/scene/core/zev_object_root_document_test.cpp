// Climbing nested documents to the outermost one.

#include "scene/core/zev_object.h"

#include "object_test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using RootDocumentTest = ObjectTestWorld;

// Each SetDocument call nests the receiver in its argument, so the climb from thing runs inner,
// middle, outer. The outermost document has none of its own and answers with itself.
TEST_F(RootDocumentTest, NestedDocumentsLeadToTheOutermost)
{
    auto* outer = Make<TestDocument>("outer");
    auto* middle = Make<TestDocument>("middle");
    auto* inner = Make<TestDocument>("inner");
    TestThing* thing = Make<TestThing>("thing");
    middle->SetDocument(outer);
    inner->SetDocument(middle);
    thing->SetDocument(inner);
    EXPECT_EQ(thing->GetRootDocument(), outer);
    EXPECT_EQ(inner->GetRootDocument(), outer);
    EXPECT_EQ(outer->GetRootDocument(), outer);
}

TEST_F(RootDocumentTest, DocumentsThatHoldEachOtherEndTheClimb)
{
    // Two documents are the shortest ring here; three add a member that is neither the start nor
    // its direct holder.
    for (int length : {2, 3}) {
        SCOPED_TRACE(length);
        std::vector<TestDocument*> ring;
        for (int i = 0; i < length; ++i)
            ring.push_back(Make<TestDocument>("ring"));
        // The modulo closes the ring: for length 3 the links are 0 to 1, 1 to 2 and 2 to 0.
        for (int i = 0; i < length; ++i)
            ring[i]->SetDocument(ring[(i + 1) % length]);
        // If the closing link had been refused, this would be an open chain and the checks below
        // would prove nothing about cycles.
        ASSERT_EQ(ring[length - 1]->GetDocument(), ring[0]);
        TestThing* thing = Make<TestThing>("thing");
        thing->SetDocument(ring[0]);

        // Any document of the ring will do; the climb must come back.
        ZevObject* root = thing->GetRootDocument();
        EXPECT_NE(std::find(ring.begin(), ring.end(), root), ring.end());
        EXPECT_NE(ring[1]->GetRootDocument(), nullptr);
    }
}

} // namespace
