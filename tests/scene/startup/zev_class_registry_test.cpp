// Finding the built-in classes by name and by ZEV type, walking them in name
// order, and registering and unregistering classes at run time.

#include "manager_test_support.h"

#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_selection.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <cstring>
#include <string>
#include <vector>

using ClassRegistryTest = ManagerTest;

TEST_F(ClassRegistryTest, FindsClassesByZevTypeAndSubtype)
{
    struct Case {
        const char* type;
        const char* subType;
        // Points at the static id, which is read only when the case is compared.
        const ZevClassId* expected; // null: not found
    };
    // An empty and a null subtype both find a type's general class. Matching is exact in case and
    // spaces, so "Mesh " fails. "Light" is not found because it is a subtype of NodeAttribute, not
    // a type.
    const Case cases[] = {
        {"Material", "", &ZevSurfaceMaterial::ClassId},
        {"Geometry", "Mesh", &ZevMesh::ClassId},
        {"Model", nullptr, &ZevNode::ClassId},
        {"Geometry", "", &ZevGeometryBase::ClassId},
        {"AnimationCurve", "", &ZevAnimCurve::ClassId},
        {"Deformer", "Skin", &ZevSkin::ClassId},
        {"Deformer", "", &ZevDeformer::ClassId},
        {"Pose", "CharacterPose", &ZevCharacterPose::ClassId},
        {"Pose", nullptr, &ZevPose::ClassId},
        {"Collection", "SelectionSet", &ZevSelectionSet::ClassId},
        {"Constraint", "Parent-Child", &ZevConstraintParent::ClassId},
        {"NodeAttribute", "LodGroup", &ZevLODGroup::ClassId},
        {"Video", "Clip", &ZevVideo::ClassId},
        {"geometry", "Mesh", nullptr},
        {"Geometry", "mesh", nullptr},
        {"Geometry", "Mesh ", nullptr},
        {"Light", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so null names are replaced before
        // joining.
        SCOPED_TRACE(std::string(c.type ? c.type : "(null)") + "/" + (c.subType ? c.subType : "(null)"));
        const ZevClassId found = manager->FindClassByZevType(c.type, c.subType);
        if (c.expected) {
            // If the static id were null, a failed lookup would equal it and the case would pass
            // without finding anything.
            ASSERT_FALSE(c.expected->IsNull());
            EXPECT_EQ(found, *c.expected) << found.GetName();
        } else {
            EXPECT_TRUE(found.IsNull()) << found.GetName();
        }
    }
}

TEST_F(ClassRegistryTest, FindsClassesByExactName)
{
    const ZevClassId mesh = ZevManager::FindClass("ZevMesh");
    ASSERT_EQ(mesh, ZevMesh::ClassId);
    std::vector<std::string> chain;
    // Starts at the parent, so the mesh itself is not in the chain, and ends at the null id above
    // ZevObject. A class put in between changes this list.
    for (ZevClassId id = mesh.GetParent(); !id.IsNull(); id = id.GetParent())
        chain.push_back(id.GetName());
    EXPECT_EQ(chain, (std::vector<std::string>{"ZevGeometry", "ZevGeometryBase", "ZevLayerContainer",
                                               "ZevNodeAttribute", "ZevObject"}));

    // Wrong case, a trailing space, an empty name and null all give the null id, so callers can
    // test the result with IsNull.
    EXPECT_TRUE(ZevManager::FindClass("zevmesh").IsNull());
    EXPECT_TRUE(ZevManager::FindClass("ZevMesh ").IsNull());
    EXPECT_TRUE(ZevManager::FindClass("").IsNull());
    EXPECT_TRUE(ZevManager::FindClass(nullptr).IsNull());
    EXPECT_EQ(ZevManager::FindClass("ZevIOSettings"), ZevIOSettings::ClassId);
}

TEST_F(ClassRegistryTest, IOSettingsAreMadeWithTheRegisteredDataTypes)
{
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetClassId(), ZevIOSettings::ClassId);
    // A new object is appended, so it is the last in the manager's list.
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), settings);
    const ZevProperty scale = settings->GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsScale");
    ASSERT_TRUE(scale.IsValid());
    // The property must use the data type registered under the name "Number", which exists only if
    // the types were set up before the settings were made.
    EXPECT_EQ(scale.GetPropertyDataType(), ZevManager::GetDataTypeFromName("Number"));
    // The second argument is the fallback. It is 0.0 here so that a property that was not found
    // cannot pass for the expected 1.0.
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Import|AdvOptGrp|UnitsGrp|UnitsScale", 0.0), 1.0);
}

