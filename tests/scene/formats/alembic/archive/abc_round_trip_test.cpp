// Archives made by the test writer read back: objects, schema matching,
// time samplings and sample selection, nested compounds and typed values.
#include "abc_test_support.h"
#include "abc_test_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace zev_alembic;
namespace writer = abc_test_writer;

// /xf: three transform samples at 24 per second; /xf/mesh: one triangle.
writer::Bytes AnimatedTransformOverTriangle()
{
    writer::ArchiveWriter archive;
    // Archive metadata is one string of key=value pairs separated by semicolons; GetArchiveInfo
    // picks its fields out of it.
    archive.setArchiveMetaData("_ai_AlembicVersion=test 1;_ai_Application=RoundTrip;_ai_DateWritten=today;"
                               "_ai_Description=three frames");
    const uint32_t fps24 = archive.addTimeSampling(1.0 / 24.0, {0.0}, 3);
    writer::XformSpec xform;
    xform.timeSampling = fps24;
    xform.ops = {0x10};
    // One translation per frame, with x equal to the sample index, so the value read back tells
    // which sample was chosen.
    xform.values = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    writer::ObjectSpec& xf = writer::AddXform(archive.top(), "xf", xform);
    writer::MeshSpec mesh;
    mesh.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    mesh.faceIndices = {{0, 1, 2}};
    mesh.faceCounts = {{3}};
    writer::AddPolyMesh(xf, "mesh", mesh);
    return archive.finish();
}

