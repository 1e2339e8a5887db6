#pragma once
// The polygon-mesh and subdivision-surface schemas: positions, face
// indices and face counts, with normals and UVs as geometry parameters.
#include "scene/formats/alembic/archive/abc_geom_param.h"
#include "scene/formats/alembic/archive/abc_schema.h"

namespace zev_alembic::AbcGeom {

// The properties polygon meshes and subdivision surfaces share.
class IFaceSetGeometrySchema : public ICompoundProperty {
public:
    class Sample {
    public:
        Sample();
        const P3fArraySamplePtr& getPositions() const { return m_positions; }
        const Int32ArraySamplePtr& getFaceIndices() const { return m_faceIndices; }
        const Int32ArraySamplePtr& getFaceCounts() const { return m_faceCounts; }
        const Box3d& getSelfBounds() const { return m_selfBounds; }
        // All three arrays were read and the faces fit the points (face
        // counts add up to the face indices, each index names a point);
        // otherwise the face arrays are empty.
        bool valid() const { return m_valid; }

    private:
        friend class IFaceSetGeometrySchema;
        P3fArraySamplePtr m_positions;
        Int32ArraySamplePtr m_faceIndices;
        Int32ArraySamplePtr m_faceCounts;
        Box3d m_selfBounds;
        bool m_valid = false;
    };

    bool valid() const { return m_valid; }
    size_t getNumSamples() const { return m_positions.getNumSamples(); }
    // The positions' sampling (the archive's sampling 0 without them).
    TimeSamplingPtr getTimeSampling() const;
    MeshTopologyVariance getTopologyVariance() const;
    bool isConstant() const { return getTopologyVariance() == kConstantTopology; }

    // Each array read with the selector resolved against its own property.
    bool get(Sample& out, const ISampleSelector& selector = ISampleSelector()) const;
    Sample getValue(const ISampleSelector& selector = ISampleSelector()) const;

    const IP3fArrayProperty& getPositionsProperty() const { return m_positions; }
    const IInt32ArrayProperty& getFaceIndicesProperty() const { return m_faceIndices; }
    const IInt32ArrayProperty& getFaceCountsProperty() const { return m_faceCounts; }
    const IBox3dProperty& getSelfBoundsProperty() const { return m_selfBounds; }
    const IV2fGeomParam& getUVsParam() const { return m_uvs; }
    ICompoundProperty getArbGeomParams() const { return ICompoundProperty(*this, ".arbGeomParams"); }
    ICompoundProperty getUserProperties() const { return ICompoundProperty(*this, ".userProperties"); }

protected:
    IFaceSetGeometrySchema() = default;
    IFaceSetGeometrySchema(const ICompoundProperty& parent, const std::string& name);

    bool m_valid = false;
    IBox3dProperty m_selfBounds;
    IP3fArrayProperty m_positions;
    IInt32ArrayProperty m_faceIndices;
    IInt32ArrayProperty m_faceCounts;
    IV2fGeomParam m_uvs;
};

class IPolyMeshSchema : public IFaceSetGeometrySchema {
public:
    static const char* getSchemaTitle() { return "AbcGeom_PolyMesh_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    IPolyMeshSchema() = default;
    IPolyMeshSchema(const ICompoundProperty& parent, const std::string& name = getDefaultSchemaName());

    const IN3fGeomParam& getNormalsParam() const { return m_normals; }

private:
    IN3fGeomParam m_normals;
};

class ISubDSchema : public IFaceSetGeometrySchema {
public:
    static const char* getSchemaTitle() { return "AbcGeom_SubD_v1"; }
    static const char* getDefaultSchemaName() { return ".geom"; }

    ISubDSchema() = default;
    ISubDSchema(const ICompoundProperty& parent, const std::string& name = getDefaultSchemaName())
        : IFaceSetGeometrySchema(parent, name)
    {
    }

    // The largest count among the properties directly inside the schema.
    size_t getNumSamples() const { return LargestSampleCount(*this); }
};

using IPolyMesh = Abc::ISchemaObject<IPolyMeshSchema>;
using ISubD = Abc::ISchemaObject<ISubDSchema>;

} // namespace zev_alembic::AbcGeom
