/*
 * Covers the mesh's basic contract: building polygons one by one or in bulk, reading corners,
 * normals and UVs, and keeping per-polygon indices in step. Many tests share a triangle followed
 * by a quad, because the unequal sizes reveal any mix-up between polygon, corner and point
 * numbers. Invalid input is expected to be refused with -1, false or a default value, and the
 * tests then look at what is left behind. The last tests look at memory behaviour: room reserved
 * ahead stays valid data, and building polygon by polygon must not reallocate each time.
 */
#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/scene/geometry/poisoned_alloc_hooks.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"

#include <gtest/gtest.h>

#include <climits>

#include <vector>

using LE = ZevLayerElement;

class MeshTest : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        mesh = ZevMesh::Create(manager, "mesh");
        ASSERT_NE(mesh, nullptr);
    }

    // A triangle {0,1,2} then a quad {2,1,3,4}.
    void TriangleAndQuad()
    {
        mesh->InitControlPoints(5);
        mesh->BeginPolygon();
        for (int point : {0, 1, 2})
            mesh->AddPolygon(point);
        mesh->EndPolygon();
        // The group is the third argument; the two -1 values before it mean no material and no
        // texture. Polygon 0 passes none of them and reads back group -1.
        mesh->BeginPolygon(-1, -1, 7);
        for (int point : {2, 1, 3, 4})
            mesh->AddPolygon(point);
        mesh->EndPolygon();
    }

    ZevMesh* mesh = nullptr;
};

TEST_F(MeshTest, NewMeshIsEmpty)
{
    EXPECT_EQ(mesh->GetAttributeType(), 4);
    EXPECT_EQ(mesh->GetPolygonCount(), 0);
    // No polygon contradicts it, so the empty mesh counts as a triangle mesh.
    EXPECT_TRUE(mesh->IsTriangleMesh());
    EXPECT_EQ(mesh->GetPolygonVertices(), nullptr);
    ZevArray<ZevVector4> normals;
    // Reading all normals succeeds even without a normal element, since there is no corner to
    // fill.
    EXPECT_TRUE(mesh->GetPolygonVertexNormals(normals));
    EXPECT_EQ(normals.GetCount(), 0);
}

TEST_F(MeshTest, PolygonQueriesAndRanges)
{
    TriangleAndQuad();
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 7);
    EXPECT_EQ(mesh->GetPolygonSize(1), 4);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(1), 3);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 2), 3);
    // The corners are stored end to end as 0,1,2,2,1,3,4. Polygon 1 starts at entry 3, so entry 4
    // is its second corner.
    EXPECT_EQ(mesh->GetPolygonVertices()[4], 1);
    EXPECT_EQ(mesh->GetPolygonGroup(0), -1);
    EXPECT_EQ(mesh->GetPolygonGroup(1), 7);
    EXPECT_FALSE(mesh->IsTriangleMesh());

    // Out-of-range polygons and positions give -1. For GetPolygonGroup the same -1 also means a
    // polygon without a group, so it does not tell the two cases apart.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 3), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, -1), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(-1, 0), -1);
    EXPECT_EQ(mesh->GetPolygonSize(2), -1);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(2), -1);
    EXPECT_EQ(mesh->GetPolygonGroup(-1), -1);
}

TEST_F(MeshTest, AddPolygonWithoutOpenPolygonIsIgnored)
{
    // The second argument is a UV index, which would bring a UV element into being on an open
    // polygon. The layer count of 0 shows that the call stops before creating anything.
    mesh->AddPolygon(3, 2);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
}

TEST_F(MeshTest, MaterialIndexStoredOnlyOnceIndexedByPolygon)
{
    mesh->BeginPolygon(3);
    mesh->AddPolygon(0);
    ZevLayerElementMaterial* material = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(material, nullptr);
    // The first polygon creates the element but leaves it unmapped, so its material 3 has no place
    // to go and is not stored.
    EXPECT_EQ(material->GetMappingMode(), LE::None);
    EXPECT_EQ(material->GetIndexArray().GetCount(), 0);

    // Setting the mapping gives the polygon already present a default index of 0, and from then on
    // BeginPolygon appends. The result is {0, 5}; the 3 does not come back.
    mesh->InitMaterialIndices(LE::ByPolygon);
    mesh->BeginPolygon(5);
    ZevLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
    ASSERT_EQ(indices->GetCount(), 2);
    EXPECT_EQ(indices->GetAt(0), 0);
    EXPECT_EQ(indices->GetAt(1), 5);
}

