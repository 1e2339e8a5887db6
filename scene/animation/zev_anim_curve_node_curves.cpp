// The curves of a curve node's channels: connecting, finding, creating,
// and what they say about the node (animated, interval, values).

#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_time_span.h"
#include "scene/model/zev_scene.h"

#include <climits>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Both criteria match on class id, so a channel's or root property's other sources are left out of
// the counts and indexes made with them.
ZevCriteria CurveCriteria() { return ZevCriteria::ObjectType(ZevAnimCurve::ClassId); }
ZevCriteria CurveNodeCriteria() { return ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId); }

ZevAnimCurve* FirstCurve(const ZevProperty& channel)
{
    // Index 0 counts among the curve sources only. This is the curve that evaluation, IsAnimated
    // and the interval use; later ones on the same channel matter only to GetCurve, GetCurveCount
    // and AppendCurves.
    return static_cast<ZevAnimCurve*>(channel.GetSrcObject(CurveCriteria(), 0));
}

bool SameMappedName(const ZevAnimCurveNode& node, const char* mappedName)
{
    // The node's own name is mapped here, but mappedName must already be mapped and not null: a
    // node named "Lcl Translation" matches "T", not "Lcl Translation". FindCurveNode sees to both.
    const char* own = ZevAnimCurveNode::MapTransformName(node.GetName());
    return own && std::strcmp(own, mappedName) == 0;
}

} // namespace

void ZevAnimCurveNode::SetCurveDefault(ZevAnimCurve* curve, float value)
{
    // The cast gives null for a null curve as well as for a curve of another class, so callers
    // need no check of their own.
    ZevAnimCurveKFCurve* keyframes = dynamic_cast<ZevAnimCurveKFCurve*>(curve);
    if (keyframes && keyframes->GetKFCurve())
        keyframes->GetKFCurve()->SetValue(value);
}

bool ZevAnimCurveNode::ConnectToChannel(ZevAnimCurve* curve, unsigned int channel, bool inFront)
{
    if (!curve || channel >= GetChannelsCount())
        return false;
    ZevProperty property = GetChannel(static_cast<int>(channel));
    if (!inFront)
        return property.ConnectSrcObject(curve);
    // To put the curve first, every source is taken off, the curve is connected, and the former
    // ones follow in their old order: sources A, B and new curve C end up as C, A, B.
    ZevArray<ZevObject*> former;
    while (property.GetSrcObjectCount() > 0) {
        ZevObject* source = property.GetSrcObject(0);
        former.Add(source);
        // A source that will not disconnect would stay at index 0 and keep the loop running for
        // good, so the loop stops there.
        if (!property.DisconnectSrcObject(source))
            break;
    }
    // Only the new curve's connection decides the result; the former sources are put back even
    // when it fails.
    const bool connected = property.ConnectSrcObject(curve);
    for (ZevObject* source : former)
        property.ConnectSrcObject(source);
    former.Clear();
    return connected;
}

bool ZevAnimCurveNode::ConnectToChannel(ZevAnimCurve* curve, const char* channel, bool inFront)
{
    // A null or empty name gives index 0 and so means the first channel; an unknown name gives -1
    // and connects nothing.
    const int index = GetChannelIndex(channel);
    return index >= 0 && ConnectToChannel(curve, static_cast<unsigned int>(index), inFront);
}

bool ZevAnimCurveNode::DisconnectFromChannel(ZevAnimCurve* curve, unsigned int channel)
{
    if (!curve || channel >= GetChannelsCount())
        return false;
    return GetChannel(static_cast<int>(channel)).DisconnectSrcObject(curve);
}

const ZevAnimCurveNode* ZevAnimCurveNode::FindCurveNodeOrSelf(const char* name) const
{
    // The cast is needed because the search is not const; it changes nothing in the node. A name
    // that matches no node falls back silently to this one, so callers cannot tell a missing node
    // from this node's own answer.
    const ZevAnimCurveNode* found = const_cast<ZevAnimCurveNode*>(this)->FindCurveNode(name);
    return found ? found : this;
}

int ZevAnimCurveNode::GetCurveCount(unsigned int channel, const char* nodeName) const
{
    const ZevAnimCurveNode* node = FindCurveNodeOrSelf(nodeName);
    if (channel >= node->GetChannelsCount())
        return 0;
    return node->GetChannel(static_cast<int>(channel)).GetSrcObjectCount(CurveCriteria());
}

ZevAnimCurve* ZevAnimCurveNode::GetCurve(unsigned int channel, unsigned int index, const char* nodeName) const
{
    const ZevAnimCurveNode* node = FindCurveNodeOrSelf(nodeName);
    // Past INT_MAX the cast below would turn negative, and GetChannel answers a negative index
    // with the first channel instead of an invalid property.
    if (channel > static_cast<unsigned int>(INT_MAX))
        return nullptr;
    const ZevProperty property = node->GetChannel(static_cast<int>(channel));
    // The validity test covers an index past the last channel, and the count test keeps the source
    // lookup in range.
    if (!property.IsValid() || index >= static_cast<unsigned int>(property.GetSrcObjectCount(CurveCriteria())))
        return nullptr;
    return static_cast<ZevAnimCurve*>(property.GetSrcObject(CurveCriteria(), static_cast<int>(index)));
}

