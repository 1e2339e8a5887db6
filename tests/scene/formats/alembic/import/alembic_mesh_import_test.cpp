// Polygon meshes: winding, element modes of normals and UVs, and faces that
// do not fit their points.
#include "alembic_import_test_support.h"

#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"

#include <string>

namespace {

using namespace alembic_import_test;

// Imports one hand-written polygon mesh at a time and compares its corners, normals and UVs with
// the arrays that went into the archive. ImportSingleMesh carries each spec through writer,
// scratch file and importer into a new scene, and the tests look only at the mesh it returns. Two
// effects run through the expectations: faces of three or more corners come out in reverse corner
// order, and per-corner data has to move with them. Values are therefore numbered, so that a
// normal or UV found in the result tells which archive entry it came from.
class AlembicMeshImportTest : public ManagerTest {
protected:
    // The mesh made for an archive holding just "mesh" (null when none).
    ZevMesh* ImportSingleMesh(const writer::MeshSpec& spec)
    {
        writer::ArchiveWriter archive;
        writer::AddPolyMesh(archive.top(), "mesh", spec);
        ScratchArchive file(archive.finish(), "mesh.abc");
        AlembicSceneImporter importer(true);
        if (!importer.Open(file.Path().c_str(), 1))
            return nullptr;
        // A new scene for each call keeps the child count below about this spec alone, also when a
        // test loops over several specs. The mesh stays usable after the return, when the file and
        // the importer are gone, because it belongs to the scene and not to them.
        ZevScene* scene = NewScene();
        importer.Import(scene);
        ZevNode* root = scene->GetRootNode();
        // Null stands for several outcomes: the archive did not open, the root does not have
        // exactly one child, or that child carries no mesh. Tests that expect a mesh must check
        // for null before using it.
        return root->GetChildCount() == 1 ? ZevMesh::Cast(root->GetChild(0)->GetNodeAttribute()) : nullptr;
    }
};

// Two triangles over four points: (0, 1, 2) and (0, 2, 3).
writer::MeshSpec TwoTriangles()
{
    // The mesh has 2 faces, 4 points and 6 corners. As these counts all differ, the number of
    // normals or UVs tells what they belong to; a mesh with equal counts would make the cases
    // below ambiguous.
    writer::MeshSpec mesh;
    mesh.positions = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
    mesh.faceIndices = {{0, 1, 2, 0, 2, 3}};
    mesh.faceCounts = {{3, 3}};
    return mesh;
}

TEST_F(AlembicMeshImportTest, NormalElementsFollowTheValueCountAndScope)
{
    struct Case {
        const char* what;
        const char* scope;
        int values;
        ZevLayerElement::EMappingMode mapping;
        ZevLayerElement::EReferenceMode reference;
    };
    // The last two cases have the same four values and differ only in scope, so the count alone
    // does not settle the mapping: "vtx" gives one per control point, "fvr" one per polygon
    // corner.
    const Case cases[] = {
        {"one per polygon, varying", "var", 2, ZevLayerElement::ByPolygonVertex, ZevLayerElement::IndexToDirect},
        {"one per corner", "fvr", 6, ZevLayerElement::ByPolygonVertex, ZevLayerElement::Direct},
        {"one per point, vertex scope", "vtx", 4, ZevLayerElement::ByControlPoint, ZevLayerElement::Direct},
        {"one per point, face-varying", "fvr", 4, ZevLayerElement::ByPolygonVertex, ZevLayerElement::Direct},
    };
    for (const Case& c : cases) {
        writer::MeshSpec spec = TwoTriangles();
        spec.hasNormals = true;
        spec.normals.name = "N";
        spec.normals.scope = c.scope;
        // Only z is set, to the value's position plus one, so z = 3 marks the third normal written
        // and no normal is left at zero length.
        spec.normals.values = {std::vector<float>(size_t(c.values) * 3, 0.0f)};
        for (int i = 0; i < c.values; ++i)
            spec.normals.values[0][size_t(i) * 3 + 2] = float(i + 1);
        ZevMesh* mesh = ImportSingleMesh(spec);
        ASSERT_NE(mesh, nullptr) << c.what;
        ZevLayerElementNormal* normals = mesh->GetElementNormal(0);
        ASSERT_NE(normals, nullptr) << c.what;
        EXPECT_EQ(normals->GetMappingMode(), c.mapping) << c.what;
        EXPECT_EQ(normals->GetReferenceMode(), c.reference) << c.what;
        // The direct array keeps the number of values written. Two normals for six corners stay
        // two and are shared through the index array rather than copied out.
        ASSERT_EQ(normals->GetDirectArray().GetCount(), c.values) << c.what;
        if (c.values == 6) {
            // One per corner: each triangle's corners come reversed, and
            // their normals with them.
            const double expected[] = {3, 2, 1, 6, 5, 4};
            for (int i = 0; i < 6; ++i)
                EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(i)[2], expected[i]) << c.what << " corner " << i;
        } else {
            // Here the values keep their archive order; with four of them the last entry has z =
            // 4.
            EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(c.values - 1)[2], double(c.values)) << c.what;
        }
        if (c.reference == ZevLayerElement::IndexToDirect) {
            auto& index = normals->GetIndexArray();
            ASSERT_EQ(index.GetCount(), 6) << c.what;
            // Each polygon's three corners share its one normal. Reversing the corners inside a
            // polygon does not change this list, so it shows the assignment to polygons only.
            const int expected[] = {0, 0, 0, 1, 1, 1};
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(index.GetAt(i), expected[i]) << c.what << " corner " << i;
        }
    }
}

