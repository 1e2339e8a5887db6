/*
 * Tests how a geometry stores and resizes its control points, and how its layers hold elements
 * such as normals, tangents and UV sets. MeshWithPoints supplies points whose values follow from
 * their index, so a kept point can be told from a zeroed one. Sizes and values are checked after
 * growing, shrinking and overwriting, followed by lookup through layers, the bounding box and
 * copying. Binary content goes through a memory stream and through a temporary file, from which a
 * cleared mesh is loaded again.
 */
#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/scene/geometry/memory_stream.h"
#include "tests/scene/geometry/poisoned_alloc_hooks.h"

#include "scene/core/zev_temp_file_peripheral.h"
#include "scene/geometry/zev_geometry_base.h"

#include <gtest/gtest.h>

using LE = ZevLayerElement;

bool SameXYZ(const ZevDouble3& a, double x, double y, double z) { return a[0] == x && a[1] == y && a[2] == z; }

class GeometryBaseTest : public GeometryTest {
protected:
    // Point i is (i, -i, 2i, 1), so point 3 is (3, -3, 6, 1). The fourth component of 1 sets even
    // point 0 apart from the all-zero vector that stands for a zeroed or out-of-range point.
    ZevMesh* MeshWithPoints(int count)
    {
        ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
        mesh->InitControlPoints(count);
        for (int i = 0; i < count; ++i)
            mesh->SetControlPointAt(ZevVector4(i, -i, 2 * i, 1), i);
        return mesh;
    }
};

TEST_F(GeometryBaseTest, PropertiesAndTheirDefaults)
{
    ZevGeometryBase* base = ZevGeometryBase::Create(manager, "base");
    EXPECT_TRUE(base->PrimaryVisibility.Get());
    EXPECT_TRUE(base->CastShadow.Get());
    EXPECT_TRUE(base->ReceiveShadow.Get());
    EXPECT_TRUE(base->FindProperty("Casts Shadows").IsValid());
    EXPECT_TRUE(base->FindProperty("BBoxMax").IsValid());
    EXPECT_EQ(base->GetAttributeType(), 0);
}

TEST_F(GeometryBaseTest, InitNormalsByPointOrByPolygonVertex)
{
    // The overwrite form sets the element up alike and only leaves the
    // values unset.
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "for overwrite" : "zeroed");
        ZevMesh* mesh = MeshWithPoints(8);
        auto initNormals = [&](int count) {
            if (overwrite)
                mesh->InitNormalsForOverwrite(count);
            else
                mesh->InitNormals(count);
        };
        // A count of 0 maps the normals by control point and sizes the array from the 8 points;
        // the later 24 gives mapping by polygon vertex with 24 entries.
        initNormals(0);
        ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->GetMappingMode(), LE::ByControlPoint);
        EXPECT_EQ(normals->GetReferenceMode(), LE::Direct);
        ASSERT_EQ(normals->GetDirectArray().GetCount(), 8);
        if (!overwrite) {
            EXPECT_EQ(normals->GetDirectArray().GetAt(7), ZevVector4(0, 0, 0, 0));
        }

        // The element is put in another state on purpose: the next init has to reuse it, return to
        // direct reference and drop the leftover index.
        normals->SetReferenceMode(LE::IndexToDirect);
        normals->GetIndexArray().Add(3);
        initNormals(24);
        EXPECT_EQ(mesh->GetLayer(0)->GetNormals(), normals);
        EXPECT_EQ(normals->GetMappingMode(), LE::ByPolygonVertex);
        EXPECT_EQ(normals->GetReferenceMode(), LE::Direct);
        EXPECT_EQ(normals->GetDirectArray().GetCount(), 24);
        EXPECT_EQ(normals->GetIndexArray().GetCount(), 0);

        ZevLayerElementArrayTemplate<ZevVector4>* direct = nullptr;
        EXPECT_TRUE(mesh->GetNormals(&direct));
        EXPECT_EQ(direct, &normals->GetDirectArray());
        // Starts non-null so that the check can see the pointer being cleared. A direct element
        // has no indices to hand out, and the call returns false.
        ZevLayerElementArrayTemplate<int>* indices = &normals->GetIndexArray();
        EXPECT_FALSE(mesh->GetNormalsIndices(&indices));
        EXPECT_EQ(indices, nullptr);
        EXPECT_FALSE(mesh->GetTangents(&direct, 0));
    }
}

