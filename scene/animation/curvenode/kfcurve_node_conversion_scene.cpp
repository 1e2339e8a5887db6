// Animation tests, copies, time-warp binding, the layer merge after
// reading and takes made into stacks, on the scene's animation objects.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_conversion.h"
#include "scene/animation/curvenode/kfcurve_node_merge.h"
#include "scene/animation/curvenode/kfcurve_node_merge_settings.h"
#include "scene/animation/curvenode/kfcurve_node_merge_support.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/model/zev_scene.h"

namespace {

// Walks the links of the scene's animation: properties lead to curve nodes, these to channel
// curves, and upwards to layers and stacks. Take conversion makes one stack per span and rebuilds
// the source's layers in it, keeping the keys inside the span. The layer merge works on the older
// node kept by a curve node, in a fixed order: set borrowed curves aside, merge, give them back,
// then filter and reduce.
ZevAnimCurveNode* FirstCurveNodeOf(const ZevProperty& property)
{
    // A property without the animatable flag gives null whatever is connected to it.
    if (!property.IsValid() || (property.GetFlags() & ZevPropertyFlags::kAnimatable) == 0)
        return nullptr;
    return static_cast<ZevAnimCurveNode*>(
        property.GetSrcObject(ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId), 0));
}

bool ChannelHasKeys(const ZevAnimCurveNode* curveNode, int channel)
{
    // This must be tested before the cast below, which would turn -1 into channel 4294967295.
    if (channel < 0)
        return false;
    const ZevAnimCurve* curve = curveNode->GetCurve(static_cast<unsigned>(channel));
    return curve && curve->KeyGetCount() > 0;
}

int LayerCountOf(const ZevAnimStack* stack)
{
    return stack->GetMemberCount(ZevCriteria::ObjectType(ZevAnimLayer::ClassId));
}

ZevAnimLayer* LayerAt(const ZevAnimStack* stack, int index)
{
    return static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), index));
}

// The curve rebuilt on the new node's channel with the keys inside the span.
bool CopyChannelKeysInSpan(ZevAnimCurve* oldCurve, ZevAnimCurveNode* newNode, unsigned channel, ZevTime start,
                           ZevTime stop)
{
    // The curve is created before any key is looked at, so a channel with no key in the span still
    // gets a curve, only an empty one.
    ZevAnimCurve* newCurve = newNode->CreateCurve(newNode->GetName(), channel);
    if (!newCurve)
        return false;
    KFCurve* from = oldCurve->GetKFCurve();
    KFCurve* to = newCurve->GetKFCurve();
    // A curve without a KFCurve has no keys to bring and counts as success; only a failed creation
    // is reported as false.
    if (!from || !to)
        return true;
    to->KeyModifyBegin();
    for (int k = 0; k < from->KeyGetCount(); ++k) {
        const ZevTime time = from->KeyGetTime(k);
        // Both ends belong to the span, and keys keep their times: with keys at 5, 10, 20 and 25
        // and a span of 10 to 20, those at 10 and 20 are copied.
        if (time >= start && time <= stop)
            to->KeyAppendFrom(time, *from, k);
    }
    to->KeyModifyEnd();
    return true;
}

// The curve nodes of the old layer into the new one; 0, 2 or 3.
int CopyLayerCurveNodes(ZevAnimLayer* oldLayer, ZevAnimLayer* newLayer, ZevTime start, ZevTime stop)
{
    int result = 0;
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    for (int n = 0; n < oldLayer->GetMemberCount(curveNodes); ++n) {
        ZevAnimCurveNode* oldNode = static_cast<ZevAnimCurveNode*>(oldLayer->GetMember(curveNodes, n));
        if (oldNode->IsComposite()) {
            // Composite nodes are left out, but the loop goes on with the others. The 3 tells the
            // caller that the copy is incomplete, while 2 ends it at once and leaves what was
            // already built in place.
            result = 3;
            continue;
        }
        const ZevProperty root = oldNode->GetRootProperty();
        // One new curve node is made for each property the old one drives, so a node driving two
        // properties becomes two nodes with their own curves.
        for (int d = 0; d < root.GetDstPropertyCount(); ++d) {
            ZevProperty property = root.GetDstProperty(d);
            ZevAnimCurveNode* newNode = newLayer->CreateCurveNode(property);
            if (!newNode)
                return 2;
            newNode->Copy(*oldNode);
            if (!oldNode->IsAnimated())
                continue;
            for (unsigned c = 0; c < oldNode->GetChannelsCount(); ++c) {
                for (int i = 0; i < oldNode->GetCurveCount(c); ++i) {
                    if (!CopyChannelKeysInSpan(oldNode->GetCurve(c, static_cast<unsigned>(i)), newNode, c, start,
                                               stop))
                        return 2;
                }
            }
        }
    }
    return result;
}

