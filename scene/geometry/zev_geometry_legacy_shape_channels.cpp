// Shape animation as older files keep it. Writing: per take, each
// animated target shape's curve becomes a channel named after the shape,
// a copy the writer stores with the node's channels. Reading: the curves a
// take put on the shape-named properties of the geometry move onto the
// blend-shape channels' "DeformPercent".

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_conversion.h"
#include "scene/animation/curvenode/kfcurve_node_type.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_legacy_shape_channels.h"

#include <cstring>
#include <new>

// Takes over the channel: from here on the list destroys it, through Release or Clear. A null
// channel is dropped, so BuildLegacyShapeChannels can pass on a failed creation unchecked. A null
// take name is stored as empty text, and the lookups below fold null the same way so that they
// still match.
void ZevLegacyShapeChannels::Add(const char* takeName, KFCurveNode* channel)
{
    if (!channel)
        return;
    auto* entry = new (ZevMalloc(sizeof(Entry))) Entry{ZevString(takeName ? takeName : ""), channel};
    mEntries.Add(entry);
}

// Undoes Add step by step. The entry was built by placement new in ZevMalloc storage, so it needs
// an explicit destructor call and ZevFree instead of delete.
void ZevLegacyShapeChannels::DestroyEntry(Entry* entry)
{
    KFCurveNode::Destroy(entry->channel);
    entry->~Entry();
    ZevFree(entry);
}

void ZevLegacyShapeChannels::Release(const char* takeName)
{
    const char* take = takeName ? takeName : "";
    // Runs from the end because removal moves the later entries down. Going forward with matches
    // at 1 and 2, removing 1 would bring the other into slot 1 and the loop would step past it.
    for (int i = mEntries.GetCount() - 1; i >= 0; --i) {
        if (mEntries[i]->take == take) {
            DestroyEntry(mEntries[i]);
            mEntries.RemoveAt(i);
        }
    }
}

void ZevLegacyShapeChannels::Clear()
{
    for (Entry* entry : mEntries)
        DestroyEntry(entry);
    mEntries.Clear();
}

int ZevLegacyShapeChannels::GetCount(const char* takeName) const
{
    const char* take = takeName ? takeName : "";
    int count = 0;
    for (const Entry* entry : mEntries)
        count += entry->take == take ? 1 : 0;
    return count;
}

// The index counts only entries of the given take, since the decrement is reached only after the
// take matches. With takes A, B, A, index 1 of A yields the third entry. A negative or too large
// index gives null. The list still owns the returned channel.
KFCurveNode* ZevLegacyShapeChannels::Get(const char* takeName, int index) const
{
    const char* take = takeName ? takeName : "";
    for (const Entry* entry : mEntries) {
        if (entry->take == take && index-- == 0)
            return entry->channel;
    }
    return nullptr;
}

namespace {

// A channel named after the shape holding a copy of the curve node's
// first curve, its default the curve node's value.
KFCurveNode* NewLegacyShapeChannel(const char* shapeName, ZevAnimCurveNode& curveNode, double value)
{
    KFCurve* keys = KFCurve::Create();
    if (!keys)
        return nullptr;
    ZevAnimCurve* first = curveNode.GetCurve(0u);
    // Without a source curve the copy stays without keys and carries just the default value set
    // below.
    if (KFCurve* source = first ? AnimCurveRef::FromObject(first).GetKFCurve() : nullptr)
        keys->CopyFrom(*source, true);
    keys->SetValue(curveNode.GetChannelValue(0, static_cast<float>(value)));
    KFCurveNode* channel = KFCurveNode::Create(shapeName, KFCurveNodeTypes::Number);
    if (!channel) {
        // No channel has taken the curve yet, so it must be destroyed here or it would leak.
        keys->Destroy();
        return nullptr;
    }
    channel->SetCurve(keys, true);
    return channel;
}

} // namespace

void ZevGeometry::ClearLegacyShapeChannels() { mLegacyShapeChannels.Clear(); }

void ZevGeometry::BuildLegacyShapeChannels(const char* takeName)
{
    ZevAnimLayer* layer = FindTakeLayer(takeName);
    if (!layer)
        return;
    // Dropping the take's earlier channels first keeps a second build from doubling them. An
    // unknown take has already returned above, so its stored channels are left alone.
    mLegacyShapeChannels.Release(takeName);
    const int count = GetShapeCount();
    for (int i = 0; i < count; ++i) {
        ZevShape* shape = FindShapeAt(i);
        if (!shape)
            continue;
        // The shape-named property when it is animated in the take (older
        // scenes), else the channel's "DeformPercent".
        ZevProperty property = FindProperty(shape->GetName(), true);
        ZevAnimCurveNode* curveNode = property.IsValid() ? property.GetCurveNode(layer, false) : nullptr;
        ZevBlendShapeChannel* channel = shape->GetBlendShapeChannel();
        if (!curveNode && channel) {
            property = channel->DeformPercent;
            curveNode = property.GetCurveNode(layer, false);
        }
        // Only channel 0 is copied, so a curve node with several channels is skipped instead of
        // being stored in part.
        if (!curveNode || curveNode->GetChannelsCount() != 1)
            continue;
        // Skipped shapes leave no gap: if the middle one of three shapes is not animated, channels
        // 0 and 1 stand for shapes 0 and 2. The channel index is therefore not a shape index.
        mLegacyShapeChannels.Add(takeName, NewLegacyShapeChannel(shape->GetName(), *curveNode, property.Get<double>()));
    }
}

void ZevGeometry::ReleaseLegacyShapeChannels(const char* takeName) { mLegacyShapeChannels.Release(takeName); }

int ZevGeometry::GetLegacyShapeChannelCount(const char* takeName) const
{
    return mLegacyShapeChannels.GetCount(takeName);
}

KFCurveNode* ZevGeometry::GetLegacyShapeChannel(const char* takeName, int index) const
{
    return mLegacyShapeChannels.Get(takeName, index);
}

void ZevGeometry::ConnectShapeCurves(ZevAnimLayer* layer)
{
    if (!layer || !GetNode(0))
        return;
    const int count = GetShapeCount();
    for (int i = 0; i < count; ++i) {
        ZevShape* shape = FindShapeAt(i);
        ZevBlendShapeChannel* channel = shape ? shape->GetBlendShapeChannel() : nullptr;
        if (!channel)
            continue;
        ZevProperty shapeProperty = FindProperty(shape->GetName(), true);
        // If both handles name the same property there is nothing to move.
        if (!shapeProperty.IsValid() || shapeProperty == channel->DeformPercent)
            continue;
        ZevAnimCurveNode* source = shapeProperty.GetCurveNode(layer, false);
        if (!source || source->GetChannelsCount() != 1)
            continue;
        // The static value moves along with the animation, and it is set before the target curve
        // node is fetched or created.
        channel->DeformPercent.Set(shapeProperty.Get<double>());
        ZevAnimCurveNode* target = channel->DeformPercent.GetCurveNode(layer, true);
        if (!target || target == source || target->GetChannelsCount() != 1)
            continue;
        target->SetChannelValue(0, source->GetChannelValue(0, 0.0f));
        const int curves = source->GetCurveCount(0);
        for (int c = 0; c < curves; ++c)
            target->ConnectToChannel(source->GetCurve(0, static_cast<unsigned>(c)), 0u, false);
        // Destroyed last, once its value and curves have been handed to the target, because the
        // loop above still reads from it.
        source->Destroy();
    }
}
