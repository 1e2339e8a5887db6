// Reads arbitrary bytes as a geometry archive: open it, walk every object
// and property, read every sample (plain and through the typed schemas).
// Whatever the bytes, nothing crashes, reads outside the input or loops,
// and no sample holds more values than the input has bytes for.
//
// Walks are bounded (objects, samples per property, samples in all) so that
// archives whose groups are shared many times over stay fast.
#include "scene/formats/alembic/archive/alembic_archive.h"

#include "fuzz/support/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace zev_alembic;

// Both totals cover the whole archive, not one object. At 64 samples per property, the 20000 total
// runs out only after at least 313 properties have been read.
constexpr size_t kMaxObjects = 2000;
constexpr size_t kMaxSamplesPerProperty = 64;
constexpr size_t kMaxSamples = 20000;

// One instance serves one input: its counters are never reset, so every recursive call draws on
// the same budget. inputSize must be set before the walk, since the size checks compare against it
// and its default of 0 would fail on a non-empty sample.
struct ArchiveFuzzWalk {
    size_t inputSize = 0;
    size_t objects = 0;
    size_t samples = 0;

    // The counters only grow, so once this is true it stays true and every enclosing loop ends as
    // the recursion unwinds.
    bool exhausted() const { return objects >= kMaxObjects || samples >= kMaxSamples; }

    // Each sample is asked for in all three forms, whatever its data type, and only a form whose
    // getter returns true is checked.
    void readScalar(const Abc::IScalarProperty& scalar)
    {
        for (size_t s = 0; s < scalar.getNumSamples() && s < kMaxSamplesPerProperty && !exhausted(); ++s, ++samples) {
            const Abc::ISampleSelector at{Abc::index_t(s)};
            std::vector<uint8_t> bytes;
            std::vector<std::string> strings;
            std::vector<std::u16string> wide;
            if (scalar.getBytes(bytes, at))
                fuzz::Check(bytes.size() <= inputSize, "scalar sample larger than the input");
            // A string scalar must give exactly as many strings as its type's extent: with an
            // extent of 3, two or four strings fail the check.
            if (scalar.getStrings(strings, at))
                fuzz::Check(strings.size() == scalar.getDataType().getExtent(), "scalar string count");
            if (scalar.getWideStrings(wide, at))
                fuzz::Check(wide.size() == scalar.getDataType().getExtent(), "scalar wide string count");
        }
    }

    void readArray(const Abc::IArrayProperty& array)
    {
        // The counters advance in the loop header, so a sample that cannot be read and hits the
        // continue still uses up budget.
        for (size_t s = 0; s < array.getNumSamples() && s < kMaxSamplesPerProperty && !exhausted(); ++s, ++samples) {
            Abc::ArraySamplePtr sample;
            if (!array.get(sample, Abc::ISampleSelector(Abc::index_t(s))))
                continue;
            // Strings add their number here, not their length. With the padding allowance of 2040,
            // an input of 100 bytes may give a total of up to 2140.
            const size_t stored = sample->getBytes().size() + sample->getStrings().size() +
                sample->getWideStrings().size();
            // One element of padding at most beyond the stored payload.
            fuzz::Check(stored <= inputSize + 255 * 8, "array sample larger than the input");
        }
    }

    // Properties are listed by index but opened by name, so both lookups run. Material node
    // parameters come through here too and share the same budget.
    void walkCompound(const Abc::ICompoundProperty& compound)
    {
        for (size_t i = 0; i < compound.getNumProperties() && !exhausted(); ++i) {
            const Abc::PropertyHeader& header = compound.getPropertyHeader(i);
            if (header.isCompound())
                walkCompound(Abc::ICompoundProperty(compound, header.getName()));
            else if (header.isScalar())
                readScalar(Abc::IScalarProperty(compound, header.getName()));
            else
                readArray(Abc::IArrayProperty(compound, header.getName()));
        }
    }

