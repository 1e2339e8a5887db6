/*
 * Exercises ZevProperty handles against objects built in a per-test world, from creation and
 * lookup through typed access, change events, class inheritance, limits, copying, destruction and
 * flags. A property is reached either through a member of the object, such as size, or through the
 * handle returned by Create, and both refer to the same underlying state. The tests therefore
 * often write through one handle and read through another. Expectations build on each other within
 * a test, so the order of statements matters, while each test starts from newly made objects.
 */
#include "scene/core/zev_property.h"

#include "scene/core/zev_property_changed_event.h"

#include "object_test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using PropertyTest = ObjectTestWorld;

// Copies the characters into a std::string, so comparisons go by content and the result does not
// depend on the lifetime of a temporary ZevString. The constructor needs a non-null pointer, so
// the checks for empty names rely on Buffer() returning one even then.
std::string NameText(const ZevString& text) { return std::string(text.Buffer()); }

// Records the properties reported by change events, with the value each
// handler could read at that moment.
struct ChangeLog {
    std::vector<std::string> entries;
    // Static because the emitter calls it as a plain function with the data pointer given at
    // registration; that pointer must be a live ChangeLog. The value is read as a double and
    // std::to_string prints six decimals, so writing 8.0 to Size logs "Size=8.000000".
    static void Record(void* data, const ZevObjectPropertyChanged& event)
    {
        auto* log = static_cast<ChangeLog*>(data);
        const ZevProperty& property = event.GetProperty();
        log->entries.push_back(NameText(property.GetName()) + "=" + std::to_string(property.Get<double>()));
    }
};


