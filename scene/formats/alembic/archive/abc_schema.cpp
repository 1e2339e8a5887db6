/*
 * Metadata text decides here whether an object fits a schema and which geometry scope applies,
 * while sample counts and time samplings are drawn from a compound's properties. Problems show
 * only in the result: false, an unknown scope, a count of zero or a default sampling.
 */
#include "scene/formats/alembic/archive/abc_schema.h"

#include "scene/formats/alembic/archive/abc_archive.h"

namespace zev_alembic {
namespace Abc {

bool SchemaObjectMatches(const MetaData& metaData, const char* title, const char* defaultCompound,
    SchemaInterpMatching matching)
{
    if (matching == kNoMatching)
        return true;
    const std::string objectTitle = std::string(title) + ":" + defaultCompound;
    const std::string schema = metaData.get("schema");
    if (metaData.get("schemaObjTitle") == objectTitle || schema == objectTitle)
        return true;
    return matching == kSchemaTitleMatching && schema == title;
}

} // namespace Abc

namespace AbcGeom {

GeometryScope GetGeometryScope(const MetaData& metaData)
{
    const std::string scope = metaData.get("geoScope");
    if (scope.empty() || scope == "con")
        return kConstantScope;
    if (scope == "uni")
        return kUniformScope;
    if (scope == "var")
        return kVaryingScope;
    if (scope == "vtx")
        return kVertexScope;
    if (scope == "fvr")
        return kFacevaryingScope;
    return kUnknownScope;
}

// A property that fails to open reports 0 samples and so cannot raise the result. Nested compounds
// are neither scalar nor array and are skipped: direct counts of 1 and 5 give 5, whatever lies
// deeper.
size_t LargestSampleCount(const ICompoundProperty& compound)
{
    size_t largest = 0;
    for (size_t i = 0; i < compound.getNumProperties(); ++i) {
        const PropertyHeader& header = compound.getPropertyHeader(i);
        if (header.isScalar())
            largest = std::max(largest, IScalarProperty(compound, header.getName()).getNumSamples());
        else if (header.isArray())
            largest = std::max(largest, IArrayProperty(compound, header.getName()).getNumSamples());
    }
    return largest;
}

TimeSamplingPtr TimeSamplingOrArchiveDefault(const ISimpleProperty& property, const ICompoundProperty& schema)
{
    if (property.valid())
        return property.getTimeSampling();
    // The archive's sampling can be null too, so a default one stands in and callers get a usable
    // pointer.
    TimeSamplingPtr fallback = schema.getObject().getArchive().getTimeSampling(0);
    return fallback ? fallback : std::make_shared<TimeSampling>();
}

} // namespace AbcGeom
} // namespace zev_alembic