// A base curve of the mirror that belongs to an animation curve.
struct MergeLentCurve {
    // The mirror's channel node that gave up its curve and gets it back after the merge.
    KFCurveNode* holder = nullptr;
    KFCurve* curve = nullptr;
};

bool IsChannelCurveOf(ZevAnimCurveNode* curveNode, const KFCurve* curve)
{
    for (unsigned int channel = 0; channel < curveNode->GetChannelsCount(); ++channel) {
        // Curves are compared by address, so a separate curve with equal keys does not count as
        // borrowed.
        ZevAnimCurve* animCurve = curveNode->GetCurve(channel);
        if (animCurve && animCurve->GetKFCurve() == curve)
            return true;
    }
    return false;
}

// The merge replaces the base curves and destroys the old ones: curves the
// mirror borrowed from animation curves step aside for copies while it runs.
ZevArray<MergeLentCurve> SetLentCurvesAside(ZevAnimCurveNode* curveNode, KFCurveNode* mirror)
{
    ZevArray<MergeLentCurve> lent;
    ZevArray<KFCurveNode*> channels;
    KFCurveNodeCollectChannels(mirror, channels);
    for (KFCurveNode* holder : channels) {
        KFCurve* curve = holder->GetCurve();
        // Curves that no animation curve holds belong to the mirror alone and can stay for the
        // merge to replace.
        if (!curve || !IsChannelCurveOf(curveNode, curve))
            continue;
        KFCurve* stand = curve->Copy();
        if (!stand)
            continue;
        holder->SetCurve(stand, false);
        // The original is remembered with its holder, because after the swap the mirror no longer
        // leads to it.
        lent.Add(MergeLentCurve{holder, curve});
    }
    return lent;
}

// The borrowed curves take the merged keys and their place back.
void ReturnLentCurves(const ZevArray<MergeLentCurve>& lent)
{
    for (const MergeLentCurve& entry : lent) {
        // The curve is asked for again here, since the merge may have put another one in place of
        // the copy. Its keys must be taken before SetCurve removes it from the holder.
        if (KFCurve* merged = entry.holder->GetCurve())
            entry.curve->CopyFrom(*merged, true);
        entry.holder->SetCurve(entry.curve, true);
    }
}

} // namespace

bool IsObjectAnimated(ZevObject* object)
{
    if (!object)
        return false;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        ZevAnimCurveNode* curveNode = FirstCurveNodeOf(property);
        if (!curveNode)
            continue;
        for (unsigned c = 0; c < curveNode->GetChannelsCount(); ++c) {
            // One channel with a key is enough. A curve node whose curves are all empty does not
            // make the object animated.
            if (ChannelHasKeys(curveNode, static_cast<int>(c)))
                return true;
        }
    }
    return false;
}

bool IsPropertyAnimated(ZevObject* object, const char* propertyName, const char* channelName)
{
    if (!object || !propertyName)
        return false;
    ZevAnimCurveNode* curveNode = FirstCurveNodeOf(object->FindProperty(propertyName, false));
    if (!curveNode)
        return false;
    // A negative channel index gives false in ChannelHasKeys, so it needs no test here.
    return ChannelHasKeys(curveNode, curveNode->GetChannelIndex(channelName));
}

void ZevProperty::CopyAnimationFrom(const ZevProperty& source, ZevAnimStack* stack)
{
    if (!stack || !IsValid() || !source.IsValid())
        return;
    for (int l = 0; l < LayerCountOf(stack); ++l) {
        ZevAnimLayer* layer = LayerAt(stack, l);
        ZevAnimCurveNode* from = const_cast<ZevProperty&>(source).GetCurveNode(layer, false);
        // Layers where the source has no curve node are passed over before the target is asked for
        // one.
        if (!from)
            continue;
        ZevAnimCurveNode* to = GetCurveNode(layer, true);
        if (!to)
            continue;
        for (unsigned c = 0; c < from->GetChannelsCount(); ++c) {
            // No copy is made here: the source's own curves are connected to the same channel
            // number of the target.
            for (int i = 0; i < from->GetCurveCount(c); ++i)
                to->ConnectToChannel(from->GetCurve(c, static_cast<unsigned>(i)), c, false);
        }
    }
}

ZevAnimLayer* GetAnimLayerOf(ZevAnimCurveNode* curveNode, int index)
{
    return curveNode ? curveNode->GetDstObject<ZevAnimLayer>(index) : nullptr;
}

ZevAnimStack* GetAnimStackOf(ZevAnimLayer* layer, int index)
{
    return layer ? layer->GetDstObject<ZevAnimStack>(index) : nullptr;
}

