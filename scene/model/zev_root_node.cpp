/*
 * Puts an axis and unit conversion into one node under the scene's root, and dissolves such nodes
 * again. Insertion starts by removing earlier ones, so conversions do not stack, and compares the
 * scene's settings with the wanted ones only after that. Removal works out from each node's own
 * rotation and scale which convention and unit to pass on when converting its children.
 */
#include "scene/model/zev_root_node.h"

#include <cmath>

#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_scene_conversion_helpers.h"

namespace {

// The convention a "Zev_Root" node's X rotation stands for.
ZevAxisSystem ConventionOfRotation(double xAngle, const ZevAxisSystem& scene)
{
    // Only -90, 90 and 0 degrees, within 1e-6, are told apart; -89.9999 is off by 0.0001 and falls
    // through to the Y-up default at the end.
    if (std::fabs(xAngle + 90.0) <= 1e-6)
        return ZevAxisSystem(ZevAxisSystem::eZUpFrontMinusYRightHanded);
    if (std::fabs(xAngle - 90.0) <= 1e-6)
        return ZevAxisSystem(ZevAxisSystem::eYUpFrontZRightHanded);
    if (std::fabs(xAngle) <= 1e-6)
        return scene;
    return ZevAxisSystem(ZevAxisSystem::eYUpFrontZRightHanded);
}

} // namespace

bool ZevIsZevRootNode(const ZevNode* node) { return zev_scene_conversion::IsNamedZevRoot(node); }

bool ZevInsertZevRootNode(ZevScene* scene, const ZevAxisSystem& axis, const ZevSystemUnit& unit,
                          const ZevUnitConversionOptions& options)
{
    if (!scene || !ZevRemoveZevRootNodes(scene))
        return false;
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings)
        return false;
    if (settings->GetAxisSystem() == axis && settings->GetSystemUnit() == unit)
        return true;
    // Made a member of the scene so that the scene evaluates and owns it.
    ZevNode* zevRoot = ZevNode::Create(scene, "Zev_Root");
    if (!zevRoot)
        return false;
    ZevNode* root = scene->GetRootNode();
    // AddChild takes the child away from the root, so index 0 is a new child each time. The new
    // node joins the root only after the loop, or it would be moved under itself.
    while (root->GetChildCount() > 0)
        zevRoot->AddChild(root->GetChild(0));
    root->AddChild(zevRoot);
    axis.ApplyToSceneUnderRoot(scene, zevRoot);
    unit.ApplyToSceneUnderRoot(scene, zevRoot, options);
    return true;
}

bool ZevRemoveZevRootNodes(ZevScene* scene)
{
    ZevNode* root = scene ? scene->GetRootNode() : nullptr;
    ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    if (!root || !settings)
        return false;
    // Collected first, because the loop below changes the root's child list while it works.
    ZevArray<ZevNode*> zevRoots;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (ZevIsZevRootNode(root->GetChild(i)))
            zevRoots.Add(root->GetChild(i));
    }
    // Nothing to bake counts as success, which lets insertion go on in a scene without such nodes.
    if (zevRoots.IsEmpty())
        return true;
    const ZevSystemUnit unit = settings->GetSystemUnit();
    const ZevAxisSystem axes = settings->GetAxisSystem();
    for (ZevNode* zevRoot : zevRoots) {
        const ZevAffineMatrix global =
            zevRoot->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot, false, true);
        const ZevVector4 rotation = global.GetRotation();
        // The X scale stands for all three axes. A value near zero is replaced by 1.0, which
        // leaves the unit factor as it is.
        double s = global.GetScaling()[0];
        if (std::fabs(s) <= 1e-6)
            s = 1.0;
        axes.ApplyToChildren(zevRoot, ConventionOfRotation(rotation[0], axes));
        // The node's scale is folded into the unit: a scene factor of 100 with a node scale of
        // 0.01 gives a unit of factor 1.
        unit.ApplyToChildren(zevRoot, ZevSystemUnit(unit.GetScaleFactor() * s, 1.0), ZevUnitConversionOptions());
        // Going backwards keeps the indices still to come valid while children leave the node.
        for (int i = zevRoot->GetChildCount() - 1; i >= 0; --i)
            root->AddChild(zevRoot->GetChild(i));
        root->RemoveChild(zevRoot);
        zevRoot->Destroy(false);
    }
    return true;
}
