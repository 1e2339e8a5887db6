// Taking objects out of the manager's lists: what stays keeps its creation
// order (what a removal costs by the list's length: bench/object_removal).

#include "manager_test_support.h"

#include "scene/core/zev_object.h"

#include <random>
#include <vector>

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
