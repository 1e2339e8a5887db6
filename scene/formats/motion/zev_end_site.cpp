/*
 * Tells whether a node is a motionless leaf that only marks its parent's end site, judged by its
 * children, name and animation curves.
 */
#include "scene/formats/motion/zev_end_site.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/model/zev_node.h"

#include <cstring>

namespace {

bool EndSiteChannelMoves(ZevProperty& property)
{
    ZevAnimCurveNode* curves = property.GetCurveNode(false);
    return curves && curves->IsAnimated();
}

} // namespace

bool ZevIsEndSiteNode(ZevNode& node)
{
    ZevNode* parent = node.GetParent();
    if (node.GetChildCount() != 0 || !parent)
        return false;
    const char* name = node.GetName();
    const char* joint = parent->GetName();
    const size_t length = std::strlen(joint);
    // The prefix match also proves that name has at least length characters, so name + length is
    // valid: "Hand" pairs with "Hand_End".
    if (std::strncmp(name, joint, length) != 0 || std::strcmp(name + length, "_End") != 0)
        return false;
    return !EndSiteChannelMoves(node.LclTranslation) && !EndSiteChannelMoves(node.LclRotation);
}
