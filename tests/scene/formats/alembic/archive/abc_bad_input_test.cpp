// Archives that are not what they claim: HDF5 archives, truncated files and
// the deliberately damaged archives kept in data/. Each opens or is refused
// without crashing, and what can still be read is checked.
#include "abc_archive_walk.h"
#include "abc_test_support.h"
#include "abc_test_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace zev_alembic;
using AbcCoreFactory::IFactory;
namespace writer = abc_test_writer;

// Opens a file from data/ by name with the quiet error policy, so a refusal comes back as an
// invalid archive with text in its error log. core is an output: the factory reports through it
// which format it found.
Abc::IArchive OpenDamagedArchive(const std::string& name, IFactory::CoreType& core)
{
    IFactory factory;
    factory.setPolicy(Abc::ErrorHandler::kQuietNoopPolicy);
    return factory.getArchive(abc_test_support::ArchiveDataPath(name), core);
}

TEST(AbcBadInput, Hdf5SignatureGivesTheClearText)
{
    // The HDF5 signature is followed by zeros up to 512 bytes, so the input is more than a bare
    // signature and cannot be turned down for its length.
    std::vector<uint8_t> bytes = {0x89, 0x48, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};
    bytes.resize(512, 0);
    IFactory factory;
    // Starting from kOgawa, the kUnknown check below shows that the factory wrote the value on
    // failure and did not leave the caller's one standing.
    IFactory::CoreType core = IFactory::kOgawa;
    Abc::IArchive archive = factory.getArchiveFromBytes(bytes, core);
    EXPECT_FALSE(archive.valid());
    EXPECT_EQ(core, IFactory::kUnknown);
    EXPECT_EQ(archive.getErrorLog(), "HDF5-based Alembic archives are not supported");
    // A refused archive can still be asked for its top object; it hands back an invalid one.
    EXPECT_FALSE(archive.getTop().valid());
}

TEST(AbcBadInput, OtherFilesAreNotArchives)
{
    IFactory factory;
    IFactory::CoreType core = IFactory::kOgawa;
    Abc::IArchive missing = factory.getArchive(abc_test_support::ArchiveDataPath("no_such.abc"), core);
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(core, IFactory::kUnknown);
    // Pins the numeric value as well as the name, so reordering the enumerators fails here.
    EXPECT_EQ(int(core), 2);
    EXPECT_EQ(missing.getErrorLog(), "not an Alembic archive");

    // The text has 34 characters, above the 16 bytes below which EveryTruncationFailsCleanly sees
    // this same message, so it is refused for its content and not for its length.
    const std::string text = "just some text that is long enough";
    Abc::IArchive plain = factory.getArchiveFromBytes(std::vector<uint8_t>(text.begin(), text.end()), core);
    EXPECT_EQ(plain.getErrorLog(), "not an Alembic archive");

    // An unfinished file (frozen flag clear) is damaged.
    std::vector<uint8_t> unfinished = abc_test_writer::ArchiveWriter().finish();
    // Byte 5 comes right after the signature, which stays intact. That is why the archive is
    // recognised and then called damaged, not foreign.
    unfinished[5] = 0x00;
    Abc::IArchive open = factory.getArchiveFromBytes(unfinished, core);
    EXPECT_FALSE(open.valid());
    EXPECT_EQ(open.getErrorLog(), "damaged archive");
}

// Builds a valid archive with an animated transform, a triangle with indexed UVs below it and a
// material beside it. The truncation and byte-flip tests open one archive per byte of this result,
// so whatever is added here lengthens both.
writer::Bytes SmallSceneFixture()
{
    writer::ArchiveWriter archive;
    archive.setArchiveMetaData("_ai_Application=Fixture");
    const uint32_t sampling = archive.addTimeSampling(1.0 / 24.0, {0.0}, 2);
    writer::XformSpec xform;
    xform.timeSampling = sampling;
    // A sample holds the channels of its ops back to back. 0x10 takes three, as in the translation
    // of the round-trip test, which leaves the fourth value (90, then 45) to 0x60.
    xform.ops = {0x10, 0x60};
    xform.values = {{1, 2, 3, 90}, {1, 2, 4, 45}};
    writer::ObjectSpec& xf = writer::AddXform(archive.top(), "xf", xform);
    writer::MeshSpec mesh;
    mesh.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    mesh.faceIndices = {{0, 1, 2}};
    mesh.faceCounts = {{3}};
    mesh.hasUVs = true;
    mesh.uvs.name = "uv";
    mesh.uvs.values = {{0, 0, 1, 0}};
    // Three indices select from two UV pairs; the second pair is used twice.
    mesh.uvs.indices = {{0, 1, 1}};
    writer::AddPolyMesh(xf, "mesh", mesh);
    writer::MaterialNodeSpec node;
    node.name = "surf";
    node.type = "phong";
    // Connections are a flat list of pairs: the input, then "node.output". No node called tex
    // exists in this material.
    node.connections = {"color", "tex.out"};
    writer::AddMaterial(archive.top(), "mat", {node});
    return archive.finish();
}

