#include "scene/formats/export/held_channel_value.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_time.h"

bool ZevCurveAnimates(const ZevAnimCurve* curve) { return curve && curve->KeyGetCount() >= 2; }

double ZevHeldChannelValue(ZevProperty& property, int channel, ZevAnimLayer* layer, double stated)
{
    // What the evaluator plays: the layer's curve node replaces the
    // property's value, each channel by its curve, else by its own value.
    ZevAnimCurveNode* curveNode = layer && channel >= 0 ? property.GetCurveNode(layer, false) : nullptr;
    if (!curveNode || static_cast<unsigned int>(channel) >= curveNode->GetChannelsCount())
        return stated;
    if (ZevAnimCurve* curve = curveNode->GetCurve(static_cast<unsigned int>(channel))) {
        if (ZevCurveAnimates(curve))
            return stated;
        return static_cast<double>(curve->Evaluate(ZevTime(0)));
    }
    const ZevProperty value = curveNode->GetChannel(channel);
    return value.IsValid() ? value.Get<double>() : stated;
}