TEST_F(GeometryBaseTest, TangentsOnANewLayerAndCopiedBinormals)
{
    ZevMesh* mesh = MeshWithPoints(4);
    // Layer 2 is asked for on a mesh without layers. One layer is appended, not three, so the
    // tangents end up on layer 0.
    mesh->InitTangents(0, 2, "tangents");
    ASSERT_EQ(mesh->GetLayerCount(), 1);
    ZevLayerElementTangent* tangents = mesh->GetLayer(0)->GetTangents();
    ASSERT_NE(tangents, nullptr);
    EXPECT_EQ(tangents->GetName(), "tangents");

    ZevMesh* source = MeshWithPoints(4);
    source->InitBinormals(6, 0, "binormals");
    source->GetLayer(0)->GetBinormals()->GetDirectArray().SetAt(5, ZevVector4(0, 0, 1));
    mesh->InitBinormals(source, 0);
    ZevLayerElementBinormal* copied = mesh->GetLayer(0)->GetBinormals();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetName(), "binormals");
    EXPECT_EQ(copied->GetDirectArray().GetAt(5), ZevVector4(0, 0, 1));
}

TEST_F(GeometryBaseTest, ControlPointsGrowAndAnswerZeroOutside)
{
    ZevMesh* mesh = MeshWithPoints(4);
    // Writing at index 10 grows 4 points to 11 and fills the gap, 4 to 9, with zeros in all four
    // components.
    mesh->SetControlPointAt(ZevVector4(9, 9, 9, 1), 10);
    ASSERT_EQ(mesh->GetControlPointsCount(), 11);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(mesh->GetControlPointAt(i), ZevVector4(0, 0, 0, 0)) << i;
    EXPECT_EQ(mesh->GetControlPointAt(10), ZevVector4(9, 9, 9, 1));
    EXPECT_EQ(mesh->GetControlPointAt(11), ZevVector4(0, 0, 0, 0));
    EXPECT_EQ(mesh->GetControlPointAt(-1), ZevVector4(0, 0, 0, 0));
    // A negative index or count is ignored on writing, so the count stays at 11.
    mesh->SetControlPointAt(ZevVector4(1, 1, 1), -2);
    EXPECT_EQ(mesh->GetControlPointsCount(), 11);
    mesh->SetControlPointCount(-1);
    EXPECT_EQ(mesh->GetControlPointsCount(), 11);
    mesh->SetControlPointCount(2);
    EXPECT_EQ(mesh->GetControlPointAt(1), ZevVector4(1, -1, 2, 1));
    mesh->SetControlPointCount(0);
    EXPECT_EQ(mesh->GetControlPoints(), nullptr);
}

TEST_F(GeometryBaseTest, ControlPointsForOverwriteAreCountedAndNoneFreesThem)
{
    ZevMesh* mesh = MeshWithPoints(3);
    mesh->InitControlPointsForOverwrite(8);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    mesh->InitControlPointsForOverwrite(0);
    EXPECT_EQ(mesh->GetControlPointsCount(), 0);
    EXPECT_EQ(mesh->GetControlPoints(), nullptr);
}

