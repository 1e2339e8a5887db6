// Classes for record kinds (lookups, runtime classes and their limits),
// object creation for one record, and depth-ordered collection.

#include "tests/scene/formats/zev7/zev7_test_support.h"

#include "scene/core/zev_manager.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_definitions.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"

#include <random>
#include <string>
#include <vector>

namespace {

using Zev7ClassFamiliesTest = Zev7Test;

// The template argument is the base the answer must belong to; the two strings are the record's
// kind and its sub-kind. Both lookups end at built-in classes, so neither passes a budget for
// runtime classes.
TEST_F(Zev7ClassFamiliesTest, KnownKindsFindTheirClass)
{
    EXPECT_EQ(ClassIdForZevType<ZevGeometry>("Geometry", "Mesh", *manager), ZevMesh::ClassId);
    // An empty sub-kind is allowed: the kind alone is enough to find ZevNode, even with the widest
    // base.
    EXPECT_TRUE(ClassIdForZevType<ZevObject>("Model", "", *manager) == ZevNode::ClassId);
}

// The first lookup of a kind that no class answers to registers a class for it, and a second
// lookup of the same pair has to find that class again.
TEST_F(Zev7ClassFamiliesTest, UnknownKindRegistersOneRuntimeClass)
{
    const ZevClassId first = ClassIdForZevType<ZevObject>("Foo", "Bar", *manager);
    ASSERT_FALSE(first.IsNull());
    // The class name is kind and sub-kind joined by an underscore, "Foo" and "Bar" giving
    // "Foo_Bar", while both parts can still be asked for separately.
    EXPECT_STREQ(first.GetName(), "Foo_Bar");
    EXPECT_STREQ(first.GetZevTypeName(), "Foo");
    EXPECT_STREQ(first.GetZevSubTypeName(), "Bar");
    // Counted after the first lookup, so the comparison below fails if the repeated lookup
    // registers a second class.
    const int classes = ZevManager::GetClassCount();
    EXPECT_EQ(ClassIdForZevType<ZevObject>("Foo", "Bar", *manager), first);
    EXPECT_EQ(ZevManager::GetClassCount(), classes);
    ZevObject* made = manager->CreateNewObjectFromClassId(first, "made");
    ASSERT_NE(made, nullptr);
    // The new class stands below the template argument of the lookup, here ZevObject.
    EXPECT_TRUE(made->GetRuntimeClassId().Is(ZevObject::ClassId));
}

// A class found by name outside the base is never handed out.
TEST_F(Zev7ClassFamiliesTest, NeverYieldsAClassOutsideTheBase)
{
    // "Mesh" is the sub-kind under which the geometry lookup finds ZevMesh. With ZevDeformer as
    // base that match is no use, and the answer is a class below ZevDeformer instead of null.
    const ZevClassId found = ClassIdForZevType<ZevDeformer>("Deformer", "Mesh", *manager);
    ASSERT_FALSE(found.IsNull());
    EXPECT_TRUE(found.Is(ZevDeformer::ClassId));
    EXPECT_FALSE(found.Is(ZevMesh::ClassId));
}

// The budget of 2 limits how many runtime classes these lookups may register. Three bad names are
// refused at no cost, KindA and KindB use up the budget, KindC gets a null id, and KindA is still
// found with nothing left.
TEST_F(Zev7ClassFamiliesTest, RuntimeClassesNeedPrintableShortNamesAndBudget)
{
    Zev7RuntimeClassBudget budget(2);
    const std::string longName(300, 'x');
    EXPECT_TRUE(ClassIdForZevType<ZevObject>(longName.c_str(), "Sub", *manager, &budget).IsNull());
    // The hex escape ends at K, which is no hex digit, so a single control byte stands between
    // "Bad" and "Kind".
    EXPECT_TRUE(ClassIdForZevType<ZevObject>("Bad\x01Kind", "Sub", *manager, &budget).IsNull());
    EXPECT_TRUE(ClassIdForZevType<ZevObject>("", "Sub", *manager, &budget).IsNull());
    // If a refused name were charged, KindA and KindB could not both be registered below.
    EXPECT_EQ(budget.GetRemaining(), 2);
    EXPECT_FALSE(ClassIdForZevType<ZevObject>("KindA", "Sub", *manager, &budget).IsNull());
    EXPECT_FALSE(ClassIdForZevType<ZevObject>("KindB", "Sub", *manager, &budget).IsNull());
    EXPECT_TRUE(ClassIdForZevType<ZevObject>("KindC", "Sub", *manager, &budget).IsNull());
    // Found classes cost nothing.
    EXPECT_FALSE(ClassIdForZevType<ZevObject>("KindA", "Sub", *manager, &budget).IsNull());
}

// A definition name can lead to a registered class that is not of the requested type. The creation
// must then return null and leave no half-made object in the manager.
TEST_F(Zev7ClassFamiliesTest, DefinitionClassOfTheWrongFamilyMakesNothingAndLeavesNothing)
{
    // Under this name the manager now knows a surface material, made by ZevSurfaceMaterial's own
    // allocator, whereas the creation below asks for a ZevFileTexture.
    const ZevClassId wrong = ZevManager::RegisterRuntimeClass("RVZTextureDefinition", ZevSurfaceMaterial::ClassId,
                                                              ZevSurfaceMaterial::ClassId.GetInfo()->allocator);
    // Taken before the attempt, so an object made first and rejected afterwards would show as one
    // too many.
    const int objects = manager->GetObjectCount();
    EXPECT_EQ(Zev7CreateObjectOfClassT<ZevFileTexture>(*manager, "tex", nullptr, nullptr, "RVZTextureDefinition"),
              nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    manager->UnregisterClass(wrong);

    // With an empty definition name the requested type alone decides the class.
    ZevFileTexture* plain = Zev7CreateObjectOfClassT<ZevFileTexture>(*manager, "tex", nullptr, nullptr, "");
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetName(), "tex");
}

TEST_F(Zev7ClassFamiliesTest, ReferencedObjectIsClonedUnderTheRecordName)
{
    ZevNode* referenced = Make<ZevNode>("original");
    ZevObject* made = Zev7CreateObjectOfClassT<ZevNode>(*manager, "copy", referenced, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, referenced);
    EXPECT_STREQ(made->GetName(), "copy");
    EXPECT_STREQ(referenced->GetName(), "original");
    // A referenced object of another class is not used.
    ZevMesh* mesh = Make<ZevMesh>("mesh");
    // The mesh cannot serve as source for a node, yet the creation does not fail: it makes a fresh
    // ZevNode.
    ZevObject* node = Zev7CreateObjectOfClassT<ZevNode>(*manager, "node", mesh, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->GetClassId().Is(ZevNode::ClassId));
}

// What a template sets is found once and serves every later object of the
// class alike: values an object set itself stay, missing properties are
// made under the parent of the same name.
TEST_F(Zev7ClassFamiliesTest, TemplatesCompleteCreatedObjects)
{
    Zev7PropertyTemplateMap templates;
    ZevObject* templateObject = manager->CreateNewObjectFromClassId(ZevNode::ClassId, "ZevNode_TemplateObject");
    // The template leaves the manager before the map gets it, so it does not count among the
    // manager's objects.
    manager->RemoveObject(templateObject);
    templateObject->FindProperty("Visibility").Set(0.25);
    // Extra and its child Inner are made on the template alone, so an object can only get them
    // through the map.
    ZevProperty extra = ZevProperty::Create(templateObject, Type(ZevBuiltInDataType::Number), "Extra", "", false);
    extra.Set(7.0);
    ZevProperty inner = ZevProperty::Create(extra, Type(ZevBuiltInDataType::Number), "Inner", "", false);
    inner.Set(3.0);
    ASSERT_TRUE(templates.Add(ZevNode::ClassId, templateObject));
    // Here the creation applies the template itself, because it is given the map; the loop below
    // calls ApplyTo on objects made without it.
    ZevObject* node = Zev7CreateObjectOfClassT<ZevNode>(*manager, "node", nullptr, &templates);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->FindProperty("Visibility").Get<double>(), 0.25);
    EXPECT_EQ(node->FindProperty("Extra").Get<double>(), 7.0);
    // The middle object brings its own Visibility of 0.5 and keeps it. The last one must get 0.25
    // again, which shows that one object's value does not leak into what the map passes on.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ZevObject* later = manager->CreateNewObjectFromClassId(ZevNode::ClassId, "later");
        ASSERT_NE(later, nullptr);
        if (i == 1)
            later->FindProperty("Visibility").Set(0.5);
        ASSERT_TRUE(templates.ApplyTo(later));
        EXPECT_EQ(later->FindProperty("Visibility").Get<double>(), i == 1 ? 0.5 : 0.25);
        EXPECT_EQ(later->FindProperty("Extra").Get<double>(), 7.0);
        // The path goes through the parent, so Inner must hang under the object's own Extra and
        // not beside it.
        EXPECT_EQ(later->FindPropertyHierarchical("Extra|Inner").Get<double>(), 3.0);
        later->Destroy();
    }
    // The map holds a template for ZevNode only: ApplyTo reports false for a mesh and adds nothing
    // to it.
    ZevObject* mesh = manager->CreateNewObjectFromClassId(ZevMesh::ClassId, "mesh");
    EXPECT_FALSE(templates.ApplyTo(mesh));
    EXPECT_FALSE(mesh->FindProperty("Extra").IsValid());
    mesh->Destroy();
}

