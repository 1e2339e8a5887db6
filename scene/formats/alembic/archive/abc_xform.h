#pragma once
// The transform schema: an op stack whose channels compose to a matrix,
// with the translation, Euler XYZ rotations and scale derived from it.
#include "scene/formats/alembic/archive/abc_schema.h"

#include <vector>

namespace zev_alembic::AbcGeom {

class XformSample {
public:
    XformSample() = default;
    // Composes the ops (one code byte each) with their channel values.
    XformSample(const std::vector<uint8_t>& ops, const std::vector<double>& channels, bool inherits);

    const M44d& getMatrix() const { return m_matrix; }
    V3d getTranslation() const;
    // Degrees, from the Euler XYZ decomposition of the matrix.
    double getXRotation() const { return m_rotation.x; }
    double getYRotation() const { return m_rotation.y; }
    double getZRotation() const { return m_rotation.z; }
    V3d getScale() const { return m_scale; }
    bool getInheritsXforms() const { return m_inherits; }
    size_t getNumOps() const { return m_numOps; }

private:
    M44d m_matrix;
    V3d m_rotation{0.0, 0.0, 0.0};
    V3d m_scale{1.0, 1.0, 1.0};
    bool m_inherits = true;
    size_t m_numOps = 0;
};

// Channels an op code needs, 0 for an unknown op type.
size_t XformOpChannelCount(uint8_t op);

class IXformSchema : public ICompoundProperty {
public:
    static const char* getSchemaTitle() { return "AbcGeom_Xform_v3"; }
    static const char* getDefaultSchemaName() { return ".xform"; }

    IXformSchema() = default;
    IXformSchema(const ICompoundProperty& parent, const std::string& name = getDefaultSchemaName());

    bool valid() const { return m_valid; }
    // The ".inherits" property's count (0 without it) and sampling (one
    // sample per second without it).
    size_t getNumSamples() const;
    TimeSamplingPtr getTimeSampling() const;
    bool isConstant() const;
    size_t getNumOps() const { return m_ops.size(); }

    bool get(XformSample& out, const ISampleSelector& selector = ISampleSelector()) const;
    XformSample getValue(const ISampleSelector& selector = ISampleSelector()) const;
    bool getInheritsXforms(const ISampleSelector& selector = ISampleSelector()) const;

private:
    std::vector<double> readChannels(const ISampleSelector& selector) const;

    bool m_valid = false;
    std::vector<uint8_t> m_ops;
    IBoolProperty m_inherits;
    IScalarProperty m_scalarValues;
    IDoubleArrayProperty m_arrayValues;
};

using IXform = Abc::ISchemaObject<IXformSchema>;

} // namespace zev_alembic::AbcGeom
