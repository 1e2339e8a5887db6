// The manager's factory, its object and document lists, removal batches,
// Clear, references and the choice of sources destroyed with an object.

#include "manager_test_support.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene_reference.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <string>
#include <vector>

namespace {

// Returns a copy, so a list taken before Clear can be compared with the one after it.
std::vector<ZevObject*> DocumentList(const ZevManager& manager)
{
    std::vector<ZevObject*> list;
    for (int i = 0; i < manager.GetDocumentCount(); ++i)
        list.push_back(manager.GetDocument(i));
    return list;
}

// Counts its destructions, so a test sees the manager destroy what it made.
class Tracked : public ZevRegisteredClass<Tracked, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~Tracked() override { ++sDestroyed; }
    // Static, so the count carries over between tests and has to be set to zero before use.
    static inline int sDestroyed = 0;
};

} // namespace

using ManagerObjectsTest = ManagerTest;

TEST_F(ManagerObjectsTest, BothCreationFunctionsListTheObjectOnce)
{
    ZevNode* parent = ZevNode::Create(manager, "parent");
    ASSERT_NE(parent, nullptr);
    // Given an object instead of a manager, Create uses the parent's manager and also connects the
    // child as a source of the parent's root property.
    ZevNode* child = ZevNode::Create(parent, "child");
    ASSERT_NE(child, nullptr);
    // A document lists nothing besides itself (a scene makes its parts).
    ZevDocument* scene = ZevDocument::Create(manager, "scene");
    ASSERT_NE(scene, nullptr);

    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{parent, child}));
    // Three system libraries plus the new document make four, so the new one sits at index 3.
    EXPECT_EQ(manager->GetDocumentCount(), 4);
    EXPECT_EQ(manager->GetDocument(3), scene);
    EXPECT_TRUE(parent->GetRootProperty().IsConnectedSrcObject(child));
    EXPECT_EQ(parent->GetRootProperty().GetSrcObjectCount(), 1);
    for (ZevObject* object : {static_cast<ZevObject*>(parent), static_cast<ZevObject*>(child)}) {
        EXPECT_EQ(object->GetZevManager(), manager);
        EXPECT_EQ(object->GetRuntimeClassId(), ZevNode::ClassId);
        EXPECT_TRUE(object->GetObjectFlags(ZevObject::eZevObjectConstructed));
    }
    EXPECT_STREQ(child->GetName(), "child");
    // A null parent or manager gives null instead of an object. The casts pick which of the two
    // overloads is called.
    EXPECT_EQ(ZevNode::Create(static_cast<ZevObject*>(nullptr), "orphan"), nullptr);
    EXPECT_EQ(ZevNode::Create(static_cast<ZevManagerInterface*>(nullptr), "orphan"), nullptr);
}

TEST_F(ManagerObjectsTest, CloneSourceGivesItsRuntimeClass)
{
    // A second class on top of the same C++ type: it allocates a ZevNode but has its own name and
    // has ZevNode as its parent.
    const ZevClassId special = ZevManager::RegisterRuntimeClass("SpecialNode", ZevNode::ClassId,
                                                                &ZevAllocateObject<ZevNode>, "Model", "Special");
    ZevObject* original = manager->CreateNewObjectFromClassId(special, "original");
    ASSERT_NE(original, nullptr);
    // ZevNode is asked for, yet the last argument, the object to clone from, decides the runtime
    // class.
    ZevObject* clone = manager->CreateNewObjectFromClassId(ZevNode::ClassId, "clone", nullptr, original);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRuntimeClassId(), special);
    // The two ids differ on purpose: GetClassId reports the C++ class, GetRuntimeClassId the
    // registered one the object was made with.
    EXPECT_EQ(clone->GetClassId(), ZevNode::ClassId);
}

TEST_F(ManagerObjectsTest, ManagerDestroysEverythingItMade)
{
    Tracked::sDestroyed = 0;
    // Has to come before the first Tracked::Create, which needs a valid ClassId.
    Tracked::ClassId =
        ZevManager::RegisterRuntimeClass("Tracked", ZevObject::ClassId, &ZevAllocateObject<Tracked>, "Tracked");
    Tracked* first = Tracked::Create(manager, "first");
    ASSERT_NE(first, nullptr);
    for (const char* name : {"a", "b", "c"})
        ASSERT_NE(Tracked::Create(first, name), nullptr);
    ZevScene* scene = ZevScene::Create(manager, "scene");
    // Made under a scene instead of directly in the manager, so destruction through a document is
    // counted too.
    ASSERT_NE(Tracked::Create(scene, "in scene"), nullptr);

    manager->Destroy();
    // The fixture's pointer dangles after Destroy and is cleared so that nothing uses it again.
    manager = nullptr;
    // The static id would otherwise keep referring to a registration from this manager's lifetime.
    Tracked::ClassId = ZevClassId();
    // One "first", three children and one object in the scene make five. A smaller number means a
    // leak, a larger one a double destruction.
    EXPECT_EQ(Tracked::sDestroyed, 5);
    // The fixture checks that no toolkit block is left.
}

