/*
 * Exercises property tables from end to end: how an instance table answers from its class table,
 * when it takes entries of its own, and how names, enum lists, limits, types and connections
 * behave along that chain. A handle pairs a table with an id, so one id on two tables gives the
 * class's view and the instance's view of the same property. The tests write through handles, then
 * check both the answers and the cost, by own entry counts, shape stamps and the allocation
 * counters of the shared fixture. Tables are destroyed by hand, instances before the table they
 * inherit from, except where outliving the class is the point of the test.
 */
#include "scene/core/zev_property_table.h"

#include "scene/core/zev_property_handle.h"
#include "scene/core/zev_property_types.h"

#include "property_test_scope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// The fixture below sets this flag on the class's "Size" and leaves kHidden unset, so a test can
// tell what came from the class from what an instance added.
constexpr uint32_t kAnimatable = ZevPropertyFlags::kAnimatable;
constexpr uint32_t kHidden = ZevPropertyFlags::kHidden;

// A class table with one double child "Size" = 2 and the animatable flag,
// and an instance table of it.
class ClassAndInstance : public PropertyTestScope {
protected:
    // A fatal failure in here skips the test body, but TearDown still runs and may then meet
    // handles that never got a table.
    void SetUp() override
    {
        PropertyTestScope::SetUp();
        mClass = ZevPropertyHandle::Create();
        mSizeType = ZevPropertyHandle::Create("Number", eZevTypeDouble);
        mSize = mClass.Add("Size", mSizeType);
        const double two = 2.0;
        // With false as the last argument the value is written without comparing it with the one
        // already held, so the result does not depend on what a new property starts with.
        ASSERT_TRUE(mSize.Set(&two, eZevTypeDouble, false));
        ASSERT_TRUE(mSize.SetFlag(kAnimatable, true));
        mInstance = ZevPropertyHandle::Create(mClass);
        // Ids are shared along the chain, so the instance's view of "Size" needs no lookup, just
        // the class's id on the other table. A test that makes mInstance anew has to rebuild this
        // handle too, as it names the old table.
        mInstanceSize = ZevPropertyHandle(mInstance.GetTable(), mSize.GetId());
    }
    void TearDown() override
    {
        // A handle loses its table when it is destroyed, and a test may have destroyed one of
        // these itself, so only those that still have a table are destroyed here. The instance
        // goes first because it reads through the class.
        if (mInstance.GetTable())
            mInstance.Destroy();
        if (mClass.GetTable())
            mClass.Destroy();
        // The type goes after the tables whose property was made from it.
        mSizeType.Destroy();
        PropertyTestScope::TearDown();
    }

    // Counts what the instance holds itself. Properties it merely answers for through its class
    // are left out, so 0 means it is still a pure view of the class.
    int InstanceEntries() const { return mInstance.GetTable()->GetOwnEntryCount(); }
    // Starts from -1, a value no test here expects, so a failed read cannot pass as a real one.
    double Read(const ZevPropertyHandle& handle) const
    {
        double value = -1;
        EXPECT_TRUE(handle.Get(&value, eZevTypeDouble));
        return value;
    }

    ZevPropertyHandle mClass;
    ZevPropertyHandle mSizeType;
    ZevPropertyHandle mSize;
    ZevPropertyHandle mInstance;
    // Has the same id as mSize but on the instance's table: a write through this handle stays in
    // the instance, while a write through mSize changes the class and shows in the instance
    // wherever it has nothing of its own.
    ZevPropertyHandle mInstanceSize;
};

// The entry count is taken before and after the reads. An instance that copied an item when asked
// for it would give the same answers and fail just the last check.
TEST_F(ClassAndInstance, NewInstanceHasNoEntriesAndAnswersFromItsParent)
{
    EXPECT_EQ(InstanceEntries(), 0);
    EXPECT_STREQ(mInstance.GetName(), "");
    EXPECT_STREQ(mInstanceSize.GetName(), "Size");
    EXPECT_EQ(mInstanceSize.GetValueType(), eZevTypeDouble);
    EXPECT_EQ(Read(mInstanceSize), 2.0);
    EXPECT_TRUE(mInstanceSize.GetFlags() & kAnimatable);
    // A type is a table of its own, and a property reports that table's root, id 0, as its data
    // type.
    EXPECT_EQ(mInstanceSize.GetDataTypeHandle(), ZevPropertyHandle(mSizeType.GetTable(), 0));
    EXPECT_EQ(InstanceEntries(), 0) << "reading must not copy anything";
}

TEST_F(ClassAndInstance, InstanceTakesItsEntryBlockWithItsFirstOwnEntry)
{
    // The instance from SetUp was made before any count was taken, so it is replaced by one whose
    // creation can be measured.
    mInstance.Destroy();
    size_t before = mHooks.Allocations();
    mInstance = ZevPropertyHandle::Create(mClass);
    mInstanceSize = ZevPropertyHandle(mInstance.GetTable(), mSize.GetId());
    EXPECT_EQ(mHooks.Allocations() - before, 1u) << "an instance without entries is the table alone";
    EXPECT_EQ(Read(mInstanceSize), 2.0);
    EXPECT_EQ(mInstance.Find("Size", true), mInstanceSize);
    EXPECT_EQ(mHooks.Allocations() - before, 1u) << "reading takes nothing";

    before = mHooks.Allocations();
    // Both flag writes go to ids that have no own entry yet, "Size" here and the root next. They
    // do the same work apart from the shared block: if the second costs n allocations, the first
    // must cost n + 1.
    ASSERT_TRUE(mInstanceSize.SetFlag(kHidden, true));
    const size_t first = mHooks.Allocations() - before;
    before = mHooks.Allocations();
    ASSERT_TRUE(mInstance.SetFlag(kHidden, true));
    const size_t second = mHooks.Allocations() - before;
    EXPECT_GE(second, 1u);
    EXPECT_EQ(first, second + 1) << "the first own entry brings the block the next ones share";
    EXPECT_EQ(InstanceEntries(), 2);
}

