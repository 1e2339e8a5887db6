// The names of the 3DS reader's keyframer nodes against the 3D editor's
// objects: what is said when they do not meet, and the meshes no node
// takes, kept in nodes of their own.

#include "scene/formats/3ds/plugins/tds_reader_names.h"

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"

#include <cstring>

namespace {

// The names a toolkit list gives, emptied after.
std::vector<std::string> TakeNames(ThreeDsNameList*& list)
{
    std::vector<std::string> names;
    // A null list gives no names, and a null entry becomes an empty string, so the result has one
    // name per entry of the list.
    for (uint32_t i = 0; list && i < list->count; ++i)
        names.emplace_back(list->names[i] ? list->names[i] : "");
    // The names are copied into strings first, since the list is given up here. The parameter is a
    // reference, so it is the caller's own pointer that goes back to the toolkit.
    ThreeDsNameListFree(&list);
    return names;
}

std::vector<std::string> NodeNames(ThreeDsDatabase* database, uint32_t tag)
{
    ThreeDsNameList* list = nullptr;
    ThreeDsListNodeNames(database, tag, &list);
    return TakeNames(list);
}

} // namespace

void ThreeDsSayNodesOfNoObjectOfTheirKind(ThreeDsDatabase* database)
{
    const std::vector<std::string> ambientNames = NodeNames(database, AMBIENT_NODE_TAG);
    // The objects' names matter only to ambient nodes: without any, they
    // are not gathered.
    std::unordered_map<std::string, const char*> kindOfObject;
    const std::pair<uint32_t, const char*> kinds[] = {{N_TRI_OBJECT, "mesh"}, {N_DIRECT_LIGHT, "light"},
                                                      {N_CAMERA, "camera"}};
    // Meshes come before lights and cameras, and emplace keeps the first entry of a name: a name
    // held by both a mesh and a light is said to be the mesh's.
    for (const auto& [kind, what] : kinds) {
        if (ambientNames.empty())
            break;
        ThreeDsNameList* list = nullptr;
        ThreeDsNamedObjectNames(database, kind, &list);
        for (const std::string& name : TakeNames(list))
            kindOfObject.emplace(name, what);
    }
    // At most one note per ambient node, a clash with an object being tried first. With nodes
    // "Amb", "Box" and "Sky" and a mesh "Box", nothing is said of "Amb", "Box" is said to name the
    // mesh, and "Sky" to be a second ambient node.
    for (size_t i = 0; i < ambientNames.size(); ++i) {
        const char* name = ambientNames[i].c_str();
        if (const auto found = kindOfObject.find(name); found != kindOfObject.end())
            ThreeDsNoteRead("%s \"%s\" names the %s \"%s\", while an ambient node stands for the scene's ambient "
                            "light: passed over",
                            ThreeDsChunkName(AMBIENT_NODE_TAG), name, found->second, name);
        else if (i > 0)
            ThreeDsNoteRead("%s \"%s\" is a second ambient node, where the keyframer holds one: passed over",
                            ThreeDsChunkName(AMBIENT_NODE_TAG), name);
    }
    const std::pair<uint32_t, uint32_t> targets[] = {{TARGET_NODE_TAG, CAMERA_NODE_TAG},
                                                     {L_TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG}};
    for (const auto& [targetTag, ownerTag] : targets) {
        const std::vector<std::string> targetNames = NodeNames(database, targetTag);
        if (targetNames.empty())
            continue;
        // A target carries the same name as its camera or spotlight node, so the owners' names as
        // a set are enough to find the strays.
        const std::vector<std::string> owners = NodeNames(database, ownerTag);
        const std::unordered_set<std::string> ownerNames(owners.begin(), owners.end());
        for (const std::string& name : targetNames) {
            if (!ownerNames.count(name))
                ThreeDsNoteRead("%s \"%s\" is the target of no %s of its name: passed over",
                                ThreeDsChunkName(targetTag), name.c_str(), ThreeDsChunkName(ownerTag));
        }
    }
}

// The whole name must match, case included; a null name is not a dummy.
bool ThreeDsIsDummyNode(const char* name) { return name && std::strcmp(name, "$$$DUMMY") == 0; }

void ThreeDsSayNodeWithoutObject(uint32_t tag, const ZevString& node, const char* object, const char* kind,
                                 const char* fate)
{
    ThreeDsNoteRead("%s \"%s\" names \"%s\", which is no %s the 3D editor holds: %s", ThreeDsChunkName(tag),
                    node.Buffer(), object, kind, fate);
}

void ThreeDsSayObjectNoNodeTook(const char* kind, const char* name, const std::unordered_set<std::string>& nodeNames,
                                const char* fate)
{
    if (nodeNames.count(name))
        ThreeDsNoteRead("%s \"%s\" of the 3D editor has the name of an earlier one, which the keyframer nodes of "
                        "that name take: %s",
                        kind, name, fate);
    else
        ThreeDsNoteRead("%s \"%s\" of the 3D editor is named by no keyframer node: %s", kind, name, fate);
}

// Runs after CreateNodes has matched the keyframer nodes, with one flag in meshTaken per mesh
// record.
void ThreeDsFileReader::KeepMeshesNoNodeNames(const std::vector<bool>& meshTaken)
{
    std::unordered_set<std::string> nodeNames;
    for (int m = 0; m < mMeshRecords.GetCount(); ++m) {
        ThreeDsMeshObject* record = mMeshRecords[m];
        if (meshTaken[size_t(m)] || !record || !mMeshes[m])
            continue;
        // Gathered at the first mesh left over, so a file whose nodes take all its meshes does not
        // pay for the set.
        if (nodeNames.empty())
            nodeNames = ThreeDsNodeNames(mObjectNodeRecords);
        ThreeDsSayObjectNoNodeTook("mesh", record->name, nodeNames, "kept in a node of its own name");
        // No node took this mesh, so MeshForPivot has no earlier pivot to undo and hands out the
        // mesh itself, its points moved by zero.
        const double noPivot[3] = {0.0, 0.0, 0.0};
        ZevMesh* mesh = MeshForPivot(m, noPivot);
        ZevNode* node = mesh ? ZevNode::Create(mScene, record->name) : nullptr;
        if (!node)
            continue;
        // The mesh must be on the node before its materials are connected: ConnectMeshMaterials
        // asks the mesh for its first node.
        node->SetNodeAttribute(mesh);
        ConnectMeshMaterials(m, node, mesh);
        PlaceMeshNode(node, record);
        // Not given a parent yet, as BuildScene makes the reference node after this;
        // LinkObjectNodes puts these under the top node.
        mKeptMeshNodes.Add(node);
    }
}
