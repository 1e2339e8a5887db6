// The format guide's worked example, read back exactly as the guide decodes
// it: archive tables, hierarchy, property headers and samples.
#include "abc_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace zev_alembic;
using AbcCoreFactory::IFactory;

// Opens the archive anew for each test, so no test depends on what another has read. A failed
// ASSERT in SetUp makes the test framework skip the test body, so the bodies can use the archive
// without checking it again.
class WorkedExampleArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        IFactory factory;
        factory.setOgawaNumStreams(1);
        // The core type comes back through the second argument, next to the archive itself. The
        // error log is added to the failure message because it holds the reason for a refusal.
        archive = factory.getArchive(abc_test_support::ArchiveDataPath("worked_example.abc"), core);
        ASSERT_TRUE(archive.valid()) << archive.getErrorLog();
    }

    // Starts as unknown, so the check for kOgawa shows that getArchive has set it.
    IFactory::CoreType core = IFactory::kUnknown;
    Abc::IArchive archive;
};

TEST_F(WorkedExampleArchive, OpensAsOgawaWithTheArchiveInformation)
{
    EXPECT_EQ(core, IFactory::kOgawa);
    // Pins the number as well as the name, because code that passes the core type on as a plain
    // int depends on it.
    EXPECT_EQ(int(core), 1);
    EXPECT_TRUE(archive.getErrorLog().empty());
    std::string application, version, date, description;
    uint32_t number = 0;
    Abc::GetArchiveInfo(archive, application, version, number, date, description);
    EXPECT_EQ(application, "ExampleWriter");
    EXPECT_EQ(version, "Alembic 1.8.12 (built Dec 12 2026 21:55:39)");
    // The library version packs into one number as major * 10000 + minor * 100 + patch: 1.8.12
    // gives 10000 + 800 + 12 = 10812.
    EXPECT_EQ(number, 10812u);
    EXPECT_EQ(date, "Sat Dec 12 21:59:26 2026");
    EXPECT_EQ(description, "tiny");

    // The sole entry is the default sampling: one sample per second, starting at 0. Samplings
    // added by a writer follow it from index 1.
    ASSERT_EQ(archive.getNumTimeSamplings(), 1u);
    const Abc::TimeSamplingPtr sampling = archive.getTimeSampling(0);
    EXPECT_TRUE(sampling->getTimeSamplingType().isUniform());
    EXPECT_EQ(sampling->getTimeSamplingType().getTimePerCycle(), 1.0);
    EXPECT_EQ(sampling->getSampleTime(0), 0.0);
    EXPECT_EQ(archive.getMaxNumSamplesForTimeSamplingIndex(0), 1);
    // An index past the table gives a null pointer, so callers have to test the result before
    // using it.
    EXPECT_EQ(archive.getTimeSampling(1), nullptr);
}

TEST_F(WorkedExampleArchive, HierarchyNamesPathsAndSchemas)
{
    Abc::IObject top = archive.getTop();
    // The top object has a name, but the name takes no part in paths: its path is "/" and its
    // child is "/xf", not "/ABC/xf".
    EXPECT_EQ(top.getName(), "ABC");
    EXPECT_EQ(top.getFullName(), "/");
    // The archive information is kept as metadata of the top object; this is the same text that
    // GetArchiveInfo returned as the application.
    EXPECT_EQ(top.getMetaData().get("_ai_Application"), "ExampleWriter");
    // The top object's parent is an invalid object, which lets a walk upwards end on valid().
    EXPECT_FALSE(top.getParent().valid());
    EXPECT_EQ(top.getProperties().getNumProperties(), 0u);
    ASSERT_EQ(top.getNumChildren(), 1u);

    Abc::IObject xf = top.getChild(0);
    EXPECT_EQ(xf.getName(), "xf");
    EXPECT_EQ(xf.getFullName(), "/xf");
    // The match is made on the header, so the kind of an object can be found before it is opened
    // with a schema class.
    EXPECT_TRUE(AbcGeom::IXform::matches(xf.getHeader()));
    EXPECT_FALSE(AbcGeom::IPolyMesh::matches(xf.getHeader()));
    ASSERT_EQ(xf.getNumChildren(), 1u);
    EXPECT_EQ(xf.getChildHeader(0).getFullName(), "/xf/tri");
    // Lookup by name gives a pointer and lookup by index a reference. An unknown name can
    // therefore answer with null, while an index out of range answers with a header whose name is
    // empty.
    EXPECT_EQ(xf.getChildHeader("tri")->getName(), "tri");
    EXPECT_EQ(xf.getChildHeader("none"), nullptr);
    EXPECT_EQ(xf.getChildHeader(5).getName(), "");

    Abc::IObject tri = xf.getChild("tri");
    EXPECT_EQ(tri.getFullName(), "/xf/tri");
    EXPECT_EQ(tri.getNumChildren(), 0u);
    EXPECT_TRUE(AbcGeom::IPolyMesh::matches(tri.getMetaData()));
    // Compares the underlying pointers, not the paths: going up from the child, or down from the
    // top again, reaches the very object that xf already holds.
    EXPECT_EQ(tri.getParent().getPtr(), xf.getPtr());
    EXPECT_EQ(top.getChild("xf").getPtr(), xf.getPtr());
    EXPECT_FALSE(top.getChild("missing").valid());
}