// A template passes on the flags it changed itself, bit by bit, where the
// object has not changed them. Flags changed on the class table show in
// every object without being a change of either: a bit the class and the
// template both override counts, a bit only the class overrides does not.
TEST_F(Zev7ClassFamiliesTest, TemplatesPassOnTheFlagsTheyChanged)
{
    const char* const names[] = {"Visibility", "Show", "Freeze", "LODBox", "Lcl Translation"};
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        Zev7PropertyTemplateMap templates;
        // A clone's table inherits from its source's, which inherits from
        // the class's: three levels under the template.
        ZevObject* base = manager->CreateNewObjectFromClassId(ZevNode::ClassId, "base");
        ZevObject* templateObject =
            manager->CreateNewObjectFromClassId(ZevNode::ClassId, "ZevNode_TemplateObject", nullptr, base);
        ASSERT_NE(templateObject, nullptr);
        manager->RemoveObject(templateObject);
        ZevObject* node = manager->CreateNewObjectFromClassId(ZevNode::ClassId, "node");
        // Changes made through the class root are not undone between rounds. The expected flags
        // are therefore worked out from the objects' present state and not from fixed numbers.
        const ZevProperty classRoot = node->GetClassRootProperty();
        std::vector<uint32_t> expected;
        for (const char* name : names) {
            ZevProperty inClass = classRoot.Find(name, true);
            ZevProperty inBase = base->FindProperty(name);
            ZevProperty inTemplate = templateObject->FindProperty(name);
            ZevProperty inNode = node->FindProperty(name);
            ASSERT_TRUE(inClass.IsValid() && inBase.IsValid() && inTemplate.IsValid() && inNode.IsValid()) << name;
            // Each level overrides a few random bits, now and then none.
            for (ZevProperty* level : {&inClass, &inBase, &inTemplate, &inNode}) {
                // Zero, one or two changes for each level. A bit may be drawn twice, and then the
                // later change stands.
                const unsigned count = random() % 3;
                for (unsigned i = 0; i < count; ++i) {
                    const uint32_t bit = 1u << (random() % 23);
                    level->ModifyFlag(bit, (random() & 1) != 0);
                }
            }
            // The expected result is worked out bit by bit, before ApplyTo changes the node. If
            // the node's flags are 5 and the template itself switched off the bit worth 4, the
            // node should end with 1; had the node changed that bit too, it would stay at 5.
            uint32_t flags = inNode.GetFlags();
            for (int bit = 0; bit < 23; ++bit) {
                const uint32_t flag = 1u << bit;
                if (inTemplate.IsFlagModified(flag) && !inNode.IsFlagModified(flag))
                    flags = (flags & ~flag) | (inTemplate.GetFlag(flag) ? flag : 0u);
            }
            expected.push_back(flags);
        }
        ASSERT_TRUE(templates.Add(ZevNode::ClassId, templateObject));
        templates.ApplyTo(node);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(node->FindProperty(names[i]).GetFlags(), expected[i]) << names[i] << " round " << round;
        node->Destroy();
        // The template in the map is a clone that inherits from base, so the map is emptied before
        // base is destroyed.
        templates.Clear();
        base->Destroy();
    }
}

