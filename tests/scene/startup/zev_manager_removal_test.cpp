// Taking objects out of the manager's lists: what stays keeps its creation
// order, and each removal costs the same whatever the list's length.

#include "manager_test_support.h"

#include "scene/core/zev_object.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

// Seconds per step of taking each listed object out of the list and
// putting it back at the end, over every object a few times: only the
// list's own work, with nothing freed.
double SecondsPerRemovalRound(ZevManager* manager, const std::vector<ZevObject*>& objects)
{
    constexpr int kSteps = 200000;
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < kSteps; ++step) {
        ZevObject* object = objects[static_cast<size_t>(step) % objects.size()];
        manager->RemoveObject(object);
        manager->AddObject(object);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kSteps;
}

// The best round over a list of `count` objects made for it and destroyed
// after.
double SecondsPerRemoval(ZevManager* manager, int count, int rounds)
{
    std::vector<ZevObject*> objects(static_cast<size_t>(count));
    for (ZevObject*& object : objects)
        object = ZevObject::Create(manager, "timed");
    double best = 1e9;
    for (int round = 0; round < rounds; ++round)
        best = std::min(best, SecondsPerRemovalRound(manager, objects));
    for (ZevObject* object : objects)
        object->Destroy();
    return best;
}

} // namespace

using ManagerRemovalTest = ManagerTest;

TEST_F(ManagerRemovalTest, ObjectsLeftAfterRandomRemovalsKeepCreationOrder)
{
    std::vector<ZevObject*> expected = ManagerObjectList(*manager);
    const size_t before = expected.size();
    for (int i = 0; i < 2000; ++i)
        expected.push_back(ZevObject::Create(manager, "object"));
    std::mt19937 random(44);
    for (int i = 0; i < 1500; ++i) {
        const size_t at = before + random() % (expected.size() - before);
        if (random() % 3 == 0) {
            // Taken out and put back: it goes to the end.
            ZevObject* object = expected[at];
            manager->RemoveObject(object);
            manager->AddObject(object);
            expected.erase(expected.begin() + static_cast<long>(at));
            expected.push_back(object);
        } else {
            expected[at]->Destroy();
            expected.erase(expected.begin() + static_cast<long>(at));
        }
        if (i % 100 == 0) {
            ASSERT_EQ(ManagerObjectList(*manager), expected) << "after " << i << " removals";
        }
    }
    EXPECT_EQ(ManagerObjectList(*manager), expected);
    ZevObject* last = expected.back();
    manager->RemoveObject(last);
    manager->RemoveObject(last);
    expected.pop_back();
    EXPECT_EQ(ManagerObjectList(*manager), expected) << "a second removal finds nothing";
    last->Destroy();
}

// Sixteen times the objects may not make a removal much dearer: it neither
// searches nor shifts the list, either of which would make it about sixteen
// times dearer. A list too long for the caches makes each removal a few
// times dearer on its own (nearly five times seen with other tests running),
// hence the bound of eight.
TEST_F(ManagerRemovalTest, RemovingAnObjectCostsTheSameInALongerList)
{
    // Short and long lists take turns, each side keeping its best: a busy
    // spell slows both alike instead of deciding.
    double small = 1e9;
    double large = 1e9;
    for (int turn = 0; turn < 4; ++turn) {
        small = std::min(small, SecondsPerRemoval(manager, 10000, 2));
        large = std::min(large, SecondsPerRemoval(manager, 160000, 2));
    }
    EXPECT_LT(large, 8.0 * small) << "per removal: " << small * 1e9 << " ns at 10k, " << large * 1e9 << " ns at 160k";
}
