/*
 * Declares two schema readers that sit on a compound property and expose the geometry stored
 * beneath it. Construction from a parent binds the properties; a default-constructed schema stays
 * invalid. Sample count and time sampling follow the positions, while constancy is derived from
 * the topology variance, so isConstant() repeats that evaluation on each call.
 */
#pragma once
// The curves and NURBS-patch schemas: positions, topology variance and the
// properties that decide it.
#include "scene/formats/alembic/archive/abc_schema.h"

#include <vector>

namespace zev_alembic::AbcGeom {

class ICurvesSchema : public ICompoundProperty {
public:
    static const char* getSchemaTitle() { return "AbcGeom_Curve_v2"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    ICurvesSchema() = default;
    ICurvesSchema(const ICompoundProperty& parent, const std::string& name = getDefaultSchemaName());

    // Hides the base class's valid(): the compound can exist and still lack properties the schema
    // requires.
    bool valid() const { return m_valid; }
    size_t getNumSamples() const { return m_positions.getNumSamples(); }
    TimeSamplingPtr getTimeSampling() const;
    MeshTopologyVariance getTopologyVariance() const;
    bool isConstant() const { return getTopologyVariance() == kConstantTopology; }
    const IP3fArrayProperty& getPositionsProperty() const { return m_positions; }
    const IInt32ArrayProperty& getNumVerticesProperty() const { return m_numVertices; }

private:
    bool m_valid = false;
    IBox3dProperty m_selfBounds;
    IP3fArrayProperty m_positions;
    IInt32ArrayProperty m_numVertices;
    // Kept only when its data type is four uint8 values.
    IScalarProperty m_basisAndType;
    // Optional: missing weights do not affect valid(), but the property does take part in the
    // topology variance.
    IFloatArrayProperty m_weights;
};

class INuPatchSchema : public ICompoundProperty {
public:
    static const char* getSchemaTitle() { return "AbcGeom_NuPatch_v2"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    INuPatchSchema() = default;
    INuPatchSchema(const ICompoundProperty& parent, const std::string& name = getDefaultSchemaName());

    bool valid() const { return m_valid; }
    size_t getNumSamples() const { return m_positions.getNumSamples(); }
    TimeSamplingPtr getTimeSampling() const;
    MeshTopologyVariance getTopologyVariance() const;
    bool isConstant() const { return getTopologyVariance() == kConstantTopology; }
    // All nine trim properties exist and the loop count has a sample.
    bool hasTrimCurve() const;
    const IP3fArrayProperty& getPositionsProperty() const { return m_positions; }

private:
    // True when none of the listed properties varies, and also for an empty list. The pointers are
    // dereferenced unchecked, so none may be null.
    bool trimPropertiesConstant(const std::vector<const ISimpleProperty*>& properties) const;

    bool m_valid = false;
    IBox3dProperty m_selfBounds;
    IP3fArrayProperty m_positions;
    IInt32Property m_numU;
    IInt32Property m_numV;
    IInt32Property m_uOrder;
    IInt32Property m_vOrder;
    IFloatArrayProperty m_uKnot;
    IFloatArrayProperty m_vKnot;
    IFloatArrayProperty m_weights;
    // Set once by the constructor; covers the trim properties below except m_trimCurveCount.
    bool m_hasTrimProperties = false;
    IInt32Property m_trimLoopCount;
    // Bound only when m_hasTrimProperties is set.
    IInt32ArrayProperty m_trimCurveCount;
    IInt32ArrayProperty m_trimPointCount;
    IInt32ArrayProperty m_trimOrder;
    IFloatArrayProperty m_trimKnot;
    IFloatArrayProperty m_trimMin;
    IFloatArrayProperty m_trimMax;
    IFloatArrayProperty m_trimU;
    IFloatArrayProperty m_trimV;
    IFloatArrayProperty m_trimW;
};

using ICurves = Abc::ISchemaObject<ICurvesSchema>;
using INuPatch = Abc::ISchemaObject<INuPatchSchema>;

} // namespace zev_alembic::AbcGeom
