/*
 * Reads shader networks and material assignments from an archive's compound properties. A schema
 * opens its ".nodes" compound once, and each NetworkNode is built from it on request, loading its
 * connections eagerly while target, type and parameters are read at each call. Strings and
 * connections are taken from sample 0, so animated values are not followed.
 */
#include "scene/formats/alembic/archive/abc_material.h"

#include <map>

namespace zev_alembic::AbcMaterial {

namespace {

// A scalar string with no interpretation, read at sample 0.
bool ReadPlainString(const ICompoundProperty& compound, const std::string& name, std::string& out)
{
    // The header is checked before the typed property is opened, so a missing or differently typed
    // property gives false.
    const PropertyHeader* header = compound.getPropertyHeader(name);
    if (!header || !IStringProperty::matches(*header, kStrictMatching))
        return false;
    return IStringProperty(compound, name).get(out, ISampleSelector(index_t(0)));
}

} // namespace

IMaterialSchema::NetworkNode::NetworkNode(const ICompoundProperty& nodes, const std::string& name)
    : m_node(nodes, name)
{
    if (!m_node.valid())
        return;
    IStringArrayProperty connections(m_node, ".connections");
    IStringArrayProperty::sample_ptr_type pairs;
    if (!connections.valid() || !connections.get(pairs, ISampleSelector(index_t(0))))
        return;
    // A repeated input name yields the last value given for it everywhere.
    std::map<std::string, std::string> lastValue;
    // The array is a flat list of input name and value pairs; the i + 1 bound drops an odd entry
    // at the end.
    for (size_t i = 0; i + 1 < pairs->size(); i += 2)
        lastValue[(*pairs)[i]] = (*pairs)[i + 1];
    // The order and number of pairs are kept: a=x, b=y, a=z becomes a=z, b=y, a=z.
    for (size_t i = 0; i + 1 < pairs->size(); i += 2)
        m_connections.emplace_back((*pairs)[i], lastValue[(*pairs)[i]]);
}

bool IMaterialSchema::NetworkNode::getTarget(std::string& out) const { return ReadPlainString(m_node, "target", out); }

bool IMaterialSchema::NetworkNode::getNodeType(std::string& out) const { return ReadPlainString(m_node, "type", out); }

ICompoundProperty IMaterialSchema::NetworkNode::getParameters() const { return ICompoundProperty(m_node, "params"); }

bool IMaterialSchema::NetworkNode::getConnection(size_t index, std::string& inputName, std::string& connectedNodeName,
    std::string& connectedOutputName) const
{
    if (index >= m_connections.size())
        return false;
    const auto& [input, value] = m_connections[index];
    inputName = input;
    // Only the first dot splits: "tex.rgb" gives "tex" and "rgb", "a.b.c" gives "a" and "b.c".
    // Without a dot, substr(0, npos) takes the whole value as the node name.
    const size_t dot = value.find('.');
    connectedNodeName = value.substr(0, dot);
    connectedOutputName = dot == std::string::npos ? std::string() : value.substr(dot + 1);
    return true;
}

IMaterialSchema::IMaterialSchema(const ICompoundProperty& parent, const std::string& name)
    : ICompoundProperty(parent, name)
{
    // When the schema is invalid, m_nodes stays a default handle.
    if (ICompoundProperty::valid())
        m_nodes = ICompoundProperty(*this, ".nodes");
}

IMaterialSchema::NetworkNode IMaterialSchema::getNetworkNode(size_t index) const
{
    // The node count includes properties that are not compounds, so indices may have gaps; such an
    // index yields an invalid node and callers must test valid().
    if (index >= getNumNetworkNodes() || !m_nodes.getPropertyHeader(index).isCompound())
        return NetworkNode();
    return NetworkNode(m_nodes, m_nodes.getPropertyHeader(index).getName());
}

bool getMaterialAssignmentPath(const IObject& object, std::string& out)
{
    // Cleared first, so an object without an assignment does not leave the caller's previous path
    // in place.
    out.clear();
    return ReadPlainString(object.getProperties(), ".material.assign", out);
}

} // namespace zev_alembic::AbcMaterial