TEST_F(AlembicMeshImportTest, NormalsMatchingNoCountAreGenerated)
{
    writer::MeshSpec spec = TwoTriangles();
    spec.hasNormals = true;
    spec.normals.name = "N";
    // Fifteen floats are five normals, which fits neither the 2 faces, the 4 points nor the 6
    // corners.
    spec.normals.values = {std::vector<float>(15, 1.0f)};
    ZevMesh* mesh = ImportSingleMesh(spec);
    ASSERT_NE(mesh, nullptr);
    ZevLayerElementNormal* normals = mesh->GetElementNormal(0);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    // A count of five would mean that the archive's normals had been taken over after all.
    EXPECT_NE(normals->GetDirectArray().GetCount(), 5);
}

TEST_F(AlembicMeshImportTest, PerPointUVsMapByPointDirectlyAndPerCornerUVsByIndex)
{
    writer::MeshSpec perPoint = TwoTriangles();
    perPoint.hasUVs = true;
    perPoint.uvs.name = "uv";
    // Eight floats are four UV pairs, one for each point, and no indices are given.
    perPoint.uvs.values = {{0, 0, 1, 0, 1, 1, 0, 1}};
    ZevMesh* mesh = ImportSingleMesh(perPoint);
    ASSERT_NE(mesh, nullptr);
    ZevLayerElementUV* uvs = mesh->GetElementUV(0);
    ASSERT_NE(uvs, nullptr);
    EXPECT_STREQ(uvs->GetName().Buffer(), "uv");
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::ByControlPoint);
    EXPECT_EQ(uvs->GetReferenceMode(), ZevLayerElement::Direct);
    EXPECT_EQ(uvs->GetDirectArray().GetCount(), 4);

    writer::MeshSpec perCorner = TwoTriangles();
    perCorner.hasUVs = true;
    perCorner.uvs.name = "uv";
    // Two UV pairs serve six corners, so the corners can reach them only through the indices.
    perCorner.uvs.values = {{0, 0, 1, 1}};
    perCorner.uvs.indices = {{0, 1, 1, 0, 1, 1}};
    mesh = ImportSingleMesh(perCorner);
    ASSERT_NE(mesh, nullptr);
    uvs = mesh->GetElementUV(0);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    EXPECT_EQ(uvs->GetReferenceMode(), ZevLayerElement::IndexToDirect);
    EXPECT_EQ(uvs->GetDirectArray().GetCount(), 2);
    ASSERT_EQ(uvs->GetIndexArray().GetCount(), 6);
    // The second triangle's corners (0, 2, 3) come as (3, 2, 0): its
    // indices (0, 1, 1) with them.
    EXPECT_EQ(uvs->GetIndexArray().GetAt(3), 1);
    // Positions 3 to 5 hold 1, 1, 0. Without the reversal the 0 would stand at position 3 instead.
    EXPECT_EQ(uvs->GetIndexArray().GetAt(5), 0);
}

