// Transform samples: op stacks composed to matrices, the derived
// translation, rotations and scale, constancy and channel filling.
#include "abc_test_support.h"
#include "abc_test_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace zev_alembic;
namespace writer = abc_test_writer;

// Writes an archive with a single transform named "xf" in memory and opens it. The archive goes
// back through keep, so that it stays open while the caller reads from the returned transform. A
// spec that uses time sampling 1 needs samplingSlots of at least 1, since a new archive has just
// the default sampling at index 0.
AbcGeom::IXform OpenSingleXform(const writer::XformSpec& spec, Abc::IArchive& keep, uint32_t samplingSlots = 0)
{
    writer::ArchiveWriter archive;
    for (uint32_t i = 0; i < samplingSlots; ++i)
        archive.addTimeSampling(1.0 / 24.0, {0.0});
    writer::AddXform(archive.top(), "xf", spec);
    keep = abc_test_support::OpenArchiveBytes(archive.finish());
    return AbcGeom::IXform(keep.getTop(), "xf");
}

// A small tolerance is needed because the sine and cosine of 90 degrees, computed in floating
// point from radians, are not exactly 1 and 0.
void ExpectMatrixNear(const Abc::M44d& actual, const Abc::M44d& expected)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual[row][column], expected[row][column], 1e-12) << row << "," << column;
}