TEST_F(MeshTest, MaterialElementOnlyCreatedByFirstPolygon)
{
    // The first polygon has no material, and a later one with material 2 does not make up for it:
    // the element is created with polygon 0 or not at all.
    mesh->BeginPolygon(-1);
    mesh->BeginPolygon(2);
    ASSERT_NE(mesh->GetLayer(0), nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
}

TEST_F(MeshTest, TextureIndicesPerChannel)
{
    // One slot per texture channel up to kLastChannel, with -1 meaning that the polygon has no
    // texture there.
    int textures[LE::kLastChannel + 1];
    for (int& t : textures)
        t = -1;
    textures[LE::TextureSpecular] = 4;
    mesh->BeginPolygonExt(-1, textures);
    // As with materials, the 4 given before this call is not kept: the existing polygon gets a
    // default entry and the next BeginPolygonExt appends 9.
    mesh->InitTextureIndices(LE::ByPolygon, LE::TextureSpecular);
    textures[LE::TextureSpecular] = 9;
    mesh->BeginPolygonExt(-1, textures);
    // A channel that was passed -1 gets no element of its own.
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse), nullptr);
    ZevLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mesh->GetTextureIndices(&indices, LE::TextureSpecular));
    ASSERT_EQ(indices->GetCount(), 2);
    EXPECT_EQ(indices->GetAt(1), 9);
    EXPECT_FALSE(mesh->GetTextureIndices(&indices, LE::TextureBump));
    // A failed lookup also clears the caller's pointer, so the array found before cannot be used
    // by mistake.
    EXPECT_EQ(indices, nullptr);
}

TEST_F(MeshTest, UVIndexStoredOnlyForIndexedPolygonVertexUVs)
{
    mesh->BeginPolygon();
    mesh->AddPolygon(7, 3);
    ZevLayerElementUV* uv = mesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uv, nullptr);
    // The corner itself is added, but its UV index 3 is not stored while the element has no
    // mapping.
    EXPECT_EQ(uv->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 1);

    ASSERT_TRUE(mesh->InitTextureUV(LE::ByPolygonVertex));
    EXPECT_EQ(uv->GetReferenceMode(), LE::IndexToDirect);
    mesh->AddPolygon(8, 3);
    // One entry was filled in for the corner that already existed and one was appended by the new
    // corner, which keeps the index array as long as the corner list.
    ASSERT_EQ(uv->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(uv->GetIndexArray().GetAt(1), 3);
    EXPECT_EQ(mesh->GetTextureUVIndex(0, 1), 3);
    EXPECT_EQ(mesh->GetTextureUVIndex(0, 2), -1);
}

TEST_F(MeshTest, UnmappedUVsSingleAndBulk)
{
    TriangleAndQuad();
    ASSERT_TRUE(mesh->InitTextureUV(LE::ByPolygonVertex));
    mesh->AddTextureUV(ZevVector2(0.25, 0.5));
    mesh->AddTextureUV(ZevVector2(0.75, 1.0));
    for (int polygon = 0; polygon < 2; ++polygon) {
        // Corners alternate between the two UVs: even positions use index 0, odd ones index 1.
        for (int v = 0; v < mesh->GetPolygonSize(polygon); ++v)
            mesh->SetTextureUVIndex(polygon, v, v % 2);
    }
    // An index of -1 marks a corner as having no UV. Polygon 1 starts at corner 3, so position 2
    // is corner 5, the number the bulk read must list.
    mesh->SetTextureUVIndex(1, 2, -1);

    // Starts at 9 so that the test can see an unmapped read succeed without touching the output.
    ZevVector2 uv(9, 9);
    bool unmapped = false;
    ASSERT_TRUE(mesh->GetPolygonVertexUV(1, 2, "", uv, unmapped));
    EXPECT_TRUE(unmapped);
    EXPECT_EQ(uv[0], 9);
    ASSERT_TRUE(mesh->GetPolygonVertexUV(1, 1, "", uv, unmapped));
    EXPECT_FALSE(unmapped);
    EXPECT_EQ(uv[0], 0.75);
    EXPECT_FALSE(mesh->GetPolygonVertexUV(1, 1, "other", uv, unmapped));

    ZevArray<ZevVector2> uvs;
    ZevArray<int> listed;
    ASSERT_TRUE(mesh->GetPolygonVertexUVs("", uvs, &listed));
    ASSERT_EQ(uvs.GetCount(), 7);
    EXPECT_EQ(uvs[4][1], 1.0);
    // Here the bulk read differs from the single one: it writes zeros for an unmapped corner and
    // relies on the list to tell them from a real (0,0).
    EXPECT_EQ(uvs[5][0], 0.0);
    EXPECT_EQ(uvs[5][1], 0.0);
    ASSERT_EQ(listed.GetCount(), 1);
    EXPECT_EQ(listed[0], 5);

    // An index past the UVs fails the whole read.
    mesh->SetTextureUVIndex(0, 0, 2);
    EXPECT_FALSE(mesh->GetPolygonVertexUVs("", uvs, &listed));
    EXPECT_EQ(uvs.GetCount(), 0);
}