// An object in a scene holds one own entry (its connection): it must not pay
// for the 32 records a busy table ends up with; past 32 records the blocks
// grow by an eighth of what the table holds.
TEST_F(PropertyTestScope, EntryBlocksStartSmallAndGrowGeometrically)
{
    // 32 entries cover the doubling stage, and 8 more are just enough to see two blocks of the
    // slower growth that follows.
    constexpr int kProperties = 40;
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    ZevPropertyHandle ids[kProperties];
    char name[16];
    for (int i = 0; i < kProperties; ++i) {
        std::snprintf(name, sizeof(name), "p%d", i);
        ids[i] = root.Add(name, ZevPropertyHandle());
    }
    // Made after the properties, so the instance starts with no entries and each flag set below
    // adds exactly one.
    ZevPropertyHandle instance = ZevPropertyHandle::Create(root);

    // Per own entry: the blocks it brought beyond its own record.
    std::vector<size_t> blocks;
    size_t firstBytes = 0;
    const size_t bytesBefore = mHooks.LiveBytes();
    for (int i = 0; i < kProperties; ++i) {
        const size_t before = mHooks.Allocations();
        ASSERT_TRUE(ZevPropertyHandle(instance.GetTable(), ids[i].GetId()).SetFlag(kHidden, true));
        // The 1 taken off is the allocation of the entry's own record. The counts are unsigned, so
        // a write that took no allocation would wrap to a huge number here instead of giving -1.
        blocks.push_back(mHooks.Allocations() - before - 1);
        if (i == 0)
            firstBytes = mHooks.LiveBytes() - bytesBefore;
        if (i == 31) {
            // Looked at once 32 entries exist: the first one, with the block it brought, must
            // account for less than a quarter of all the bytes taken so far.
            EXPECT_LT(firstBytes * 4, mHooks.LiveBytes() - bytesBefore)
                << "the first own entry took room for most of 32";
        }
    }
    EXPECT_EQ(instance.GetTable()->GetOwnEntryCount(), kProperties);
    size_t blocksFor32 = 0;
    for (int i = 0; i < 32; ++i)
        blocksFor32 += blocks[i];
    EXPECT_EQ(blocks[0], 1u);
    EXPECT_EQ(blocks[1], 0u) << "the second entry shares the first block";
    // Room for 2 records that doubles to 4, 8, 16 and 32 takes exactly 5 blocks. A start with room
    // for 1 would take 6, and would already fail the check that the second entry brings no block.
    EXPECT_LE(blocksFor32, 5u) << "blocks double up to 32 records";
    // Records 33-36 are one block of 32 / 8, 37-40 one of 36 / 8.
    const std::vector<size_t> past32(blocks.begin() + 32, blocks.end());
    // 36 / 8 is 4 in whole numbers, so both blocks hold four records, and the two ones fall on the
    // 33rd and the 37th entry.
    EXPECT_EQ(past32, (std::vector<size_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    instance.Destroy();
    root.Destroy();
}

// The last argument of Set turns on the comparison with the inherited value. With it on, writing a
// value equal to the class's does not store a copy but drops the local one, so the property
// follows the class again.
TEST_F(ClassAndInstance, SettingAValueMakesOneLocalEntryAndSettingItBackRemovesIt)
{
    const double five = 5.0;
    ASSERT_TRUE(mInstanceSize.Set(&five, eZevTypeDouble, true));
    EXPECT_EQ(InstanceEntries(), 1);
    EXPECT_EQ(Read(mInstanceSize), 5.0);
    EXPECT_EQ(Read(mSize), 2.0);
    EXPECT_EQ(mInstanceSize.GetValueInheritType(false), eZevOverride);

    const double two = 2.0;
    // Returns true although nothing is stored: the instance's value did change, from 5 to 2.
    EXPECT_TRUE(mInstanceSize.Set(&two, eZevTypeDouble, true));
    EXPECT_EQ(InstanceEntries(), 0);
    EXPECT_EQ(mInstanceSize.GetValueInheritType(false), eZevInherit);
    EXPECT_EQ(Read(mInstanceSize), 2.0);
}

// A false result means that nothing was written, not that the value was refused. With the
// comparison off, the same value is stored as a local entry, even though reading it gives the same
// 2 as before.
TEST_F(ClassAndInstance, SettingTheInheritedValueWithTheCheckWritesNothing)
{
    const double two = 2.0;
    EXPECT_FALSE(mInstanceSize.Set(&two, eZevTypeDouble, true));
    EXPECT_EQ(InstanceEntries(), 0);
    // The check compares in the caller's type: the integer 2 is the same value.
    const int twoAsInt = 2;
    EXPECT_FALSE(mInstanceSize.Set(&twoAsInt, eZevTypeInteger, true));
    EXPECT_EQ(InstanceEntries(), 0);
    EXPECT_TRUE(mInstanceSize.Set(&two, eZevTypeDouble, false));
    EXPECT_EQ(InstanceEntries(), 1);
}

// Making the value local copies the inherited one, so the number read stays 2 while the entry
// count goes to 1. Inheriting it again drops that copy and its entry.
TEST_F(ClassAndInstance, ValueInheritStatesMakeAndDropTheCopy)
{
    EXPECT_TRUE(mInstanceSize.SetValueInheritType(eZevOverride));
    EXPECT_EQ(InstanceEntries(), 1);
    EXPECT_EQ(Read(mInstanceSize), 2.0);
    // The deleted state is refused for a value, and the refusal must leave the local copy as it
    // was.
    EXPECT_FALSE(mInstanceSize.SetValueInheritType(eZevDeleted));
    EXPECT_EQ(InstanceEntries(), 1);
    EXPECT_TRUE(mInstanceSize.SetValueInheritType(eZevInherit));
    EXPECT_EQ(InstanceEntries(), 0);
    // Nothing above the class to inherit from: its own value stays.
    EXPECT_FALSE(mSize.SetValueInheritType(eZevInherit));
    EXPECT_EQ(Read(mSize), 2.0);
}

// A cleared flag differs from the class and needs an entry. Once it agrees again, the entry has
// nothing left to say and must go, whichever of the two calls brought it back.
TEST_F(ClassAndInstance, FlagClearedAndRestoredLeavesNothingLocal)
{
    struct Restore {
        const char* how;
        bool (*restore)(const ZevPropertyHandle&);
    };
    const Restore cases[] = {
        {"set it again", [](const ZevPropertyHandle& h) { return h.SetFlag(kAnimatable, true); }},
        {"inherit it", [](const ZevPropertyHandle& h) { return h.SetFlagsInheritType(kAnimatable, eZevInherit); }},
    };
    // Each round ends with no entries and the flag inherited, so the second case starts from the
    // same state as the first.
    for (const Restore& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(mInstanceSize.SetFlag(kAnimatable, false));
        EXPECT_EQ(InstanceEntries(), 1);
        EXPECT_FALSE(mInstanceSize.GetFlags() & kAnimatable);
        EXPECT_EQ(mInstanceSize.GetFlagsInheritType(kAnimatable, false), eZevOverride);
        EXPECT_TRUE(mSize.GetFlags() & kAnimatable);

        EXPECT_TRUE(c.restore(mInstanceSize));
        EXPECT_EQ(InstanceEntries(), 0);
        EXPECT_TRUE(mInstanceSize.GetFlags() & kAnimatable);
        EXPECT_EQ(mInstanceSize.GetFlagsInheritType(kAnimatable, false), eZevInherit);
    }
    // Setting what is already inherited writes nothing.
    EXPECT_TRUE(mInstanceSize.SetFlag(kAnimatable, true));
    // SetFlag returns true here even though it stored nothing, unlike Set with its comparison,
    // which returns false when the value is already the inherited one.
    EXPECT_EQ(InstanceEntries(), 0);
}

// One entry carries many flags, each of them local or inherited by itself. Since kHidden keeps the
// entry alive, an entry count could not reveal a leftover copy of kAnimatable. Changing the class
// afterwards does: a leftover copy would go on showing the flag as set.
TEST_F(ClassAndInstance, FlagThatAgreesWithTheParentFollowsLaterParentChanges)
{
    ASSERT_TRUE(mInstanceSize.SetFlag(kHidden, true));     // a local flag keeps the entry's mask busy
    ASSERT_TRUE(mInstanceSize.SetFlag(kAnimatable, true)); // agrees with the class: not kept
    EXPECT_EQ(mInstanceSize.GetFlagsInheritType(kAnimatable, false), eZevInherit);
    EXPECT_EQ(mInstanceSize.GetFlagsInheritType(kHidden, false), eZevOverride);
    ASSERT_TRUE(mSize.SetFlag(kAnimatable, false));
    EXPECT_FALSE(mInstanceSize.GetFlags() & kAnimatable);
    EXPECT_TRUE(mInstanceSize.GetFlags() & kHidden);
}

// Making flags local takes over the values seen at that moment, both for a set flag and for a
// clear one. From then on the mask, not the value, cuts them off from the class.
TEST_F(ClassAndInstance, FlagsMadeLocalTakeTheInheritedValues)
{
    ASSERT_TRUE(mSize.SetFlag(kHidden, false));
    ASSERT_TRUE(mInstanceSize.SetFlagsInheritType(kAnimatable | kHidden, eZevOverride));
    EXPECT_EQ(mInstanceSize.GetFlagsInheritType(kAnimatable, false), eZevOverride);
    // Both flags are local now, but only kAnimatable was set in the class, so the masked result is
    // that single bit.
    EXPECT_EQ(mInstanceSize.GetFlags() & (kAnimatable | kHidden), kAnimatable);
    // Local now, so a class change no longer shows.
    ASSERT_TRUE(mSize.SetFlag(kAnimatable, false));
    EXPECT_TRUE(mInstanceSize.GetFlags() & kAnimatable);
    EXPECT_FALSE(mSize.SetFlagsInheritType(kAnimatable, eZevOverride)) << "a root table has no parent";
}

// The chain is clone, instance, class, and the override sits in the middle table. Without
// references the answer covers the clone alone, which holds nothing. With references the tables
// above it count as well, so the same question gives eZevOverride.
TEST_F(ClassAndInstance, FlagInheritTypeWithReferencesSeesOverridesInTheMiddleOfTheChain)
{
    ZevPropertyHandle clone = ZevPropertyHandle::Create(mInstance);
    const ZevPropertyHandle cloneSize(clone.GetTable(), mSize.GetId());
    EXPECT_EQ(cloneSize.GetFlagsInheritType(kAnimatable, true), eZevInherit);
    ASSERT_TRUE(mInstanceSize.SetFlag(kAnimatable, false));
    EXPECT_EQ(cloneSize.GetFlagsInheritType(kAnimatable, false), eZevInherit);
    EXPECT_EQ(cloneSize.GetFlagsInheritType(kAnimatable, true), eZevOverride);
    EXPECT_FALSE(cloneSize.GetFlags() & kAnimatable);
    // The clone inherits from mInstance, so it has to go before TearDown destroys that table.
    clone.Destroy();
}

// The default is the value at the far end of the chain, not the one of the nearest parent. With 4
// in the clone, 3 in the instance and 2 in the class, the clone reads 4 and its default is 2.
TEST_F(ClassAndInstance, DefaultValueComesFromTheFarthestTableHoldingOne)
{
    ZevPropertyHandle clone = ZevPropertyHandle::Create(mInstance);
    const ZevPropertyHandle cloneSize(clone.GetTable(), mSize.GetId());
    // The class does hold a value, but the table a value starts from does not count as overriding
    // it. Only a table between the class and the clone, or the clone itself, can do that.
    EXPECT_EQ(cloneSize.GetValueInheritType(true), eZevInherit) << "the class value is the origin";
    const double three = 3.0;
    ASSERT_TRUE(mInstanceSize.Set(&three, eZevTypeDouble, true));
    EXPECT_EQ(cloneSize.GetValueInheritType(false), eZevInherit);
    EXPECT_EQ(cloneSize.GetValueInheritType(true), eZevOverride) << "the template changed it";
    const double four = 4.0;
    ASSERT_TRUE(cloneSize.Set(&four, eZevTypeDouble, true));
    double value = 0;
    ASSERT_TRUE(cloneSize.GetDefaultValue(&value, eZevTypeDouble));
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(Read(cloneSize), 4.0);
    clone.Destroy();
}

// A property added to either table takes an id that the other table has not used. With "Size" at
// 1, "Mine" becomes 2 in the instance and "Later" 3 in the class. If the class gave 2 out again,
// the instance would see two properties under one id.
TEST_F(ClassAndInstance, IdsAreSharedAlongTheChainAndNavigationSeesTheUnion)
{
    const ZevPropertyHandle mine = mInstance.Add("Mine", ZevPropertyHandle());
    const ZevPropertyHandle later = mClass.Add("Later", ZevPropertyHandle());
    EXPECT_GT(mine.GetId(), mSize.GetId());
    EXPECT_GT(later.GetId(), mine.GetId());
    EXPECT_NE(mInstance.GetTable()->NextId(-1), 0);
    // Asking for the id after -1 skips the root, whose id is 0, and gives the first real property,
    // even though the instance has no entry for it.
    EXPECT_EQ(mInstance.GetTable()->NextId(-1), mSize.GetId());

    // Joins the names of the direct children in walking order, each followed by a semicolon, so
    // one string comparison checks both which children there are and their order.
    auto childNames = [](const ZevPropertyHandle& root) {
        ZevString names;
        for (ZevPropertyHandle c = root.GetChild(); c.IsValid(); c = c.GetSibling()) {
            names += c.GetName();
            names += ";";
        }
        return names;
    };
    EXPECT_EQ(childNames(mInstance), "Size;Mine;Later;");
    // Inheritance runs one way: the instance sees what the class adds later, but the class does
    // not see "Mine".
    EXPECT_EQ(childNames(mClass), "Size;Later;");
    // MaxId is one past the highest id in use and counts the class's ids too, so a loop from 0
    // while below it reaches all of them.
    EXPECT_EQ(mInstance.GetTable()->MaxId(), later.GetId() + 1);
}

// Linking to an inherited property gives the instance an own entry to hold its end of the link.
// Were the link kept on the class's property, all instances of the class would appear connected.
TEST_F(ClassAndInstance, ConnectionsOfAnInstanceStayInItsOwnTable)
{
    ZevPropertyHandle other = ZevPropertyHandle::Create();
    const ZevPropertyHandle target = other.Add("Target", ZevPropertyHandle());

    ASSERT_TRUE(target.ConnectSrc(mInstanceSize, 0));
    EXPECT_EQ(InstanceEntries(), 1);
    EXPECT_TRUE(target.IsConnectedSrc(mInstanceSize));
    EXPECT_TRUE(mInstanceSize.IsConnectedDst(target));
    EXPECT_EQ(target.GetSrcCount(), 1);
    EXPECT_EQ(target.GetSrc(0), mInstanceSize);
    EXPECT_EQ(mInstanceSize.GetDst(0), target);
    // An index past the last link gives an empty handle.
    EXPECT_EQ(target.GetSrc(1), ZevPropertyHandle());
    EXPECT_EQ(mSize.GetDstCount(), 0) << "the class property is not linked";
    EXPECT_FALSE(target.IsConnectedSrc(mSize));

    EXPECT_TRUE(target.DisconnectSrc(mInstanceSize));
    EXPECT_EQ(target.GetSrcCount(), 0);
    // The link is already gone, so the second call finds nothing to undo and reports false.
    EXPECT_FALSE(target.DisconnectSrc(mInstanceSize));
    other.Destroy();
}

// Instances may outlive their class. When it is destroyed, each of them must take over what it had
// been reading from there, without losing or overwriting what it held itself. One instance has
// just a local flag and the other just a local value, so both directions of that merge are
// checked.
TEST_F(ClassAndInstance, DestroyedClassLeavesLiveInstancesWhole)
{
    const ZevPropertyHandle mode = mClass.Add("Mode", ZevPropertyHandle::Create("Enum", eZevTypeEnum));
    // The type was made inside the call above and no variable holds it, so its handle is fetched
    // back here in order to destroy it at the end.
    ZevPropertyHandle modeType = mode.GetDataTypeHandle();
    ASSERT_EQ(mode.AddEnumValue("Off"), 0);
    ASSERT_EQ(mode.AddEnumValue("On"), 1);
    mode.SetLabel("Mode label");
    const double limit = 10.0;
    ASSERT_TRUE(mSize.SetLimit(2, &limit, eZevTypeDouble));

    ZevPropertyHandle second = ZevPropertyHandle::Create(mClass);
    const double five = 5.0;
    ASSERT_TRUE(ZevPropertyHandle(second.GetTable(), mSize.GetId()).Set(&five, eZevTypeDouble, true));
    ASSERT_TRUE(mInstanceSize.SetFlag(kHidden, true));

    mClass.Destroy();
    EXPECT_FALSE(mClass.IsValid());

    struct Expect {
        ZevPropertyHandle root;
        double size;
        bool hidden;
    };
    // mInstance keeps its own kHidden and must receive the class's 2. The second instance keeps
    // its own 5 and must not show kHidden.
    for (const Expect& e : {Expect{mInstance, 2.0, true}, Expect{second, 5.0, false}}) {
        // Only the ids in mSize and mode are used from here on, as the table they point to no
        // longer exists. The ids stay good because the instances keep the numbering they shared
        // with the class.
        const ZevPropertyHandle size(e.root.GetTable(), mSize.GetId());
        const ZevPropertyHandle instanceMode(e.root.GetTable(), mode.GetId());
        // A null parent shows that the instance now answers from its own entries and no longer
        // reaches for the destroyed table.
        EXPECT_EQ(e.root.GetTable()->GetParent(), nullptr);
        EXPECT_STREQ(size.GetName(), "Size");
        EXPECT_EQ(Read(size), e.size);
        EXPECT_TRUE(size.GetFlags() & kAnimatable);
        EXPECT_EQ((size.GetFlags() & kHidden) != 0, e.hidden);
        EXPECT_TRUE(size.HasLimit(2));
        EXPECT_STREQ(instanceMode.GetLabel(), "Mode label");
        EXPECT_EQ(instanceMode.GetEnumCount(), 2);
        EXPECT_STREQ(instanceMode.GetEnumValue(1), "On");
        EXPECT_EQ(instanceMode.GetValueType(), eZevTypeEnum);
        EXPECT_EQ(e.root.GetChild(), ZevPropertyHandle(e.root.GetTable(), mSize.GetId()));
    }
    second.Destroy();
    modeType.Destroy();
}

// The instance holds two entries, "Extra" with its definition and "Size" with both a value and a
// flag. Pushing moves them into the class and leaves the instance empty. Only the flags marked
// local are moved, so kAnimatable stays as the class had it.
TEST_F(ClassAndInstance, PushToParentMovesTheInstanceItemsIntoTheClass)
{
    const ZevPropertyHandle extra = mInstance.Add("Extra", ZevPropertyHandle());
    const double seven = 7.0;
    ASSERT_TRUE(mInstanceSize.Set(&seven, eZevTypeDouble, true));
    ASSERT_TRUE(mInstanceSize.SetFlag(kHidden, true));

    EXPECT_FALSE(mInstanceSize.PushToParentTable()) << "only the root handle pushes";
    // The refused call must not have moved part of the items.
    EXPECT_EQ(InstanceEntries(), 2);
    ASSERT_TRUE(mInstance.PushToParentTable());
    EXPECT_EQ(InstanceEntries(), 0);
    EXPECT_EQ(Read(mSize), 7.0);
    EXPECT_TRUE(mSize.GetFlags() & kHidden);
    EXPECT_TRUE(mSize.GetFlags() & kAnimatable) << "flags the instance did not override stay";
    // The property keeps its id when it changes tables, so handles and links that use the id still
    // mean the same property.
    EXPECT_EQ(mClass.Find("Extra", true), ZevPropertyHandle(mClass.GetTable(), extra.GetId()));
    EXPECT_FALSE(mClass.PushToParentTable()) << "a root table has no parent";
}

// The shape stamp moves with ids and definitions, never with values or
// flags, and no two tables share one.
TEST_F(ClassAndInstance, TheShapeStampMovesWithIdsAndDefinitionsOnly)
{
    ZevPropertyTable* classTable = mClass.GetTable();
    ZevPropertyTable* instanceTable = mInstance.GetTable();
    EXPECT_NE(classTable->GetShapeStamp(), instanceTable->GetShapeStamp());
    // The stamps are read again after each step that moves them, so each inequality below speaks
    // for one change alone.
    uint64_t classStamp = classTable->GetShapeStamp();
    uint64_t instanceStamp = instanceTable->GetShapeStamp();

    const double seven = 7.0;
    ASSERT_TRUE(mSize.Set(&seven, eZevTypeDouble, true));
    ASSERT_TRUE(mSize.SetFlag(kHidden, true));
    EXPECT_EQ(classTable->GetShapeStamp(), classStamp) << "a class value or flag";

    const ZevPropertyHandle extra = mClass.Add("Extra", ZevPropertyHandle());
    EXPECT_NE(classTable->GetShapeStamp(), classStamp) << "a property added";
    classStamp = classTable->GetShapeStamp();
    // Destroy empties the handle it is called on, and extra is const, so it runs on a temporary
    // copy.
    ASSERT_TRUE(ZevPropertyHandle(extra).Destroy());
    EXPECT_NE(classTable->GetShapeStamp(), classStamp) << "a property removed";
    classStamp = classTable->GetShapeStamp();

    // Making the definition local changes no answer the instance gives, but it does change which
    // table gives it, so the stamp has to move.
    ASSERT_TRUE(instanceTable->SetDefinitionInheritType(mSize.GetId(), eZevOverride));
    EXPECT_NE(instanceTable->GetShapeStamp(), instanceStamp) << "a definition of its own";
    instanceStamp = instanceTable->GetShapeStamp();
    // One push changes two shapes: the class receives a definition and the instance loses its own,
    // so both stamps must move.
    ASSERT_TRUE(mInstance.PushToParentTable());
    EXPECT_NE(classTable->GetShapeStamp(), classStamp) << "a definition pushed into the class";
    EXPECT_NE(instanceTable->GetShapeStamp(), instanceStamp) << "the definition gone from the instance";
}

// Names ---------------------------------------------------------------------------

class NamedProperties : public PropertyTestScope {
protected:
    // The three properties nest, each one inside the one before, so only "Alpha" is a direct child
    // of the root. In a fresh table they take the ids 1, 2 and 3.
    void SetUp() override
    {
        PropertyTestScope::SetUp();
        mRoot = ZevPropertyHandle::Create();
        mA = mRoot.Add("Alpha", ZevPropertyHandle());
        mB = mA.Add("Beta", ZevPropertyHandle());
        mC = mB.Add("Gamma", ZevPropertyHandle());
    }
    void TearDown() override
    {
        mRoot.Destroy();
        PropertyTestScope::TearDown();
    }
    ZevPropertyHandle mRoot, mA, mB, mC;
};

// A lookup by scan honours the case argument. An open index compares the exact text whatever the
// argument says, so "alpha" without case is found by the scan and missed by the index. "Beta" is
// missed either way, because a plain Find looks at direct children and not deeper.
TEST_F(NamedProperties, FindByScanAndByIndexFollowsTheCaseRules)
{
    struct Case {
        const char* name;
        bool caseSensitive;
        bool indexOpen;
        bool found;
    };
    const Case cases[] = {
        {"Alpha", true, false, true},  {"alpha", true, false, false}, {"ALPHA", false, false, true},
        {"Alpha", true, true, true},   {"Alpha", false, true, true},  {"alpha", false, true, false},
        {"Beta", false, false, false}, {"Beta", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " case " << c.caseSensitive << " index " << c.indexOpen);
        // The index is opened and closed within the case, so the next case does not inherit it.
        if (c.indexOpen)
            mRoot.BeginNameIndex();
        const ZevPropertyHandle found = mRoot.Find(c.name, c.caseSensitive);
        EXPECT_EQ(found, c.found ? mA : ZevPropertyHandle());
        if (c.indexOpen)
            mRoot.EndNameIndex();
    }
}

// Begin keeps no count, so a single End closes the index however many times it was opened. Code
// that brackets its lookups inside another bracket therefore loses the outer index early.
TEST_F(NamedProperties, NameIndexBracketDoesNotNest)
{
    mRoot.BeginNameIndex();
    mRoot.BeginNameIndex();
    mRoot.EndNameIndex();
    EXPECT_FALSE(mRoot.GetTable()->HasNameIndex());
    // Finding "alpha" without case proves that the scan answered, since an open index would have
    // missed it.
    EXPECT_EQ(mRoot.Find("alpha", false), mA) << "scans again after the first End";
    mRoot.EndNameIndex();
}

// Each part of the path is looked up among the direct children of the part before. "Beta|Gamma"
// fails from the root because "Beta" is not its child, and the same path succeeds when it starts
// at mA.
TEST_F(NamedProperties, PathsSeparatedByBarDescendAndStopAtTheFirstMissingPart)
{
    struct Case {
        const char* path;
        ZevPropertyHandle expected;
    };
    const Case cases[] = {
        {"Alpha|Beta|Gamma", mC}, {"Alpha|Beta", mB},          {"Alpha", mA},
        {"Alpha|Zeta|Gamma", {}}, {"Zeta|Beta|Gamma", {}},     {"Alpha|Beta|Zeta", {}},
        {"Beta|Gamma", {}},       {"alpha|beta|gamma", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mRoot.Find(c.path, "|", true), c.expected);
    }
    EXPECT_EQ(mRoot.Find("alpha|BETA|gamma", "|", false), mC);
    // The separator text is a set of single characters: with "|/" either one splits the path.
    EXPECT_EQ(mRoot.Find("Alpha/Beta", "|/", true), mB);
    EXPECT_EQ(mA.Find("Beta|Gamma", "|", true), mC);
}

// Both types have the same value type, so it cannot tell the two "Tint" children apart. Only the
// identity of the type table can.
TEST_F(NamedProperties, FindWithADataTypeSkipsChildrenOfOtherTypes)
{
    ZevPropertyHandle vector = ZevPropertyHandle::Create("Vector", eZevTypeDouble3);
    ZevPropertyHandle color = ZevPropertyHandle::Create("Color", eZevTypeDouble3);
    const ZevPropertyHandle plain = mRoot.Add("Tint", vector);
    const ZevPropertyHandle tinted = mRoot.Add("Tint", color);
    EXPECT_EQ(mRoot.Find("Tint", true), plain);
    EXPECT_EQ(mRoot.Find("Tint", color, true), tinted);
    EXPECT_EQ(mRoot.Find("Tint", vector, true), plain);
    mRoot.BeginNameIndex();
    // The index gives the first child of the name, plain, which has the wrong type. Stopping there
    // would hide the second one.
    EXPECT_EQ(mRoot.Find("Tint", color, true), tinted) << "index hit of another type falls back to the scan";
    mRoot.EndNameIndex();
    EXPECT_EQ(tinted.GetValueType(), eZevTypeDouble3);
    vector.Destroy();
    color.Destroy();
}

// The index stays open across the removal, so the keys have to be taken out along with the
// properties. Otherwise a lookup would return an id that no longer has a definition.
TEST_F(NamedProperties, DestroyRemovesChildrenAndTheirIndexKeys)
{
    mRoot.BeginNameIndex();
    // A copy is destroyed because Destroy empties the handle it is given.
    ZevPropertyHandle doomed = mA;
    ASSERT_TRUE(doomed.Destroy());
    EXPECT_FALSE(doomed.IsValid());
    EXPECT_EQ(mRoot.GetChild(), ZevPropertyHandle());
    // Beta and Gamma went with their parent. Their handles still point at a live table, and a
    // removed id gives an empty name there.
    EXPECT_STREQ(mB.GetName(), "");
    EXPECT_STREQ(mC.GetName(), "");
    EXPECT_EQ(mRoot.Find("Alpha", true), ZevPropertyHandle());

    // A new property of the same name must be found, not a stale key.
    const ZevPropertyHandle again = mRoot.Add("Alpha", ZevPropertyHandle());
    EXPECT_EQ(mRoot.Find("Alpha", true), again);
    mRoot.EndNameIndex();
    // The root's own entry and the new "Alpha" are what is left. A higher count would mean that
    // the removed entries had stayed behind.
    EXPECT_EQ(mRoot.GetTable()->GetOwnEntryCount(), 2);
    ZevPropertyHandle missing = mB;
    EXPECT_FALSE(missing.Destroy());
}

// One buffer at one address holds different names in turn, so an index that remembered a name by
// its address would answer for the text that used to be there. The instance must give the same
// answers through its parent's index.
TEST_F(NamedProperties, IndexLookupsFollowWhatAReusedTextHoldsNow)
{
    ZevPropertyHandle delta = mRoot.Add("Delta", ZevPropertyHandle());
    ZevPropertyHandle instance = ZevPropertyHandle::Create(mRoot);
    mRoot.BeginNameIndex();
    char text[16];
    auto expectFound = [&](const char* holds, int id, const char* when) {
        std::snprintf(text, sizeof(text), "%s", holds);
        EXPECT_EQ(mRoot.Find(text, true).GetId(), id) << holds << " " << when;
        EXPECT_EQ(instance.Find(text, true).GetId(), id) << holds << " through the instance " << when;
    };
    // The second round asks again for names already looked up, so it tests whatever the index kept
    // from the first one.
    for (int round = 0; round < 2; ++round) {
        expectFound("Alpha", mA.GetId(), "first");
        expectFound("Delta", delta.GetId(), "after another text");
        // Same length as "Delta" and different in just the last letter, so a comparison that stops
        // short would take it for a hit.
        expectFound("Deltb", -1, "one letter off");
        expectFound("Alpha", mA.GetId(), "again");
    }
    // Looked up immediately before the removal, so that anything the index remembers about "Delta"
    // is fresh when it becomes wrong.
    expectFound("Delta", delta.GetId(), "just before it goes");
    // Saved now, because Destroy empties the handle and its id with it.
    const int oldDelta = delta.GetId();
    ASSERT_TRUE(delta.Destroy());
    expectFound("Delta", -1, "once removed");
    const ZevPropertyHandle again = mRoot.Add("Delta", ZevPropertyHandle());
    ASSERT_NE(again.GetId(), oldDelta);
    expectFound("Delta", again.GetId(), "made again");
    mRoot.EndNameIndex();
    instance.Destroy();
}

// "Delta" is added under Alpha after Gamma, so its id comes after that of a grandchild. The
// sibling of Beta is found by passing over Gamma, which has another parent.
TEST_F(NamedProperties, NavigationWalksIdsInCreationOrder)
{
    const ZevPropertyHandle delta = mA.Add("Delta", ZevPropertyHandle());
    EXPECT_EQ(mB.GetSibling(), delta);
    EXPECT_EQ(mC.GetParent(), mB);
    EXPECT_EQ(mRoot.GetParent(), ZevPropertyHandle());
    EXPECT_TRUE(mC.IsDescendantOf(mA));
    EXPECT_TRUE(mC.IsDescendantOf(mRoot));
    EXPECT_FALSE(mA.IsDescendantOf(mC));
    EXPECT_TRUE(mB.IsChildOf(mA));
    EXPECT_FALSE(mC.IsChildOf(mA));

    ZevString walk;
    // The walk is driven by mA, which is given the descendant reached so far and returns the next
    // one. It ends with an empty handle.
    for (ZevPropertyHandle d = mA.GetFirstDescendant(); d.IsValid(); d = mA.GetNextDescendant(d)) {
        walk += d.GetName();
        walk += ";";
    }
    EXPECT_EQ(walk, "Beta;Gamma;Delta;");
}

// The ids run Alpha 1, Beta 2, Gamma 3, Epsilon 4, Late 5, Delta 6, so children and siblings are
// not next to each other. From Beta the search for a sibling passes 3, 4 and 5 before it reaches
// Delta, and the first child of Gamma is found past 4.
TEST_F(NamedProperties, ChildrenAddedLaterAreFoundPastOtherIdsWithAndWithoutAParentTable)
{
    const ZevPropertyHandle epsilon = mRoot.Add("Epsilon", ZevPropertyHandle());
    const ZevPropertyHandle late = mC.Add("Late", ZevPropertyHandle());
    const ZevPropertyHandle delta = mA.Add("Delta", ZevPropertyHandle());
    ZevPropertyHandle instance = ZevPropertyHandle::Create(mRoot);
    for (ZevPropertyTable* table : {mRoot.GetTable(), instance.GetTable()}) {
        SCOPED_TRACE(table == mRoot.GetTable() ? "root table" : "instance table");
        // Moves an id onto the table under test, so the same checks run on the table that holds
        // the properties and on an instance that holds none.
        const auto on = [table](const ZevPropertyHandle& h) { return ZevPropertyHandle(table, h.GetId()); };
        EXPECT_EQ(on(mRoot).GetChild().GetId(), mA.GetId());
        EXPECT_EQ(on(mA).GetSibling().GetId(), epsilon.GetId());
        EXPECT_EQ(on(mA).GetChild().GetId(), mB.GetId());
        EXPECT_EQ(on(mB).GetSibling().GetId(), delta.GetId());
        EXPECT_EQ(on(mC).GetChild().GetId(), late.GetId());
        EXPECT_FALSE(on(late).GetChild().IsValid());
        EXPECT_FALSE(on(epsilon).GetChild().IsValid());
        EXPECT_FALSE(on(epsilon).GetSibling().IsValid());
        EXPECT_FALSE(on(delta).GetSibling().IsValid());
    }
    instance.Destroy();
}

// Enums ---------------------------------------------------------------------------

TEST_F(PropertyTestScope, EnumValuesRefuseRepeatsOnlyForThePlainEnum)
{
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    ZevPropertyHandle plainType = ZevPropertyHandle::Create("Enum", eZevTypeEnum);
    ZevPropertyHandle listType = ZevPropertyHandle::Create("stringlist", eZevTypeEnumList);
    ZevPropertyHandle numberType = ZevPropertyHandle::Create("Number", eZevTypeDouble);
    const ZevPropertyHandle plain = root.Add("Plain", plainType);
    const ZevPropertyHandle list = root.Add("List", listType);
    const ZevPropertyHandle number = root.Add("Number", numberType);

    // The list is a, b after these three calls. The repeat gives -1 and does not use up an index.
    EXPECT_EQ(plain.AddEnumValue("a"), 0);
    EXPECT_EQ(plain.AddEnumValue("a"), -1);
    EXPECT_EQ(plain.AddEnumValue("b"), 1);
    plain.SetEnumValue(1, "a");
    plain.InsertEnumValue(0, "b");
    // Both calls above would have repeated a text and were dropped without a result, so the list
    // is still a, b. Inserting "c" then gives c, a, b, and removing index 0 restores a, b.
    EXPECT_EQ(plain.GetEnumCount(), 2);
    EXPECT_STREQ(plain.GetEnumValue(1), "b");
    plain.InsertEnumValue(0, "c");
    EXPECT_STREQ(plain.GetEnumValue(0), "c");
    plain.RemoveEnumValue(0);
    EXPECT_STREQ(plain.GetEnumValue(0), "a");

    EXPECT_EQ(list.AddEnumValue("a"), 0);
    EXPECT_EQ(list.AddEnumValue("a"), 1);
    list.SetEnumValue(0, "a");
    EXPECT_EQ(list.GetEnumCount(), 2);

    // A property that is no enum refuses values and has no list, which shows as a count of 0 and a
    // null text.
    EXPECT_EQ(number.AddEnumValue("a"), -1);
    EXPECT_EQ(number.GetEnumCount(), 0);
    EXPECT_EQ(number.GetEnumValue(0), nullptr);
    EXPECT_EQ(plain.GetEnumValue(2), nullptr);
    EXPECT_EQ(plain.GetEnumValue(-1), nullptr);
    // An id without any property gives an empty string, whereas an index out of range on a real
    // property gives null. Callers that test for null will not notice a missing property.
    EXPECT_STREQ(ZevPropertyHandle(root.GetTable(), 999).GetEnumValue(0), "");

    root.Destroy();
    plainType.Destroy();
    listType.Destroy();
    numberType.Destroy();
}

// Adding values in one call must end in the same list as adding them one at a time, whatever the
// list held before.
TEST_F(PropertyTestScope, EnumValuesAddedTogetherEndAsAddedOneByOne)
{
    struct Case {
        int valueType;
        std::vector<const char*> held;
        std::vector<const char*> added;
    };
    // The held lists vary how they meet the new values: absent, the same from the start, in
    // another order, or further along. Held b, a with a, b, a, d added must end as b, a, d. The
    // list type keeps repeats, so a with a, b, a added ends as a, a, b, a. The double takes
    // nothing.
    const Case cases[] = {
        {eZevTypeEnum, {}, {"a", "b", "a"}},
        {eZevTypeEnum, {"a", "b"}, {"a", "b", "c"}},
        {eZevTypeEnum, {"b", "a"}, {"a", "b", "a", "d"}},
        {eZevTypeEnum, {"x", "a", "b"}, {"a", "b"}},
        {eZevTypeEnumList, {"a"}, {"a", "b", "a"}},
        {eZevTypeDouble, {}, {"a"}},
    };
    for (const Case& c : cases) {
        ZevPropertyHandle root = ZevPropertyHandle::Create();
        ZevPropertyHandle type = ZevPropertyHandle::Create("T", c.valueType);
        const ZevPropertyHandle together = root.Add("Together", type);
        const ZevPropertyHandle oneByOne = root.Add("OneByOne", type);
        for (const char* text : c.held) {
            together.AddEnumValue(text);
            oneByOne.AddEnumValue(text);
        }
        together.AddEnumValues(c.added.data(), static_cast<int>(c.added.size()));
        for (const char* text : c.added)
            oneByOne.AddEnumValue(text);
        // Fatal on purpose: with different counts, the loop below would compare texts past the end
        // of the shorter list.
        ASSERT_EQ(together.GetEnumCount(), oneByOne.GetEnumCount()) << "value type " << c.valueType;
        for (int i = 0; i < oneByOne.GetEnumCount(); ++i)
            EXPECT_STREQ(together.GetEnumValue(i), oneByOne.GetEnumValue(i)) << "value type " << c.valueType << " at " << i;
        root.Destroy();
        type.Destroy();
    }
}

// A limit is stored in the property's value type, so a property without one has nowhere to keep it
// and refuses.
TEST_F(PropertyTestScope, LimitsNeedAValueTypeWithStorage)
{
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    ZevPropertyHandle numberType = ZevPropertyHandle::Create("Number", eZevTypeDouble);
    const ZevPropertyHandle number = root.Add("Number", numberType);
    const ZevPropertyHandle untyped = root.Add("Untyped", ZevPropertyHandle());

    const int three = 3;
    EXPECT_FALSE(number.HasLimit(0));
    // Given as an integer and read back as a double below, so the limit is converted on the way in
    // or out.
    ASSERT_TRUE(number.SetLimit(0, &three, eZevTypeInteger));
    EXPECT_TRUE(number.HasLimit(0));
    // Setting one limit leaves the others unset.
    EXPECT_FALSE(number.HasLimit(2));
    double read = 0;
    ASSERT_TRUE(number.GetLimit(0, &read, eZevTypeDouble));
    EXPECT_EQ(read, 3.0);
    // An index out of range is refused even for a property that has storage.
    EXPECT_FALSE(number.SetLimit(4, &three, eZevTypeInteger));
    EXPECT_FALSE(untyped.SetLimit(0, &three, eZevTypeInteger));
    EXPECT_FALSE(untyped.HasLimit(0));

    root.Destroy();
    numberType.Destroy();
}

// Types and expansion ---------------------------------------------------------------

TEST_F(PropertyTestScope, DerivedTypesExpandTheirBaseChildrenUnderEveryProperty)
{
    ZevPropertyHandle base = ZevPropertyHandle::Create("Vector", eZevTypeDouble3);
    ZevPropertyHandle numberType = ZevPropertyHandle::Create("Number", eZevTypeDouble);
    const ZevPropertyHandle x = base.Add("X", numberType);
    const double one = 1.5;
    ASSERT_TRUE(x.Set(&one, eZevTypeDouble, false));
    // Made from another type instead of a plain value type, so it takes over the value type of the
    // base and shows its child "X" without adding one.
    ZevPropertyHandle derived = ZevPropertyHandle::Create("Position", base);
    EXPECT_EQ(derived.GetValueType(), eZevTypeDouble3);
    EXPECT_STREQ(derived.GetName(), "Position");
    EXPECT_STREQ(derived.GetChild().GetName(), "X");

    ZevPropertyHandle root = ZevPropertyHandle::Create();
    // Adding a property of this type also makes the type's children, here "X" with its value 1.5,
    // as properties of the root table below "Where".
    const ZevPropertyHandle position = root.Add("Where", derived);
    EXPECT_EQ(position.GetValueType(), eZevTypeDouble3);
    const ZevPropertyHandle child = position.Find("X", true);
    ASSERT_TRUE(child.IsValid());
    double read = 0;
    ASSERT_TRUE(child.Get(&read, eZevTypeDouble));
    EXPECT_EQ(read, 1.5);
    // The copy is private: writing it leaves the type alone.
    const double two = 2.0;
    ASSERT_TRUE(child.Set(&two, eZevTypeDouble, false));
    ASSERT_TRUE(x.Get(&read, eZevTypeDouble));
    EXPECT_EQ(read, 1.5);

    root.Destroy();
    derived.Destroy();
    base.Destroy();
    numberType.Destroy();
}

// The type's child has a link, so it also has a connection record, which names its own table and
// id. When the type is expanded, the record made for the new child must name the new table and the
// new id instead.
TEST_F(PropertyTestScope, ExpandedChildConnectionRecordNamesTheNewChild)
{
    ZevPropertyHandle type = ZevPropertyHandle::Create("Compound", eZevTypeUndefined);
    const ZevPropertyHandle typeChild = type.Add("Link", ZevPropertyHandle());
    ZevPropertyHandle elsewhere = ZevPropertyHandle::Create();
    ASSERT_TRUE(typeChild.ConnectSrc(elsewhere, 0));

    ZevPropertyHandle root = ZevPropertyHandle::Create();
    const ZevPropertyHandle compound = root.Add("Compound", type);
    const ZevPropertyHandle link = compound.Find("Link", true);
    ASSERT_TRUE(link.IsValid());
    // In the type "Link" is the first property, while in the root table it comes after "Compound".
    // Its id therefore differs as well as its table, and a record copied as it stands would fail
    // both checks.
    const ZevPropertyConnection* record = root.GetTable()->GetOwnConnection(link.GetId());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->table, root.GetTable());
    EXPECT_EQ(record->id, link.GetId());
    EXPECT_EQ(link.GetSrcCount(), 0) << "the type's links are not copied";

    ZevPropertyHandle source = ZevPropertyHandle::Create();
    ASSERT_TRUE(link.ConnectSrc(source, 0));
    // Asked from the far end, the link must lead back to the new child and not to the one in the
    // type.
    EXPECT_EQ(source.GetDst(0), link);

    root.Destroy();
    source.Destroy();
    elsewhere.Destroy();
    type.Destroy();
}

TEST_F(PropertyTestScope, RepeatedWritesDoNotGrowATable)
{
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    ZevPropertyHandle numberType = ZevPropertyHandle::Create("Number", eZevTypeDouble);
    const ZevPropertyHandle number = root.Add("N", numberType);
    ZevPropertyHandle instance = ZevPropertyHandle::Create(root);
    const ZevPropertyHandle mine(instance.GetTable(), number.GetId());
    const double values[2] = {1.0, 0.0};
    // One write of each value comes before the count, so blocks that a table takes once and keeps
    // for reuse are not mistaken for growth.
    ASSERT_TRUE(mine.Set(&values[0], eZevTypeDouble, true));
    ASSERT_TRUE(mine.Set(&values[1], eZevTypeDouble, true));
    // Counts the blocks still held, not the allocations made, so a write may take and release
    // memory as long as nothing piles up.
    const size_t before = mHooks.LiveBlocks();
    for (int i = 0; i < 500; ++i) {
        // The two values alternate, so each checked write is a real change and none is skipped as
        // equal to the one before.
        ASSERT_TRUE(mine.Set(&values[0], eZevTypeDouble, true));
        ASSERT_TRUE(mine.Set(&values[1], eZevTypeDouble, true));
    }
    EXPECT_EQ(mHooks.LiveBlocks(), before);
    instance.Destroy();
    root.Destroy();
    numberType.Destroy();
}

// The root takes id 0, so property number i gets id i + 1 and the highest is 300, which puts MaxId
// at 301. The count is large enough for the table to grow several times while ids and names must
// hold.
TEST_F(PropertyTestScope, ManyPropertiesKeepTheirIdsAndNames)
{
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    char name[16];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof(name), "p%d", i);
        ASSERT_EQ(root.Add(name, ZevPropertyHandle()).GetId(), i + 1);
    }
    // Opened after the properties were added, so the index has to take in names that already
    // exist.
    root.BeginNameIndex();
    // The step of 37 samples nine names from p0 to p296, spread over the whole range. "p37", for
    // example, must give id 38.
    for (int i = 0; i < 300; i += 37) {
        std::snprintf(name, sizeof(name), "p%d", i);
        EXPECT_EQ(root.Find(name, true).GetId(), i + 1);
    }
    root.EndNameIndex();
    EXPECT_EQ(root.GetTable()->MaxId(), 301);
    root.Destroy();
}

}  // namespace