TEST_F(ManagerObjectsTest, ListedObjectsCanBeAddedAndRemovedByArray)
{
    ZevNode* a = ZevNode::Create(manager, "a");
    ZevNode* b = ZevNode::Create(manager, "b");
    ZevDocument* scene = ZevDocument::Create(manager, "scene");
    ZevArray<ZevObject*> taken;
    // The document sits between the two nodes, so both calls below must sort a mixed array into
    // the object list and the document list.
    for (ZevObject* object : {static_cast<ZevObject*>(a), static_cast<ZevObject*>(scene), static_cast<ZevObject*>(b)})
        taken.Add(object);

    // Takes the objects off the lists without destroying them; they are put back two checks later.
    manager->RemoveObjects(taken);
    EXPECT_EQ(manager->GetObjectCount(), 0);
    EXPECT_EQ(manager->GetDocumentCount(), 3);
    manager->AddObjects(taken);
    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{a, b}));
    // Added documents go to the end, so the scene is back at index 3, behind the libraries.
    EXPECT_EQ(manager->GetDocument(3), scene);
    EXPECT_EQ(manager->GetObject(2), nullptr);
}

TEST(ManagerBatchRemoval, RemainingObjectsKeepCreationOrder)
{
    ASSERT_EQ(ZevManager::GetManagerCount(), 0);
    // Must be in place before the manager and the nodes are allocated. With addresses falling as
    // objects are made, a removal that sorted by address and left the list that way would reverse
    // it and be noticed.
    DescendingHooks hooks;
    ZevManager* manager = ZevManager::Create();
    std::vector<ZevObject*> nodes;
    for (int i = 0; i < 6; ++i)
        nodes.push_back(ZevNode::Create(manager, ("n" + std::to_string(i)).c_str()));
    ZevDocument* first = ZevDocument::Create(manager, "first");
    ZevDocument* second = ZevDocument::Create(manager, "second");
    ZevDocument* third = ZevDocument::Create(manager, "third");
    // Later objects lie lower in memory: address order is the reverse.
    ASSERT_GT(nodes[0], nodes[5]);

    manager->BeginBatchRemove();
    // Destroyed out of creation order, so the result cannot depend on the order of the calls.
    // Nodes 0, 2 and 5 remain.
    for (int i : {4, 1, 3})
        nodes[i]->Destroy();
    second->Destroy();
    // Until the batch ends, the lists still have entries for destroyed objects, so only the counts
    // are read here, not the entries.
    EXPECT_EQ(manager->GetObjectCount(), 6) << "removal was not deferred";
    EXPECT_EQ(manager->GetDocumentCount(), 6);

    manager->EndBatchRemove();
    // Both lists are compacted in one step, and the survivors close up without changing places.
    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{nodes[0], nodes[2], nodes[5]}));
    std::vector<ZevObject*> documents = DocumentList(*manager);
    // Six documents less "second" leave five: the three libraries, "first" and "third".
    ASSERT_EQ(documents.size(), 5u);
    EXPECT_EQ(documents[0], manager->GetRootLibrary());
    EXPECT_EQ(documents[3], first);
    EXPECT_EQ(documents[4], third);
    EXPECT_EQ(manager->GetBatchDepth(), 0);
    manager->Destroy();
}

