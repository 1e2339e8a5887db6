/*
 * Checks property handles, which pair a property table with an id. A handle without a table must
 * answer each call with a harmless fallback, and creating from such a handle must leave nothing
 * allocated. The other tests build real tables, compare handles, and look at a template and its
 * instance from both sides: owners belong to each table, while user data, tag and label are shared
 * through the definition. Tables made here are destroyed explicitly, the instance before its
 * template.
 */
#include "scene/core/zev_property_handle.h"

#include "scene/core/zev_property_table.h"
#include "scene/core/zev_property_types.h"

#include "property_test_scope.h"

#include <gtest/gtest.h>

namespace {

TEST_F(PropertyTestScope, HandleWithoutATableAnswersItsFallbacksWithoutAllocating)
{
    const ZevPropertyHandle none;
    const ZevPropertyHandle other;
    // Taken after both handles are built, so only the calls below can change the count.
    const size_t before = mHooks.Allocations();
    // Compared with 1.0 at the end: the refused reads must leave the caller's variable untouched.
    double value = 1.0;
    uint32_t tag = 0;

    EXPECT_FALSE(none.IsValid());
    EXPECT_STREQ(none.GetName(), "");
    EXPECT_STREQ(none.GetLabel(), "");
    none.SetLabel("x");
    EXPECT_EQ(none.GetValueType(), 0);
    EXPECT_EQ(none.GetDataTypeHandle(), ZevPropertyHandle());
    EXPECT_EQ(none.GetFlags(), 0u);
    // The fallbacks are not all zero. This one is 1, while GetValueInheritType answers 0 and
    // AddEnumValue answers -1, which cannot be taken for an index.
    EXPECT_EQ(none.GetFlagsInheritType(1, true), 1);
    EXPECT_FALSE(none.SetFlag(1, true));
    EXPECT_FALSE(none.SetFlagsInheritType(1, 0));
    EXPECT_EQ(none.GetUserData(), nullptr);
    none.SetUserData(&tag);
    EXPECT_EQ(none.GetUserTag(), 0);
    none.SetUserTag(5);
    EXPECT_EQ(none.AddEnumValue("a"), -1);
    none.InsertEnumValue(0, "a");
    none.SetEnumValue(0, "a");
    none.RemoveEnumValue(0);
    EXPECT_EQ(none.GetEnumCount(), 0);
    EXPECT_STREQ(none.GetEnumValue(0), "");
    none.BeginNameIndex();
    none.EndNameIndex();
    EXPECT_FALSE(none.IsChildOf(other));
    EXPECT_FALSE(none.IsDescendantOf(other));
    EXPECT_EQ(none.Add("x", other), ZevPropertyHandle());
    EXPECT_EQ(none.GetParent(), ZevPropertyHandle());
    EXPECT_EQ(none.GetChild(), ZevPropertyHandle());
    EXPECT_EQ(none.GetSibling(), ZevPropertyHandle());
    EXPECT_EQ(none.GetFirstDescendant(), ZevPropertyHandle());
    EXPECT_EQ(none.GetNextDescendant(other), ZevPropertyHandle());
    EXPECT_EQ(none.Find("x", true), ZevPropertyHandle());
    EXPECT_EQ(none.Find("x|y", "|", true), ZevPropertyHandle());
    EXPECT_FALSE(none.ConnectSrc(other, 0));
    EXPECT_FALSE(none.ConnectDst(other, 0));
    EXPECT_FALSE(none.DisconnectSrc(other));
    EXPECT_FALSE(none.IsConnectedDst(other));
    EXPECT_EQ(none.GetSrcCount(), 0);
    EXPECT_EQ(none.GetDst(0), ZevPropertyHandle());
    EXPECT_FALSE(none.ClearDynamicSubPoints());
    EXPECT_FALSE(none.ResetConnectionPoint());
    EXPECT_FALSE(none.HasLimit(0));
    EXPECT_FALSE(none.SetLimit(0, &value, eZevTypeDouble));
    EXPECT_EQ(none.GetValueInheritType(true), 0);
    EXPECT_FALSE(none.SetValueInheritType(0));
    EXPECT_FALSE(none.Get(&value, eZevTypeDouble));
    EXPECT_FALSE(none.GetDefaultValue(&value, eZevTypeDouble));
    EXPECT_FALSE(none.Set(&value, eZevTypeDouble, true));
    none.SetOwner(nullptr);
    EXPECT_EQ(none.GetOwner(), nullptr);
    EXPECT_FALSE(none.PushToParentTable());
    EXPECT_FALSE(none.HasTemplateOwner());
    EXPECT_FALSE(none.HasInstances());
    EXPECT_EQ(none.GetInstanceOwner(0), nullptr);
    // Destroy changes the handle it is called on, so it needs one that is not const.
    ZevPropertyHandle destroyed;
    EXPECT_FALSE(destroyed.Destroy());
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(mHooks.Allocations(), before);
}

TEST_F(PropertyTestScope, CreateFromAnInvalidParentOrBaseGivesTheInvalidHandle)
{
    const size_t before = mHooks.LiveBlocks();
    EXPECT_FALSE(ZevPropertyHandle::Create(ZevPropertyHandle()).IsValid());
    EXPECT_FALSE(ZevPropertyHandle::Create("Derived", ZevPropertyHandle()).IsValid());
    // The count of live blocks must be back where it was, so a refused Create cannot leave a
    // half-built table behind.
    EXPECT_EQ(mHooks.LiveBlocks(), before);
}

TEST_F(PropertyTestScope, HandlesCompareByTableThenId)
{
    ZevPropertyHandle first = ZevPropertyHandle::Create();
    ZevPropertyHandle second = ZevPropertyHandle::Create();
    // Which table has the lower address is up to the allocator, so the test finds out first. The
    // addresses are compared as integers because ordering pointers to unrelated objects with < is
    // unspecified.
    const bool firstIsLower = reinterpret_cast<uintptr_t>(first.GetTable()) <
                              reinterpret_cast<uintptr_t>(second.GetTable());
    const ZevPropertyHandle& low = firstIsLower ? first : second;
    const ZevPropertyHandle& high = firstIsLower ? second : first;

    // Create returns the root property, whose id is 0, and two handles with the same table and id
    // are equal.
    EXPECT_EQ(ZevPropertyHandle(first.GetTable(), 0), first);
    EXPECT_NE(ZevPropertyHandle(first.GetTable(), 1), first);
    EXPECT_TRUE(low < high);
    // Id 50 is greater than the id 0 of the other handle, yet the lower table still puts it first.
    EXPECT_TRUE(ZevPropertyHandle(low.GetTable(), 50) < high) << "the table decides before the id";
    EXPECT_TRUE(ZevPropertyHandle(low.GetTable(), 0) < ZevPropertyHandle(low.GetTable(), 1));
    EXPECT_TRUE(high > low);
    first.Destroy();
    second.Destroy();
}

TEST_F(PropertyTestScope, OwnersOfTemplatesAndInstancesAreReported)
{
    // Any address serves as an owner: the table never dereferences it.
    alignas(8) static char objectA[8];
    alignas(8) static char objectB[8];
    auto* ownerA = reinterpret_cast<ZevObject*>(objectA);
    auto* ownerB = reinterpret_cast<ZevObject*>(objectB);

    ZevPropertyHandle templ = ZevPropertyHandle::Create();
    ZevPropertyHandle instance = ZevPropertyHandle::Create(templ);
    // The instance already has a template here; what is missing is the template's owner.
    EXPECT_FALSE(instance.HasTemplateOwner());
    templ.SetOwner(ownerA);
    instance.SetOwner(ownerB);
    // The instance has ownerB itself, so this answer must come from the template.
    EXPECT_EQ(instance.GetTemplateOwner(), ownerA);
    EXPECT_TRUE(templ.HasInstances());
    EXPECT_EQ(templ.GetInstanceCount(), 1);
    EXPECT_EQ(templ.GetInstanceOwner(0), ownerB);
    // There is one instance, so index 1 is past the end and gives null.
    EXPECT_EQ(templ.GetInstanceOwner(1), nullptr);

    // The instance goes first, which lets the test see the template's count fall back to 0.
    instance.Destroy();
    EXPECT_FALSE(instance.IsValid());
    EXPECT_EQ(templ.GetInstanceCount(), 0);
    templ.Destroy();
}

TEST_F(PropertyTestScope, UserDataTagAndLabelLiveOnTheSharedDefinition)
{
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    const ZevPropertyHandle prop = root.Add("P", ZevPropertyHandle());
    ZevPropertyHandle instance = ZevPropertyHandle::Create(root);
    // The same id in the instance's table names the same property as the instance sees it.
    const ZevPropertyHandle seen(instance.GetTable(), prop.GetId());
    int data = 0;
    seen.SetUserTag(7);
    seen.SetUserData(&data);
    seen.SetLabel("Label");
    EXPECT_EQ(prop.GetUserTag(), 7);
    EXPECT_EQ(prop.GetUserData(), &data);
    EXPECT_STREQ(prop.GetLabel(), "Label");
    // Still no entry of its own: the three writes went through to the template's definition
    // instead of making a copy in the instance.
    EXPECT_EQ(instance.GetTable()->GetOwnEntryCount(), 0);
    instance.Destroy();
    root.Destroy();
}

}  // namespace
