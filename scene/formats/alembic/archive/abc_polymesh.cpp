#include "scene/formats/alembic/archive/abc_polymesh.h"

namespace zev_alembic::AbcGeom {

IFaceSetGeometrySchema::Sample::Sample()
    : m_positions(std::make_shared<P3fArraySample>()), m_faceIndices(std::make_shared<Int32ArraySample>()),
      m_faceCounts(std::make_shared<Int32ArraySample>())
{
}

IFaceSetGeometrySchema::IFaceSetGeometrySchema(const ICompoundProperty& parent, const std::string& name)
    : ICompoundProperty(parent, name)
{
    if (!ICompoundProperty::valid())
        return;
    m_selfBounds = IBox3dProperty(*this, ".selfBnds");
    m_positions = IP3fArrayProperty(*this, "P");
    m_faceIndices = IInt32ArrayProperty(*this, ".faceIndices");
    m_faceCounts = IInt32ArrayProperty(*this, ".faceCounts");
    m_uvs = IV2fGeomParam(*this, "uv");
    m_valid = m_selfBounds.valid() && m_positions.valid() && m_faceIndices.valid() && m_faceCounts.valid();
}

TimeSamplingPtr IFaceSetGeometrySchema::getTimeSampling() const
{
    return TimeSamplingOrArchiveDefault(m_positions, *this);
}

MeshTopologyVariance IFaceSetGeometrySchema::getTopologyVariance() const
{
    if (m_faceIndices.isConstant() && m_faceCounts.isConstant())
        return m_positions.isConstant() ? kConstantTopology : kHomogenousTopology;
    return kHeterogenousTopology;
}

bool IFaceSetGeometrySchema::get(Sample& out, const ISampleSelector& selector) const
{
    out = Sample();
    if (!m_valid)
        return false;
    out.m_selfBounds = m_selfBounds.getValue(selector);
    P3fArraySamplePtr positions;
    Int32ArraySamplePtr indices;
    Int32ArraySamplePtr counts;
    out.m_valid = m_positions.get(positions, selector) && m_faceIndices.get(indices, selector) &&
        m_faceCounts.get(counts, selector);
    if (out.m_valid) {
        out.m_positions = positions;
        out.m_faceIndices = indices;
        out.m_faceCounts = counts;
    }
    return out.m_valid;
}

IFaceSetGeometrySchema::Sample IFaceSetGeometrySchema::getValue(const ISampleSelector& selector) const
{
    Sample sample;
    get(sample, selector);
    return sample;
}

IPolyMeshSchema::IPolyMeshSchema(const ICompoundProperty& parent, const std::string& name)
    : IFaceSetGeometrySchema(parent, name)
{
    if (ICompoundProperty::valid())
        m_normals = IN3fGeomParam(*this, "N");
}

} // namespace zev_alembic::AbcGeom