// The bulk read agrees with the single reads for every mapping and
// reference, writing over whatever the caller's array held.
TEST_F(MeshTest, BulkNormalsMatchSingleReads)
{
    TriangleAndQuad();
    ZevLayerElementNormal* normals = mesh->CreateElementNormal();
    // Seven values and seven indices are enough for each mapping tried: 7 corners, 5 points, 2
    // polygons. The index order is reversed, so direct and indexed reads differ at every entry but
    // the middle one; entry 0 gives 0 directly and 6 through the index.
    for (int i = 0; i < 7; ++i) {
        normals->GetDirectArray().Add(ZevVector4(i, 0, 0, 0));
        normals->GetIndexArray().Add(6 - i);
    }
    ZevArray<ZevVector4> all;
    for (LE::EMappingMode mapping : {LE::ByControlPoint, LE::ByPolygonVertex, LE::ByPolygon}) {
        for (LE::EReferenceMode reference : {LE::Direct, LE::IndexToDirect}) {
            normals->SetMappingMode(mapping);
            normals->SetReferenceMode(reference);
            all.Resize(7);
            // Fills the array with -1, which is not among the stored values, so a corner the bulk
            // read skips is noticed.
            for (int v = 0; v < 7; ++v)
                all[v] = ZevVector4(-1, -1, -1, -1);
            ASSERT_TRUE(mesh->GetPolygonVertexNormals(all)) << mapping << " " << reference;
            ASSERT_EQ(all.GetCount(), 7);
            // v counts corners through the whole mesh while k starts again in each polygon,
            // matching the flat order of the bulk result.
            int v = 0;
            for (int p = 0; p < 2; ++p) {
                for (int k = 0; k < mesh->GetPolygonSize(p); ++k, ++v) {
                    ZevVector4 single;
                    ASSERT_TRUE(mesh->GetPolygonVertexNormal(p, k, single));
                    EXPECT_EQ(all[v][0], single[0]) << mapping << " " << reference << " vertex " << v;
                }
            }
        }
    }
    // An index entry past the values fails the whole read.
    normals->GetIndexArray().SetAt(1, 7);
    // The loop ended with indexed per-polygon mapping, so entry 1 is the one polygon 1 reads, and
    // 7 is just past the values 0 to 6. The caller's array is emptied and not left half filled.
    EXPECT_FALSE(mesh->GetPolygonVertexNormals(all));
    EXPECT_EQ(all.GetCount(), 0);
}

