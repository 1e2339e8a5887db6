// The classic evaluator's layer blending and property values: each usable
// layer's curve-node values mix into what the layers below accumulated, by
// the layer's weight, blend mode and accumulation modes.

#include "scene/animation/zev_anim_blend_math.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_transform.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_types.h"

#include <cmath>

namespace {

// Doubles a value of the type is read as: 0 for types that do not blend.
int DoubleCount(int valueType)
{
    // The range test takes in every type whose enumerator lies between byte and double, so it
    // depends on the order of the enumeration.
    if ((valueType >= eZevTypeByte && valueType <= eZevTypeDouble) || valueType == eZevTypeEnum ||
        valueType == eZevTypeEnumList)
        return 1;
    switch (valueType) {
    case eZevTypeDouble2:
        return 2;
    case eZevTypeDouble3:
        return 3;
    case eZevTypeDouble4:
        return 4;
    case eZevTypeDouble4x4:
        return 16;
    // Zero makes EvaluatePropertyValue leave the record as it is.
    default:
        return 0;
    }
}

// The double-based type that carries count doubles.
ZevValueType DoublesType(int count)
{
    switch (count) {
    case 2:
        return eZevTypeDouble2;
    case 3:
        return eZevTypeDouble3;
    case 4:
        return eZevTypeDouble4;
    case 16:
        return eZevTypeDouble4x4;
    // Reached with a count of 1, so integers and enumerations are also read and blended as a
    // double.
    default:
        return eZevTypeDouble;
    }
}

ZevQuaternion EulerToQuaternion(const double* angles, int order)
{
    // Reads three angles. The order must be the one later used to turn the blended result back
    // into angles.
    ZevAffineMatrix matrix;
    matrix.SetEulerRotation(ZevVector4(angles[0], angles[1], angles[2]), order);
    return matrix.GetQuaternionOnly();
}

} // namespace

bool ZevAnimEvalClassic::Grow(double*& buffer, int& capacity, int count)
{
    // The buffer only grows: a capacity of 4 serves a later count of 1 without a call.
    if (count <= capacity)
        return true;
    void* grown = ZevRealloc(buffer, static_cast<size_t>(count) * sizeof(double));
    // On failure the old block and its capacity are kept, so the buffer can still be used at its
    // former size.
    if (!grown)
        return false;
    buffer = static_cast<double*>(grown);
    capacity = count;
    return true;
}

int ZevAnimEvalClassic::EvaluateIntoChannelBuffer(ZevAnimCurveNode* curveNode, const ZevTime& time)
{
    const int channels = static_cast<int>(curveNode->GetChannelsCount());
    if (channels <= 0 || !Grow(mChannelBuffer, mChannelBufferCapacity, channels))
        return 0;
    // The values land in the shared channel buffer and last until the next call. The capacity
    // passed may exceed the channel count; the result is the number of values to read, 0 on
    // failure.
    return curveNode->EvaluateChannels(mChannelBuffer, mChannelBufferCapacity, time) ? channels : 0;
}

void ZevAnimEvalClassic::CollectUsableLayers(ZevAnimStack* stack)
{
    // The list is a member reused between calls, so it is emptied first. Layers keep the stack's
    // order, which matters because each one blends over those before it.
    mLayers.Resize(0);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const int count = stack->GetMemberCount(layers);
    for (int i = 0; i < count; ++i) {
        ZevAnimLayer* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layers, i));
        if (layer && !layer->Mute.Get() && layer->GetMemberCount() > 0)
            mLayers.Add(layer);
    }
}

double ZevAnimEvalClassic::LayerWeight(ZevAnimLayer* layer, const ZevTime& time)
{
    // The weight may itself be animated on its own layer.
    ZevAnimCurveNode* weightNode = GetPropertyCurveNode(layer->Weight, layer);
    // An animated weight replaces the stored one. Reading it overwrites the channel buffer.
    if (weightNode && EvaluateIntoChannelBuffer(weightNode, time) > 0)
        return mChannelBuffer[0];
    return layer->Weight.Get();
}