ZevAnimCurve* ZevAnimCurveNode::AddCurveTo(ZevProperty channel, float defaultValue)
{
    if (!channel.IsValid())
        return nullptr;
    // The curve is created in this node's scene even when the channel belongs to another node
    // below it. Without a scene nothing is created.
    ZevObject* scene = GetScene();
    ZevAnimCurve* curve = scene ? ZevAnimCurve::Create(scene, "") : nullptr;
    if (!curve)
        return nullptr;
    channel.ConnectSrcObject(curve);
    // The default is set only on curves that wrap a keyframe curve; any other class is connected
    // and returned without it.
    SetCurveDefault(curve, defaultValue);
    return curve;
}

ZevAnimCurve* ZevAnimCurveNode::CreateCurve(const char* nodeName, unsigned int channel)
{
    // Unlike GetCurve, there is no falling back to this node: a null, empty or unknown name
    // creates nothing. To create on this node, pass its own name.
    ZevAnimCurveNode* node = FindCurveNode(nodeName);
    if (!node || channel > static_cast<unsigned int>(INT_MAX))
        return nullptr;
    // One walk to the channel: an index past the last one finds none.
    const ZevProperty target = node->GetChannel(static_cast<int>(channel));
    // Tested before the default is read, so a missing channel leaves the scene without a stray
    // curve.
    if (!target.IsValid())
        return nullptr;
    // The default value comes from this node's channel of that index.
    const ZevProperty own = node == this ? target : GetChannel(static_cast<int>(channel));
    return AddCurveTo(target, own.IsValid() ? own.Get<float>() : 0.0f);
}

ZevAnimCurve* ZevAnimCurveNode::CreateCurve(const char* nodeName, const char* channel)
{
    ZevAnimCurveNode* node = FindCurveNode(nodeName);
    if (!node)
        return nullptr;
    // The default value comes from this node's channel of that name.
    const ZevProperty target = node->GetChannel(channel);
    // When a child node is named, its channel gets the curve but the default value is still read
    // here; with no such channel on this node the curve starts from 0.
    const ZevProperty own = node == this ? target : GetChannel(channel);
    return AddCurveTo(target, own.IsValid() ? own.Get<float>() : 0.0f);
}

ZevAnimCurveNode* ZevAnimCurveNode::FindCurveNode(const char* name)
{
    if (!name || !*name)
        return nullptr;
    // The name is mapped once here, so "Lcl Rotation" and "R" find the same node.
    return FindCurveNodeRecursive(MapTransformName(name));
}

std::vector<const ZevAnimCurveNode*> ZevAnimCurveNode::CollectTree() const
{
    std::vector<const ZevAnimCurveNode*> tree;
    // This node is marked from the start, so a child that links back to it is not walked again.
    std::unordered_set<const ZevAnimCurveNode*> seen{this};
    std::vector<const ZevAnimCurveNode*> pending{this};
    while (!pending.empty()) {
        const ZevAnimCurveNode* node = pending.back();
        pending.pop_back();
        tree.push_back(node);
        const ZevProperty& root = node->GetRootProperty();
        // Last child first onto the list, so the first is taken first.
        for (int i = root.GetSrcObjectCount(CurveNodeCriteria()) - 1; i >= 0; --i) {
            const auto* child = static_cast<const ZevAnimCurveNode*>(root.GetSrcObject(CurveNodeCriteria(), i));
            // Nodes are marked when put on the list, not when taken off, so a node reached from
            // two parents is listed once. With children A and B, and C below A, the order is this
            // node, A, C, B.
            if (child && seen.insert(child).second)
                pending.push_back(child);
        }
    }
    return tree;
}

bool ZevAnimCurveNode::HasChildNodes() const
{
    return GetRootProperty().GetSrcObjectCount(CurveNodeCriteria()) > 0;
}

ZevAnimCurveNode* ZevAnimCurveNode::FindCurveNodeRecursive(const char* mappedName)
{
    // The tree's walk starts at this node: most searches end there.
    if (SameMappedName(*this, mappedName))
        return this;
    // Leaving here spares a node without children the list and the set that the walk allocates.
    if (!HasChildNodes())
        return nullptr;
    for (const ZevAnimCurveNode* node : CollectTree()) {
        if (SameMappedName(*node, mappedName))
            return const_cast<ZevAnimCurveNode*>(node);
    }
    return nullptr;
}

bool ZevAnimCurveNode::IsComposite() const
{
    // The curves counted here are those connected to the root property itself; curves on channels
    // are ruled out by the channel count being zero.
    return GetRootProperty().GetSrcObjectCount(CurveNodeCriteria()) > 0 &&
           GetRootProperty().GetSrcObjectCount(CurveCriteria()) == 0 && GetChannelsCount() == 0;
}

bool ZevAnimCurveNode::HasKeyedChannel() const
{
    for (ZevProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling()) {
        const ZevAnimCurve* curve = FirstCurve(channel);
        // One key is enough to count as animated, while the interval needs more; a node can
        // therefore be animated and still give no interval.
        if (curve && curve->KeyGetCount() > 0)
            return true;
    }
    return false;
}