TEST(AbcRoundTrip, AnimatedTransformOpensAsOgawaFromAFile)
{
    // The process id in the name keeps test runs going on at the same time from writing to the
    // same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("abc_round_trip_" + std::to_string(::getpid()) + ".abc");
    {
        const writer::Bytes bytes = AnimatedTransformOverTriangle();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the factory opens the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    AbcCoreFactory::IFactory factory;
    factory.setPolicy(Abc::ErrorHandler::kQuietNoopPolicy);
    factory.setOgawaNumStreams(1);
    // Starts as kUnknown so that the kOgawa check proves that the factory set it.
    AbcCoreFactory::IFactory::CoreType core = AbcCoreFactory::IFactory::kUnknown;
    Abc::IArchive archive = factory.getArchive(path.string(), core);
    // Removed before the first ASSERT, because a failing one returns at once and would leave the
    // file behind. The samples below are read after the file has gone from its directory.
    std::filesystem::remove(path);
    ASSERT_TRUE(archive.valid()) << archive.getErrorLog();
    EXPECT_EQ(core, AbcCoreFactory::IFactory::kOgawa);
    EXPECT_EQ(archive.getName(), path.string());

    std::string application, version, date, description;
    uint32_t number = 0;
    Abc::GetArchiveInfo(archive, application, version, number, date, description);
    EXPECT_EQ(application, "RoundTrip");
    EXPECT_EQ(version, "test 1");
    // This number is not in the metadata string set above; it is the one the writer stores with
    // the archive.
    EXPECT_EQ(number, 10812u);
    EXPECT_EQ(date, "today");
    EXPECT_EQ(description, "three frames");

    AbcGeom::IXform xf(archive.getTop(), "xf");
    ASSERT_TRUE(xf.valid());
    const AbcGeom::IXformSchema& schema = xf.getSchema();
    EXPECT_EQ(schema.getNumSamples(), 3u);
    EXPECT_FALSE(schema.isConstant());
    const Abc::TimeSamplingPtr sampling = schema.getTimeSampling();
    EXPECT_DOUBLE_EQ(sampling->getSampleTime(2), 2.0 / 24.0);
    EXPECT_DOUBLE_EQ(sampling->getTimeSamplingType().getTimePerCycle(), 1.0 / 24.0);
    // 0.05 s lies nearest to 1/24 s.
    EXPECT_EQ(schema.getValue(Abc::ISampleSelector(0.05)).getTranslation(), Abc::V3d(1, 0, 0));
    // The index_t cast selects by index, while a double selects by time, as above.
    EXPECT_EQ(schema.getValue(Abc::ISampleSelector(Abc::index_t(2))).getTranslation(), Abc::V3d(2, 0, 0));
    // An index past the end is clamped to the last sample, here 7 to 2.
    EXPECT_EQ(schema.getValue(Abc::ISampleSelector(Abc::index_t(7))).getTranslation(), Abc::V3d(2, 0, 0));

    AbcGeom::IPolyMesh mesh(xf, "mesh");
    ASSERT_TRUE(mesh.valid());
    EXPECT_EQ(mesh.getSchema().getPositionsProperty().getValue()->size(), 3u);
}

// Writes four children per schema and asks each of the six typed classes about each child. One
// match is expected for the full and the legacy form and none for the other two.
TEST(AbcRoundTrip, SixSchemaTitlesMatchStrictlyAndNearMissesDoNot)
{
    const struct {
        const char* title;
        const char* compound;
    } schemas[] = {{"AbcGeom_Xform_v3", ".xform"}, {"AbcGeom_PolyMesh_v1", ".geom"}, {"AbcGeom_Curve_v2", ".geom"},
        {"AbcGeom_SubD_v1", ".geom"}, {"AbcGeom_NuPatch_v2", ".geom"},
        {"AbcMaterial_Material_v1", ".material"}};
    writer::ArchiveWriter archive;
    for (const auto& schema : schemas) {
        archive.top().addChild(schema.title, writer::SchemaObjectMetaData(schema.title, schema.compound, false));
        // The title without the name of its compound is not enough for a strict match.
        archive.top().addChild(std::string(schema.title) + "_bare", std::string("schema=") + schema.title);
        archive.top().addChild(std::string(schema.title) + "_legacy",
            std::string("schema=") + schema.title + ":" + schema.compound);
        // One added letter after the version makes a different title, so a comparison by prefix
        // would fail this case.
        archive.top().addChild(std::string(schema.title) + "_near",
            std::string("schemaObjTitle=") + schema.title + "x:" + schema.compound);
    }
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());
    ASSERT_TRUE(opened.valid());
    Abc::IObject top = opened.getTop();
    ASSERT_EQ(top.getNumChildren(), 24u);
    // Returns one flag per class, in the order of the schemas table. The two orders must stay the
    // same, because expected[i] is set by the table index.
    const auto matchesExactlyOne = [](const Abc::MetaData& metaData) {
        return std::vector<bool>{AbcGeom::IXform::matches(metaData), AbcGeom::IPolyMesh::matches(metaData),
            AbcGeom::ICurves::matches(metaData), AbcGeom::ISubD::matches(metaData),
            AbcGeom::INuPatch::matches(metaData), AbcMaterial::IMaterial::matches(metaData)};
    };
    // Children were added in groups of four, so schema i starts at child i * 4, followed by its
    // bare, legacy and near forms.
    for (size_t i = 0; i < 6; ++i) {
        std::vector<bool> expected(6, false);
        expected[i] = true;
        EXPECT_EQ(matchesExactlyOne(top.getChild(i * 4).getMetaData()), expected) << schemas[i].title;
        EXPECT_EQ(matchesExactlyOne(top.getChild(i * 4 + 1).getMetaData()), std::vector<bool>(6, false));
        EXPECT_EQ(matchesExactlyOne(top.getChild(i * 4 + 2).getMetaData()), expected) << "legacy form";
        EXPECT_EQ(matchesExactlyOne(top.getChild(i * 4 + 3).getMetaData()), std::vector<bool>(6, false));
    }
}