TEST_F(ManagerObjectsTest, EachBatchEndAppliesWhatIsPendingAndEndAtDepthZeroDoesNothing)
{
    ZevNode* a = ZevNode::Create(manager, "a");
    ZevNode* b = ZevNode::Create(manager, "b");
    ZevNode* c = ZevNode::Create(manager, "c");

    manager->BeginBatchRemove();
    manager->BeginBatchRemove();
    a->Destroy();
    // Ends only the inner batch, yet "a" leaves the list at once: pending removals do not wait for
    // the outermost end.
    manager->EndBatchRemove();
    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{b, c}));
    EXPECT_EQ(manager->GetBatchDepth(), 1);
    c->Destroy();
    // Still two, because the outer batch is open and "c" is only pending.
    EXPECT_EQ(manager->GetObjectCount(), 2);
    manager->EndBatchRemove();
    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{b}));
    // One call more than there were begins; the depth must stay at zero instead of going negative,
    // or later removals would be treated wrongly.
    manager->EndBatchRemove();
    EXPECT_EQ(manager->GetBatchDepth(), 0);
    manager->RemoveObject(b);
    EXPECT_EQ(manager->GetObjectCount(), 0) << "removal outside a batch is immediate";
    // RemoveObject only unlisted "b", so the manager no longer takes care of it and the test
    // destroys it itself.
    b->Destroy();
}

TEST_F(ManagerObjectsTest, BatchLeftOpenDoesNotDestroyPendingObjectsTwice)
{
    ZevNode* gone = ZevNode::Create(manager, "gone");
    ZevNode* kept = ZevNode::Create(manager, "kept");
    ASSERT_NE(kept, nullptr);
    manager->BeginBatchRemove();
    gone->Destroy();
    // Runs while "gone" is destroyed but still listed. Clear has to skip it, destroy "kept" and
    // leave both lists without pending entries.
    manager->Clear();
    EXPECT_EQ(manager->GetObjectCount(), 0);
    EXPECT_EQ(manager->GetDocumentCount(), 3);
    // Clear empties the lists but does not close the batch; the caller's depth of one is
    // unchanged.
    EXPECT_EQ(manager->GetBatchDepth(), 1);
    // Leaves a fresh pending entry behind for the manager's own destruction to deal with.
    ZevNode::Create(manager, "made in the batch")->Destroy();
    // Destroying the manager with the batch still open must not visit the
    // pending object again.
}

TEST_F(ManagerObjectsTest, ClearKeepsTheManagersOwnObjectsInTheirOrder)
{
    ZevNode* node = ZevNode::Create(manager, "node");
    // The first call creates the evaluator, so it is listed between the node and the reference;
    // the survivors must keep that order.
    ZevObject* evaluator = manager->GetDefaultAnimationEvaluator();
    ZevSceneReference* reference = ZevSceneReference::Create(manager, "reference");
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode::Create(scene, "in scene");
    ASSERT_TRUE(node && evaluator && reference && scene);
    // Returns the index in the reference list and sets the system flag, which is what makes Clear
    // keep the reference.
    EXPECT_EQ(manager->AddReference(reference), 0);
    // Has four entries, the scene being the last; the check after Clear compares with the first
    // three only.
    const std::vector<ZevObject*> libraries = DocumentList(*manager);

    manager->Clear();
    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{evaluator, reference}));
    EXPECT_EQ(DocumentList(*manager),
              (std::vector<ZevObject*>{libraries[0], libraries[1], libraries[2]}));
    EXPECT_EQ(manager->GetDefaultAnimationEvaluator(), evaluator);
    EXPECT_EQ(manager->GetReference(0), reference);
}

TEST_F(ManagerObjectsTest, ClearLetsAKeptObjectGoWithTheSceneItBelongsTo)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    // Created under the scene, so it is one of the scene's sources and shares its fate.
    ZevSceneReference* reference = ZevSceneReference::Create(scene, "reference");
    ZevNode* node = ZevNode::Create(manager, "node");
    ASSERT_TRUE(scene && reference && node);
    manager->AddReference(reference);
    // Adding sets the system flag and removing leaves it set. The reference is therefore still an
    // object Clear would keep, though it is in no reference list.
    ASSERT_TRUE(manager->RemoveReference(reference));

    // A scene takes all its sources with it, the kept one too: it must
    // leave the list rather than come back as a dangling entry.
    manager->Clear();
    EXPECT_EQ(manager->GetObjectCount(), 0);
    EXPECT_EQ(manager->GetDocumentCount(), 3);
}