TEST_F(MeshTest, NormalResolutionByMapping)
{
    TriangleAndQuad();
    ZevLayerElementNormal* normals = mesh->CreateElementNormal();
    ASSERT_NE(normals, nullptr);
    normals->SetMappingMode(LE::ByPolygon);
    normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0));
    normals->GetDirectArray().Add(ZevVector4(0, 1, 0, 0));
    ZevVector4 normal;
    ASSERT_TRUE(mesh->GetPolygonVertexNormal(1, 3, normal));
    EXPECT_EQ(normal[1], 1);
    ZevArray<ZevVector4> all;
    ASSERT_TRUE(mesh->GetPolygonVertexNormals(all));
    ASSERT_EQ(all.GetCount(), 7);
    // Corner 2 is the last of polygon 0 and corner 3 the first of polygon 1, so these two checks
    // pin where the value changes.
    EXPECT_EQ(all[2][2], 1);
    EXPECT_EQ(all[3][1], 1);

    // Indexed: polygon p reads index entry p.
    normals->SetReferenceMode(LE::IndexToDirect);
    // The swapped entries send polygon 0 to value 1, which is +y; reading the values directly
    // would have given +z.
    normals->GetIndexArray().Add(1);
    normals->GetIndexArray().Add(0);
    ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 0, normal));
    EXPECT_EQ(normal[1], 1);

    for (LE::EMappingMode mode : {LE::AllSame, LE::ByEdge, LE::None}) {
        normals->SetMappingMode(mode);
        // Starts from 5 to prove that a failed call sets the index to -1 instead of leaving it
        // alone.
        int index = 5;
        EXPECT_FALSE(mesh->GetPolygonVertexElementIndex(normals, 0, 0, index));
        EXPECT_EQ(index, -1);
        EXPECT_FALSE(mesh->GetPolygonVertexNormals(all));
        EXPECT_EQ(all.GetCount(), 0);
    }

    // A control-point normal array shorter than the points named.
    normals->SetMappingMode(LE::ByControlPoint);
    normals->SetReferenceMode(LE::Direct);
    // The element holds two values. This corner is point 1 and finds one; corner 3 of polygon 1 is
    // point 4 and does not.
    EXPECT_TRUE(mesh->GetPolygonVertexNormal(0, 1, normal));
    EXPECT_FALSE(mesh->GetPolygonVertexNormal(1, 3, normal));
}

TEST_F(MeshTest, CopyAndResetAndClearContent)
{
    TriangleAndQuad();
    mesh->SetMeshSmoothness(-3);
    mesh->SetMeshPreviewDivisionLevels(-3);
    mesh->SetMeshRenderDivisionLevels(2);
    mesh->SetPreserveBorders(true);
    // Smoothness is stored exactly as given, while the negative preview level is raised to 0.
    EXPECT_EQ(mesh->GetMeshSmoothness(), -3);
    EXPECT_EQ(mesh->GetMeshPreviewDivisionLevels(), 0);

    ZevMesh* copy = ZevMesh::Create(manager, "copy");
    copy->Copy(*mesh);
    EXPECT_EQ(copy->GetPolygonCount(), 2);
    EXPECT_EQ(copy->GetPolygonVertex(1, 3), 4);
    EXPECT_EQ(copy->GetPolygonGroup(1), 7);
    EXPECT_EQ(copy->GetMeshSmoothness(), -3);
    EXPECT_EQ(copy->GetMeshRenderDivisionLevels(), 2);
    EXPECT_TRUE(copy->GetPreserveBorders());

    // Giving back spare memory must leave the seven corners in place.
    copy->Compact();
    EXPECT_EQ(copy->GetPolygonVertexCount(), 7);

    mesh->ClearContent();
    EXPECT_EQ(mesh->GetControlPointsCount(), 0);
    // ClearContent drops the control points and leaves the polygons, whose corners then name
    // points that are no longer there. Reset, below, clears polygons, layers and display settings
    // as well.
    EXPECT_EQ(mesh->GetPolygonCount(), 2);

    copy->Reset();
    EXPECT_EQ(copy->GetPolygonCount(), 0);
    EXPECT_EQ(copy->GetLayerCount(), 0);
    EXPECT_EQ(copy->GetMeshSmoothness(), 0);
    EXPECT_FALSE(copy->GetPreserveBorders());
}