void ZevAnimEvalClassic::BlendChannel(double* accumulator, int count, const ZevProperty& property,
                                      const ZevNodeEvalState* record, const ZevTime& time, ZevAnimLayer* layer,
                                      BlendRule rule)
{
    ZevAnimCurveNode* curveNode = GetPropertyCurveNode(property, layer);
    if (!curveNode || curveNode->GetChannelsCount() == 0)
        return;
    // The weight's own curve node shares the channel buffer: read it first.
    const double weight = LayerWeight(layer, time) / 100.0;
    const int channels = EvaluateIntoChannelBuffer(curveNode, time);
    // The smaller count bounds both buffers: a node with 3 channels on a property of one value
    // blends only the first. A failed evaluation gives 0 and leaves the accumulator alone.
    const int n = channels < count ? channels : count;
    if (n <= 0)
        return;
    int mode = layer->BlendMode.Get();
    // Some data types can be exempted from the layer's blend mode; for them the layer overrides.
    if (layer->GetBlendModeBypass(property.GetPropertyDataType().GetType()))
        mode = eZevBlendOverride;
    // Taken only after the evaluation, since growing the buffer may have moved it.
    const double* values = mChannelBuffer;

    // Accumulation mode 0 blends the rotation as a whole through quaternions; other modes fall
    // through to the linear blend of each angle below.
    if (rule == eBlendRotation && layer->RotationAccumulationMode.Get() == 0) {
        // Without a node record or its transform data, order 0 is used.
        const int order = record && record->transformData ? record->transformData->GetRotationOrder().GetOrder() : 0;
        // With fewer than three channels the missing angles are taken as 0 on both sides, and only
        // the first n results are written back.
        double angles[3] = {0.0, 0.0, 0.0};
        double current[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < n && i < 3; ++i) {
            angles[i] = values[i];
            current[i] = accumulator[i];
        }
        const ZevQuaternion blended =
            ZevBlendQuaternion(EulerToQuaternion(current, order), EulerToQuaternion(angles, order), weight, mode);
        ZevAffineMatrix matrix;
        matrix.SetQuaternionOnly(blended);
        const ZevVector4 result = matrix.GetEulerRotation(order);
        for (int i = 0; i < n && i < 3; ++i)
            accumulator[i] = result[i];
        // Values past the third are not part of the rotation and stay as accumulated.
        return;
    }
    // Only scaling in accumulation mode 0 multiplies; translation, and scaling or rotation in
    // another mode, blend linearly.
    const bool multiply = rule == eBlendScaling && layer->ScaleAccumulationMode.Get() == 0;
    for (int i = 0; i < n; ++i) {
        accumulator[i] = multiply ? ZevBlendMultiply(accumulator[i], values[i], weight, mode)
                                  : ZevBlendLinear(accumulator[i], values[i], weight, mode);
    }
}

void ZevAnimEvalClassic::EvaluatePropertyValue(ZevPropertyEvalState& record, const ZevProperty& property,
                                               const ZevTime& time)
{
    if (!property.IsValid() || !record.value)
        return;
    const int count = DoubleCount(property.GetPropertyDataType().GetType());
    // Leaving here does not mark the record as up to date.
    if (count == 0 || !Grow(mPropertyBuffer, mPropertyBufferCapacity, count))
        return;
    const ZevValueType type = DoublesType(count);
    for (int i = 0; i < count; ++i)
        mPropertyBuffer[i] = 0.0;
    // The stored value is the result whenever nothing animates the property: no stack, an infinite
    // time, or no curve node in an unmuted layer.
    property.Get(mPropertyBuffer, type);

    ZevAnimStack* stack = CurrentStack();
    if (stack && !time.IsInfinite()) {
        const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
        const int layerCount = stack->GetMemberCount(layers);
        bool animated = false;
        for (int i = 0; i < layerCount && !animated; ++i) {
            ZevAnimLayer* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layers, i));
            // This pass has to finish before any blending, because the buffer is zeroed once an
            // animated layer is found and the stored value is then gone.
            animated = !layer->Mute.Get() && GetPropertyCurveNode(property, layer);
        }
        if (animated) {
            // Unlike a node's, every layer blends, the first one included.
            for (int i = 0; i < count; ++i)
                mPropertyBuffer[i] = 0.0;
            for (int i = 0; i < layerCount; ++i) {
                ZevAnimLayer* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layers, i));
                // The translation rule selects the plain linear blend whatever the property is,
                // and so no node record is needed for a rotation order. Layers without a curve
                // node for the property change nothing.
                if (!layer->Mute.Get())
                    BlendChannel(mPropertyBuffer, count, property, nullptr, time, layer, eBlendTranslation);
            }
        }
    }
    // The type tells Set how to read the doubles. A value that refuses them leaves the record not
    // marked as up to date.
    if (record.value->Set(mPropertyBuffer, type))
        record.upToDate = true;
}