TEST_F(ClassRegistryTest, ObjectTypePrefixesComeFromTheClassOrItsParents)
{
    // The prefix is not built from the ZEV type: ZevAnimCurve is found as "AnimationCurve" but its
    // prefix is "AnimCurve::". For ZevIOSettings the result is an empty string, not null.
    const struct {
        const ZevClassId* id;
        const char* prefix;
    } cases[] = {
        {&ZevNode::ClassId, "Model::"},
        {&ZevSkin::ClassId, "Deformer::"},
        {&ZevCharacterPose::ClassId, "Pose::"},
        {&ZevAnimEvalClassic::ClassId, "AnimEvaluator::"},
        {&ZevLibrary::ClassId, "Document::"},
        {&ZevMesh::ClassId, "Geometry::"},
        {&ZevAnimCurve::ClassId, "AnimCurve::"},
        {&ZevIOSettings::ClassId, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.id->GetObjectTypePrefix(), c.prefix) << c.id->GetName();
}

TEST_F(ClassRegistryTest, KeyframeCurvesAreCreatedUnderTheCurveClass)
{
    // The registry has a separate record under the keyframe curve's name, yet the class's static
    // id is that of ZevAnimCurve. Looking up by name and using the static id therefore give
    // different classes.
    const ZevClassId keyframeRecord = ZevManager::FindClass("ZevAnimCurveKFCurve");
    ASSERT_FALSE(keyframeRecord.IsNull());
    EXPECT_NE(keyframeRecord, ZevAnimCurve::ClassId);
    EXPECT_EQ(ZevAnimCurveKFCurve::ClassId, ZevAnimCurve::ClassId);

    ZevAnimCurveKFCurve* keyframes = ZevAnimCurveKFCurve::Create(manager, "kf");
    ZevAnimCurve* curve = ZevAnimCurve::Create(manager, "curve");
    ASSERT_NE(keyframes, nullptr);
    ASSERT_NE(curve, nullptr);
    for (ZevObject* object : {static_cast<ZevObject*>(keyframes), static_cast<ZevObject*>(curve)}) {
        EXPECT_EQ(object->GetClassId(), ZevAnimCurve::ClassId);
        EXPECT_EQ(object->GetRuntimeClassId(), ZevAnimCurve::ClassId);
        // Holds for the second object too: asking for a plain ZevAnimCurve also produces a
        // keyframe curve, so code may rely on the cast.
        EXPECT_NE(dynamic_cast<ZevAnimCurveKFCurve*>(object), nullptr);
        EXPECT_STREQ(object->GetNameSpacePrefix(), "AnimCurve::");
    }
}

TEST_F(ClassRegistryTest, ClassesWithoutAllocatorCannotBeCreated)
{
    // Counted before the attempts, so that a refused creation which still left an object or
    // document in the manager would show.
    const int objects = manager->GetObjectCount();
    const int documents = manager->GetDocumentCount();
    EXPECT_EQ(ZevMediaClip::Create(manager, "clip"), nullptr);
    EXPECT_EQ(ZevAnimCurveBase::Create(manager, "base"), nullptr);
    EXPECT_EQ(ZevAnimEvaluator::Create(manager, "evaluator"), nullptr);
    EXPECT_EQ(ZevBindingTableBase::Create(manager, "table"), nullptr);
    // The null class id is refused in the same way as a registered class that has no allocator.
    EXPECT_EQ(manager->CreateNewObjectFromClassId(ZevClassId(), "unknown"), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    EXPECT_EQ(manager->GetDocumentCount(), documents);
}

TEST_F(ClassRegistryTest, WalksEveryClassOnceInByteOrderOfNames)
{
    std::vector<std::string> names;
    // The null id stands for the place before the first class, so the walk starts with it.
    ZevClassId id = ZevManager::NextClass(ZevClassId());
    // The limit lets at most 98 names in. A walk that never ended would then fail the size check
    // below instead of hanging the test.
    for (; !id.IsNull() && names.size() <= 97; id = ZevManager::NextClass(id))
        names.push_back(id.GetName());
    ASSERT_EQ(names.size(), 97u);
    // Strictly less, so this rules out a name met twice as well as a wrong order.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(std::strcmp(names[i - 1].c_str(), names[i].c_str()), 0) << names[i - 1] << " / " << names[i];
    // A name sorts before longer names that begin with it, and B comes before K, which gives these
    // first three.
    EXPECT_EQ(names.front(), "ZevAnimCurve");
    EXPECT_EQ(names[1], "ZevAnimCurveBase");
    EXPECT_EQ(names[2], "ZevAnimCurveKFCurve");
    EXPECT_TRUE(id.IsNull()) << "the walk did not end after the last name";

    // This record was never handed to the registry, so it has no place in the order and no
    // successor. The registry does not own it either, hence the Destroy by hand.
    ZevClassId unlisted("NotRegistered", ZevClassId(), nullptr);
    EXPECT_TRUE(ZevManager::NextClass(unlisted).IsNull());
    unlisted.Destroy();
}

TEST_F(ClassRegistryTest, RunTimeClassUnderATakenNameNeitherShadowsNorRemovesTheFirst)
{
    const ZevClassId runtime =
        ZevManager::RegisterRuntimeClass("ZevNode", ZevObject::ClassId, &ZevAllocateObject<ZevObject>, "Model");
    // Registering under a taken name still gives a valid id of its own, so the caller is not told
    // that lookups by name and by type go on finding the first class.
    ASSERT_FALSE(runtime.IsNull());
    EXPECT_NE(runtime, ZevNode::ClassId);
    EXPECT_EQ(ZevManager::FindClass("ZevNode"), ZevNode::ClassId);
    EXPECT_EQ(manager->FindClassByZevType("Model"), ZevNode::ClassId);
    // The count covers names, so the extra record does not raise it.
    EXPECT_EQ(ZevManager::GetClassCount(), 97);

    // Removal goes by record, not by name. Going by name would take the built-in ZevNode away with
    // it.
    manager->UnregisterClass(runtime);
    EXPECT_EQ(ZevManager::FindClass("ZevNode"), ZevNode::ClassId);
    EXPECT_EQ(manager->FindClassByZevType("Model"), ZevNode::ClassId);
    EXPECT_NE(ZevNode::Create(manager, "node"), nullptr);
}

TEST_F(ClassRegistryTest, UnregisteringAClassKeepsAnotherClassOnTheSameZevType)
{
    // The name is new but the type is already taken, so the class is found by name and counted,
    // while "Material" still leads to the built-in class.
    const ZevClassId custom = ZevManager::RegisterRuntimeClass(
        "MyMaterial", ZevSurfaceMaterial::ClassId, &ZevAllocateObject<ZevSurfaceMaterial>, "Material", nullptr);
    EXPECT_EQ(ZevManager::FindClass("MyMaterial"), custom);
    EXPECT_EQ(manager->FindClassByZevType("Material", ""), ZevSurfaceMaterial::ClassId);
    EXPECT_EQ(ZevManager::GetClassCount(), 98);

    manager->UnregisterClass(custom);
    EXPECT_TRUE(ZevManager::FindClass("MyMaterial").IsNull());
    // Dropping the custom class must not clear the type it asked for but never held.
    EXPECT_EQ(manager->FindClassByZevType("Material", ""), ZevSurfaceMaterial::ClassId);
    EXPECT_EQ(ZevManager::GetClassCount(), 97);
}

TEST_F(ClassRegistryTest, RunTimeClassWithItsOwnTypeIsFoundAndRemovedWithItsObjects)
{
    const ZevClassId custom = ZevManager::RegisterRuntimeClass("MyThing", ZevObject::ClassId,
                                                               &ZevAllocateObject<ZevObject>, "MyType", "Sub");
    EXPECT_EQ(manager->FindClassByZevType("MyType", "Sub"), custom);
    // Only the class's own object may go with it; the node made below is there to show that others
    // stay.
    ZevObject* thing = manager->CreateNewObjectFromClassId(custom, "thing");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->GetRuntimeClassId(), custom);
    ZevNode* bystander = ZevNode::Create(manager, "bystander");
    ASSERT_EQ(manager->GetObjectCount(), 2);

    // The object thing is destroyed by this call, so its pointer must not be used afterwards.
    manager->UnregisterClass(custom);
    EXPECT_TRUE(manager->FindClassByZevType("MyType", "Sub").IsNull());
    ASSERT_EQ(manager->GetObjectCount(), 1);
    EXPECT_EQ(manager->GetObject(0), bystander);
}

TEST_F(ClassRegistryTest, UnregisteringABuiltInClassDestroysItsObjectsAndSubclassObjects)
{
    ZevCamera* camera = ZevCamera::Create(manager, "camera");
    ZevCameraStereo* stereo = ZevCameraStereo::Create(manager, "stereo");
    ZevLight* light = ZevLight::Create(manager, "light");
    ZevNode* node = ZevNode::Create(manager, "node");
    ASSERT_TRUE(camera && stereo && light && node);
    // Connected so that destroying the camera also has to undo the link; the last check of this
    // test counts what is left.
    node->GetRootProperty().ConnectSrcObject(camera);

    manager->UnregisterClass(ZevCamera::ClassId);
    EXPECT_TRUE(ZevCamera::ClassId.IsNull()) << "the static id still points at the destroyed record";
    EXPECT_TRUE(ZevManager::FindClass("ZevCamera").IsNull());
    EXPECT_TRUE(manager->FindClassByZevType("NodeAttribute", "Camera").IsNull());
    // The subclass goes first: its record named the camera's as parent.
    EXPECT_TRUE(ZevCameraStereo::ClassId.IsNull());
    EXPECT_TRUE(ZevManager::FindClass("ZevCameraStereo").IsNull());
    // The light shares the type NodeAttribute with the camera. Removing one subtype must leave the
    // others of that type alone.
    EXPECT_EQ(manager->FindClassByZevType("NodeAttribute", "Light"), ZevLight::ClassId);
    // 97 less the camera and the stereo camera.
    EXPECT_EQ(ZevManager::GetClassCount(), 95);
    ASSERT_EQ(manager->GetObjectCount(), 2);
    // The objects that remain keep their order and close up to positions 0 and 1.
    EXPECT_EQ(manager->GetObject(0), light);
    EXPECT_EQ(manager->GetObject(1), node);
    EXPECT_EQ(node->GetRootProperty().GetSrcObjectCount(), 0);
}

TEST_F(ClassRegistryTest, UnregisteringAClassTakesItsRegisteredSubclassesWithIt)
{
    // The tree is MyBase, below it MyDerived, below that MyLeaf, with MySibling outside it. MyLeaf
    // is reached only through MyDerived, so removing direct subclasses alone would not be enough.
    const ZevClassId base =
        ZevManager::RegisterRuntimeClass("MyBase", ZevObject::ClassId, &ZevAllocateObject<ZevObject>, "MyBase");
    const ZevClassId derived =
        ZevManager::RegisterRuntimeClass("MyDerived", base, &ZevAllocateObject<ZevObject>, "MyDerived");
    const ZevClassId leaf = ZevManager::RegisterRuntimeClass("MyLeaf", derived, &ZevAllocateObject<ZevObject>);
    const ZevClassId sibling =
        ZevManager::RegisterRuntimeClass("MySibling", ZevObject::ClassId, &ZevAllocateObject<ZevObject>);
    // A second record under a taken name is owned by the registry all the same.
    const ZevClassId shadow = ZevManager::RegisterRuntimeClass("MyLeaf", base, &ZevAllocateObject<ZevObject>);
    // 97 plus four new names. The fifth record shares the name MyLeaf and is not counted.
    ASSERT_EQ(ZevManager::GetClassCount(), 101);
    ASSERT_NE(manager->CreateNewObjectFromClassId(leaf, "leaf"), nullptr);
    ASSERT_NE(manager->CreateNewObjectFromClassId(sibling, "sibling"), nullptr);
    // The shadow record cannot be found by name but still makes objects through its id, so its
    // objects have to be removed too.
    ASSERT_NE(manager->CreateNewObjectFromClassId(shadow, "shadow"), nullptr);

    manager->UnregisterClass(base);
    for (const char* name : {"MyBase", "MyDerived", "MyLeaf"})
        EXPECT_TRUE(ZevManager::FindClass(name).IsNull()) << name;
    EXPECT_TRUE(manager->FindClassByZevType("MyDerived").IsNull());
    ASSERT_EQ(ZevManager::FindClass("MySibling"), sibling);
    EXPECT_TRUE(sibling.Is(ZevObject::ClassId));
    // 101 less the three names of the removed tree; the shadow record never added to the count.
    EXPECT_EQ(ZevManager::GetClassCount(), 98);
    // The objects of both MyLeaf records are gone, although just one of the two could be found by
    // name.
    ASSERT_EQ(manager->GetObjectCount(), 1);
    EXPECT_EQ(manager->GetObject(0)->GetRuntimeClassId(), sibling);
    // Every remaining record still leads up to the object class.
    for (ZevClassId id = ZevManager::NextClass(ZevClassId()); !id.IsNull(); id = ZevManager::NextClass(id))
        EXPECT_TRUE(id.Is(ZevObject::ClassId)) << id.GetName();
}

TEST_F(ClassRegistryTest, ClassRecordsHandedInAreRegisteredByNameOnly)
{
    // A null id is refused with false and adds nothing.
    EXPECT_FALSE(ZevManager::RegisterClassRecord(ZevClassId()));
    const ZevClassId record("Extra", ZevObject::ClassId, &ZevAllocateObject<ZevObject>, "ExtraType");
    EXPECT_TRUE(ZevManager::RegisterClassRecord(record));
    EXPECT_EQ(ZevManager::FindClass("Extra"), record);
    // The record carries a type name, but handing it in this way does not enter it for lookups by
    // type. RegisterRuntimeClass does both.
    EXPECT_TRUE(manager->FindClassByZevType("ExtraType").IsNull());
    EXPECT_EQ(ZevManager::GetClassCount(), 98);
    // The registry destroys it with the others when the manager goes.
}

namespace {

// Kept outside the function because an allocator is a plain function pointer with no room for user
// data.
int gReplacementCalls = 0;

// Counts the call and passes it on to the standard allocator, so the result is a real ZevNull and
// Create can return it as one.
ZevObject* CountingAllocator(ZevManager& manager, const char* name, const ZevObject* cloneSource)
{
    ++gReplacementCalls;
    return ZevAllocateObject<ZevNull>(manager, name, cloneSource);
}

} // namespace

TEST_F(ClassRegistryTest, ReplacedAllocatorMakesTheObjectsFromThenOn)
{
    // The counter is global and would carry its value into a repeated run of the test.
    gReplacementCalls = 0;
    ZevNull* before = ZevNull::Create(manager, "before");
    EXPECT_EQ(ZevManager::ReplaceAllocator(ZevNull::ClassId, &CountingAllocator), ZevNull::ClassId);
    ZevNull* after = ZevNull::Create(manager, "after");
    ASSERT_TRUE(before && after);
    // One call, for "after". The object made before the exchange came from the former allocator
    // and is left as it was.
    EXPECT_EQ(gReplacementCalls, 1);
}
