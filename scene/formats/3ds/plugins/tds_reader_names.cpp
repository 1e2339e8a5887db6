// The names of the 3DS reader's keyframer nodes against the 3D editor's
// objects: what is said when they do not meet, and the meshes no node
// takes, kept in nodes of their own.

#include "scene/formats/3ds/plugins/tds_reader_names.h"

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"

#include <cstring>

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

void ThreeDsFileReader::KeepMeshesNoNodeNames(const std::vector<bool>& meshTaken)
{
    std::unordered_set<std::string> nodeNames;
    for (int m = 0; m < mMeshRecords.GetCount(); ++m) {
        ThreeDsMeshObject* record = mMeshRecords[m];
        if (meshTaken[size_t(m)] || !record || !mMeshes[m])
            continue;
        if (nodeNames.empty())
            nodeNames = ThreeDsNodeNames(mObjectNodeRecords);
        ThreeDsSayObjectNoNodeTook("mesh", record->name, nodeNames, "kept in a node of its own name");
        const double noPivot[3] = {0.0, 0.0, 0.0};
        ZevMesh* mesh = MeshForPivot(m, noPivot);
        ZevNode* node = mesh ? ZevNode::Create(mScene, record->name) : nullptr;
        if (!node)
            continue;
        node->SetNodeAttribute(mesh);
        ConnectMeshMaterials(m, node, mesh);
        PlaceMeshNode(node, record);
        mKeptMeshNodes.Add(node);
    }
}