TEST_F(GeometryBaseTest, ThePartlyWrittenOverwriteLeavesNothingStaleToTheZeroingPaths)
{
    // Fresh memory reads as a pattern here, so whatever is not written
    // after the overwrite sizing would show through.
    PoisonedAllocHooks poisoned;
    const ZevVector4 zero(0, 0, 0, 0);
    const ZevVector4 written(7, 7, 7, 1);
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->InitControlPointsForOverwrite(6);
    // Points 3 to 5 stay unwritten and go unchecked: after an overwrite sizing it is up to the
    // caller to fill them.
    for (int i = 0; i < 3; ++i)
        mesh->GetControlPoints()[i] = written;
    mesh->SetControlPointCount(8);
    for (int i = 6; i < 8; ++i)
        EXPECT_EQ(mesh->GetControlPointAt(i), zero) << i;
    mesh->SetControlPointAt(written, 11);
    for (int i = 8; i < 11; ++i)
        EXPECT_EQ(mesh->GetControlPointAt(i), zero) << i;
    // The count is already 12, so the points must be zeroed even though the size does not change.
    mesh->InitControlPoints(12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(mesh->GetControlPointAt(i), zero) << i;

    mesh->InitNormalsForOverwrite(6);
    ZevLayerElementArrayTemplate<ZevVector4>& direct = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
    for (int i = 0; i < 3; ++i)
        direct.SetAt(i, written);
    // Shrinking keeps the written values in memory; growing must not bring
    // them back.
    direct.SetCount(1);
    // Entries 1 and 2 held (7, 7, 7, 1) before the shrink and must read as zero now.
    direct.SetCount(6);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(direct.GetAt(i), zero) << i;
    mesh->InitNormalsForOverwrite(6);
    direct.SetAt(0, written);
    mesh->InitNormals(6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(direct.GetAt(i), zero) << i;
    mesh->InitNormalsForOverwrite(6);
    direct.SetAt(0, written);
    // A lock for writing hands out zeros, not the present values: even entry 0, set just before,
    // reads as zero. Code that needs the old values cannot get them from this lock.
    ZevVector4* values = direct.GetLocked(ZevLayerElementArray::LockWrite);
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(values[i], zero) << i;
    direct.Release(&values);
    // Destroyed while the poisoned hooks are still in scope, so that the mesh is not left for the
    // fixture's teardown after they are gone.
    mesh->Destroy();
}

TEST_F(GeometryBaseTest, ControlPointNormalsReuseFoundValues)
{
    ZevMesh* mesh = MeshWithPoints(3);
    mesh->InitNormals(0);
    ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    normals->SetReferenceMode(LE::IndexToDirect);
    normals->GetDirectArray().Clear();
    normals->GetDirectArray().Add(ZevVector4(0, 1, 0));
    // With the last argument true an equal normal is looked up first: (0, 1, 0) is already entry
    // 0, so nothing is added and index 2 refers to 0. The index array grows to 3 to reach that
    // point.
    mesh->SetControlPointAt(ZevVector4(5, 5, 5, 1), ZevVector4(0, 1, 0), 2, true);
    EXPECT_EQ(normals->GetDirectArray().GetCount(), 1);
    ASSERT_EQ(normals->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(normals->GetIndexArray().GetAt(2), 0);
    // With false the value is appended without reusing the equal one, which gives a second entry
    // at 1.
    mesh->SetControlPointNormalAt(ZevVector4(0, 1, 0), 0, false);
    EXPECT_EQ(normals->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(normals->GetIndexArray().GetAt(0), 1);

    normals->SetReferenceMode(LE::Direct);
    // In direct mode the index addresses the values themselves, so writing at 4 grows the array
    // from 2 to 5.
    mesh->SetControlPointNormalAt(ZevVector4(1, 0, 0), 4);
    EXPECT_EQ(normals->GetDirectArray().GetCount(), 5);
    EXPECT_EQ(normals->GetDirectArray().GetAt(4), ZevVector4(1, 0, 0));
}

TEST_F(GeometryBaseTest, CreateElementFillsEveryLayerLackingIt)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    for (int i = 0; i < 3; ++i)
        mesh->CreateLayer();
    mesh->GetLayer(1)->CreateLayerElementOfType(LE::Normal);
    // Layer 1 already has normals, so layers 0 and 2 get them, and the last one made is returned.
    ZevLayerElementNormal* created = mesh->CreateElementNormal();
    EXPECT_EQ(created, mesh->GetLayer(2)->GetNormals());
    EXPECT_NE(mesh->GetLayer(0)->GetNormals(), nullptr);
    EXPECT_EQ(mesh->GetElementNormalCount(), 3);
    EXPECT_EQ(mesh->GetElementNormal(1), mesh->GetLayer(1)->GetNormals());

    // Every layer has one: a layer is appended.
    ZevLayerElementNormal* fourth = mesh->CreateElementNormal();
    EXPECT_EQ(mesh->GetLayerCount(), 4);
    EXPECT_EQ(fourth, mesh->GetLayer(3)->GetNormals());

    EXPECT_TRUE(mesh->RemoveElementNormal(fourth));
    EXPECT_FALSE(mesh->RemoveElementNormal(fourth));
    EXPECT_EQ(mesh->GetElementNormalCount(), 3);

    // The call returns null, yet the layer count goes from 4 to 5: a failed create can still leave
    // an added layer.
    EXPECT_EQ(mesh->CreateElementUserData(), nullptr);
    EXPECT_EQ(mesh->GetLayerCount(), 5);
}

TEST_F(GeometryBaseTest, UVSetsByNameAndChannel)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevLayerElementUV* first = mesh->CreateElementUV("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetLayerElementOfType(LE::UV), first);
    // A name already used in the same channel is refused without adding a layer.
    EXPECT_EQ(mesh->CreateElementUV("first"), nullptr);
    EXPECT_EQ(mesh->GetLayerCount(), 1);
    // Type 5 is refused as well, but this time a layer is appended, which gives the second layer
    // used below.
    EXPECT_EQ(mesh->CreateElementUV("bad", 5), nullptr);
    EXPECT_EQ(mesh->GetLayerCount(), 2);

    // Two layers lack bump UVs: both get one, only the last is named.
    ZevLayerElementUV* bump = mesh->CreateElementUV("bump", LE::TextureBump);
    EXPECT_EQ(bump, mesh->GetLayer(1)->GetUVs(LE::TextureBump));
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(LE::TextureBump)->GetName(), "");
    EXPECT_EQ(mesh->GetElementUVCount(), 3);
    EXPECT_EQ(mesh->GetElementUVCount(LE::TextureBump), 2);
    EXPECT_EQ(mesh->GetElementUV(2), bump);
    EXPECT_EQ(mesh->GetElementUV(0, 7), nullptr);
    EXPECT_EQ(mesh->GetElementUVByName("bump"), bump);
    // A null name finds the set that was left unnamed, here the bump UVs on layer 0.
    EXPECT_EQ(mesh->GetElementUVByName(nullptr), mesh->GetLayer(0)->GetUVs(LE::TextureBump));

    ZevStringList names;
    // Unnamed sets are listed too, so the bump set of layer 0 takes position 1 between the two
    // named ones.
    mesh->GetUVSetNames(names);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_STREQ(names.GetStringAt(0), "first");
    EXPECT_STREQ(names.GetStringAt(2), "bump");

    EXPECT_TRUE(mesh->RemoveElementUV(first));
    EXPECT_EQ(mesh->GetLayer(0)->GetLayerElementOfType(LE::UV), nullptr);
    EXPECT_FALSE(mesh->RemoveElementUV(first));
}

TEST_F(GeometryBaseTest, BoundingBoxOfThePoints)
{
    ZevMesh* mesh = MeshWithPoints(3);
    // The points are (0, 0, 0), (1, -1, 2) and (2, -2, 4), so the smallest and largest values per
    // axis give (0, -2, 0) and (2, 0, 4).
    mesh->ComputeBBox();
    EXPECT_TRUE(SameXYZ(mesh->BBoxMin.Get(), 0, -2, 0));
    EXPECT_TRUE(SameXYZ(mesh->BBoxMax.Get(), 2, 0, 4));
    mesh->InitControlPoints(0);
    mesh->ComputeBBox();
    EXPECT_TRUE(SameXYZ(mesh->BBoxMin.Get(), 0, 0, 0));
    EXPECT_TRUE(SameXYZ(mesh->BBoxMax.Get(), 0, 0, 0));
}

TEST_F(GeometryBaseTest, EmptyContentIsTwoZeroCounts)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    GeometryMemoryStream stream;
    ASSERT_TRUE(mesh->WriteContent(&stream));
    EXPECT_EQ(stream.Bytes(), std::string(8, '\0'));
}

TEST_F(GeometryBaseTest, ContentReadRefusesCountsTheStreamCannotSupply)
{
    // In turn: a negative first count, a huge one with 64 bytes behind it, a negative second
    // count, and a second count of 3 with only 4 bytes left.
    const std::string cases[] = {
        Int32Bytes(-1),
        Int32Bytes(0x7fffffff) + std::string(64, '\0'),
        Int32Bytes(0) + Int32Bytes(-2),
        Int32Bytes(0) + Int32Bytes(3) + Int32Bytes(1),
    };
    for (const std::string& bytes : cases) {
        ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
        GeometryMemoryStream stream(bytes.data(), bytes.size());
        // The byte count tells which case failed, as the four sizes differ: 4, 68, 8 and 12.
        EXPECT_FALSE(mesh->ReadContent(&stream)) << bytes.size();
        mesh->Destroy();
    }
}

TEST_F(GeometryBaseTest, ReloadThroughTheTemporaryFilePeripheral)
{
    ZevMesh* mesh = MeshWithPoints(5);
    mesh->InitNormals(0);
    mesh->GetLayer(0)->GetNormals()->GetDirectArray().SetAt(4, ZevVector4(0, 0, 1));
    ZevLayerElementUV* uv = mesh->CreateElementUV("map", LE::TextureDiffuse);
    uv->GetDirectArray().Add(ZevVector2(0.25, 0.75));
    mesh->CreateLayer();
    mesh->GetLayer(1)->CreateLayerElementOfType(LE::Hole);
    mesh->GetLayer(1)->GetHole()->GetDirectArray().Add(true);

    ZevTempFilePeripheral peripheral;
    ASSERT_TRUE(peripheral.UnloadContentOf(mesh));
    // Clearing first proves that the points and layers checked below come from the peripheral and
    // were not simply still in the mesh.
    mesh->ClearContent();
    EXPECT_EQ(mesh->GetControlPointsCount(), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    ASSERT_TRUE(peripheral.LoadContentOf(mesh));

    ASSERT_EQ(mesh->GetControlPointsCount(), 5);
    EXPECT_EQ(mesh->GetControlPointAt(3), ZevVector4(3, -3, 6, 1));
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    ZevLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer->GetNormals(), nullptr);
    EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetAt(4), ZevVector4(0, 0, 1));
    ASSERT_NE(layer->GetUVs(LE::TextureDiffuse), nullptr);
    // The plain UV type and the diffuse texture type lead to the same element.
    EXPECT_EQ(layer->GetLayerElementOfType(LE::UV), layer->GetUVs(LE::TextureDiffuse));
    EXPECT_EQ(layer->GetUVs(LE::TextureDiffuse)->GetName(), "map");
    EXPECT_EQ(layer->GetUVs(LE::TextureDiffuse)->GetDirectArray().GetAt(0), ZevVector2(0.25, 0.75));
    ASSERT_NE(mesh->GetLayer(1)->GetHole(), nullptr);
    EXPECT_TRUE(mesh->GetLayer(1)->GetHole()->GetDirectArray().GetAt(0));
}

TEST_F(GeometryBaseTest, CopyTakesPointsAndNewLayers)
{
    ZevMesh* source = MeshWithPoints(3);
    source->InitNormals(0);
    ZevMesh* copy = ZevMesh::Create(manager, "copy");
    copy->Copy(*source);
    EXPECT_EQ(copy->GetControlPointsCount(), 3);
    EXPECT_EQ(copy->GetControlPointAt(2), ZevVector4(2, -2, 4, 1));
    ASSERT_EQ(copy->GetLayerCount(), 1);
    // The copy gets elements of its own and does not share those of the source.
    EXPECT_NE(copy->GetLayer(0)->GetNormals(), source->GetLayer(0)->GetNormals());
    EXPECT_GT(copy->MemorySize(), 3 * static_cast<int>(sizeof(ZevVector4)));
}
