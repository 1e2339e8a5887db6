/*
 * Decides whether an OBJ or DXF output would come out empty by searching the scene's node tree for
 * geometry those formats hold. The answer is text: empty to go ahead, otherwise a reason naming
 * the input. Other extensions pass without a look at the scene.
 */
#include "writable_content.h"

#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

#include <initializer_list>

namespace {

// What the geometry writers turn into polygons: a mesh, NURBS and patches,
// and for DXF also NURBS surfaces.
bool HoldsOneOf(const ZevNode* node, std::initializer_list<int> types)
{
    // A scene without a root node holds nothing. The search then goes depth first and stops at the
    // first match.
    if (!node)
        return false;
    if (const ZevNodeAttribute* attribute = node->GetNodeAttribute()) {
        for (int type : types) {
            if (attribute->GetAttributeType() == type)
                return true;
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i) {
        if (HoldsOneOf(node->GetChild(i), types))
            return true;
    }
    return false;
}

} // namespace

std::string WhyNothingToWrite(const ZevScene& scene, const std::string& extension, const std::string& input)
{
    const bool obj = extension == "obj";
    if (!obj && extension != "dxf")
        return std::string();
    // DXF also accepts a NURBS surface; a scene with nothing else is refused for OBJ.
    const bool held = obj ? HoldsOneOf(scene.GetRootNode(), {ZevNodeAttribute::eMesh, ZevNodeAttribute::eNurbs,
                                                             ZevNodeAttribute::ePatch})
                          : HoldsOneOf(scene.GetRootNode(), {ZevNodeAttribute::eMesh, ZevNodeAttribute::eNurbs,
                                                             ZevNodeAttribute::ePatch, ZevNodeAttribute::eNurbsSurface});
    if (held)
        return std::string();
    return input + " holds no mesh or surface, all a ." + extension + " file holds";
}