TEST_F(ManagerObjectsTest, ReferencesAreKeptObjectsInTheirOwnList)
{
    ZevSceneReference* first = ZevSceneReference::Create(manager, "first");
    ZevSceneReference* second = ZevSceneReference::Create(manager, "second");
    EXPECT_EQ(manager->AddReference(first), 0);
    EXPECT_EQ(manager->AddReference(second), 1);
    EXPECT_TRUE(first->GetObjectFlags(ZevManager::kSystemObjectFlag));

    EXPECT_TRUE(manager->RemoveReference(first));
    // Already off the list, so the second attempt reports false.
    EXPECT_FALSE(manager->RemoveReference(first));
    EXPECT_TRUE(first->GetObjectFlags(ZevManager::kSystemObjectFlag)) << "removal changed the flag";
    ASSERT_EQ(manager->GetReferenceCount(), 1);
    EXPECT_EQ(manager->GetReference(0), second);

    // The reverse of RemoveReference: the flag goes, the list entry stays.
    EXPECT_TRUE(manager->ClearReferenceFlag(second));
    EXPECT_FALSE(second->GetObjectFlags(ZevManager::kSystemObjectFlag));
    EXPECT_EQ(manager->GetReferenceCount(), 1);
    EXPECT_FALSE(manager->ClearReferenceFlag(nullptr));
}

TEST_F(ManagerObjectsTest, DefaultEvaluatorIsMadeOnceAndKept)
{
    ZevObject* evaluator = manager->GetDefaultAnimationEvaluator();
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->GetClassId(), ZevAnimEvalClassic::ClassId);
    EXPECT_STREQ(evaluator->GetName(), "ZidAdeDefaultEvaluator");
    EXPECT_TRUE(evaluator->GetObjectFlags(ZevManager::kSystemObjectFlag));
    EXPECT_EQ(manager->GetDefaultEvaluator(), evaluator);
    // Two getters were called, but only one evaluator is listed: the second returned the existing
    // object.
    EXPECT_EQ(ManagerObjectList(*manager), (std::vector<ZevObject*>{evaluator}));
}

TEST_F(ManagerObjectsTest, ChoosesWhichSourcesGoWithTheObject)
{
    ZevNode* node = ZevNode::Create(manager, "node");
    ZevNode* otherNode = ZevNode::Create(manager, "other node");
    ZevNull* attribute = ZevNull::Create(manager, "attribute");
    ZevConstraintAim* constraint = ZevConstraintAim::Create(manager, "constraint");
    ZevSkin* skin = ZevSkin::Create(manager, "skin");
    ZevCluster* cluster = ZevCluster::Create(manager, "cluster");
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevGeometryWeightedMap* weights = ZevGeometryWeightedMap::Create(manager, "weights");
    ZevFileTexture* texture = ZevFileTexture::Create(manager, "texture");
    ZevScene* scene = ZevScene::Create(manager, "scene");
    // The only connection made before the table runs. The other sources are unconnected, so their
    // rows test the choice by type alone.
    node->GetRootProperty().ConnectSrcObject(attribute);

    struct Case {
        const char* what;
        ZevObject* object;
        ZevObject* source;
        // Turns a refusal into consent for a source the object has no special claim on: the
        // texture of a node goes from false to true.
        bool recursive;
        bool expected;
    };
    // In these cases the attribute has a single node as its user. The last two rows show that a
    // null source or object gives false even when recursive is set.
    const Case onlyUser[] = {
        {"attribute of one node", node, attribute, false, true},
        {"constraint of a node", node, constraint, false, true},
        {"deformer of a node", node, skin, false, true},
        {"other source of a node", node, texture, false, false},
        {"other source of a node, recursive", node, texture, true, true},
        {"anything of a scene", scene, texture, false, true},
        {"deformer of a geometry", mesh, skin, false, true},
        {"weighted map of a geometry", mesh, weights, false, true},
        {"other source of a geometry", mesh, texture, false, false},
        {"cluster of a skin", skin, cluster, false, true},
        {"other source of a skin", skin, texture, false, false},
        {"source of a plain object", texture, node, false, false},
        {"source of a plain object, recursive", texture, node, true, true},
        {"no source", node, nullptr, true, false},
        {"no object", nullptr, node, true, false},
    };
    for (const Case& c : onlyUser)
        EXPECT_EQ(manager->ShouldDestroySource(c.object, c.source, c.recursive), c.expected) << c.what;

    // The attribute now has two nodes as users. Destroying one must not take it from the other,
    // and unlike the texture above, the recursive flag does not override this.
    otherNode->GetRootProperty().ConnectSrcObject(attribute);
    EXPECT_FALSE(manager->ShouldDestroySource(node, attribute, false)) << "attribute shared by two nodes";
    EXPECT_FALSE(manager->ShouldDestroySource(node, attribute, true)) << "attribute shared by two nodes";
}
