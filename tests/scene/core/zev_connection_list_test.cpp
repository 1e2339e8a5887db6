/*
 * Tests an ordered list of connection entries, largely by making the same edits to a plain vector
 * and comparing the two. Points are addresses that are compared and never followed. The list holds
 * its first two entries in itself, moves them to a block for a third, and keeps an index for
 * lookups when it is long. Failing hooks cut off memory during some edits, which must leave
 * earlier entries in place. The last tests cover the order stamp, which stays the same while the
 * list is extended at its end.
 */
#include "scene/core/zev_connection_list.h"

#include "counting_hooks.h"
#include "failing_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include <ostream>
#include <random>
#include <vector>

namespace {

// Stand-ins for points: the list only compares their addresses.
ZevConnectionPoint* PointAt(std::vector<char>& pool, int i)
{
    // Gives each index its own address inside the pool. The pool must not be resized while a list
    // is in use, or an index could name another point than before.
    return reinterpret_cast<ZevConnectionPoint*>(&pool[static_cast<size_t>(i)]);
}

// Returns the first match, so the list's Find must do the same for a point entered several times.
int ModelFind(const std::vector<ZevConnectionEntry>& model, const ZevConnectionPoint* point)
{
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i].point == point)
            return static_cast<int>(i);
    }
    return -1;
}

int ModelCount(const std::vector<ZevConnectionEntry>& model, const ZevConnectionPoint* point)
{
    int count = 0;
    for (const ZevConnectionEntry& entry : model)
        count += entry.point == point ? 1 : 0;
    return count;
}

// Compares the counts before indexing, then the entries, then Find and CountOf for each point of
// the pool, absent ones included. A failed ASSERT returns from this helper alone; the calling test
// goes on.
void ExpectSameAsModel(const ZevConnectionList& list, const std::vector<ZevConnectionEntry>& model,
                       std::vector<char>& pool)
{
    ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(list[static_cast<int>(i)].point, model[i].point) << "entry " << i;
        ASSERT_EQ(list[static_cast<int>(i)].type, model[i].type) << "entry " << i;
    }
    for (int p = 0; p < static_cast<int>(pool.size()); ++p) {
        ASSERT_EQ(list.Find(PointAt(pool, p)), ModelFind(model, PointAt(pool, p))) << "point " << p;
        ASSERT_EQ(list.CountOf(PointAt(pool, p)), ModelCount(model, PointAt(pool, p))) << "point " << p;
    }
}

struct RandomRun {
    const char* name;
    int points;     // few points give many duplicates
    int operations;
    int insertPercent;
    // Insert positions: 0 anywhere, 1 front only, 2 back only.
    int where;
};

// Found by the test library through the parameter's namespace, so a failure prints the name
// instead of the struct's bytes.
void PrintTo(const RandomRun& run, std::ostream* out) { *out << run.name; }

class ConnectionListRandomTest : public ::testing::TestWithParam<RandomRun> {};

// The list keeps an index and free room at both ends once it grows; every
// step is checked against a plain vector doing the same edits.
TEST_P(ConnectionListRandomTest, MatchesAPlainVectorThroughRandomEdits)
{
    const RandomRun run = GetParam();
    std::vector<char> pool(static_cast<size_t>(run.points));
    std::mt19937 random(1234);
    ZevConnectionList list;
    std::vector<ZevConnectionEntry> model;
    for (int step = 0; step < run.operations; ++step) {
        // An empty list forces an insertion: there is nothing to remove, and the modulo in the
        // other branch would divide by zero.
        const bool insert = model.empty() || static_cast<int>(random() % 100) < run.insertPercent;
        if (insert) {
            const int size = static_cast<int>(model.size());
            // Reaches one past the append position: with 5 entries the result is 0 to 6, and 6
            // must be clamped to 5.
            int at = static_cast<int>(random() % static_cast<unsigned>(size + 2));
            if (run.where == 1)
                at = 0;
            else if (run.where == 2)
                at = size;
            ZevConnectionPoint* point = PointAt(pool, static_cast<int>(random() % static_cast<unsigned>(run.points)));
            // The step number is unique, so entries for the same point can be told apart when
            // their order is checked.
            const int type = step;
            const int used = list.InsertAt(at, point, type);
            const int expected = at < size ? at : size;
            ASSERT_EQ(used, expected);
            model.insert(model.begin() + expected, ZevConnectionEntry{point, type});
        } else {
            int at = static_cast<int>(random() % model.size());
            // The queue runs remove at the end opposite to the insertions, so entries travel
            // through the list and the room in use shifts to one side.
            if (run.where == 1)
                at = static_cast<int>(model.size()) - 1;
            else if (run.where == 2)
                at = 0;
            ASSERT_TRUE(list.RemoveAt(at));
            model.erase(model.begin() + at);
        }
        if (step % 17 == 0 || step == run.operations - 1)
            ExpectSameAsModel(list, model, pool);
    }
}