TEST(AbcXform, TranslateThenRotateZ90)
{
    writer::XformSpec spec;
    // One op byte per step: 0x10 translates and 0x60 rotates about Z. The values of a sample are
    // the channels of its ops laid end to end, so 1, 2, 3 belong to the translation and 90, in
    // degrees, to the rotation.
    spec.ops = {0x10, 0x60};
    spec.values = {{1, 2, 3, 90}};
    Abc::IArchive archive;
    AbcGeom::IXform xf = OpenSingleXform(spec, archive);
    ASSERT_TRUE(xf.valid());
    const AbcGeom::XformSample sample = xf.getSchema().getValue();
    // M = Rz * T: rows (0,1,0), (-1,0,0), (0,0,1), translation (1,2,3).
    Abc::M44d expected(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    ExpectMatrixNear(sample.getMatrix(), expected);
    // The op listed last acts on a point first, so the translation is not rotated. The point
    // (1,0,0) turns to (0,1,0) and then moves to (1,3,3).
    EXPECT_EQ(sample.getTranslation(), Abc::V3d(1, 2, 3));
    EXPECT_NEAR(sample.getXRotation(), 0.0, 1e-12);
    EXPECT_NEAR(sample.getYRotation(), 0.0, 1e-12);
    EXPECT_NEAR(sample.getZRotation(), 90.0, 1e-12);
    EXPECT_NEAR(sample.getScale().x, 1.0, 1e-12);
    EXPECT_NEAR(sample.getScale().z, 1.0, 1e-12);
}

TEST(AbcXform, TranslateRotateScaleComposesScaleFirst)
{
    // The guide's second example: ops [translate, rotate Z, scale] with
    // values (1,0,0, 90, 2,2,2) give S * Rz * T.
    writer::XformSpec spec;
    spec.ops = {0x10, 0x60, 0x00};
    spec.values = {{1, 0, 0, 90, 2, 2, 2}};
    Abc::IArchive archive;
    const AbcGeom::XformSample sample = OpenSingleXform(spec, archive).getSchema().getValue();
    // Scaling comes first and doubles the rotation's rows, (0,1,0) to (0,2,0), but leaves the
    // translation at (1,0,0). In the opposite order the last row would read (2,0,0).
    ExpectMatrixNear(sample.getMatrix(), Abc::M44d(0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1));
    EXPECT_EQ(sample.getTranslation(), Abc::V3d(1, 0, 0));
    EXPECT_NEAR(sample.getZRotation(), 90.0, 1e-12);
    EXPECT_NEAR(sample.getScale().x, 2.0, 1e-12);
    EXPECT_NEAR(sample.getScale().y, 2.0, 1e-12);
    EXPECT_NEAR(sample.getScale().z, 2.0, 1e-12);
}

TEST(AbcXform, EulerAnglesOfCombinedRotations)
{
    writer::XformSpec spec;
    // Rotations applied X first: ops listed Z, Y, X compose to X * Y * Z.
    spec.ops = {0x60, 0x50, 0x40};
    // The values follow the order of the ops, so 30 belongs to Z, 20 to Y and 10 to X. Three
    // different angles expose a mix-up of axes or of order.
    spec.values = {{30, 20, 10}};
    Abc::IArchive archive;
    const AbcGeom::XformSample sample = OpenSingleXform(spec, archive).getSchema().getValue();
    EXPECT_NEAR(sample.getXRotation(), 10.0, 1e-9);
    EXPECT_NEAR(sample.getYRotation(), 20.0, 1e-9);
    EXPECT_NEAR(sample.getZRotation(), 30.0, 1e-9);
}

TEST(AbcXform, ConstantAndAnimated)
{
    writer::XformSpec still;
    // Refers to the sampling added by the helper's samplingSlots argument of 1; index 0 is the
    // default sampling.
    still.timeSampling = 1;
    still.ops = {0x10};
    // Two samples with equal values: constancy depends on what the samples hold, not on how many
    // there are.
    still.values = {{1, 2, 3}, {1, 2, 3}};
    Abc::IArchive stillArchive;
    AbcGeom::IXform stillXform = OpenSingleXform(still, stillArchive, 1);
    EXPECT_TRUE(stillXform.getSchema().isConstant());
    EXPECT_EQ(stillXform.getSchema().getNumSamples(), 2u);

    writer::XformSpec moving = still;
    moving.values = {{1, 2, 3}, {4, 5, 6}};
    Abc::IArchive movingArchive;
    AbcGeom::IXform movingXform = OpenSingleXform(moving, movingArchive, 1);
    EXPECT_FALSE(movingXform.getSchema().isConstant());
    // One second lies far past the second sample at 1/24, so the last sample is the one read.
    EXPECT_EQ(movingXform.getSchema().getValue(Abc::ISampleSelector(1.0)).getTranslation(), Abc::V3d(4, 5, 6));

    // Only the inherits flag changes: still animated.
    writer::XformSpec inheritsChange = still;
    // One flag per sample, while the translation stays the same in both. Code that compared just
    // the values would take this transform for constant.
    inheritsChange.inherits = {true, false};
    Abc::IArchive inheritsArchive;
    AbcGeom::IXform inheritsXform = OpenSingleXform(inheritsChange, inheritsArchive, 1);
    EXPECT_FALSE(inheritsXform.getSchema().isConstant());
    // The index_t casts select by sample number; a double would be taken as a time.
    EXPECT_TRUE(inheritsXform.getSchema().getInheritsXforms(Abc::ISampleSelector(Abc::index_t(0))));
    EXPECT_FALSE(inheritsXform.getSchema().getInheritsXforms(Abc::ISampleSelector(Abc::index_t(1))));
}

TEST(AbcXform, MissingChannelsStayZeroAndNoOpsIsIdentity)
{
    // The first transform is put together property by property, because its .vals holds fewer
    // values than its op takes.
    writer::ArchiveWriter archive;
    writer::ObjectSpec& object =
        archive.top().addChild("short", writer::SchemaObjectMetaData("AbcGeom_Xform_v3", ".xform", false));
    writer::CompoundSpec& xform = object.properties.addCompound(".xform");
    xform.addScalar(".inherits", writer::kBool, 1, {{1}});
    // This op fills a whole matrix and takes sixteen channels, but three values follow.
    xform.addScalar(".ops", writer::kUint8, 1, {{0x30}});
    xform.addScalar(".vals", writer::kFloat64, 3, {writer::ValueBytes(std::vector<double>{1, 2, 3})});
    writer::XformSpec none;
    none.values = {{}};
    writer::AddXform(archive.top(), "none", none);
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());

    AbcGeom::IXform shortXform(opened.getTop(), "short");
    ASSERT_TRUE(shortXform.valid());
    // The three stored values fill the start of the first row and the other thirteen entries are
    // 0. That includes the diagonal: missing channels do not fall back to the identity.
    Abc::M44d expected(1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(shortXform.getSchema().getValue().getMatrix(), expected);

    AbcGeom::IXform identity(opened.getTop(), "none");
    ASSERT_TRUE(identity.valid());
    // With no ops there is nothing to compose, so the result is the identity, not the zero matrix
    // that missing channels lead to above.
    EXPECT_EQ(identity.getSchema().getNumOps(), 0u);
    EXPECT_EQ(identity.getSchema().getValue().getMatrix(), Abc::M44d());
}

} // namespace
