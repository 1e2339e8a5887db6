// Polygon meshes: positions, topology variance, normals and UVs as
// geometry parameters (indexed and not), scopes and index checks.
#include "abc_test_support.h"
#include "abc_test_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace zev_alembic;
namespace writer = abc_test_writer;

// A quad: 4 points, one face; normals indexed face-varying, UVs as given.
writer::MeshSpec QuadMesh()
{
    // The cases below copy this mesh and alter one part of it, so the number of points (4), face
    // corners (4), normals (2) and UV pairs (3) are relied on there.
    writer::MeshSpec mesh;
    mesh.positions = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
    mesh.faceIndices = {{0, 1, 2, 3}};
    mesh.faceCounts = {{4}};
    mesh.hasNormals = true;
    mesh.normals.name = "N";
    mesh.normals.scope = "fvr";
    mesh.normals.values = {{0, 0, 1, 0, 0, -1}};
    // Four corners share two normals; the third corner takes the one pointing down the z axis.
    mesh.normals.indices = {{0, 0, 1, 0}};
    mesh.hasUVs = true;
    mesh.uvs.name = "uv";
    mesh.uvs.values = {{0, 0, 1, 0, 1, 1}};
    // The last two corners share the third UV pair, so there are fewer values than corners.
    mesh.uvs.indices = {{0, 1, 2, 2}};
    return mesh;
}

// Writes the spec as the sole object of a new archive, reads it back and returns the typed mesh.
// The archive goes to keep, so the caller holds it for as long as it uses the mesh.
AbcGeom::IPolyMesh OpenMesh(const writer::MeshSpec& spec, Abc::IArchive& keep)
{
    writer::ArchiveWriter archive;
    // TopologyVariance refers to this sampling as index 1, so it must stay the first one added.
    archive.addTimeSampling(1.0 / 24.0, {0.0});
    writer::AddPolyMesh(archive.top(), "mesh", spec);
    keep = abc_test_support::OpenArchiveBytes(archive.finish());
    return AbcGeom::IPolyMesh(keep.getTop(), "mesh");
}