// At 60 percent insertions the list gains about one entry in five steps, so 3000 steps end near
// 600. At 70 percent it gains two in five, so 8000 steps end near 3200, about 64 for each of the
// 50 points. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    ConnectionList, ConnectionListRandomTest,
    ::testing::Values(RandomRun{"DistinctPointsAnywhere", 4000, 3000, 60, 0},
                      RandomRun{"ManyDuplicatesAnywhere", 7, 3000, 60, 0},
                      RandomRun{"QueueFrontInBackOut", 600, 3000, 55, 1},
                      RandomRun{"QueueBackInFrontOut", 600, 3000, 55, 2},
                      RandomRun{"GrowThenDrain", 300, 1200, 50, 0},
                      // Thousands of moves between rebuilds of the index.
                      RandomRun{"LongListWithDuplicates", 50, 8000, 70, 0}),
    [](const ::testing::TestParamInfo<RandomRun>& info) { return std::string(info.param.name); });

TEST(ZevConnectionListTest, OutOfRangeAndNullAreRefused)
{
    std::vector<char> pool(1);
    ZevConnectionList list;
    EXPECT_EQ(list.InsertAt(-1, PointAt(pool, 0), 0), -1);
    EXPECT_EQ(list.InsertAt(0, nullptr, 0), -1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.RemoveAt(0));
    EXPECT_EQ(list.GetAt(0), nullptr);
    // Too large an index is clamped to an append when inserting, here 5 to 0, but refused when
    // removing.
    EXPECT_EQ(list.InsertAt(5, PointAt(pool, 0), 7), 0);
    ASSERT_NE(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetAt(0)->type, 7);
    EXPECT_FALSE(list.RemoveAt(1));
}

// A null point must not match a free cell of the index a long list keeps.
TEST(ZevConnectionListTest, NullIsNeverFoundInALongList)
{
    std::vector<char> pool(100);
    ZevConnectionList list;
    for (int i = 0; i < 100; ++i)
        ASSERT_GE(list.Add(PointAt(pool, i), i), 0);
    // Index i / 2 removes what was entry i, since i / 2 entries before it are already gone: 0, 2,
    // 4 and so on up to 58. That leaves 70 entries.
    for (int i = 0; i < 60; i += 2)
        ASSERT_TRUE(list.RemoveAt(i / 2));
    EXPECT_EQ(list.Find(nullptr), -1);
    EXPECT_EQ(list.CountOf(nullptr), 0);
}

// Stretches of steps alternate between plenty of memory and none at all. A
// refused insertion leaves the list as it was, and lookups stay right
// whether or not the index could be kept.
TEST(ZevConnectionListTest, RefusedGrowthKeepsEveryEntry)
{
    std::vector<char> pool(200);
    std::mt19937 random(99);
    ZevConnectionList list;
    std::vector<ZevConnectionEntry> model;
    int refused = 0;
    for (int step = 0; step < 3000; ++step) {
        // Keeps the failing hooks for one step and lets them go at the end of the iteration. Steps
        // 0 to 39 have memory, 40 to 79 have none, and so on, so the comparison at step 50 runs
        // without memory too.
        std::unique_ptr<FailingHooks> noMemory;
        if ((step / 40) % 2 == 1)
            noMemory = std::make_unique<FailingHooks>(0);
        ZevConnectionPoint* point = PointAt(pool, static_cast<int>(random() % pool.size()));
        if (model.empty() || random() % 100 < 70) {
            // Stays within the list, so an accepted insertion must land exactly at this index.
            const int at = static_cast<int>(random() % (model.size() + 1));
            const int used = list.InsertAt(at, point, step);
            // The model is left alone as well, so the next comparison shows whether the refusal
            // changed anything.
            if (used < 0) {
                ++refused;
            } else {
                ASSERT_EQ(used, at);
                model.insert(model.begin() + at, ZevConnectionEntry{point, step});
            }
        } else {
            const int at = static_cast<int>(random() % model.size());
            ASSERT_TRUE(list.RemoveAt(at));
            model.erase(model.begin() + at);
        }
        if (step % 25 == 0)
            ExpectSameAsModel(list, model, pool);
    }
    ExpectSameAsModel(list, model, pool);
    // Without a refusal, or with a short list, the run would have proved little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(list.GetCount(), 100);
}

