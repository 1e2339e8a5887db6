// Scene-wide conversions the readers and writers run: inheritance, scale
// compensation, instance visibility, normals and NURBS curves.

#include <cmath>

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/animation/zev_anim_curve_filter_scale.h"
#include "scene/animation/zev_anim_curve_filter_scale_compensate.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_io_option_read.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

namespace {

constexpr double kConversionTolerance = 1e-6;
constexpr int kRrs = 2;
constexpr int kRSrs = 1;

int InheritType(const ZevNode* node)
{
    int type = 0;
    node->GetTransformationInheritType(type);
    return type;
}

// A parent without attribute counts as not a skeleton.
bool IsSkeletonNode(const ZevNode* node)
{
    const ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    return attribute && attribute->GetAttributeType() == ZevNodeAttribute::eSkeleton;
}

void ScaleCurve(ZevAnimCurve* curve, double factor)
{
    ZevAnimCurveFilterScale filter;
    filter.SetScale(factor);
    filter.Apply(curve);
}

// Node divides the static scaling and chooses the curves for each stack; Channel then adjusts the
// keys of one axis. The unitScale must be finite and nonzero because both divide by it, which
// UpdateScaleCompensate ensures.
struct ScaleCompensation {
    ZevScene* scene;
    const ZevObject* settings;
    double unitScale;

    // Here n is the node's curve and p the parent's; either may be null or without keys. A parent
    // with keys needs a compensation that varies over time, done by the filter on both curves.
    // Otherwise the node's keys are divided by the parent's constant scaling.
    void Channel(ZevAnimCurveNode* curveNode, int c, ZevAnimCurve* n, ZevAnimCurve* p,
                 const ZevVector4& parentScaling, bool parentIsSkeleton, bool grandparentIsRoot) const
    {
        const bool nKeys = n && n->KeyGetCount() > 0;
        const bool pKeys = p && p->KeyGetCount() > 0;
        if (!nKeys && !pKeys)
            return;
        if (pKeys) {
            if (curveNode && n)
                curveNode->ConnectToChannel(n, static_cast<unsigned int>(c));
            ZevAnimCurve* pair[2] = {n, p};
            ZevAnimCurveFilterScaleCompensate compensate;
            if (n && compensate.Apply(pair, 2, settings)) {
                ZevAnimCurveFilterConstantKeyReducer reducer;
                reducer.ReadIOSettings(false, settings);
                reducer.SetValueTolerance(ZevReadDoubleOption(
                    settings, "Import|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec",
                    reducer.GetValueTolerance()));
                reducer.SetAutoTangentKeysOnly(false);
                reducer.Apply(n);
            }
        } else {
            double v = parentScaling[c];
            // Keeps the sign but holds the divisor away from zero: a parent scaling of 0 becomes
            // 1e-6, so the keys are multiplied by 1e6 instead of infinity.
            if (std::fabs(v) <= kConversionTolerance)
                v = v < 0.0 ? -kConversionTolerance : kConversionTolerance;
            if (std::fabs(v - 1.0) <= kConversionTolerance)
                return;
            // Here the parent and unit corrections would cancel out. With unitScale 2 and v 0.5,
            // the keys would be multiplied by 2 and then by 1/2, so they are left as they are.
            if (!parentIsSkeleton && grandparentIsRoot && std::fabs(unitScale - 1.0 / v) <= kConversionTolerance)
                return;
            ScaleCurve(n, 1.0 / v);
        }
        // Reached from both branches above, so keys that went through the filter get the unit
        // correction too.
        if (!parentIsSkeleton && grandparentIsRoot && std::fabs(unitScale) > kConversionTolerance &&
            std::fabs(unitScale - 1.0) > kConversionTolerance)
            ScaleCurve(n, 1.0 / unitScale);
    }

    // Reads the parent's inherit type and scaling, so the parent must not have been converted yet.
    // Nodes directly below the root, or without a parent, are left unchanged and keep their
    // inherit type.
    void Node(ZevNode* node) const
    {
        ZevNode* root = scene->GetRootNode();
        ZevNode* parent = node->GetParent();
        if (InheritType(node) != kRrs || !parent || parent == root)
            return;
        const bool parentIsSkeleton = IsSkeletonNode(parent);
        const bool grandparentIsRoot = parent->GetParent() == root;
        const ZevDouble3 own = node->LclScaling.Get();
        const ZevDouble3 parentValue = parent->LclScaling.Get();
        ZevVector4 parentScaling(parentValue[0], parentValue[1], parentValue[2], 1.0);
        // With unitScale 2 and a parent scaling of 4, the divisor becomes 2, so a node scaling of
        // 6 turns into 3. Without this adjustment it would be 1.5.
        if (InheritType(parent) != kRrs && !grandparentIsRoot) {
            for (int i = 0; i < 4; ++i)
                parentScaling[i] /= unitScale;
        }
        ZevDouble3 scaling;
        for (int i = 0; i < 3; ++i)
            scaling[i] = own[i] / parentScaling[i];
        node->LclScaling.Set(scaling);

        static const char* const kChannels[3] = {"X", "Y", "Z"};
        const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
        for (int s = 0; s < scene->GetSrcObjectCount<ZevAnimStack>(); ++s) {
            ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(s);
            // Only the first layer of each stack is converted.
            auto* layer = stack ? static_cast<ZevAnimLayer*>(stack->GetMember(layers, 0)) : nullptr;
            if (!layer)
                continue;
            ZevAnimCurve* n[3];
            ZevAnimCurve* p[3];
            bool any = false;
            for (int c = 0; c < 3; ++c) {
                n[c] = node->LclScaling.GetCurve(layer, nullptr, kChannels[c], false);
                p[c] = parent->LclScaling.GetCurve(layer, nullptr, kChannels[c], false);
                any = any || n[c] || p[c];
            }
            if (!any) {
                // Only the channel values follow; later stacks still count.
                if (ZevAnimCurveNode* curveNode = node->LclScaling.GetCurveNode(layer, false)) {
                    for (int c = 0; c < 3; ++c)
                        curveNode->SetChannelValue(c, scaling[c]);
                }
                continue;
            }
            ZevAnimCurveNode* curveNode = nullptr;
            // A curve on any axis of the node or its parent leads here, and the node's missing
            // axes then get curves too, giving the parent's keys a curve to be worked into. If no
            // curve node can be had, the loop stops and the remaining entries stay null.
            for (int c = 0; c < 3; ++c) {
                if (n[c])
                    continue;
                curveNode = node->LclScaling.GetCurveNode(layer, true);
                if (!curveNode)
                    break;
                if (c < static_cast<int>(curveNode->GetChannelsCount()))
                    curveNode->SetChannelValue(c, 1.0 / unitScale);
                n[c] = curveNode->CreateCurve(curveNode->GetName(), static_cast<unsigned int>(c));
            }
            for (int c = 0; c < 3; ++c) {
                ZevAnimCurveNode* target = (p[c] && p[c]->KeyGetCount() > 0)
                                               ? node->LclScaling.GetCurveNode(layer, true)
                                               : curveNode;
                Channel(target, c, n[c], p[c], parentScaling, parentIsSkeleton, grandparentIsRoot);
            }
        }
        // Set last, and also the mark that the node is done: a second run finds a type other than
        // kRrs and returns, so the scaling is not divided twice.
        node->SetTransformationInheritType(kRSrs);
    }
};

} // namespace