TEST_F(Zev7ClassFamiliesTest, CollectsShallowTemplateChainsFirstAcrossSubDocuments)
{
    ZevScene* sub = ZevScene::Create(manager, "sub");
    // Connecting the second scene under the first one's root property is what lets the collection
    // reach b0.
    scene->GetRootProperty().ConnectSrcObject(sub);
    ZevNode* a0 = SceneNode("a0");
    ZevNode* b0 = ZevNode::Create(sub, "b0");
    ZevNode* a0b = SceneNode("a0b");
    Zev7CollectedObjectList list;
    Zev7ExcludeObjectFilter skipRoot(scene->GetRootNode());
    Zev7CollectObjectsOfClass(ZevNode::ClassId, scene, list, &skipRoot);
    std::vector<ZevObject*> order;
    // The filter skips only the outer scene's root node. The inner scene has a root node of its
    // own, which is collected and has to be dropped here by hand.
    for (const Zev7CollectedObject& entry : list)
        if (entry.object != sub->GetRootNode())
            order.push_back(entry.object);
    // No node here is cloned from another, so document and creation order decide: a0b comes before
    // b0 although it was made later, because the outer scene's own nodes go first.
    EXPECT_EQ(order, (std::vector<ZevObject*>{a0, a0b, b0}));
    for (const Zev7CollectedObject& entry : list)
        EXPECT_NE(entry.object, scene->GetRootNode());
}

// A repeated type name raises the count of its entry and keeps its place, and an empty name is
// passed over. The four calls thus leave two entries, Model with 2 and Geometry with 1, and a
// total of 3.
TEST(Zev7DefinitionTable, CountsByTypeNameInFirstSeenOrder)
{
    Zev7DefinitionTable table;
    table.AddDefinition("Model", ZevClassId(), true);
    table.AddDefinition("", ZevClassId(), true);
    table.AddDefinition("Geometry", ZevClassId(), true);
    table.AddDefinition("Model", ZevClassId(), true);
    ASSERT_EQ(table.GetEntryCount(), 2);
    EXPECT_STREQ(table.GetEntry(0).typeName.Buffer(), "Model");
    EXPECT_EQ(table.GetEntry(0).count, 2);
    EXPECT_EQ(table.GetTotalCount(), 3);
    EXPECT_TRUE(table.GetEntry(1).genericWrite);
    EXPECT_TRUE(table.GetEntry(1).propertyTemplate);
}

} // namespace