    // The object is opened as each schema type in turn, whatever it really is. Schemas are built
    // from parent and name, so the caller must make sure that the parent is valid.
    void readSchemas(const Abc::IObject& object)
    {
        const Abc::IObject parent = object.getParent();
        const std::string& name = object.getName();
        // A floating-point selector picks by time, while the property readers pick by index.
        const Abc::ISampleSelector middle(0.5);
        AbcGeom::IXform xform(parent, name);
        if (xform.valid()) {
            xform.getSchema().getValue(middle);
            xform.getSchema().isConstant();
        }
        AbcGeom::IPolyMesh mesh(parent, name);
        if (mesh.valid()) {
            const AbcGeom::IPolyMeshSchema& schema = mesh.getSchema();
            schema.getValue(middle);
            schema.getTopologyVariance();
            const AbcGeom::IN3fGeomParam::Sample normals = schema.getNormalsParam().getExpandedValue(middle);
            const AbcGeom::IV2fGeomParam::Sample uvs = schema.getUVsParam().getIndexedValue(middle);
            // Validity is tested first because the indices are dereferenced right after it. With 4
            // values, only indices 0 to 3 pass.
            for (size_t k = 0; uvs.valid() && k < uvs.getIndices()->size(); ++k)
                fuzz::Check((*uvs.getIndices())[k] < uvs.getVals()->size(), "UV index beyond the values");
            fuzz::Check(normals.getVals() != nullptr, "normals sample without values");
        }
        // From here on the schemas are queried without a valid() test, so these calls also run on
        // objects of another type.
        AbcGeom::ISubD subd(parent, name);
        subd.getSchema().getNumSamples();
        subd.getSchema().getTopologyVariance();
        AbcGeom::ICurves(parent, name).getSchema().getTopologyVariance();
        AbcGeom::INuPatch(parent, name).getSchema().getTopologyVariance();
        AbcMaterial::IMaterial material(parent, name);
        // Nodes and connections have their own caps, at most 64 * 64 = 4096 connections per
        // material, because they do not count as samples.
        for (size_t i = 0; i < material.getSchema().getNumNetworkNodes() && i < 64; ++i) {
            const AbcMaterial::IMaterialSchema::NetworkNode node = material.getSchema().getNetworkNode(i);
            std::string text, input, connected, output;
            node.getNodeType(text);
            node.getTarget(text);
            walkCompound(node.getParameters());
            for (size_t c = 0; c < node.getNumConnections() && c < 64; ++c)
                node.getConnection(c, input, connected, output);
        }
        std::string path;
        AbcMaterial::getMaterialAssignmentPath(object, path);
    }

    void walkObject(const Abc::IObject& object)
    {
        if (!object.valid() || exhausted())
            return;
        // Counted before its contents are read: the 2000th object exhausts the budget, so its
        // properties and children are skipped, though its schemas are still tried.
        ++objects;
        walkCompound(object.getProperties());
        // The top object has no valid parent to open schemas from, so only its properties and
        // children are read.
        if (object.getParent().valid())
            readSchemas(object);
        for (size_t i = 0; i < object.getNumChildren() && !exhausted(); ++i)
            walkObject(object.getChild(i));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AbcCoreFactory::IFactory factory;
    // Failures must show up as invalid objects, not exceptions, because the valid() tests below
    // and in the walk rely on that.
    factory.setPolicy(Abc::ErrorHandler::kQuietNoopPolicy);
    AbcCoreFactory::IFactory::CoreType core = AbcCoreFactory::IFactory::kUnknown;
    Abc::IArchive archive = factory.getArchiveFromBytes(std::vector<uint8_t>(data, data + size), core);
    if (!archive.valid()) {
        fuzz::Check(!archive.getErrorLog().empty(), "refused archive without a reason");
        return 0;
    }
    std::string application, version, date, description;
    uint32_t number = 0;
    Abc::GetArchiveInfo(archive, application, version, number, date, description);
    // Time samplings are queried from the archive itself, so those that no visited property uses
    // are covered too.
    for (uint32_t i = 0; i < archive.getNumTimeSamplings(); ++i)
        archive.getTimeSampling(i)->getNearIndex(1.0, 100);
    ArchiveFuzzWalk walk;
    walk.inputSize = size;
    walk.walkObject(archive.getTop());
    return 0;
}
