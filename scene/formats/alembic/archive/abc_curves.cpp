/*
 * Looks up the named child properties of a curves or NURBS-patch compound and decides from them
 * whether the schema is usable and how its shape varies over time. Each constructor binds the
 * properties once and records the outcome in flags that later queries read. The topology queries
 * compare no sample data themselves; they combine the isConstant() answers of the bound
 * properties.
 */
#include "scene/formats/alembic/archive/abc_curves.h"

namespace zev_alembic::AbcGeom {

ICurvesSchema::ICurvesSchema(const ICompoundProperty& parent, const std::string& name)
    : ICompoundProperty(parent, name)
{
    // The base check is named explicitly because this class's own valid() returns m_valid, which
    // is still false here; a plain call would return early for every schema.
    if (!ICompoundProperty::valid())
        return;
    m_selfBounds = IBox3dProperty(*this, ".selfBnds");
    m_positions = IP3fArrayProperty(*this, "P");
    m_numVertices = IInt32ArrayProperty(*this, "nVertices");
    m_basisAndType = IScalarProperty(*this, "curveBasisAndType");
    // IScalarProperty is bound without an element type, so the stored type is checked by hand.
    // Anything but four uint8 values is dropped, which makes the whole schema invalid below.
    if (m_basisAndType.valid() && m_basisAndType.getDataType() != DataType(AbcCoreAbstract::kUint8POD, 4))
        m_basisAndType.reset();
    m_weights = IFloatArrayProperty(*this, "w");
    m_valid = m_selfBounds.valid() && m_positions.valid() && m_numVertices.valid() && m_basisAndType.valid();
}

TimeSamplingPtr ICurvesSchema::getTimeSampling() const { return TimeSamplingOrArchiveDefault(m_positions, *this); }

MeshTopologyVariance ICurvesSchema::getTopologyVariance() const
{
    const bool pointsConstant = m_positions.isConstant() && m_weights.isConstant();
    const bool topologyConstant = m_numVertices.isConstant() && m_basisAndType.isConstant();
    if (pointsConstant && topologyConstant)
        return kConstantTopology;
    // With fixed vertex counts and basis, changing points or weights give homogeneous topology; a
    // change in counts or basis gives heterogeneous topology even if the points stand still.
    return topologyConstant ? kHomogenousTopology : kHeterogenousTopology;
}

INuPatchSchema::INuPatchSchema(const ICompoundProperty& parent, const std::string& name)
    : ICompoundProperty(parent, name)
{
    if (!ICompoundProperty::valid())
        return;
    m_selfBounds = IBox3dProperty(*this, ".selfBnds");
    m_positions = IP3fArrayProperty(*this, "P");
    m_numU = IInt32Property(*this, "nu");
    m_numV = IInt32Property(*this, "nv");
    m_uOrder = IInt32Property(*this, "uOrder");
    m_vOrder = IInt32Property(*this, "vOrder");
    m_uKnot = IFloatArrayProperty(*this, "uKnot");
    m_vKnot = IFloatArrayProperty(*this, "vKnot");
    m_weights = IFloatArrayProperty(*this, "w");
    // Weights and trim data are left out, so a patch without them is still valid.
    m_valid = m_selfBounds.valid() && m_positions.valid() && m_numU.valid() && m_numV.valid() && m_uOrder.valid() &&
        m_vOrder.valid() && m_uKnot.valid() && m_vKnot.valid();

    m_trimLoopCount = IInt32Property(*this, "trim_nloops");
    m_trimPointCount = IInt32ArrayProperty(*this, "trim_n");
    m_trimOrder = IInt32ArrayProperty(*this, "trim_order");
    m_trimKnot = IFloatArrayProperty(*this, "trim_knot");
    m_trimMin = IFloatArrayProperty(*this, "trim_min");
    m_trimMax = IFloatArrayProperty(*this, "trim_max");
    m_trimU = IFloatArrayProperty(*this, "trim_u");
    m_trimV = IFloatArrayProperty(*this, "trim_v");
    m_trimW = IFloatArrayProperty(*this, "trim_w");
    m_hasTrimProperties = m_trimLoopCount.valid() && m_trimPointCount.valid() && m_trimOrder.valid() &&
        m_trimKnot.valid() && m_trimMin.valid() && m_trimMax.valid() && m_trimU.valid() && m_trimV.valid() &&
        m_trimW.valid();
    // Looked up only once the other nine exist; its own absence does not clear the flag.
    if (m_hasTrimProperties)
        m_trimCurveCount = IInt32ArrayProperty(*this, "trim_ncurves");
}

TimeSamplingPtr INuPatchSchema::getTimeSampling() const { return TimeSamplingOrArchiveDefault(m_positions, *this); }

bool INuPatchSchema::hasTrimCurve() const { return m_hasTrimProperties && m_trimLoopCount.getNumSamples() >= 1; }

bool INuPatchSchema::trimPropertiesConstant(const std::vector<const ISimpleProperty*>& properties) const
{
    for (const ISimpleProperty* property : properties) {
        if (!property->isConstant())
            return false;
    }
    return true;
}

MeshTopologyVariance INuPatchSchema::getTopologyVariance() const
{
    const bool pointsConstant = m_positions.isConstant() && m_weights.isConstant();
    const bool knotsConstant =
        m_uOrder.isConstant() && m_vOrder.isConstant() && m_uKnot.isConstant() && m_vKnot.isConstant();
    if (!knotsConstant)
        return kHeterogenousTopology;
    if (!hasTrimCurve())
        return pointsConstant ? kConstantTopology : kHomogenousTopology;
    // Trim data falls into two groups. A change in the counts, orders or min and max arrays makes
    // the patch heterogeneous, while a change in knots, u, v or w alone only lowers it from
    // constant to homogeneous.
    const bool trimHomogeneous = trimPropertiesConstant(
        {&m_trimLoopCount, &m_trimPointCount, &m_trimCurveCount, &m_trimOrder, &m_trimMin, &m_trimMax});
    const bool trimConstant =
        trimHomogeneous && trimPropertiesConstant({&m_trimKnot, &m_trimU, &m_trimV, &m_trimW});
    if (pointsConstant && trimConstant)
        return kConstantTopology;
    return trimHomogeneous ? kHomogenousTopology : kHeterogenousTopology;
}

} // namespace zev_alembic::AbcGeom
