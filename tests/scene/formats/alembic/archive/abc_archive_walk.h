/*
 * Control runs depth first from the top object. WalkObject counts an object, sends its properties
 * through WalkCompound, reopens it as typed schemas in WalkSchemas when it has a valid parent,
 * then descends into its children. One ArchiveWalkCounts is passed by reference through the
 * recursion, while WalkSchemas takes no counts and its results go nowhere.
 */
#pragma once
// Walks a whole archive the way a careful reader would: every object,
// every property, every sample, through the typed schemas too. Counts what
// it could read so tests can say what a damaged archive still gives.
#include "scene/formats/alembic/archive/alembic_archive.h"

#include <cstddef>

namespace abc_test_support {

// The two sample counters together give the samples attempted, not the number the archive
// declares, because WalkCompound stops at 300 per property. A compound adds to properties but has
// no samples of its own here.
struct ArchiveWalkCounts {
    size_t objects = 0;
    size_t properties = 0;
    size_t samplesRead = 0;
    size_t samplesRefused = 0;
};

inline void WalkCompound(const zev_alembic::Abc::ICompoundProperty& compound, ArchiveWalkCounts& counts)
{
    using namespace zev_alembic;
    for (size_t i = 0; i < compound.getNumProperties(); ++i) {
        const Abc::PropertyHeader& header = compound.getPropertyHeader(i);
        ++counts.properties;
        if (header.isCompound()) {
            WalkCompound(Abc::ICompoundProperty(compound, header.getName()), counts);
        } else if (header.isScalar()) {
            Abc::IScalarProperty scalar(compound, header.getName());
            // The cap bounds the work when a header claims a huge count: a property reporting 1000
            // samples adds 300 to the two counters together.
            for (size_t s = 0; s < scalar.getNumSamples() && s < 300; ++s) {
                std::vector<uint8_t> bytes;
                std::vector<std::string> strings;
                std::vector<std::u16string> wide;
                const Abc::ISampleSelector at{Abc::index_t(s)};
                // The short-circuit tries bytes, then strings, then wide strings, so a sample is
                // counted once and is refused only if all three fail.
                const bool read = scalar.getBytes(bytes, at) || scalar.getStrings(strings, at) ||
                    scalar.getWideStrings(wide, at);
                ++(read ? counts.samplesRead : counts.samplesRefused);
            }
        } else {
            Abc::IArrayProperty array(compound, header.getName());
            for (size_t s = 0; s < array.getNumSamples() && s < 300; ++s) {
                Abc::ArraySamplePtr sample;
                ++(array.get(sample, Abc::ISampleSelector(Abc::index_t(s))) ? counts.samplesRead
                                                                              : counts.samplesRefused);
            }
        }
    }
}

// Every schema type is tried on the object whatever it really is, so a mismatched open is part of
// the exercise.
inline void WalkSchemas(const zev_alembic::Abc::IObject& object)
{
    using namespace zev_alembic;
    const Abc::IObject parent = object.getParent();
    const std::string& name = object.getName();
    AbcGeom::IXform xform(parent, name);
    // The selector is fractional here, unlike the whole index_t values in WalkCompound.
    if (xform.valid())
        xform.getSchema().getValue(Abc::ISampleSelector(0.5));
    AbcGeom::IPolyMesh mesh(parent, name);
    if (mesh.valid()) {
        mesh.getSchema().getValue();
        mesh.getSchema().getNormalsParam().getExpandedValue();
        mesh.getSchema().getUVsParam().getIndexedValue();
        mesh.getSchema().getUVsParam().getExpandedValue();
    }
    AbcMaterial::IMaterial material(parent, name);
    for (size_t i = 0; i < material.getSchema().getNumNetworkNodes(); ++i) {
        std::string text, input, node, output;
        AbcMaterial::IMaterialSchema::NetworkNode network = material.getSchema().getNetworkNode(i);
        network.getNodeType(text);
        for (size_t c = 0; c < network.getNumConnections(); ++c)
            network.getConnection(c, input, node, output);
    }
    AbcGeom::ICurves(parent, name).getSchema().getTopologyVariance();
    AbcGeom::INuPatch(parent, name).getSchema().getTopologyVariance();
    AbcGeom::ISubD(parent, name).getSchema().getNumSamples();
}

inline void WalkObject(const zev_alembic::Abc::IObject& object, ArchiveWalkCounts& counts)
{
    // The test comes before the increment, so at 10000 one more object is still counted and the
    // total can reach 10001.
    if (!object.valid() || counts.objects > 10000)
        return;
    ++counts.objects;
    WalkCompound(object.getProperties(), counts);
    // WalkSchemas opens by parent and name, so an object without a valid parent is left out.
    if (object.getParent().valid())
        WalkSchemas(object);
    for (size_t i = 0; i < object.getNumChildren(); ++i)
        WalkObject(object.getChild(i), counts);
}

inline ArchiveWalkCounts WalkArchive(const zev_alembic::Abc::IArchive& archive)
{
    ArchiveWalkCounts counts;
    // If the top object is not valid, all four counts stay zero.
    WalkObject(archive.getTop(), counts);
    return counts;
}

} // namespace abc_test_support
