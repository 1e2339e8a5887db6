// Baking a stack's layers into its base layer.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_key.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_property_value.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <map>
#include <vector>

namespace {

// Longest bake accepted; beyond it the span or period is taken as a mistake.
constexpr int64_t kMaxSamples = 100000000;

// One property and the curve nodes (with their layers) that animate it.
struct BakeEntry {
    // The destination that the gathered curve nodes feed, also used as the key when entries are
    // looked up.
    ZevProperty property;
    std::vector<ZevAnimCurveNode*> nodes;
    // Parallel to nodes: layers[i] holds nodes[i], so a layer appears twice if it has two nodes
    // for the property.
    std::vector<ZevAnimLayer*> layers;
    // Set once the property is chosen for baking; only then are the nodes listed here destroyed.
    bool merged = false;
};

// A null value or an enum list leaves the output empty, and BakeLayers then writes 0 for the
// components it lacks.
void ReadComponents(const ZevPropertyValue* value, std::vector<float>& out)
{
    out.clear();
    if (!value)
        return;
    const ZevValueType type = value->GetType();
    // Scalars, vectors and matrices; an enum list's entry is no number.
    const int count = type == eZevTypeEnumList ? 0 : ZevValueTypeComponents(type);
    double components[16] = {};
    if (count == 1)
        value->Get(components, eZevTypeDouble);
    else if (count > 1)
        value->Get(components, type);
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<float>(components[i]));
}

// Compares the property itself, not its name. A nonzero result also proves that the owner is a
// ZevNode, which BakeLayers relies on for its static_cast.
char TransformKind(const ZevProperty& property)
{
    ZevNode* node = dynamic_cast<ZevNode*>(property.GetZevObject());
    if (!node)
        return 0;
    if (property == node->LclTranslation)
        return 't';
    if (property == node->LclRotation)
        return 'r';
    if (property == node->LclScaling)
        return 's';
    return 0;
}

// Samples at start, start + period ... while below stop + period; 0 when
// the span is empty or absurdly long.
int64_t SampleCount(ZevTime start, ZevTime stop, ZevTime period)
{
    // Widened to 128 bits because the difference of two 64-bit times can overflow when they lie
    // near opposite limits.
    const __int128 reach = static_cast<__int128>(stop.Get()) - start.Get() + period.Get();
    if (reach <= 0)
        return 0;
    // Rounds up, so the last sample falls at or after stop. With start 0, stop 10 and period 4,
    // reach is 14 and the count is 4: times 0, 4, 8 and 12. With stop 8 it is 3, ending exactly at
    // 8. A count over the limit gives -1, which BakeLayers refuses before it changes anything.
    const __int128 count = (reach + period.Get() - 1) / period.Get();
    return count > kMaxSamples ? -1 : static_cast<int64_t>(count);
}

} // namespace