void ZevScene::FixInheritType(ZevNode* start)
{
    if (!start)
        return;
    // For a plain node above joints A > B, only A changes: B has a skeleton parent and keeps its
    // type. The start node itself is skipped.
    start->VisitSubtree([start](ZevNode* node) {
        if (node == start || !node->IsOldModel() || !node->GetSkeleton() || InheritType(node) != kRrs)
            return;
        ZevNode* parent = node->GetParent();
        if (parent && !parent->GetSkeleton())
            node->SetTransformationInheritType(kRSrs);
    });
}

void ZevScene::UpdateScaleCompensate(ZevNode* start, const ZevObject* ioSettings)
{
    if (!start)
        return;
    // The value is used as a divisor, so a scale near zero, infinite or NaN falls back to 1, which
    // means no unit correction.
    double unitScale = ZevReadDoubleOption(ioSettings, "Import|AdvOptGrp|UnitsGrp|UnitsScale", 1.0);
    if (std::fabs(unitScale) <= kConversionTolerance || !std::isfinite(unitScale))
        unitScale = 1.0;
    const ScaleCompensation compensation{this, ioSettings, unitScale};
    // Children before their parent: the pre-order list walked backwards.
    ZevArray<ZevNode*> order;
    // The order matters because Node divides by the parent's current scaling. For P (2) > A (4) >
    // B (8) with P below the root and unitScale 1, B becomes 8 / 4 = 2 and then A becomes 4 / 2 =
    // 2. Parent first, A would already be 2 and B would wrongly become 4.
    start->VisitSubtree([&order](ZevNode* node) { order.Add(node); });
    for (int i = order.GetCount() - 1; i >= 0; --i)
        compensation.Node(order[i]);
}

void ZevScene::SyncShowForInstances()
{
    const ZevCriteria attributes = ZevCriteria::ObjectType(ZevNodeAttribute::ClassId);
    for (int i = 0; i < GetRootProperty().GetSrcObjectCount(attributes); ++i) {
        auto* attribute = static_cast<ZevNodeAttribute*>(GetRootProperty().GetSrcObject(attributes, i));
        const int count = attribute ? attribute->GetNodeCount() : 0;
        if (count < 2)
            continue;
        // All nodes are read before one is written, since the last may still change the answer:
        // shown, shown, hidden ends with all three hidden. A null node does not count against
        // showing.
        bool shown = true;
        for (int j = 0; j < count; ++j) {
            ZevNode* node = attribute->GetNode(j);
            shown = shown && (!node || node->Show.Get());
        }
        for (int j = 0; j < count; ++j) {
            if (ZevNode* node = attribute->GetNode(j))
                node->Show.Set(shown);
        }
    }
}

// Looks only at layer 0 of nodes whose own attribute is a mesh. Normals in another mapping mode,
// or missing ones, are left as they are.
void ZevScene::ConvertMeshNormals()
{
    for (int i = 0; i < GetNodeCount(); ++i) {
        ZevNode* node = GetNode(i);
        const ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        if (!attribute || attribute->GetAttributeType() != ZevNodeAttribute::eMesh)
            continue;
        ZevMesh* mesh = node->GetMesh();
        ZevLayer* layer = mesh ? mesh->GetLayer(0) : nullptr;
        const ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (normals && normals->GetMappingMode() == ZevLayerElement::ByPolygonVertex)
            mesh->GenerateNormals(true, true, false);
    }
}

// Clears the attribute link only; the node itself stays in the scene, and the curve object is not
// destroyed by this loop.
void ZevScene::ConvertNurbsCurvesToNulls()
{
    for (int i = 0; i < GetNodeCount(); ++i) {
        ZevNode* node = GetNode(i);
        const ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        if (attribute && attribute->GetAttributeType() == ZevNodeAttribute::eNurbsCurve)
            node->SetNodeAttribute(nullptr);
    }
}
