/*
 * Compares texture and material links around the step that turns textures into materials, to tell
 * which nodes ended up with a material of their own under a shared name. The nodes are picked
 * first, while their texture links can still be counted against their meshes; the list then goes
 * to the second function, which looks for materials of equal name held by nodes and sends a note
 * for each through ZevSayRead.
 */
#include "scene/io/zev_read_material_copies.h"

#include "scene/core/zev_property.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zev_read_unplaced_content.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>

namespace {

const char* NameOf(const ZevObject& object) { return object.GetName() ? object.GetName() : ""; }

// A node holding the material; null when none.
const ZevNode* NodeHolding(const ZevSurfaceMaterial& material)
{
    // A material is the source of its link to a node, so its holders are among the destinations of
    // its root property.
    const ZevProperty& root = material.GetRootProperty();
    for (int i = 0; i < root.GetDstObjectCount(); ++i) {
        const ZevObject* holder = root.GetDstObject(i);
        if (holder && holder->GetClassId().Is(ZevNode::ClassId))
            return static_cast<const ZevNode*>(holder);
    }
    return nullptr;
}

} // namespace

std::vector<ZevNode*> ZevNodesOfDisagreeingTextures(ZevScene& scene)
{
    std::vector<ZevNode*> nodes;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        // Holding 2 textures with 1 named disagrees; holding 2 with none named does not.
        if (node && ZevTextureCountsOf(*node).Disagree())
            nodes.push_back(node);
    }
    return nodes;
}

int ZevSayMaterialCopiesOf(const std::vector<ZevNode*>& nodes, ZevScene& scene, ZevManager& manager)
{
    if (nodes.empty())
        return 0;
    int said = 0;
    const int materialCount = scene.GetSrcObjectCount<ZevSurfaceMaterial>();
    for (ZevNode* node : nodes) {
        for (int m = 0; m < node->GetMaterialCount(); ++m) {
            const ZevSurfaceMaterial* material = node->GetMaterial(m);
            if (!material)
                continue;
            // The other materials of its name that nodes hold.
            int named = 1;
            const ZevNode* other = nullptr;
            for (int i = 0; i < materialCount; ++i) {
                const ZevSurfaceMaterial* candidate = scene.GetSrcObject<ZevSurfaceMaterial>(i);
                // Identity is tested by address, so a material merely shared between nodes is no
                // copy of itself; a missing name compares as an empty one.
                if (!candidate || candidate == material || std::strcmp(NameOf(*candidate), NameOf(*material)) != 0)
                    continue;
                const ZevNode* holder = NodeHolding(*candidate);
                if (!holder)
                    continue;
                // The count starts at 1 for the node's own material: two others held by nodes make
                // it "one of 3", though the note names only the first holder found.
                ++named;
                if (!other)
                    other = holder;
            }
            if (!other)
                continue;
            ZevSayRead(manager, ZevQuotedInNote(node->GetNameWithPrefix().Buffer()) + " shows " +
                                    ZevQuotedInNote(material->GetNameWithPrefix().Buffer()) +
                                    " with other textures than " +
                                    ZevQuotedInNote(other->GetNameWithPrefix().Buffer()) +
                                    ": it takes a copy under the same name, one of " + std::to_string(named).c_str() +
                                    " materials of that name");
            ++said;
        }
    }
    return said;
}