TEST_F(MeshTest, UVSetUpAndMaterialIndexModes)
{
    EXPECT_EQ(mesh->GetTextureUVCount(), 0);
    // No UV element exists yet and AddTextureUV does not create one, so the value is ignored.
    mesh->AddTextureUV(ZevVector2(1, 1));
    EXPECT_EQ(mesh->GetTextureUVCount(), 0);
    // A mapping per polygon is refused for UVs, yet the call leaves an unmapped element behind in
    // the bump channel. That is why bump is among the channels listed below.
    EXPECT_FALSE(mesh->InitTextureUV(LE::ByPolygon, LE::TextureBump));
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(LE::TextureBump)->GetMappingMode(), LE::None);
    mesh->InitTextureUVCount(3, LE::TextureEmissive);
    EXPECT_EQ(mesh->GetTextureUVCount(LE::TextureEmissive), 3);
    ZevArray<int> channels = mesh->GetAllChannelUV(0);
    ASSERT_EQ(channels.GetCount(), 2);
    // Channels come back in channel order and not in order of creation: the bump element was made
    // first.
    EXPECT_EQ(channels[0], LE::TextureEmissive);
    EXPECT_EQ(channels[1], LE::TextureBump);
    EXPECT_EQ(mesh->GetUVLayerCount(), 1);
    EXPECT_EQ(mesh->GetAllChannelUV(4).GetCount(), 0);

    // Control-point materials need control points.
    mesh->InitMaterialIndices(LE::ByControlPoint);
    // With no control points the request leaves the element unmapped and empty; after
    // InitControlPoints(4) the same call gives four entries.
    ZevLayerElementMaterial* material = mesh->GetLayer(0)->GetMaterials();
    EXPECT_EQ(material->GetMappingMode(), LE::None);
    EXPECT_EQ(material->GetIndexArray().GetCount(), 0);
    mesh->InitControlPoints(4);
    mesh->InitMaterialIndices(LE::ByControlPoint);
    EXPECT_EQ(material->GetIndexArray().GetCount(), 4);
    mesh->InitMaterialIndices(LE::ByEdge);
    // An edge mapping is not taken for materials and turns into a single entry for the whole mesh.
    EXPECT_EQ(material->GetMappingMode(), LE::AllSame);
    EXPECT_EQ(material->GetIndexArray().GetCount(), 1);
}