TEST(AbcRoundTrip, NestedCompoundsKeepOrderAndTypedValuesReadBack)
{
    writer::ArchiveWriter archive;
    writer::ObjectSpec& object = archive.top().addChild("holder");
    writer::CompoundSpec& outer = object.properties.addCompound("outer");
    outer.addScalar("first", writer::kFloat32, 1, {writer::ValueBytes(std::vector<float>{2.5f})});
    writer::CompoundSpec& inner = outer.addCompound("inner", "note=inside");
    inner.addScalar("colour", writer::kFloat32, 3, {writer::ValueBytes(std::vector<float>{0.5f, 0.25f, 1.0f})}, 0,
        "interpretation=rgb");
    inner.addScalar("label", writer::kString, 1, {writer::StringBytes({"hello"})});
    inner.addScalar("wide", writer::kWstring, 1, {writer::WideStringBytes({U"h\u00e9\U0001F600"})});
    // The empty string in the middle must survive as an element of its own and not merge with its
    // neighbours.
    inner.addArray("names", writer::kString, 1, {{writer::StringBytes({"a", "", "bc"}), {3}}});
    // Six values in a shape of 2 by 3; both the shape and the flat count are checked below.
    inner.addArray("grid", writer::kInt32, 1, {{writer::ValueBytes(std::vector<int32_t>{1, 2, 3, 4, 5, 6}), {2, 3}}});
    // Added after the compound, so the check of the outer order covers a scalar on each side of
    // it.
    outer.addScalar("last", writer::kInt32, 1, {writer::ValueBytes(std::vector<int32_t>{9})});
    // inner is used again after outer has gained another property, so the writer must keep
    // references to its compounds usable while their parent grows. The two empty samples differ in
    // shape: this one has no dimensions, the next has one of size zero.
    inner.addArray("noPoints", writer::kFloat32, 3, {{{}, {}}});
    inner.addArray("noNames", writer::kString, 1, {{{}, {0}}});

    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());
    Abc::ICompoundProperty outerProperty(opened.getTop().getChild("holder").getProperties(), "outer");
    ASSERT_TRUE(outerProperty.valid());
    ASSERT_EQ(outerProperty.getNumProperties(), 3u);
    EXPECT_EQ(outerProperty.getPropertyHeader(0).getName(), "first");
    EXPECT_EQ(outerProperty.getPropertyHeader(1).getName(), "inner");
    EXPECT_EQ(outerProperty.getPropertyHeader(2).getName(), "last");
    EXPECT_EQ(Abc::IFloatProperty(outerProperty, "first").getValue(), 2.5f);
    EXPECT_EQ(Abc::IInt32Property(outerProperty, "last").getValue(), 9);

    Abc::ICompoundProperty innerProperty(outerProperty, "inner");
    ASSERT_TRUE(innerProperty.valid());
    EXPECT_EQ(innerProperty.getMetaData().get("note"), "inside");
    // A nested compound knows both the compound it lies in and the object that owns the whole
    // tree.
    EXPECT_EQ(innerProperty.getParent().getName(), "outer");
    EXPECT_EQ(innerProperty.getObject().getName(), "holder");
    const std::vector<std::string> order{"colour", "label", "wide", "names", "grid", "noPoints", "noNames"};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(innerProperty.getPropertyHeader(i).getName(), order[i]);

    EXPECT_EQ(Abc::IC3fProperty(innerProperty, "colour").getValue(), Abc::C3f(0.5f, 0.25f, 1.0f));
    // The rgb interpretation from the metadata belongs to the match, not just the three floats.
    EXPECT_TRUE(Abc::IC3fProperty::matches(*innerProperty.getPropertyHeader("colour")));
    EXPECT_EQ(Abc::IStringProperty(innerProperty, "label").getValue(), "hello");
    // Code points above U+FFFF become surrogate pairs.
    EXPECT_EQ(Abc::IWstringProperty(innerProperty, "wide").getValue(), u"h\u00e9\U0001F600");
    Abc::StringArraySamplePtr names = Abc::IStringArrayProperty(innerProperty, "names").getValue();
    EXPECT_EQ(names->getValues(), (std::vector<std::string>{"a", "", "bc"}));
    Abc::Int32ArraySamplePtr grid = Abc::IInt32ArrayProperty(innerProperty, "grid").getValue();
    EXPECT_EQ(grid->getDimensions(), Abc::Dimensions(std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(grid->getDimensions().numPoints(), 6u);
    // Zero-element samples are stored as empty data and read as empty.
    Abc::P3fArraySamplePtr noPoints;
    ASSERT_TRUE(Abc::IP3fArrayProperty(innerProperty, "noPoints").get(noPoints));
    EXPECT_EQ(noPoints->size(), 0u);
    Abc::StringArraySamplePtr noNames;
    ASSERT_TRUE(Abc::IStringArrayProperty(innerProperty, "noNames").get(noNames));
    EXPECT_EQ(noNames->size(), 0u);

    // Typed readers refuse another data type; the plain reader does not.
    EXPECT_FALSE(Abc::IFloatProperty(innerProperty, "colour").valid());
    // Wide and narrow strings are separate types, and neither is converted to the other.
    EXPECT_FALSE(Abc::IStringProperty(innerProperty, "wide").valid());
    // Scalars and arrays are told apart as well, even by readers that take any data type.
    EXPECT_FALSE(Abc::IScalarProperty(innerProperty, "names").valid());
    EXPECT_TRUE(Abc::IArrayProperty(innerProperty, "names").valid());
    EXPECT_FALSE(Abc::ICompoundProperty(innerProperty, "label").valid());
}

TEST(AbcRoundTrip, PodSizesAndConstancy)
{
    EXPECT_EQ(Abc::PODNumBytes(AbcCoreAbstract::kFloat32POD), 4u);
    // Strings count with a fixed size here, whatever the length of their text.
    EXPECT_EQ(Abc::PODNumBytes(AbcCoreAbstract::kStringPOD), 32u);
    EXPECT_EQ(Abc::PODNumBytes(AbcCoreAbstract::kWstringPOD), 32u);
    EXPECT_EQ(Abc::PODNumBytes(AbcCoreAbstract::kFloat64POD), 8u);
    EXPECT_EQ(Abc::DataType(AbcCoreAbstract::kFloat32POD, 3).getNumBytes(), 12u);

    writer::ArchiveWriter archive;
    const uint32_t perSecond = archive.addTimeSampling(1.0, {0.0});
    writer::CompoundSpec& props = archive.top().addChild("o").properties;
    const auto floats = [](float value) { return writer::ValueBytes(std::vector<float>{value}); };
    props.addScalar("once", writer::kFloat32, 1, {floats(1)}, perSecond);
    // Equal samples make the property constant, but its count stays at three: being constant does
    // not mean having one sample.
    props.addScalar("same", writer::kFloat32, 1, {floats(4), floats(4), floats(4)}, perSecond);
    // Values repeat at the start, in the middle and at the end, so an index cannot be taken as the
    // number of distinct values before it. The loop below checks all six.
    props.addScalar("k", writer::kFloat32, 1, {floats(1), floats(1), floats(2), floats(2), floats(3), floats(3)},
        perSecond);
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());
    Abc::ICompoundProperty compound = opened.getTop().getChild("o").getProperties();

    Abc::IFloatProperty once(compound, "once");
    EXPECT_TRUE(once.isConstant());
    EXPECT_EQ(once.getNumSamples(), 1u);
    Abc::IFloatProperty same(compound, "same");
    EXPECT_TRUE(same.isConstant());
    EXPECT_EQ(same.getNumSamples(), 3u);
    EXPECT_EQ(same.getValue(Abc::ISampleSelector(Abc::index_t(2))), 4.0f);
    Abc::IFloatProperty k(compound, "k");
    EXPECT_FALSE(k.isConstant());
    const float expected[] = {1, 1, 2, 2, 3, 3};
    for (Abc::index_t i = 0; i < 6; ++i)
        EXPECT_EQ(k.getValue(Abc::ISampleSelector(i)), expected[i]) << i;
    // At one sample per second, 3.9 lies nearest to sample 4, whose value is 3. Rounding down
    // would choose sample 3 and give 2.
    EXPECT_EQ(k.getValue(Abc::ISampleSelector(3.9)), 3.0f);
}