TEST_F(WorkedExampleArchive, PropertyHeadersDecodeAsTheGuideLists)
{
    // The object's own compound holds a single entry, the schema compound; the transform's data
    // lies one level deeper.
    Abc::ICompoundProperty xformProps = archive.getTop().getChild("xf").getProperties();
    ASSERT_EQ(xformProps.getNumProperties(), 1u);
    EXPECT_TRUE(xformProps.getPropertyHeader(0).isCompound());
    EXPECT_EQ(xformProps.getPropertyHeader(0).getMetaData().get("schema"), "AbcGeom_Xform_v3");

    Abc::ICompoundProperty xform(xformProps, ".xform");
    ASSERT_EQ(xform.getNumProperties(), 4u);
    // The three arrays run in parallel and follow the stored order, so entry i describes property
    // i. The extent of .vals is the number of values in one sample, here the 3 channels of a
    // single translation, and the extent of .ops is the number of ops.
    const char* names[] = {".inherits", ".ops", ".vals", "isNotConstantIdentity"};
    const Abc::PlainOldDataType pods[] = {AbcCoreAbstract::kBooleanPOD, AbcCoreAbstract::kUint8POD,
        AbcCoreAbstract::kFloat64POD, AbcCoreAbstract::kBooleanPOD};
    const int extents[] = {1, 1, 3, 1};
    for (size_t i = 0; i < 4; ++i) {
        const Abc::PropertyHeader& header = xform.getPropertyHeader(i);
        EXPECT_EQ(header.getName(), names[i]);
        EXPECT_TRUE(header.isScalar());
        EXPECT_EQ(header.getDataType().getPod(), pods[i]);
        EXPECT_EQ(header.getDataType().getExtent(), extents[i]);
    }

    Abc::ICompoundProperty geom(archive.getTop().getChild("xf").getChild("tri").getProperties(), ".geom");
    ASSERT_EQ(geom.getNumProperties(), 4u);
    // The bounds are one property of six values, the minimum corner followed by the maximum
    // corner.
    EXPECT_EQ(geom.getPropertyHeader(0).getMetaData().get("interpretation"), "box");
    EXPECT_EQ(geom.getPropertyHeader(0).getDataType().getExtent(), 6);
    EXPECT_TRUE(geom.getPropertyHeader(1).isArray());
    EXPECT_EQ(geom.getPropertyHeader(1).getMetaData().get("geoScope"), "vtx");
    // Kind 3 (scalar-like) is still an array.
    EXPECT_TRUE(geom.getPropertyHeader("P")->isArray());
    EXPECT_TRUE(geom.getPropertyHeader(".faceCounts")->isArray());
    EXPECT_EQ(geom.getPropertyHeader(".faceIndices")->getDataType().getPod(), AbcCoreAbstract::kInt32POD);
    // As with child headers, an unknown property name gives null.
    EXPECT_EQ(geom.getPropertyHeader("nothing"), nullptr);
}

TEST_F(WorkedExampleArchive, TransformAndMeshSamples)
{
    AbcGeom::IXform xf(archive.getTop(), "xf");
    ASSERT_TRUE(xf.valid());
    const AbcGeom::IXformSchema& xform = xf.getSchema();
    EXPECT_EQ(xform.getNumSamples(), 1u);
    EXPECT_TRUE(xform.isConstant());
    // One op and three values make this a pure translation by (1, 2, 3), so scale stays at 1 and
    // the rotations at 0.
    EXPECT_EQ(xform.getNumOps(), 1u);
    AbcGeom::XformSample sample = xform.getValue();
    EXPECT_EQ(sample.getTranslation(), Abc::V3d(1, 2, 3));
    EXPECT_EQ(sample.getScale(), Abc::V3d(1, 1, 1));
    EXPECT_EQ(sample.getXRotation(), 0.0);
    EXPECT_EQ(sample.getZRotation(), 0.0);
    // A default matrix is the identity. Points are row vectors here, so the translation belongs in
    // the last row, not in the last column.
    Abc::M44d expected;
    expected[3][0] = 1;
    expected[3][1] = 2;
    expected[3][2] = 3;
    EXPECT_EQ(sample.getMatrix(), expected);
    EXPECT_TRUE(sample.getInheritsXforms());

    AbcGeom::IPolyMesh tri(xf, "tri");
    ASSERT_TRUE(tri.valid());
    const AbcGeom::IPolyMeshSchema& mesh = tri.getSchema();
    // One sample cannot change the topology, so the mesh counts as constant.
    EXPECT_EQ(mesh.getTopologyVariance(), AbcGeom::kConstantTopology);
    EXPECT_EQ(mesh.getNumSamples(), 1u);
    AbcGeom::IPolyMeshSchema::Sample value = mesh.getValue();
    // Has to hold before the arrays below are dereferenced.
    ASSERT_TRUE(value.valid());
    ASSERT_EQ(value.getPositions()->size(), 3u);
    EXPECT_EQ((*value.getPositions())[1], Abc::V3f(1, 0, 0));
    EXPECT_EQ((*value.getPositions())[2], Abc::V3f(0, 1, 0));
    EXPECT_EQ(value.getFaceIndices()->getValues(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(value.getFaceCounts()->getValues(), (std::vector<int32_t>{3}));
    // The box fits the triangle's points: x and y run from 0 to 1, and z stays 0 because the
    // triangle is flat.
    EXPECT_EQ(value.getSelfBounds().min, Abc::V3d(0, 0, 0));
    EXPECT_EQ(value.getSelfBounds().max, Abc::V3d(1, 1, 0));
    // The mesh stores neither normals nor UVs. The accessors still return a param object, and its
    // valid() is what tells a caller that there is nothing to read.
    EXPECT_FALSE(mesh.getNormalsParam().valid());
    EXPECT_FALSE(mesh.getUVsParam().valid());
}

} // namespace