// Opens every proper prefix of a valid archive, from zero bytes to one byte short, and expects a
// refusal with the right text each time.
TEST(AbcBadInput, EveryTruncationFailsCleanly)
{
    const writer::Bytes whole = SmallSceneFixture();
    // The whole archive must open first; otherwise a broken fixture would make the refusals below
    // pass for the wrong reason.
    ASSERT_TRUE(abc_test_support::OpenArchiveBytes(whole).valid());
    // Shows that the fixture has real samples to read, so the tests built on it do not run over an
    // almost empty archive.
    EXPECT_GT(abc_test_support::WalkArchive(abc_test_support::OpenArchiveBytes(whole)).samplesRead, 10u);
    for (size_t length = 0; length < whole.size(); ++length) {
        IFactory::CoreType core = IFactory::kOgawa;
        Abc::IArchive archive = IFactory().getArchiveFromBytes(writer::Bytes(whole.begin(), whole.begin() + length), core);
        ASSERT_FALSE(archive.valid()) << length;
        EXPECT_EQ(core, IFactory::kUnknown);
        // The header takes 16 bytes: the root group's offset is the 8-byte value at byte 8. A
        // shorter input cannot hold it and counts as foreign, while 16 bytes or more are
        // recognised but incomplete.
        EXPECT_EQ(archive.getErrorLog(), length < 16 ? "not an Alembic archive" : "damaged archive") << length;
    }
}

TEST(AbcBadInput, EveryByteFlipOpensOrIsRefused)
{
    // Corrupt each byte in turn: the archive opens or is refused, and
    // walking whatever opened never reads outside the bytes (the sanitizer
    // build checks that) or loops.
    const writer::Bytes whole = SmallSceneFixture();
    for (size_t at = 0; at < whole.size(); ++at) {
        writer::Bytes damaged = whole;
        // XOR with a nonzero mask changes the byte whatever its value: 0x00 becomes 0xA5 and 0xFF
        // becomes 0x5A. The copy is made anew in each pass, so exactly one byte differs from the
        // valid archive.
        damaged[at] ^= 0xA5;
        Abc::IArchive archive = abc_test_support::OpenArchiveBytes(damaged);
        if (archive.valid()) {
            // The counts are ignored because damage may change them; what matters is that the walk
            // returns.
            abc_test_support::WalkArchive(archive);
        } else {
            EXPECT_FALSE(archive.getErrorLog().empty());
        }
    }
}

// Reads a 64-bit value in the host's byte order, using memcpy because the offset need not be
// aligned. Nothing checks the range: offset + 8 must not pass the end of bytes.
uint64_t LoadU64At(const writer::Bytes& bytes, uint64_t offset)
{
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 8);
    return value;
}