// An acyclic sampling has no period, so a special time per cycle marks it and each sample time is
// stored by itself.
TEST(AbcRoundTrip, AcyclicSamplingReportsTheSentinel)
{
    const double sentinel = Abc::TimeSamplingType::AcyclicTimePerCycle();
    // Compared exactly, because this value is written to the file and has to be recognised when
    // read back.
    EXPECT_EQ(sentinel, 5.6177910464447366e306);
    writer::ArchiveWriter archive;
    // The times are unevenly spaced, so no period could produce them.
    const uint32_t acyclic = archive.addTimeSampling(sentinel, {0.0, 0.5, 2.0}, 3);
    const auto doubles = [](double value) { return writer::ValueBytes(std::vector<double>{value}); };
    archive.top().addChild("o").properties.addScalar("v", writer::kFloat64, 1, {doubles(0), doubles(1), doubles(2)},
        acyclic);
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());
    const Abc::TimeSamplingPtr sampling = opened.getTimeSampling(acyclic);
    ASSERT_NE(sampling, nullptr);
    EXPECT_TRUE(sampling->getTimeSamplingType().isAcyclic());
    EXPECT_EQ(sampling->getTimeSamplingType().getTimePerCycle(), sentinel);
    // The samples per cycle are the largest 32-bit value, not the number of stored times, which is
    // three.
    EXPECT_EQ(sampling->getTimeSamplingType().getNumSamplesPerCycle(), 4294967295u);
    EXPECT_EQ(sampling->getSampleTime(2), 2.0);
    Abc::IDoubleProperty value(opened.getTop().getChild("o").getProperties(), "v");
    // 1.3 is 0.8 away from 0.5 and 0.7 away from 2.0, so the third sample is the nearest.
    EXPECT_EQ(value.getValue(Abc::ISampleSelector(1.3)), 2.0);
    // 0.25 lies exactly halfway between the first two times, and the tie goes to the earlier one.
    EXPECT_EQ(value.getValue(Abc::ISampleSelector(0.25)), 0.0);
}

} // namespace