TEST(AbcMesh, IndexedUVsGiveValuesAndIndices)
{
    Abc::IArchive archive;
    AbcGeom::IPolyMesh mesh = OpenMesh(QuadMesh(), archive);
    ASSERT_TRUE(mesh.valid());
    const AbcGeom::IV2fGeomParam& uvs = mesh.getSchema().getUVsParam();
    ASSERT_TRUE(uvs.valid());
    EXPECT_EQ(uvs.getName(), "uv");
    EXPECT_TRUE(uvs.isIndexed());
    EXPECT_EQ(uvs.getScope(), AbcGeom::kFacevaryingScope);
    AbcGeom::IV2fGeomParam::Sample sample = uvs.getIndexedValue();
    ASSERT_TRUE(sample.valid());
    // The indexed form returns the three stored pairs as they are, without spreading them over the
    // four corners.
    EXPECT_EQ(sample.getVals()->getValues(), (std::vector<Abc::V2f>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(sample.getIndices()->getValues(), (std::vector<uint32_t>{0, 1, 2, 2}));
}

TEST(AbcMesh, UnindexedUVsGetIndicesZeroToN)
{
    writer::MeshSpec spec = QuadMesh();
    // Without indices the values are stored as a plain array, so there must now be one pair for
    // each of the four points.
    spec.uvs.indices.clear();
    spec.uvs.scope = "vtx";
    spec.uvs.values = {{0, 0, 1, 0, 1, 1, 0, 1}};
    Abc::IArchive archive;
    AbcGeom::IPolyMesh mesh = OpenMesh(spec, archive);
    const AbcGeom::IV2fGeomParam& uvs = mesh.getSchema().getUVsParam();
    ASSERT_TRUE(uvs.valid());
    EXPECT_FALSE(uvs.isIndexed());
    EXPECT_EQ(uvs.getScope(), AbcGeom::kVertexScope);
    AbcGeom::IV2fGeomParam::Sample sample = uvs.getIndexedValue();
    EXPECT_EQ(sample.getVals()->size(), 4u);
    // A caller can use the indices without asking isIndexed(): for plain values they are made up
    // as 0 to 3.
    EXPECT_EQ(sample.getIndices()->getValues(), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(AbcMesh, ExpandedNormalsOfAnIndexedParam)
{
    Abc::IArchive archive;
    AbcGeom::IPolyMesh mesh = OpenMesh(QuadMesh(), archive);
    const AbcGeom::IN3fGeomParam& normals = mesh.getSchema().getNormalsParam();
    ASSERT_TRUE(normals.valid());
    EXPECT_EQ(normals.getScope(), AbcGeom::kFacevaryingScope);
    AbcGeom::IN3fGeomParam::Sample expanded = normals.getExpandedValue();
    ASSERT_TRUE(expanded.valid());
    // Indices 0, 0, 1, 0 are looked up in the two stored normals, which gives one normal per
    // corner with the third reversed.
    EXPECT_EQ(expanded.getVals()->getValues(),
        (std::vector<Abc::N3f>{{0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, 0, 1}}));
}

TEST(AbcMesh, ScopesFromMetaData)
{
    const struct {
        const char* text;
        AbcGeom::GeometryScope scope;
    } cases[] = {{"con", AbcGeom::kConstantScope}, {"uni", AbcGeom::kUniformScope}, {"var", AbcGeom::kVaryingScope},
        {"vtx", AbcGeom::kVertexScope}, {"fvr", AbcGeom::kFacevaryingScope}, {"xyz", AbcGeom::kUnknownScope}};
    for (const auto& entry : cases) {
        Abc::MetaData metaData;
        metaData.set("geoScope", entry.text);
        EXPECT_EQ(AbcGeom::GetGeometryScope(metaData), entry.scope) << entry.text;
    }
    // Metadata without a scope means constant, while the unrecognised text in the table above
    // means unknown.
    EXPECT_EQ(AbcGeom::GetGeometryScope(Abc::MetaData()), AbcGeom::kConstantScope);
}

TEST(AbcMesh, IndicesBeyondTheValuesAreRefused)
{
    writer::MeshSpec spec = QuadMesh();
    // There are three UV pairs, so 2 is the highest usable index and 40 lies far outside.
    spec.uvs.indices = {{0, 1, 2, 40}};
    Abc::IArchive archive;
    AbcGeom::IPolyMesh mesh = OpenMesh(spec, archive);
    const AbcGeom::IV2fGeomParam& uvs = mesh.getSchema().getUVsParam();
    ASSERT_TRUE(uvs.valid());
    EXPECT_FALSE(uvs.getIndexedValue().valid());
    // A refused sample still has a value array of size zero, so it can be asked for its size
    // without a null check.
    EXPECT_EQ(uvs.getIndexedValue().getVals()->size(), 0u);
    EXPECT_FALSE(uvs.getExpandedValue().valid());
}

TEST(AbcMesh, FacesThatDoNotFitThePointsAreLeftOut)
{
    // Indices must lie in 0 to 3 and the counts must add up to the four indices. {3, 1} passes, so
    // a face with one corner is accepted. {3} leaves an index over, and {5, -1} adds up to 4 but
    // has a negative count.
    const struct {
        std::vector<int32_t> indices;
        std::vector<int32_t> counts;
        bool valid;
    } cases[] = {
        {{0, 1, 2, 3}, {4}, true},
        {{0, 1, 2, 3}, {3, 1}, true},
        {{0, 1, 2, 4}, {4}, false},
        {{0, 1, -1, 3}, {4}, false},
        {{0, 1, 2, 3}, {3}, false},
        {{0, 1, 2, 3}, {5, -1}, false},
    };
    for (const auto& entry : cases) {
        writer::MeshSpec spec = QuadMesh();
        spec.faceIndices = {entry.indices};
        spec.faceCounts = {entry.counts};
        Abc::IArchive archive;
        AbcGeom::IPolyMesh mesh = OpenMesh(spec, archive);
        ASSERT_TRUE(mesh.valid());
        AbcGeom::IPolyMeshSchema::Sample sample = mesh.getSchema().getValue();
        EXPECT_EQ(sample.valid(), entry.valid);
        // The points do not depend on the faces and are there in each case.
        EXPECT_EQ(sample.getPositions()->size(), 4u);
        // Counts and indices are dropped together, so a caller never gets one without the other.
        EXPECT_EQ(sample.getFaceCounts()->size(), entry.valid ? entry.counts.size() : 0u);
        EXPECT_EQ(sample.getFaceIndices()->size(), entry.valid ? entry.indices.size() : 0u);
    }
}

TEST(AbcMesh, TopologyVariance)
{
    writer::MeshSpec still = QuadMesh();
    still.timeSampling = 1;
    // The list copies the first sample twice before the assignment replaces the vector, giving two
    // equal samples.
    still.positions = {still.positions[0], still.positions[0]};
    still.faceIndices = {still.faceIndices[0], still.faceIndices[0]};
    still.faceCounts = {still.faceCounts[0], still.faceCounts[0]};
    // Normals and UVs are removed because they hold one sample, while the rest now holds two.
    still.hasNormals = still.hasUVs = false;
    Abc::IArchive stillArchive;
    EXPECT_EQ(OpenMesh(still, stillArchive).getSchema().getTopologyVariance(), AbcGeom::kConstantTopology);

    writer::MeshSpec moving = still;
    // Moves the x of the first point in the second sample and leaves the faces alone, so the
    // points vary and the topology does not.
    moving.positions[1][0] = 5.0f;
    Abc::IArchive movingArchive;
    AbcGeom::IPolyMesh movingMesh = OpenMesh(moving, movingArchive);
    EXPECT_EQ(movingMesh.getSchema().getTopologyVariance(), AbcGeom::kHomogenousTopology);
    EXPECT_EQ(movingMesh.getSchema().getNumSamples(), 2u);
    // Time 1/24 s is that of the second sample, so this reads the moved point.
    EXPECT_EQ((*movingMesh.getSchema().getValue(Abc::ISampleSelector(1.0 / 24.0)).getPositions())[0].x, 5.0f);

    writer::MeshSpec changing = moving;
    // The same four corners in reverse order: the counts are unchanged, but different indices are
    // enough for a varying topology.
    changing.faceIndices[1] = {3, 2, 1, 0};
    Abc::IArchive changingArchive;
    EXPECT_EQ(OpenMesh(changing, changingArchive).getSchema().getTopologyVariance(), AbcGeom::kHeterogenousTopology);
}

TEST(AbcMesh, SubDivisionSurfaceCountsItsLargestProperty)
{
    writer::ArchiveWriter archive;
    const uint32_t sampling = archive.addTimeSampling(1.0, {0.0});
    writer::MeshSpec spec = QuadMesh();
    spec.hasNormals = spec.hasUVs = false;
    writer::ObjectSpec& subd = writer::AddPolyMesh(archive.top(), "subd", spec, "AbcGeom_SubD_v1");
    // Reaches into the geometry compound, which has to be the first property AddPolyMesh puts on
    // the object.
    writer::CompoundSpec& geometry = subd.properties.properties[0]->compound;
    const auto ints = [](int32_t value) { return writer::ValueBytes(std::vector<int32_t>{value}); };
    geometry.addScalar(".interpolateBoundary", writer::kInt32, 1, {ints(0), ints(1), ints(1), ints(0)}, sampling);
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());
    AbcGeom::ISubD surface(opened.getTop(), "subd");
    ASSERT_TRUE(surface.valid());
    EXPECT_TRUE(AbcGeom::ISubD::matches(surface.getHeader()));
    // The mesh data has one sample and the boundary property has four, so the schema reports four.
    EXPECT_EQ(surface.getSchema().getNumSamples(), 4u);
    // The changing boundary values do not count as a change of topology.
    EXPECT_EQ(surface.getSchema().getTopologyVariance(), AbcGeom::kConstantTopology);
}

} // namespace