// Follows stored offsets to the slot that refers to inner and overwrites it. A group is an 8-byte
// child count followed by 8-byte child offsets, so child k's offset lies at group + 8 + 8 * k, and
// byte 8 of the file holds the root group's offset.
TEST(AbcBadInput, SelfReferencingAndDeepNestingAreBounded)
{
    // /loop/inner, then inner's group reference pointed back at an ancestor.
    writer::ArchiveWriter archive;
    archive.top().addChild("loop").addChild("inner");
    const writer::Bytes bytes = archive.finish();
    // Root child 2 is the top object; an object's child i is group child i + 1.
    const uint64_t top = LoadU64At(bytes, LoadU64At(bytes, 8) + 8 + 2 * 8);
    // Object child 0 is group child 1, so its offset lies 8 + 1 * 8 bytes into the top group.
    const uint64_t loop = LoadU64At(bytes, top + 8 + 8);
    // This is the place where inner's offset is stored, not the offset itself, because the slot is
    // what gets patched.
    const uint64_t innerSlot = loop + 8 + 8;
    // Checks the path in the untouched archive first, so the results below come from the patch.
    ASSERT_TRUE(abc_test_support::OpenArchiveBytes(bytes).getTop().getChild("loop").getChild("inner").valid());
    for (uint64_t ancestor : {top, loop}) {
        writer::Bytes looped = bytes;
        std::memcpy(looped.data() + innerSlot, &ancestor, 8);
        Abc::IArchive opened = abc_test_support::OpenArchiveBytes(looped);
        // The archive as a whole still opens; the loop is dealt with when the child is reached.
        ASSERT_TRUE(opened.valid());
        Abc::IObject loopObject = opened.getTop().getChild("loop");
        ASSERT_EQ(loopObject.getNumChildren(), 1u);
        // A group naming itself reads as the empty group; an ancestor is refused.
        EXPECT_EQ(loopObject.getChild(0).valid(), ancestor == loop) << ancestor;
        // Holds in both cases: an invalid object also reports no children, so a recursive caller
        // stops here.
        EXPECT_EQ(loopObject.getChild(0).getNumChildren(), 0u);
        // The archive has three objects including the top, so a count of four would mean that one
        // was walked again.
        EXPECT_LT(abc_test_support::WalkArchive(opened).objects, 4u);
    }

    // 300 nested objects: the ones past the bound are invalid.
    writer::ArchiveWriter deep;
    // A pointer, because it moves down to the newly made child in each pass, which a reference
    // could not do.
    writer::ObjectSpec* object = &deep.top();
    for (int i = 0; i < 300; ++i)
        object = &object->addChild("d");
    Abc::IArchive deepArchive = abc_test_support::OpenArchiveBytes(deep.finish());
    Abc::IObject walk = deepArchive.getTop();
    int depth = 0;
    // Both conditions are needed: at the bound the parent still reports one child, but that child
    // is invalid.
    while (walk.getNumChildren() == 1 && walk.getChild(0).valid()) {
        walk = walk.getChild(0);
        ++depth;
    }
    // Of the 300 nested objects the first 256 below the top open, and the next one is refused.
    EXPECT_EQ(depth, 256);
}

// Shared by the tests on files from data/. Opening through it also walks the archive, so each of
// these tests reads the whole file as well as the parts it checks.
class DamagedArchives : public ::testing::Test {
protected:
    Abc::IArchive open(const std::string& name)
    {
        IFactory::CoreType core = IFactory::kUnknown;
        Abc::IArchive archive = OpenDamagedArchive(name, core);
        if (archive.valid())
            counts = abc_test_support::WalkArchive(archive);
        return archive;
    }
    // Filled by open() when the archive is valid. After a refusal it keeps its former contents.
    abc_test_support::ArchiveWalkCounts counts;
};

TEST_F(DamagedArchives, EachOpensOrIsRefusedAndWalksToTheEnd)
{
    // The flag is the expected result of opening. Damage deeper inside does not count, which is
    // why most of these files open.
    const struct {
        const char* file;
        bool opens;
    } table[] = {
        {"malformed_xform.abc", true},
        {"fuzzer_ReadDimensions.abc", true},
        {"bad_strings_ogawa.abc", true},
        {"fuzzer_issue26823.abc", true},
        {"issue255.abc", true},
        {"issue270.abc", true},
        {"zdi-23700-poc1.abc", true},
        {"issue283.abc", false},
    };
    for (const auto& entry : table) {
        // One test body opens several files, so the counts of the previous file must not carry
        // over to one that is refused.
        counts = abc_test_support::ArchiveWalkCounts();
        Abc::IArchive archive = open(entry.file);
        EXPECT_EQ(archive.valid(), entry.opens) << entry.file;
        // The log is empty exactly when the file opens; samples refused during the walk leave
        // nothing in it.
        EXPECT_EQ(archive.getErrorLog().empty(), entry.opens) << entry.file;
        if (archive.valid()) {
            EXPECT_GE(counts.objects, 1u) << entry.file;
        }
    }
}