TEST_F(PropertyTest, CreateFindsOrAddsChildren)
{
    TestThing* thing = Make<TestThing>("thing");
    bool found = false;
    // With the fifth argument true, a child of the same name wins even though the requested type
    // is integer and Size holds a double. Callers can't assume that the result has the type they
    // asked for.
    const ZevProperty again = ZevProperty::Create(thing, TestTypes::integer, "Size", "ignored", true, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(again, thing->size);
    EXPECT_EQ(again.GetHandle().GetValueType(), eZevTypeDouble); // returned unchanged

    // With the argument false, the name lookup is skipped and a second Size is added, so sibling
    // names need not be unique. The flag still holds true from the call above, which makes the
    // false below proof that it was written.
    const ZevProperty second = ZevProperty::Create(thing, TestTypes::integer, "Size", nullptr, false, &found);
    EXPECT_FALSE(found);
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(second, thing->size);
    int named = 0;
    // Walks the direct children through the sibling chain, adding 1 for each match.
    for (ZevProperty p = thing->GetRootProperty().GetChild(); p.IsValid(); p = p.GetSibling())
        named += NameText(p.GetName()) == "Size";
    EXPECT_EQ(named, 2);

    // Set to true first, because it was false already and a stray write of false would go
    // unnoticed. The two failing calls differ: a null object leaves the flag alone, while an
    // invalid parent property sets it to false.
    found = true;
    EXPECT_FALSE(ZevProperty::Create(static_cast<ZevObject*>(nullptr), TestTypes::number, "X", nullptr, true,
                                     &found)
                     .IsValid());
    EXPECT_TRUE(found); // left unwritten
    EXPECT_FALSE(ZevProperty::Create(ZevProperty(), TestTypes::number, "X", nullptr, true, &found).IsValid());
    EXPECT_FALSE(found);

    const ZevProperty labelled = ZevProperty::Create(thing, TestTypes::number, "Weight", "Mass");
    EXPECT_EQ(NameText(labelled.GetLabel()), "Mass");
    // No label was given for Size, so true falls back to the property name and false returns the
    // bare, empty label.
    EXPECT_EQ(NameText(thing->size.GetLabel(true)), "Size");
    EXPECT_EQ(NameText(thing->size.GetLabel(false)), "");
}

TEST_F(PropertyTest, NamesSeenFromTheObject)
{
    TestThing* thing = Make<TestThing>("Cube");
    EXPECT_EQ(NameText(thing->GetRootProperty().GetName()), "Cube");
    thing->SetName("Renamed");
    EXPECT_STREQ(thing->GetRootProperty().GetNameAsCStr(), "Renamed");
    EXPECT_EQ(NameText(thing->GetRootProperty().GetHierarchicalName()), "Renamed");

    const ZevProperty translation = ZevProperty::Create(thing, TestTypes::compound, "Lcl Translation");
    const ZevProperty x = ZevProperty::Create(translation, TestTypes::number, "X");
    const ZevProperty deep = ZevProperty::Create(x, TestTypes::number, "Deep");
    // The root's name is left out of a descendant's path, so the path starts at the first level
    // below it and joins the levels with "|". Only the root itself reports the object's name.
    EXPECT_EQ(NameText(translation.GetHierarchicalName()), "Lcl Translation");
    EXPECT_EQ(NameText(x.GetHierarchicalName()), "Lcl Translation|X");
    EXPECT_EQ(NameText(deep.GetHierarchicalName()), "Lcl Translation|X|Deep");
    EXPECT_EQ(x.GetParent(), translation);
    EXPECT_EQ(x.GetZevObject(), thing);
    EXPECT_EQ(ZevProperty().GetName(), "");
}

TEST_F(PropertyTest, FindByNameCaseAndPath)
{
    TestThing* thing = Make<TestThing>("thing");
    const ZevProperty group = ZevProperty::Create(thing, TestTypes::compound, "Group");
    const ZevProperty leaf = ZevProperty::Create(group, TestTypes::integer, "Leaf");
    const ZevProperty& root = thing->GetRootProperty();

    EXPECT_EQ(root.Find("Size"), thing->size);
    // The second argument asks for case-sensitive matching, so "size" misses Size here and finds
    // it when false is passed.
    EXPECT_FALSE(root.Find("size", true).IsValid());
    EXPECT_EQ(root.Find("size", false), thing->size);
    EXPECT_FALSE(root.Find("Leaf").IsValid()); // not a direct child
    EXPECT_EQ(root.FindHierarchical("Group|Leaf"), leaf);
    EXPECT_FALSE(root.FindHierarchical("Group|Nope").IsValid());
    // Both name and type have to match; a right name with the wrong type gives an invalid
    // property.
    EXPECT_EQ(root.FindOfType("Size", TestTypes::number), thing->size);
    EXPECT_FALSE(root.FindOfType("Size", TestTypes::integer).IsValid());
    EXPECT_EQ(thing->FindProperty("Group"), group);
    EXPECT_EQ(thing->FindPropertyHierarchical("group|leaf", false), leaf);
}

TEST_F(PropertyTest, TypedValuesRoundTrip)
{
    TestThing* thing = Make<TestThing>("thing");
    ZevProperty number = ZevProperty::Create(thing, TestTypes::number, "N");
    ZevProperty integer = ZevProperty::Create(thing, TestTypes::integer, "I");
    ZevProperty text = ZevProperty::Create(thing, TestTypes::text, "T");
    ZevProperty vector = ZevProperty::Create(thing, TestTypes::vector, "V");

    EXPECT_TRUE(number.Set(2.5));
    EXPECT_DOUBLE_EQ(number.Get<double>(), 2.5);
    EXPECT_EQ(number.Get<int>(), 2); // converted on read
    EXPECT_TRUE(integer.Set(-7));
    EXPECT_EQ(integer.Get<int>(), -7);
    EXPECT_TRUE(text.Set(ZevString("hello")));
    EXPECT_EQ(NameText(text.Get<ZevString>()), "hello");
    EXPECT_TRUE(vector.Set(ZevDouble3(1, 2, 3)));
    EXPECT_DOUBLE_EQ(vector.Get<ZevDouble3>()[2], 3.0);

    // Raw access with an explicit value type.
    float single = 0.0f;
    // The value type describes the variable behind the pointer, not the property: the stored
    // double 2.5 is converted to fit a float. The two must agree, or the wrong number of bytes
    // would be written.
    const int floatType = eZevTypeFloat;
    EXPECT_TRUE(number.Get(&single, floatType));
    EXPECT_FLOAT_EQ(single, 2.5f);
    // Invalid properties neither read nor write.
    ZevProperty none;
    EXPECT_FALSE(none.Set(1.0));
    EXPECT_EQ(none.Get<double>(), 0.0);
}

TEST_F(PropertyTest, WritesAnnounceTheChangeToTheOwnersHandlers)
{
    TestThing* thing = Make<TestThing>("thing");
    ChangeLog log;
    int otherEvents = 0;
    ZevEmitter& emitter = thing->GetEmitter();
    using Changed = ZevCallbackEventHandler<ZevObjectPropertyChanged>;
    using Other = ZevCallbackEventHandler<UnrelatedEvent>;
    ASSERT_TRUE(emitter.AddHandler(ZevCreateEventHandler<Changed>(&ChangeLog::Record, &log)));
    // Registered between the two change handlers, so dispatch has to pass over a handler for
    // another event type and still reach the one behind it. All three keep raw pointers to locals
    // of this test, which must be alive whenever a property is written.
    ASSERT_TRUE(emitter.AddHandler(ZevCreateEventHandler<Other>(
        [](void* data, const UnrelatedEvent&) { ++*static_cast<int*>(data); }, &otherEvents)));
    ASSERT_TRUE(emitter.AddHandler(ZevCreateEventHandler<Changed>(&ChangeLog::Record, &log)));

    EXPECT_TRUE(thing->size.Set(8.0));
    // Both handlers, in the order added, each seeing the stored value.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"Size=8.000000", "Size=8.000000"}));
    EXPECT_EQ(otherEvents, 0);

    // Reads announce nothing.
    thing->size.Get<double>();
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(PropertyTest, OwnerCanRefuseWritesAndReads)
{
    Recorder* owner = Make<Recorder>("owner");
    ZevProperty value = ZevProperty::Create(owner, TestTypes::number, "Value");
    ZevProperty words = ZevProperty::Create(owner, TestTypes::text, "Words");
    // Non-default values are stored first; otherwise a refused read returning 0.0 or an empty
    // string would look the same as a successful one.
    ASSERT_TRUE(value.Set(3.0));
    ASSERT_TRUE(words.Set(ZevString("kept")));

    owner->refuseWrites = true;
    EXPECT_FALSE(value.Set(4.0));
    // Asks the owner for permission without attempting a write, and gets the same refusal.
    EXPECT_FALSE(value.NotifySetRequest());
    owner->refuseWrites = false;
    EXPECT_DOUBLE_EQ(value.Get<double>(), 3.0);

    owner->refuseReads = true;
    EXPECT_EQ(value.Get<double>(), 0.0);
    EXPECT_EQ(NameText(words.Get<ZevString>()), "");
    // The marker value shows that a refused raw read leaves the buffer untouched. The typed Get
    // has no way to report failure and returns a default instead.
    double raw = 99.0;
    const int doubleType = eZevTypeDouble;
    EXPECT_FALSE(value.Get(&raw, doubleType));
    EXPECT_EQ(raw, 99.0);
}

TEST_F(PropertyTest, WritingTheInheritedValueDropsOrSkipsTheLocalCopy)
{
    TestThing* first = Make<TestThing>("first");
    TestThing* second = Make<TestThing>("second");
    // The class default written by the first instance reaches every instance.
    EXPECT_DOUBLE_EQ(second->size.Get<double>(), 5.0);
    // 1 means the value comes from the class, 0 means this instance holds its own.
    EXPECT_EQ(second->size.GetValueInheritType(), 1);

    // Same as inherited, nothing local: nothing written.
    EXPECT_FALSE(second->size.Set(5.0));
    EXPECT_EQ(second->size.GetValueInheritType(), 1);

    EXPECT_TRUE(second->size.Set(6.0));
    EXPECT_EQ(second->size.GetValueInheritType(), 0);
    EXPECT_TRUE(second->size.IsModified());
    EXPECT_DOUBLE_EQ(first->size.Get<double>(), 5.0);

    // Back to the inherited value: the local copy goes.
    EXPECT_TRUE(second->size.Set(5.0));
    EXPECT_EQ(second->size.GetValueInheritType(), 1);
    EXPECT_FALSE(second->size.IsModified());

    // Makes the property local without a Set call; a type other than the two known ones, such as
    // 2, is rejected.
    EXPECT_TRUE(second->size.SetValueInheritType(0));
    EXPECT_EQ(second->size.GetValueInheritType(), 0);
    EXPECT_FALSE(second->size.SetValueInheritType(2));
}

TEST_F(PropertyTest, LimitsOnlyForTypesThatTakeDoubles)
{
    TestThing* thing = Make<TestThing>("thing");
    ZevProperty vector4 = ZevProperty::Create(thing, TestTypes::vector4, "V4");
    struct Case {
        ZevProperty property;
        bool accepts;
    };
    const Case cases[] = {{thing->size, true}, {thing->label, false}, {vector4, false}};
    for (const Case& c : cases) {
        // A copied handle still refers to the same property, which is why the limits set through p
        // can be read from thing->size after the loop.
        ZevProperty p = c.property;
        EXPECT_EQ(p.AcceptsDoubleLimits(), c.accepts) << NameText(p.GetName());
        EXPECT_EQ(p.SetMinLimit(-1.0), c.accepts) << NameText(p.GetName());
        EXPECT_EQ(p.HasMinLimit(), c.accepts) << NameText(p.GetName());
        EXPECT_EQ(p.SetLimits(-2.0, 9.0), c.accepts) << NameText(p.GetName());
    }
    // The -2.0 from SetLimits has replaced the earlier minimum of -1.0.
    EXPECT_DOUBLE_EQ(thing->size.GetMinLimit(), -2.0);
    EXPECT_DOUBLE_EQ(thing->size.GetMaxLimit(), 9.0);
    EXPECT_FALSE(thing->label.HasMaxLimit());
}

TEST_F(PropertyTest, CopyAndCompareValuesNeedTheSameValueType)
{
    TestThing* thing = Make<TestThing>("thing");
    ZevProperty a = ZevProperty::Create(thing, TestTypes::integer, "A");
    ZevProperty b = ZevProperty::Create(thing, TestTypes::integer, "B");
    ZevProperty choice = ZevProperty::Create(thing, TestTypes::enumeration, "Choice");
    ZevProperty x = ZevProperty::Create(thing, TestTypes::number, "X");
    ZevProperty y = ZevProperty::Create(thing, TestTypes::number, "Y");

    ASSERT_TRUE(a.Set(4));
    EXPECT_TRUE(b.CopyValue(a));
    EXPECT_EQ(b.Get<int>(), 4);
    EXPECT_TRUE(b.CompareValue(a));
    // Both properties can be read as int, but their value types differ, so the copy is refused and
    // choice keeps its 0.
    EXPECT_FALSE(choice.CopyValue(a));
    EXPECT_EQ(choice.Get<int>(), 0);

    ASSERT_TRUE(x.Set(std::nan("")));
    ASSERT_TRUE(y.CopyValue(x));
    // The copy itself succeeded, so a false comparison doesn't prove that a copy failed.
    EXPECT_FALSE(y.CompareValue(x)); // NaN equals nothing
    ASSERT_TRUE(y.Set(1.5));
    ASSERT_TRUE(x.Set(1.5));
    EXPECT_TRUE(x.CompareValue(y));
    EXPECT_FALSE(x.CompareValue(ZevProperty()));
}

TEST_F(PropertyTest, CreateFromCopiesTheDescriptionButNotTheValue)
{
    TestThing* source = Make<TestThing>("source");
    ZevObject* target = Make<ZevObject>("target");
    ZevProperty mode = ZevProperty::Create(source, TestTypes::enumeration, "Mode", "Display mode");
    mode.AddEnumValue("Off");
    mode.AddEnumValue("On");
    ASSERT_TRUE(mode.SetLimits(0.0, 1.0));
    mode.ModifyFlag(0x2, true);
    mode.ModifyFlag(0x40, true);
    // A non-zero value, so that the 0 read from the copy below shows the value was not carried
    // over.
    ASSERT_TRUE(mode.Set(1));

    const ZevProperty copy = ZevProperty::CreateFrom(target, mode, true);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(NameText(copy.GetName()), "Mode");
    EXPECT_EQ(NameText(copy.GetLabel(false)), "Display mode");
    EXPECT_EQ(copy.GetPropertyDataType(), TestTypes::enumeration);
    EXPECT_EQ(copy.GetEnumCount(), 2);
    EXPECT_STREQ(copy.GetEnumValue(1), "On");
    EXPECT_DOUBLE_EQ(copy.GetMaxLimit(), 1.0);
    EXPECT_TRUE(copy.GetFlag(0x2));
    EXPECT_TRUE(copy.GetFlag(0x40));
    // Never set on the source, which guards against a copy that simply turns every flag on.
    EXPECT_FALSE(copy.GetFlag(0x1));
    EXPECT_EQ(copy.Get<int>(), 0);

    // True reuses the property of that name already on the target; false adds another one beside
    // it.
    EXPECT_EQ(ZevProperty::CreateFrom(target, mode, true), copy);
    EXPECT_NE(ZevProperty::CreateFrom(target, mode, false), copy);
    EXPECT_FALSE(ZevProperty::CreateFrom(static_cast<ZevObject*>(nullptr), mode, true).IsValid());
}

TEST_F(PropertyTest, DestroyingChildrenKeepsTheParent)
{
    TestThing* thing = Make<TestThing>("thing");
    TestThing* watcher = Make<TestThing>("watcher");
    ZevProperty group = ZevProperty::Create(thing, TestTypes::compound, "Group");
    ZevProperty first = ZevProperty::Create(group, TestTypes::number, "First");
    ZevProperty nested = ZevProperty::Create(first, TestTypes::number, "Nested");
    ZevProperty::Create(group, TestTypes::number, "Second");
    // The connected property sits two levels below group and feeds another object, so destruction
    // has to reach grandchildren and also cut links that lead outside the tree.
    ASSERT_TRUE(nested.ConnectDstProperty(watcher->size));

    EXPECT_TRUE(group.DestroyChildren());
    EXPECT_TRUE(group.IsValid());
    EXPECT_FALSE(group.GetChild().IsValid());
    EXPECT_EQ(thing->FindProperty("Group"), group);
    EXPECT_EQ(watcher->size.GetSrcCount(), 0);

    // The emptied group must still accept children. DestroyRecursively then removes the group too,
    // so the check after it looks the name up through the object instead of using the old handle.
    ZevProperty::Create(group, TestTypes::number, "Again");
    EXPECT_TRUE(group.DestroyRecursively());
    EXPECT_FALSE(thing->FindProperty("Group").IsValid());
    EXPECT_FALSE(ZevProperty().DestroyChildren());
}

TEST_F(PropertyTest, FlagsAreMergedAndTrackedLocally)
{
    TestThing* first = Make<TestThing>("first");
    TestThing* second = Make<TestThing>("second");
    EXPECT_FALSE(second->size.GetFlag(0x2));
    EXPECT_TRUE(second->size.ModifyFlag(0x2, true));
    EXPECT_TRUE(second->size.GetFlag(0x2));
    EXPECT_TRUE(second->size.IsFlagModified(0x2));
    EXPECT_FALSE(first->size.GetFlag(0x2));
    EXPECT_EQ(second->size.GetFlagInheritType(0x2), 0);
    // Switching the flag back to inherited discards the local setting, so the class's unset state
    // shows again, as it did before ModifyFlag.
    EXPECT_TRUE(second->size.SetFlagInheritType(0x2, 1));
    EXPECT_FALSE(second->size.GetFlag(0x2));
}

} // namespace