void LinkTimeWarp(ZevAnimCurveNode* curveNode, KFCurveNodeHandle handle, ZevSortedPointerMap* registry)
{
    if (!curveNode || !handle.Get() || !registry)
        return;
    ZevAnimCurve* warpCurve = curveNode->GetSrcObject<ZevAnimCurve>(0);
    // The first layer of the node and the first stack of that layer decide which take is meant. A
    // missing layer passes through as null and ends in the test below.
    ZevAnimStack* stack = GetAnimStackOf(GetAnimLayerOf(curveNode, 0), 0);
    ZevObject* document = curveNode->GetScene();
    if (!warpCurve || !stack || !document || !document->GetClassId().Is(ZevScene::ClassId))
        return;
    ZevScene::TimeWarpSet* set = static_cast<ZevScene*>(document)->GetTakeTimeWarpSet(stack->GetName());
    if (!set)
        return;
    for (int i = 0; i < set->map.GetCount(); ++i) {
        uint64_t key = 0;
        // The take's set maps an id to a warp curve and the registry maps the same id to a node.
        // Only the curve is known here, so the set is searched by value: if key 7 holds warpCurve,
        // the registry is asked for 7.
        if (set->map.GetAt(i, &key) != warpCurve)
            continue;
        if (KFCurveNode* warp = static_cast<KFCurveNode*>(registry->Find(key)))
            handle.Get()->SetTimeWarp(warp);
        // The search ends at the first match, even when the registry has no node for that key and
        // the handle keeps the warp it had.
        return;
    }
}

void ZevAnimCurveNode::LinkTimeWarp(KFCurveNode* node, ZevSortedPointerMap* registry)
{
    ::LinkTimeWarp(this, KFCurveNodeHandle(node), registry);
}

// The map has to be set before nodes are read: RetrieveTimeWarp looks up a "TimeWarpID" in this
// registry and leaves the node as it is when nothing is found.
void SetTimeWarpRegistry(ZevSortedPointerMap* map) { KFCurveNodeTimeWarpRegistry::SetMap(map); }

void KFCurveNode::SetTimeWarpSet(ZevSortedPointerMap* map) { SetTimeWarpRegistry(map); }

void MergeObjectLayers(ZevObject* object, ZevAnimLayer* layer)
{
    if (!object || !layer)
        return;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        ZevAnimCurveNode* curveNode = property.FindCurveNodeInLayer(layer);
        if (!curveNode)
            continue;
        KFCurveNode* node = KFCurveNodeHandle::FromAnimCurveNode(curveNode).Get();
        // Without a next layer there is nothing to fold into the base.
        if (!node || !node->GetNextLayer())
            continue;
        const ZevArray<MergeLentCurve> lent = SetLentCurvesAside(curveNode, node);
        KFCurveNode::MergeDefaultNode(node, node->GetTimeWarp());
        ReturnLentCurves(lent);
        // The filter runs over the whole time line, and only once the borrowed curves are back, so
        // that it works on the curves the node finally keeps.
        KFCurveNodeFilterRotationAfterMerge(node, ZevTime(-ZevTime::kInfinite), ZevTime(ZevTime::kInfinite));
        if (KFCurveNodeMergeSettings::GetReduceKeysAfterMerge()) {
            ZevAnimCurveFilterConstantKeyReducer reducer;
            // The reducer goes through the curve node, whose curves hold the merged keys only
            // after ReturnLentCurves.
            reducer.Apply(curveNode);
        }
    }
}

int TakesToAnimStacks(ZevScene* scene, const ZevArray<KFCurveTakeSpan>& takes, ZevAnimStack* source,
                      ZevArray<ZevAnimStack*>& stacks)
{
    if (!scene || takes.IsEmpty() || !source)
        return 1;
    int result = 0;
    for (const KFCurveTakeSpan& take : takes) {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, take.name.Buffer());
        if (!stack)
            return 2;
        stack->Description.Set(ZevString(""));
        stack->LocalStart.Set(take.start);
        stack->LocalStop.Set(take.stop);
        stack->ReferenceStart.Set(take.start);
        stack->ReferenceStop.Set(take.stop);
        // The stack is listed before its layers are filled, so after a result of 2 the last entry
        // may be incomplete.
        stacks.Add(stack);
        for (int l = 0; l < LayerCountOf(source); ++l) {
            ZevAnimLayer* oldLayer = LayerAt(source, l);
            ZevAnimLayer* newLayer = ZevAnimLayer::Create(scene, oldLayer->GetName());
            if (!newLayer)
                return 2;
            newLayer->Copy(*oldLayer);
            stack->ConnectMember(newLayer);
            const int layerResult = CopyLayerCurveNodes(oldLayer, newLayer, take.start, take.stop);
            if (layerResult == 2)
                return 2;
            // A 3 is kept to the end; a later layer that copies in full does not reset it.
            if (layerResult == 3)
                result = 3;
        }
    }
    return result;
}