TEST_F(MeshTest, RemapPerPolygonIndicesToPolygonVertices)
{
    TriangleAndQuad();
    mesh->InitMaterialIndices(LE::ByPolygon);
    ZevLayerElementMaterial* material = mesh->GetLayer(0)->GetMaterials();
    material->GetIndexArray().SetAt(0, 4);
    material->GetIndexArray().SetAt(1, 7);
    // Refused, and the values set above stay as they are for the next call.
    EXPECT_EQ(material->RemapIndexArray(LE::ByControlPoint), -1);
    ASSERT_EQ(material->RemapIndexArray(LE::ByPolygonVertex), 1);
    EXPECT_EQ(material->GetMappingMode(), LE::ByPolygonVertex);
    ZevLayerElementArrayTemplate<int>& indices = material->GetIndexArray();
    ASSERT_EQ(indices.GetCount(), 7);
    // Each polygon's index is repeated for each of its corners: 4 three times for the triangle, 7
    // four times for the quad.
    const int expected[] = {4, 4, 4, 7, 7, 7, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(indices.GetAt(i), expected[i]) << i;
    // Asking for the mapping already in place counts as success. Going back from corners to
    // polygons gives -1.
    EXPECT_EQ(material->RemapIndexArray(LE::ByPolygonVertex), 1);
    EXPECT_EQ(material->RemapIndexArray(LE::ByPolygon), -1);

    material->SetReferenceMode(LE::Direct);
    // A direct element has no use for an index array, so there is nothing to remap.
    EXPECT_EQ(material->RemapIndexArray(LE::ByPolygon), -1);
}

TEST_F(MeshTest, CreasesAndHolesNeedDirectElementsAndStayInside)
{
    TriangleAndQuad();
    ZevLayerElementHole* holes = mesh->CreateElementHole();
    holes->SetMappingMode(LE::ByPolygon);
    // One value for two polygons, so polygon 1 is a valid polygon without a place in the element.
    holes->GetDirectArray().Add(false);
    // Past the element's one value: refused, nothing grows.
    EXPECT_FALSE(mesh->SetPolygonHoleInfo(1, true));
    EXPECT_EQ(holes->GetDirectArray().GetCount(), 1);
    EXPECT_FALSE(mesh->SetPolygonHoleInfo(-1, true));
    EXPECT_TRUE(mesh->SetPolygonHoleInfo(0, true));
    EXPECT_TRUE(mesh->GetPolygonHoleInfo(0));
    // Reading past the values gives false, the same answer as a polygon that is not a hole.
    EXPECT_FALSE(mesh->GetPolygonHoleInfo(1));

    ZevLayerElementCrease* creases = mesh->CreateElementVertexCrease();
    creases->SetMappingMode(LE::ByControlPoint);
    for (int i = 0; i < 5; ++i)
        creases->GetDirectArray().Add(0.0);
    ZevArray<double> given;
    given.Add(0.5);
    given.Add(0.25);
    // Two values for five points are accepted: entries 0 and 1 are written and the rest keep their
    // 0.0.
    EXPECT_TRUE(mesh->SetVertexCreaseInfoArray(&given));
    EXPECT_EQ(mesh->GetVertexCreaseInfo(1), 0.25);
    EXPECT_EQ(mesh->GetVertexCreaseInfo(2), 0.0);
    EXPECT_FALSE(mesh->SetVertexCreaseInfoArray(nullptr));
    EXPECT_TRUE(mesh->SetVertexCreaseInfo(4, 1.0));
    EXPECT_FALSE(mesh->SetVertexCreaseInfo(5, 1.0));

    // An indexed crease element answers nothing.
    ZevLayerElementCrease* edges = mesh->CreateElementEdgeCrease();
    edges->SetMappingMode(LE::ByEdge);
    edges->SetReferenceMode(LE::IndexToDirect);
    edges->GetDirectArray().Add(2.0);
    // Gives the mesh one edge so that index 0 is in range; the 0.0 below then comes from the
    // reference mode alone.
    mesh->SetMeshEdgeCount(1);
    EXPECT_EQ(mesh->GetEdgeCreaseInfo(0), 0.0);
    EXPECT_FALSE(mesh->SetEdgeCreaseInfo(0, 3.0));
    edges->SetReferenceMode(LE::Direct);
    // Back in direct mode the stored 2.0 appears, so the refused write of 3.0 changed nothing.
    EXPECT_EQ(mesh->GetEdgeCreaseInfo(0), 2.0);
}

TEST_F(MeshTest, SameTopologyNeedsEqualPointsPolygonsAndCorners)
{
    TriangleAndQuad();
    EXPECT_FALSE(mesh->HasSameTopology(nullptr));
    ZevMesh* other = ZevMesh::Create(manager, "other");
    other->Copy(*mesh);
    // Positions play no part.
    other->SetControlPointAt(ZevVector4(5, 5, 5, 0), 1);
    EXPECT_TRUE(mesh->HasSameTopology(other));
    // Same corner count, other split into polygons.
    ZevMesh* split = ZevMesh::Create(manager, "split");
    split->InitControlPoints(5);
    // Laid end to end, these corners are 0,1,2,2,1,3,4, the same as the triangle and quad. Point
    // and corner counts match too, so only the sizes 4 and 3 instead of 3 and 4 tell the meshes
    // apart.
    for (const auto& polygon : {std::vector<int>{0, 1, 2, 2}, std::vector<int>{1, 3, 4}}) {
        split->BeginPolygon();
        for (int point : polygon)
            split->AddPolygon(point);
        split->EndPolygon();
    }
    EXPECT_FALSE(mesh->HasSameTopology(split));
    // Another corner.
    ZevMesh* rewired = ZevMesh::Create(manager, "rewired");
    rewired->Copy(*mesh);
    // Entry 6 is the quad's last corner, changed from point 4 to 0 through the writable array.
    rewired->GetPolygonVertices()[6] = 0;
    EXPECT_FALSE(mesh->HasSameTopology(rewired));
    // Another point count.
    other->SetControlPointCount(6);
    EXPECT_FALSE(mesh->HasSameTopology(other));
    for (ZevMesh* made : {other, split, rewired})
        made->Destroy();
}

TEST_F(MeshTest, AddPolygonsMatchesPolygonByPolygonBuilding)
{
    // Fresh memory reads as a pattern: every value compared was written.
    PoisonedAllocHooks poisoned;
    // The same polygons, one by one on a second mesh and in one step here,
    // both after a first polygon so the per-polygon indices continue.
    ZevMesh* single = ZevMesh::Create(manager, "single");
    ASSERT_NE(single, nullptr);
    // Both meshes start with the same polygon, and the index mappings are set before it, so its
    // material 1 and texture 2 are stored.
    for (ZevMesh* m : {mesh, single}) {
        m->InitControlPoints(6);
        m->InitMaterialIndices(LE::ByPolygon);
        m->InitTextureIndices(LE::ByPolygon, LE::TextureDiffuse);
        m->BeginPolygon(1, 2);
        for (int point : {0, 1, 2})
            m->AddPolygon(point);
    }
    const int sizes[] = {3, 4, 1};
    const int points[] = {1, 2, 3, 2, 3, 4, 5, 0};
    // p is not reset between polygons; it walks through all 3 + 4 + 1 = 8 corners.
    for (int p = 0, s = 0; s < 3; ++s) {
        single->BeginPolygon(4, 6, 9);
        for (int v = 0; v < sizes[s]; ++v)
            single->AddPolygon(points[p++]);
    }
    const int first = mesh->AddPolygons(sizes, 3, 4, 6, 9);
    // The return value is the position of the first new corner, 3 after the opening triangle, and
    // not a polygon number. The corners themselves are left for the caller to write.
    ASSERT_EQ(first, 3);
    for (int i = 0; i < 8; ++i)
        mesh->GetPolygonVertices()[first + i] = points[i];

    ASSERT_EQ(mesh->GetPolygonCount(), single->GetPolygonCount());
    ASSERT_EQ(mesh->GetPolygonVertexCount(), single->GetPolygonVertexCount());
    for (int polygon = 0; polygon < mesh->GetPolygonCount(); ++polygon) {
        EXPECT_EQ(mesh->GetPolygonVertexIndex(polygon), single->GetPolygonVertexIndex(polygon));
        EXPECT_EQ(mesh->GetPolygonGroup(polygon), single->GetPolygonGroup(polygon));
        for (int v = 0; v < mesh->GetPolygonSize(polygon); ++v)
            EXPECT_EQ(mesh->GetPolygonVertex(polygon, v), single->GetPolygonVertex(polygon, v));
    }
    ZevLayerElementArrayTemplate<int>* built = nullptr;
    ZevLayerElementArrayTemplate<int>* expected = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&built));
    ASSERT_TRUE(single->GetMaterialIndices(&expected));
    // One opening polygon plus three: the materials should read 1,4,4,4 and the textures 2,6,6,6
    // on both meshes.
    ASSERT_EQ(built->GetCount(), 4);
    ASSERT_EQ(expected->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(built->GetAt(i), expected->GetAt(i)) << i;
    ASSERT_TRUE(mesh->GetTextureIndices(&built, LE::TextureDiffuse));
    ASSERT_TRUE(single->GetTextureIndices(&expected, LE::TextureDiffuse));
    ASSERT_EQ(built->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(built->GetAt(i), expected->GetAt(i)) << i;
}

TEST_F(MeshTest, AddPolygonsRefusesEmptyPolygonsWhole)
{
    // A single empty polygon refuses the whole batch, so the valid size before it adds nothing
    // either.
    const int sizes[] = {3, 0, 3};
    EXPECT_EQ(mesh->AddPolygons(sizes, 3), -1);
    EXPECT_EQ(mesh->AddPolygons(nullptr, 2), -1);
    EXPECT_EQ(mesh->GetPolygonCount(), 0);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 0);
    // With a count of 1 the zero behind the first size is not reached. The 0 returned is the first
    // corner's position, so success has to be told from failure by the -1.
    EXPECT_EQ(mesh->AddPolygons(sizes, 1), 0);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonSize(0), 3);
}

