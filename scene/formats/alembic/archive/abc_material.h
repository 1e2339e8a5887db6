#pragma once
// The material schema: a network of shader nodes (name, target, type,
// parameters, input connections), and the material assignment of objects.
#include "scene/formats/alembic/archive/abc_schema.h"

#include <string>
#include <utility>
#include <vector>

namespace zev_alembic::AbcMaterial {

using namespace Abc;

class IMaterialSchema : public ICompoundProperty {
public:
    class NetworkNode {
    public:
        NetworkNode() = default;
        // The node compound of that name inside the ".nodes" compound.
        NetworkNode(const ICompoundProperty& nodes, const std::string& name);

        bool valid() const { return m_node.valid(); }
        const std::string& getName() const { return m_node.getName(); }
        // Sample 0 of "target" / "type" when it is a plain string.
        bool getTarget(std::string& out) const;
        bool getNodeType(std::string& out) const;
        // The "params" compound (invalid when absent).
        ICompoundProperty getParameters() const;
        size_t getNumConnections() const { return m_connections.size(); }
        // Connection i: its input name, the connected node and that node's
        // output ("" when the value names the node alone).
        bool getConnection(size_t index, std::string& inputName, std::string& connectedNodeName,
            std::string& connectedOutputName) const;

    private:
        ICompoundProperty m_node;
        std::vector<std::pair<std::string, std::string>> m_connections;
    };

    static const char* getSchemaTitle() { return "AbcMaterial_Material_v1"; }
    static const char* getDefaultSchemaName() { return ".material"; }

    IMaterialSchema() = default;
    IMaterialSchema(const ICompoundProperty& parent, const std::string& name = getDefaultSchemaName());

    bool valid() const { return ICompoundProperty::valid(); }
    // Properties of any kind in ".nodes" (0 without it).
    size_t getNumNetworkNodes() const { return m_nodes.getNumProperties(); }
    // Invalid unless property i of ".nodes" is a compound.
    NetworkNode getNetworkNode(size_t index) const;
    NetworkNode getNetworkNode(const std::string& name) const { return NetworkNode(m_nodes, name); }

private:
    ICompoundProperty m_nodes;
};

using IMaterial = Abc::ISchemaObject<IMaterialSchema>;

// The path in the object's ".material.assign" (a plain string at sample 0).
bool getMaterialAssignmentPath(const IObject& object, std::string& out);

} // namespace zev_alembic::AbcMaterial