bool ZevAnimStack::BakeLayers(ZevAnimEvaluator* evaluator, ZevTime start, ZevTime stop, ZevTime period)
{
    ZevScene* scene = dynamic_cast<ZevScene*>(GetScene());
    // A stack with no layers passes this test and is turned away further down, when no entries are
    // found.
    if (GetSrcObjectCount<ZevAnimLayer>() == 1 || !evaluator || !scene)
        return false;
    // The sample count divides by the period.
    if (period.Get() <= 0)
        return false;
    const int64_t sampleCount = SampleCount(start, stop, period);
    if (sampleCount < 0)
        return false;

    // This stack is current while it is baked. Each return from here on must put the remembered
    // stack back.
    ZevAnimStack* remembered = scene->PeekCurrentAnimationStack();
    scene->SetCurrentAnimationStack(this);

    // Entries in the order their properties were first met.
    std::vector<BakeEntry> entries;
    // Maps a property to its index in entries, so that nodes from different layers meet in one
    // entry.
    std::map<ZevProperty, size_t> entryOf;
    ZevAnimLayer* base = nullptr;
    const int layerCount = GetSrcObjectCount<ZevAnimLayer>();
    for (int l = 0; l < layerCount; ++l) {
        ZevAnimLayer* layer = GetSrcObject<ZevAnimLayer>(l);
        if (!base)
            base = layer;
        const int nodeCount = layer->GetSrcObjectCount<ZevAnimCurveNode>();
        for (int n = 0; n < nodeCount; ++n) {
            ZevAnimCurveNode* node = layer->GetSrcObject<ZevAnimCurveNode>(n);
            const ZevProperty property = node->GetDstProperty(0);
            if (!property.IsValid())
                continue;
            // The index offered is the one a new entry would get. For a property already present
            // emplace changes nothing and found.first leads to the earlier index.
            const auto found = entryOf.emplace(property, entries.size());
            if (found.second)
                entries.push_back(BakeEntry{property, {}, {}, false});
            // The reference is taken after the push_back, which may move the entries, and is not
            // kept past this pass.
            BakeEntry& entry = entries[found.first->second];
            entry.nodes.push_back(node);
            entry.layers.push_back(layer);
        }
    }
    if (entries.empty()) {
        scene->SetCurrentAnimationStack(remembered);
        return false;
    }

    // The limit of 100000000 samples lets the count fit an int.
    const int n = static_cast<int>(sampleCount);
    std::vector<float> components;
    std::vector<std::vector<float>> samples(static_cast<size_t>(n));
    for (BakeEntry& entry : entries) {
        // A property with a single curve node in the base layer is already in its final form. One
        // node in a higher layer, or two nodes anywhere, makes it go through the bake.
        if (entry.layers.size() == 1 && entry.layers[0] == base)
            continue;
        entry.merged = true;
        ZevProperty& property = entry.property;
        const char kind = TransformKind(property);
        ZevNode* node = kind ? static_cast<ZevNode*>(property.GetZevObject()) : nullptr;
        for (int j = 0; j < n; ++j) {
            // Computed from the index each time, exactly as in the key loop below, so that every
            // sample and its key share the same time.
            const ZevTime t(start.Get() + period.Get() * j);
            std::vector<float>& sample = samples[static_cast<size_t>(j)];
            sample.clear();
            if (kind) {
                const ZevVector4 scaling = evaluator->GetNodeLocalScaling(node, t, 0, false, false);
                const ZevVector4 rotation = evaluator->GetNodeLocalRotation(node, t, 0, false, false);
                const ZevVector4 translation = evaluator->GetNodeLocalTranslation(node, t, 0, false, false);
                const ZevVector4& chosen = kind == 't' ? translation : kind == 'r' ? rotation : scaling;
                for (int c = 0; c < 3; ++c)
                    sample.push_back(static_cast<float>(chosen[c]));
            } else {
                ReadComponents(evaluator->GetPropertyValue(property, t, false), components);
                sample = components;
            }
        }

        // All samples of the property are buffered before this node exists, so the new curves
        // cannot feed into their own input.
        ZevAnimCurveNode* baked = base->CreateCurveNode(property);
        if (!baked)
            continue;
        std::vector<ZevAnimCurve*> curves;
        const char* name = baked->GetName();
        for (unsigned int k = 0; k < baked->GetChannelsCount(); ++k) {
            if (ZevAnimCurve* curve = baked->CreateCurve(name, k)) {
                curve->ResizeKeyBuffer(n + 2);
                curve->KeyModifyBegin();
                curves.push_back(curve);
            }
        }
        for (int j = 0; j < n; ++j) {
            const ZevTime t(start.Get() + period.Get() * j);
            const std::vector<float>& sample = samples[static_cast<size_t>(j)];
            for (size_t l = 0; l < curves.size(); ++l) {
                // Curve l takes component l; a curve beyond the sampled components is keyed with
                // 0.
                const ZevAnimCurveKey key(t, l < sample.size() ? sample[l] : 0.0f);
                curves[l]->KeyAdd(t, key, nullptr);
            }
        }
        for (ZevAnimCurve* curve : curves)
            curve->KeyModifyEnd();
    }

    // Destroys the nodes gathered at the start, including those in the base layer. The baked nodes
    // were created later and are not in these lists, so they stay.
    for (BakeEntry& entry : entries) {
        if (!entry.merged)
            continue;
        for (ZevAnimCurveNode* node : entry.nodes)
            node->Destroy(false);
    }
    // Removing from the end leaves index 0, the base layer, in place. The count is read again on
    // each pass because it shrinks as layers go.
    while (GetSrcObjectCount<ZevAnimLayer>() > 1)
        GetSrcObject<ZevAnimLayer>(GetSrcObjectCount<ZevAnimLayer>() - 1)->Destroy(false);
    evaluator->Reset();

    if (start != LocalStart.Get() || stop != LocalStop.Get()) {
        // Starts inverted, from plus to minus infinity, so that the first real interval can
        // replace both ends.
        ZevTimeSpan span(ZevTime(ZevTime::kInfinite), ZevTime(-ZevTime::kInfinite));
        bool keyed = false;
        const int nodeCount = base->GetSrcObjectCount<ZevAnimCurveNode>();
        // The call stands to the left of the || so that it runs for every node, even after keyed
        // has become true.
        for (int i = 0; i < nodeCount; ++i)
            keyed = base->GetSrcObject<ZevAnimCurveNode>(i)->GetAnimationInterval(span) || keyed;
        // Without any keyed curve the old span is kept rather than an
        // inverted one.
        if (keyed) {
            LocalStart.Set(span.GetStart());
            LocalStop.Set(span.GetStop());
        }
    }
    scene->SetCurrentAnimationStack(remembered);
    return true;
}