TEST_F(DamagedArchives, MalformedTransformFillsOnlyTheStoredChannels)
{
    Abc::IArchive archive = open("malformed_xform.abc");
    ASSERT_TRUE(archive.valid());
    Abc::IObject object = archive.getTop().getChild("xform");
    ASSERT_TRUE(object.valid());
    // The header fails strict matching but passes on the title alone, and the IXform built below
    // still accepts the object.
    EXPECT_FALSE(AbcGeom::IXform::matches(object.getHeader()));
    EXPECT_TRUE(AbcGeom::IXform::matches(object.getHeader(), Abc::kSchemaTitleMatching));
    ASSERT_EQ(archive.getNumTimeSamplings(), 2u);
    EXPECT_DOUBLE_EQ(archive.getTimeSampling(1)->getTimeSamplingType().getTimePerCycle(), 1.0 / 24.0);
    AbcGeom::IXform xform(archive.getTop(), "xform");
    ASSERT_TRUE(xform.valid());
    EXPECT_EQ(xform.getSchema().getNumSamples(), 2u);
    // The first three values are filled and the rest stay zero. Even the diagonal is zero, where
    // an identity matrix would have ones.
    EXPECT_EQ(xform.getSchema().getValue().getMatrix(), Abc::M44d(1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// The stored dimensions are unusable, so the element count comes from the data: 25 values of 4
// bytes each, or 100 bytes.
TEST_F(DamagedArchives, BadArrayShapeFallsBackToThePayload)
{
    Abc::IArchive archive = open("fuzzer_ReadDimensions.abc");
    ASSERT_TRUE(archive.valid());
    ASSERT_EQ(archive.getNumTimeSamplings(), 1u);
    EXPECT_DOUBLE_EQ(archive.getTimeSampling(0)->getTimeSamplingType().getTimePerCycle(), 1.0 / 24.0);
    Abc::IObject object = archive.getTop().getChild("xform");
    EXPECT_TRUE(AbcGeom::IXform::matches(object.getHeader()));
    Abc::ICompoundProperty xform(object.getProperties(), ".xform");
    Abc::IUInt32ArrayProperty channels(xform, ".animChans");
    ASSERT_TRUE(channels.valid());
    Abc::UInt32ArraySamplePtr sample;
    ASSERT_TRUE(channels.get(sample));
    EXPECT_EQ(sample->size(), 25u);
    // The dimensions handed out must agree with the replaced size, or a caller looping over
    // numPoints() would run past the values.
    EXPECT_EQ(sample->getDimensions().numPoints(), 25u);
    EXPECT_EQ(AbcGeom::IXform(archive.getTop(), "xform").getSchema().getNumSamples(), 0u);
}

TEST_F(DamagedArchives, StringArrayNeverExceedsItsDimensions)
{
    Abc::IArchive archive = open("bad_strings_ogawa.abc");
    ASSERT_TRUE(archive.valid());
    AbcMaterial::IMaterial material(archive.getTop(), "material");
    ASSERT_TRUE(material.valid());
    EXPECT_TRUE(AbcMaterial::IMaterial::matches(material.getHeader()));
    EXPECT_EQ(material.getSchema().getNumNetworkNodes(), 0u);
    Abc::IStringArrayProperty names(material.getSchema(), ".shaderNames");
    ASSERT_TRUE(names.valid());
    // The array is cut to the one element its dimensions allow, however many strings its data
    // would give.
    EXPECT_EQ(names.getValue()->size(), 1u);
}

TEST_F(DamagedArchives, GarbageRootLeavesAnUnusableTop)
{
    Abc::IArchive archive = open("fuzzer_issue26823.abc");
    // Both outcomes pass here; the table in EachOpensOrIsRefusedAndWalksToTheEnd pins which one
    // occurs. If the archive opens, it must offer nothing to read.
    if (archive.valid()) {
        EXPECT_EQ(archive.getNumTimeSamplings(), 0u);
        EXPECT_EQ(archive.getArchiveVersion(), 538976288);
        EXPECT_EQ(archive.getTop().getNumChildren(), 0u);
        EXPECT_EQ(counts.samplesRead, 0u);
    } else {
        EXPECT_FALSE(archive.getErrorLog().empty());
    }
}

TEST_F(DamagedArchives, MeshWithABrokenTransformOpReference)
{
    Abc::IArchive archive = open("issue255.abc");
    ASSERT_TRUE(archive.valid());
    Abc::IObject suzanne = archive.getTop().getChild("Suzanne");
    ASSERT_TRUE(suzanne.valid());
    EXPECT_TRUE(AbcGeom::IXform::matches(suzanne.getHeader()));
    // The header still names a transform, but its schema cannot be read, so the typed object is
    // invalid. The mesh below is therefore reached through the plain IObject.
    EXPECT_FALSE(AbcGeom::IXform(archive.getTop(), "Suzanne").valid());
    AbcGeom::IPolyMesh mesh(suzanne, "SuzanneShape");
    ASSERT_TRUE(mesh.valid());
    // Altered face indices name points that do not exist: the faces are
    // refused, the points are kept.
    AbcGeom::IPolyMeshSchema::Sample sample = mesh.getSchema().getValue();
    EXPECT_FALSE(sample.valid());
    EXPECT_EQ(sample.getPositions()->size(), 507u);
    EXPECT_EQ(sample.getFaceIndices()->size(), 0u);
    // Reading the property directly skips the check against the points, so the 500 counts appear
    // here although the sample above leaves the faces out.
    EXPECT_EQ(mesh.getSchema().getFaceCountsProperty().getValue()->size(), 500u);
    EXPECT_EQ(mesh.getSchema().getNormalsParam().getScope(), AbcGeom::kVertexScope);
}

TEST_F(DamagedArchives, MeshWithDamagedPropertyHeaders)
{
    Abc::IArchive archive = open("issue270.abc");
    ASSERT_TRUE(archive.valid());
    Abc::IObject shape = archive.getTop().getChild("Suzanne").getChild("SuzanneShape");
    ASSERT_TRUE(shape.valid());
    EXPECT_TRUE(AbcGeom::IPolyMesh::matches(shape.getHeader()));
    // The object's metadata still says mesh, but the compound holding the geometry is not found,
    // so the typed mesh on the next line is invalid too.
    EXPECT_FALSE(Abc::ICompoundProperty(shape.getProperties(), ".geom").valid());
    EXPECT_FALSE(AbcGeom::IPolyMesh(shape.getParent(), "SuzanneShape").valid());
    // The damage stays local: the parent transform is still usable.
    EXPECT_TRUE(AbcGeom::IXform(archive.getTop(), "Suzanne").valid());
}

TEST_F(DamagedArchives, OversizedBlocksAndUVIndicesAreRefused)
{
    Abc::IArchive archive = open("zdi-23700-poc1.abc");
    ASSERT_TRUE(archive.valid());
    // Both counts above zero show that the walk goes on after a refused sample.
    EXPECT_GT(counts.samplesRefused, 0u);
    EXPECT_GT(counts.samplesRead, 0u);
    ASSERT_GE(archive.getNumTimeSamplings(), 2u);
    // The first sample lies at 1/24 s, not at zero, so the stored start time is kept.
    EXPECT_DOUBLE_EQ(archive.getTimeSampling(1)->getSampleTime(0), 1.0 / 24.0);

    AbcGeom::IPolyMesh cube(archive.getTop().getChild("Cube"), "Cube_001");
    ASSERT_TRUE(cube.valid());
    EXPECT_EQ(cube.getSchema().getPositionsProperty().getValue()->size(), 8u);
    const AbcGeom::IV2fGeomParam& uvs = cube.getSchema().getUVsParam();
    ASSERT_TRUE(uvs.valid());
    EXPECT_TRUE(uvs.isIndexed());
    EXPECT_EQ(uvs.getScope(), AbcGeom::kFacevaryingScope);
    EXPECT_EQ(uvs.getMetaData().get("sourceName"), "UVMap");
    // Name, scope and metadata are still readable, but the values are refused in both forms, so no
    // index reaches a caller unchecked.
    EXPECT_FALSE(uvs.getIndexedValue().valid());
    EXPECT_FALSE(uvs.getExpandedValue().valid());

    AbcGeom::IXform animated(archive.getTop(), "Camera_001");
    ASSERT_TRUE(animated.valid());
    EXPECT_EQ(animated.getSchema().getNumSamples(), 250u);
    for (const char* light : {"Light", "Light_001"}) {
        Abc::ICompoundProperty xform(archive.getTop().getChild(light).getProperties(), ".xform");
        Abc::IScalarProperty values(xform, ".vals");
        std::vector<uint8_t> bytes;
        // The property is opened without its schema to test the raw read, which must report
        // failure by its return value.
        EXPECT_FALSE(values.getBytes(bytes)) << light;
    }
}

TEST_F(DamagedArchives, EmptyRootIsRefused)
{
    Abc::IArchive archive = open("issue283.abc");
    EXPECT_FALSE(archive.valid());
    // An empty root gets the text used for foreign files, unlike a cut or unfinished archive,
    // which is reported as damaged.
    EXPECT_EQ(archive.getErrorLog(), "not an Alembic archive");
}

} // namespace