TEST_F(AlembicMeshImportTest, FaceVaryingNormalsAndUVsStayOnTheirCornersWhenFacesAreReversedOrSkipped)
{
    // A one-corner face (skipped), a quad and a triangle: every archive
    // corner has its own normal and UV, numbered by corner.
    writer::MeshSpec spec;
    spec.positions = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0}};
    // No face uses a point twice, so inside one face the point number identifies the corner.
    // Points 1, 2 and 4 do recur in other faces, which is why the search below stays within a
    // single face.
    spec.faceIndices = {{4, 0, 1, 2, 3, 1, 4, 2}};
    spec.faceCounts = {{1, 4, 3}};
    const int corners = 8;
    spec.hasNormals = true;
    spec.normals.name = "N";
    spec.normals.scope = "fvr";
    spec.normals.values = {std::vector<float>(size_t(corners) * 3, 0.0f)};
    spec.hasUVs = true;
    spec.uvs.name = "uv";
    spec.uvs.values = {std::vector<float>(size_t(corners) * 2, 0.0f)};
    spec.uvs.indices = {std::vector<uint32_t>(size_t(corners))};
    for (int i = 0; i < corners; ++i) {
        spec.normals.values[0][size_t(i) * 3 + 2] = float(i);
        spec.uvs.values[0][size_t(i) * 2] = float(i);
        // UV values stored in reverse, so index and value differ.
        spec.uvs.indices[0][size_t(i)] = uint32_t(corners - 1 - i);
        // Corner 1, for example, has index 6, and slot 6 holds u = 6 and v = 1. Read through the
        // index, v gives the corner back while u gives the slot, so an importer that ignored the
        // index would show up in v.
        spec.uvs.values[0][size_t(corners - 1 - i) * 2 + 1] = float(i);
    }
    ZevMesh* mesh = ImportSingleMesh(spec);
    ASSERT_NE(mesh, nullptr);
    // The one-corner face makes no polygon, but its normal and UV still occupy corner 0 of the
    // archive and must be passed over, not given to the quad.
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    ZevLayerElementNormal* normals = mesh->GetElementNormal(0);
    ZevLayerElementUV* uvs = mesh->GetElementUV(0);
    ASSERT_NE(normals, nullptr);
    ASSERT_NE(uvs, nullptr);
    ASSERT_EQ(normals->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    ASSERT_EQ(uvs->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    // The archive corner of (face, point): faces 1 and 2 start at corners
    // 1 and 5 of the archive.
    const int archiveFirst[] = {1, 5};
    // Runs on across both polygons, as the element arrays are one flat list of corners: 0 to 3 for
    // the quad, 4 to 6 for the triangle.
    int at = 0;
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k, ++at) {
            const int point = mesh->GetPolygonVertex(p, k);
            int archiveCorner = -1;
            // Looks the corner up by its point, so the check holds for whatever order the
            // polygon's corners come in. The face has 4 corners for the quad and 3 for the
            // triangle.
            for (int c = archiveFirst[p]; c < archiveFirst[p] + (p == 0 ? 4 : 3); ++c) {
                if (spec.faceIndices[0][size_t(c)] == point)
                    archiveCorner = c;
            }
            ASSERT_GE(archiveCorner, 0);
            // Either reference mode is accepted for the normals, since the test is about which
            // normal a corner gets and not how it is stored.
            const int normalAt = normals->GetReferenceMode() == ZevLayerElement::Direct
                                     ? at
                                     : normals->GetIndexArray().GetAt(at);
            EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(normalAt)[2], double(archiveCorner))
                << "polygon " << p << " corner " << k;
            const ZevVector2 uv = uvs->GetDirectArray().GetAt(uvs->GetIndexArray().GetAt(at));
            EXPECT_DOUBLE_EQ(uv[1], double(archiveCorner)) << "polygon " << p << " corner " << k;
        }
    }
}

TEST_F(AlembicMeshImportTest, FacesThatDoNotFitTheirPointsGiveNoMesh)
{
    struct Case {
        const char* what;
        std::vector<int32_t> indices;
        std::vector<int32_t> counts;
    };
    // Each case breaks one rule: the counts add up to 6 with only 3 indices, index 7 exceeds the
    // last point 2, or an index or a count is below zero.
    const Case cases[] = {
        {"counts past the indices", {0, 1, 2}, {3, 3}},
        {"an index past the points", {0, 1, 7}, {3}},
        {"a negative index", {0, -1, 2}, {3}},
        {"a negative count", {0, 1, 2}, {-3}},
    };
    for (const Case& c : cases) {
        writer::MeshSpec spec;
        spec.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
        spec.faceIndices = {c.indices};
        spec.faceCounts = {c.counts};
        EXPECT_EQ(ImportSingleMesh(spec), nullptr) << c.what;
    }
}

TEST_F(AlembicMeshImportTest, FacesOfFewerThanTwoCornersAreSkippedAndTwoCornersKeepTheirOrder)
{
    writer::MeshSpec spec;
    spec.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    // By the counts 1, 0, 3, 2 these split into (1), (), (0, 1, 2) and (0, 1). The skipped
    // one-corner face must still use up its index, or the triangle would start one entry early as
    // (1, 0, 1).
    spec.faceIndices = {{1, 0, 1, 2, 0, 1}};
    spec.faceCounts = {{1, 0, 3, 2}};
    ZevMesh* mesh = ImportSingleMesh(spec);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    // The triangle (0, 1, 2) arrives as (2, 1, 0), while the two-corner face after it keeps (0,
    // 1).
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 2);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 0);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 0), 0);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 1), 1);
}

} // namespace