TEST_F(MeshTest, AddPolygonsCreatesMaterialElementLikeTheFirstPolygon)
{
    const int sizes[] = {3, 3};
    // -1 for both creates the layer but neither element. Index 0 is a real material and texture,
    // so the second mesh gets both.
    ASSERT_EQ(mesh->AddPolygons(sizes, 2, -1, -1), 0);
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse), nullptr);
    ZevMesh* other = ZevMesh::Create(manager, "other");
    ASSERT_EQ(other->AddPolygons(sizes, 2, 0, 0), 0);
    EXPECT_NE(other->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_NE(other->GetLayer(0)->GetTextures(LE::TextureDiffuse), nullptr);
}

TEST_F(MeshTest, PolygonVerticesWrittenIntoReservedRoomAreWhatAddPolygonsCounts)
{
    const int sizes[] = {3, 4, 1};
    ASSERT_EQ(mesh->AddPolygons(sizes, 1), 0);
    int* first = mesh->GetPolygonVertices();
    first[0] = 5;
    first[1] = 6;
    first[2] = 7;
    // Room written before the polygons exist, then grown again (the block
    // moves): the values written stay.
    ASSERT_TRUE(mesh->ReservePolygons(2, 5));
    // Reserving makes room without changing either count.
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 3);
    // The free room begins right behind the corners in use, and 5 is the 4 + 1 corners of the two
    // polygons still to come.
    int* room = mesh->GetPolygonVertices() + mesh->GetPolygonVertexCount();
    for (int i = 0; i < 5; ++i)
        room[i] = 10 + i;
    // Large enough to make the block move, so the pointers taken before this call must not be used
    // after it; the checks fetch the array again.
    ASSERT_TRUE(mesh->ReservePolygons(1000, 100000));
    ASSERT_EQ(mesh->AddPolygons(sizes + 1, 2, 2), 3);
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    ASSERT_EQ(mesh->GetPolygonVertexCount(), 8);
    const int expected[] = {5, 6, 7, 10, 11, 12, 13, 14};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mesh->GetPolygonVertices()[i], expected[i]) << i;
    // Polygon 1 starts at corner 3, so its position 3 is entry 6, written above as 13.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 3), 13);
    EXPECT_EQ(mesh->GetPolygonVertex(2, 0), 14);
    EXPECT_FALSE(mesh->ReservePolygons(-1, 0));
    // INT_MAX more corners on top of the 8 in use would not fit in an int, so the request is
    // refused and the count stays.
    EXPECT_FALSE(mesh->ReservePolygons(0, INT_MAX));
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 8);
}

