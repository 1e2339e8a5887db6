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

namespace {

// The placement in the scene's Y-up frame, its origin scaled as the reader
// scales positions.
ZevAffineMatrix ThreeDsYUpPlacement(const float* localMatrix, double scale)
{
    const ZevAffineMatrix zUp = ThreeDsMeshPlacement(localMatrix);
    auto yUp = [&zUp](int row, double factor) {
        const ZevVector4 r = zUp.GetRow(row);
        return ZevVector4(r[0] * factor, r[2] * factor, -r[1] * factor, 0.0);
    };
    // The Y-up axes are the file's X, Z and -Y.
    ZevAffineMatrix placement;
    placement.SetRow(0, yUp(0, 1.0));
    placement.SetRow(1, yUp(2, 1.0));
    placement.SetRow(2, yUp(1, -1.0));
    ZevVector4 origin = yUp(3, scale);
    origin[3] = 1.0;
    placement.SetRow(3, origin);
    return placement;
}

} // namespace

void ThreeDsFileReader::KeepMeshesNoNodeNames(const std::vector<bool>& meshTaken)
{
    std::unordered_set<std::string> nodeNames;
    const double scale = mReferenceNode ? 1.0 : mScaleFactor;
    for (int m = 0; m < mMeshRecords.GetCount(); ++m) {
        ThreeDsMeshObject* record = mMeshRecords[m];
        if (meshTaken[size_t(m)] || !record || !mMeshes[m])
            continue;
        if (nodeNames.empty())
            nodeNames = ThreeDsNodeNames(mObjectNodeRecords);
        ThreeDsSayObjectNoNodeTook("mesh", record->name, nodeNames, "kept in a node of its own name");
        // Its points are in its own frame: the node stands where its matrix
        // puts it, with no pivot.
        const double noPivot[3] = {0.0, 0.0, 0.0};
        ZevMesh* mesh = MeshForPivot(m, noPivot);
        ZevNode* node = mesh ? ZevNode::Create(mScene, record->name) : nullptr;
        if (!node)
            continue;
        node->SetNodeAttribute(mesh);
        ConnectMeshMaterials(m, node, mesh);
        const ZevAffineMatrix placement = ThreeDsYUpPlacement(record->localMatrix, scale);
        const ZevVector4 translation = placement.GetTranslation();
        const ZevVector4 rotation = placement.GetRotation();
        const ZevVector4 scaling = placement.GetScaling();
        node->LclTranslation.Set(ZevDouble3(translation[0], translation[1], translation[2]));
        node->LclRotation.Set(ZevDouble3(rotation[0], rotation[1], rotation[2]));
        node->LclScaling.Set(ZevDouble3(scaling[0], scaling[1], scaling[2]));
        mKeptMeshNodes.Add(node);
    }
}
