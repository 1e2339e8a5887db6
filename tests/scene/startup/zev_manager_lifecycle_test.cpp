// The process-wide life of managers: the first one registers classes, data
// types and labels, the last one removes them, and the cycle repeats.

#include "manager_test_support.h"

#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/core/zev_class_registry.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_translation_table.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_node.h"

#include "tests/support/scratch_folder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The registry's state as a test can see it.
struct Registrations {
    int classes;
    int zevTypes;
    int dataTypes;
    std::string errorLabel;

    // Compares all four members, so one EXPECT_EQ covers the whole state.
    bool operator==(const Registrations&) const = default;
};

// Uses static calls alone, so it can also be called while no manager exists.
Registrations Observe()
{
    return {ZevManager::GetClassCount(), ZevManager::GetZevTypeClassCount(), ZevManager::GetDataTypeCount(),
            ZevMessageLabels::GetLabel("ZevLogMsg:Error")};
}

// "LOG" is what GetLabel returns for the error key while no labels are registered.
const Registrations kNothing{0, 0, 0, "LOG"};
// The 97 classes match the row count of the built-in class table, which the first test checks on
// its own. A class added to that table changes this number too.
const Registrations kEverything{97, 73, 112, "ERROR"};

} // namespace

TEST(ManagerLifecycle, FirstManagerRegistersAndLastRemovesEverythingInEachCycle)
{
    ASSERT_EQ(ZevManager::GetManagerCount(), 0);
    // Set up before the first manager, so that the blocks of its startup are counted as well.
    LiveBlockHooks hooks;
    const ZevClassTable& table = ZevGetBuiltInClassTable();
    ASSERT_EQ(table.count, 97);

    // The second pass is the real proof of cleanup: state left over from the first would make its
    // opening checks fail or register something twice.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(Observe(), kNothing);
        EXPECT_TRUE(ZevNode::ClassId.IsNull());

        ZevManager* manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(Observe(), kEverything);
        EXPECT_EQ(ZevManager::GetFirstManager(), manager);
        // The position in the list and the type value are separate numbers: the entry at index 21
        // has type 18.
        EXPECT_STREQ(ZevManager::GetDataType(21).GetName(), "KString");
        EXPECT_EQ(ZevManager::GetDataType(21).GetType(), 18);

        // Each row's static id is the record the name map holds, with the
        // row's parent; only the keyframe curve shares the curve's record.
        for (int i = 0; i < table.count; ++i) {
            // The row points to static ids instead of holding copies, so classId and parent show
            // the registered values only while a manager is alive. A row with a null parent is a
            // root and must report a null parent id.
            const ZevClassRow& row = table.rows[i];
            SCOPED_TRACE(row.name);
            const ZevClassId found = ZevManager::FindClass(row.name);
            ASSERT_FALSE(found.IsNull());
            EXPECT_STREQ(found.GetName(), row.name);
            EXPECT_EQ(found.GetParent(), row.parent ? *row.parent : ZevClassId());
            if (std::strcmp(row.name, "ZevAnimCurveKFCurve") == 0)
                EXPECT_EQ(*row.classId, ZevAnimCurve::ClassId);
            else
                EXPECT_EQ(*row.classId, found);
        }

        manager->Destroy();
        EXPECT_EQ(Observe(), kNothing);
        EXPECT_EQ(ZevManager::GetFirstManager(), nullptr);
        EXPECT_EQ(ZevManager::GetManagerCount(), 0);
        // The static ids outlive the managers, so each one has to be reset; a stale id would point
        // to a record that is gone.
        for (int i = 0; i < table.count; ++i)
            EXPECT_TRUE(table.rows[i].classId->IsNull()) << table.rows[i].name;
        EXPECT_FALSE(ZevGetBuiltInDataType(ZevBuiltInDataType::KString).IsValid());
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << "toolkit blocks left after the last manager";
    }
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

