#pragma once
// What the typed schemas share: matching an object's metadata against a
// schema title, the object wrapper around a schema, geometry scopes and
// topology variance.
#include "scene/formats/alembic/archive/abc_compound_property.h"
#include "scene/formats/alembic/archive/abc_object.h"
#include "scene/formats/alembic/archive/abc_typed_properties.h"

#include <string>

namespace zev_alembic {
namespace Abc {

// Strict: "schemaObjTitle" or (legacy) "schema" equals title:compound.
// Title matching also accepts "schema" equal to the bare title; no matching
// accepts everything.
bool SchemaObjectMatches(const MetaData& metaData, const char* title, const char* defaultCompound,
    SchemaInterpMatching matching = kStrictMatching);

// An object read through its schema: the schema is the object's default
// compound (".xform", ".geom", ".material"). Opening does not check the
// metadata; matches() does.
template <class SCHEMA> class ISchemaObject : public IObject {
public:
    using schema_type = SCHEMA;

    ISchemaObject() = default;
    ISchemaObject(const IObject& parent, const std::string& name) : IObject(parent, name) { openSchema(); }
    ISchemaObject(const IObject& parent, const std::string& name, ErrorHandler::Policy policy)
        : IObject(parent, name, policy)
    {
        openSchema();
    }
    // Wraps an object already opened.
    explicit ISchemaObject(const IObject& object) : IObject(object) { openSchema(); }

    static bool matches(const MetaData& metaData, SchemaInterpMatching matching = kStrictMatching)
    {
        return SchemaObjectMatches(metaData, SCHEMA::getSchemaTitle(), SCHEMA::getDefaultSchemaName(), matching);
    }
    static bool matches(const ObjectHeader& header, SchemaInterpMatching matching = kStrictMatching)
    {
        return matches(header.getMetaData(), matching);
    }

    bool valid() const { return IObject::valid() && m_schema.valid(); }
    explicit operator bool() const { return valid(); }
    const SCHEMA& getSchema() const { return m_schema; }
    SCHEMA& getSchema() { return m_schema; }

private:
    void openSchema()
    {
        if (IObject::valid())
            m_schema = SCHEMA(getProperties(), SCHEMA::getDefaultSchemaName());
    }

    SCHEMA m_schema;
};

} // namespace Abc

namespace AbcGeom {

using namespace Abc;

enum GeometryScope {
    kConstantScope = 0,
    kUniformScope = 1,
    kVaryingScope = 2,
    kVertexScope = 3,
    kFacevaryingScope = 4,
    kUnknownScope = 127
};

// From "geoScope": a missing key is constant, unknown text is unknown.
GeometryScope GetGeometryScope(const MetaData& metaData);

enum MeshTopologyVariance { kConstantTopology = 0, kHomogenousTopology = 1, kHeterogenousTopology = 2 };

// The largest sample count among the scalar and array properties directly
// inside a compound.
size_t LargestSampleCount(const ICompoundProperty& compound);

// The time sampling of `property`, or the archive's sampling 0 when the
// property is invalid.
TimeSamplingPtr TimeSamplingOrArchiveDefault(const ISimpleProperty& property, const ICompoundProperty& schema);

} // namespace AbcGeom
} // namespace zev_alembic