// Counts resizes of existing blocks, passing every call on to the hooks in
// place before it (the fixture's, which track live blocks).
class ReallocationCounter {
public:
    ReallocationCounter()
    {
        // The handler in place must be saved before the new one is installed; saved afterwards,
        // Realloc would find itself and call itself without end.
        Previous() = ZevGetReallocHandler();
        Count() = 0;
        ZevSetReallocHandler(Realloc);
    }
    // Puts the earlier handler back when the test leaves its scope, also when an ASSERT returns
    // early.
    ~ReallocationCounter() { ZevSetReallocHandler(Previous()); }
    // A copy would restore the handler a second time from its own destructor.
    ReallocationCounter(const ReallocationCounter&) = delete;
    ReallocationCounter& operator=(const ReallocationCounter&) = delete;
    size_t Reallocations() const { return Count(); }

private:
    // The handler is a plain function pointer and receives no object, so its state sits in
    // function-local statics. They are shared by all instances, so one counter at a time can be
    // active.
    static ZevReallocHandler& Previous()
    {
        static ZevReallocHandler previous = nullptr;
        return previous;
    }
    static size_t& Count()
    {
        static size_t count = 0;
        return count;
    }
    static void* Realloc(void* block, size_t size)
    {
        // A null block is a first allocation, not a resize, and is passed on uncounted.
        if (block)
            ++Count();
        return Previous() ? Previous()(block, size) : ZevReallocDefault(block, size);
    }
};

TEST_F(MeshTest, PolygonsOneAtATimeReallocateLogarithmically)
{
    // A reader's way: polygon by polygon, with material and texture indices
    // by polygon, so each polygon lengthens the mesh's arrays by one.
    constexpr int kPolygons = 50000;
    // These set-up calls come before the counter exists, so their allocations stay out of the
    // count.
    mesh->InitControlPoints(3);
    mesh->InitMaterialIndices(LE::ByPolygon);
    mesh->InitTextureIndices(LE::ByPolygon, LE::TextureDiffuse);
    ReallocationCounter hooks;
    // The moduli 3, 5 and 7 differ so that swapped material, texture and group values would show.
    // Growing by one entry at a time could cost tens of thousands of resizes per array; doubling
    // reaches 50000 polygons by 65536, or 2 to the 16th, and 150000 corners by 2 to the 18th.
    for (int p = 0; p < kPolygons; ++p) {
        mesh->BeginPolygon(p % 3, p % 5, p % 7);
        for (int point : {0, 1, 2})
            mesh->AddPolygon(point);
        mesh->EndPolygon();
    }
    ASSERT_EQ(mesh->GetPolygonCount(), kPolygons);
    ZevLayerElementArrayTemplate<int>* materials = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&materials));
    ASSERT_EQ(materials->GetCount(), kPolygons);
    EXPECT_EQ(materials->GetAt(kPolygons - 1), (kPolygons - 1) % 3);
    ZevLayerElementArrayTemplate<int>* textures = nullptr;
    ASSERT_TRUE(mesh->GetTextureIndices(&textures, LE::TextureDiffuse));
    EXPECT_EQ(textures->GetAt(kPolygons - 2), (kPolygons - 2) % 5);
    EXPECT_EQ(mesh->GetPolygonGroup(kPolygons - 1), (kPolygons - 1) % 7);
    // Four arrays (polygons, their vertices, two index arrays), each
    // doubling about 16 times from empty.
    EXPECT_LE(hooks.Reallocations(), 4u * 20u);
}