// Most points hold one or two links: those take no block, and a third
// moves them into one in their order, whether or not memory is there.
TEST(ZevConnectionListTest, TwoEntriesTakeNoBlockAndAThirdKeepsThem)
{
    std::vector<char> pool(4);
    CountingHooks counted;
    {
        ZevConnectionList list;
        ASSERT_EQ(list.InsertAt(0, PointAt(pool, 0), 1), 0);
        ASSERT_EQ(list.InsertAt(0, PointAt(pool, 1), 2), 0);
        EXPECT_EQ(counted.Allocations(), 0u);
        {
            FailingHooks noMemory(0);
            EXPECT_EQ(list.InsertAt(1, PointAt(pool, 2), 3), -1);
        }
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list[0].point, PointAt(pool, 1));
        EXPECT_EQ(list[1].point, PointAt(pool, 0));
        ASSERT_EQ(list.InsertAt(1, PointAt(pool, 2), 3), 1);
        EXPECT_EQ(counted.Allocations(), 1u);
        const ZevConnectionEntry expected[] = {{PointAt(pool, 1), 2}, {PointAt(pool, 2), 3}, {PointAt(pool, 0), 1}};
        ASSERT_EQ(list.GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list[i].point, expected[i].point) << i;
            EXPECT_EQ(list[i].type, expected[i].type) << i;
            EXPECT_EQ(list.Find(expected[i].point), i);
        }
        // Emptied and cleared, the list holds its entries in itself again.
        while (list.GetCount() > 0)
            ASSERT_TRUE(list.RemoveAt(0));
        list.Clear();
        EXPECT_EQ(counted.LiveBlocks(), 0u);
        // Allocations counts from the start and does not fall, whereas LiveBlocks follows what is
        // held now. A total still at 1 after this Add means that the emptied list took no new
        // block.
        ASSERT_EQ(list.Add(PointAt(pool, 3), 4), 0);
        EXPECT_EQ(counted.Allocations(), 1u);
        EXPECT_EQ(list.Find(PointAt(pool, 3)), 0);
    }
    EXPECT_EQ(counted.LiveBlocks(), 0u);
}

TEST(ZevConnectionListTest, ReserveThatCannotGrowChangesNothing)
{
    std::vector<char> pool(3);
    ZevConnectionList list;
    ASSERT_GE(list.Add(PointAt(pool, 0), 1), 0);
    ASSERT_GE(list.Add(PointAt(pool, 1), 2), 0);
    {
        FailingHooks hooks(0);
        // The two entries sit in the list itself, so room for 1000 needs a block, which the hooks
        // refuse.
        EXPECT_FALSE(list.Reserve(1000));
    }
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].point, PointAt(pool, 0));
    EXPECT_EQ(list[1].point, PointAt(pool, 1));
    EXPECT_EQ(list.Find(PointAt(pool, 1)), 1);
}

}  // namespace

namespace {

// What one edit of a list of five entries does to its order stamp.
struct StampEdit {
    const char* label;
    bool keepsStamp;
    // A plain function pointer, so the lambdas in the table cannot capture; the list and a spare
    // point come in as arguments.
    void (*edit)(ZevConnectionList& list, ZevConnectionPoint* point);
};

// With five entries, 99 is clamped to 5 and counts as an append, while 4 is the last entry.
// Removing the last keeps the order of the others and still changes the stamp.
const StampEdit kStampEdits[] = {
    {"append", true, [](ZevConnectionList& l, ZevConnectionPoint* p) { l.Add(p, 1); }},
    {"insert past the end", true, [](ZevConnectionList& l, ZevConnectionPoint* p) { l.InsertAt(99, p, 1); }},
    {"refused insert", true, [](ZevConnectionList& l, ZevConnectionPoint*) { l.InsertAt(-1, nullptr, 1); }},
    {"insert at the front", false, [](ZevConnectionList& l, ZevConnectionPoint* p) { l.InsertAt(0, p, 1); }},
    {"insert before the last", false, [](ZevConnectionList& l, ZevConnectionPoint* p) { l.InsertAt(4, p, 1); }},
    {"remove the last", false, [](ZevConnectionList& l, ZevConnectionPoint*) { l.RemoveAt(4); }},
    {"remove the first", false, [](ZevConnectionList& l, ZevConnectionPoint*) { l.RemoveAt(0); }},
    {"clear", false, [](ZevConnectionList& l, ZevConnectionPoint*) { l.Clear(); }},
};

} // namespace

TEST(ZevConnectionListTest, OrderStampHoldsOnlyWhileTheListGrowsAtItsEnd)
{
    std::vector<char> pool(8);
    for (const StampEdit& edit : kStampEdits) {
        SCOPED_TRACE(edit.label);
        ZevConnectionList list;
        for (int i = 0; i < 5; ++i)
            list.Add(PointAt(pool, i), 0);
        const unsigned before = list.GetOrderStamp();
        EXPECT_NE(before, 0u);
        // Reading the stamp must not renew it, or the comparison after the edit would mean
        // nothing.
        EXPECT_EQ(list.GetOrderStamp(), before);
        edit.edit(list, PointAt(pool, 7));
        EXPECT_EQ(list.GetOrderStamp() == before, edit.keepsStamp);
    }
}

TEST(ZevConnectionListTest, OrderStampsOfListsAtOneAddressDiffer)
{
    std::vector<char> pool(2);
    // Fixed storage puts both lists at one address with the same contents, so equal stamps would
    // make the second pass for the first to anyone who remembered address and stamp. Placement new
    // is also why the destructors are called by hand.
    alignas(ZevConnectionList) unsigned char storage[sizeof(ZevConnectionList)];
    auto* first = new (storage) ZevConnectionList();
    first->Add(PointAt(pool, 0), 0);
    const unsigned stamp = first->GetOrderStamp();
    first->~ZevConnectionList();
    auto* second = new (storage) ZevConnectionList();
    second->Add(PointAt(pool, 0), 0);
    EXPECT_NE(second->GetOrderStamp(), stamp);
    second->~ZevConnectionList();
}