namespace {

// An instance shows the properties and children of its target but keeps its own path and metadata.
// Targets that are missing or lead in a circle must not stop it from opening.
TEST(AbcRoundTrip, InstancesReadAsTheirTargetUnderTheirOwnPath)
{
    writer::ArchiveWriter archive;
    writer::ObjectSpec& source = archive.top().addChild("src", "note=source");
    source.properties.addScalar("size", writer::kInt32, 1, {writer::ValueBytes(std::vector<int32_t>{7})});
    source.addChild("leaf");
    // An instance is a child marked isInstance=1 with its target's full path in .instanceSource.
    // The lambda holds the archive by reference and must run before finish().
    const auto instanceOf = [&archive](const std::string& name, const std::string& target) {
        writer::ObjectSpec& instance = archive.top().addChild(name, "isInstance=1");
        instance.properties.addScalar(".instanceSource", writer::kString, 1, {writer::StringBytes({target})});
    };
    instanceOf("copy", "/src");
    instanceOf("broken", "/missing");
    // These two name each other, so following the sources without a limit would never end.
    instanceOf("ping", "/pong");
    instanceOf("pong", "/ping");
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());

    Abc::IObject copy = opened.getTop().getChild("copy");
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(copy.getFullName(), "/copy");
    // The metadata is the instance's own; the target has no isInstance entry.
    EXPECT_EQ(copy.getMetaData().get("isInstance"), "1");
    EXPECT_EQ(Abc::IInt32Property(copy.getProperties(), "size").getValue(), 7);
    ASSERT_EQ(copy.getNumChildren(), 1u);
    // The path of a child is built from the instance, not from /src/leaf where it is stored.
    EXPECT_EQ(copy.getChild(0).getFullName(), "/copy/leaf");
    // Going up from the child leads back to the very same instance object and not to the target.
    EXPECT_EQ(copy.getChild(0).getParent().getPtr(), copy.getPtr());

    // Unresolved instances read as themselves.
    Abc::IObject broken = opened.getTop().getChild("broken");
    ASSERT_TRUE(broken.valid());
    // With no target to stand in for it, the object shows its own properties, the source path
    // among them.
    EXPECT_TRUE(broken.getProperties().getPropertyHeader(".instanceSource"));
    EXPECT_TRUE(opened.getTop().getChild("ping").valid());
    EXPECT_TRUE(opened.getTop().getChild("pong").valid());
}

} // namespace