bool ZevAnimCurveNode::IsAnimated(bool recursive) const
{
    if (!recursive)
        return !IsComposite() && HasKeyedChannel();
    if (!HasChildNodes())
        return HasKeyedChannel();
    // The walk includes this node, so its own channels are tested here too.
    for (const ZevAnimCurveNode* node : CollectTree()) {
        if (node->HasKeyedChannel())
            return true;
    }
    return false;
}

bool ZevAnimCurveNode::WidenByOwnCurves(ZevTimeSpan& span) const
{
    bool found = false;
    for (ZevProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling()) {
        const ZevAnimCurve* curve = FirstCurve(channel);
        // This start value never reaches the caller's span: it is merged only after
        // GetTimeInterval has succeeded.
        ZevTimeSpan own(ZevTime(0), ZevTime(0));
        if (curve && curve->GetTimeInterval(own)) {
            // The union keeps what the caller's span already covers, so its initial value is part
            // of the result.
            span.UnionAssignment(own);
            found = true;
        }
    }
    return found;
}

bool ZevAnimCurveNode::GetAnimationInterval(ZevTimeSpan& span) const
{
    if (!HasChildNodes())
        return WidenByOwnCurves(span);
    bool found = false;
    // The call must stay on the left of the or: the other way round, the first node found would
    // stop the later ones from widening the span.
    for (const ZevAnimCurveNode* node : CollectTree())
        found = node->WidenByOwnCurves(span) || found;
    return found;
}

bool ZevAnimCurveNode::EvaluateChannels(double* out, int outCount, ZevTime time)
{
    // The sign is tested before the cast, since -1 as unsigned would pass for a huge buffer.
    if (!out || outCount < 0 || static_cast<unsigned int>(outCount) < GetChannelsCount())
        return false;
    Evaluate(out, time);
    return true;
}

// Quaternion interpolation blends the channels together, which only the
// older-model mirror does.
void ZevAnimCurveNode::Evaluate(double* out, ZevTime time)
{
    // Made once and sized for the channels of that moment. At least one entry is asked for, so a
    // node without channels still gets a block and does not allocate again at each evaluation.
    if (!mKeyCache) {
        const int count = static_cast<int>(GetChannelsCount());
        mKeyCache = static_cast<int*>(ZevCalloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(int)));
        mKeyCacheSize = mKeyCache ? count : 0;
    }
    if (mQuaternionInterpolation != 0) {
        // The kept mirror is used because a refresh would clear it and lose its time warp and
        // layer chain. If none can be built, the channels are evaluated one by one below.
        KFCurveNode* mirror = GetKeptKFCurveNode();
        if (mirror) {
            mirror->Evaluate(out, time);
            return;
        }
    }
    int i = 0;
    for (ZevProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++i) {
        ZevAnimCurve* curve = FirstCurve(channel);
        // Channels added after the cache was made have no entry: with a cache of 3, channel index
        // 3 passes null. A channel without a curve gives its stored value.
        if (curve)
            out[i] = curve->Evaluate(time, i < mKeyCacheSize ? mKeyCache + i : nullptr);
        else
            out[i] = channel.Get<double>();
    }
}

void ZevAnimCurveNode::AppendCurves(ZevArray<ZevAnimCurve*>& curves) const
{
    const unsigned int channels = GetChannelsCount();
    for (unsigned int c = 0; c < channels; ++c) {
        // Unlike evaluation, this takes all the curves of a channel, not just the first.
        const int curveCount = GetCurveCount(c);
        for (int k = 0; k < curveCount; ++k)
            curves.Add(GetCurve(c, static_cast<unsigned int>(k)));
    }
}

void ZevAnimCurveNode::CollectCurves(ZevAnimStack* stack, ZevArray<ZevAnimCurve*>& curves)
{
    // Cleared before the stack is tested, so a null stack gives an empty array; the overload for
    // an object tests first and leaves the array alone.
    curves.Clear();
    if (!stack)
        return;
    const int layerCount = stack->GetSrcObjectCount<ZevAnimLayer>();
    for (int l = 0; l < layerCount; ++l) {
        ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(l);
        const int nodeCount = layer->GetSrcObjectCount<ZevAnimCurveNode>();
        for (int n = 0; n < nodeCount; ++n)
            layer->GetSrcObject<ZevAnimCurveNode>(n)->AppendCurves(curves);
    }
}

void ZevAnimCurveNode::CollectCurves(ZevObject* object, ZevAnimStack* stack, ZevArray<ZevAnimCurve*>& curves)
{
    if (!object || !stack)
        return;
    curves.Clear();
    const int layerCount = stack->GetSrcObjectCount<ZevAnimLayer>();
    for (int l = 0; l < layerCount; ++l) {
        ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(l);
        for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property)) {
            // Goes through the object's properties for each layer, so curves come out grouped by
            // layer, then by property. A property without a curve node in the layer adds nothing.
            if (ZevAnimCurveNode* node = property.GetCurveNode(layer, false))
                node->AppendCurves(curves);
        }
    }
}
