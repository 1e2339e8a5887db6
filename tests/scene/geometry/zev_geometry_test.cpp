/*
 * Tests how a geometry holds its deformers, pivot, weighted maps and shape names, and what becomes
 * of them on copy, clone and destruction. MeshWithSkinAndBlendShape supplies the usual source mesh
 * and remembers its two deformers, so that later checks can tell an original from its clone by
 * address. LiveObjectsNamed asks the manager how many objects of a name exist, which shows whether
 * a deformer was destroyed or duplicated. The last tests follow the same deformers through the
 * clone set and the clone manager.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/processing/zev_clone_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

class GeometryDeformerTest : public GeometryTest {
protected:
    int LiveObjectsNamed(const char* name) const
    {
        int count = 0;
        // The comparison yields 0 or 1, which is added to the count; the match is exact and
        // case-sensitive.
        for (int i = 0; i < manager->GetObjectCount(); ++i)
            count += std::strcmp(manager->GetObject(i)->GetName(), name) == 0;
        return count;
    }

    ZevMesh* MeshWithSkinAndBlendShape()
    {
        ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
        skin = ZevSkin::Create(manager, "skin");
        blendShape = ZevBlendShape::Create(manager, "blend");
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // function that returns a mesh.
        EXPECT_EQ(mesh->AddDeformer(skin), 0);
        EXPECT_EQ(mesh->AddDeformer(blendShape), 1);
        return mesh;
    }

    // Null until MeshWithSkinAndBlendShape runs; a second call would replace the pointers, not the
    // objects.
    ZevSkin* skin = nullptr;
    ZevBlendShape* blendShape = nullptr;
};

TEST_F(GeometryDeformerTest, DeformerTypesAndCreation)
{
    ZevDeformer* deformer = ZevDeformer::Create(manager, "d");
    ASSERT_NE(deformer, nullptr);
    EXPECT_EQ(deformer->GetDeformerType(), 0);
    EXPECT_FALSE(deformer->GetMultiLayer());
    EXPECT_EQ(ZevSubDeformer::Create(manager, "s")->GetSubDeformerType(), 0);
    EXPECT_EQ(ZevCluster::Create(manager, "c")->GetSubDeformerType(), 1);
    EXPECT_EQ(ZevBlendShapeChannel::Create(manager, "c")->GetSubDeformerType(), 2);
    EXPECT_EQ(ZevVertexCacheDeformer::Create(manager, "v")->GetDeformerType(), 3);
    // The cast picks the overload that takes an object; a bare nullptr would not say which one is
    // meant.
    EXPECT_EQ(ZevDeformer::Create(static_cast<ZevObject*>(nullptr), "none"), nullptr);

    // This local hides the fixture's member of the same name.
    ZevSkin* skin = ZevSkin::Create(manager, "skin");
    skin->SetMultiLayer(true);
    ZevObject* clone = skin->Clone(1);
    ASSERT_NE(clone, nullptr);
    // The clone starts with the flag off although the source has it on.
    EXPECT_FALSE(static_cast<ZevSkin*>(clone)->GetMultiLayer());
}

TEST_F(GeometryDeformerTest, DeformersByIndexAndType)
{
    ZevMesh* mesh = MeshWithSkinAndBlendShape();
    EXPECT_EQ(mesh->AddDeformer(nullptr), -1);
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    // The argument is a deformer type: 2 is the blend shape and 3 the vertex cache, as the test
    // above shows with 3.
    EXPECT_EQ(mesh->GetDeformerCount(2), 1);
    EXPECT_EQ(mesh->GetDeformerCount(3), 0);

    ZevStatus status;
    // With a type given, the index counts within that type: the blend shape is number 0 of type 2,
    // though it is deformer 1 overall.
    EXPECT_EQ(mesh->GetDeformer(0, 2, &status), blendShape);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(mesh->GetDeformer(1, 2, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorText(), "Cannot retrieve deformer");
    // Type 0 matches any deformer, so here index 1 is the overall position.
    EXPECT_EQ(mesh->GetDeformer(1, 0, &status), blendShape);
    // The overload without a type reports code 4 for an index past the end, where the typed one
    // above reports 1.
    EXPECT_EQ(mesh->GetDeformer(2, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 4);

    EXPECT_EQ(mesh->RemoveDeformer(5, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 4);
    EXPECT_EQ(mesh->RemoveDeformer(0, &status), skin);
    EXPECT_EQ(status.GetCode(), 0);
    // Removing returns the deformer and closes the gap: the blend shape moves from index 1 to 0.
    EXPECT_EQ(mesh->GetDeformer(0), blendShape);
}

TEST_F(GeometryDeformerTest, PivotIsAllocatedOnlyWhenNeeded)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevMesh* other = ZevMesh::Create(manager, "other");
    ZevAffineMatrix pivot;
    // Without a pivot the identity is written into the matrix passed in.
    EXPECT_TRUE(mesh->GetPivot(pivot).IsIdentity(0.0));
    // Neither mesh has a pivot, so copying must not allocate one just to store the identity.
    mesh->CopyPivot(*other);
    EXPECT_FALSE(mesh->HasPivot());

    other->SetPivot(ZevAffineMatrix(ZevVector4(1, 2, 3), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1)));
    mesh->CopyPivot(*other);
    ASSERT_TRUE(mesh->HasPivot());
    // The translation is in row 3, so [3][1] is the y value of (1, 2, 3).
    EXPECT_EQ(mesh->GetPivot()[3][1], 2.0);

    // A geometry with a pivot takes the identity from one without.
    ZevMesh* plain = ZevMesh::Create(manager, "plain");
    mesh->CopyPivot(*plain);
    EXPECT_TRUE(mesh->HasPivot());
    EXPECT_TRUE(mesh->GetPivot().IsIdentity(0.0));
}

TEST_F(GeometryDeformerTest, CopyReplacesDeformersWithClones)
{
    ZevMesh* source = MeshWithSkinAndBlendShape();
    ZevMesh* target = ZevMesh::Create(manager, "target");
    ZevVertexCacheDeformer* own = ZevVertexCacheDeformer::Create(manager, "own");
    ZevBlendShape* shared = ZevBlendShape::Create(manager, "shared");
    target->AddDeformer(own);
    target->AddDeformer(shared);
    ZevMesh* sharer = ZevMesh::Create(manager, "sharer");
    // Now "shared" hangs on two meshes and "own" on one, and Copy has to treat them differently
    // when it clears the target.
    sharer->AddDeformer(shared);

    target->Copy(*source);
    ASSERT_EQ(target->GetDeformerCount(), 2);
    EXPECT_NE(target->GetDeformer(0), skin);
    EXPECT_EQ(target->GetDeformer(0)->GetDeformerType(), 1);
    EXPECT_EQ(target->GetDeformer(1)->GetDeformerType(), 2);
    // The unshared deformer is gone, the shared one lives on with the other geometry.
    EXPECT_EQ(LiveObjectsNamed("own"), 0);
    EXPECT_EQ(LiveObjectsNamed("shared"), 1);
    // The source's skin and its clone, which keeps the name.
    EXPECT_EQ(LiveObjectsNamed("skin"), 2);
    EXPECT_EQ(sharer->GetDeformer(0), shared);
    EXPECT_EQ(source->GetDeformer(0), skin);
}

TEST_F(GeometryDeformerTest, CloneBringsDeformersOnce)
{
    ZevMesh* source = MeshWithSkinAndBlendShape();
    source->SetPivot(ZevAffineMatrix(ZevVector4(0, 0, 5), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1)));
    source->InitControlPoints(2);
    ZevObject* clone = source->Clone(0);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->GetClassId().Is(ZevMesh::ClassId));
    auto* mesh = static_cast<ZevMesh*>(clone);
    // Two and not four: the deformers must not be brought over by more than one step of the clone.
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_NE(mesh->GetDeformer(0), skin);
    EXPECT_EQ(mesh->GetControlPointsCount(), 2);
    EXPECT_EQ(mesh->GetPivot()[3][2], 5.0);
    // The flag must not be left set on a finished clone.
    EXPECT_FALSE(mesh->GetObjectFlags(ZevObject::eZevObjectGeometryFlag));
    EXPECT_STREQ(mesh->GetName(), "mesh");
}

TEST_F(GeometryDeformerTest, WeightedMapsBySide)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    EXPECT_EQ(mesh->GetSourceGeometryWeightedMap(), nullptr);
    ZevGeometryWeightedMap* map = ZevGeometryWeightedMap::Create(manager, "map");
    // Direction decides the role: a map connected as a source is the mesh's source map, one
    // connected as a destination is counted among the destination maps.
    mesh->GetRootProperty().ConnectSrcObject(map);
    EXPECT_EQ(mesh->GetSourceGeometryWeightedMap(), map);
    ZevGeometryWeightedMap* out = ZevGeometryWeightedMap::Create(manager, "out");
    mesh->GetRootProperty().ConnectDstObject(out);
    EXPECT_EQ(mesh->GetDestinationGeometryWeightedMapCount(), 1);
    EXPECT_EQ(mesh->GetDestinationGeometryWeightedMap(0), out);
    EXPECT_EQ(mesh->GetDestinationGeometryWeightedMap(1), nullptr);
}

TEST_F(GeometryDeformerTest, ShapeNamesLeftInTheListsAreFreed)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    // The string is built in memory from ZevMalloc because the mesh takes it over through the list
    // and frees it; the test must not delete it.
    void* memory = ZevMalloc(sizeof(ZevString));
    ZevString* name = new (memory) ZevString("Shape 01");
    mesh->GetShapeNames(0).Add(name);
    // The leak check of the fixture sees the name go with the mesh.
}

TEST_F(GeometryDeformerTest, CloneRecordsDeformerPairsInTheCloneSet)
{
    ZevMesh* source = MeshWithSkinAndBlendShape();
    ZevCloneManager::CloneSet set;
    ZevObject* clone = source->Clone(0, nullptr, &set);
    ASSERT_NE(clone, nullptr);
    auto* mesh = static_cast<ZevMesh*>(clone);
    // One entry per deformer and none for the mesh itself.
    ASSERT_EQ(set.size(), 2u);
    // Keyed by the source object. at() throws when the key is absent, so a missing pair fails the
    // test and does not add an empty entry.
    const ZevCloneManager::CloneSetElement& element = set.at(skin);
    EXPECT_EQ(element.mSrcPolicy, 2);
    EXPECT_EQ(element.mExternalDstPolicy, 1);
    EXPECT_EQ(element.mType, 0);
    EXPECT_EQ(element.mObjectClone, mesh->GetDeformer(0));
    EXPECT_EQ(set.at(blendShape).mObjectClone, mesh->GetDeformer(1));
}

TEST_F(GeometryDeformerTest, SceneCloneManagerClonesAGeometryWithItsDeformers)
{
    ZevMesh* source = MeshWithSkinAndBlendShape();
    source->InitControlPoints(3);
    ZevObject* clone = ZevCloneManager::CloneObject(source);
    ASSERT_NE(clone, nullptr);
    // Makes sure a new object came back, as the counts below would also hold for the source
    // itself.
    ASSERT_NE(clone, source);
    auto* mesh = static_cast<ZevMesh*>(clone);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_EQ(mesh->GetDeformerCount(ZevDeformer::eSkin), 1);
    EXPECT_EQ(source->GetDeformerCount(), 2);
}
