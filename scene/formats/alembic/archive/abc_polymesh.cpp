/*
 * Reads the geometry shared by polygon meshes and subdivision surfaces. The constructor binds the
 * properties and decides validity once; get() then reads bounds, positions, indices and counts for
 * a selector and hands out the faces only after checking them against the points. Polygon meshes
 * add normals on top.
 */
#include "scene/formats/alembic/archive/abc_polymesh.h"

namespace zev_alembic::AbcGeom {

namespace {

// Face counts are not negative and add up to the face indices, and every
// face index names a stored point.
bool FaceTopologyConsistent(const Int32ArraySample& indices, const Int32ArraySample& counts, size_t pointCount)
{
    // Summed in 64 bits so that many large counts cannot wrap round to a matching total. Counts 3
    // and 4 need exactly 7 indices.
    uint64_t corners = 0;
    for (size_t f = 0; f < counts.size(); ++f) {
        if (counts[f] < 0)
            return false;
        corners += uint64_t(counts[f]);
    }
    if (corners != indices.size())
        return false;
    for (size_t k = 0; k < indices.size(); ++k) {
        // The sign is tested before the cast, since a negative index would become a huge size_t.
        if (indices[k] < 0 || size_t(indices[k]) >= pointCount)
            return false;
    }
    return true;
}

} // namespace

// The arrays start as empty objects rather than null pointers, so a failed read still leaves a
// sample whose arrays can be dereferenced.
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
    // UVs are optional and do not count towards validity; the other four properties are required.
    m_valid = m_selfBounds.valid() && m_positions.valid() && m_faceIndices.valid() && m_faceCounts.valid();
}

TimeSamplingPtr IFaceSetGeometrySchema::getTimeSampling() const
{
    return TimeSamplingOrArchiveDefault(m_positions, *this);
}

MeshTopologyVariance IFaceSetGeometrySchema::getTopologyVariance() const
{
    // Fixed faces with moving points are homogenous. Once indices or counts vary the result is
    // heterogenous, even if the positions are constant.
    if (m_faceIndices.isConstant() && m_faceCounts.isConstant())
        return m_positions.isConstant() ? kConstantTopology : kHomogenousTopology;
    return kHeterogenousTopology;
}

bool IFaceSetGeometrySchema::get(Sample& out, const ISampleSelector& selector) const
{
    // Resetting first keeps arrays of an earlier read from surviving a failure.
    out = Sample();
    if (!m_valid)
        return false;
    out.m_selfBounds = m_selfBounds.getValue(selector);
    P3fArraySamplePtr positions;
    Int32ArraySamplePtr indices;
    Int32ArraySamplePtr counts;
    out.m_valid = m_positions.get(positions, selector) && m_faceIndices.get(indices, selector) &&
        m_faceCounts.get(counts, selector);
    if (!out.m_valid)
        return false;
    // Positions are stored before the topology check, so a sample with damaged faces still
    // delivers its points although get() returns false.
    out.m_positions = positions;
    // Inconsistent topology is damage: the faces are left out so that no
    // caller indexes past the points.
    out.m_valid = FaceTopologyConsistent(*indices, *counts, positions->size());
    if (out.m_valid) {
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
    // This tests the compound itself and not m_valid, so normals are bound even when a required
    // mesh property is absent.
    if (ICompoundProperty::valid())
        m_normals = IN3fGeomParam(*this, "N");
}

} // namespace zev_alembic::AbcGeom
