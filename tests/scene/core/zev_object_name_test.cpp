/*
 * Checks an object name that keeps an initial name, a current name, a namespace and a prefix. The
 * tests follow how the setters affect one another, whether copies carry all four texts, and how
 * the namespace is split into segments that the caller must delete.
 */
#include "scene/core/zev_object_name.h"
#include "scene/core/zev_string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ZevObjectNameTest, StartsWithTheGivenNameAndNoticesRenaming)
{
    ZevObjectName name("Cube");
    EXPECT_STREQ(name.GetInitialName(), "Cube");
    EXPECT_STREQ(name.GetCurrentName(), "Cube");
    EXPECT_STREQ(name.GetNameSpace(), "");
    EXPECT_STREQ(name.GetPrefix(), "");
    EXPECT_FALSE(name.IsRenamed());

    name.SetCurrentName("Box");
    EXPECT_TRUE(name.IsRenamed());
    EXPECT_STREQ(name.GetInitialName(), "Cube");

    // Setting the initial name also overwrites the current one, so "Box" is lost and the object no
    // longer counts as renamed. SetCurrentName leaves the initial name alone.
    name.SetInitialName("Sphere");
    EXPECT_STREQ(name.GetCurrentName(), "Sphere");
    EXPECT_FALSE(name.IsRenamed());

    // Null is taken as empty text, both by the setter and by the constructor below, so the getters
    // still return a readable string.
    name.SetPrefix(nullptr);
    EXPECT_STREQ(name.GetPrefix(), "");
    EXPECT_STREQ(ZevObjectName(nullptr).GetInitialName(), "");
}

TEST(ZevObjectNameTest, CopiesKeepEveryName)
{
    ZevObjectName original("Cube");
    original.SetCurrentName("Box");
    original.SetNameSpace("level:props");
    original.SetPrefix("Copy_");

    const ZevObjectName copy(original);
    // Starting from another name shows that assignment replaces what was there.
    ZevObjectName assigned("Other");
    assigned = original;
    for (const ZevObjectName* name : std::initializer_list<const ZevObjectName*>{&copy, &assigned}) {
        EXPECT_STREQ(name->GetInitialName(), "Cube");
        EXPECT_STREQ(name->GetCurrentName(), "Box");
        EXPECT_STREQ(name->GetNameSpace(), "level:props");
        EXPECT_STREQ(name->GetPrefix(), "Copy_");
    }
}

TEST(ZevObjectNameTest, NameSpaceSplitsFromTheLastSegmentToTheFirst)
{
    struct Case {
        const char* nameSpace;
        char separator;
        std::vector<std::string> segments;
    };
    // Empty segments are kept, so "a:" gives "" and then "a", yet an empty namespace gives no
    // segments at all. A zero separator leaves the text whole.
    const Case cases[] = {
        {"", ':', {}},
        {"whole", ':', {"whole"}},
        {"a:b:c", ':', {"c", "b", "a"}},
        {"a::b", ':', {"b", "", "a"}},
        {":a", ':', {"a", ""}},
        {"a:", ':', {"", "a"}},
        {"a:b|c", '|', {"c", "a:b"}},
        {"a:b", '\0', {"a:b"}},
    };
    for (const Case& c : cases) {
        ZevObjectName name("n");
        name.SetNameSpace(c.nameSpace);
        ZevArray<ZevString*> segments = name.GetNameSpaceArray(c.separator);
        std::vector<std::string> got;
        for (ZevString* segment : segments)
            got.push_back(segment->Buffer());
        EXPECT_EQ(got, c.segments) << c.nameSpace;
        // The segments are heap strings reached through pointers, so they are deleted after their
        // text has been copied into got. The call also empties the array, leaving no dangling
        // pointers in it.
        ZevArrayDeleteAll(segments);
        EXPECT_EQ(segments.GetCount(), 0);
    }
}

}  // namespace
