/*
 * Walks the tree below a root and gathers the nodes that qualify, along with the curve nodes that
 * animate their local transforms. Collect deals with the root's direct children and passes each
 * grandchild to Visit, which covers the deeper levels. Both add through AddNode, so the node list
 * and the curve lists grow together. Results add up over several calls until Clear, while the
 * remembered root is replaced by each Collect.
 */
#include "scene/model/zev_node_conversion_collector.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

namespace {

bool IsExcluded(const ZevNode* node, const ZevArray<int>& exclusions)
{
    if (exclusions.IsEmpty())
        return false;
    // Only the default attribute counts, and a node without one is kept. The node itself must not
    // be null; both callers check that beforehand.
    const ZevNodeAttribute* attribute = node->GetNodeAttribute();
    return attribute && exclusions.Find(attribute->GetAttributeType()) >= 0;
}

// A node in a scene whose "InheritType" is not 2 takes its parent's scaling.
bool InheritsScaling(const ZevNode* node)
{
    // Without a scene the answer is false, so a search for nodes that do not inherit scaling
    // gathers the node.
    if (!node->GetScene())
        return false;
    int type = 0;
    node->GetTransformationInheritType(type);
    return type != 2;
}

} // namespace

ZevNodeConversionCollector::~ZevNodeConversionCollector() { Clear(); }

void ZevNodeConversionCollector::Clear()
{
    mTranslationCurveNodes.Clear();
    mRotationCurveNodes.Clear();
    mScalingCurveNodes.Clear();
    mNodes.Clear();
    mRoot = nullptr;
}

void ZevNodeConversionCollector::CollectFromScene(ZevScene* scene, int kind, const ZevArray<int>& exclusions)
{
    if (scene)
        Collect(scene->GetRootNode(), kind, exclusions);
}

void ZevNodeConversionCollector::Collect(ZevNode* root, int kind, const ZevArray<int>& exclusions)
{
    // Stored before the null check, so a null root also replaces the one from an earlier call.
    // Visit compares parents with it.
    mRoot = root;
    if (!root)
        return;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        ZevNode* child = root->GetChild(i);
        if (!child)
            continue;
        // This kind starts at the grandchildren: the direct child is passed over and only its
        // children are visited.
        if (kind == kScaleNotInherited) {
            for (int j = 0; j < child->GetChildCount(); ++j)
                Visit(child->GetChild(j), kind, exclusions);
            continue;
        }
        // Leaving here also skips the child's subtree, since the descent comes after.
        if (IsExcluded(child, exclusions))
            continue;
        AddNode(child);
        if (kind == kAllDescendants) {
            for (int j = 0; j < child->GetChildCount(); ++j)
                Visit(child->GetChild(j), kind, exclusions);
        }
    }
}

void ZevNodeConversionCollector::Visit(ZevNode* start, int kind, const ZevArray<int>& exclusions)
{
    ZevArray<ZevNode*> pending;
    if (start)
        pending.Add(start);
    while (!pending.IsEmpty()) {
        ZevNode* node = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        // The children are not pushed, so the whole subtree drops out with the node.
        if (IsExcluded(node, exclusions))
            continue;
        // A node that fails this test is only left out of the list; its children are still pushed
        // and judged on their own.
        if (kind == kAllDescendants || (node->GetParent() != mRoot && !InheritsScaling(node)))
            AddNode(node);
        // Pushed last to first because the stack gives back the newest entry. For children A, B
        // and C, A comes off first, followed by its whole subtree, then B.
        for (int i = node->GetChildCount() - 1; i >= 0; --i) {
            if (ZevNode* child = node->GetChild(i))
                pending.Add(child);
        }
    }
}

void ZevNodeConversionCollector::AddNode(ZevNode* node)
{
    mNodes.Add(node);
    GatherCurveNodes(node);
}

void ZevNodeConversionCollector::GatherCurveNodes(ZevNode* node)
{
    // A node that is not connected to a scene stays in the node list but adds no curve nodes.
    auto* scene = node->GetDstObject<ZevScene>();
    if (!scene)
        return;
    const int stackCount = scene->GetSrcObjectCount<ZevAnimStack>();
    // Each stack can add one curve node per channel, so a node in a scene with two stacks adds up
    // to two to each list. Missing ones are skipped, so positions in the curve lists do not match
    // those in the node list.
    for (int i = 0; i < stackCount; ++i) {
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(i);
        if (!stack)
            continue;
        if (ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(stack, false))
            mTranslationCurveNodes.Add(curveNode);
        if (ZevAnimCurveNode* curveNode = node->LclRotation.GetCurveNode(stack, false))
            mRotationCurveNodes.Add(curveNode);
        if (ZevAnimCurveNode* curveNode = node->LclScaling.GetCurveNode(stack, false))
            mScalingCurveNodes.Add(curveNode);
    }
}