TEST_F(ManagerTest, NewManagerHasTheThreeSystemLibraries)
{
    ASSERT_EQ(manager->GetDocumentCount(), 3);
    // Libraries are documents and are counted there alone, which is why a new manager has three
    // documents and no objects.
    EXPECT_EQ(manager->GetObjectCount(), 0);
    // The three spaces in the last name are part of it; the comparison is exact.
    const char* const names[] = {"Zev Libraries", "Zev System Libraries", "Zev User   Libraries"};
    for (int i = 0; i < 3; ++i) {
        ZevObject* library = manager->GetDocument(i);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->GetClassId(), ZevLibrary::ClassId);
        EXPECT_STREQ(library->GetName(), names[i]);
        EXPECT_TRUE(library->GetObjectFlags(ZevManager::kSystemObjectFlag));
    }
    EXPECT_EQ(manager->GetRootLibrary(), manager->GetDocument(0));
    EXPECT_EQ(manager->GetSystemLibrary(), manager->GetDocument(1));
    EXPECT_EQ(manager->GetUserLibrary(), manager->GetDocument(2));

    const ZevProperty& root = manager->GetRootLibrary()->GetRootProperty();
    // The root library holds the other two as its sources, hence two, not three.
    ASSERT_EQ(root.GetSrcObjectCount(ZevCriteria::ObjectType(ZevLibrary::ClassId)), 2);
    EXPECT_TRUE(root.IsConnectedSrcObject(manager->GetSystemLibrary()));
    EXPECT_TRUE(root.IsConnectedSrcObject(manager->GetUserLibrary()));
    // Valid indexes are 0 to 2 here; one past the end and a negative one both give null.
    EXPECT_EQ(manager->GetDocument(3), nullptr);
    EXPECT_EQ(manager->GetDocument(-1), nullptr);
}

TEST(ManagerLifecycle, LaterManagersShareTheRegistrationsOfTheFirst)
{
    ASSERT_EQ(ZevManager::GetManagerCount(), 0);
    LiveBlockHooks hooks;
    ZevManager* first = ZevManager::Create();
    // A copy taken before the second manager exists, to compare with the static id afterwards.
    const ZevClassId node = ZevNode::ClassId;

    ZevManager* second = ZevManager::Create();
    EXPECT_EQ(ZevManager::GetFirstManager(), first);
    EXPECT_EQ(ZevNode::ClassId, node) << "a later manager registered again";
    EXPECT_EQ(Observe(), kEverything);
    EXPECT_EQ(second->GetDocumentCount(), 3);
    EXPECT_EQ(second->FindClassByZevType("Geometry", "Mesh"), ZevMesh::ClassId);

    first->Destroy();
    // The second manager is not promoted: with the first one gone, null is reported although a
    // manager is still alive.
    EXPECT_EQ(ZevManager::GetFirstManager(), nullptr) << "the destroyed first manager is still reported";
    EXPECT_EQ(Observe(), kEverything) << "a manager that was not the last unregistered";
    // Creation has to work through registrations made by a manager that no longer exists, and must
    // yield the same class id as before.
    ZevNode* made = ZevNode::Create(second, "still works");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassId(), node);

    second->Destroy();
    EXPECT_EQ(Observe(), kNothing);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);

    // With the count back at zero, the next manager is a first one again.
    ZevManager* third = ZevManager::Create();
    EXPECT_EQ(ZevManager::GetFirstManager(), third);
    EXPECT_EQ(Observe(), kEverything);
    third->Destroy();
}

TEST(ManagerLifecycle, XmlStillWorksAfterTheLastManagerCleanedItUp)
{
    ASSERT_EQ(ZevManager::GetManagerCount(), 0);
    const test_support::ScratchFolder folder;
    const std::string path = (folder / "app-fr.xlf").string();

    for (int cycle = 0; cycle < 2; ++cycle) {
        // This manager is the first and the last at once, so its Destroy runs the full
        // process-wide cleanup before the XML code below is used.
        ZevManager::Create()->Destroy();

        // The tables are made without a manager. In the second pass the cleanup also follows real
        // XML use, not just an idle start.
        ZevTranslationTable* written = ZevTranslationTable::Create("fr");
        ASSERT_TRUE(written->AddEntry("greeting", "Hello", "Bonjour"));
        ASSERT_TRUE(written->SaveXliff(path.c_str()));
        written->Destroy();
        ZevTranslationTable* read = ZevTranslationTable::CreateFromFile("fr", path.c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->Translate("greeting", nullptr), "Bonjour");
        read->Destroy();
    }
}
